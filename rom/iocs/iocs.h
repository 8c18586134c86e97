// The open IOCS: work area, board registers and the form of a call handler.
//
// Adding a call: write it in the area's file (keyboard.c, text.c, disk.c, ...) as
//
//     IOCS_CALL(0x22, b_color)
//     {
//         int32_t old = TXTCOL;
//         if ((int32_t)r->d[1] >= 0) TXTCOL = (uint8_t)r->d[1];
//         return old;
//     }
//
// The handler gets `r`, the caller's registers as TRAP #15 received them (r->d[0..7], r->a[0..6]),
// and returns what the caller finds in d0. Every other register comes back as it was, except those
// the handler stores into `r` (a documented extra output such as d2 of _B_READID or a1 of
// _DATEASC). A call that must work on the bare registers (a mode switch, a call that never returns)
// is an assembly routine ending in rts, listed with IOCS_ASM_CALL in an assembly file. The rows of
// every file form one table at link time; iocs_install() puts each row's entry at $400 + 4n and,
// everywhere else, a stub that returns -1 (with n in the address's top byte, as drivers test),
// noting n in FIRST_MISSING once and in the MISSING_CALLS bitmap always. New .c and .S files in rom/iocs/ are built without further
// listing. The ROM has no writable data: state lives in the work area below, never in C statics.
//
// Copyright (c) 2026 the Pelkora developers. MIT licence: see LICENSE.
#pragma once

// ---- Work area: the documented variables, at their documented addresses -------------------------
#define IOCS_TABLE_ADDR     0x0400              // 256 handler addresses
#define A_BITSNS            0x0800              // 16 bytes of key-down bits
#define A_LEDSNS            0x0810
#define A_SFTSNS            0x0811
#define A_BUFCNT            0x0812
#define A_BUFWRT            0x0814
#define A_BUFRED            0x0818
#define A_KEYBUF            0x081C              // 64 words
#define KEYBUF_WORDS        64
#define A_RSBUFCNT          0x089C
#define A_RSBUFWRT          0x089E
#define A_RSBUFRED          0x08A2
#define A_RSBUF             0x08A6
#define A_RSMODE            0x0926
#define A_RSSISO            0x0928
#define A_RSXFLOW           0x0929
#define A_MSRCVCNT          0x092A
#define A_MSRCVPTR          0x092C
#define A_MSRCVBUF          0x0930
#define A_MSCTRLFLG         0x0933
#define A_MSSKEYVEC         0x0934
#define A_MSCSRVEC          0x0938
#define A_CRTMOD            0x093C
#define A_GRPAGE            0x093D
#define A_TXLLEN            0x093E
#define A_TXPAGE            0x0942
#define A_TXTADR            0x0944
#define A_TXOFST            0x0948
#define A_SKEYTXADR         0x094C
#define A_SKEYXOFST         0x0950
#define A_SKEYYOFST         0x0952
#define A_TXXMIN            0x0954
#define A_TXYMIN            0x0956
#define A_TXXMAX            0x0958
#define A_TXYMAX            0x095A
#define A_GRADR             0x095C
#define A_GRLLEN            0x0960
#define A_GRCOLMAX          0x0964
#define A_GRCOL             0x0966
#define A_GRXMIN            0x0968
#define A_GRYMIN            0x096A
#define A_GRXMAX            0x096C
#define A_GRYMAX            0x096E
#define A_CSXMAX            0x0970
#define A_CSYMAX            0x0972
#define A_CSRX              0x0974
#define A_CSRY              0x0976
#define A_BEEPADR           0x0978
#define A_BEEPLEN           0x097C
#define A_ESCVEC            0x097E
#define A_ESCPTR            0x0982
#define A_ESCBUF            0x0986              // 10 bytes
#define A_FIRSTBYTE         0x0990
#define A_CSRSTAT           0x0991
#define A_CSRSWITCH         0x0992
#define A_CSRSW             0x0993
#define A_TXTCOL            0x0994
#define A_TXTCOLSAV         0x0995
#define A_CSRXSAVE          0x0996
#define A_CSRYSAVE          0x0998
#define A_USKFONT           0x099A              // 6 longs
#define A_MSTIMER_BLOCK     0x09B2              // timers: init word, counter word, handler long
#define A_CSRTIMER_BLOCK    0x09BA
#define A_FDTIMER_BLOCK     0x09C2
#define A_ALMTIMER_BLOCK    0x09CA
#define A_OFFTIME           0x09D2
#define A_RUNTIME           0x09D6
#define A_OPM1B_SAVE        0x09DA
#define A_G_USEMD           0x09DC
#define A_T_USEMD           0x09DD
#define A_ROMDBSW           0x09DE
#define A_BOOTWAY           0x09DF
#define A_BOOTUNIT          0x09E0
#define A_FDMOTOR           0x09E1
#define A_FDMODE            0x09E2              // 4 bytes
#define A_FDAXSFLAG         0x09E6              // 8 bytes
#define A_FDCMD             0x09EE
#define A_FDHDUS            0x09EF
#define A_FDCYL             0x09F0
#define A_FDHEAD            0x09F1
#define A_FDCMD2            0x09F2
#define A_FDCMD3            0x09F6
#define A_SASI_COMMAND      0x09F8              // 6 bytes
#define A_SASIFLAG          0x09FE              // 16 bytes
#define A_IOCSNUM           0x0A0E
#define A_PRT_ABORT         0x0A10
#define A_PRTLINE           0x0A78
#define A_PRTWIDTH          0x0A79
#define A_PCMMOD            0x0C32
#define A_PCMERR            0x0C33
#define A_DMA2MOD           0x0C34
#define A_DMA2ERR           0x0C35
#define A_GETFONTBUF        0x0C36              // 16 bytes
#define A_MKFONTBUF         0x0C46              // 72 bytes
#define A_FDFLAG            0x0C8F
#define A_FDC_RESULT        0x0C90              // ST0 ST1 ST2 C H R N, pad
#define A_MSRCVDATA         0x0CB1
#define A_SASIHD            0x0CB4
#define A_RSMASK            0x0CB5
#define A_MPUINFO           0x0CB6
#define A_MPUCLOCK          0x0CB7
#define A_ROMCNT            0x0CB8
#define A_RAMCNT            0x0CBA
#define A_MPUTYPE           0x0CBC
#define A_FPUEXIST          0x0CBD
#define A_MMUEXIST          0x0CBE
#define A_RESETBOOT         0x0CBF
#define A_DRAWMODE          0x0D1A              // word: 0 the drawing calls overwrite, 1 they exclusive-or
#define WORK_AREA_START     0x0800
#define WORK_AREA_END       0x1800

// ---- The ROM's own variables, in $0D30-$17FF that no documented variable uses ---------------------
#define A_FIRST_MISSING     0x0D30              // word: the first unimplemented call, -1 until one
#define A_TICKS             0x0D32              // long: timer C ticks of 10 ms since reset
#define A_ONTIME_DAYS       0x0D36              // word: whole days since reset, for _ONTIME
#define A_ONTIME            0x0D38              // long: 1/100 s within the day
#define A_FDC_DONE          0x0D3C              // byte: set by the floppy controller's interrupt
#define A_BOOT_FAILED       0x0D3D              // byte: bit n, the disk in drive n did not boot
#define ROM_VARS            0x0D40              // the start screen's variables
#define A_BOOT_SHOWN        (ROM_VARS + 0x1C)   // word: what the boot loop last showed
#define A_HDD_UNITS         (ROM_VARS + 0xF0)   // word: a bit for each SASI unit that answered
#define ROM_VARS_END        0x0E40
#define A_FD_STATE          0x0E40              // 4 bytes: FD_* bits of each floppy drive
#define A_SASI_BOOT_TRIED   0x0E44              // byte: the hard disks had their one boot try
#define A_SECTOR_BUFFER     0x0E50              // 1024 bytes: verify and partial-sector transfers
#define SECTOR_BUFFER_SIZE  1024
#define A_MISSING_CALLS     0x1250              // 32 bytes: bit n & 7 of byte n >> 3, call n was missing
// $1270-$17FF is free for other areas.
#define A_GR_APAGE          0x1280              // byte: the graphics page the drawing calls write
#define A_PCM_CHAIN         0x1380              // 48 entries of 6 bytes: a long ADPCM block's array chain
#define PCM_CHAIN_ENTRIES   48
#define A_PCM_PAUSED        0x14A0              // byte: the ADPCM transfer is paused
#define A_MS_SHOWN          0x14A1              // byte: the mouse cursor is to show
#define A_MS_DRAWN          0x14A2              // byte: the cursor's pixels are in text VRAM
#define A_MS_DRAWN_X        0x14A4              // word: where they are
#define A_MS_DRAWN_Y        0x14A6              // word
#define A_MS_PATTERN        0x14A8              // word: the cursor's pattern number
#define A_MS_ANIMATION      0x14AC              // long: _MS_SEL2's list of patterns, 0 for none
#define A_MS_ANIMATION_AT   0x14B0              // word: mouse polls since the list began

// ---- Board ---------------------------------------------------------------------------------------
#define TVRAM               0xE00000
#define CRTC                0xE80000
#define CRTC_R20            (CRTC + 0x28)
#define CRTC_R21            (CRTC + 0x2A)
#define CRTC_R22            (CRTC + 0x2C)
#define CRTC_R23            (CRTC + 0x2E)
#define CRTC_OPERATION      (CRTC + 0x480)
#define PALETTE_GRAPHIC     0xE82000
#define PALETTE_TEXT        0xE82200
#define VC_R0               0xE82400
#define VC_R1               0xE82500
#define VC_R2               0xE82600
#define DMAC                0xE84000
#define DMAC_CHANNEL(c)     (DMAC + 0x40 * (c))
#define DMA_CSR             0x00                // a channel's registers, from its base
#define DMA_CER             0x01
#define DMA_DCR             0x04
#define DMA_OCR             0x05
#define DMA_SCR             0x06
#define DMA_CCR             0x07
#define DMA_MTC             0x0A
#define DMA_MAR             0x0C
#define DMA_DAR             0x14
#define DMA_BTC             0x1A
#define DMA_BAR             0x1C
#define DMA_NIV             0x25
#define DMA_EIV             0x27
#define DMA_MFC             0x29
#define DMA_CPR             0x2D
#define DMA_DFC             0x31
#define DMA_BFC             0x39
#define DMA_GCR             0xFF
#define MFP                 0xE88000
#define MFP_REG(n)          (MFP + 1 + 2 * (n))
#define MFP_GPIP            MFP_REG(0)
#define MFP_AER             MFP_REG(1)
#define MFP_DDR             MFP_REG(2)
#define MFP_IERA            MFP_REG(3)
#define MFP_IERB            MFP_REG(4)
#define MFP_IPRA            MFP_REG(5)
#define MFP_IPRB            MFP_REG(6)
#define MFP_ISRA            MFP_REG(7)
#define MFP_ISRB            MFP_REG(8)
#define MFP_IMRA            MFP_REG(9)
#define MFP_IMRB            MFP_REG(10)
#define MFP_VR              MFP_REG(11)
#define MFP_TACR            MFP_REG(12)
#define MFP_TBCR            MFP_REG(13)
#define MFP_TCDCR           MFP_REG(14)
#define MFP_TADR            MFP_REG(15)
#define MFP_TBDR            MFP_REG(16)
#define MFP_TCDR            MFP_REG(17)
#define MFP_TDDR            MFP_REG(18)
#define MFP_SCR             MFP_REG(19)
#define MFP_UCR             MFP_REG(20)
#define MFP_RSR             MFP_REG(21)
#define MFP_TSR             MFP_REG(22)
#define MFP_UDR             MFP_REG(23)
#define RTC_REG(n)          (0xE8A001 + 2 * (n))
#define PRINTER_DATA        0xE8C001
#define PRINTER_STROBE      0xE8C003
#define SYSPORT(n)          (0xE8E001 + 2 * ((n) - 1))
#define SYSPORT_CONTRAST    SYSPORT(1)
#define SYSPORT_NMI         SYSPORT(4)
#define SYSPORT_SRAM_WRITE  SYSPORT(7)
#define SRAM_WRITE_KEY      0x31
#define OPM_ADDR            0xE90001
#define OPM_DATA            0xE90003
#define FDC_STATUS          0xE94001
#define FDC_DATA            0xE94003
#define FDC_DRIVE           0xE94005
#define FDC_SELECT          0xE94007
#define SASI_DATA           0xE96001
#define SASI_STATUS         0xE96003
#define SASI_RESET          0xE96005
#define SASI_SELECT         0xE96007
#define SCC_B_COMMAND       0xE98001
#define SCC_B_DATA          0xE98003
#define SCC_A_COMMAND       0xE98005
#define SCC_A_DATA          0xE98007
#define IOC_STATUS          0xE9C001
#define IOC_VECTOR          0xE9C003
#define SRAM                0xED0000
#define SRAM_BOOT_DEVICE    (SRAM + 0x18)
#define CG_KANJI16          0xF00000
#define CG_ANK8X8           0xF3A000
#define CG_ANK8X16          0xF3A800
#define CG_SMALL12          0xF3B800
#define CG_ANK12X24         0xF3D000
#define CG_KANJI24          0xF40000

// ---- Vectors -------------------------------------------------------------------------------------
#define MFP_VECTOR_BASE     0x40                // MFP channel c arrives as 0x40 + c
#define IOC_VECTOR_BASE     0x60                // floppy controller, floppy drive, SASI, printer
#define VEC_NMI             0x1F
#define VEC_TRAP(n)         (0x20 + (n))

#ifdef __ASSEMBLER__
// A row of the call table for an assembly routine ending in rts.
.macro IOCS_ASM_CALL number, entry
        .pushsection .iocs_rows,"a"
        .long   \entry, \number
        .popsection
.endm
#else
#include <stdint.h>

#define IOCS_B(addr)        (*(volatile uint8_t *)(addr))
#define IOCS_W(addr)        (*(volatile uint16_t *)(addr))
#define IOCS_L(addr)        (*(volatile uint32_t *)(addr))
#define IOCS_P(addr)        (*(void *volatile *)(addr))

#define IOCS_TABLE          ((void *volatile *)IOCS_TABLE_ADDR)
#define BITSNS              ((volatile uint8_t *)A_BITSNS)
#define LEDSNS              IOCS_B(A_LEDSNS)
#define SFTSNS              IOCS_B(A_SFTSNS)
#define BUFCNT              IOCS_W(A_BUFCNT)
#define BUFWRT              IOCS_L(A_BUFWRT)
#define BUFRED              IOCS_L(A_BUFRED)
#define KEYBUF              ((volatile uint16_t *)A_KEYBUF)
#define CRTMOD              IOCS_B(A_CRTMOD)
#define GRPAGE              IOCS_B(A_GRPAGE)
#define TXLLEN              IOCS_L(A_TXLLEN)
#define TXPAGE              IOCS_W(A_TXPAGE)
#define TXTADR              IOCS_L(A_TXTADR)
#define TXOFST              IOCS_L(A_TXOFST)
#define TXXMIN              IOCS_W(A_TXXMIN)
#define TXYMIN              IOCS_W(A_TXYMIN)
#define TXXMAX              IOCS_W(A_TXXMAX)
#define TXYMAX              IOCS_W(A_TXYMAX)
#define GRADR               IOCS_L(A_GRADR)
#define GRLLEN              IOCS_L(A_GRLLEN)
#define GRCOLMAX            IOCS_W(A_GRCOLMAX)
#define GRCOL               IOCS_W(A_GRCOL)
#define GRXMIN              IOCS_W(A_GRXMIN)
#define GRYMIN              IOCS_W(A_GRYMIN)
#define GRXMAX              IOCS_W(A_GRXMAX)
#define GRYMAX              IOCS_W(A_GRYMAX)
#define CSXMAX              IOCS_W(A_CSXMAX)
#define CSYMAX              IOCS_W(A_CSYMAX)
#define CSRX                IOCS_W(A_CSRX)
#define CSRY                IOCS_W(A_CSRY)
#define BEEPADR             IOCS_L(A_BEEPADR)
#define BEEPLEN             IOCS_W(A_BEEPLEN)
#define ESCVEC              IOCS_L(A_ESCVEC)
#define ESCPTR              IOCS_L(A_ESCPTR)
#define ESCBUF              ((volatile uint8_t *)A_ESCBUF)
#define FIRSTBYTE           IOCS_B(A_FIRSTBYTE)
#define CSRSTAT             IOCS_B(A_CSRSTAT)
#define CSRSWITCH           IOCS_B(A_CSRSWITCH)
#define CSRSW               IOCS_B(A_CSRSW)
#define TXTCOL              IOCS_B(A_TXTCOL)
#define TXTCOLSAV           IOCS_B(A_TXTCOLSAV)
#define CSRXSAVE            IOCS_W(A_CSRXSAVE)
#define CSRYSAVE            IOCS_W(A_CSRYSAVE)
#define USKFONT             ((volatile uint32_t *)A_USKFONT)
#define OFFTIME             IOCS_L(A_OFFTIME)
#define RUNTIME             IOCS_L(A_RUNTIME)
#define OPM1B_SAVE          IOCS_B(A_OPM1B_SAVE)
#define G_USEMD             IOCS_B(A_G_USEMD)
#define T_USEMD             IOCS_B(A_T_USEMD)
#define BOOTWAY             IOCS_B(A_BOOTWAY)
#define BOOTUNIT            IOCS_B(A_BOOTUNIT)
#define FDMOTOR             IOCS_B(A_FDMOTOR)
#define FDMODE              ((volatile uint8_t *)A_FDMODE)
#define FDAXSFLAG           ((volatile uint8_t *)A_FDAXSFLAG)
#define FDFLAG              IOCS_B(A_FDFLAG)
#define FDC_RESULT          ((volatile uint8_t *)A_FDC_RESULT)
#define SASI_COMMAND        ((volatile uint8_t *)A_SASI_COMMAND)
#define SASIFLAG            ((volatile uint8_t *)A_SASIFLAG)
#define SASIHD              IOCS_B(A_SASIHD)
#define IOCSNUM             IOCS_W(A_IOCSNUM)
#define PRTLINE             IOCS_B(A_PRTLINE)
#define PRTWIDTH            IOCS_B(A_PRTWIDTH)
#define MPUINFO             IOCS_B(A_MPUINFO)
#define MPUCLOCK            IOCS_B(A_MPUCLOCK)
#define ROMCNT              IOCS_W(A_ROMCNT)
#define RAMCNT              IOCS_W(A_RAMCNT)
#define MPUTYPE             IOCS_B(A_MPUTYPE)
#define FPUEXIST            IOCS_B(A_FPUEXIST)
#define MMUEXIST            IOCS_B(A_MMUEXIST)
#define DRAWMODE            IOCS_W(A_DRAWMODE)
#define GR_APAGE            IOCS_B(A_GR_APAGE)
#define FIRST_MISSING       IOCS_W(A_FIRST_MISSING)
#define TICKS               IOCS_L(A_TICKS)
#define ONTIME_DAYS         IOCS_W(A_ONTIME_DAYS)
#define ONTIME              IOCS_L(A_ONTIME)
#define FDC_DONE            IOCS_B(A_FDC_DONE)
#define BOOT_FAILED         IOCS_B(A_BOOT_FAILED)
#define FD_STATE            ((volatile uint8_t *)A_FD_STATE)
#define SASI_BOOT_TRIED     IOCS_B(A_SASI_BOOT_TRIED)
#define SECTOR_BUFFER       ((volatile uint8_t *)A_SECTOR_BUFFER)

// A timer block of the work area: reload value, count down to zero, then the handler runs.
struct iocs_timer {
    uint16_t init;
    uint16_t counter;
    void (*handler)(void);
};
#define MSTIMER             (*(volatile struct iocs_timer *)A_MSTIMER_BLOCK)
#define CSRTIMER            (*(volatile struct iocs_timer *)A_CSRTIMER_BLOCK)
#define FDTIMER             (*(volatile struct iocs_timer *)A_FDTIMER_BLOCK)
#define ALMTIMER            (*(volatile struct iocs_timer *)A_ALMTIMER_BLOCK)

#define REG8(addr)          IOCS_B(addr)
#define REG16(addr)         IOCS_W(addr)
#define REG32(addr)         IOCS_L(addr)
#define VECTOR(v)           IOCS_P(4 * (v))

static inline uint16_t sr_read(void)
{
    uint16_t sr;
    __asm__ volatile("move.w %%sr,%0" : "=d"(sr));
    return sr;
}

static inline void sr_write(uint16_t sr)
{
    __asm__ volatile("move.w %0,%%sr" : : "d"(sr) : "memory", "cc");
}

// Calls a routine that may use any register (a handler software installed, or assembly).
void iocs_call_preserving(void (*routine)(void));

// ---- Calls ---------------------------------------------------------------------------------------
// The caller's registers as TRAP #15 took them; a handler's stores become the caller's outputs.
struct iocs_regs {
    uint32_t d[8];
    uint32_t a[7];
};

// One row of the call table: the entry (a register-level routine ending in rts) and its number.
struct iocs_row {
    const void *entry;
    uint32_t number;
};

// Defines the C handler `name` for call `number`: a register-level entry that saves the registers
// as a struct iocs_regs and calls it, and the table row pointing at that entry.
#define IOCS_CALL(number, name)                                                                   \
    int32_t name(struct iocs_regs *r);                                                            \
    __asm__(".text\n\t.even\n" "iocs_entry_" #name ":\n\tpea " #name "\n\tjmp iocs_c_call\n");    \
    extern const char iocs_entry_##name[];                                                        \
    static const struct iocs_row iocs_row_##name                                                  \
        __attribute__((used, section(".iocs_rows"))) = {iocs_entry_##name, (number)};             \
    int32_t name(struct iocs_regs *r __attribute__((unused)))

// Defines `name`, run at reset to set an area's part of the work area and its chips up. The
// functions of every file run in link order, after the work area is cleared.
#define IOCS_INIT(name)                                                                           \
    static void name(void);                                                                       \
    static void (*const iocs_init_##name)(void)                                                   \
        __attribute__((used, section(".iocs_inits"))) = name;                                     \
    static void name(void)

// Fills the call table: every entry the stub for unimplemented calls, then each row's entry.
void iocs_install(void);
// Sets the work area up as software expects it before a boot: every IOCS_INIT function runs.
void iocs_init_work_area(void);

#endif
