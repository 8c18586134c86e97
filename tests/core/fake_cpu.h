#pragma once
// A processor stand-in for scheduler tests: it executes "instructions" of a fixed cycle count and
// lets a test act at a chosen instruction, as a device handler would from inside a slice.

#include <functional>
#include <vector>

#include "core/cpu.h"
#include "core/scheduler.h"

struct FakeCpu : CpuCore {
  i32 instruction_cycles = 4;
  i32 budget = 0;
  i32 used = 0;
  std::vector<i32> slices;    // cycle budgets requested, one per slice
  std::vector<i32> executed;  // cycles executed, one per slice
  std::function<void(FakeCpu&)> on_instruction;

  explicit FakeCpu(u32 clock_hz) : CpuCore{} {
    this->clock_hz = clock_hz;
    cycles_in_slice = [](CpuCore* c) { return self(c)->used; };
    end_slice = [](CpuCore* c) { self(c)->budget = self(c)->used; };
  }

  static FakeCpu* self(CpuCore* c) { return static_cast<FakeCpu*>(c); }

  static i32 run(CpuCore* c, i32 cycles) {
    FakeCpu* f = self(c);
    f->slices.push_back(cycles);
    f->budget = cycles;
    f->used = 0;
    while (f->used < f->budget) {
      f->used += f->instruction_cycles;
      if (f->on_instruction) f->on_instruction(*f);
    }
    f->executed.push_back(f->used);
    return f->used;
  }

  void attach(Scheduler& s) {
    s.cpu = this;
    s.cpu_run = run;
  }
};
