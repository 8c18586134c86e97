ENTRY(start)
SECTIONS {
  . = 0;
  .vectors : { KEEP(*(.vectors)) }
  . = 0x10;
  .repeat : { KEEP(*(.repeat)) }
  . = 0x400;
  .text : { *(.text*) *(.rodata*) }
  .data : { *(.data*) *(.sdata*) }
  .bss : { *(.bss*) *(COMMON) }
  . = 0x10000;
  .results (NOLOAD) : { *(.results) }
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}
