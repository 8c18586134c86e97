#include <benchmark/benchmark.h>

#include <vector>

#include "ym2151.h"

namespace {

// All eight channels keyed with four operators each, vibrato and tremolo running.
FmChip* busy_chip() {
  FmChip* c = fm_create(4000000, 48000);
  fm_write(c, 0x18, 0xC8);
  fm_write(c, 0x19, 0x80 | 40);
  fm_write(c, 0x19, 30);
  fm_write(c, 0x1B, 2);
  for (int ch = 0; ch < 8; ++ch) {
    fm_write(c, static_cast<uint8_t>(0x20 + ch), static_cast<uint8_t>(0xC0 | 5 << 3 | ch));
    fm_write(c, static_cast<uint8_t>(0x28 + ch), static_cast<uint8_t>(0x30 + ch * 8));
    fm_write(c, static_cast<uint8_t>(0x38 + ch), 0x33);
    for (int op = 0; op < 4; ++op) {
      const auto slot = static_cast<uint8_t>(op * 8 + ch);
      fm_write(c, 0x40 + slot, static_cast<uint8_t>(1 + op));
      fm_write(c, 0x60 + slot, static_cast<uint8_t>(op == 3 ? 0 : 30));
      fm_write(c, 0x80 + slot, 31);
      fm_write(c, 0xA0 + slot, 0x80 | 4);
      fm_write(c, 0xC0 + slot, 2);
      fm_write(c, 0xE0 + slot, 0x2F);
    }
    fm_write(c, 0x08, static_cast<uint8_t>(0x78 | ch));
  }
  return c;
}

// Sixty video frames of sound per iteration; the chip is destroyed at the end.
void mix_one_second(benchmark::State& state, FmChip* c) {
  std::vector<FmFrame> buf(800);
  for (auto _ : state) {
    for (int frame = 0; frame < 60; ++frame) fm_mix(c, buf.data(), 800);
    benchmark::DoNotOptimize(buf.data());
  }
  state.counters["x_realtime"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
  fm_destroy(c);
}

void BM_FmOneSecondAt48k(benchmark::State& state) { mix_one_second(state, busy_chip()); }
BENCHMARK(BM_FmOneSecondAt48k)->Unit(benchmark::kMillisecond);

// Every voice released to silence, vibrato still running: what a machine pays while nothing plays.
void BM_FmSilentOneSecondAt48k(benchmark::State& state) {
  FmChip* c = busy_chip();
  for (int ch = 0; ch < 8; ++ch) fm_write(c, 0x08, static_cast<uint8_t>(ch));
  std::vector<FmFrame> buf(48000);
  fm_mix(c, buf.data(), 48000);
  mix_one_second(state, c);
}
BENCHMARK(BM_FmSilentOneSecondAt48k)->Unit(benchmark::kMillisecond);

}  // namespace
