// A bootable SASI test hard disk for the open boot ROM.
//
// Blocks 0-3 are loaded to 0x2000 and run. The program shows the message of block 3 on the text
// screen, then writes block 2 over block 8 of its own disk by the processor, through the data
// port, which the test finds in the image file.

#define TVRAM           0xE00000
#define CRTC_R21        0xE8002A
#define CG_8X16         0xF3A800
#define SASI_DATA       0xE96001
#define SASI_STATUS     0xE96003
#define SASI_SELECT     0xE96007
#define BLOCK           256

#define SASI_SELECTION  0x02
#define SASI_COMMAND    0x0B
#define SASI_DATA_OUT   0x03
#define SASI_STATUS_PHASE 0x0F
#define SASI_MESSAGE    0x1F

#define MESSAGE_ROW     14
#define MESSAGE_COLUMN  4

        .section .boot,"ax"
        .globl  boot
boot:
        move.w  #0x2700,%sr
        lea     block3,%a2              // the message, in text colour 1 (plane 0)
        clr.w   CRTC_R21
        movea.l #TVRAM + MESSAGE_ROW * 16 * 128 + MESSAGE_COLUMN,%a0
1:      moveq   #0,%d0
        move.b  (%a2)+,%d0
        beq.s   3f
        lsl.w   #4,%d0
        lea     CG_8X16,%a1
        adda.w  %d0,%a1
        movea.l %a0,%a3
        moveq   #15,%d1
2:      move.b  (%a1)+,(%a3)
        lea     128(%a3),%a3
        dbra    %d1,2b
        addq.l  #1,%a0
        bra.s   1b

3:      move.b  #0x01,SASI_SELECT       // target 0
        moveq   #SASI_SELECTION,%d1
        bsr.s   phase
        clr.b   SASI_STATUS
        lea     write_cmd(%pc),%a0
        moveq   #5,%d0
4:      moveq   #SASI_COMMAND,%d1
        bsr.s   phase
        move.b  (%a0)+,SASI_DATA
        dbra    %d0,4b
        lea     block2,%a0
        move.w  #BLOCK-1,%d0
5:      moveq   #SASI_DATA_OUT,%d1
        bsr.s   phase
        move.b  (%a0)+,SASI_DATA
        dbra    %d0,5b
        moveq   #SASI_STATUS_PHASE,%d1
        bsr.s   phase
        move.b  SASI_DATA,%d0
        moveq   #SASI_MESSAGE,%d1
        bsr.s   phase
        move.b  SASI_DATA,%d0
6:      stop    #0x2700
        bra.s   6b

// Waits for the status port to show d1.
phase:  cmp.b   SASI_STATUS,%d1
        bne.s   phase
        rts

write_cmd:                              // WRITE block 8, one block
        .byte   0x0A, 0, 0, 8, 1, 0

        .org    2 * BLOCK
block2:                                 // the pattern written over block 8
        .rept   BLOCK / 16
        .ascii  "PELKORA SASI.."
        .byte   0xA5, 0x5A
        .endr
block3:
        .asciz  "Booted from the Pelkora test hard disk"
        .org    8 * BLOCK
block8:
        .fill   BLOCK, 1, 0x6D
