| Reads mouse packets through the SCC's channel B with a vectored interrupt per byte, and draws a
| 4 x 4 pointer in text plane 0 at the position they add up to, starting at (256, 256). While the
| left button is held the pointer is drawn in plane 1 as well, so it shows in colour 3.

        .equ    SCC_B_COMMAND, 0xE98001
        .equ    SCC_B_DATA, 0xE98003
        .equ    TEXT_PLANE0, 0xE00000
        .equ    TEXT_PLANE1, 0xE20000
        .equ    COUNT, 0x3000           | bytes of the current packet received
        .equ    PACKET, 0x3002          | status, X, Y
        .equ    LIMIT, 508

        .section .reset, "a"
        .long   0x00002000, start

        .text
start:
        move.w  #0x2700,%sr
        move.w  #91,0xE80000            | 512 x 512 at 31 kHz
        move.w  #9,0xE80002
        move.w  #17,0xE80004
        move.w  #81,0xE80006
        move.w  #567,0xE80008
        move.w  #5,0xE8000A
        move.w  #40,0xE8000C
        move.w  #552,0xE8000E
        move.w  #0x15,0xE80028
        move.w  #0xFFFE,0xE82202        | text colour 1: white
        move.w  #0x07C0,0xE82206        | text colour 3: red
        move.w  #0x0020,0xE82600        | text on
        move.b  #15,0xE8E001            | full contrast
        move.l  #mouse_byte,0x50*4
        move.l  #key_byte,0x4C*4        | the keyboard's bytes, which the MFP's reset state lets in
        lea     SCC_B_COMMAND,%a1
        move.b  #4,(%a1)                | WR4: clock x 16, one stop bit, no parity
        move.b  #0x44,(%a1)
        move.b  #12,(%a1)               | WR12/WR13: time constant 31, 4800 baud
        move.b  #31,(%a1)
        move.b  #13,(%a1)
        move.b  #0,(%a1)
        move.b  #3,(%a1)                | WR3: receiver on, 8 data bits
        move.b  #0xC1,(%a1)
        move.b  #1,(%a1)                | WR1: interrupt on every character
        move.b  #0x10,(%a1)
        move.b  #2,(%a1)                | WR2: vector 0x50
        move.b  #0x50,(%a1)
        move.b  #9,(%a1)                | WR9: master interrupt enable
        move.b  #0x08,(%a1)
        move.w  #256,%d6
        move.w  #256,%d7
        moveq   #0,%d5
        bsr     draw
        move.w  #0x2400,%sr
next_packet:
        clr.w   COUNT
        move.b  #5,(%a1)                | RTS low, then high: the mouse sends a packet
        move.b  #0x00,(%a1)
        move.b  #5,(%a1)
        move.b  #0x02,(%a1)
1:      cmp.w   #3,COUNT
        bne.s   1b
        move.w  %d6,%d2                 | the pointer as drawn
        move.w  %d7,%d3
        move.b  %d5,%d4
        move.b  PACKET+1,%d0
        ext.w   %d0
        add.w   %d0,%d6
        bsr     clamp_x
        move.b  PACKET+2,%d0
        ext.w   %d0
        add.w   %d0,%d7
        bsr     clamp_y
        move.b  PACKET,%d5
        cmp.w   %d6,%d2                 | redrawn only when it changed, so that it never flickers
        bne.s   2f
        cmp.w   %d7,%d3
        bne.s   2f
        cmp.b   %d5,%d4
        beq.s   next_packet
2:      exg     %d2,%d6
        exg     %d3,%d7
        bsr     erase
        exg     %d2,%d6
        exg     %d3,%d7
        bsr     draw
        bra.s   next_packet

| A key change from the keyboard, read and dropped.
key_byte:
        tst.b   0xE8802F
        rte

clamp_x:
        bpl.s   1f
        moveq   #0,%d6
1:      cmp.w   #LIMIT,%d6
        ble.s   2f
        move.w  #LIMIT,%d6
2:      rts

clamp_y:
        tst.w   %d7
        bpl.s   1f
        moveq   #0,%d7
1:      cmp.w   #LIMIT,%d7
        ble.s   2f
        move.w  #LIMIT,%d7
2:      rts

draw:
        lea     TEXT_PLANE0,%a0
        bsr     set_square
        btst    #0,%d5
        beq.s   1f
        lea     TEXT_PLANE1,%a0
        bsr     set_square
1:      rts

erase:
        lea     TEXT_PLANE0,%a0
        bsr     clear_square
        lea     TEXT_PLANE1,%a0
        bra     clear_square

| The 4 x 4 square at (d6, d7) in the plane at a0, 128 bytes a line, bit 7 leftmost.
        .macro  SQUARE op
        movem.l %d0-%d5/%a2,-(%sp)
        move.w  %d7,%d0
        moveq   #3,%d4
1:      moveq   #0,%d1
        move.w  %d0,%d1
        lsl.l   #7,%d1
        lea     (%a0,%d1.l),%a2
        move.w  %d6,%d1
        moveq   #3,%d2
2:      move.w  %d1,%d5
        lsr.w   #3,%d5
        move.w  %d1,%d3
        not.w   %d3
        \op     %d3,(%a2,%d5.w)
        addq.w  #1,%d1
        dbra    %d2,2b
        addq.w  #1,%d0
        dbra    %d4,1b
        movem.l (%sp)+,%d0-%d5/%a2
        rts
        .endm

set_square:
        SQUARE  bset
clear_square:
        SQUARE  bclr

| One byte of the packet per interrupt; the next comes after the reset of the highest IUS.
mouse_byte:
        movem.l %d0/%a0,-(%sp)
        move.w  COUNT,%d0
        lea     PACKET,%a0
        move.b  SCC_B_DATA,(%a0,%d0.w)
        addq.w  #1,COUNT
        move.b  #0x38,SCC_B_COMMAND
        movem.l (%sp)+,%d0/%a0
        rte
