# Writes INPUT's bytes as a C++ array, for the program to carry the open boot ROM inside it.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT}
     "#include \"open_ipl_image.h\"\n\nconst unsigned char OPEN_IPL_IMAGE[] = {${bytes}};\n"
     "const std::size_t OPEN_IPL_IMAGE_SIZE = ${size};\n")
