/* The open boot ROM occupies 0xFE0000-0xFFFFFF; the reset vectors sit at 0xFF0000. */
OUTPUT_ARCH(m68k)
ENTRY(reset_entry)
MEMORY {
  low  (rx) : ORIGIN = 0xFE0000, LENGTH = 64K
  high (rx) : ORIGIN = 0xFF0000, LENGTH = 64K
}
SECTIONS {
  .ident : { KEEP(*(.ident)) } > low
  .vectors : { KEEP(*(.vectors)) } > high
  .text : { *(.text) *(.text.*) } > high
  .rodata : { *(.rodata) *(.rodata.*) } > high
  /DISCARD/ : { *(.data) *(.bss) *(.comment) *(.note*) }
}
