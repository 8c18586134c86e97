/* The debugger's test program: code in the IPL ROM after its reset vectors at 0xFF0000,
   variables in main memory, where the program sets them. */
OUTPUT_ARCH(m68k)
ENTRY(start)
SECTIONS {
  .low 0xFE0000 : { BYTE(0xFF) }
  .text 0xFF0000 : { KEEP(*(.vectors)) *(.text) *(.rodata*) }
  .bss 0x10000 (NOLOAD) : { *(.bss) *(COMMON) }
  /DISCARD/ : { *(.comment) *(.note*) *(.data) }
}
