// Boot sector of the console benchmark: prints a directory listing's lines through _B_PUTC, one
// call per byte as Human68k's console does, and keeps the timer ticks before and after.

#define A_TICKS         0x0D32
#define TICKS_BEFORE    0x0FFE0
#define TICKS_AFTER     0x0FFE4
#define DONE            0x0FFF0
#define LINES           400
#define STACK           0x0FF00
#define B_PUTC          0x20

        .text
        .globl  start
start:
        lea     STACK,%sp
        move.w  #0x2000,%sr
        move.l  A_TICKS.w,TICKS_BEFORE
        move.w  #LINES-1,%d7
1:      lea     line(%pc),%a1
2:      moveq   #0,%d1
        move.b  (%a1)+,%d1
        beq.s   3f
        moveq   #B_PUTC,%d0
        trap    #15
        bra.s   2b
3:      dbra    %d7,1b
        move.l  A_TICKS.w,TICKS_AFTER
        move.l  #0x444F4E45,DONE
4:      bra.s   4b

line:   .asciz  "COMMAND  X        28382  93-01-11  12:00:00  A:\\SYSTEM\\BIN\\COMMAND.X\r\n"
