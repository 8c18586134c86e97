/*
 * Picks the emulation step by trying the whole multiple of the machine's rate nearest to the
 * display's.
 */
#include "frame_sync.h"

#include <cmath>

#include "core/machine.h"
#include "pacing.h"

FrameSync frame_sync_choose(bool on, f64 display_hz, f64 machine_hz) {
  const FrameSync free_running = {FRAME_SECONDS, FRAME_PERIOD_US, 1, 0};
  // An unprogrammed CRTC or an unknown display leaves nothing to lock to.
  if (!on || !std::isfinite(display_hz) || !std::isfinite(machine_hz) || display_hz <= 0 || machine_hz <= 0)
    return free_running;
  const f64 multiple = std::round(display_hz / machine_hz);
  if (multiple < 1 || multiple > 8) return free_running;
  // At 120 Hz and 59 Hz the multiple is 2 and the ratio 120/118, about 1.017: locked, in steps of
  // 1/118 s.
  const f64 ratio = display_hz / (multiple * machine_hz);
  if (std::fabs(ratio - 1) > FRAME_SYNC_TOLERANCE) return free_running;
  return {1 / (multiple * machine_hz), 1e6 / display_hz, ratio, u32(multiple)};
}
