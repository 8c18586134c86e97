/* A test program run from RAM at 0x1000. */
OUTPUT_ARCH(m68k)
ENTRY(start)
MEMORY { ram (rwx) : ORIGIN = 0x1000, LENGTH = 8K }
SECTIONS {
  .text : { *(.text) *(.data) } > ram
  /DISCARD/ : { *(.bss) *(.comment) *(.note*) }
}
