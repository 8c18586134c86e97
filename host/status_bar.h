#pragma once
// The status bar's contents: both floppy drives' lamps and image names, the hard-disk lamp and
// the CRTC's line and frame rates. The platform draws it; this decides what it shows.

#include <string>

#include "core/types.h"

struct Machine;

constexpr i32 STATUS_BAR_HEIGHT = 22;

// 0x00RRGGBB colours of one scheme: background, text, lamp colours 0 (off), 1 and 2.
struct StatusScheme {
  u32 background, text, lamp[3];
};

// Scheme 0 is the windowed bar, 1 the full-screen one.
extern const StatusScheme STATUS_SCHEMES[2];

struct StatusBar {
  bool shown;
  i32 scheme;
  i32 drive_lamp[2];
  i32 drive_bar[2];
  bool drive_loaded[2];
  bool drive_protected[2];
  // The SASI activity state while hard disks are configured, else off.
  i32 hdd_lamp;
  // A write to a hard-disk image failed since the images were attached: shown until then.
  bool hdd_write_failed;
  std::string image_name[2];
  // A standing message beside the drives, such as running without sound; empty for none.
  std::string notice;
  f32 line_rate, frame_rate;
};

// Copies the lamps and rates from the machine after a frame; true when anything shown changed.
bool statbar_update(StatusBar* bar, const Machine* machine, bool hard_disks, bool hdd_write_failed);
// "%2dkHz / %2.2fHz": the line rate in whole kilohertz and the frame rate.
std::string statbar_rates_text(const StatusBar* bar);
