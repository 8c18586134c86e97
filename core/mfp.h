#pragma once
// The MC68901 MFP at 0xE88000: GPIP inputs, timers A-D, the keyboard receiver and the vectored
// level-6 interrupts.

#include "types.h"

struct CpuCore;
struct Scheduler;
struct SchedEvent;

struct Mfp {
  CpuCore* cpu;
  Scheduler* sched;
  SchedEvent* timers[4];
};

Mfp* mfp_create(CpuCore* cpu, Scheduler* sched);
void mfp_destroy(Mfp* mfp);
void mfp_reset(Mfp* mfp);
u8 mfp_read(void* mfp, u32 address);
void mfp_write(void* mfp, u32 address, u8 value);
void mfp_set_input(Mfp* mfp, u32 bit, u32 level);
void mfp_update(Mfp* mfp);
i32 mfp_acknowledge(Mfp* mfp);
void mfp_timer_event(void* mfp, u32 timer);
void machine_key_step(void* machine, u32 id);
