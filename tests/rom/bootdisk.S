// A bootable 2HD test disk for the open boot ROM.
//
// The boot sector (track 0, sector 1) reads sectors 2-8 of track 0 through the floppy controller
// and DMA channel 0 right behind itself, sets the graphic palette from sector 2, draws sixteen
// colour bars on graphic page 0 and the message of sector 3 on the text screen, then writes the
// pattern of sector 4 over sector 8, which the test finds in the written-back image.

#define CRTC_R21        0xE8002A
#define PALETTE_GRAPHIC 0xE82000
#define VC_R0           0xE82400
#define VC_R1           0xE82500
#define VC_R2           0xE82600
#define GVRAM           0xC00000
#define TVRAM           0xE00000
#define CG_8X16         0xF3A800
#define DMAC0_CSR       0xE84000
#define DMAC0_OCR       0xE84005
#define DMAC0_SCR       0xE84006
#define DMAC0_CCR       0xE84007
#define DMAC0_MTC       0xE8400A
#define DMAC0_MAR       0xE8400C
#define DMAC0_DAR       0xE84014
#define FDC_STATUS      0xE94001
#define FDC_DATA        0xE94003
#define SECTOR          1024

#define BAR_FIRST_ROW   256
#define BAR_ROWS        64
#define MESSAGE_ROW     12
#define MESSAGE_COLUMN  4

        .section .boot,"ax"
        .globl  boot
boot:
        move.w  #0x2700,%sr
        lea     read_cmd(%pc),%a0
        movea.l #sector2,%a1
        move.w  #7*SECTOR,%d0
        moveq   #0,%d1                  // controller to memory
        bsr     transfer

        lea     PALETTE_GRAPHIC,%a0
        lea     sector2,%a1
        moveq   #15,%d0
1:      move.w  (%a1)+,(%a0)+
        dbra    %d0,1b

        movea.l #GVRAM + BAR_FIRST_ROW * 1024 + 1,%a0
        move.w  #BAR_ROWS-1,%d2
2:      moveq   #0,%d1                  // column
3:      move.w  %d1,%d0
        lsr.w   #5,%d0                  // 32 columns a bar
        move.b  %d0,(%a0)
        addq.l  #2,%a0
        addq.w  #1,%d1
        cmpi.w  #512,%d1
        bne.s   3b
        dbra    %d2,2b
        clr.w   VC_R0                   // four 16-colour pages
        move.w  #0x06E4,VC_R1
        move.w  #0x0021,VC_R2           // text and graphic page 0

        lea     sector3,%a2             // the message, in text colour 1 (plane 0)
        clr.w   CRTC_R21
        movea.l #TVRAM + MESSAGE_ROW * 16 * 128 + MESSAGE_COLUMN,%a0
4:      moveq   #0,%d0
        move.b  (%a2)+,%d0
        beq.s   6f
        lsl.w   #4,%d0
        lea     CG_8X16,%a1
        adda.w  %d0,%a1
        movea.l %a0,%a3
        moveq   #15,%d1
5:      move.b  (%a1)+,(%a3)
        lea     128(%a3),%a3
        dbra    %d1,5b
        addq.l  #1,%a0
        bra.s   4b
6:      lea     write_cmd(%pc),%a0      // last, so that a protected disk still shows the picture
        movea.l #sector4,%a1
        move.w  #SECTOR,%d0
        moveq   #1,%d1                  // memory to controller
        bsr     transfer
7:      stop    #0x2700
        bra.s   7b

// a0 = 9 command bytes, a1 = memory, d0.w = bytes, d1 = 0 read or 1 write; DMA channel 0 paces it
transfer:
        move.b  #0xFF,DMAC0_CSR
        move.b  #0x82,%d2               // external request, byte operands, controller to memory
        tst.w   %d1
        beq.s   1f
        move.b  #0x02,%d2               // memory to controller
1:      move.b  %d2,DMAC0_OCR
        move.b  #0x04,DMAC0_SCR         // memory address counts up
        move.w  %d0,DMAC0_MTC
        move.l  %a1,DMAC0_MAR
        move.l  #FDC_DATA,DMAC0_DAR
        move.b  #0x80,DMAC0_CCR
        moveq   #8,%d0
2:      btst    #6,FDC_STATUS           // the controller takes bytes while DIO is clear
        bne.s   2b
        move.b  (%a0)+,FDC_DATA
        dbra    %d0,2b
3:      move.b  DMAC0_CSR,%d0           // wait for the channel to complete or fail
        andi.b  #0x90,%d0
        beq.s   3b
        moveq   #6,%d0                  // the seven result bytes
4:      move.b  FDC_DATA,%d1
        dbra    %d0,4b
        rts

read_cmd:                               // READ DATA, MFM: drive 0 head 0, C 0 H 0 R 2 N 3, EOT 8
        .byte   0x46, 0x00, 0, 0, 2, 3, 8, 0x1B, 0xFF
write_cmd:                              // WRITE DATA, MFM: sector 8 of track 0
        .byte   0x45, 0x00, 0, 0, 8, 3, 8, 0x1B, 0xFF

        .org    SECTOR
sector2:                                // graphic palette 0-15: G5 R5 B5 I
        .word   0x0000, 0x003E, 0x07C0, 0x07FE, 0xF800, 0xF83E, 0xFFC0, 0xFFFE
        .word   0x0020, 0x0400, 0x0420, 0x8000, 0x8020, 0x8400, 0x8420, 0x4210
        .org    2 * SECTOR
sector3:
        .asciz  "Booted from the Pelkora test disk"
        .org    3 * SECTOR
sector4:                                // the pattern written over sector 8
        .rept   SECTOR / 16
        .ascii  "PELKORA WRITE.."
        .byte   0x5A
        .endr
        .org    7 * SECTOR
sector8:
        .fill   SECTOR, 1, 0xE5
