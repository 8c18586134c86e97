// Boot sector of the joystick test: shows both ports as _JOYGET reads them, "J1=xx J2=yy" in hex
// on line 20, again and again.
#define STACK           0x0FF00
#define B_PUTC          0x20
#define B_LOCATE        0x23
#define JOYGET          0x3B

        .text
        .globl  start
start:
        lea     STACK,%sp
        move.w  #0x2000,%sr
1:      moveq   #B_LOCATE,%d0
        moveq   #0,%d1
        moveq   #20,%d2
        trap    #15
        moveq   #0,%d3
2:      moveq   #'J',%d1
        bsr.s   putc
        moveq   #'1',%d1
        add.b   %d3,%d1
        bsr.s   putc
        moveq   #'=',%d1
        bsr.s   putc
        moveq   #JOYGET,%d0
        move.l  %d3,%d1
        trap    #15
        move.b  %d0,%d4
        lsr.b   #4,%d0
        bsr.s   hex
        move.b  %d4,%d0
        bsr.s   hex
        moveq   #' ',%d1
        bsr.s   putc
        addq.l  #1,%d3
        cmpi.l  #2,%d3
        bne.s   2b
        bra.s   1b

// The low nibble of d0 as a hex digit.
hex:
        moveq   #15,%d1
        and.b   %d0,%d1
        addi.b  #'0',%d1
        cmpi.b  #'9',%d1
        bls.s   putc
        addq.b  #'A'-'0'-10,%d1
putc:
        moveq   #B_PUTC,%d0
        trap    #15
        rts
