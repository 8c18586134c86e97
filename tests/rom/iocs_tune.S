// Boot sector of the sound test: through the IOCS only, half a second of A4 on OPM channel 0 (one
// sine operator), then a second of ADPCM at 15.6 kHz whose bytes 0x33 x 4, 0xBB x 4 decode to a
// triangle of 16 samples (976.6 Hz), after which the end of the transfer stops the voice.
#define SAMPLE          0x10000
#define SAMPLE_BYTES    8192
#define STACK           0x0FF00
#define OPMSET          0x68
#define ADPCMOUT        0x60
#define ONTIME          0x7F

        .text
        .globl  start
start:
        lea     STACK,%sp
        move.w  #0x2000,%sr
        lea     opm_voice,%a2
1:      move.w  (%a2)+,%d1
        bmi.s   2f
        move.w  (%a2)+,%d2
        moveq   #OPMSET,%d0
        trap    #15
        bra.s   1b
2:      moveq   #50,%d3                         // key on for 50/100 s
        bsr.s   wait
        moveq   #OPMSET,%d0
        moveq   #8,%d1
        moveq   #0,%d2                          // key off
        trap    #15

        lea     SAMPLE,%a1
        move.w  #SAMPLE_BYTES/8-1,%d0
3:      move.l  #0x33333333,(%a1)+
        move.l  #0xBBBBBBBB,(%a1)+
        dbra    %d0,3b
        lea     SAMPLE,%a1
        move.l  #0x0403,%d1                     // 15.6 kHz, both outputs
        move.l  #SAMPLE_BYTES,%d2
        moveq   #ADPCMOUT,%d0
        trap    #15
4:      bra.s   4b

// Waits d3 hundredths of a second by _ONTIME.
wait:
        moveq   #ONTIME,%d0
        trap    #15
        move.l  %d0,%d4
        add.l   %d3,%d4
1:      moveq   #ONTIME,%d0
        trap    #15
        cmp.l   %d4,%d0
        blt.s   1b
        rts

// Register, data; -1 ends. Operator M1 of channel 0 alone, at full level, the others silent.
opm_voice:
        .word   0x20, 0xC7                      // both outputs, no feedback, algorithm 7
        .word   0x28, 0x4A                      // key code: octave 4, A
        .word   0x30, 0x00
        .word   0x40, 0x01                      // M1: multiple 1
        .word   0x60, 0x08                      // M1: total level
        .word   0x80, 0x1F                      // M1: fastest attack
        .word   0xA0, 0x00
        .word   0xC0, 0x00
        .word   0xE0, 0x0F                      // M1: sustain at the top, fast release
        .word   0x68, 0x7F                      // C1, M2, C2 silent
        .word   0x70, 0x7F
        .word   0x78, 0x7F
        .word   0x08, 0x78                      // key on, channel 0
        .word   -1
