// The open boot ROM's console speed: a boot sector prints directory lines through _B_PUTC, with
// wrapping never and scrolling on every line once the screen is full, at each processor clock. The figure is characters
// per emulated second, from the ROM's own 10 ms ticks; the benchmark's time is what the host
// needs to emulate one such run.

#include "boot_sector_bench.h"

namespace {

constexpr u32 TICKS_BEFORE = 0xFFE0, TICKS_AFTER = 0xFFE4;
constexpr u32 LINES = 400;
constexpr u32 LINE_BYTES = 70;

void BM_PutcDirectoryLines(benchmark::State& state) {
  f64 seconds = 0;
  boot_sector_bench::run(state, CONSOLE_BENCH_FILE, [&](const Machine* m) {
    seconds = f64(boot_sector_bench::peek32(m, TICKS_AFTER) - boot_sector_bench::peek32(m, TICKS_BEFORE)) / 100;
  });
  state.counters["emulated s"] = seconds;
  state.counters["chars/emulated s"] = seconds > 0 ? f64(LINES * LINE_BYTES) / seconds : 0;
}

}  // namespace

// The processor at 10 MHz and at 16.7 MHz.
BENCHMARK(BM_PutcDirectoryLines)->Arg(CPU_CLOCKS[0])->Arg(CPU_CLOCKS[1])->Unit(benchmark::kMillisecond)->Iterations(3);
