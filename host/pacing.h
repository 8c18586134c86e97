#pragma once
// When the next emulated frame is due. The machine keeps its own 60 Hz rate by the clock alone,
// whatever the display's refresh and whether the window is seen: a synchronised present only
// decides when a finished frame is shown. Frames a short stall delayed (a busy machine, a present
// that waited for the display) are run at once to keep the rate; the slots of a stall longer
// than CATCH_UP_PERIODS are dropped, so a long one never bursts.

#include "core/types.h"

constexpr f64 FRAME_PERIOD_US = 16666.666666666668;
constexpr f64 CATCH_UP_PERIODS = 4;
constexpr f64 CATCH_UP_LIMIT_US = CATCH_UP_PERIODS * FRAME_PERIOD_US;
constexpr i64 NS_PER_SECOND = 1'000'000'000;

struct FramePacer {
  i64 last;          // the clock at the last check, in nanoseconds
  f64 remaining_us;  // until the next frame is due
  // Frames per 1/60 s of real time: 0.5 in slow motion, 2 to 8 in limited fast forward.
  f64 speed = 1;
  // The real time between frames at speed 1: FRAME_PERIOD_US, or a refresh when locked to the
  // display (host/frame_sync.h).
  f64 period_us = FRAME_PERIOD_US;
};

// The next frame due one period after `now` (the clock, in nanoseconds).
void pacer_restart(FramePacer* pacer, i64 now);
// True when a frame is due at `now` (the deadline then moves on by one period); `wait_us` is
// what remains until the next one, 0 while behind.
bool pacer_frame_due(FramePacer* pacer, i64 now, f64* wait_us);
// What remains at `now` until the next frame is due, 0 while behind; changes nothing.
f64 pacer_wait_us(const FramePacer* pacer, i64 now);
