/* A 128 KB IPL ROM image from 0xFE0000; the reset vectors at 0xFF0000 start the program after them. */
OUTPUT_ARCH(m68k)
ENTRY(start)
SECTIONS {
  .low 0xFE0000 : { BYTE(0xFF) }
  .text 0xFF0000 : { KEEP(*(.vectors)) *(.text) *(.data) }
  /DISCARD/ : { *(.bss) *(.comment) *(.note*) }
}
