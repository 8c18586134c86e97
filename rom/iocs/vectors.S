// Exception and interrupt entries the IOCS owns: the 10 ms tick, the floppy controller, the
// interrupt switch and the traps that software chains.
//
// Copyright (c) 2026 the Pelkora developers. MIT licence: see LICENSE.
#include "iocs.h"

#define VEC_TIMER_C     (MFP_VECTOR_BASE + 5)
#define VEC_FDC         IOC_VECTOR_BASE
#define VEC_FDD         (IOC_VECTOR_BASE + 1)
#define FD_CHANGED      0x08
#define TRAP10_RESET    0x5836386B              // 'X68k'
#define NMI_ERROR_CODE  0x301F
#define IOC_FDC_ENABLE  0x04

        .text
// Every vector the ROM does not serve, the four traps software chains among them: nothing.
        .globl  iocs_ignore
iocs_ignore:
        rte

        .globl  iocs_install_vectors
iocs_install_vectors:
        suba.l  %a0,%a0
        move.w  #255,%d0
1:      move.l  #iocs_ignore,(%a0)+
        dbra    %d0,1b
        move.l  #iocs_trap15,VEC_TRAP(15)*4.w
        move.l  #iocs_trap10,VEC_TRAP(10)*4.w
        move.l  #iocs_nmi,VEC_NMI*4.w
        move.l  #iocs_timer_c,VEC_TIMER_C*4.w
        move.l  #iocs_fdc_interrupt,VEC_FDC*4.w
        move.l  #iocs_fdd_interrupt,VEC_FDD*4.w
        rts

// Timer C, every 10 ms: the tick count, the time since power-on and the work area's timers.
iocs_timer_c:
        movem.l %d0-%d7/%a0-%a6,-(%sp)
        addq.l  #1,A_TICKS.w
        jsr     iocs_timer_tick
        movem.l (%sp)+,%d0-%d7/%a0-%a6
        rte

// The controller holds its line until its results are read, so the handler masks it at the
// I/O controller; the waiting code reads them and unmasks it for the next command.
iocs_fdc_interrupt:
        st      A_FDC_DONE.w
        andi.b  #~IOC_FDC_ENABLE,IOC_STATUS
        rte

// A disk went in or came out of some drive: every drive's media check answers "changed" next.
iocs_fdd_interrupt:
        ori.b   #FD_CHANGED,A_FD_STATE.w
        ori.b   #FD_CHANGED,A_FD_STATE+1.w
        ori.b   #FD_CHANGED,A_FD_STATE+2.w
        ori.b   #FD_CHANGED,A_FD_STATE+3.w
        rte

// The interrupt switch: acknowledged at the system port, then reported through trap #14, whose
// handler (Human68k's) finds the registers below a6's exception frame.
iocs_nmi:
        move.b  #0x0C,SYSPORT_NMI
        movem.l %d0-%d7/%a0-%a6,-(%sp)
        lea     60(%sp),%a6
        move.l  #NMI_ERROR_CODE,%d7
        trap    #14
        movem.l (%sp)+,%d0-%d7/%a0-%a6
        rte

// Trap #10 with 'X68k' resets; any other request is taken as power off: the machine stops with
// the screen as it is.
iocs_trap10:
        move.w  #0x2700,%sr
        cmpi.l  #TRAP10_RESET,%d0
        bne.s   1f
        reset
        movea.l 0xFF0000,%sp
        movea.l 0xFF0004,%a0
        jmp     (%a0)
1:      stop    #0x2700
        bra.s   1b

        .globl  iocs_call_preserving
iocs_call_preserving:
        movem.l %d2-%d7/%a2-%a6,-(%sp)
        movea.l 48(%sp),%a0
        jsr     (%a0)
        movem.l (%sp)+,%d2-%d7/%a2-%a6
        rts

// iocs_dbra_loop(turns): the loop ROMCNT and RAMCNT count, position independent so that a copy
// runs from RAM.
        .globl  iocs_dbra_loop, iocs_dbra_loop_end
iocs_dbra_loop:
        move.l  4(%sp),%d0
        subq.l  #1,%d0
1:      dbra    %d0,1b
        rts
iocs_dbra_loop_end:
