// TRAP #15: the call number in d0.b picks the handler at $400 + 4n, run as a subroutine with
// IOCSNUM holding the number. C handlers are reached through iocs_c_call.
//
// Copyright (c) 2026 the Pelkora developers. MIT licence: see LICENSE.
#include "iocs.h"

        .text
        .globl  iocs_trap15
iocs_trap15:
        move.l  %a0,-(%sp)
        andi.l  #0xFF,%d0
        move.w  %d0,A_IOCSNUM.w
        movea.w %d0,%a0
        adda.w  %a0,%a0
        adda.w  %a0,%a0
        movea.l IOCS_TABLE_ADDR(%a0),%a0
        jsr     (%a0)
        move.w  #-1,A_IOCSNUM.w
        movea.l (%sp)+,%a0
        rte

// Entered from a call's entry with the C handler's address pushed above the return address: the
// registers are saved as a struct iocs_regs, the handler returns d0, and the registers come back
// as the handler left them in the struct.
        .globl  iocs_c_call
iocs_c_call:
        movem.l %d0-%d7/%a0-%a6,-(%sp)
        movea.l 60(%sp),%a0
        pea     (%sp)
        jsr     (%a0)
        addq.l  #4,%sp
        move.l  %d0,(%sp)
        movem.l (%sp)+,%d0-%d7/%a0-%a6
        addq.l  #4,%sp
        rts

// Every call without a handler: -1. The first such number is kept, and a bit for every number
// asked for, for whoever wants to know what software missed. Reached by a direct jsr (no
// IOCSNUM), the number is d0's low byte.
        .globl  iocs_unimplemented
iocs_unimplemented:
        movem.l %d1/%a0,-(%sp)
        move.w  A_IOCSNUM.w,%d1
        bpl.s   1f
        move.w  %d0,%d1
1:      andi.w  #0xFF,%d1
        cmpi.w  #-1,A_FIRST_MISSING.w
        bne.s   2f
        move.w  %d1,A_FIRST_MISSING.w
2:      lea     A_MISSING_CALLS.w,%a0
        move.w  %d1,%d0
        lsr.w   #3,%d0
        bset    %d1,(%a0,%d0.w)
        movem.l (%sp)+,%d1/%a0
        moveq   #-1,%d0
        rts
