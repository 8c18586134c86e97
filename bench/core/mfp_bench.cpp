// What a whole emulated frame costs with timer A counting every microsecond, next to an idle one.

#include <benchmark/benchmark.h>

#include <vector>

#include "core/machine.h"

namespace {

constexpr u32 RESET_PC = 0xFF0100;

// ROM images in file byte order. The reset program counter points at a BRA.S to itself, so a
// running processor idles there with interrupts masked.
Machine* idle_machine() {
  std::vector<u8> ipl(IPL_SIZE, 0xFF), cgrom(CGROM_SIZE, 0x00);
  const u32 vectors = 0xFF0000 - 0xFE0000;
  const u8 reset[8] = {0x00, 0x00, 0x20, 0x00, u8(RESET_PC >> 24), u8(RESET_PC >> 16), u8(RESET_PC >> 8), u8(RESET_PC)};
  for (u32 i = 0; i < 8; ++i) ipl[vectors + i] = reset[i];
  ipl[RESET_PC - 0xFE0000] = 0x60;
  ipl[RESET_PC - 0xFE0000 + 1] = 0xFE;
  return machine_create(ipl.data(), cgrom.data());
}

void run_frames(benchmark::State& state, Machine* m) {
  for (auto _ : state) benchmark::DoNotOptimize(machine_run_frame(m, 1.0 / 60));
  state.counters["frames/s"] = benchmark::Counter(f64(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_IdleFrame(benchmark::State& state) {
  Machine* m = idle_machine();
  if (!m) return state.SkipWithError("machine_create failed");
  run_frames(state, m);
  machine_destroy(m);
}

void BM_FrameWithTimerAAtPrescale4(benchmark::State& state) {
  Machine* m = idle_machine();
  if (!m) return state.SkipWithError("machine_create failed");
  bus_write8(m->bus, 0xE88017, 0x40);  // VR: vectors 0x40-0x4F, as a boot ROM sets them
  bus_write8(m->bus, 0xE88007, 0x38);  // IERA: timer A and the receiver's two channels
  bus_write8(m->bus, 0xE88013, 0x38);  // IMRA
  bus_write8(m->bus, 0xE8801F, 0x00);  // TADR: 256 counts per interrupt
  bus_write8(m->bus, 0xE88019, 0x01);  // TACR: prescale 4, one count per microsecond
  run_frames(state, m);
  machine_destroy(m);
}

}  // namespace

BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameWithTimerAAtPrescale4)->Unit(benchmark::kMicrosecond);
