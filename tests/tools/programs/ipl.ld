/* A test program as an IPL ROM image: code from 0xFE0000, reset vectors at 0xFF0000. */
SECTIONS {
  . = 0xFE0000;
  .text : { *(.text) }
  . = 0xFF0000;
  .reset : { KEEP(*(.reset)) }
}
