// A Human68k program of our own: prints one line through DOS and one through the IOCS, the
// second with the MPU type it reads through _B_BPEEK, and ends through DOS.

#define DOS_EXIT        0xFF00
#define DOS_PRINT       0xFF09
#define B_BPEEK         -0x7E                   // $82, as moveq sign-extends it
#define B_PRINT         0x21
#define MPUTYPE         0x0CBC

        .section .header,"a"
        .ascii  "HU"                    // an X file
        .word   0
        .long   0                       // base address
        .long   start - text_base       // entry
        .long   text_size
        .long   0                       // data
        .long   0                       // bss
        .long   0                       // relocations: the code is position independent
        .long   0                       // symbols
        .fill   64 - 36, 1, 0

        .text
        .globl  start
text_base:
start:
        pea     dos_line(%pc)
        .word   DOS_PRINT
        addq.l  #4,%sp
        lea     MPUTYPE,%a1
        moveq   #B_BPEEK,%d0
        trap    #15
        addi.b  #'0',%d0
        lea     iocs_digit(%pc),%a1
        move.b  %d0,(%a1)
        lea     iocs_line(%pc),%a1
        moveq   #B_PRINT,%d0
        trap    #15
        .word   DOS_EXIT

dos_line:       .asciz  "Pelkora program: printed through DOS\r\n"
iocs_line:      .ascii  "Pelkora program: printed through the IOCS on a 6800"
iocs_digit:     .asciz  "?\r\n"
        .even
