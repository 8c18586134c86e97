// A boot disk that makes IOCS calls for a test on the host: it waits for a request in its mailbox,
// loads every register from the mailbox, executes TRAP #15, stores every register back and counts
// the call done.

#define MAILBOX         0x30000
#define REQUEST         (MAILBOX + 0x00)        // word: the host sets it non-zero for a call
#define DONE            (MAILBOX + 0x02)        // word: calls made
#define READY           (MAILBOX + 0x04)        // word: 0xA55A once the loop runs
#define REGS_IN         (MAILBOX + 0x08)        // d0-d7, a0-a6 for the call
#define REGS_OUT        (MAILBOX + 0x48)        // d0-d7, a0-a6 after it
#define READY_MARK      0xA55A

        .text
        .globl  start
start:
        lea     MAILBOX,%sp
        move.w  #0x2000,%sr
        move.w  #READY_MARK,READY
1:      tst.w   REQUEST
        bne.s   2f
        stop    #0x2000                 // a request arrives between frames; timer C wakes us
        bra.s   1b
2:      movem.l REGS_IN,%d0-%d7/%a0-%a6
        trap    #15
        movem.l %d0-%d7/%a0-%a6,REGS_OUT
        clr.w   REQUEST
        addq.w  #1,DONE
        bra.s   1b
