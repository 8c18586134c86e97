// Saving and loading a whole state file: 12 MB of main memory, the video state, the picture and
// a floppy image, about 17 MB, through the host's file functions.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "core/machine.h"
#include "host/save_state.h"
#include "tests/support/program_ipl.h"

namespace {

namespace fs = std::filesystem;

// The processor idles in a BRA.S to itself.
Machine* busy_machine() {
  // 0x60 0xFE is a BRA.S with displacement -2, which lands on the instruction itself.
  const std::vector<u8> ipl = program_ipl({0x60, 0xFE}), cgrom(CGROM_SIZE, 0x00);
  Machine* m = machine_create(ipl.data(), cgrom.data());
  if (!m) return nullptr;
  u32 x = 1;
  // The top byte is used because the low bits of a generator modulo 2^32 have short periods: the
  // lowest byte would repeat after at most 256 values.
  for (u8& b : m->ram) b = u8((x = x * 1664525u + 1013904223u) >> 24);
  std::vector<u8> disk(FDD_PLAIN_SIZE);
  for (size_t i = 0; i < disk.size(); ++i) disk[i] = u8(i * 7);
  fdd_insert(m->fdd, 0, disk.data(), u32(disk.size()), FDD_PLAIN, 0);
  machine_run_frame(m, 1.0 / 60);
  return m;
}

fs::path bench_file() { return fs::temp_directory_path() / "pelkora-state-bench.sav"; }

void BM_SaveStateFile(benchmark::State& state) {
  Machine* m = busy_machine();
  if (!m) return state.SkipWithError("machine_create failed");
  for (auto _ : state)
    if (state_save_file(m, bench_file(), {}).result != StateResult::done) state.SkipWithError("save failed");
  // Every pass writes to the same path, so the size of the file left there stands for each save.
  state.SetBytesProcessed(i64(state.iterations()) * i64(fs::file_size(bench_file())));
  machine_destroy(m);
}

void BM_LoadStateFile(benchmark::State& state) {
  Machine* m = busy_machine();
  if (!m) return state.SkipWithError("machine_create failed");
  // The file is written once, ahead of the loop, so only loading is timed. It goes back into the
  // machine that saved it.
  if (state_save_file(m, bench_file(), {}).result != StateResult::done) return state.SkipWithError("save failed");
  StateDiskPaths paths;
  for (auto _ : state)
    if (state_load_file(m, bench_file(), &paths).result != StateResult::done) state.SkipWithError("load failed");
  // The size has to be read before the file is removed, since file_size throws when there is no
  // file.
  state.SetBytesProcessed(i64(state.iterations()) * i64(fs::file_size(bench_file())));
  fs::remove(bench_file());
  machine_destroy(m);
}

}  // namespace

BENCHMARK(BM_SaveStateFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadStateFile)->Unit(benchmark::kMillisecond);
