// Taking an in-memory snapshot and restoring it, one frame apart as rewind takes them: on the CPU
// workload looping in main memory, and on the open boot ROM booting our test disk; and the
// program's frames with run-ahead of 0 and 2 frames, on the same two.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/machine.h"
#include "core/snapshot.h"
#include "host/run_ahead.h"

namespace {

std::vector<u8> file_bytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The workload repeats as often as its counter at 0x10 says: for ever, here.
Machine* workload_machine() {
  std::vector<u8> data = file_bytes(PELKORA_WORKLOAD_BIN);
  if (data.size() < 0x14) return nullptr;
  data[0x10] = data[0x11] = data[0x12] = data[0x13] = 0xFF;
  const std::vector<u8> ipl(IPL_SIZE), cgrom(CGROM_SIZE);
  Machine* m = machine_create(ipl.data(), cgrom.data());
  if (!m) return nullptr;
  for (size_t i = 0; i < data.size(); ++i) m->ram[i ^ 1] = data[i];
  cpu_reset(m->cpu);
  return m;
}

Machine* test_disk_machine() {
  const std::vector<u8> ipl = file_bytes(OPENIPL_FILE), cgrom = file_bytes(CGROM_FILE), disk = file_bytes(BOOTDISK_FILE);
  if (ipl.size() != IPL_SIZE || cgrom.size() != CGROM_SIZE) return nullptr;
  Machine* m = machine_create(ipl.data(), cgrom.data());
  if (!m) return nullptr;
  fdd_insert(m->fdd, 0, disk.data(), u32(disk.size()), FDD_PLAIN, 0);
  return m;
}

// Each iteration runs a frame (untimed), takes a snapshot and restores it, as a rewind step does.
void snapshot_and_restore(benchmark::State& state, Machine* m) {
  if (!m) return state.SkipWithError("the machine could not be made");
  SnapshotStack* stack = snapshot_stack_create(m);
  std::vector<StereoFrame16> sound(MIXER_RING);
  for (int i = 0; i < 120; ++i) machine_run_frame(m, FRAME_SECONDS);
  snapshot_take(stack);
  for (auto _ : state) {
    state.PauseTiming();
    machine_run_frame(m, FRAME_SECONDS);
    mixer_pull(m->mixer, i32(m->mixer->ring_fill), sound.data());
    if (snapshot_count(stack) > 600) snapshot_drop_oldest(stack);
    state.ResumeTiming();
    if (!snapshot_take(stack) || !snapshot_restore(stack)) state.SkipWithError("snapshot failed");
  }
  state.counters["bytes_per_snapshot"] = double(snapshot_bytes(stack)) / double(snapshot_count(stack));
  snapshot_stack_destroy(stack);
  machine_destroy(m);
}

void BM_SnapshotCpuWorkload(benchmark::State& state) { snapshot_and_restore(state, workload_machine()); }
void BM_SnapshotTestDisk(benchmark::State& state) { snapshot_and_restore(state, test_disk_machine()); }

// Each iteration is one of the program's frames with run-ahead of state.range(0) frames.
void host_frames_run_ahead(benchmark::State& state, Machine* m) {
  if (!m) return state.SkipWithError("the machine could not be made");
  const u32 ahead = u32(state.range(0));
  RunAhead* run_ahead = run_ahead_create(m);
  std::vector<StereoFrame16> sound(MIXER_RING);
  for (int i = 0; i < 120; ++i) machine_run_frame(m, FRAME_SECONDS);
  for (auto _ : state) {
    machine_run_frame(m, FRAME_SECONDS);
    mixer_pull(m->mixer, 800, sound.data());
    if (ahead && !run_ahead_frames(run_ahead, nullptr, ahead, true)) state.SkipWithError("run-ahead failed");
  }
  run_ahead_destroy(run_ahead);
  machine_destroy(m);
}

void BM_RunAheadCpuWorkload(benchmark::State& state) { host_frames_run_ahead(state, workload_machine()); }
void BM_RunAheadTestDisk(benchmark::State& state) { host_frames_run_ahead(state, test_disk_machine()); }

}  // namespace

BENCHMARK(BM_SnapshotCpuWorkload)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnapshotTestDisk)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RunAheadCpuWorkload)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RunAheadTestDisk)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);
