// The core on the open boot ROM, as a front end drives it: one retro_run, a save state taken and
// loaded again (what rewind and run-ahead pay), and a frame with one frame of run-ahead; beside
// them the program's machine on the same emulated time.

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>

#include "core/machine.h"
#include "tests/libretro/frontend.h"

namespace {

// Started and past the boot, so that the start screen runs.
bool started(Frontend& f) {
  f.keep_pictures = false;
  std::string error;
  if (!f.open(LIBRETRO_CORE, error) || !f.load("")) return false;
  f.run_frames(120);
  return true;
}

void BM_RetroRun(benchmark::State& state) {
  Frontend f;
  if (!started(f)) return state.SkipWithError("the core did not start");
  for (auto _ : state) f.run();
  state.counters["fps"] = f.av.timing.fps;
}

// Each half alone (save, load) and both, as rewind and run-ahead pay them.
template <bool save, bool load>
void BM_State(benchmark::State& state) {
  Frontend f;
  if (!started(f)) return state.SkipWithError("the core did not start");
  std::vector<u8> bytes(f.serialize_size());
  if (!f.serialize(bytes.data(), bytes.size())) return state.SkipWithError("the state was refused");
  for (auto _ : state)
    if ((save && !f.serialize(bytes.data(), bytes.size())) || (load && !f.unserialize(bytes.data(), bytes.size())))
      state.SkipWithError("the state was refused");
  state.counters["bytes"] = f64(bytes.size());
}

// What RetroArch does each frame with one frame of run-ahead: the frame, a state, the frame after
// it, and the state loaded back.
void BM_FrameWithRunAhead(benchmark::State& state) {
  Frontend f;
  if (!started(f)) return state.SkipWithError("the core did not start");
  std::vector<u8> bytes(f.serialize_size());
  for (auto _ : state) {
    f.run();
    f.serialize(bytes.data(), bytes.size());
    f.run();
    f.unserialize(bytes.data(), bytes.size());
  }
}

// The program's machine on the same ROMs and the same emulated time as one retro_run.
void BM_ProgramMachineFrame(benchmark::State& state) {
  std::ifstream ipl_file(OPENIPL_FILE, std::ios::binary), cgrom_file(CGROM_FILE, std::ios::binary);
  const std::vector<u8> ipl{std::istreambuf_iterator<char>(ipl_file), {}};
  const std::vector<u8> cgrom{std::istreambuf_iterator<char>(cgrom_file), {}};
  if (ipl.size() != IPL_SIZE || cgrom.size() != CGROM_SIZE) return state.SkipWithError("no open boot ROM or CGROM.TMP");
  Machine* m = machine_create(ipl.data(), cgrom.data());
  if (!m) return state.SkipWithError("machine_create failed");
  std::vector<StereoFrame16> sound(2048);
  for (int i = 0; i < 120; ++i) machine_run_frame(m, FRAME_SECONDS);
  const f64 seconds = 1 / f64(m->crtc->timing.frame_rate);
  for (auto _ : state) {
    machine_run_frame(m, seconds);
    mixer_pull(m->mixer, i32(seconds * SAMPLE_RATE), sound.data());
  }
  machine_destroy(m);
}

}  // namespace

BENCHMARK(BM_RetroRun)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramMachineFrame)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_State, true, false)->Name("BM_Serialize")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_State, false, true)->Name("BM_Unserialize")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_State, true, true)->Name("BM_SerializeAndUnserialize")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameWithRunAhead)->Unit(benchmark::kMillisecond);
