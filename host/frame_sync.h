#pragma once
// Emulation locked to the display. When the display refreshes within FRAME_SYNC_TOLERANCE of the
// machine's own frame rate, or of a multiple of it, the machine runs that much faster or slower:
// one step per refresh and one machine frame per n steps, so each frame is shown exactly n times.
// The sound is read by the same ratio, so the ring keeps its fill. Otherwise the machine keeps its
// true rate in steps of 1/60 s and the presenter shows the most recent complete frame.

#include "core/types.h"

constexpr f64 FRAME_SYNC_TOLERANCE = 0.05;

struct FrameSync {
  // Machine time run per step, and the real time between steps.
  f64 step_seconds;
  f64 period_us;
  // Machine time per real time: 1 at the true rate.
  f64 ratio;
  // Refreshes that show each machine frame; 0 when not locked.
  u32 refreshes_per_frame;
};

// The steps for a display of `display_hz` (0: unknown) and a machine whose frames come at
// `machine_hz`, locked only when `on`.
FrameSync frame_sync_choose(bool on, f64 display_hz, f64 machine_hz);
