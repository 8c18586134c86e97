# The compiled 68000 workload image: built with the cross compiler, checked for 68000-only code.
# Also a hand-written instruction mix for the benchmark. Defines PELKORA_WORKLOAD_BIN,
# PELKORA_MIX_BIN and the target pelkora_workload_image that builds both.
find_program(M68K_GCC m68k-linux-gnu-gcc)
find_program(M68K_OBJCOPY m68k-linux-gnu-objcopy)
find_program(M68K_OBJDUMP m68k-linux-gnu-objdump)
if(NOT M68K_GCC OR NOT M68K_OBJCOPY OR NOT M68K_OBJDUMP)
  message(FATAL_ERROR "the m68k cross compiler is missing: install gcc-m68k-linux-gnu and binutils-m68k-linux-gnu (bash scripts/setup)")
endif()
set(workload_dir ${CMAKE_CURRENT_LIST_DIR})
set(workload_elf ${CMAKE_BINARY_DIR}/m68k/workload.elf)
set(PELKORA_WORKLOAD_BIN ${CMAKE_BINARY_DIR}/m68k/workload.bin)
set(PELKORA_MIX_BIN ${CMAKE_BINARY_DIR}/m68k/mix.bin)
if(NOT TARGET pelkora_workload_image)
  add_custom_command(
    OUTPUT ${PELKORA_WORKLOAD_BIN}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/m68k
    COMMAND ${M68K_GCC} -m68000 -O2 -ffreestanding -nostdlib -fno-pic -fno-builtin -Wall -Wextra
            -Wl,--no-warn-rwx-segments -Wl,--build-id=none
            -T ${workload_dir}/image.ld ${workload_dir}/start.c ${workload_dir}/workload.c ${workload_dir}/runtime.c
            -lgcc -o ${workload_elf}
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${M68K_OBJDUMP} -DELF=${workload_elf} -P ${workload_dir}/check_68000.cmake
    COMMAND ${M68K_OBJCOPY} -O binary ${workload_elf} ${PELKORA_WORKLOAD_BIN}
    DEPENDS ${workload_dir}/start.c ${workload_dir}/workload.c ${workload_dir}/runtime.c ${workload_dir}/workload.h
            ${workload_dir}/image.ld ${workload_dir}/check_68000.cmake
    COMMENT "Building the 68000 workload image")
  add_custom_command(
    OUTPUT ${PELKORA_MIX_BIN}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/m68k
    COMMAND ${M68K_GCC} -m68000 -nostdlib -Wl,--no-warn-rwx-segments -Wl,--build-id=none
            -T ${workload_dir}/image.ld ${workload_dir}/mix.S -o ${CMAKE_BINARY_DIR}/m68k/mix.elf
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${M68K_OBJDUMP} -DELF=${CMAKE_BINARY_DIR}/m68k/mix.elf -P ${workload_dir}/check_68000.cmake
    COMMAND ${M68K_OBJCOPY} -O binary ${CMAKE_BINARY_DIR}/m68k/mix.elf ${PELKORA_MIX_BIN}
    DEPENDS ${workload_dir}/mix.S ${workload_dir}/image.ld ${workload_dir}/check_68000.cmake
    COMMENT "Building the 68000 instruction-mix image")
  add_custom_target(pelkora_workload_image DEPENDS ${PELKORA_WORKLOAD_BIN} ${PELKORA_MIX_BIN})
endif()
