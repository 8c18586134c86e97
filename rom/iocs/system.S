// System calls that work on the bare registers and the exception frame.
//
// Copyright (c) 2026 the Pelkora developers. MIT licence: see LICENSE.
#include "iocs.h"

// Version $12 (ROM 1.2: no X68030 cache or console extensions) with a date above $920101, so that
// Human68k's romdb looks at $FF0008, where this routine's first word keeps the long above
// $1000000 as on the maker's ROMs 1.0-1.2; programs that read the version from $FF000A find it.
#define ROM_VERSION     0x12930101

        .section .romver,"ax"
        .globl  iocs_romver
iocs_romver:
        move.l  #ROM_VERSION,%d0
        rts
        IOCS_ASM_CALL 0x8F, iocs_romver

// _B_SUPER, entered from the dispatcher with its return address and the caller's a0 above the
// exception frame. a1 = 0 from user mode: the caller goes on in supervisor mode on its own stack,
// d0 = the supervisor stack it had. a1 = 0 from supervisor mode: d0 = -1. a1 = a supervisor stack
// from supervisor mode: the caller goes on in user mode on its stack with that supervisor stack.
#define FRAME_A0        4
#define FRAME_SR        8
#define FRAME_PC        10
#define FRAME_END       14
#define SR_SUPERVISOR   13

        .text
iocs_b_super:
        move.l  %a1,%d0
        bne.s   2f
        btst    #SR_SUPERVISOR-8,FRAME_SR(%sp)
        bne.s   9f
        lea     FRAME_END(%sp),%a0
        move.l  %a0,%d0                 // the supervisor stack it had
        move.l  %usp,%a0                // its own stack goes on as the supervisor's
        bset    #SR_SUPERVISOR-8,FRAME_SR(%sp)
        bra.s   3f
2:      btst    #SR_SUPERVISOR-8,FRAME_SR(%sp)
        beq.s   8f
        lea     FRAME_END(%sp),%a0
        move.l  %a0,%usp                // its stack goes on as the user stack
        movea.l %a1,%a0
        bclr    #SR_SUPERVISOR-8,FRAME_SR(%sp)
        moveq   #0,%d0
3:      move.l  FRAME_PC(%sp),-(%a0)    // the frame, the caller's a0 above it, on the new stack
        move.w  FRAME_SR(%sp),-(%a0)
        move.l  FRAME_A0(%sp),-(%a0)
        movea.l %a0,%sp
        move.w  #-1,A_IOCSNUM.w
        movea.l (%sp)+,%a0
        rte
8:      moveq   #0,%d0
        rts
9:      moveq   #-1,%d0
        rts
        IOCS_ASM_CALL 0x81, iocs_b_super

// boot_enter(address, d4): the boot program runs in supervisor mode with the interrupts open and
// its stack below 0x2000.
        .globl  boot_enter
boot_enter:
        movea.l 4(%sp),%a0
        move.l  8(%sp),%d4
        lea     0x2000,%sp
        move.w  #0x2000,%sr
        jmp     (%a0)

// _IPLERR and the ROM's _ABORTJOB never return: back to the start screen's boot loop.
iocs_iplerr:
        move.w  #0x2700,%sr
        lea     0x2000,%sp
        jsr     boot_failed
        jmp     start_screen_restart
        IOCS_ASM_CALL 0xFE, iocs_iplerr
        IOCS_ASM_CALL 0xFF, iocs_iplerr
