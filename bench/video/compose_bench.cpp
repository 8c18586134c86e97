// Composing whole frames at 768 x 512, 31 kHz: every layer on, then the frame buffer conversion.
// The goal is a tenth of the emulated frame (1 / 55.46 Hz / 10, about 1.8 ms). Every layer holds
// random data, so nearly every pixel of every layer is opaque and every tile flips its own way.
// The conversion alone is measured on a picture that stays as it is and on one whose every row
// changes from frame to frame (random colours; a change at each row's end, or in every pixel).

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/bus.h"
#include "core/machine.h"
#include "core/render.h"

namespace {

struct LoadedMachine {
  std::vector<u8> ipl = std::vector<u8>(IPL_SIZE);
  std::vector<u8> cgrom = std::vector<u8>(CGROM_SIZE);
  Machine* m = nullptr;
  VideoState* v = nullptr;

  // vc_r0 picks the colour mode, vc_r1 the priorities; `scrolled` sets the four graphic planes apart.
  LoadedMachine(u16 vc_r0, u16 vc_r1, bool scrolled) {
    m = machine_create(ipl.data(), cgrom.data());
    v = m->video;
    std::mt19937 rng(68000);
    auto byte = [&] { return u8(rng()); };

    v->disp_width = 768;
    v->disp_height = 512;
    frame_buffer_fit(m->frame, v);
    v->contrast = 15;
    for (u8& b : v->tvram) b = byte();
    for (u16& w : v->gvram) w = u16(rng());
    for (u16& c : v->palette) c = u16(rng());
    for (u32& d : v->text_row_dirty) d = ~0u;
    v->text_palette_dirty = 1;

    auto crtc = [&](u32 n, u16 value) {
      v->crtc_regs[2 * n] = u8(value >> 8);
      v->crtc_regs[2 * n + 1] = u8(value);
    };
    crtc(10, 3);
    crtc(11, 5);
    for (u32 p = 0; p < 4; ++p) {
      crtc(12 + 2 * p, scrolled ? u16(37 * p + 1) : 0);
      crtc(13 + 2 * p, scrolled ? u16(101 * p) : 0);
    }

    // Both 8 x 8 BG planes with random maps and patterns, 128 sprites spread over the screen.
    u8* sprites = v->sprite_mem;
    for (u32 a = 0x8000; a < 0x10000; ++a) sprites[a] = byte();
    auto word = [&](u32 address, u16 w) { bus_store_word(sprites + (address & 0xFFFE), w); };
    for (u32 i = 0; i < 128; ++i) {
      word(0xEB0000 + 8 * i, u16(16 + rng() % 768));
      word(0xEB0002 + 8 * i, u16(16 + rng() % 512));
      word(0xEB0004 + 8 * i, u16(rng() & 0xCFFF));
      word(0xEB0006 + 8 * i, u16(1 + rng() % 3));
    }
    word(0xEB0800, 5);
    word(0xEB0802, 9);
    word(0xEB0804, 300);
    word(0xEB0806, 200);
    word(0xEB0808, 0x0209);
    word(0xEB0810, 0x0000);

    // All pages and layers on.
    v->vc_r0 = vc_r0;
    v->vc_r1 = vc_r1;
    v->vc_r2 = 0x006F;
    video_select_mixer(v);
  }
  ~LoadedMachine() { machine_destroy(m); }

  void frame() {
    for (u32 line = 0; line < 512; ++line) render_line(v, line);
    frame_deliver(m);
  }
};

// Graphics between text (front) and sprites, or between sprites (front) and text.
constexpr u16 TEXT_FRONT = 0x21E4;
constexpr u16 TEXT_BACK = 0x0DE4;

void run_frames(benchmark::State& state, u16 vc_r0, u16 vc_r1, bool scrolled, bool text_rewritten) {
  LoadedMachine lm(vc_r0, vc_r1, scrolled);
  for (auto _ : state) {
    if (text_rewritten)
      for (u32& d : lm.v->text_row_dirty) d = ~0u;
    lm.frame();
    benchmark::DoNotOptimize(lm.m->frame->pixels[0]);
  }
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FourPagesTextBgSprites(benchmark::State& state) { run_frames(state, 0, TEXT_FRONT, true, false); }
void BM_FourPagesTextBehindSprites(benchmark::State& state) { run_frames(state, 0, TEXT_BACK, true, false); }
void BM_FourPagesTextRewrittenEveryFrame(benchmark::State& state) { run_frames(state, 0, TEXT_FRONT, true, true); }
void BM_Colour65536TextBgSprites(benchmark::State& state) { run_frames(state, 3, TEXT_FRONT, false, false); }
void BM_Colour65536PlanesScrolledApart(benchmark::State& state) { run_frames(state, 3, TEXT_FRONT, true, false); }

void BM_FrameDeliverOnly(benchmark::State& state) {
  LoadedMachine lm(0, TEXT_FRONT, false);
  for (auto _ : state) {
    frame_deliver(lm.m);
    benchmark::DoNotOptimize(lm.m->frame->pixels[0]);
  }
}

void deliver_changed(benchmark::State& state, u32 changed_per_row) {
  LoadedMachine lm(0, TEXT_FRONT, false);
  std::mt19937 rng(1);
  u16* picture = lm.m->renderer->picture;
  for (u32 i = 0; i < COMPOSED_WIDTH * COMPOSED_HEIGHT; ++i) picture[i] = u16(rng());
  for (auto _ : state) {
    for (u32 y = 0; y < COMPOSED_HEIGHT; ++y)
      for (u32 x = COMPOSED_WIDTH - changed_per_row; x < COMPOSED_WIDTH; ++x) picture[y * COMPOSED_WIDTH + x] ^= 0x0040;
    frame_deliver(lm.m);
    benchmark::DoNotOptimize(lm.m->frame->pixels[0]);
  }
}

void BM_FrameDeliverEveryRowChanged(benchmark::State& state) { deliver_changed(state, 1); }
void BM_FrameDeliverEveryPixelChanged(benchmark::State& state) { deliver_changed(state, COMPOSED_WIDTH); }

BENCHMARK(BM_FourPagesTextBgSprites)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FourPagesTextBehindSprites)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FourPagesTextRewrittenEveryFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Colour65536TextBgSprites)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Colour65536PlanesScrolledApart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameDeliverOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameDeliverEveryRowChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameDeliverEveryPixelChanged)->Unit(benchmark::kMillisecond);

}  // namespace
