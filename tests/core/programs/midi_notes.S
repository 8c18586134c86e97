// The core tests' message table: wait in ticks, byte count, bytes.
        .section .data
        .globl  messages
messages:
        .byte   0, 3, 0x90, 0x3C, 0x64
        .byte   5, 2, 0x3C, 0x00
        .byte   0, 3, 0x90, 0x40, 0x50
        .byte   10, 3, 0x80, 0x40, 0x00
        .byte   0xFF
