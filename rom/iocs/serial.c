// RS-232C: channel A of the serial controller, its receiver filling the work area's 64-word buffer
// by interrupt from the first _SET232C on (Human68k's AUX driver makes one), so that nothing is
// lost between two reads of the caller's; the calls that read take in what the controller holds
// as well.
//
// The mode word of _SET232C: bits 15-14 stop bits (0 and 3 two, 1 one, 2 one and a half), 13-12
// parity (1 odd, 2 even, else none), 11-10 data bits less five, bit 9 XON/XOFF, bits 3-0 the speed
// (0-8: 75 to 9600 baud, then 17361). With XON/XOFF the receiver asks the peer to pause when the
// buffer is three quarters full and to go on when it is down to a quarter, and an XOFF from the
// peer holds output back until its XON.
//
// Copyright (c) 2026 the Pelkora developers. MIT licence: see LICENSE.
#include "iocs.h"

#define RSBUFCNT            IOCS_W(A_RSBUFCNT)
#define RSBUFWRT            IOCS_L(A_RSBUFWRT)
#define RSBUFRED            IOCS_L(A_RSBUFRED)
#define RSMODE              IOCS_W(A_RSMODE)
#define RSXFLOW             IOCS_B(A_RSXFLOW)
#define RSBUF_WORDS         64
#define RSBUF_END           (A_RSBUF + 2 * RSBUF_WORDS)
#define RSBUF_HIGH          (RSBUF_WORDS * 3 / 4)
#define RSBUF_LOW           (RSBUF_WORDS / 4)

// RSXFLOW: the peer sent XOFF; we sent XOFF.
#define XFLOW_PEER_STOPPED  0x01
#define XFLOW_WE_STOPPED    0x02
#define XON                 0x11
#define XOFF                0x13

#define MODE_XON_XOFF       0x0200
#define MODE_SPEEDS         9
#define MODE_QUERY          0xFFFF
// The SRAM's setting, which a machine fresh from the factory (or with its settings not yet made
// at the first reset) lacks: 9600 baud, 8 bits, no parity, one stop bit, XON/XOFF.
#define SRAM_MAGIC          0x82773638
#define SRAM_RS232C_MODE    (SRAM + 0x1A)
#define MODE_DEFAULT        0x4E07

// The controller's vectors: WR2 holds the base, the status bits of channel A's receiver add $0C
// (a character) or $0E (a special condition).
#define SCC_VECTOR_BASE     0x50
#define VEC_RS_RECEIVE      (SCC_VECTOR_BASE + 0x0C)
#define VEC_RS_SPECIAL      (SCC_VECTOR_BASE + 0x0E)
#define WR0_RESET_ERROR     0x30
#define WR0_RESET_IUS       0x38
#define WR1_RX_EVERY_CHAR   0x10
#define WR3_RX_ENABLE       0x01
#define WR4_CLOCK_X16       0x40
#define WR5_DTR             0x80
#define WR5_TX_ENABLE       0x08
#define WR5_RTS             0x02
#define WR9_MIE_VIS         0x09
#define WR11_BRG_CLOCKS     0x50
#define WR14_BRG_PCLK_ON    0x03
#define RR0_RX_AVAILABLE    0x01
#define RR0_TX_EMPTY        0x04

#define OUTPUT_WAIT_TICKS   200                 // 2 s for a line that will not take a byte

// The baud-rate generator's time constants for 5 MHz and a x16 clock.
static const uint16_t time_constants[MODE_SPEEDS] = {2081, 1040, 519, 258, 128, 63, 31, 14, 7};
// Bits 5-8 as WR3 bits 7-6 (and, shifted right once, WR5 bits 6-5) code them.
static const uint8_t data_bits_code[4] = {0x00, 0x80, 0x40, 0xC0};
static const uint8_t stop_bits_code[4] = {0x0C, 0x04, 0x08, 0x0C};
static const uint8_t parity_code[4] = {0x00, 0x01, 0x03, 0x00};

static void scc_put(uint8_t reg, uint8_t value)
{
    REG8(SCC_A_COMMAND) = reg;
    REG8(SCC_A_COMMAND) = value;
}

static uint16_t irq_off(void)
{
    uint16_t sr = sr_read();
    sr_write(sr | 0x0700);
    return sr;
}

static void line_send(uint8_t byte)
{
    while (!(REG8(SCC_A_COMMAND) & RR0_TX_EMPTY)) {
    }
    REG8(SCC_A_DATA) = byte;
}

static void buffer_put(uint8_t byte)
{
    if (RSBUFCNT >= RSBUF_WORDS) return;
    uint32_t at = RSBUFWRT;
    IOCS_W(at) = byte;
    at += 2;
    RSBUFWRT = at == RSBUF_END ? A_RSBUF : at;
    ++RSBUFCNT;
    if ((RSMODE & MODE_XON_XOFF) && RSBUFCNT >= RSBUF_HIGH && !(RSXFLOW & XFLOW_WE_STOPPED)) {
        RSXFLOW |= XFLOW_WE_STOPPED;
        line_send(XOFF);
    }
}

static void receive_byte(uint8_t byte)
{
    if (RSMODE & MODE_XON_XOFF) {
        if (byte == XOFF) {
            RSXFLOW |= XFLOW_PEER_STOPPED;
            return;
        }
        if (byte == XON) {
            RSXFLOW &= (uint8_t)~XFLOW_PEER_STOPPED;
            return;
        }
    }
    buffer_put(byte);
}

static void receive_waiting(void)
{
    while (REG8(SCC_A_COMMAND) & RR0_RX_AVAILABLE) receive_byte(REG8(SCC_A_DATA));
}

__attribute__((interrupt_handler)) static void serial_receive_irq(void)
{
    receive_waiting();
    REG8(SCC_A_COMMAND) = WR0_RESET_IUS;
}

// A parity or overrun error: the character is kept, the condition cleared.
__attribute__((interrupt_handler)) static void serial_special_irq(void)
{
    receive_waiting();
    REG8(SCC_A_COMMAND) = WR0_RESET_ERROR;
    REG8(SCC_A_COMMAND) = WR0_RESET_IUS;
}

static uint16_t buffer_take(void)
{
    uint16_t sr = irq_off();
    uint32_t at = RSBUFRED;
    uint16_t word = IOCS_W(at);
    at += 2;
    RSBUFRED = at == RSBUF_END ? A_RSBUF : at;
    --RSBUFCNT;
    if ((RSXFLOW & XFLOW_WE_STOPPED) && RSBUFCNT <= RSBUF_LOW) {
        RSXFLOW &= (uint8_t)~XFLOW_WE_STOPPED;
        line_send(XON);
    }
    sr_write(sr);
    return word;
}

static void buffer_clear(void)
{
    RSBUFCNT = 0;
    RSBUFWRT = A_RSBUF;
    RSBUFRED = A_RSBUF;
    RSXFLOW = 0;
}

// Programs channel A from a mode word whose speed is in range; `interrupts`: the receiver's
// interrupt on, through our vectors (which the start screen's own vectors replace until then),
// anything left under service by a handler that was not ours cleared.
static void line_setup(uint16_t mode, int interrupts)
{
    uint8_t data = data_bits_code[mode >> 10 & 3];
    uint16_t constant = time_constants[mode & 0x0F];
    scc_put(4, (uint8_t)(WR4_CLOCK_X16 | stop_bits_code[mode >> 14 & 3] | parity_code[mode >> 12 & 3]));
    scc_put(3, data);
    scc_put(5, (uint8_t)(data >> 1 | WR5_DTR | WR5_RTS));
    scc_put(11, WR11_BRG_CLOCKS);
    scc_put(12, (uint8_t)constant);
    scc_put(13, (uint8_t)(constant >> 8));
    scc_put(14, WR14_BRG_PCLK_ON);
    scc_put(3, (uint8_t)(data | WR3_RX_ENABLE));
    scc_put(5, (uint8_t)(data >> 1 | WR5_DTR | WR5_RTS | WR5_TX_ENABLE));
    if (!interrupts) return;
    VECTOR(VEC_RS_RECEIVE) = (void *)serial_receive_irq;
    VECTOR(VEC_RS_SPECIAL) = (void *)serial_special_irq;
    scc_put(1, WR1_RX_EVERY_CHAR);
    scc_put(2, SCC_VECTOR_BASE);
    scc_put(9, WR9_MIE_VIS);
    REG8(SCC_A_COMMAND) = WR0_RESET_IUS;
}

// d1.w = mode word, $FFFF to ask only; d0 = the mode before, -1 for a speed beyond 17361 baud.
IOCS_CALL(0x30, set232c)
{
    uint16_t mode = (uint16_t)r->d[1], old = RSMODE;
    if (mode == MODE_QUERY) return old;
    if ((mode & 0x0F) >= MODE_SPEEDS) return -1;
    uint16_t sr = irq_off();
    RSMODE = mode;
    buffer_clear();
    line_setup(mode, 1);
    while (REG8(SCC_A_COMMAND) & RR0_RX_AVAILABLE) (void)REG8(SCC_A_DATA);
    sr_write(sr);
    return old;
}

// What the controller holds, taken into the buffer here too: a caller that masked the
// interrupt still gets its bytes.
static uint16_t buffered(void)
{
    uint16_t sr = irq_off();
    receive_waiting();
    uint16_t count = RSBUFCNT;
    sr_write(sr);
    return count;
}

IOCS_CALL(0x31, lof232c) { return buffered(); }

// Waits for a byte with the processor stopped while interrupts can reach it.
IOCS_CALL(0x32, inp232c)
{
    while (buffered() == 0)
        if ((sr_read() & 0x0700) == 0) __asm__ volatile("stop #0x2000" ::: "memory");
    return buffer_take() & 0xFF;
}

IOCS_CALL(0x33, isns232c) { return buffered() ? IOCS_W(RSBUFRED) & 0xFF : 0; }

static int output_ready(void)
{
    return !(RSXFLOW & XFLOW_PEER_STOPPED) && (REG8(SCC_A_COMMAND) & RR0_TX_EMPTY);
}

IOCS_CALL(0x34, osns232c) { return output_ready(); }

// d0 = 0 sent, -1 when the line took nothing for two seconds (a peer holding XOFF).
IOCS_CALL(0x35, out232c)
{
    uint32_t until = TICKS + OUTPUT_WAIT_TICKS;
    uint16_t sr = sr_read();
    sr_write((uint16_t)(sr & ~0x0700));
    while (!output_ready()) {
        if ((int32_t)(TICKS - until) >= 0) {
            sr_write(sr);
            return -1;
        }
    }
    REG8(SCC_A_DATA) = (uint8_t)r->d[1];
    sr_write(sr);
    return 0;
}

IOCS_INIT(serial_init)
{
    buffer_clear();
    uint16_t mode = REG32(SRAM) == SRAM_MAGIC && (REG16(SRAM_RS232C_MODE) & 0x0F) < MODE_SPEEDS ? REG16(SRAM_RS232C_MODE)
                                                                                         : MODE_DEFAULT;
    RSMODE = mode;
    line_setup(mode, 0);
}
