// Boot sector of the graphics benchmark: in 512 x 512 with 16 colours, a run of each drawing
// call with one block, the timer ticks kept before and after each run.

#define A_TICKS         0x0D32
#define TICKS           0x0FFC0         // per run: the ticks before, then after
#define DONE            0x0FFF0
#define STACK           0x0FF00
#define CRTMOD          0x10
#define G_CLR_ON        -0x70           // $90, as moveq sign-extends it

        .text
        .globl  start
start:
        lea     STACK,%sp
        move.w  #0x2000,%sr
        moveq   #CRTMOD,%d0
        moveq   #4,%d1
        trap    #15
        moveq   #G_CLR_ON,%d0
        trap    #15
        lea     runs(%pc),%a2
        lea     TICKS,%a3
1:      move.w  (%a2)+,%d6              // call, 0 ends
        beq.s   3f
        move.w  (%a2)+,%d7              // calls in the run
        subq.w  #1,%d7
        move.w  (%a2)+,%d5              // the block, from runs
        lea     runs(%pc),%a1
        adda.w  %d5,%a1
        movea.l %a1,%a4
        move.l  A_TICKS.w,(%a3)+
2:      move.w  %d6,%d0
        movea.l %a4,%a1
        trap    #15
        dbra    %d7,2b
        move.l  A_TICKS.w,(%a3)+
        bra.s   1b
3:      move.l  #0x444F4E45,DONE
4:      bra.s   4b

        .even
// call, count, block: as the benchmark's table lists them.
runs:   .word   0xB8, 400, line - runs
        .word   0xB9, 400, box - runs
        .word   0xBA, 200, fill - runs
        .word   0xBD, 200, symbol - runs
        .word   0
line:   .word   0, 0, 255, 127, 5, 0xFFFF
box:    .word   10, 10, 109, 109, 6, 0xFFFF
fill:   .word   200, 200, 263, 263, 7
symbol: .word   20, 300
        .long   text
        .byte   1, 1
        .word   8
        .byte   1, 0
text:   .asciz  "PELKORA"
