// Boot sector of the IOCS tests: runs the table of calls the test put in memory, each with its
// registers in, keeping the registers out and the stack pointer after the call.
//
// A case is 124 bytes: d0-d7/a0-a6 in, d0-d7/a0-a6 out, the stack pointer out. The table runs from
// CASES to the end address in CASES_END; DONE then holds 'DONE'.
#define CASES           0x10000
#define CASES_END       0x0FFF8
#define CURSOR          0x0FFF4
#define DONE            0x0FFF0
#define CASE_SIZE       124
#define STACK           0x0FF00

        .text
        .globl  start
start:
        lea     STACK,%sp
        move.w  #0x2000,%sr
        move.l  #CASES,CURSOR
1:      movea.l CURSOR,%a0
        cmpa.l  CASES_END,%a0
        bhs.s   2f
        movem.l (%a0),%d0-%d7/%a0-%a6
        trap    #15
        move.l  %a6,-(%sp)
        movea.l CURSOR,%a6
        movem.l %d0-%d7/%a0-%a5,60(%a6)
        move.l  (%sp)+,116(%a6)
        move.l  %sp,120(%a6)
        lea     STACK,%sp
        move.w  #0x2000,%sr
        addi.l  #CASE_SIZE,CURSOR
        bra.s   1b
2:      move.l  #0x444F4E45,DONE
3:      bra.s   3b
