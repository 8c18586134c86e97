/* A Human68k X file: the 64-byte header, then the text from address 0. */
OUTPUT_ARCH(m68k)
ENTRY(start)
SECTIONS {
  .header 0 : { KEEP(*(.header)) }
  .text 0 : AT(64) { *(.text) } 
  text_size = SIZEOF(.text);
  /DISCARD/ : { *(.data) *(.bss) *(.comment) *(.note*) }
}
