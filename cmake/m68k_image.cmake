include_guard(GLOBAL)

# Freestanding C for the plain 68000: no library is linked, so a helper gcc would take from libgcc
# (built for the 68020 on Debian) fails the link instead of slipping in 68020 instructions. The work
# area sits in the first page, which gcc would otherwise take for a null pointer's neighbourhood.
set(M68K_C_FLAGS -m68000 -Os -ffreestanding -fno-builtin -fno-pic -fno-pie -fomit-frame-pointer
  -fno-tree-loop-distribute-patterns -fno-asynchronous-unwind-tables -fno-common -std=c11
  --param=min-pagesize=0
  -Wall -Wextra -Werror)

# A 68000 program as a binary image: the SOURCES (assembly, or C when they end in .c) built with
# Debian's m68k cross tools (M68K_GCC, M68K_LD, M68K_OBJCOPY), linked by LINK, and, when FILL and
# PAD are given, the gaps and the rest up to PAD bytes filled with FILL. INCLUDES are the header
# folders, DEPENDS the headers they hold. TARGET, when given, names a target that builds it.
function(m68k_image output)
  cmake_parse_arguments(I "" "LINK;FILL;PAD;TARGET;COMMENT" "SOURCES;INCLUDES;DEPENDS" ${ARGN})
  set(fill)
  if(DEFINED I_FILL)
    list(APPEND fill --gap-fill=${I_FILL} --pad-to=${I_PAD})
  endif()
  set(includes)
  foreach(folder ${I_INCLUDES})
    list(APPEND includes -I${folder})
  endforeach()
  get_filename_component(name ${output} NAME_WE)
  set(compile)
  set(objects)
  foreach(source ${I_SOURCES})
    get_filename_component(stem ${source} NAME_WE)
    get_filename_component(extension ${source} LAST_EXT)
    set(object ${name}_${stem}${extension}.o)
    if(extension STREQUAL ".c")
      list(APPEND compile COMMAND ${M68K_GCC} ${M68K_C_FLAGS} ${includes} -c -o ${object} ${source})
    else()
      list(APPEND compile COMMAND ${M68K_GCC} -m68000 ${includes} -c -x assembler-with-cpp -o ${object} ${source})
    endif()
    list(APPEND objects ${object})
  endforeach()
  add_custom_command(
    OUTPUT ${output}
    ${compile}
    COMMAND ${M68K_LD} -z noexecstack -T ${I_LINK} -o ${name}.elf ${objects}
    COMMAND ${M68K_OBJCOPY} -O binary ${fill} ${name}.elf ${output}
    DEPENDS ${I_SOURCES} ${I_LINK} ${I_DEPENDS}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    COMMENT "${I_COMMENT}"
    VERBATIM)
  if(I_TARGET)
    add_custom_target(${I_TARGET} DEPENDS ${output})
  endif()
endfunction()
