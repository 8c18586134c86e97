#pragma once
// The Z8530 serial controller at 0xE98000, as far as the mouse on channel B needs it.

#include "types.h"

struct StateStream;

struct CpuCore;
struct Scheduler;
struct SchedEvent;

using SccMouseData = int (*)(void* user, i8* x, i8* y, u8* status);

struct Scc {
  CpuCore* cpu;
  Scheduler* sched;
  SchedEvent* tick;
  SccMouseData mouse_data;
  void* mouse_user;
};

Scc* scc_create(CpuCore* cpu, Scheduler* sched);
void scc_destroy(Scc* scc);
void scc_reset(Scc* scc);
u8 scc_read(void* scc, u32 address);
void scc_write(void* scc, u32 address, u8 value);
i32 scc_acknowledge(Scc* scc);
void scc_tick(void* scc, u32 id);
// Saves or loads the device's chunks.
void scc_state(Scc* scc, StateStream* stream, bool saving);
