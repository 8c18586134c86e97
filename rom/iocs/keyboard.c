// Keyboard: the MFP receiver interrupt turns each key change into the key-down bits, the shift and
// LED state and, for a press, a key code (scan code << 8 | character) in the 64-word key buffer.
// The emulated keyboard sends changes only, so the ROM repeats a held key itself: the repeats fall
// due on timer C's tick count and are queued when software looks for keys, so that they need no
// timer of their own that a console driver could take over.
//
// Copyright (c) 2026 the Pelkora developers. MIT licence: see LICENSE.
#include "console.h"

#define VEC_KEY_RECEIVE     (MFP_VECTOR_BASE + 12)
#define VEC_KEY_ERROR       (MFP_VECTOR_BASE + 11)
#define KEY_RELEASE         0x80
#define NO_REPEAT           0x80

#define SCAN_SHIFT          0x70
#define SCAN_OPT2           0x73

// SFTSNS: the four shift keys in bits 0-3, LEDs KANA, ROMAJI, CODE, CAPS mirrored in bits 4-7.
#define SHIFT_BIT           0x01
#define CTRL_BIT            0x02

// LEDSNS bits, in the order of SRAM $ED001C and of _LEDMOD's numbers.
#define LED_KANA            0x01
#define LED_CAPS            0x08
#define LED_COUNT           7

// The keys that switch an input mode: their LED bit (index = scan - 0x5A); 0 = an ordinary key.
static const uint8_t mode_key_led[7] = {0x01, 0x02, 0x04, 0x08, 0x00, 0x20, 0x40};
#define SCAN_FIRST_MODE     0x5A

enum { PLAIN, SHIFTED, KANA, KANA_SHIFTED };

// Characters of the Japanese layout by scan code; 0 = a key without one, looked up by its scan
// code by whoever reads it.
static const uint8_t key_chars[4][0x56] = {
    [PLAIN] = {
        0, 0x1B, '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '-', '^', '\\', 0x08,
        0x09, 'q', 'w', 'e', 'r', 't', 'y', 'u', 'i', 'o', 'p', '@', '[', 0x0D, 'a', 's',
        'd', 'f', 'g', 'h', 'j', 'k', 'l', ';', ':', ']', 'z', 'x', 'c', 'v', 'b', 'n',
        'm', ',', '.', '/', '_', ' ', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        '/', '*', '-', '7', '8', '9', '+', '4', '5', '6', '=', '1', '2', '3', 0x0D, '0',
        ',', '.', 0, 0, 0, 0,
    },
    [SHIFTED] = {
        0, 0x1B, '!', '"', '#', '$', '%', '&', '\'', '(', ')', 0, '=', '~', '|', 0x08,
        0x09, 'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', '`', '{', 0x0D, 'A', 'S',
        'D', 'F', 'G', 'H', 'J', 'K', 'L', '+', '*', '}', 'Z', 'X', 'C', 'V', 'B', 'N',
        'M', '<', '>', '?', '_', ' ', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        '/', '*', '-', '7', '8', '9', '+', '4', '5', '6', '=', '1', '2', '3', 0x0D, '0',
        ',', '.', 0, 0, 0, 0,
    },
    // JIS kana layout, JIS X 0201 codes.
    [KANA] = {
        0, 0x1B, 0xC7, 0xCC, 0xB1, 0xB3, 0xB4, 0xB5, 0xD4, 0xD5, 0xD6, 0xDC, 0xCE, 0xCD, 0xB0, 0x08,
        0x09, 0xC0, 0xC3, 0xB2, 0xBD, 0xB6, 0xDD, 0xC5, 0xC6, 0xD7, 0xBE, 0xDE, 0xDF, 0x0D, 0xC1, 0xC4,
        0xBC, 0xCA, 0xB7, 0xB8, 0xCF, 0xC9, 0xD8, 0xDA, 0xB9, 0xD1, 0xC2, 0xBB, 0xBF, 0xCB, 0xBA, 0xD0,
        0xD3, 0xC8, 0xD9, 0xD2, 0xDB, ' ', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        '/', '*', '-', '7', '8', '9', '+', '4', '5', '6', '=', '1', '2', '3', 0x0D, '0',
        ',', '.', 0, 0, 0, 0,
    },
    [KANA_SHIFTED] = {
        0, 0x1B, 0xC7, 0xCC, 0xA7, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xA6, 0xCE, 0xCD, 0xB0, 0x08,
        0x09, 0xC0, 0xC3, 0xA8, 0xBD, 0xB6, 0xDD, 0xC5, 0xC6, 0xD7, 0xBE, 0xDE, 0xA2, 0x0D, 0xC1, 0xC4,
        0xBC, 0xCA, 0xB7, 0xB8, 0xCF, 0xC9, 0xD8, 0xDA, 0xB9, 0xA3, 0xAF, 0xBB, 0xBF, 0xCB, 0xBA, 0xD0,
        0xD3, 0xA4, 0xA1, 0xA5, 0xDB, ' ', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        '/', '*', '-', '7', '8', '9', '+', '4', '5', '6', '=', '1', '2', '3', 0x0D, '0',
        ',', '.', 0, 0, 0, 0,
    },
};

static int key_down(uint8_t scan) { return BITSNS[scan >> 3] >> (scan & 7) & 1; }

// The LEDs shown as LEDSNS says: the keyboard takes 0x80 | the LEDs to be dark.
static void send_leds(void)
{
    if (REG8(MFP_TSR) & 0x80) REG8(MFP_UDR) = (uint8_t)(0x80 | (~LEDSNS & 0x7F));
}

static void update_shift_state(void)
{
    uint8_t shifts = 0;
    for (uint8_t n = 0; n < 4; ++n)
        if (key_down((uint8_t)(SCAN_SHIFT + n))) shifts |= (uint8_t)(1 << n);
    SFTSNS = (uint8_t)(shifts | (LEDSNS & 0x0F) << 4);
}

static void set_leds(uint8_t leds)
{
    LEDSNS = leds & 0x7F;
    update_shift_state();
    send_leds();
}

// The key code a press of `scan` (below the shift keys) gives with the present shift state.
static uint16_t key_code(uint8_t scan)
{
    uint8_t ch = 0;
    if (scan < sizeof key_chars[0]) {
        int shifted = (SFTSNS & SHIFT_BIT) != 0;
        int table = (LEDSNS & LED_KANA) ? KANA + shifted : PLAIN + shifted;
        ch = key_chars[table][scan];
        if ((LEDSNS & LED_CAPS) && !(LEDSNS & LED_KANA) && ((ch | 0x20) >= 'a' && (ch | 0x20) <= 'z'))
            ch ^= 0x20;
        if ((SFTSNS & CTRL_BIT) && ch >= '@' && ch <= 0x7F) ch &= 0x1F;
    }
    return (uint16_t)(scan << 8 | ch);
}

static int key_buffer_put(uint16_t code)
{
    uint16_t sr = irq_disable();
    int stored = BUFCNT < KEYBUF_WORDS;
    if (stored) {
        uint32_t at = BUFWRT;
        IOCS_W(at) = code;
        at += 2;
        BUFWRT = at == A_KEYBUF + 2 * KEYBUF_WORDS ? A_KEYBUF : at;
        ++BUFCNT;
    }
    sr_write(sr);
    return stored;
}

// Delay (200 + 100 n) ms and interval (30 + 5 n^2) ms, as the SRAM settings count them.
static uint16_t repeat_delay_ms(void) { return (uint16_t)(200 + 100 * KEY_REPEAT_DELAY); }
static uint16_t repeat_interval_ms(void) { return (uint16_t)(30 + 5 * KEY_REPEAT_RATE * KEY_REPEAT_RATE); }

static void key_pressed(uint8_t scan)
{
    if (scan >= SCAN_FIRST_MODE && scan < SCAN_FIRST_MODE + sizeof mode_key_led && mode_key_led[scan - SCAN_FIRST_MODE]) {
        set_leds(LEDSNS ^ mode_key_led[scan - SCAN_FIRST_MODE]);
        return;
    }
    // With OPT.2 as the TV's control, what is pressed with it goes to the TV, of which there is none.
    if (scan >= SCAN_SHIFT || (KEY_OPT2_TV && key_down(SCAN_OPT2))) return;
    key_buffer_put(key_code(scan));
    KEY_REPEAT_SCAN = scan;
    KEY_REPEAT_AT = TICKS + repeat_delay_ms() / TIMER_TICK_MS;
}

static void key_change(uint8_t byte)
{
    uint8_t scan = byte & 0x7F;
    uint8_t bit = (uint8_t)(1 << (scan & 7));
    if (byte & KEY_RELEASE) {
        BITSNS[scan >> 3] &= (uint8_t)~bit;
        if (scan == KEY_REPEAT_SCAN) KEY_REPEAT_SCAN = NO_REPEAT;
        update_shift_state();
        return;
    }
    if (BITSNS[scan >> 3] & bit) return;
    BITSNS[scan >> 3] |= bit;
    update_shift_state();
    key_pressed(scan);
}

__attribute__((interrupt_handler)) static void keyboard_receive_irq(void) { key_change(REG8(MFP_UDR)); }

// A framing or overrun error: the byte is dropped.
__attribute__((interrupt_handler)) static void keyboard_error_irq(void)
{
    (void)REG8(MFP_RSR);
    (void)REG8(MFP_UDR);
}

// A held key's repeat once it is due; a program that looked away for long gets one, not a burst.
static void key_repeat_due(void)
{
    uint16_t sr = irq_disable();
    if (KEY_REPEAT_SCAN != NO_REPEAT && (int32_t)(TICKS - KEY_REPEAT_AT) >= 0) {
        key_buffer_put(key_code(KEY_REPEAT_SCAN));
        KEY_REPEAT_AT = TICKS + repeat_interval_ms() / TIMER_TICK_MS;
    }
    sr_write(sr);
}

static void keyboard_reset(void)
{
    uint16_t sr = irq_disable();
    for (int g = 0; g < 16; ++g) BITSNS[g] = 0;
    BUFCNT = 0;
    BUFWRT = A_KEYBUF;
    BUFRED = A_KEYBUF;
    KEY_REPEAT_SCAN = NO_REPEAT;
    uint8_t delay = REG8(SRAM_KEY_DELAY), rate = REG8(SRAM_KEY_RATE);
    KEY_REPEAT_DELAY = delay < 16 ? delay : 3;
    KEY_REPEAT_RATE = rate < 16 ? rate : 3;
    KEY_OPT2_TV = REG8(SRAM_OPT2) == 0;
    set_leds(REG8(SRAM_KEY_LEDS));
    sr_write(sr);
}

void keyboard_start(void)
{
    uint16_t sr = irq_disable();
    VECTOR(VEC_KEY_RECEIVE) = (void *)keyboard_receive_irq;
    VECTOR(VEC_KEY_ERROR) = (void *)keyboard_error_irq;
    REG8(MFP_RSR) = 0x01;
    REG8(MFP_IERA) |= 0x18;
    REG8(MFP_IMRA) |= 0x18;
    sr_write(sr);
}

IOCS_INIT(keyboard_init) { keyboard_reset(); }

static uint16_t key_take(void)
{
    uint16_t sr = irq_disable();
    uint32_t at = BUFRED;
    uint16_t code = IOCS_W(at);
    at += 2;
    BUFRED = at == A_KEYBUF + 2 * KEYBUF_WORDS ? A_KEYBUF : at;
    --BUFCNT;
    sr_write(sr);
    return code;
}

// Waits with the processor stopped while interrupts can reach it.
IOCS_CALL(0x00, b_keyinp)
{
    for (key_repeat_due(); BUFCNT == 0; key_repeat_due()) {
        if ((sr_read() & 0x0700) == 0) __asm__ volatile("stop #0x2000" ::: "memory");
    }
    return key_take();
}

IOCS_CALL(0x01, b_keysns)
{
    key_repeat_due();
    return BUFCNT ? IOCS_W(BUFRED) : 0;
}

IOCS_CALL(0x02, b_sftsns) { return IOCS_W(A_LEDSNS); }

IOCS_CALL(0x03, key_init)
{
    keyboard_reset();
    keyboard_start();
    return 0;
}

IOCS_CALL(0x04, bitsns)
{
    if (r->d[1] > 14) return -1;
    return BITSNS[r->d[1]];
}

IOCS_CALL(0x05, skeyset)
{
    uint32_t scan = r->d[1] & 0xFFFF;
    if (scan >= SCAN_SHIFT) return -1;
    return key_buffer_put(key_code((uint8_t)scan)) ? 0 : -1;
}

// d1 = the LED bits as LEDSNS holds them; d0 = the bits before.
IOCS_CALL(0x06, ledctrl)
{
    int32_t old = LEDSNS;
    set_leds((uint8_t)r->d[1]);
    return old;
}

IOCS_CALL(0x07, ledset)
{
    send_leds();
    return LEDSNS;
}

IOCS_CALL(0x08, keydly)
{
    if (r->d[1] > 15) return -1;
    int32_t old = KEY_REPEAT_DELAY;
    KEY_REPEAT_DELAY = (uint8_t)r->d[1];
    return old;
}

IOCS_CALL(0x09, keyrep)
{
    if (r->d[1] > 15) return -1;
    int32_t old = KEY_REPEAT_RATE;
    KEY_REPEAT_RATE = (uint8_t)r->d[1];
    return old;
}

IOCS_CALL(0x0A, opt2en)
{
    KEY_OPT2_TV = 1;
    return 0;
}

IOCS_CALL(0x0B, opt2dis)
{
    KEY_OPT2_TV = 0;
    return 0;
}

// There is no dedicated monitor to control: the code is taken and nothing happens.
IOCS_CALL(0x0C, tvctrl) { return 0; }

IOCS_CALL(0x0D, ledmod)
{
    if (r->d[1] >= LED_COUNT) return -1;
    uint8_t bit = (uint8_t)(1 << r->d[1]);
    set_leds(r->d[2] ? (uint8_t)(LEDSNS | bit) : (uint8_t)(LEDSNS & ~bit));
    return 0;
}
