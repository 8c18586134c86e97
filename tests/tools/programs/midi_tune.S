// A boot ROM for the runner's MIDI tests: its reset vectors start the MIDI driver, whose table
// here plays a flute A4 (440 Hz) for 0.6 s, then an A5 (880 Hz) for 0.4 s.
        .section .vectors, "a"
        .long   0x00002000
        .long   start

        .section .data
        .globl  messages
messages:
        .byte   0, 2, 0xC0, 73
        .byte   0, 3, 0x90, 69, 100
        .byte   60, 3, 0x80, 69, 0
        .byte   10, 3, 0x90, 81, 100
        .byte   40, 3, 0x80, 81, 0
        .byte   0xFF
