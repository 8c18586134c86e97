/* The open boot ROM occupies 0xFE0000-0xFFFFFF; the reset vectors sit at 0xFF0000, code after them and
   tables in the low half, so that each half has room to grow. The ROM has no
   writable data: a C variable would have nowhere to live, so one fails the link. */
OUTPUT_ARCH(m68k)
ENTRY(reset_entry)
MEMORY {
  low  (rx) : ORIGIN = 0xFE0000, LENGTH = 64K
  high (rx) : ORIGIN = 0xFF0000, LENGTH = 64K
}
SECTIONS {
  .ident : { KEEP(*(.ident)) } > low
  .vectors : { KEEP(*(.vectors)) KEEP(*(.romver)) } > high
  .text : { *(.text) *(.text.*) } > high
  .rodata : {
    *(.rodata) *(.rodata.*)
    . = ALIGN(4);
    iocs_rows_start = .;
    KEEP(*(.iocs_rows))
    iocs_rows_end = .;
    iocs_inits_start = .;
    KEEP(*(.iocs_inits))
    iocs_inits_end = .;
  } > low
  .data : { *(.data) *(.data.*) *(.bss) *(.bss.*) *(COMMON) } > high
  ASSERT(SIZEOF(.data) == 0, "the ROM has no writable data: keep state in the work area")
  /DISCARD/ : { *(.comment) *(.note*) }
}
