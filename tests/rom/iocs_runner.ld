/* The IOCS tests' boot sector, run at 0x2000. */
OUTPUT_ARCH(m68k)
ENTRY(start)
MEMORY { ram (rwx) : ORIGIN = 0x2000, LENGTH = 1K }
SECTIONS {
  .text : { *(.text) } > ram
  /DISCARD/ : { *(.data) *(.bss) *(.comment) *(.note*) }
}
