// The open boot ROM's console speed: a boot sector prints directory lines through _B_PUTC, with
// wrapping never and scrolling on every line once the screen is full, at each processor clock. The figure is characters
// per emulated second, from the ROM's own 10 ms ticks; the benchmark's time is what the host
// needs to emulate one such run.

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/machine.h"

namespace {

constexpr u32 TICKS_BEFORE = 0xFFE0, TICKS_AFTER = 0xFFE4, DONE = 0xFFF0;
constexpr u32 DONE_MARK = 0x444F4E45;
constexpr u32 LINES = 400;
constexpr u32 LINE_BYTES = 70;
constexpr int MAX_FRAMES = 60 * 120;

std::vector<u8> file_bytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

u32 peek32(const Machine* m, u32 a) {
  u32 v = 0;
  for (u32 n = 0; n < 4; ++n) v = v << 8 | m->ram[(a + n) ^ 1];
  return v;
}

void BM_PutcDirectoryLines(benchmark::State& state) {
  const std::vector<u8> ipl = file_bytes(OPENIPL_FILE), cgrom = file_bytes(CGROM_FILE), program = file_bytes(CONSOLE_BENCH_FILE);
  if (ipl.size() != IPL_SIZE || cgrom.size() != CGROM_SIZE || program.empty())
    return state.SkipWithError("the ROM images or the benchmark's boot sector are missing");
  std::vector<u8> disk(FDD_PLAIN_SIZE, 0xE5);
  std::copy(program.begin(), program.end(), disk.begin());
  f64 seconds = 0;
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
    seconds = f64(peek32(m, TICKS_AFTER) - peek32(m, TICKS_BEFORE)) / 100;
    machine_destroy(m);
  }
  state.counters["emulated s"] = seconds;
  state.counters["chars/emulated s"] = seconds > 0 ? f64(LINES * LINE_BYTES) / seconds : 0;
}

}  // namespace

// The processor at 10 MHz and at 16.7 MHz.
BENCHMARK(BM_PutcDirectoryLines)->Arg(CPU_CLOCKS[0])->Arg(CPU_CLOCKS[1])->Unit(benchmark::kMillisecond)->Iterations(3);
