include_guard(GLOBAL)

# A 68000 program as a binary image: the SOURCES assembled with Debian's m68k cross binutils
# (M68K_GCC, M68K_LD, M68K_OBJCOPY), linked by LINK, and, when FILL and PAD are given, the gaps and
# the rest up to PAD bytes filled with FILL. TARGET, when given, names a target that builds it.
function(m68k_image output)
  cmake_parse_arguments(I "" "LINK;FILL;PAD;TARGET;COMMENT" "SOURCES" ${ARGN})
  set(fill)
  if(DEFINED I_FILL)
    list(APPEND fill --gap-fill=${I_FILL} --pad-to=${I_PAD})
  endif()
  get_filename_component(name ${output} NAME_WE)
  set(assemble)
  set(objects)
  foreach(source ${I_SOURCES})
    get_filename_component(stem ${source} NAME_WE)
    list(APPEND assemble COMMAND ${M68K_GCC} -m68000 -c -x assembler-with-cpp -o ${name}_${stem}.o ${source})
    list(APPEND objects ${name}_${stem}.o)
  endforeach()
  add_custom_command(
    OUTPUT ${output}
    ${assemble}
    COMMAND ${M68K_LD} -T ${I_LINK} -o ${name}.elf ${objects}
    COMMAND ${M68K_OBJCOPY} -O binary ${fill} ${name}.elf ${output}
    DEPENDS ${I_SOURCES} ${I_LINK}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    COMMENT "${I_COMMENT}"
    VERBATIM)
  if(I_TARGET)
    add_custom_target(${I_TARGET} DEPENDS ${output})
  endif()
endfunction()
