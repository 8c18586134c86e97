#pragma once
// Display timing: the CRTC registers turned into raster timing and three events per line.

#include "types.h"

struct Machine;
struct SchedEvent;
struct StateStream;

struct CrtcTiming {
  f32 line_rate;
  f32 frame_rate;
  u32 raster;
  u32 hsync_end;
  u32 hdisp_start;
  u32 hdisp_end;
  u32 htotal;
  u32 vsync_end;
  u32 vdisp_start;
  u32 vdisp_end;
  u32 vtotal;
  u32 vphase;
  u32 raster_irq_line;
  i32 view_left;
  i32 view_top;
  i32 view_right;
  i32 view_bottom;
  u32 scan_mode;
  u32 timing_changed;
  u32 display_widened;
};

struct CrtcOperation {
  u32 op_latch;
  u32 fast_clear;
  u32 raster_copy_pending;
};

// The CRTC's timing, its operation port and its three events a line.
struct Crtc {
  CrtcTiming timing;
  CrtcOperation op;
  SchedEvent* hdisp_start_event;
  SchedEvent* hdisp_end_event;
  SchedEvent* line_end_event;
};

u8 crtc_read(void* machine, u32 address);
void crtc_write(void* machine, u32 address, u8 value);
void crtc_recompute_timing(Machine* machine);
void crtc_line_event(void* machine, u32 id);
// Saves or loads the board's chunks "DRIV" of the timing and the operation port.
void crtc_state(Machine* machine, StateStream* stream, bool saving);
// Copies the text-VRAM block R22 names (high byte) to the one it names in its low byte.
void crtc_raster_copy(Machine* machine);
