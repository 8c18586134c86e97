/*
 * Copies lamps, disk presence and rates from the machine into a StatusBar, reports whether any of
 * them changed, and formats the rates as text. Image names, notice, scheme and write protection
 * are not touched here.
 */
#include "status_bar.h"

#include <cstdio>

#include "core/machine.h"

const StatusScheme STATUS_SCHEMES[2] = {
    {0xF0F0F0, 0x404040, {0x404040, 0x00C000, 0xE00000}},
    {0x303030, 0xA0A0A0, {0x000000, 0x00C000, 0xE00000}},
};

bool statbar_update(StatusBar* bar, const Machine* m, bool hard_disks, bool hdd_write_failed) {
  bool changed = false;
  // Compares before it stores, so one changed field is enough to set the result and later equal
  // ones do not clear it.
  auto take = [&changed](auto& field, auto value) {
    if (field != value) changed = true;
    field = value;
  };
  for (int d = 0; d < 2; ++d) {
    take(bar->drive_lamp[d], m->fdd->access_lamp[d]);
    take(bar->drive_bar[d], m->fdd->eject_lamp[d]);
    take(bar->drive_loaded[d], m->fdd->disk_present[d] != 0);
  }
  take(bar->hdd_lamp, hard_disks ? i32(m->sasi->activity) : 0);
  take(bar->hdd_write_failed, hdd_write_failed);
  take(bar->line_rate, m->crtc->timing.line_rate);
  take(bar->frame_rate, m->crtc->timing.frame_rate);
  return changed;
}

std::string statbar_rates_text(const StatusBar* bar) {
  char text[48];
  // The cast drops the fraction: a line rate of 31500 shows as 31kHz.
  std::snprintf(text, sizeof text, "%2dkHz / %2.2fHz", int(bar->line_rate / 1000.0f), double(bar->frame_rate));
  return text;
}
