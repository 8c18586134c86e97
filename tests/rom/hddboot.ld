/* The test hard disk: blocks 0-3 are loaded to 0x2000 and run. */
OUTPUT_ARCH(m68k)
ENTRY(boot)
MEMORY { disk (rwx) : ORIGIN = 0x2000, LENGTH = 64K }
SECTIONS {
  .boot : { KEEP(*(.boot)) } > disk
  /DISCARD/ : { *(.text) *(.data) *(.bss) *(.comment) *(.note*) }
}
