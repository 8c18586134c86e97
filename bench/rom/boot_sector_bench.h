#pragma once
// What the open boot ROM's benchmarks share: a boot sector of theirs, run on the open ROM at the
// benchmark's processor clock (its argument) until it marks itself done.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "core/machine.h"

namespace boot_sector_bench {

constexpr u32 DONE = 0xFFF0, DONE_MARK = 0x444F4E45;
constexpr int MAX_FRAMES = 60 * 120;

inline std::vector<u8> file_bytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline u32 peek32(const Machine* m, u32 a) {
  u32 v = 0;
  for (u32 n = 0; n < 4; ++n) v = v << 8 | m->ram[(a + n) ^ 1];
  return v;
}

// Runs the boot sector of `program_file` once an iteration and hands the finished machine to
// `read`; the benchmark is skipped when a file is missing or the boot sector never finishes.
inline void run(benchmark::State& state, const char* program_file, const std::function<void(const Machine*)>& read) {
  const std::vector<u8> ipl = file_bytes(OPENIPL_FILE), cgrom = file_bytes(CGROM_FILE), program = file_bytes(program_file);
  if (ipl.size() != IPL_SIZE || cgrom.size() != CGROM_SIZE || program.empty())
    return state.SkipWithError("the ROM images or the benchmark's boot sector are missing");
  std::vector<u8> disk(FDD_PLAIN_SIZE, 0xE5);
  std::copy(program.begin(), program.end(), disk.begin());
  for (auto _ : state) {
    Machine* m = machine_create(ipl.data(), cgrom.data());
    if (!m) return state.SkipWithError("machine_create failed");
    machine_set_cpu_clock(m, u32(state.range(0)));
    fdd_insert(m->fdd, 0, disk.data(), u32(disk.size()), FDD_PLAIN, 1);
    int frames = 0;
    while (peek32(m, DONE) != DONE_MARK && frames++ < MAX_FRAMES) machine_run_frame(m, 1.0 / 60);
    const bool done = peek32(m, DONE) == DONE_MARK;
    if (done) read(m);
    machine_destroy(m);
    if (!done) return state.SkipWithError("the benchmark's boot sector did not finish");
  }
}

}  // namespace boot_sector_bench
