// The open boot ROM's drawing speed: a boot sector makes runs of _LINE (256 x 128 dots), _BOX
// (100 x 100), _FILL (64 x 64) and _SYMBOL (seven 8 x 16 characters) at each processor clock. The
// figures are calls per emulated second, from the ROM's own 10 ms ticks; the benchmark's time is
// what the host needs to emulate the runs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/machine.h"

namespace {

constexpr u32 TICKS = 0xFFC0, DONE = 0xFFF0;
constexpr u32 DONE_MARK = 0x444F4E45;
constexpr int MAX_FRAMES = 60 * 120;

// As the boot sector's table: the counter's name and the calls in the run.
constexpr struct {
  const char* name;
  u32 calls;
} RUNS[] = {{"_LINE/emulated s", 400}, {"_BOX/emulated s", 400}, {"_FILL/emulated s", 200}, {"_SYMBOL/emulated s", 200}};

std::vector<u8> file_bytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

u32 peek32(const Machine* m, u32 a) {
  u32 v = 0;
  for (u32 n = 0; n < 4; ++n) v = v << 8 | m->ram[(a + n) ^ 1];
  return v;
}

void BM_DrawingCalls(benchmark::State& state) {
  const std::vector<u8> ipl = file_bytes(OPENIPL_FILE), cgrom = file_bytes(CGROM_FILE), program = file_bytes(GRAPHIC_BENCH_FILE);
  if (ipl.size() != IPL_SIZE || cgrom.size() != CGROM_SIZE || program.empty())
    return state.SkipWithError("the ROM images or the benchmark's boot sector are missing");
  std::vector<u8> disk(FDD_PLAIN_SIZE, 0xE5);
  std::copy(program.begin(), program.end(), disk.begin());
  f64 seconds[std::size(RUNS)] = {};
  for (auto _ : state) {
    Machine* m = machine_create(ipl.data(), cgrom.data());
    if (!m) return state.SkipWithError("machine_create failed");
    machine_set_cpu_clock(m, u32(state.range(0)));
    fdd_insert(m->fdd, 0, disk.data(), u32(disk.size()), FDD_PLAIN, 1);
    int frames = 0;
    while (peek32(m, DONE) != DONE_MARK && frames++ < MAX_FRAMES) machine_run_frame(m, 1.0 / 60);
    if (peek32(m, DONE) != DONE_MARK) {
      machine_destroy(m);
      return state.SkipWithError("the benchmark's boot sector did not finish");
    }
    for (u32 n = 0; n < std::size(RUNS); ++n) seconds[n] = f64(peek32(m, TICKS + 8 * n + 4) - peek32(m, TICKS + 8 * n)) / 100;
    machine_destroy(m);
  }
  for (u32 n = 0; n < std::size(RUNS); ++n) state.counters[RUNS[n].name] = seconds[n] > 0 ? RUNS[n].calls / seconds[n] : 0;
}

}  // namespace

// The processor at 10 MHz and at 16.7 MHz.
BENCHMARK(BM_DrawingCalls)->Arg(CPU_CLOCKS[0])->Arg(CPU_CLOCKS[1])->Unit(benchmark::kMillisecond)->Iterations(1);
