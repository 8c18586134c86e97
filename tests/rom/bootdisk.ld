/* The test disk: the boot sector is loaded to 0x2000 and the next sectors follow it. */
OUTPUT_ARCH(m68k)
ENTRY(boot)
MEMORY { disk (rwx) : ORIGIN = 0x2000, LENGTH = 8K }
SECTIONS {
  .boot : { KEEP(*(.boot)) } > disk
  /DISCARD/ : { *(.text) *(.data) *(.bss) *(.comment) *(.note*) }
}
