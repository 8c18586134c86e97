// A small MIDI driver for the board tests, loaded at 0x1000.
//
// It probes the board (a bus error means there is none), sets the interrupt vectors 0x60-0x6F, keeps the MFP quiet,
// starts the general timer at 10 ms and the transmit-empty interrupt, then plays the message
// table `messages` linked with it: each entry waits that many timer ticks, then writes its bytes
// to the transmitter; 0xFF ends the table.

#define R00             0xEAFA01
#define R01             0xEAFA03
#define R03             0xEAFA07
#define R4              0xEAFA09
#define R5              0xEAFA0B
#define R6              0xEAFA0D
#define MFP_IERA        0xE88007
#define MFP_IERB        0xE88009

#define VECTOR_BASE     0x60
#define IRQ_GENERAL     0x80
#define IRQ_TX_EMPTY    0x40

#define FOUND           0x3000
#define TICKS           0x3002
#define EMPTIES         0x3004
#define DONE            0x3006

        .section .text
        .globl  start
start:
        move.w  #0x2700,%sr
        move.l  #no_board,0x8
        move.l  #general_timer,(VECTOR_BASE + 14) * 4
        move.l  #tx_empty,(VECTOR_BASE + 12) * 4
        clr.b   MFP_IERA
        clr.b   MFP_IERB
        clr.w   TICKS
        clr.w   EMPTIES
        clr.w   DONE
        move.b  #0xFF,FOUND
        tst.b   R00
        move.b  #1,FOUND

        move.b  #0x80,R01               // reset notice, group 0
        move.b  #VECTOR_BASE,R4         // R04
        move.b  #8,R01
        move.b  #0xE2,R4                // R84, R85: 1250 x 8 us = 10 ms
        move.b  #0x04,R5
        clr.b   R01
        move.b  #IRQ_GENERAL + IRQ_TX_EMPTY,R6  // R06
        move.b  #5,R01
        move.b  #0x01,R5                // R55: transmitter on
        move.w  #0x2000,%sr

        lea     messages,%a0
        moveq   #0,%d2                  // the tick the next message waits for
next:
        moveq   #0,%d0
        move.b  (%a0)+,%d0
        cmp.b   #0xFF,%d0
        beq     finished
        add.w   %d0,%d2
wait:
        cmp.w   TICKS,%d2
        bls     send
        stop    #0x2000
        bra     wait
send:
        moveq   #0,%d1
        move.b  (%a0)+,%d1
        subq.b  #1,%d1
copy:
        move.b  (%a0)+,R6               // R56
        dbra    %d1,copy
        bra     next
finished:
        move.w  #1,DONE
idle:
        stop    #0x2000
        bra     idle

no_board:
        lea     0x2000,%sp
halt:
        stop    #0x2700
        bra     halt

general_timer:
        move.b  #IRQ_GENERAL,R03
        addq.w  #1,TICKS
        rte

tx_empty:
        move.b  #IRQ_TX_EMPTY,R03
        addq.w  #1,EMPTIES
        rte
