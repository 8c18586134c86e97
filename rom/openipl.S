// Pelkora open boot ROM.
//
// Our own start-up firmware for the X68000 board, written from scratch so that Pelkora runs out of
// the box without the machine's original IPL ROM. It sets the board up the way X68000 software
// expects (31 kHz 768 x 512 display, palettes, contrast, MFP vectors and timers, a silent OPM),
// finds the fitted main memory and shows a start screen drawn with the CGROM's 8 x 16 font: the
// product name, the memory size, the RTC's date and time, and an echo of the keys typed. It plays
// a short chime on the OPM and, as the X68000 does, boots the disk its IOCS (iocs/) finds: the
// first sector of a disk in floppy drive 0-3, else the first blocks of SASI hard disk 0, to 0x2000.
// The start screen also lists the SASI hard disks that answer.
//
// Copyright (c) 2026 the Pelkora developers. MIT licence: see LICENSE.

#include "iocs.h"

#define CG_8X16         CG_ANK8X16

#define VEC_KEY         (MFP_VECTOR_BASE + 12)
#define HDD_UNITS       16

// ---- Work RAM: the start screen's variables, above the IOCS work area's documented ones -------
#define STACK_TOP       0x002000
#define probe_sp        (ROM_VARS + 0x00)
#define probe_resume    (ROM_VARS + 0x04)
#define ram_mb          (ROM_VARS + 0x08)
#define ticks           A_TICKS
#define last_second     (ROM_VARS + 0x10)
#define key_head        (ROM_VARS + 0x12)
#define key_tail        (ROM_VARS + 0x14)
#define shift_down      (ROM_VARS + 0x16)
#define echo_col        (ROM_VARS + 0x18)
#define key_buf         (ROM_VARS + 0x20)
#define KEY_BUF_MASK    31
#define chime_step      (ROM_VARS + 0x1E)
#define line_buf        (ROM_VARS + 0x40)
#define hdd_units       A_HDD_UNITS

// ---- Screen layout (8 x 16 cells, 96 x 32) ----------------------------------------------------
#define ROW_TITLE       2
#define ROW_MEMORY      5
#define ROW_CLOCK       6
#define ROW_KEYS        8
#define ROW_HDD         11
#define KEYS_FIRST_COL  10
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

        lea     WORK_AREA_START,%a0
1:      clr.l   (%a0)+
        cmpa.l  #WORK_AREA_END,%a0
        bne.s   1b

        bsr     install_vectors
        jsr     iocs_install
        jsr     iocs_init_work_area
        bsr     init_crtc
        bsr     init_video
        bsr     init_mfp
        bsr     silence_opm
        bsr     probe_memory
        moveq   #20,%d0
        moveq   #0,%d1
        move.w  ram_mb.w,%d1
        lsl.l   %d0,%d1                 // bytes, for a fresh SRAM
        move.l  %d1,-(%sp)
        jsr     iocs_init_sram
        addq.l  #4,%sp
        jsr     iocs_measure_loops
        jsr     boot_probe_sasi
        bsr     clear_text
        bsr     draw_static
        bsr     draw_hdd_line
        move.w  #-1,last_second
        bsr     start_chime

// A boot program that gave up (_IPLERR) comes back here: the screen is the ROM's again.
        .globl  start_screen_restart
start_screen_restart:
        move.w  #0x2700,%sr
        lea     STACK_TOP,%sp
        bsr     install_vectors
        jsr     iocs_install
        bsr     init_crtc
        bsr     init_video
        bsr     clear_text
        bsr     draw_static
        bsr     draw_hdd_line
        move.w  #-1,last_second
main_loop:
        bsr     update_clock
        bsr     process_keys
        bsr     play_chime
        jsr     boot_poll
        stop    #0x2000                 // sleep until the next interrupt (timer C every 10 ms)
        bra.s   main_loop

// ---- Exception vectors: the IOCS's, then the start screen's own ---------------------------------
install_vectors:
        jsr     iocs_install_vectors
        move.l  #bus_error,2*4.w
        move.l  #key_irq,VEC_KEY*4.w
        rts

// A bus error during the memory probe resumes at the probe's recovery point with its stack.
bus_error:
        movea.l probe_sp.w,%sp
        movea.l probe_resume.w,%a0
        jmp     (%a0)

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
init_mfp:
        jmp     iocs_init_mfp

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

// From C: start_screen_line(row, text), in white from column 4.
        .globl  start_screen_line
start_screen_line:
        movem.l %d2-%d3,-(%sp)
        move.l  12(%sp),%d2
        movea.l 16(%sp),%a0
        moveq   #4,%d1
        moveq   #COLOUR_WHITE,%d3
        bsr     draw_string
        movem.l (%sp)+,%d2-%d3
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
        moveq   #4,%d1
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

// ---- Constant data ----------------------------------------------------------------------------
        .section .rodata
        .even
crtc_values:                            // R00-R08 for 768 x 512 at 31 kHz
        .word   137, 14, 28, 124, 567, 5, 40, 552, 27
text_palette:                           // G5 R5 B5 I
        .word   0x0000, 0xFFFE, 0xF83E, 0xFFC0, 0x07C0, 0xF800, 0x003E, 0x7BDE
        .word   0x4210, 0xFFFF, 0xF83F, 0xFFC1, 0x07C1, 0xF801, 0x003F, 0xBDEE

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
hdd_list_text:  .asciz  "Hard disks:"
hdd_none_text:  .asciz  " none"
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
