/*
 * Counts remaining_us down by the elapsed time, nanoseconds turned to microseconds and scaled by
 * speed; pacer_restart must set the starting values first.
 */
#include "pacing.h"

void pacer_restart(FramePacer* p, i64 now) {
  p->last = now;
  p->remaining_us = p->period_us;
}

bool pacer_frame_due(FramePacer* p, i64 now, f64* wait_us) {
  p->remaining_us -= f64(now - p->last) / 1000 * p->speed;
  p->last = now;
  const bool due = p->remaining_us <= 0;
  // At -70000 with a 16667 period, the loop drops one slot and the next step leaves about -36667.
  if (due) {
    while (p->remaining_us <= -CATCH_UP_PERIODS * p->period_us) p->remaining_us += p->period_us;
    p->remaining_us += p->period_us;
  }
  *wait_us = p->remaining_us > 0 ? p->remaining_us : 0;
  return due;
}

f64 pacer_wait_us(const FramePacer* p, i64 now) {
  const f64 left = p->remaining_us - f64(now - p->last) / 1000 * p->speed;
  return left > 0 ? left : 0;
}
