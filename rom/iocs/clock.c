// Date and time from the real-time clock, and their conversions.
//
// Binary date: weekday << 28 | year << 16 | month << 8 | day, the year in full (1980-2079).
// BCD date (the clock's own form): weekday << 24 | year - 1980 << 16 | month << 8 | day, the last
// three as two BCD digits each. Binary time: hour << 16 | minute << 8 | second; BCD time the same
// with BCD digits. Conversions of values that are no date or time give -1.
//
// Copyright (c) 2026 the Pelkora developers. MIT licence: see LICENSE.
#include "iocs.h"

// Each digit has a register of its own, units first and tens in the next, so the minutes are
// registers 2 and 3. The weekday takes a single register.
#define RTC_SECONDS         0
#define RTC_MINUTES         2
#define RTC_HOURS           4
#define RTC_WEEKDAY         6
#define RTC_DAY             7
#define RTC_MONTH           9
#define RTC_YEAR            11
#define RTC_MODE            13
#define RTC_DIGITS          13
// Bank 1 reuses the numbers of bank 0: 11 is also the year's units digit and 10 the month's tens,
// so the bank must be chosen before either is written.
#define RTC_LEAP_YEAR       11                  // bank 1: years since the last leap year
#define RTC_HOUR_SELECT     10                  // bank 1: 1 = 24 hours
#define MODE_TIMER_ON       0x08
#define MODE_BANK1          0x01
#define FIRST_YEAR          1980
#define LAST_YEAR           2079

static uint8_t rtc_get(int n) { return REG8(RTC_REG(n)) & 0x0F; }
static void rtc_put(int n, uint32_t v) { REG8(RTC_REG(n)) = (uint8_t)(v & 0x0F); }

// The clock's digits read until two readings agree, so that no carry falls between them.
static void rtc_read(uint8_t *digits)
{
    uint8_t again[RTC_DIGITS];
    // Bank 0 with the timer running; the bank 1 bit must be clear or registers 10 and 11 would not
    // be date digits.
    REG8(RTC_REG(RTC_MODE)) = MODE_TIMER_ON;
    for (;;) {
        // At 12:59:59 a carry after the seconds were read could give 13:00:59. The second pass
        // then finds other seconds, and both passes are made again.
        for (int n = 0; n < RTC_DIGITS; ++n) digits[n] = rtc_get(n);
        for (int n = 0; n < RTC_DIGITS; ++n) again[n] = rtc_get(n);
        int same = 1;
        for (int n = 0; n < RTC_DIGITS; ++n) same &= digits[n] == again[n];
        if (same) return;
    }
}

static uint32_t bcd_pair(const uint8_t *digits, int n) { return (uint32_t)digits[n + 1] << 4 | digits[n]; }

// A BCD byte as a number, or -1 when a digit is above 9.
static int32_t from_bcd(uint32_t b)
{
    // Callers shift the wanted byte down and leave the higher fields above it; they are dropped
    // here.
    b &= 0xFF;
    if ((b & 0x0F) > 9 || (b >> 4) > 9) return -1;
    return (int32_t)((b >> 4) * 10 + (b & 0x0F));
}

// Good for 0-99 only: 93 gives 0x93, but 100 would give 0xA0. Callers check the ranges first.
static uint32_t to_bcd(uint32_t n) { return (n / 10) << 4 | n % 10; }

static int leap(uint32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month indexes the table unchecked, so it must be 1-12.
static uint32_t days_in_month(uint32_t year, uint32_t month)
{
    static const uint8_t days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return days[month - 1] + (month == 2 && leap(year));
}

static int date_valid(uint32_t year, uint32_t month, uint32_t day)
{
    // The month is tested before days_in_month() is reached, which keeps its table index in range.
    return year >= FIRST_YEAR && year <= LAST_YEAR && month >= 1 && month <= 12 && day >= 1 &&
           day <= days_in_month(year, month);
}

static int time_valid(uint32_t hour, uint32_t minute, uint32_t second) { return hour < 24 && minute < 60 && second < 60; }

// 0 = Sunday.
static uint32_t weekday(uint32_t year, uint32_t month, uint32_t day)
{
    static const uint8_t offset[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count with the year before, so that a leap day counts only from March
    // on. 1993/01/31: 1992 + 498 - 19 + 4 + 0 + 31 = 2506, which 7 divides, so Sunday.
    if (month < 3) year -= 1;
    return (year + year / 4 - year / 100 + year / 400 + offset[month - 1] + day) % 7;
}

static uint32_t binary_date(uint32_t year, uint32_t month, uint32_t day)
{
    // The weekday is at most 6, so bit 31 stays clear and a date cannot be taken for the -1 of a
    // failure.
    return weekday(year, month, day) << 28 | year << 16 | month << 8 | day;
}

// A BCD date as year, month and day; 0 when it is none.
static int bcd_date(uint32_t bcd, uint32_t *year, uint32_t *month, uint32_t *day)
{
    // A weekday in bits 24 and up is not looked at.
    int32_t y = from_bcd(bcd >> 16), m = from_bcd(bcd >> 8), d = from_bcd(bcd);
    if (y < 0 || m < 0 || d < 0) return 0;
    *year = FIRST_YEAR + (uint32_t)y;
    *month = (uint32_t)m;
    *day = (uint32_t)d;
    // The three outputs are already filled in here even when the date is refused, so they count
    // only after a non-zero return.
    return date_valid(*year, *month, *day);
}

static int bcd_time(uint32_t bcd, uint32_t *hour, uint32_t *minute, uint32_t *second)
{
    int32_t h = from_bcd(bcd >> 16), m = from_bcd(bcd >> 8), s = from_bcd(bcd);
    if (h < 0 || m < 0 || s < 0) return 0;
    *hour = (uint32_t)h;
    *minute = (uint32_t)m;
    *second = (uint32_t)s;
    return time_valid(*hour, *minute, *second);
}

IOCS_CALL(0x54, dateget)
{
    uint8_t digits[RTC_DIGITS];
    rtc_read(digits);
    // The weekday is the clock's own digit, not computed from the date, and sits at bit 24 here,
    // not at bit 28 as in a binary date.
    return (int32_t)((uint32_t)(digits[RTC_WEEKDAY] & 7) << 24 | bcd_pair(digits, RTC_YEAR) << 16 |
                     bcd_pair(digits, RTC_MONTH) << 8 | bcd_pair(digits, RTC_DAY));
}

IOCS_CALL(0x56, timeget)
{
    uint8_t digits[RTC_DIGITS];
    rtc_read(digits);
    return (int32_t)(bcd_pair(digits, RTC_HOURS) << 16 | bcd_pair(digits, RTC_MINUTES) << 8 |
                     bcd_pair(digits, RTC_SECONDS));
}

IOCS_CALL(0x55, datebin)
{
    uint32_t year, month, day;
    if (!bcd_date(r->d[1], &year, &month, &day)) return -1;
    return (int32_t)binary_date(year, month, day);
}

IOCS_CALL(0x57, timebin)
{
    uint32_t hour, minute, second;
    if (!bcd_time(r->d[1], &hour, &minute, &second)) return -1;
    return (int32_t)(hour << 16 | minute << 8 | second);
}

// The weekday the caller gives is ignored: the date's own is computed.
IOCS_CALL(0x50, datebcd)
{
    // Twelve bits of year end just below the weekday at bit 28, which the mask removes.
    uint32_t year = r->d[1] >> 16 & 0xFFF, month = r->d[1] >> 8 & 0xFF, day = r->d[1] & 0xFF;
    if (!date_valid(year, month, day)) return -1;
    // 1993/01/31, a Sunday, becomes 0x00130131: the year is stored as 13 years after 1980.
    return (int32_t)(weekday(year, month, day) << 24 | to_bcd(year - FIRST_YEAR) << 16 | to_bcd(month) << 8 |
                     to_bcd(day));
}

IOCS_CALL(0x52, timebcd)
{
    uint32_t hour = r->d[1] >> 16 & 0xFF, minute = r->d[1] >> 8 & 0xFF, second = r->d[1] & 0xFF;
    if (!time_valid(hour, minute, second)) return -1;
    return (int32_t)(to_bcd(hour) << 16 | to_bcd(minute) << 8 | to_bcd(second));
}

// Takes 0-99, with bank 0 selected: 31 puts 1 in register n and 3 in n + 1.
static void rtc_put_pair(int n, uint32_t value)
{
    rtc_put(n, value % 10);
    rtc_put(n + 1, value / 10);
}

// A BCD value that is no date or time leaves the clock as it is.
IOCS_CALL(0x51, dateset)
{
    uint32_t year, month, day;
    // d0 is 0 here as well as after a successful setting, so the caller cannot tell the two apart.
    if (!bcd_date(r->d[1], &year, &month, &day)) return 0;
    uint16_t sr = sr_read();
    // An interrupt handler reading the clock would write the mode register and so change the bank
    // or restart the timer between two digits. The old mask is put back at the end, so a caller
    // that held interrupts off still does.
    sr_write(sr | 0x0700);
    // The timer bit is left out on purpose of the order: the count stands still until the last
    // digit is written.
    REG8(RTC_REG(RTC_MODE)) = MODE_BANK1;
    // 0 in a leap year, 1 for 1993; the clock needs it to know when February has 29 days.
    rtc_put(RTC_LEAP_YEAR, year % 4);
    rtc_put(RTC_HOUR_SELECT, 1);
    // Back to bank 0 for the date digits, with the timer still stopped.
    REG8(RTC_REG(RTC_MODE)) = 0;
    rtc_put_pair(RTC_YEAR, year - FIRST_YEAR);
    rtc_put_pair(RTC_MONTH, month);
    rtc_put_pair(RTC_DAY, day);
    rtc_put(RTC_WEEKDAY, weekday(year, month, day));
    REG8(RTC_REG(RTC_MODE)) = MODE_TIMER_ON;
    sr_write(sr);
    return 0;
}

IOCS_CALL(0x53, timeset)
{
    uint32_t hour, minute, second;
    if (!bcd_time(r->d[1], &hour, &minute, &second)) return 0;
    uint16_t sr = sr_read();
    sr_write(sr | 0x0700);
    // Stops the timer in bank 0, so that no carry runs into digits already written. The 24-hour
    // setting is not touched here; it comes from clock_init() or dateset.
    REG8(RTC_REG(RTC_MODE)) = 0;
    rtc_put_pair(RTC_HOURS, hour);
    rtc_put_pair(RTC_MINUTES, minute);
    rtc_put_pair(RTC_SECONDS, second);
    REG8(RTC_REG(RTC_MODE)) = MODE_TIMER_ON;
    sr_write(sr);
    return 0;
}

// ---- Text --------------------------------------------------------------------------------------
static volatile char *put_two(volatile char *at, uint32_t n)
{
    *at++ = (char)('0' + n / 10 % 10);
    *at++ = (char)('0' + n % 10);
    return at;
}

// The text ends with a NUL; a1 comes back at the NUL, so that the next text follows on.
static int32_t text_end(struct iocs_regs *r, volatile char *at)
{
    *at = 0;
    r->a[1] = (uint32_t)at;
    return 0;
}

// d1 bits 31-28: 0 "1993/01/31", 1 "1993-01-31", 2 "93/01/31", 3 "93-01-31".
IOCS_CALL(0x5A, dateasc)
{
    uint32_t style = r->d[1] >> 28, year = r->d[1] >> 16 & 0xFFF, month = r->d[1] >> 8 & 0xFF, day = r->d[1] & 0xFF;
    // The style lies in the bits where a binary date has its weekday. A datebin result for a
    // Thursday (4) is refused as it stands, so callers must put the style there first. Nothing is
    // written on failure.
    if (style > 3 || !date_valid(year, month, day) || !r->a[1]) return -1;
    char separator = style & 1 ? '-' : '/';
    volatile char *at = (volatile char *)r->a[1];
    // put_two() keeps the last two digits of its number: 1993 / 100 writes "19", and 1993 itself
    // then writes "93".
    if (style < 2) at = put_two(at, year / 100);
    at = put_two(at, year);
    *at++ = separator;
    at = put_two(at, month);
    *at++ = separator;
    at = put_two(at, day);
    return text_end(r, at);
}

IOCS_CALL(0x5B, timeasc)
{
    uint32_t hour = r->d[1] >> 16 & 0xFF, minute = r->d[1] >> 8 & 0xFF, second = r->d[1] & 0xFF;
    // The buffer needs nine bytes: eight characters and the NUL.
    if (!time_valid(hour, minute, second) || !r->a[1]) return -1;
    volatile char *at = (volatile char *)r->a[1];
    at = put_two(at, hour);
    *at++ = ':';
    at = put_two(at, minute);
    *at++ = ':';
    at = put_two(at, second);
    return text_end(r, at);
}

IOCS_CALL(0x5C, dayasc)
{
    static const char names[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    // All of d1 is the weekday, so one from a binary date must be shifted down by 28 first.
    if (r->d[1] > 6 || !r->a[1]) return -1;
    volatile char *at = (volatile char *)r->a[1];
    for (const char *c = names[r->d[1]]; *c; ++c) *at++ = *c;
    return text_end(r, at);
}

// Reads a number of 1-4 digits; -1 when there is none.
static int32_t read_number(const volatile char **text, int *digits)
{
    int32_t n = 0;
    *digits = 0;
    // A fifth digit stays in the text, where the caller's check of the next character refuses it;
    // the limit also keeps n at 9999 or less.
    while (**text >= '0' && **text <= '9' && *digits < 4) {
        n = n * 10 + (**text - '0');
        ++*text;
        ++*digits;
    }
    // The count decides, since "0" is a number too.
    return *digits ? n : -1;
}

static int is_separator(char c, const char *set)
{
    // A NUL matches nothing, so a text that ends early is refused before anything behind its end
    // is read.
    for (; *set; ++set)
        if (c == *set) return 1;
    return 0;
}

// "1993/01/31", "1993-1-31", "93/01/31" (80-99 as 19xx, 00-79 as 20xx); '.' also separates.
IOCS_CALL(0x58, datecnv)
{
    // Only this copy moves on; a1 keeps pointing at the start of the text.
    const volatile char *text = (const volatile char *)r->a[1];
    int digits;
    if (!text) return -1;
    int32_t year = read_number(&text, &digits);
    // Three digits are refused because they name neither a full year nor one within a century.
    if (year < 0 || digits == 3 || !is_separator(*text++, "/-.")) return -1;
    // The digit count decides, not the value: "93" becomes 1993, while "0093" stays 93 and fails
    // date_valid().
    if (digits <= 2) year += year >= 80 ? 1900 : 2000;
    int32_t month = read_number(&text, &digits);
    if (month < 0 || digits > 2 || !is_separator(*text++, "/-.")) return -1;
    int32_t day = read_number(&text, &digits);
    // A space, a control character or the NUL may end the date, so more text can follow after a
    // space; "31x" is refused.
    if (day < 0 || digits > 2 || *text > ' ') return -1;
    if (!date_valid((uint32_t)year, (uint32_t)month, (uint32_t)day)) return -1;
    return (int32_t)binary_date((uint32_t)year, (uint32_t)month, (uint32_t)day);
}

// "12:34:56" or "12:34".
IOCS_CALL(0x59, timecnv)
{
    const volatile char *text = (const volatile char *)r->a[1];
    int digits;
    if (!text) return -1;
    int32_t hour = read_number(&text, &digits);
    if (hour < 0 || digits > 2 || *text++ != ':') return -1;
    int32_t minute = read_number(&text, &digits);
    if (minute < 0 || digits > 2) return -1;
    // Stays 0 for the short form; once a second ':' is there, digits must follow, so "12:34:"
    // fails.
    int32_t second = 0;
    if (*text == ':') {
        ++text;
        second = read_number(&text, &digits);
        if (second < 0 || digits > 2) return -1;
    }
    if (*text > ' ' || !time_valid((uint32_t)hour, (uint32_t)minute, (uint32_t)second)) return -1;
    return (int32_t)((uint32_t)hour << 16 | (uint32_t)minute << 8 | (uint32_t)second);
}

IOCS_INIT(clock_init)
{
    REG8(RTC_REG(RTC_MODE)) = MODE_BANK1;
    // The hour digits are read and written as 0-23 throughout, which holds only in 24-hour mode.
    rtc_put(RTC_HOUR_SELECT, 1);
    // Bank 1 was selected with the timer bit clear; this sets the clock counting again and returns
    // to the date and time digits.
    REG8(RTC_REG(RTC_MODE)) = MODE_TIMER_ON;
}
