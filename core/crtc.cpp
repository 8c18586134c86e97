/*
 * Turns the CRTC's register bytes into raster timing and runs the picture line by line from three
 * periodic events. A write that alters timing only sets a flag; line_end acts on it when the
 * display period ends, and crtc_recompute_timing then derives the new edges and rates and restarts
 * the events. Within a line, the display end performs a pending raster copy and draws, and the
 * line end advances the raster and the vertical phase. Registers and video memory are in the
 * machine's VideoState, while timing and operation port state are in its Crtc.
 */
#include "crtc.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "machine.h"
#include "render.h"
#include "state.h"
#include "sysport.h"

namespace {

// MFP general-purpose inputs the beam drives.
constexpr u32 INPUT_VDISP = 4;
// Low from the display end of the raster interrupt line until the end of that line, high
// otherwise.
constexpr u32 INPUT_RASTER = 6;
constexpr u32 INPUT_HBLANK = 7;

// Byte offsets in the register file: register n has its high byte at 2n and its low byte at 2n +
// 1, so the low byte of R20 is at 41, or 0x29.
constexpr u32 R20_LOW = 0x29;
constexpr u32 R21_LOW = 0x2B;
constexpr u32 R22_HIGH = 0x2C;
constexpr u32 R22_LOW = 0x2D;
constexpr u32 REGISTER_BYTES = 0x30;

// Indexed by HRL × 8 + HF × 4 + HD.
constexpr u32 DOT_CLOCK[16] = {4858000, 9716000, 4858000, 9716000, 11592000, 23184000, 34776000, 23184000,
                               4858000, 9716000, 4858000, 9716000, 8694000,  17388000, 34776000, 17388000};

// The monitor's standard R00-R03 and R04-R07 for each mode.
struct Standard {
  u32 total, sync_end, disp_start, disp_end;
};

// Indexed like DOT_CLOCK. Entry 6 (HRL 0, HF 1, HD 2) displays from character 28 to 124, which is
// 96 × 8 = 768 dots.
constexpr Standard STD_HORIZONTAL[16] = {
    {37, 1, 0, 32},    {75, 3, 5, 69},    {132, 18, 29, 125}, {75, 3, 5, 69},
    {45, 4, 6, 38},    {91, 9, 17, 81},   {137, 14, 28, 124}, {91, 9, 17, 81},
    {37, 1, 0, 32},    {75, 3, 5, 69},    {132, 18, 29, 125}, {75, 3, 5, 69},
    {33, 8, 8, 32},    {68, 6, 11, 59},   {137, 14, 28, 124}, {68, 6, 11, 59},
};

// Indexed by HRL × 2 + HF.
constexpr Standard STD_VERTICAL[4] = {{259, 2, 16, 256}, {567, 5, 40, 552}, {259, 2, 16, 256}, {567, 5, 40, 552}};

// Builds an AND mask in which each set bit of pages zeroes one 4-bit group of a graphics word: 5
// has bits 0 and 2 set and gives 0xF0F0.
constexpr u16 fast_clear_mask(u32 pages) {
  u32 mask = 0xFFFF;
  for (u32 k = 0; k < 4; ++k)
    if (pages & (1u << k)) mask &= ~(0xFu << (4 * k));
  return u16(mask);
}

constexpr auto FAST_CLEAR_MASK = [] {
  std::array<u16, 16> t{};
  for (u32 i = 0; i < 16; ++i) t[i] = fast_clear_mask(i);
  return t;
}();

static_assert(FAST_CLEAR_MASK[1] == 0xFFF0 && FAST_CLEAR_MASK[5] == 0xF0F0 && FAST_CLEAR_MASK[15] == 0);

// What a write does to one register byte: the bits kept (0: the write is ignored) and its effects.
enum : u8 { TIMING = 1, RASTER_IRQ = 2, RASTER_COPY = 4 };

struct ByteRule {
  u8 mask;
  u8 effects;
};

struct RegisterRule {
  ByteRule high, low;
};

// The masks set the width of each register: 8 bits for the horizontal ones, 10 for the vertical
// and text scroll ones, 9 for the page scrolls, which wrap at 512. Writing 0xFF to the high byte
// of R04 stores 0x03.
constexpr RegisterRule HSYNC_RULE = {{0x00, 0}, {0xFF, TIMING}};
constexpr RegisterRule VSYNC_RULE = {{0x03, TIMING}, {0xFF, TIMING}};
constexpr RegisterRule SCROLL_RULE = {{0x03, 0}, {0xFF, 0}};
constexpr RegisterRule PAGE_SCROLL_RULE = {{0x01, 0}, {0xFF, 0}};
constexpr RegisterRule STORE_RULE = {{0xFF, 0}, {0xFF, 0}};

constexpr RegisterRule REGISTER_RULES[24] = {
    HSYNC_RULE,       HSYNC_RULE,       HSYNC_RULE,       HSYNC_RULE,
    VSYNC_RULE,       VSYNC_RULE,       VSYNC_RULE,       VSYNC_RULE,
    HSYNC_RULE,       {{0x03, RASTER_IRQ}, {0xFF, RASTER_IRQ}},
    SCROLL_RULE,      SCROLL_RULE,      SCROLL_RULE,      SCROLL_RULE,
    PAGE_SCROLL_RULE, PAGE_SCROLL_RULE, PAGE_SCROLL_RULE, PAGE_SCROLL_RULE,
    PAGE_SCROLL_RULE, PAGE_SCROLL_RULE, {{0xFF, 0}, {0xFF, TIMING}},
    STORE_RULE,       {{0xFF, RASTER_COPY}, {0xFF, RASTER_COPY}},
    STORE_RULE,
};

void write_register(Machine* m, u32 offset, u8 value) {
  const RegisterRule& reg = REGISTER_RULES[offset >> 1];
  const ByteRule& rule = (offset & 1) ? reg.low : reg.high;
  if (!rule.mask) return;
  VideoState* v = m->video;
  u8 stored = value & rule.mask;
  u8 old = v->crtc_regs[offset];
  v->crtc_regs[offset] = stored;
  video_mark_picture(v);
  if ((rule.effects & TIMING) && stored != old) m->crtc->timing.timing_changed = 1;
  // Read back from the stored bytes, so it must follow the store. It takes effect at once, even
  // between the two halves: going from 0x01FF to 0x0200 high byte first passes through 0x02FF.
  if (rule.effects & RASTER_IRQ) m->crtc->timing.raster_irq_line = crtc_reg(v, 9);
  // While bit 3 of the port is latched, a changed block number arms one more copy, which hdisp_end
  // carries out.
  if ((rule.effects & RASTER_COPY) && stored != old && (m->crtc->op.op_latch & 0x08))
    m->crtc->op.raster_copy_pending = 1;
}

// fast_clear is 0 when idle, 1 when requested and 2 while the displayed frame runs; line_end makes
// the later steps. Bit 3 takes precedence, so 0x0A copies and requests no clear. A write without
// bit 3 drops the latch, and R22 writes then arm nothing.
void write_operation(Machine* m, u8 value) {
  CrtcOperation& op = m->crtc->op;
  op.op_latch = value & 0x08;
  if (value & 0x08) crtc_raster_copy(m);
  else if ((value & 0x02) && op.fast_clear == 0) op.fast_clear = 1;
}

// Sync ends at or past the totals make the mapped area empty or about 2^32 dots wide: the edges
// then saturate instead of overflowing.
i32 saturate(f64 x) {
  // NaN can come from a zero divided by zero in the scaling. Converting it, or a value out of
  // range, to an integer is undefined in C++, hence the tests before the cast.
  if (std::isnan(x)) return 0;
  if (x <= f64(std::numeric_limits<i32>::min())) return std::numeric_limits<i32>::min();
  if (x >= f64(std::numeric_limits<i32>::max())) return std::numeric_limits<i32>::max();
  return i32(x);
}

void view_rectangle(CrtcTiming& t, const VideoState* v, const Standard& h, const Standard& s) {
  // Only totals and sync ends are compared, so a program that moves just its display edges still
  // gets the standard area. Mode 6 gives (28 + 5) × 8 = 264 to (124 + 5) × 8 = 1032.
  if (crtc_reg(v, 0) == h.total && crtc_reg(v, 1) == h.sync_end && crtc_reg(v, 4) == s.total &&
      crtc_reg(v, 5) == s.sync_end) {
    t.view_left = i32((h.disp_start + 5) * 8);
    t.view_right = i32((h.disp_end + 5) * 8);
    t.view_top = i32(s.disp_start + 1);
    t.view_bottom = i32(s.disp_end + 1);
    return;
  }
  // The standard display area mapped into the programmed timing, then grown to hold the programmed
  // display while keeping its shape.
  f32 q = f32(t.htotal - t.hsync_end) / f32((h.total - h.sync_end) * 8);
  f32 u = f32(t.vtotal - t.vsync_end) / f32(s.total - s.sync_end);
  // Distances are measured from the end of sync, scaled, and put back after the programmed sync.
  // With standard mode 6 values q is 1 and this gives 18 × 8 + 120 = 264, the same edge as the
  // shortcut above.
  f32 left = f32((h.disp_start + 5 - (h.sync_end + 1)) * 8) * q + f32(t.hsync_end);
  f32 right = f32((h.disp_end + 5 - (h.sync_end + 1)) * 8) * q + f32(t.hsync_end);
  f32 top = f32(s.disp_start + 1 - (s.sync_end + 1)) * u + f32(t.vsync_end);
  f32 bottom = f32(s.disp_end + 1 - (s.sync_end + 1)) * u + f32(t.vsync_end);
  f32 w = right - left;
  f32 hh = bottom - top;
  f32 dw = f32(t.hdisp_end) - f32(t.hdisp_start);
  f32 dh = f32(t.vdisp_end) - f32(t.vdisp_start);
  // Both steps only enlarge, so the second cannot undo the first. An area of 512 × 512 around a
  // display of 768 × 512 becomes 768 × 768, and the display is then centred with 128 lines above
  // it.
  if (dw > w) {
    hh = dw * hh / w;
    w = dw;
  }
  if (dh > hh) {
    w = dh * w / hh;
    hh = dh;
  }
  t.view_left = saturate(f64(t.hdisp_start) - std::trunc((w - dw) * 0.5f));
  t.view_right = saturate(f64(t.view_left) + std::trunc(w));
  t.view_top = saturate(f64(t.vdisp_start) - std::trunc((hh - dh) * 0.5f));
  t.view_bottom = saturate(f64(t.view_top) + std::trunc(hh));
}

// Clears the whole area in one go, starting at the scroll position in R12 and R13 and wrapping at
// 512 both ways: from y 500, a height of 256 covers rows 500 to 511 and then 0 to 243.
void crtc_fast_clear(Machine* m) {
  VideoState* v = m->video;
  video_mark_picture(v);
  u16 mask = FAST_CLEAR_MASK[v->crtc_regs[R21_LOW] & 0x0F];
  u32 mode = v->crtc_regs[R20_LOW];
  u32 width = (mode & 0x03) ? 512 : 256;
  u32 height = (mode & 0x04) ? 512 : 256;
  u32 x = crtc_reg(v, 12);
  u32 y = crtc_reg(v, 13);
  for (u32 r = 0; r < height; ++r) {
    u16* row = v->gvram + ((y + r) & 0x1FF) * 512;
    for (u32 c = 0; c < width; ++c) row[(x + c) & 0x1FF] &= mask;
  }
}

void hdisp_end(Machine* m) {
  CrtcTiming& t = m->crtc->timing;
  mfp_set_input(m->mfp, INPUT_HBLANK, 1);
  // Done before the line is drawn, so the line already shows the copied text.
  if (m->crtc->op.raster_copy_pending) crtc_raster_copy(m);
  if (t.raster == t.raster_irq_line) mfp_set_input(m->mfp, INPUT_RASTER, 0);
  // Nothing the picture is drawn from written since the last one: its lines are kept as they are.
  if (t.vphase != 2 || !m->frame->drawing || m->video->picture_written == PICTURE_CLEAN) return;
  u32 d = t.raster - t.vdisp_start;
  switch (t.scan_mode) {
    case 0:
      render_line(m->video, 2 * d);
      render_line(m->video, 2 * d + 1);
      break;
    case 1: render_line(m->video, d); break;
    default:
      if (d & 1) render_line(m->video, d >> 1);
      break;
  }
}

void line_end(Machine* m) {
  CrtcTiming& t = m->crtc->timing;
  CrtcOperation& op = m->crtc->op;
  t.raster += 1;
  mfp_set_input(m->mfp, INPUT_RASTER, 1);
  // A state file may carry any phase; only its low bits name one.
  t.vphase &= 3;
  // Boundaries coincide when registers say so; then several phases pass on one line.
  for (;;) {
    const u32 boundary[4] = {t.vsync_end, t.vdisp_start, t.vdisp_end, t.vtotal};
    if (t.raster < boundary[t.vphase]) return;
    switch (t.vphase) {
      case 0: t.vphase = 1; break;
      case 1:
        t.vphase = 2;
        mfp_set_input(m->mfp, INPUT_VDISP, 1);
        frame_begin(m->frame);
        if (m->frame->drawing) video_picture_begins(m->video);
        // A requested clear waits for the start of the display and reads as busy until the display
        // ends.
        if (op.fast_clear == 1) {
          op.fast_clear = 2;
          crtc_fast_clear(m);
        }
        break;
      case 2:
        t.vphase = 3;
        mfp_set_input(m->mfp, INPUT_VDISP, 0);
        if (op.fast_clear == 2) op.fast_clear = 0;
        if (m->frame->drawing) video_picture_done(m->video);
        frame_deliver(m);
        // Cleared before the recompute, which may set it again for the next frame.
        t.display_widened = 0;
        // Register writes made during a frame thus take effect together, after the picture has
        // been delivered.
        if (t.timing_changed) crtc_recompute_timing(m);
        break;
      default:
        // The computed vsync_end is at least 1, so raster 0 lies below it and the loop ends on the
        // next pass.
        t.vphase = 0;
        t.raster = 0;
        break;
    }
  }
}

}  // namespace

// The registers repeat every 64 bytes through the first 0x400. Only R20 and R21 read back; the
// others give 0, and the gap after R23 gives 0xFF. Bit 1 of the operation port shows a clear that
// is running, not one merely requested.
u8 crtc_read(void* user, u32 address) {
  auto* m = static_cast<Machine*>(user);
  u32 offset = address & 0x7FF;
  if (offset < 0x400) {
    u32 r = offset & 0x3F;
    if (r >= 0x28 && r <= 0x2B) return m->video->crtc_regs[r];
    return r < REGISTER_BYTES ? 0x00 : 0xFF;
  }
  if (offset >= 0x480 && offset < 0x500) {
    if (!(offset & 1)) return 0;
    return u8(m->crtc->op.op_latch | (m->crtc->op.fast_clear == 2 ? 0x02 : 0));
  }
  return 0xFF;
}

void crtc_write(void* user, u32 address, u8 value) {
  auto* m = static_cast<Machine*>(user);
  u32 offset = address & 0x7FF;
  if (offset < 0x400) {
    u32 r = offset & 0x3F;
    if (r < REGISTER_BYTES) write_register(m, r, value);
  } else if (offset >= 0x480 && offset < 0x500 && (offset & 1)) {
    write_operation(m, value);
  }
}

void crtc_recompute_timing(Machine* m) {
  VideoState* v = m->video;
  CrtcTiming& t = m->crtc->timing;
  u32 old_start = t.hdisp_start;
  u32 old_end = t.hdisp_end;

  // Horizontal registers count characters of 8 dots, and the display edges carry an offset of 5:
  // R02 = 28 starts the display at dot 264. Vertical registers count lines. The added 1 keeps both
  // totals above zero, so the divisions below are defined.
  t.hsync_end = (crtc_reg(v, 1) + 1) * 8;
  t.hdisp_start = (crtc_reg(v, 2) + 5) * 8;
  t.hdisp_end = (crtc_reg(v, 3) + 5) * 8;
  t.htotal = (crtc_reg(v, 0) + 1) * 8;
  t.vsync_end = crtc_reg(v, 5) + 1;
  t.vdisp_start = crtc_reg(v, 6) + 1;
  t.vdisp_end = crtc_reg(v, 7) + 1;
  t.vtotal = crtc_reg(v, 4) + 1;
  if (t.hdisp_end > t.htotal) t.hdisp_end = t.htotal;
  if (t.vdisp_end > t.vtotal) t.vdisp_end = t.vtotal;

  u32 hrl = (m->sysport->latch[SYSPORT_CONTROL] >> 1) & 1;
  u32 hf = (v->crtc_regs[R20_LOW] >> 4) & 1;
  u32 mode_index = hrl * 8 + hf * 4 + (v->crtc_regs[R20_LOW] & 3);
  u32 clock = DOT_CLOCK[mode_index];
  // In mode 6 with R00 = 137, 34776000 / 1104 gives 31500 lines a second; 568 lines then make
  // about 55.46 frames.
  t.line_rate = f32(clock) / f32(t.htotal);
  t.frame_rate = f32(clock) / f32(t.vtotal * t.htotal);

  u32 mode = v->crtc_regs[R20_LOW] & 0x14;
  // 512 lines at the low frequency give mode 0, 256 lines at the high one mode 2, and the rest
  // draw one to one. 256 raster lines in mode 0 make a height of 512, and 512 in mode 2 make 256.
  t.scan_mode = mode == 0x04 ? 0 : mode == 0x10 ? 2 : 1;

  // A start past its end wraps to a huge size and is clamped to the maximum.
  u32 width = t.hdisp_end - t.hdisp_start;
  u32 height = ((t.vdisp_end - t.vdisp_start) * 2) >> t.scan_mode;
  video_mark_picture(v);
  v->disp_width = i32(width < 768 ? width : 768);
  v->disp_height = i32(height < 512 ? height : 512);

  view_rectangle(t, v, STD_HORIZONTAL[mode_index], STD_VERTICAL[hrl * 2 + hf]);
  frame_buffer_fit(m->frame, v);

  if (old_start > t.hdisp_start || old_end < t.hdisp_end) t.display_widened = 1;

  // A new line starts now. The fraction of the line is taken first so that a display end at the
  // line total falls due exactly with the line end, and the tie keeps STM2 ahead of STM3.
  f64 p = t.line_rate > 0.0f ? 1.0 / f64(t.line_rate) : SCHED_NEVER;
  auto after = [&](u32 dots) { return p == SCHED_NEVER ? SCHED_NEVER : p * (f64(dots) / f64(t.htotal)); };
  sched_set_event_period(m->sched, m->crtc->hdisp_start_event, after(t.hdisp_start), p);
  sched_set_event_period(m->sched, m->crtc->hdisp_end_event, after(t.hdisp_end), p);
  sched_set_event_period(m->sched, m->crtc->line_end_event, p, p);

  sprite_update_offsets(m);
  t.timing_changed = 0;
}

void crtc_line_event(void* user, u32 id) {
  auto* m = static_cast<Machine*>(user);
  switch (id) {
    case 1: mfp_set_input(m->mfp, INPUT_HBLANK, 0); break;
    case 2: hdisp_end(m); break;
    default: line_end(m); break;
  }
  // The DMA controller's turns: the floppy channel twice a line, or as long as it has data.
  if (m->fast_fdd) {
    // Runs until the channel moves nothing, either because its device has no request or because
    // the operation has ended.
    while (dmac_service(m->dmac, 0)) {
    }
  } else if (id != 2) {
    dmac_service(m->dmac, 0);
  }
  // These channels get a turn at all three events of a line.
  dmac_service(m->dmac, 1);
  dmac_service(m->dmac, 2);
}

// A block is 512 bytes, four text rows of 128, copied in each plane whose bit is set in R21. For
// dst = 9 the rows are 36 to 39, marked as bits 4 to 7 of dirty word 1. Equal block numbers copy
// nothing but still clear the pending flag.
void crtc_raster_copy(Machine* m) {
  VideoState* v = m->video;
  u32 src = v->crtc_regs[R22_HIGH];
  u32 dst = v->crtc_regs[R22_LOW];
  if (src != dst) {
    video_mark_picture(v);
    u32 planes = v->crtc_regs[R21_LOW];
    for (u32 k = 0; k < 4; ++k)
      if (planes & (1u << k)) std::memmove(v->tvram + k * 0x20000 + dst * 512, v->tvram + k * 0x20000 + src * 512, 512);
    // One block is four text rows: rows 4 × dst .. 4 × dst + 3 lie in one dirty word.
    if (planes) v->text_row_dirty[dst >> 3] |= 0xFu << ((dst * 4) & 31);
  }
  m->crtc->op.raster_copy_pending = 0;
}

void crtc_state(Machine* m, StateStream* stream, bool saving) {
  // Version 1 kept the timing and the operation port as records, the latter with a spare word.
  static const StateRecord records[] = {
      {fourcc("TING"),
       {piece("LNRT", 4), piece("FRRT", 4), piece("RAST", 4), piece("HSYE", 4), piece("HDSS", 4), piece("HDSE", 4),
        piece("HTOT", 4), piece("VSYE", 4), piece("VDSS", 4), piece("VDSE", 4), piece("VTOT", 4), piece("VPHS", 4),
        piece("RIRQ", 4), piece("VWLF", 4), piece("VWTP", 4), piece("VWRT", 4), piece("VWBT", 4), piece("SCNM", 4),
        piece("TCHG", 4), piece("DWID", 4)}},
      {fourcc("FCLR"), {piece("OPLT", 4), gap(4), piece("FAST", 4), piece("RCPY", 4)}},
  };
  CrtcTiming& t = m->crtc->timing;
  // The derived timing is stored rather than recomputed on load: with timing_changed set, the
  // registers are already ahead of the timing in force, and a recompute would apply them too
  // early.
  state_fields(stream, saving, fourcc("DRIV"),
               {field("LNRT", t.line_rate), field("FRRT", t.frame_rate), field("RAST", t.raster),
                field("HSYE", t.hsync_end), field("HDSS", t.hdisp_start), field("HDSE", t.hdisp_end),
                field("HTOT", t.htotal), field("VSYE", t.vsync_end), field("VDSS", t.vdisp_start),
                field("VDSE", t.vdisp_end), field("VTOT", t.vtotal), field("VPHS", t.vphase),
                field("RIRQ", t.raster_irq_line), field("VWLF", t.view_left), field("VWTP", t.view_top),
                field("VWRT", t.view_right), field("VWBT", t.view_bottom), field("SCNM", t.scan_mode),
                field("TCHG", t.timing_changed), field("DWID", t.display_widened),
                field("OPLT", m->crtc->op.op_latch), field("FAST", m->crtc->op.fast_clear),
                field("RCPY", m->crtc->op.raster_copy_pending)},
               records);
}
