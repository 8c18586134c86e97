// The arithmetic helpers gcc calls for 32-bit multiply, divide and remainder on the plain 68000, in place of
// libgcc's, which are built for the 68020. A zero divisor gives a quotient of -1 and the dividend
// as remainder instead of a divide-by-zero exception.
//
// Copyright (c) 2026 the Pelkora developers. MIT licence: see LICENSE.

        .text
        .globl  __mulsi3
__mulsi3:
        move.w  4(%sp),%d0              // a.high * b.low
        mulu.w  10(%sp),%d0
        move.w  8(%sp),%d1              // + b.high * a.low
        mulu.w  6(%sp),%d1
        add.w   %d1,%d0
        swap    %d0
        clr.w   %d0
        move.w  6(%sp),%d1              // + a.low * b.low
        mulu.w  10(%sp),%d1
        add.l   %d1,%d0
        rts

// d0 / d1 unsigned: the quotient in d0, the remainder in d1; uses d2 and a0.
udivmod:
        cmpi.l  #0xFFFF,%d1
        bhi.s   3f
        tst.w   %d1
        beq.s   5f
        move.l  %d0,%d2                 // two word divisions when the divisor fits a word
        clr.w   %d2
        swap    %d2
        divu.w  %d1,%d2                 // high word: remainder : quotient
        movea.l %d2,%a0
        move.w  %d0,%d2
        divu.w  %d1,%d2                 // remainder and low word: remainder : quotient
        move.l  %a0,%d0
        swap    %d0
        move.w  %d2,%d0
        clr.w   %d2
        swap    %d2
        move.l  %d2,%d1
        rts
3:      movea.l %d1,%a0                 // a bit at a time for a longer divisor
        moveq   #0,%d1
        moveq   #31,%d2
4:      add.l   %d0,%d0
        addx.l  %d1,%d1
        cmp.l   %a0,%d1
        bcs.s   6f
        sub.l   %a0,%d1
        addq.l  #1,%d0
6:      dbra    %d2,4b
        rts
5:      move.l  %d0,%d1
        moveq   #-1,%d0
        rts

        .globl  __udivsi3
__udivsi3:
        bsr.s   unsigned_operands
        move.l  (%sp)+,%d2
        rts

        .globl  __umodsi3
__umodsi3:
        bsr.s   unsigned_operands
        move.l  %d1,%d0
        move.l  (%sp)+,%d2
        rts

// Called first thing by the unsigned entries: d2 saved below their return address, the
// quotient in d0 and the remainder in d1.
unsigned_operands:
        move.l  (%sp),%a1
        move.l  %d2,(%sp)
        move.l  8(%sp),%d0
        move.l  12(%sp),%d1
        bsr.s   udivmod
        jmp     (%a1)

// The remainder takes the dividend's sign.
        .globl  __modsi3
__modsi3:
        move.l  %d2,-(%sp)
        move.l  8(%sp),%d0
        move.l  12(%sp),%d1
        suba.l  %a1,%a1
        tst.l   %d0
        bpl.s   1f
        neg.l   %d0
        addq.w  #1,%a1
1:      tst.l   %d1
        bpl.s   2f
        neg.l   %d1
2:      bsr     udivmod
        move.l  %d1,%d0
        move.w  %a1,%d1
        beq.s   3f
        neg.l   %d0
3:      move.l  (%sp)+,%d2
        rts
