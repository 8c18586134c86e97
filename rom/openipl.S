// Pelkora open boot ROM.
//
// Our own start-up firmware for the X68000 board, written from scratch so that Pelkora runs out of
// the box without the machine's original IPL ROM. It sets the board up the way X68000 software
// expects (31 kHz 768 x 512 display, palettes, contrast, MFP vectors and timers, a silent OPM),
// finds the fitted main memory and shows a start screen drawn with the CGROM's 8 x 16 font: the
// product name, the memory size, the RTC's date and time, and an echo of the keys typed. It plays
// a short chime on the OPM and, as the X68000 does, boots the first sector of the disk in floppy
// drive 0: 1024 bytes read through the floppy controller and DMA channel 0 to 0x2000, then run.
// The start screen also lists the SASI hard disks that answer; with no floppy in drive 0 it boots
// hard disk 0 the same way, its blocks 0-3 read through DMA channel 1.
//
// Copyright (c) 2026 the Pelkora developers. MIT licence: see LICENSE.

// ---- Board addresses ---------------------------------------------------------------------------
#define TVRAM           0xE00000
#define CRTC            0xE80000
#define CRTC_R20        (CRTC + 0x28)
#define CRTC_R21        (CRTC + 0x2A)
#define PALETTE_TEXT    0xE82200
#define VC_R0           0xE82400
#define VC_R1           0xE82500
#define VC_R2           0xE82600
#define MFP             0xE88000
#define MFP_REG(n)      (MFP + 1 + 2 * (n))
#define MFP_AER         MFP_REG(1)
#define MFP_IERA        MFP_REG(3)
#define MFP_IERB        MFP_REG(4)
#define MFP_IMRA        MFP_REG(9)
#define MFP_IMRB        MFP_REG(10)
#define MFP_VR          MFP_REG(11)
#define MFP_TCDCR       MFP_REG(14)
#define MFP_TCDR        MFP_REG(17)
#define MFP_UCR         MFP_REG(20)
#define MFP_RSR         MFP_REG(21)
#define MFP_UDR         MFP_REG(23)
#define RTC_REG(n)      (0xE8A001 + 2 * (n))
#define SYSPORT_CONTRAST 0xE8E001
#define DMAC0           0xE84000
#define DMAC1           0xE84040
// A DMA channel's registers, from the channel's base.
#define DMA_CSR         0x00
#define DMA_DCR         0x04
#define DMA_OCR         0x05
#define DMA_SCR         0x06
#define DMA_CCR         0x07
#define DMA_MTC         0x0A
#define DMA_MAR         0x0C
#define DMA_DAR         0x14
#define DMAC0_CSR       (DMAC0 + DMA_CSR)
#define DMAC1_CSR       (DMAC1 + DMA_CSR)
#define SASI_DATA       0xE96001
#define SASI_STATUS     0xE96003
#define SASI_RESET      0xE96005
#define SASI_SELECT     0xE96007
#define FDC_STATUS      0xE94001
#define FDC_DATA        0xE94003
#define FDC_DRIVE       0xE94005
#define FDC_SELECT      0xE94007
#define IOC_STATUS      0xE9C001
#define IOC_VECTOR      0xE9C003
#define OPM_ADDR        0xE90001
#define OPM_DATA        0xE90003
#define CG_8X16         0xF3A800

// MFP vectors: VR = 0x40, so channel c arrives as vector 0x40 + c.
#define MFP_VECTOR_BASE 0x40
#define VEC_TIMER_C     (MFP_VECTOR_BASE + 5)
#define VEC_KEY         (MFP_VECTOR_BASE + 12)
// I/O controller vectors: the floppy controller's is the first of four.
#define IOC_VECTOR_BASE 0x60
#define VEC_FDC         IOC_VECTOR_BASE
#define BOOT_ADDRESS    0x002000
#define BOOT_SECTOR     1024
#define FDC_TIMEOUT     200                     // timer C ticks: 2 s
#define HDD_TIMEOUT     200
#define HDD_UNITS       16
// The SASI status port in each bus phase the boot code waits for.
#define SASI_SELECTION  0x02
#define SASI_COMMAND    0x0B
#define SASI_STATUS_PHASE 0x0F
#define SASI_MESSAGE    0x1F
#define SASI_PHASE_WAIT 50000                   // status-port polls before a phase is given up
#define SASI_SELECT_WAIT 500                    // polls for BSY: a target without a disk never answers

// ---- Work RAM, between the vector table and the stack ------------------------------------------
#define STACK_TOP       0x002000
#define probe_sp        0x0400
#define probe_resume    0x0404
#define ram_mb          0x0408
#define ticks           0x040C
#define last_second     0x0410
#define key_head        0x0412
#define key_tail        0x0414
#define shift_down      0x0416
#define echo_col        0x0418
#define key_buf         0x0420
#define KEY_BUF_MASK    31
#define fdc_done        0x041A
#define boot_state      0x041C
#define chime_step      0x041E
#define fdc_result      0x0430
#define line_buf        0x0440
#define hdd_units       0x04F0                  // a bit for each unit that answered
#define hdd_tried       0x04F2
#define VARS_START      0x0400
#define VARS_END        0x0500

// ---- Screen layout (8 x 16 cells, 96 x 32) ----------------------------------------------------
#define ROW_TITLE       2
#define ROW_MEMORY      5
#define ROW_CLOCK       6
#define ROW_KEYS        8
#define ROW_FLOPPY      10
#define ROW_HDD         11
#define ROW_HDD_BOOT    12
#define KEYS_FIRST_COL  6
#define KEYS_LAST_COL   94
#define KEY_SHIFT       0x70
#define KEY_BS          0x0F
#define KEY_ENTER       0x1D

#define COLOUR_WHITE    1
#define COLOUR_CYAN     2
#define COLOUR_YELLOW   3

        .section .ident,"a"
        .ascii  "Pelkora open boot ROM\0"

        .section .vectors,"ax"
        .long   STACK_TOP
        .long   reset_entry

        .text
        .globl  reset_entry
reset_entry:
        move.w  #0x2700,%sr
        lea     STACK_TOP,%sp

        lea     VARS_START,%a0
1:      clr.l   (%a0)+
        cmpa.l  #VARS_END,%a0
        bne.s   1b

        bsr     install_vectors
        bsr     init_crtc
        bsr     init_video
        bsr     init_mfp
        bsr     silence_opm
        bsr     probe_memory
        bsr     init_floppy
        bsr     probe_hdd
        bsr     clear_text
        bsr     draw_static
        bsr     draw_hdd_line
        move.w  #-1,last_second
        bsr     start_chime

main_loop:
        bsr     update_clock
        bsr     process_keys
        bsr     play_chime
        bsr     check_floppy
        stop    #0x2000                 // sleep until the next interrupt (timer C every 10 ms)
        bra.s   main_loop

// ---- Exception vectors -------------------------------------------------------------------------
install_vectors:
        suba.l  %a0,%a0
        move.w  #255,%d0
1:      move.l  #ignore_exception,(%a0)+
        dbra    %d0,1b
        move.l  #bus_error,2*4.w
        move.l  #timer_c_irq,VEC_TIMER_C*4.w
        move.l  #key_irq,VEC_KEY*4.w
        move.l  #fdc_irq,VEC_FDC*4.w
        rts

ignore_exception:
        rte

// A bus error during the memory probe resumes at the probe's recovery point with its stack.
bus_error:
        movea.l probe_sp.w,%sp
        movea.l probe_resume.w,%a0
        jmp     (%a0)

timer_c_irq:
        addq.l  #1,ticks.w
        rte

key_irq:
        movem.l %d0/%a0,-(%sp)
        move.b  MFP_UDR,%d0
        lea     key_buf.w,%a0
        move.w  key_head.w,%d1
        move.b  %d0,(%a0,%d1.w)
        addq.w  #1,%d1
        andi.w  #KEY_BUF_MASK,%d1
        move.w  %d1,key_head.w
        movem.l (%sp)+,%d0/%a0
        rte

// The controller holds its line until its status is taken, so the handler masks it at the IOC;
// fdc_wait unmasks it for the next command.
fdc_irq:
        st      fdc_done.w
        clr.b   IOC_STATUS
        rte

// ---- Display: 768 x 512 at 31 kHz, text plane on ----------------------------------------------
init_crtc:
        lea     CRTC,%a0
        lea     crtc_values,%a1
        moveq   #8,%d0
1:      move.w  (%a1)+,(%a0)+
        dbra    %d0,1b
        clr.w   CRTC + 0x14             // text scroll X, Y
        clr.w   CRTC + 0x16
        clr.w   CRTC_R21
        move.w  #0x0016,CRTC_R20        // 768 dots, 512 lines, 31 kHz
        rts

init_video:
        clr.w   VC_R0
        move.w  #0x06E4,VC_R1           // text in front of graphics
        move.w  #0x0020,VC_R2           // text plane on
        lea     PALETTE_TEXT,%a0
        lea     text_palette,%a1
        moveq   #15,%d0
1:      move.w  (%a1)+,(%a0)+
        dbra    %d0,1b
        move.b  #0x0F,SYSPORT_CONTRAST  // the contrast then rises to full over 375 ms
        rts

// ---- MFP: timer C ticks every 10 ms, the keyboard receiver interrupts --------------------------
// A reset leaves every MFP register 0, so each one this ROM relies on is set here.
init_mfp:
        move.b  #MFP_VECTOR_BASE,MFP_VR // automatic end of interrupt
        clr.b   MFP_IERA
        clr.b   MFP_IERB
        move.b  #0x06,MFP_AER
        move.b  #0x88,MFP_UCR
        move.b  #0x01,MFP_RSR           // receiver on
        move.b  #200,MFP_TCDR           // 200 counts of 50 us
        move.b  #0x70,MFP_TCDCR         // timer C prescale 200, timer D stopped
        move.b  #0x10,MFP_IERA          // channel 12: receive buffer full
        move.b  #0x10,MFP_IMRA
        move.b  #0x20,MFP_IERB          // channel 5: timer C
        move.b  #0x20,MFP_IMRB
        rts

// ---- OPM: every voice keyed off and muted ------------------------------------------------------
opm_write:                              // d0 = register, d1 = value
1:      tst.b   OPM_DATA
        bmi.s   1b
        move.b  %d0,OPM_ADDR
2:      tst.b   OPM_DATA
        bmi.s   2b
        move.b  %d1,OPM_DATA
        rts

silence_opm:
        moveq   #0x14,%d0               // timers stopped, flags cleared
        moveq   #0x30,%d1
        bsr     opm_write
        moveq   #0,%d2
1:      moveq   #0x08,%d0               // key off channel d2
        move.b  %d2,%d1
        bsr     opm_write
        moveq   #0x20,%d0               // outputs off
        add.b   %d2,%d0
        moveq   #0,%d1
        bsr     opm_write
        addq.b  #1,%d2
        cmpi.b  #8,%d2
        bne.s   1b
        move.w  #0x60,%d2
2:      move.b  %d2,%d0                 // total level: full attenuation
        moveq   #0x7F,%d1
        bsr     opm_write
        move.b  %d2,%d0                 // fastest release
        addi.b  #0x80,%d0
        moveq   #-1,%d1
        bsr     opm_write
        addq.w  #1,%d2
        cmpi.w  #0x80,%d2
        bne.s   2b
        rts

// ---- Main memory: the first megabyte whose read is a bus error ends it -------------------------
probe_memory:
        move.l  %sp,probe_sp.w
        move.l  #3f,probe_resume.w
        moveq   #1,%d0
        movea.l #0x100000,%a0
1:      cmpi.w  #12,%d0
        beq.s   3f
        tst.b   (%a0)
        adda.l  #0x100000,%a0
        addq.w  #1,%d0
        bra.s   1b
3:      move.w  %d0,ram_mb.w
        rts

// ---- Text output ------------------------------------------------------------------------------
clear_text:                             // all four planes of the 512 visible rows
        move.w  #0x01F0,CRTC_R21        // simultaneous write to every plane
        lea     TVRAM,%a0
        move.w  #512*128/4-1,%d0
        moveq   #0,%d1
1:      move.l  %d1,(%a0)+
        dbra    %d0,1b
        clr.w   CRTC_R21
        rts

// d0.b = character, d1.w = column, d2.w = row, d3.w = colour 1-15
draw_char:
        movem.l %d0/%d4/%a0-%a2,-(%sp)
        andi.w  #0xFF,%d0
        lsl.w   #4,%d0
        lea     CG_8X16,%a1
        adda.w  %d0,%a1                 // the glyph
        moveq   #0,%d4
        move.w  %d2,%d4
        moveq   #11,%d0
        lsl.l   %d0,%d4                 // 16 rasters of 128 bytes per text row
        moveq   #0,%d0
        move.w  %d1,%d0
        add.l   %d0,%d4
        addi.l  #TVRAM,%d4
        movea.l %d4,%a0
        move.w  #0x01F0,CRTC_R21        // clear the cell in every plane
        movea.l %a0,%a2
        moveq   #15,%d0
1:      clr.b   (%a2)
        lea     128(%a2),%a2
        dbra    %d0,1b
        move.w  %d3,%d0                 // then draw into the planes of the colour
        andi.w  #0x0F,%d0
        lsl.w   #4,%d0
        ori.w   #0x0100,%d0
        move.w  %d0,CRTC_R21
        moveq   #15,%d0
2:      move.b  (%a1)+,(%a0)
        lea     128(%a0),%a0
        dbra    %d0,2b
        clr.w   CRTC_R21
        movem.l (%sp)+,%d0/%d4/%a0-%a2
        rts

// a0 = zero-terminated string, d1.w = column (advanced), d2.w = row, d3.w = colour
draw_string:
        move.l  %d0,-(%sp)
1:      move.b  (%a0)+,%d0
        beq.s   2f
        bsr     draw_char
        addq.w  #1,%d1
        bra.s   1b
2:      move.l  (%sp)+,%d0
        rts

// d0.w = 0-99: two decimal digits at line_buf+d4, d4 advanced by 2
put_dec2:
        lea     line_buf.w,%a1
        andi.l  #0xFFFF,%d0
        divu.w  #10,%d0
        addi.b  #'0',%d0
        move.b  %d0,(%a1,%d4.w)
        swap    %d0
        addi.b  #'0',%d0
        move.b  %d0,1(%a1,%d4.w)
        addq.w  #2,%d4
        rts

// a0 = zero-terminated string copied to line_buf+d4, d4 advanced
put_text:
        lea     line_buf.w,%a1
1:      move.b  (%a0)+,(%a1,%d4.w)
        beq.s   2f
        addq.w  #1,%d4
        bra.s   1b
2:      rts

draw_static:
        lea     title_text,%a0
        moveq   #4,%d1
        moveq   #ROW_TITLE,%d2
        moveq   #COLOUR_YELLOW,%d3
        bsr     draw_string
        moveq   #0,%d4
        lea     memory_text,%a0
        bsr     put_text
        move.w  ram_mb.w,%d0
        cmpi.w  #10,%d0
        bhs.s   1f
        addi.b  #'0',%d0                // one digit below 10 MB
        lea     line_buf.w,%a1
        move.b  %d0,(%a1,%d4.w)
        addq.w  #1,%d4
        bra.s   2f
1:      bsr     put_dec2
2:
        lea     megabytes_text,%a0
        bsr     put_text
        lea     line_buf.w,%a0
        moveq   #4,%d1
        moveq   #ROW_MEMORY,%d2
        moveq   #COLOUR_WHITE,%d3
        bsr     draw_string
        lea     keys_text,%a0
        moveq   #0,%d1
        moveq   #ROW_KEYS,%d2
        moveq   #COLOUR_WHITE,%d3
        bsr     draw_string
        move.w  #KEYS_FIRST_COL,echo_col.w
        rts

// ---- Clock line, redrawn when the RTC's second changes ---------------------------------------
// d0 = the two-digit BCD value of RTC registers n (ones) and n+1 (tens), as a number 0-99
.macro  rtc_pair n
        move.b  RTC_REG(\n+1),%d0
        andi.w  #0x0F,%d0
        mulu.w  #10,%d0
        move.b  RTC_REG(\n),%d5
        andi.w  #0x0F,%d5
        add.w   %d5,%d0
.endm

update_clock:
        rtc_pair 0
        cmp.w   last_second.w,%d0
        beq     9f
        move.w  %d0,last_second.w
        moveq   #0,%d4
        lea     date_text,%a0
        bsr     put_text
        rtc_pair 11                     // years since 1980
        addi.w  #1980,%d0
        andi.l  #0xFFFF,%d0
        divu.w  #100,%d0
        move.l  %d0,%d6
        bsr     put_dec2
        move.l  %d6,%d0
        swap    %d0
        bsr     put_dec2
        lea     dash_text,%a0
        bsr     put_text
        rtc_pair 9
        bsr     put_dec2
        lea     dash_text,%a0
        bsr     put_text
        rtc_pair 7
        bsr     put_dec2
        lea     space_text,%a0
        bsr     put_text
        move.b  RTC_REG(6),%d0
        andi.w  #0x07,%d0
        lsl.w   #2,%d0
        lea     day_names,%a0
        adda.w  %d0,%a0
        bsr     put_text
        lea     time_text,%a0
        bsr     put_text
        rtc_pair 4
        bsr     put_dec2
        lea     colon_text,%a0
        bsr     put_text
        rtc_pair 2
        bsr     put_dec2
        lea     colon_text,%a0
        bsr     put_text
        move.w  last_second.w,%d0
        bsr     put_dec2
        lea     line_buf.w,%a0
        moveq   #4,%d1
        moveq   #ROW_CLOCK,%d2
        moveq   #COLOUR_CYAN,%d3
        bsr     draw_string
9:      rts

// ---- Key echo ---------------------------------------------------------------------------------
process_keys:
        move.w  key_tail.w,%d1
        cmp.w   key_head.w,%d1
        beq     9f
        lea     key_buf.w,%a0
        moveq   #0,%d0
        move.b  (%a0,%d1.w),%d0
        addq.w  #1,%d1
        andi.w  #KEY_BUF_MASK,%d1
        move.w  %d1,key_tail.w
        move.b  %d0,%d1
        andi.b  #0x7F,%d1
        cmpi.b  #KEY_SHIFT,%d1
        bne.s   1f
        tst.b   %d0                     // shift: down on a press, up on a release
        spl     %d1
        move.b  %d1,shift_down.w
        bra.s   process_keys
1:      tst.b   %d0
        bmi.s   process_keys            // other releases show nothing
        cmpi.b  #KEY_BS,%d0
        beq.s   5f
        cmpi.b  #KEY_ENTER,%d0
        beq.s   6f
        lea     key_chars,%a0
        tst.b   shift_down.w
        beq.s   2f
        lea     key_chars_shifted,%a0
2:      move.b  (%a0,%d0.w),%d0
        beq.s   process_keys
        move.w  echo_col.w,%d1
        cmpi.w  #KEYS_LAST_COL,%d1
        bls.s   3f
        bsr     clear_echo
        move.w  echo_col.w,%d1
3:      moveq   #ROW_KEYS,%d2
        moveq   #COLOUR_WHITE,%d3
        bsr     draw_char
        addq.w  #1,%d1
        move.w  %d1,echo_col.w
        bra     process_keys
5:      move.w  echo_col.w,%d1          // BS removes the last character
        cmpi.w  #KEYS_FIRST_COL,%d1
        beq     process_keys
        subq.w  #1,%d1
        move.w  %d1,echo_col.w
        moveq   #' ',%d0
        moveq   #ROW_KEYS,%d2
        moveq   #COLOUR_WHITE,%d3
        bsr     draw_char
        bra     process_keys
6:      bsr     clear_echo              // ENTER starts the line afresh
        bra     process_keys
9:      rts

clear_echo:
        move.w  #KEYS_FIRST_COL,%d1
        moveq   #' ',%d0
        moveq   #ROW_KEYS,%d2
        moveq   #COLOUR_WHITE,%d3
1:      bsr     draw_char
        addq.w  #1,%d1
        cmpi.w  #KEYS_LAST_COL+1,%d1
        bls.s   1b
        move.w  #KEYS_FIRST_COL,echo_col.w
        rts

// ---- Start chime: two notes on OPM channel 0 ------------------------------------------------
start_chime:
        lea     chime_voice,%a0
1:      move.b  (%a0)+,%d0
        beq     2f
        move.b  (%a0)+,%d1
        bsr     opm_write
        bra.s   1b
2:      moveq   #0x28,%d0               // first note
        move.b  chime_notes,%d1
        bsr     opm_write
        bra     key_on

key_on:
        moveq   #0x08,%d0
        moveq   #0x78,%d1               // all four operators of channel 0
        bra     opm_write

// The second note follows at 15 ticks; both are released at 40.
play_chime:
        move.l  ticks.w,%d2
        move.w  chime_step.w,%d3
        bne.s   1f
        cmpi.l  #15,%d2
        blo.s   9f
        addq.w  #1,chime_step.w
        moveq   #0x08,%d0
        moveq   #0x00,%d1
        bsr     opm_write
        moveq   #0x28,%d0
        move.b  chime_notes+1,%d1
        bsr     opm_write
        bra     key_on
1:      subq.w  #1,%d3
        bne.s   9f
        cmpi.l  #40,%d2
        blo.s   9f
        addq.w  #1,chime_step.w
        moveq   #0x08,%d0
        moveq   #0x00,%d1
        bra     opm_write
9:      rts

// ---- Floppy boot ------------------------------------------------------------------------------
init_floppy:
        move.b  #IOC_VECTOR_BASE,IOC_VECTOR
        move.b  #0x04,IOC_STATUS        // floppy controller interrupt enabled
        move.b  #0x01,FDC_DRIVE         // drive 0's presence reported in the drive status
        rts

// a0 = command bytes, d0.w = count
fdc_command:
        subq.w  #1,%d0
1:      move.b  FDC_STATUS,%d1
        bpl.s   1b                      // wait for RQM
        btst    #6,%d1
        bne.s   1b                      // and for the controller to take bytes
        move.b  (%a0)+,FDC_DATA
        dbra    %d0,1b
        rts

// Waits for the controller's interrupt; Z clear when it came, set on time-out.
fdc_wait:
        move.l  ticks.w,%d2
        addi.l  #FDC_TIMEOUT,%d2
        move.b  #0x04,IOC_STATUS        // floppy controller interrupt enabled
        move.w  #0x2000,%sr
1:      tst.b   fdc_done.w
        bne.s   2f
        cmp.l   ticks.w,%d2
        bne.s   1b
2:      move.w  #0x2700,%sr
        tst.b   fdc_done.w
        rts

// d0.w = number of result bytes read into fdc_result
fdc_results:
        lea     fdc_result.w,%a0
        subq.w  #1,%d0
1:      move.b  FDC_DATA,(%a0)+
        dbra    %d0,1b
        rts

// Reads the boot sector to BOOT_ADDRESS and runs it; returns only when that fails.
boot_floppy:
        move.b  #0x80,FDC_SELECT        // drive 0
        clr.b   fdc_done.w
        lea     recalibrate_cmd,%a0
        moveq   #2,%d0
        bsr     fdc_command
        bsr     fdc_wait
        beq     9f
        lea     sense_cmd,%a0
        moveq   #1,%d0
        bsr     fdc_command
        moveq   #2,%d0
        bsr     fdc_results
        lea     DMAC0,%a1
        lea     FDC_DATA,%a2
        bsr     dma_start_boot
        clr.b   fdc_done.w
        lea     read_boot_cmd,%a0
        moveq   #9,%d0
        bsr     fdc_command
        bsr     fdc_wait
        beq.s   9f
        moveq   #7,%d0
        bsr     fdc_results
        move.b  #0xFF,DMAC0_CSR
        move.b  fdc_result.w,%d0
        andi.b  #0xC0,%d0               // ST0: normal termination
        bne.s   9f
        jmp     BOOT_ADDRESS
9:      move.b  #0xFF,DMAC0_CSR
        rts

// Starts DMA channel a1 moving BOOT_SECTOR bytes from the data port a2 to BOOT_ADDRESS:
// controller to memory, one byte per request.
dma_start_boot:
        move.b  #0xFF,DMA_CSR(%a1)
        clr.b   DMA_DCR(%a1)
        move.b  #0x82,DMA_OCR(%a1)
        move.b  #0x04,DMA_SCR(%a1)
        move.w  #BOOT_SECTOR,DMA_MTC(%a1)
        move.l  #BOOT_ADDRESS,DMA_MAR(%a1)
        move.l  %a2,DMA_DAR(%a1)
        move.b  #0x80,DMA_CCR(%a1)
        rts

// Boots a disk once one is in drive 0; after a failure waits for the disk to leave.
// boot_state: 0 nothing shown yet, 1 "no disk" shown, 2 the last disk failed.
check_floppy:
        move.b  FDC_DRIVE,%d0
        cmpi.w  #2,boot_state.w
        bne.s   1f
        tst.b   %d0
        bmi.s   9f
        clr.w   boot_state.w
1:      tst.b   %d0
        bmi.s   2f
        cmpi.w  #1,boot_state.w
        beq.s   9f
        move.w  #1,boot_state.w
        lea     no_disk_text,%a0
        bsr     draw_floppy_line
        bra     try_hdd
2:      lea     booting_text,%a0
        bsr     draw_floppy_line
        bsr     boot_floppy
        move.w  #2,boot_state.w
        lea     boot_failed_text,%a0
        bra     draw_floppy_line
9:      rts

draw_floppy_line:
        moveq   #4,%d1
        moveq   #ROW_FLOPPY,%d2
        moveq   #COLOUR_WHITE,%d3
        bra     draw_string

// ---- SASI hard disks --------------------------------------------------------------------------
// d1.b = the status-port value of a phase; Z set once the controller shows it, clear on time-out.
sasi_phase:
        move.l  #SASI_PHASE_WAIT,%d2
sasi_wait:
1:      cmp.b   SASI_STATUS,%d1
        beq.s   2f
        subq.l  #1,%d2
        bne.s   1b
        moveq   #1,%d2
2:      rts

// Selects unit d0.w (target d0 / 2, LUN d0 % 2) and sends the command at a0 with the unit's LUN;
// Z set when the controller took all six bytes.
sasi_start:
        movem.l %d0-%d4/%a0,-(%sp)
        tst.b   SASI_STATUS
        beq.s   1f
        clr.b   SASI_RESET              // a command left unfinished: back to bus free
1:      move.w  %d0,%d4
        lsr.w   #1,%d0
        moveq   #0,%d1
        bset    %d0,%d1                 // the target's ID bit
        move.b  %d1,SASI_SELECT
        moveq   #SASI_SELECTION,%d1
        move.l  #SASI_SELECT_WAIT,%d2
        bsr     sasi_wait
        bne.s   9f
        clr.b   SASI_STATUS             // selected: the command phase follows
        moveq   #5,%d3
2:      moveq   #SASI_COMMAND,%d1
        bsr     sasi_phase
        bne.s   9f
        move.b  (%a0)+,%d0
        cmpi.w  #4,%d3                  // command byte 1 carries the LUN in bit 5
        bne.s   3f
        btst    #0,%d4
        beq.s   3f
        bset    #5,%d0
3:      move.b  %d0,SASI_DATA
        dbra    %d3,2b
        moveq   #0,%d0
9:      movem.l (%sp)+,%d0-%d4/%a0      // leaves the condition codes alone
        rts

// The status and message phases: d0.l = the status byte (0 good), or -1 when they do not come;
// Z set for good.
sasi_end:
        moveq   #SASI_STATUS_PHASE,%d1
        bsr     sasi_phase
        bne.s   9f
        moveq   #0,%d0
        move.b  SASI_DATA,%d0
        moveq   #SASI_MESSAGE,%d1
        bsr     sasi_phase
        bne.s   9f
        tst.b   SASI_DATA
        tst.l   %d0
        rts
9:      clr.b   SASI_RESET
        moveq   #-1,%d0
        rts

// TEST UNIT READY to every unit; those that answer good get their bit in hdd_units.
probe_hdd:
        clr.w   hdd_units.w
        moveq   #0,%d5
1:      move.w  %d5,%d0
        lea     test_unit_ready_cmd,%a0
        bsr     sasi_start
        bne.s   2f
        bsr     sasi_end
        bne.s   2f
        move.w  hdd_units.w,%d1
        bset    %d5,%d1
        move.w  %d1,hdd_units.w
2:      addq.w  #1,%d5
        cmpi.w  #HDD_UNITS,%d5
        bne.s   1b
        rts

// "Hard disks:" and the numbers of the units that answered, or "none".
draw_hdd_line:
        moveq   #0,%d4
        lea     hdd_list_text,%a0
        bsr     put_text
        move.w  hdd_units.w,%d6
        bne.s   1f
        lea     hdd_none_text,%a0
        bsr     put_text
        bra.s   5f
1:      moveq   #0,%d5
2:      btst    %d5,%d6
        beq.s   4f
        lea     line_buf.w,%a1
        move.b  #' ',(%a1,%d4.w)
        addq.w  #1,%d4
        move.w  %d5,%d0
        cmpi.w  #10,%d0
        bhs.s   3f
        addi.b  #'0',%d0
        move.b  %d0,(%a1,%d4.w)
        addq.w  #1,%d4
        bra.s   4f
3:      bsr     put_dec2
4:      addq.w  #1,%d5
        cmpi.w  #HDD_UNITS,%d5
        bne.s   2b
        lea     line_buf.w,%a1
        clr.b   (%a1,%d4.w)
5:      lea     line_buf.w,%a0
        moveq   #4,%d1
        moveq   #ROW_HDD,%d2
        moveq   #COLOUR_WHITE,%d3
        bra     draw_string

// Reads blocks 0-3 of unit 0 to BOOT_ADDRESS and runs them; returns only when that fails, with
// a0 = the reason to show.
boot_hdd:
        lea     DMAC1,%a1
        lea     SASI_DATA,%a2
        bsr     dma_start_boot
        moveq   #0,%d0
        lea     read_boot_blocks_cmd,%a0
        bsr     sasi_start
        bne.s   8f
        move.l  ticks.w,%d2
        addi.l  #HDD_TIMEOUT,%d2
        move.w  #0x2000,%sr
1:      move.b  DMAC1_CSR,%d3
        andi.b  #0x90,%d3               // the channel completed or failed
        bne.s   2f
        cmpi.b  #SASI_STATUS_PHASE,SASI_STATUS
        beq.s   2f                      // or the disk ended the transfer early
        cmp.l   ticks.w,%d2
        bne.s   1b
2:      move.w  #0x2700,%sr
        move.b  DMAC1_CSR,%d3           // the last byte may have moved since the loop looked
        andi.b  #0x90,%d3
        bsr     sasi_end
        bne.s   8f
        cmpi.b  #0x80,%d3
        bne.s   8f
        move.b  #0xFF,DMAC1_CSR
        lea     hdd_empty_text,%a0
        tst.w   BOOT_ADDRESS            // a new, empty disk holds no program
        beq.s   9f
        jmp     BOOT_ADDRESS
8:      move.b  #0xFF,DMAC1_CSR
        clr.b   SASI_RESET
        lea     hdd_failed_text,%a0
9:      rts

// With no floppy to boot, hard disk 0 is tried once.
try_hdd:
        tst.w   hdd_tried.w
        bne.s   9f
        move.w  #1,hdd_tried.w
        btst    #0,hdd_units+1.w
        beq.s   9f
        lea     hdd_booting_text,%a0
        bsr     draw_hdd_boot_line
        bsr     boot_hdd
        bra     draw_hdd_boot_line
9:      rts

draw_hdd_boot_line:
        moveq   #4,%d1
        moveq   #ROW_HDD_BOOT,%d2
        moveq   #COLOUR_WHITE,%d3
        bra     draw_string

// ---- Constant data ----------------------------------------------------------------------------
        .section .rodata
        .even
crtc_values:                            // R00-R08 for 768 x 512 at 31 kHz
        .word   137, 14, 28, 124, 567, 5, 40, 552, 27
text_palette:                           // G5 R5 B5 I
        .word   0x0000, 0xFFFE, 0xF83E, 0xFFC0, 0x07C0, 0xF800, 0x003E, 0x7BDE
        .word   0x4210, 0xFFFF, 0xF83F, 0xFFC1, 0x07C1, 0xF801, 0x003F, 0xBDEE

recalibrate_cmd:
        .byte   0x07, 0x00
sense_cmd:
        .byte   0x08
read_boot_cmd:                          // READ DATA, MFM: drive 0 head 0, C 0 H 0 R 1 N 3 (1024 bytes)
        .byte   0x46, 0x00, 0, 0, 1, 3, 1, 0x1B, 0xFF
test_unit_ready_cmd:
        .byte   0x00, 0, 0, 0, 0, 0
read_boot_blocks_cmd:                   // READ blocks 0-3
        .byte   0x08, 0, 0, 0, 4, 0
        .even
chime_voice:                            // register, value pairs ending with 0; all carriers
        .byte   0x20, 0xC7              // L and R on, no feedback, connection 7
        .byte   0x40, 0x02, 0x48, 0x04, 0x50, 0x06, 0x58, 0x08  // multipliers 2, 4, 6, 8
        .byte   0x60, 0x04, 0x68, 0x14, 0x70, 0x1C, 0x78, 0x24  // levels falling with the partial
        .byte   0x80, 0x1F, 0x88, 0x1F, 0x90, 0x1F, 0x98, 0x1F  // instant attack
        .byte   0xA0, 0x0A, 0xA8, 0x0C, 0xB0, 0x0E, 0xB8, 0x10  // first decay
        .byte   0xC0, 0x06, 0xC8, 0x06, 0xD0, 0x06, 0xD8, 0x06  // second decay
        .byte   0xE0, 0x2D, 0xE8, 0x2D, 0xF0, 0x2D, 0xF8, 0x2D  // sustain level 2, release 13
        .byte   0x30, 0x00
        .byte   0
chime_notes:
        .byte   0x5A, 0x5E              // A then C of octave 5
        .even
title_text:     .asciz  "Pelkora  X68000 emulator  -  open boot ROM"
no_disk_text:   .asciz  "FDD 0: no disk - insert a boot disk            "
booting_text:   .asciz  "FDD 0: reading the boot sector                 "
boot_failed_text: .asciz "FDD 0: the boot sector cannot be read          "
hdd_list_text:  .asciz  "Hard disks:"
hdd_none_text:  .asciz  " none"
hdd_booting_text: .asciz "HDD 0: reading the boot blocks          "
hdd_failed_text:  .asciz "HDD 0: the boot blocks cannot be read   "
hdd_empty_text:   .asciz "HDD 0: no boot program on the disk      "
memory_text:    .asciz  "Main memory "
megabytes_text: .asciz  " MB"
date_text:      .asciz  "Date "
time_text:      .asciz  "  Time "
dash_text:      .asciz  "-"
colon_text:     .asciz  ":"
space_text:     .asciz  " "
keys_text:      .asciz  "Keys:"
day_names:      .asciz  "Sun"
                .asciz  "Mon"
                .asciz  "Tue"
                .asciz  "Wed"
                .asciz  "Thu"
                .asciz  "Fri"
                .asciz  "Sat"
                .asciz  "Sun"

// X68000 key code -> character, Japanese layout; 0 = no character.
key_chars:
        .byte   0,0,'1','2','3','4','5','6','7','8','9','0','-','^','\\',0
        .byte   0,'q','w','e','r','t','y','u','i','o','p','@','[',0,'a','s'
        .byte   'd','f','g','h','j','k','l',';',':',']','z','x','c','v','b','n'
        .byte   'm',',','.','/','_',' ',0,0,0,0,0,0,0,0,0,0
        .byte   '/','*','-','7','8','9','+','4','5','6','=','1','2','3',0,'0'
        .byte   ',','.',0,0,0,0,0,0,0,0,0,0,0,0,0,0
        .fill   32,1,0
key_chars_shifted:
        .byte   0,0,'!','"','#','$','%','&',0x27,'(',')',0,'=','~','|',0
        .byte   0,'Q','W','E','R','T','Y','U','I','O','P','`','{',0,'A','S'
        .byte   'D','F','G','H','J','K','L','+','*','}','Z','X','C','V','B','N'
        .byte   'M','<','>','?','_',' ',0,0,0,0,0,0,0,0,0,0
        .byte   '/','*','-','7','8','9','+','4','5','6','=','1','2','3',0,'0'
        .byte   ',','.',0,0,0,0,0,0,0,0,0,0,0,0,0,0
        .fill   32,1,0
