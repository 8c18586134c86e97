# Writes INPUT's bytes as a C++ array named SYMBOL (and SYMBOL_SIZE), declared in HEADER, for the
# program to carry a ROM image inside it.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT}
     "#include \"${HEADER}\"\n\nconst unsigned char ${SYMBOL}[] = {${bytes}};\n"
     "const std::size_t ${SYMBOL}_SIZE = ${size};\n")
