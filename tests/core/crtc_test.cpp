// The CRTC through the bus and the scheduler: register file, raster timing, the line events and
// the operation port.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/render.h"
#include "core/sysport.h"
#include "machine_fixture.h"

namespace {

constexpr u32 CRTC = 0xE80000;
constexpr u32 OPERATION_PORT = 0xE80481;

struct Mode {
  const char* name;
  u16 regs[8];  // R00-R07
  u8 r20;
  u8 hrl;
};

// The standard register sets of the monitor modes, each with the dot clock its mode selects.
constexpr Mode SCREEN_768_512 = {"768x512 31 kHz", {137, 14, 28, 124, 567, 5, 40, 552}, 0x16, 0};
constexpr Mode SCREEN_256_256_15K = {"256x256 15 kHz", {37, 1, 0, 32, 259, 2, 16, 256}, 0x00, 0};
constexpr Mode SCREEN_512_512_15K = {"512x512 15 kHz interlaced", {75, 3, 5, 69, 259, 2, 16, 256}, 0x05, 0};
constexpr Mode SCREEN_256_256_31K = {"256x256 31 kHz", {45, 4, 6, 38, 567, 5, 40, 552}, 0x10, 0};
constexpr Mode SCREEN_512_512_31K = {"512x512 31 kHz", {91, 9, 17, 81, 567, 5, 40, 552}, 0x15, 0};
constexpr Mode SCREEN_384_HRL = {"384x512 with HRL", {68, 6, 11, 59, 567, 5, 40, 552}, 0x15, 1};

struct CrtcTest : MachineTest {
  f64 now = 0.0;
  f64 dot_clock = 34776000.0;

  CrtcTiming& t() { return m->crtc->timing; }
  VideoState* v() { return m->video; }

  void reg(u32 n, u16 value) { bus_write16(m->bus, CRTC + 2 * n, value); }

  // Programs a mode and starts its first frame at raster 0 now.
  void set_mode(const Mode& mode, f64 clock) {
    for (u32 n = 0; n < 8; ++n) reg(n, mode.regs[n]);
    bus_write8(m->bus, CRTC + 0x29, mode.r20);
    bus_write8(m->bus, 0xE8E007, mode.hrl ? 0x02 : 0x00);
    restart(clock);
  }

  void restart(f64 clock) {
    t().raster = 0;
    t().vphase = 0;
    crtc_recompute_timing(m);
    dot_clock = clock;
    now = 0.0;
  }

  // Runs the machine until `dots` dot-clock periods have passed since the mode was set.
  void run_to_dot(f64 dots) {
    f64 target = dots / dot_clock;
    machine_run_frame(m, target - now);
    now = target;
  }

  u8 gpdr() { return bus_read8(m->bus, 0xE88001); }
};

TEST_F(CrtcTest, ResetGivesThe768By512Screen) {
  EXPECT_EQ(t().htotal, 1104u);
  EXPECT_EQ(t().hsync_end, 120u);
  EXPECT_EQ(t().hdisp_start, 264u);
  EXPECT_EQ(t().hdisp_end, 1032u);
  EXPECT_EQ(t().vtotal, 568u);
  EXPECT_EQ(t().vsync_end, 6u);
  EXPECT_EQ(t().vdisp_start, 41u);
  EXPECT_EQ(t().vdisp_end, 553u);
  EXPECT_EQ(v()->disp_width, 768);
  EXPECT_EQ(v()->disp_height, 512);
  EXPECT_EQ(t().line_rate, 31500.0f);
  EXPECT_NEAR(t().frame_rate, 55.4577, 1e-4);
  EXPECT_EQ(t().scan_mode, 1u);
  EXPECT_EQ(t().view_left, 264);
  EXPECT_EQ(t().view_top, 41);
  EXPECT_EQ(t().view_right, 1032);
  EXPECT_EQ(t().view_bottom, 553);
  EXPECT_EQ(t().timing_changed, 0u);
  EXPECT_EQ(m->frame->width, 768);
  EXPECT_EQ(m->frame->height, 512);
  // One line is 1104 dots of 34.776 MHz; the display starts 264 dots and ends 1032 dots into it.
  const f64 dot = 1.0 / 34776000.0;
  EXPECT_NEAR(m->crtc->hdisp_start_event->due, 264 * dot, 1e-12);
  EXPECT_NEAR(m->crtc->hdisp_end_event->due, 1032 * dot, 1e-12);
  EXPECT_NEAR(m->crtc->line_end_event->due, 1104 * dot, 1e-12);
  for (SchedEvent* e : {m->crtc->hdisp_start_event, m->crtc->hdisp_end_event, m->crtc->line_end_event})
    EXPECT_NEAR(e->period, 1104 * dot, 1e-12);
}

TEST_F(CrtcTest, TimingOfEachMode) {
  struct Case {
    Mode mode;
    u32 htotal, hdisp_start, hdisp_end, vtotal, vdisp_start, vdisp_end;
    i32 width, height;
    u32 scan_mode;
    f32 line_rate, frame_rate;
    i32 view[4];
  };
  const Case cases[] = {
      {SCREEN_256_256_15K, 304, 40, 296, 260, 17, 257, 256, 240, 1, 15980.263f, 61.46255f, {40, 17, 296, 257}},
      // Two picture lines per raster: the height doubles.
      {SCREEN_512_512_15K, 608, 80, 592, 260, 17, 257, 512, 480, 0, 15980.263f, 61.46255f, {80, 17, 592, 257}},
      // One picture line per two rasters: 512 display rasters make 256 lines.
      {SCREEN_256_256_31K, 368, 88, 344, 568, 41, 553, 256, 256, 2, 31500.0f, 55.45774f, {88, 41, 344, 553}},
      {SCREEN_512_512_31K, 736, 176, 688, 568, 41, 553, 512, 512, 1, 31500.0f, 55.45774f, {176, 41, 688, 553}},
      // HRL selects the 17.388 MHz clock.
      {SCREEN_384_HRL, 552, 128, 512, 568, 41, 553, 384, 512, 1, 31500.0f, 55.45774f, {128, 41, 512, 553}},
      // A longer line than the monitor's: the standard area is mapped into it (q = 1032 / 984).
      {{"longer line", {143, 14, 28, 124, 567, 5, 40, 552}, 0x16, 0},
       1152, 264, 1032, 568, 41, 553, 768, 512, 1, 30187.5f, 53.147007f, {246, 41, 1051, 553}},
      // The programmed display is wider than the mapped area: the view grows to 864 dots and keeps its shape.
      {{"wider display", {143, 14, 16, 124, 567, 5, 40, 552}, 0x16, 0},
       1152, 168, 1032, 568, 41, 553, 768, 512, 1, 30187.5f, 53.147007f, {168, 23, 1032, 572}},
      // Taller than the mapped area (u = 594 / 562): the view grows to 552 rasters.
      {{"taller display", {137, 14, 28, 124, 599, 5, 0, 552}, 0x16, 0},
       1104, 264, 1032, 600, 1, 553, 768, 512, 1, 31500.0f, 52.5f, {257, 1, 1040, 553}},
      // Starts past their ends give the largest size, not a negative one.
      {{"start past end", {137, 14, 0x80, 124, 567, 5, 0x230, 552}, 0x16, 0},
       1104, 1064, 1032, 568, 561, 553, 768, 512, 1, 31500.0f, 55.45774f, {264, 41, 1032, 553}},
      // Display ends past the totals are cut to them.
      {{"end past total", {137, 14, 28, 0x90, 567, 5, 40, 0x240}, 0x16, 0},
       1104, 264, 1104, 568, 41, 568, 768, 512, 1, 31500.0f, 55.45774f, {264, 41, 1032, 553}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode.name);
    set_mode(c.mode, 0);
    EXPECT_EQ(t().htotal, c.htotal);
    EXPECT_EQ(t().hdisp_start, c.hdisp_start);
    EXPECT_EQ(t().hdisp_end, c.hdisp_end);
    EXPECT_EQ(t().vtotal, c.vtotal);
    EXPECT_EQ(t().vdisp_start, c.vdisp_start);
    EXPECT_EQ(t().vdisp_end, c.vdisp_end);
    EXPECT_EQ(v()->disp_width, c.width);
    EXPECT_EQ(v()->disp_height, c.height);
    EXPECT_EQ(m->frame->width, c.width);
    EXPECT_EQ(m->frame->height, c.height);
    EXPECT_EQ(t().scan_mode, c.scan_mode);
    EXPECT_FLOAT_EQ(t().line_rate, c.line_rate);
    EXPECT_FLOAT_EQ(t().frame_rate, c.frame_rate);
    EXPECT_EQ(t().view_left, c.view[0]);
    EXPECT_EQ(t().view_top, c.view[1]);
    EXPECT_EQ(t().view_right, c.view[2]);
    EXPECT_EQ(t().view_bottom, c.view[3]);
    EXPECT_EQ(m->frame->stride, 3072u);
  }
}

TEST_F(CrtcTest, ViewRectangleSaturatesForDegenerateSyncs) {
  // Sync end at the total: the standard area maps to zero width and the view grows without bound.
  set_mode({"sync end at total", {137, 137, 28, 124, 567, 5, 40, 552}, 0x16, 0}, 0);
  EXPECT_EQ(t().view_left, 264);
  EXPECT_EQ(t().view_right, 1032);
  EXPECT_EQ(t().view_top, INT32_MIN);
  EXPECT_EQ(t().view_bottom, INT32_MAX);
  // Sync end past the total: the distance between them wraps to about 2^32 dots, so the mapped
  // area is about 4.1e9 dots wide around the display.
  set_mode({"sync end past total", {33, 200, 8, 32, 567, 5, 40, 552}, 0x10, 1}, 0);
  EXPECT_LT(t().view_left, -2000000000);
  EXPECT_GT(t().view_right, 2000000000);
  EXPECT_EQ(t().view_top, 41);
  EXPECT_EQ(t().view_bottom, 553);
  // Both: zero by zero.
  set_mode({"both syncs at their totals", {137, 137, 28, 124, 567, 567, 40, 552}, 0x16, 0}, 0);
  EXPECT_EQ(t().view_left, 264);
  EXPECT_EQ(t().view_right, 1032);
  EXPECT_EQ(t().view_top, 0);
  EXPECT_EQ(t().view_bottom, 0);
}

TEST_F(CrtcTest, DisplayEndAtTheLineTotalFiresBeforeTheLineEnd) {
  // R03 past every total: the display end is cut to the total and ties with the line end.
  for (u8 r20 : {0x00, 0x01, 0x02, 0x03, 0x10, 0x11, 0x12, 0x13}) {
    for (u8 hrl : {0, 1}) {
      for (u16 r00 = 0; r00 < 256; ++r00) {
        set_mode({"tie", {r00, 0, 0, 0xFF, 567, 5, 40, 552}, r20, hrl}, 0);
        ASSERT_EQ(m->crtc->hdisp_end_event->due, m->crtc->line_end_event->due) << int(r20) << " " << int(hrl) << " " << r00;
        ASSERT_EQ(m->crtc->hdisp_end_event->next, m->crtc->line_end_event);
      }
    }
  }
}

TEST_F(CrtcTest, FramesDeliveredInOneSecond) {
  struct Case {
    Mode mode;
    f64 clock;
    i32 frames;  // display ends at (vdisp_end + k × vtotal) lines within the second
  };
  const Case cases[] = {
      {SCREEN_768_512, 34776000, 55},      // (553 + 54 × 568) / 31500 = 0.9913 s
      {SCREEN_256_256_15K, 4858000, 61},   // (257 + 60 × 260) / 15980.26 = 0.9923 s
      {SCREEN_512_512_15K, 9716000, 61},
      {SCREEN_256_256_31K, 11592000, 55},
      {SCREEN_384_HRL, 17388000, 55},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode.name);
    set_mode(c.mode, c.clock);
    i32 frames = 0;
    for (int i = 0; i < 100; ++i) {
      machine_run_frame(m, 0.01);
      frames += m->frame->delivered;
    }
    EXPECT_EQ(frames, c.frames);
  }
}

TEST_F(CrtcTest, BeamWalksThroughTheVerticalPhases) {
  set_mode(SCREEN_768_512, 34776000);
  struct Step {
    f64 line;  // in lines since the frame started
    u32 raster, vphase;
  };
  const Step steps[] = {
      {0.5, 0, 0},   {5.5, 5, 0},   {6.5, 6, 1},     {40.5, 40, 1},   {41.5, 41, 2},
      {552.5, 552, 2}, {553.5, 553, 3}, {567.5, 567, 3}, {568.5, 0, 0}, {568 + 41.5, 41, 2},
  };
  for (const Step& s : steps) {
    run_to_dot(s.line * 1104);
    EXPECT_EQ(t().raster, s.raster) << s.line;
    EXPECT_EQ(t().vphase, s.vphase) << s.line;
  }
}

// A frame that begins while the host wants none is timed and counted, but neither composed nor
// converted; one that begins while it is wanted again is drawn whole.
TEST_F(CrtcTest, AFrameBegunWhileUnwantedIsCountedButNotDrawn) {
  set_mode(SCREEN_768_512, 34776000);
  machine_set_frame_wanted(m, false);
  run_to_dot(1104);
  u16* row0 = m->renderer->picture;
  u32* pixel0 = reinterpret_cast<u32*>(m->frame->origin);
  row0[0] = 0x1234;
  *pixel0 = 0x12345678;
  run_to_dot(553.5 * 1104);
  EXPECT_EQ(m->frame->delivered, 1);
  EXPECT_EQ(m->frame->shown, 0);
  EXPECT_EQ(row0[0], 0x1234) << "not composed";
  EXPECT_EQ(*pixel0, 0x12345678u) << "not converted";

  machine_set_frame_wanted(m, true);
  run_to_dot((568 + 553.5) * 1104);
  EXPECT_EQ(m->frame->delivered, 1);
  EXPECT_EQ(m->frame->shown, 1);
  EXPECT_EQ(row0[0], 0) << "everything off composes black";
  EXPECT_EQ(*pixel0, colour_tables()[v()->contrast & 15][0]);
}

TEST_F(CrtcTest, TimingChangesWaitForTheEndOfTheDisplay) {
  set_mode(SCREEN_768_512, 34776000);
  bus_write8(m->bus, CRTC + 0x01, 0x89);
  EXPECT_EQ(t().timing_changed, 0u) << "the same value is no change";
  bus_write8(m->bus, CRTC + 0x08, 0xFE);
  EXPECT_EQ(t().timing_changed, 0u) << "R04 keeps bits 1-0 of its high byte: 0xFE stores the 0x02 it holds";
  bus_write8(m->bus, CRTC + 0x01, 0x8F);
  EXPECT_EQ(t().timing_changed, 1u);
  run_to_dot(552.5 * 1104);
  EXPECT_EQ(t().htotal, 1104u);
  EXPECT_EQ(t().timing_changed, 1u);
  EXPECT_EQ(m->frame->delivered, 0);
  run_to_dot(553.5 * 1104);
  EXPECT_EQ(m->frame->delivered, 1);
  EXPECT_EQ(t().htotal, 1152u);
  EXPECT_EQ(t().timing_changed, 0u);
  EXPECT_NEAR(m->crtc->line_end_event->period, 1152 / 34776000.0, 1e-12);
  EXPECT_EQ(t().raster, 553u) << "the beam goes on from where it was";
}

TEST_F(CrtcTest, RegisterWriteRules) {
  struct Case {
    u32 offset;
    u8 value;
    u8 stored;
    u32 timing_changed;
  };
  // In order: some rows depend on the ones before them.
  const Case cases[] = {
      {0x00, 0xFF, 0x00, 0}, {0x01, 0x89, 0x89, 0}, {0x01, 0x8A, 0x8A, 1},  // R00
      {0x06, 0xFF, 0x00, 0}, {0x07, 0x7D, 0x7D, 1},                         // R03
      {0x08, 0xFE, 0x02, 0}, {0x08, 0xFF, 0x03, 1}, {0x09, 0x37, 0x37, 0},  // R04
      {0x0E, 0x01, 0x01, 1},                                                // R07 high
      {0x10, 0xFF, 0x00, 0}, {0x11, 0x1C, 0x1C, 1},                         // R08
      {0x12, 0xFF, 0x03, 0}, {0x13, 0xFF, 0xFF, 0},                         // R09
      {0x14, 0xFF, 0x03, 0}, {0x1A, 0xFF, 0x03, 0}, {0x1B, 0xFF, 0xFF, 0},  // R10, R13
      {0x1C, 0xFF, 0x01, 0}, {0x26, 0xFF, 0x01, 0}, {0x27, 0xFF, 0xFF, 0},  // R14, R19
      {0x28, 0xFF, 0xFF, 0}, {0x29, 0x16, 0x16, 0}, {0x29, 0x15, 0x15, 1},  // R20
      {0x2A, 0xFF, 0xFF, 0}, {0x2C, 0x12, 0x12, 0}, {0x2F, 0xFF, 0xFF, 0},  // R21-R23
  };
  for (const Case& c : cases) {
    t().timing_changed = 0;
    bus_write8(m->bus, CRTC + c.offset, c.value);
    EXPECT_EQ(v()->crtc_regs[c.offset], c.stored) << std::hex << c.offset << " <- " << int(c.value);
    EXPECT_EQ(t().timing_changed, c.timing_changed) << std::hex << c.offset << " <- " << int(c.value);
  }
  u8 before[48];
  std::memcpy(before, v()->crtc_regs, 48);
  bus_write8(m->bus, CRTC + 0x30, 0x55);
  bus_write8(m->bus, CRTC + 0x3F, 0x55);
  bus_write8(m->bus, CRTC + 0x400, 0x55);
  bus_write8(m->bus, CRTC + 0x480, 0x55);
  EXPECT_EQ(std::memcmp(before, v()->crtc_regs, 48), 0);
  EXPECT_EQ(m->crtc->op.op_latch, 0u) << "even operation-port offsets ignore writes";
  // The 64-byte block repeats through 0x000-0x3FF, and the 2 KB block through the page.
  bus_write8(m->bus, CRTC + 0x40 + 0x2F, 0x11);
  EXPECT_EQ(v()->crtc_regs[0x2F], 0x11);
  bus_write8(m->bus, CRTC + 0x1800 + 0x2F, 0x22);
  EXPECT_EQ(v()->crtc_regs[0x2F], 0x22);
}

TEST_F(CrtcTest, RegisterReads) {
  bus_write16(m->bus, CRTC + 0x2A, 0x0133);
  struct Case {
    u32 offset;
    u8 read;
  };
  const Case cases[] = {
      {0x28, 0x00},  {0x29, 0x16},  {0x2A, 0x01},  {0x2B, 0x33}, {0x00, 0x00},   {0x01, 0x00},
      {0x2F, 0x00},  {0x30, 0xFF},  {0x3F, 0xFF},  {0x69, 0x16}, {0x829, 0x16},  {0x400, 0xFF},
      {0x47F, 0xFF}, {0x480, 0x00}, {0x481, 0x00}, {0x4FF, 0x00}, {0x500, 0xFF}, {0x7FF, 0xFF},
  };
  for (const Case& c : cases) EXPECT_EQ(bus_read8(m->bus, CRTC + c.offset), c.read) << std::hex << c.offset;
}

TEST_F(CrtcTest, RasterIrqLineFollowsR09AtOnce) {
  reg(9, 0x0123);
  EXPECT_EQ(t().raster_irq_line, 0x123u);
  bus_write8(m->bus, CRTC + 0x12, 0xFF);
  EXPECT_EQ(t().raster_irq_line, 0x323u);
  bus_write8(m->bus, CRTC + 0x13, 0x05);
  EXPECT_EQ(t().raster_irq_line, 0x305u);
}

TEST_F(CrtcTest, DisplayWidenedUntilTheFrameEnds) {
  set_mode(SCREEN_768_512, 34776000);
  t().display_widened = 0;
  restart(34776000);
  EXPECT_EQ(t().display_widened, 0u) << "same display";
  reg(2, 40);
  reg(3, 100);
  restart(34776000);
  EXPECT_EQ(t().display_widened, 0u) << "narrowed on both sides: 360-840 inside 264-1032";
  reg(2, 28);
  restart(34776000);
  EXPECT_EQ(t().display_widened, 1u) << "the start moved left";
  run_to_dot(553.5 * 1104);
  EXPECT_EQ(t().display_widened, 0u);
  reg(3, 124);
  restart(34776000);
  EXPECT_EQ(t().display_widened, 1u) << "the end moved right";
}

TEST_F(CrtcTest, FastClearAtTheNextDisplayStart) {
  set_mode(SCREEN_256_256_31K, 11592000);
  reg(12, 0x1C0);  // page 0 X scroll 448
  reg(13, 0x1F0);  // Y scroll 496
  reg(21, 0x0005);  // pages 0 and 2
  for (u16& w : v()->gvram) w = 0xFFFF;
  bus_write8(m->bus, OPERATION_PORT, 0x02);
  EXPECT_EQ(m->crtc->op.fast_clear, 1u);
  EXPECT_EQ(bus_read8(m->bus, OPERATION_PORT), 0x00);
  run_to_dot(40.5 * 368);
  EXPECT_EQ(v()->gvram[0], 0xFFFF) << "nothing before the display starts";
  run_to_dot(41.5 * 368);
  EXPECT_EQ(m->crtc->op.fast_clear, 2u);
  EXPECT_EQ(bus_read8(m->bus, OPERATION_PORT), 0x02);
  // 256 x 256 words from (448, 496), wrapping at 512: columns 448-511 and 0-191, rows 496-511 and 0-239.
  auto word = [&](u32 row, u32 col) { return v()->gvram[row * 512 + col]; };
  EXPECT_EQ(word(496, 448), 0xF0F0);
  EXPECT_EQ(word(511, 511), 0xF0F0);
  EXPECT_EQ(word(0, 0), 0xF0F0);
  EXPECT_EQ(word(239, 191), 0xF0F0);
  EXPECT_EQ(word(240, 0), 0xFFFF);
  EXPECT_EQ(word(0, 192), 0xFFFF);
  EXPECT_EQ(word(495, 448), 0xFFFF);
  EXPECT_EQ(word(496, 447), 0xFFFF);
  u32 cleared = 0;
  for (u16 w : v()->gvram) cleared += w == 0xF0F0;
  EXPECT_EQ(cleared, 256u * 256u);
  bus_write8(m->bus, OPERATION_PORT, 0x02);
  EXPECT_EQ(m->crtc->op.fast_clear, 2u) << "a request while clearing changes nothing";
  v()->gvram[0] = 0xFFFF;
  run_to_dot(553.5 * 368);
  EXPECT_EQ(m->crtc->op.fast_clear, 0u);
  EXPECT_EQ(bus_read8(m->bus, OPERATION_PORT), 0x00);
  EXPECT_EQ(v()->gvram[0], 0xFFFF) << "the clear happens once";
  run_to_dot((568 + 41.5) * 368);
  EXPECT_EQ(v()->gvram[0], 0xFFFF);
}

TEST_F(CrtcTest, FastClearSizeFollowsTheResolution) {
  struct Case {
    u8 r20;
    u32 width, height;
  };
  const Case cases[] = {{0x10, 256, 256}, {0x11, 512, 256}, {0x12, 512, 256}, {0x14, 256, 512}, {0x16, 512, 512}};
  for (const Case& c : cases) {
    for (u16& w : v()->gvram) w = 0xFFFF;
    bus_write8(m->bus, CRTC + 0x29, c.r20);
    reg(21, 0x000F);
    bus_write8(m->bus, OPERATION_PORT, 0x02);
    t().raster = t().vdisp_start - 1;
    t().vphase = 1;
    crtc_line_event(m, 3);
    u32 cleared = 0;
    for (u16 w : v()->gvram) cleared += w == 0;
    EXPECT_EQ(cleared, c.width * c.height) << std::hex << int(c.r20);
    EXPECT_EQ(v()->gvram[(c.height - 1) * 512 + c.width - 1], 0);
    m->crtc->op.fast_clear = 0;
  }
}

TEST_F(CrtcTest, RasterCopyNowAndAtTheNextDisplayEnd) {
  set_mode(SCREEN_768_512, 34776000);
  auto plane_byte = [&](u32 plane, u32 offset) { return bus_read8(m->bus, 0xE00000 + plane * 0x20000 + offset); };
  for (u32 k = 0; k < 4; ++k)
    for (u32 i = 0; i < 512; ++i) bus_write8(m->bus, 0xE00000 + k * 0x20000 + 2 * 512 + i, u8(k * 64 + i));
  std::memset(v()->text_row_dirty, 0, sizeof v()->text_row_dirty);
  reg(21, 0x0003);  // planes 0 and 1
  reg(22, 0x0205);  // block 2 to block 5
  bus_write8(m->bus, OPERATION_PORT, 0x08);
  EXPECT_EQ(m->crtc->op.op_latch, 0x08u);
  EXPECT_EQ(bus_read8(m->bus, OPERATION_PORT), 0x08);
  for (u32 i : {0u, 1u, 255u, 511u}) {
    EXPECT_EQ(plane_byte(0, 5 * 512 + i), u8(i));
    EXPECT_EQ(plane_byte(1, 5 * 512 + i), u8(64 + i));
    EXPECT_EQ(plane_byte(2, 5 * 512 + i), 0) << "plane 2 is not selected";
  }
  EXPECT_EQ(plane_byte(0, 6 * 512), 0);
  EXPECT_EQ(v()->text_row_dirty[0], 0x00F00000u) << "rows 20-23";
  EXPECT_EQ(m->crtc->op.raster_copy_pending, 0u);

  bus_write8(m->bus, CRTC + 0x2D, 0x05);
  EXPECT_EQ(m->crtc->op.raster_copy_pending, 0u) << "an unchanged byte requests nothing";
  bus_write8(m->bus, CRTC + 0x2D, 0x06);
  EXPECT_EQ(m->crtc->op.raster_copy_pending, 1u);
  EXPECT_EQ(plane_byte(0, 6 * 512 + 1), 0) << "not before the display end";
  run_to_dot(1000);
  EXPECT_EQ(plane_byte(0, 6 * 512 + 1), 0);
  run_to_dot(1040);
  EXPECT_EQ(plane_byte(0, 6 * 512 + 1), 1);
  EXPECT_EQ(m->crtc->op.raster_copy_pending, 0u);
  EXPECT_EQ(v()->text_row_dirty[0], 0x0FF00000u) << "rows 24-27 as well";

  // Block 255 is the last four rows of a plane.
  reg(22, 0x02FF);
  EXPECT_EQ(m->crtc->op.raster_copy_pending, 1u);
  run_to_dot(1104 + 1040);
  EXPECT_EQ(plane_byte(0, 255 * 512 + 3), 3);
  EXPECT_EQ(v()->text_row_dirty[31], 0xF0000000u);

  // The latch without bit 3 stops the requests; an operation with bit 3 does nothing else.
  bus_write8(m->bus, OPERATION_PORT, 0x00);
  reg(22, 0x0207);
  EXPECT_EQ(m->crtc->op.raster_copy_pending, 0u);
  bus_write8(m->bus, OPERATION_PORT, 0x0A);
  EXPECT_EQ(plane_byte(0, 7 * 512 + 3), 3);
  EXPECT_EQ(m->crtc->op.fast_clear, 0u) << "a raster copy is all bit 3 does";
}

TEST_F(CrtcTest, RasterCopyOntoItselfOnlyClearsTheRequest) {
  std::memset(v()->text_row_dirty, 0, sizeof v()->text_row_dirty);
  reg(21, 0x000F);
  reg(22, 0x0303);
  m->crtc->op.raster_copy_pending = 1;
  crtc_raster_copy(m);
  EXPECT_EQ(m->crtc->op.raster_copy_pending, 0u);
  for (u32 w : v()->text_row_dirty) EXPECT_EQ(w, 0u);
  // Planes from R21 bits 4-7 only: no plane copied, but the rows are still marked.
  reg(21, 0x00F0);
  reg(22, 0x0001);
  crtc_raster_copy(m);
  EXPECT_EQ(v()->text_row_dirty[0], 0xF0u);
}

TEST_F(CrtcTest, SpriteOffsetsFollowTheTimingRecompute) {
  bus_write16(m->bus, 0xEB080C, 0x001C);
  bus_write16(m->bus, 0xEB080E, 0x0028);
  bus_write16(m->bus, 0xEB0810, 0x0004);
  EXPECT_EQ(v()->sprite_x_offset, -32);
  EXPECT_EQ(v()->sprite_y_offset, 0);
  reg(2, 0x0020);
  EXPECT_EQ(v()->sprite_x_offset, -32) << "register writes alone do not move sprites";
  crtc_recompute_timing(m);
  EXPECT_EQ(v()->sprite_x_offset, (28 - 32) * 8 - 32);
}

TEST_F(CrtcTest, MfpInputsOverAFrame) {
  set_mode(SCREEN_768_512, 34776000);
  reg(9, 100);
  struct Sample {
    f64 dot;  // since the frame started; a line is 1104 dots
    u8 hblank, raster_irq, vdisp;
  };
  const Sample samples[] = {
      {10 * 1104 + 600, 0, 1, 1},    // MFP reset value for input 4 still stands: no edge yet
      {10 * 1104 + 1040, 1, 1, 1},   // horizontal blank after the display end
      {11 * 1104 + 300, 0, 1, 1},
      {99 * 1104 + 1040, 1, 1, 1},
      {100 * 1104 + 600, 0, 1, 1},
      {100 * 1104 + 1040, 1, 0, 1},  // raster 100: low from its display end ...
      {101 * 1104 + 10, 1, 1, 1},    // ... to its line end
      {101 * 1104 + 300, 0, 1, 1},
      {553 * 1104 + 10, 1, 1, 0},    // vertical display over
      {600 * 1104 + 300, 0, 1, 0},
      {(568 + 100) * 1104 + 1040, 1, 0, 1},
  };
  for (const Sample& s : samples) {
    run_to_dot(s.dot);
    u8 g = gpdr();
    EXPECT_EQ((g >> 7) & 1, s.hblank) << s.dot;
    EXPECT_EQ((g >> 6) & 1, s.raster_irq) << s.dot;
    EXPECT_EQ((g >> 4) & 1, s.vdisp) << s.dot;
  }
}

// Channels 0 and 2 copying RAM to RAM one byte per call (auto-request at the limited rate), so
// that their counters count the turns the line events give them.
struct DmaTurnsTest : CrtcTest {
  static constexpr u32 DMAC = 0xE84000;
  static constexpr u16 UNITS = 1000;

  void start(u32 channel) {
    u32 base = DMAC + channel * 0x40;
    for (u32 i = 0; i < UNITS; ++i) bus_write8(m->bus, 0x10000 + channel * 0x1000 + i, u8(i * 3 + 1));
    bus_write8(m->bus, base + 0x04, 0x08);  // DCR: 16-bit port, so both addresses step by one
    bus_write8(m->bus, base + 0x05, 0x00);  // OCR: memory to device, bytes, auto-request
    bus_write8(m->bus, base + 0x06, 0x05);  // SCR: both addresses count up
    bus_write16(m->bus, base + 0x0A, UNITS);
    bus_write32(m->bus, base + 0x0C, 0x10000 + channel * 0x1000);
    bus_write32(m->bus, base + 0x14, 0x40000 + channel * 0x1000);
    bus_write8(m->bus, base + 0x07, 0x80);  // CCR: start, which moves the first unit
  }

  u32 left(u32 channel) { return bus_read16(m->bus, DMAC + channel * 0x40 + 0x0A); }
};

TEST_F(DmaTurnsTest, FloppyChannelTwiceALineOthersAtEveryEvent) {
  set_mode(SCREEN_768_512, 34776000);
  start(0);
  start(2);
  EXPECT_EQ(left(0), UNITS - 1u);
  // 100 whole lines and the display start of the next: channel 0 at 2 × 100 + 1 events, channel 2 at 3 × 100 + 1.
  run_to_dot(100 * 1104 + 600);
  EXPECT_EQ(left(0), UNITS - 1u - 201u);
  EXPECT_EQ(left(2), UNITS - 1u - 301u);
  run_to_dot(100 * 1104 + 1040);
  EXPECT_EQ(left(0), UNITS - 1u - 201u) << "not at the display end";
  EXPECT_EQ(left(2), UNITS - 1u - 302u);
  EXPECT_EQ(bus_read8(m->bus, 0x40000 + 201), u8(201 * 3 + 1)) << "the 202nd byte arrived";
  EXPECT_EQ(bus_read8(m->bus, 0x40000 + 202), 0);
}

TEST_F(DmaTurnsTest, FastFloppyEmptiesChannelZeroAtOneEvent) {
  set_mode(SCREEN_768_512, 34776000);
  m->fast_fdd = 1;
  start(0);
  start(2);
  run_to_dot(300);
  EXPECT_EQ(left(0), 0u) << "repeated until the channel has nothing more";
  EXPECT_EQ(left(2), UNITS - 2u) << "the other channels keep one turn per event";
}

// The composed rows a frame writes tell which picture lines were rendered at which display end.
struct RenderedLinesTest : CrtcTest {
  static constexpr u16 MARK = 0x5A5A;
  static constexpr u16 TEXT = 0x1234;

  bool rendered(u32 row) { return m->renderer->picture[row * COMPOSED_WIDTH] == TEXT; }

  void clear_picture() {
    for (u32 i = 0; i < COMPOSED_WIDTH * COMPOSED_HEIGHT; ++i) m->renderer->picture[i] = MARK;
  }

  // Text on, text colour 0 = TEXT: every rendered line comes out in that colour.
  void SetUp() override {
    CrtcTest::SetUp();
    bus_write16(m->bus, 0xE82200, TEXT);
    bus_write16(m->bus, 0xE82600, 0x0020);
  }
};

TEST_F(RenderedLinesTest, EachScanModeRendersItsLines) {
  struct Case {
    Mode mode;
    f64 clock;
    u32 htotal, hdisp_end, vdisp_start;
    u32 display_raster;  // raster d of the display, at whose end we look
    std::vector<u32> rendered, not_rendered;
  };
  const std::vector<Case> cases = {
      {SCREEN_768_512, 34776000, 1104, 1032, 41, 5, {5}, {6}},
      {SCREEN_512_512_15K, 9716000, 608, 592, 17, 0, {0, 1}, {2}},
      {SCREEN_512_512_15K, 9716000, 608, 592, 17, 3, {6, 7}, {8}},
      {SCREEN_256_256_31K, 11592000, 368, 344, 41, 0, {}, {0}},  // even rasters render nothing
      {SCREEN_256_256_31K, 11592000, 368, 344, 41, 1, {0}, {1}},
      {SCREEN_256_256_31K, 11592000, 368, 344, 41, 7, {3}, {4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode.name);
    SCOPED_TRACE(c.display_raster);
    set_mode(c.mode, c.clock);
    clear_picture();
    f64 line = c.vdisp_start + c.display_raster;
    run_to_dot(line * c.htotal + c.hdisp_end - 8);
    for (u32 r : c.rendered) EXPECT_FALSE(rendered(r)) << r << " before the display end";
    run_to_dot(line * c.htotal + c.hdisp_end + 8);
    for (u32 r : c.rendered) EXPECT_TRUE(rendered(r)) << r;
    for (u32 r : c.not_rendered) EXPECT_FALSE(rendered(r)) << r;
  }
}

TEST_F(RenderedLinesTest, NoLinesOutsideTheVerticalDisplay) {
  set_mode(SCREEN_768_512, 34776000);
  clear_picture();
  run_to_dot(40.9 * 1104);
  for (u32 r = 0; r < COMPOSED_HEIGHT; ++r) ASSERT_FALSE(rendered(r)) << r;
  run_to_dot(553.5 * 1104);
  for (u32 r = 0; r < COMPOSED_HEIGHT; ++r) ASSERT_TRUE(rendered(r)) << r;
  EXPECT_EQ(m->frame->delivered, 1);
}

}  // namespace
