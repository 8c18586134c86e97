// Date and time calls against the real-time clock, which the fixture starts at
// 2024-03-10 (a Sunday) 21:07:45.

#include "iocs_fixture.h"

namespace {

// Each string has a slot of 0x20 bytes: the inputs lie below TEXT + 0x100, the results from there
// on.
constexpr u32 TEXT = 0x20000;

using IocsClock = IocsMachine;

TEST_F(IocsClock, ReadingConvertingAndSetting) {
  poke_text(TEXT + 0x000, "1993/01/31");
  // The short form gives the same date as the full one, 0x07C9011F: 0x7C9 is 1993, 01 the month
  // and 0x1F day 31.
  poke_text(TEXT + 0x020, "93-1-31");
  // 1993 is no leap year, so this date is refused, while 2000/2/29 below is taken.
  poke_text(TEXT + 0x040, "1993/02/29");
  poke_text(TEXT + 0x060, "12:34:56");
  poke_text(TEXT + 0x080, "7:05");
  poke_text(TEXT + 0x0A0, "24:00");
  poke_text(TEXT + 0x0C0, "2000/2/29");
  // BCD dates count years from 1980, so 2024 is 44 and 1993 is 13; binary dates hold the full
  // year. The top digit is the weekday, Sunday 0: _DATEBCD is given a 5 with 31 January 1993 and
  // still answers 0, as the date decides it, and 29 February 2000 gets 2, a Tuesday. For _DATEASC
  // that digit is the style instead. The setting calls come after the first two rows, which need
  // the fixture's own time.
  check({
      {"_DATEGET: Sunday, 44 years after 1980, March 10th", 0x54, {}, {{D0, 0x00440310}}},
      {"_TIMEGET", 0x56, {}, {{D0, 0x00210745}}},
      {"_DATEBIN gives the full year and the weekday", 0x55, {{D1, 0x00440310}}, {{D0, 0x07E8030A}}},
      {"_DATEBIN of a non-BCD value", 0x55, {{D1, 0x004A0310}}, {{D0, 0xFFFFFFFF}}},
      {"_DATEBIN of February 30th", 0x55, {{D1, 0x00440230}}, {{D0, 0xFFFFFFFF}}},
      {"_TIMEBIN", 0x57, {{D1, 0x00235959}}, {{D0, 0x00173B3B}}},
      {"_TIMEBIN of 24:00", 0x57, {{D1, 0x00240000}}, {{D0, 0xFFFFFFFF}}},
      {"_DATEBCD: 31 January 1993, a Sunday", 0x50, {{D1, 0x57C9011F}}, {{D0, 0x00130131}}},
      {"_DATEBCD of a leap day", 0x50, {{D1, 0x07D0021D}}, {{D0, 0x02200229}}},
      {"_DATEBCD of 1979", 0x50, {{D1, 0x07BB0101}}, {{D0, 0xFFFFFFFF}}},
      {"_DATEBCD of 2100", 0x50, {{D1, 0x08340101}}, {{D0, 0xFFFFFFFF}}},
      {"_DATEBCD of month 13", 0x50, {{D1, 0x07C90D01}}, {{D0, 0xFFFFFFFF}}},
      {"_TIMEBCD", 0x52, {{D1, 0x00173B3B}}, {{D0, 0x00235959}}},
      {"_TIMEBCD of minute 60", 0x52, {{D1, 0x00003C00}}, {{D0, 0xFFFFFFFF}}},
      {"_DATEASC style 0", 0x5A, {{D1, 0x07C9011F}, {A1, TEXT + 0x100}}, {{D0, 0}, {A1, TEXT + 0x10A}}},
      {"_DATEASC style 3", 0x5A, {{D1, 0x37C9011F}, {A1, TEXT + 0x120}}, {{D0, 0}, {A1, TEXT + 0x128}}},
      {"_DATEASC of a bad date writes nothing", 0x5A, {{D1, 0x07C9021E}, {A1, TEXT + 0x140}}, {{D0, 0xFFFFFFFF}}},
      {"_DATEASC to a null pointer", 0x5A, {{D1, 0x07C9011F}, {A1, 0}}, {{D0, 0xFFFFFFFF}}},
      {"_TIMEASC", 0x5B, {{D1, 0x00173B09}, {A1, TEXT + 0x160}}, {{D0, 0}, {A1, TEXT + 0x168}}},
      {"_DAYASC", 0x5C, {{D1, 3}, {A1, TEXT + 0x180}}, {{D0, 0}, {A1, TEXT + 0x183}}},
      {"_DAYASC of day 7", 0x5C, {{D1, 7}, {A1, TEXT + 0x1A0}}, {{D0, 0xFFFFFFFF}}},
      {"_DATECNV", 0x58, {{A1, TEXT + 0x000}}, {{D0, 0x07C9011F}}},
      {"_DATECNV of a two-digit year", 0x58, {{A1, TEXT + 0x020}}, {{D0, 0x07C9011F}}},
      {"_DATECNV of February 29th 1993", 0x58, {{A1, TEXT + 0x040}}, {{D0, 0xFFFFFFFF}}},
      {"_DATECNV of a leap day", 0x58, {{A1, TEXT + 0x0C0}}, {{D0, 0x27D0021D}}},
      {"_TIMECNV", 0x59, {{A1, TEXT + 0x060}}, {{D0, 0x000C2238}}},
      {"_TIMECNV without seconds", 0x59, {{A1, TEXT + 0x080}}, {{D0, 0x00070500}}},
      {"_TIMECNV of 24:00", 0x59, {{A1, TEXT + 0x0A0}}, {{D0, 0xFFFFFFFF}}},
      {"_DATESET", 0x51, {{D1, 0x00130131}}, {{D0, 0}}},
      {"_TIMESET", 0x53, {{D1, 0x00235958}}, {{D0, 0}}},
      {"_DATESET of a bad date changes nothing", 0x51, {{D1, 0x00130230}}, {{D0, 0}}},
      {"the date set, with the weekday the clock now counts", 0x54, {}, {{D0, 0x00130131}}},
      {"the time set", 0x56, {}, {{D0, 0x00235958}}, false},
  });
  // The length of 11 takes the closing zero into the comparison; A1 comes back pointing at that
  // zero, TEXT + 0x10A.
  EXPECT_EQ(peek_text(TEXT + 0x100, 11), std::string("1993/01/31\0", 11));
  EXPECT_EQ(peek_text(TEXT + 0x120, 9), std::string("93-01-31\0", 9));
  EXPECT_EQ(peek8(TEXT + 0x140), 0) << "nothing written for a bad date";
  EXPECT_EQ(peek_text(TEXT + 0x160, 9), std::string("23:59:09\0", 9));
  EXPECT_EQ(peek_text(TEXT + 0x180, 4), std::string("Wed\0", 4));
  // Row 32 is the last time read. The mask drops the seconds, which may have moved on from 58, and
  // leaves 23:59.
  EXPECT_EQ(out(32, D0) & 0xFFFF00u, 0x235900u) << "the clock runs on from the time set";
}

}  // namespace
