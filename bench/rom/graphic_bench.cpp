// The open boot ROM's drawing speed: a boot sector makes runs of _LINE (256 x 128 dots), _BOX
// (100 x 100), _FILL (64 x 64) and _SYMBOL (seven 8 x 16 characters) at each processor clock. The
// figures are calls per emulated second, from the ROM's own 10 ms ticks; the benchmark's time is
// what the host needs to emulate the runs.

#include "boot_sector_bench.h"

namespace {

constexpr u32 TICKS = 0xFFC0;

// As the boot sector's table: the counter's name and the calls in the run.
constexpr struct {
  const char* name;
  u32 calls;
} RUNS[] = {{"_LINE/emulated s", 400}, {"_BOX/emulated s", 400}, {"_FILL/emulated s", 200}, {"_SYMBOL/emulated s", 200}};

void BM_DrawingCalls(benchmark::State& state) {
  f64 seconds[std::size(RUNS)] = {};
  boot_sector_bench::run(state, GRAPHIC_BENCH_FILE, [&](const Machine* m) {
    for (u32 n = 0; n < std::size(RUNS); ++n)
      seconds[n] = f64(boot_sector_bench::peek32(m, TICKS + 8 * n + 4) - boot_sector_bench::peek32(m, TICKS + 8 * n)) / 100;
  });
  for (u32 n = 0; n < std::size(RUNS); ++n) state.counters[RUNS[n].name] = seconds[n] > 0 ? RUNS[n].calls / seconds[n] : 0;
}

}  // namespace

// The processor at 10 MHz and at 16.7 MHz.
BENCHMARK(BM_DrawingCalls)->Arg(CPU_CLOCKS[0])->Arg(CPU_CLOCKS[1])->Unit(benchmark::kMillisecond)->Iterations(1);
