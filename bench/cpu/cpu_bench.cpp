// Emulated 68000 cycles per host second: the compiled workload looping in RAM and an instruction
// mix heavy in memory operands, MOVEM, MULU/DIVU and branches, on a flat memory and through the
// machine's MemoryBus, and the whole machine running the workload frame by frame as in fast
// forward (every frame drawn, and none drawn as in the runner without screenshots).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "core/cpu.h"
#include "core/machine.h"
#include "m68k.h"
#include "m68k_flat.h"

namespace {

using namespace pelkora::m68k;

std::vector<uint8_t> image(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (data.empty()) {
    std::fprintf(stderr, "missing %s\n", path);
    std::exit(1);
  }
  // The workload repeats as often as its counter at 0x10 says: for ever, here.
  if (data.size() >= 0x14) data[0x10] = data[0x11] = data[0x12] = data[0x13] = 0xFF;
  return data;
}

constexpr int kSlice = 1 << 20;

void flat(benchmark::State& state, const char* path) {
  std::vector<uint8_t> data = image(path);
  FlatMemory mem;
  mem.load(0, data.data(), data.size());
  Cpu<FlatBus> cpu;
  cpu.bus = &mem;
  cpu.pulse_reset();
  int64_t cycles = 0;
  for (auto _ : state) cycles += cpu.execute(kSlice);
  if (cpu.ctx.stopped) state.SkipWithError("the program stopped");
  state.counters["emulated_Hz"] = benchmark::Counter(double(cycles), benchmark::Counter::kIsRate);
}

// Breakpoints a debugger set where the workload never goes, looked up as the GDB stub does when
// the processor reaches a marked address.
struct Breakpoints {
  std::unique_ptr<DebugHooks> hooks{new DebugHooks{}};
  CpuCore* cpu;
  std::vector<uint32_t> at;
  uint64_t stops = 0;
  Breakpoints(CpuCore* c, int count) : cpu(c) {
    for (int i = 0; i < count; ++i) at.push_back(0xFF0000 + 0x100 * uint32_t(i));
    for (uint32_t a : at) debug_mark(*hooks, a, true);
    hooks->user = this;
    hooks->stop = [](void* user) {
      auto* b = static_cast<Breakpoints*>(user);
      b->stops += std::find(b->at.begin(), b->at.end(), cpu_register(b->cpu, 17)) != b->at.end();
    };
  }
};

void machine(benchmark::State& state, const char* path, int breakpoints = 0) {
  std::vector<uint8_t> data = image(path);
  std::vector<uint8_t> ipl(IPL_SIZE), cgrom(CGROM_SIZE);
  Machine* m = machine_create(ipl.data(), cgrom.data());
  for (std::size_t i = 0; i < data.size(); ++i) m->ram[i ^ 1] = data[i];
  cpu_reset(m->cpu);
  Breakpoints set(m->cpu, breakpoints);
  if (breakpoints) cpu_set_debug_hooks(m->cpu, set.hooks.get());
  int64_t cycles = 0;
  for (auto _ : state) cycles += cpu_run_slice(m->cpu, kSlice);
  state.counters["emulated_Hz"] = benchmark::Counter(double(cycles), benchmark::Counter::kIsRate);
  machine_destroy(m);
}

void whole_machine(benchmark::State& state, bool frames_wanted) {
  std::vector<uint8_t> data = image(PELKORA_WORKLOAD_BIN);
  std::vector<uint8_t> ipl(IPL_SIZE), cgrom(CGROM_SIZE);
  Machine* m = machine_create(ipl.data(), cgrom.data());
  for (std::size_t i = 0; i < data.size(); ++i) m->ram[i ^ 1] = data[i];
  cpu_reset(m->cpu);
  machine_set_frame_wanted(m, frames_wanted);
  std::vector<StereoFrame16> sound(SAMPLE_RATE / 60);
  int64_t cycles = 0;
  for (auto _ : state) {
    cycles += machine_run_frame(m, 1.0 / 60);
    mixer_pull(m->mixer, i32(sound.size()), sound.data());
  }
  state.counters["emulated_Hz"] = benchmark::Counter(double(cycles), benchmark::Counter::kIsRate);
  machine_destroy(m);
}

void FlatWorkload(benchmark::State& s) { flat(s, PELKORA_WORKLOAD_BIN); }
void FlatMix(benchmark::State& s) { flat(s, PELKORA_MIX_BIN); }
void MachineWorkload(benchmark::State& s) { machine(s, PELKORA_WORKLOAD_BIN); }
void MachineMix(benchmark::State& s) { machine(s, PELKORA_MIX_BIN); }
void MachineWorkloadTenBreakpoints(benchmark::State& s) { machine(s, PELKORA_WORKLOAD_BIN, 10); }
void MachineMixTenBreakpoints(benchmark::State& s) { machine(s, PELKORA_MIX_BIN, 10); }
void WholeMachineEveryFrameDrawn(benchmark::State& s) { whole_machine(s, true); }
void WholeMachineNoFrameDrawn(benchmark::State& s) { whole_machine(s, false); }

BENCHMARK(FlatWorkload)->Unit(benchmark::kMillisecond);
BENCHMARK(FlatMix)->Unit(benchmark::kMillisecond);
BENCHMARK(MachineWorkload)->Unit(benchmark::kMillisecond);
BENCHMARK(MachineMix)->Unit(benchmark::kMillisecond);
BENCHMARK(MachineWorkloadTenBreakpoints)->Unit(benchmark::kMillisecond);
BENCHMARK(MachineMixTenBreakpoints)->Unit(benchmark::kMillisecond);
BENCHMARK(WholeMachineEveryFrameDrawn)->Unit(benchmark::kMillisecond);
BENCHMARK(WholeMachineNoFrameDrawn)->Unit(benchmark::kMillisecond);

}  // namespace
