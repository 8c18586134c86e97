/*
 * Converts between calendar dates and seconds since 1970 with integer arithmetic alone, so the
 * host's time zone plays no part. Parsing turns the text into a start time, and the callback adds
 * emulated seconds to it and splits the sum into std::tm fields.
 */
#include "clock.h"

#include <cstdio>

namespace {

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar, and back.
i64 days_from_civil(i64 y, i64 m, i64 d) {
  // January and February count as the end of the previous year, which puts the leap day last.
  y -= m <= 2;
  const i64 era = (y >= 0 ? y : y - 399) / 400;
  const i64 yoe = y - era * 400;
  const i64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const i64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civil_from_days(i64 z, int& y, int& m, int& d) {
  z += 719468;
  const i64 era = (z >= 0 ? z : z - 146096) / 146097;
  const i64 doe = z - era * 146097;
  const i64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const i64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const i64 mp = (5 * doy + 2) / 153;
  d = int(doy - (153 * mp + 2) / 5 + 1);
  m = int(mp < 10 ? mp + 3 : mp - 9);
  y = int(yoe + era * 400 + (m <= 2));
}

}  // namespace

bool clock_parse(const std::string& text, i64& seconds) {
  int y, mo, d, h, mi, s;
  char end;
  // The final %c catches trailing text: it would make the count 7.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &end) != 6) return false;
  if (y < 1980 || y > 2079 || mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || s > 59 || h < 0 || mi < 0 || s < 0)
    return false;
  const i64 days = days_from_civil(y, mo, d);
  int cy, cm, cd;
  civil_from_days(days, cy, cm, cd);
  if (cy != y || cm != mo || cd != d) return false;  // 2023-02-30 and the like
  seconds = days * 86400 + h * 3600 + mi * 60 + s;
  return true;
}

void clock_now(void* user, std::tm* out) {
  const auto* c = static_cast<const RunnerClock*>(user);
  const i64 t = c->start + i64(*c->frames / 60);
  // Rounds down before 1970 too: t = -1 gives day -1 and rest 86399.
  const i64 days = t >= 0 ? t / 86400 : (t - 86399) / 86400;
  const i64 rest = t - days * 86400;
  int y, m, d;
  civil_from_days(days, y, m, d);
  *out = std::tm{};
  out->tm_year = y - 1900;
  out->tm_mon = m - 1;
  out->tm_mday = d;
  out->tm_hour = int(rest / 3600);
  out->tm_min = int(rest / 60 % 60);
  out->tm_sec = int(rest % 60);
  // Adding 11 keeps the sum positive: day 0 gives 4, day -1 gives 3.
  out->tm_wday = int((days % 7 + 11) % 7);  // 1970-01-01 was a Thursday
}
