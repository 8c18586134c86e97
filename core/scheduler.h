#pragma once
// The single clock of the emulated machine: a list of events sorted by due time, the CPU run in
// slices between them, and the sound stream rendered in step with emulated time.

#include <cfloat>

#include "types.h"

struct CpuCore;
struct StateStream;

// As a due time: not armed; as a period: does not repeat. Compared for exact equality.
constexpr f64 SCHED_NEVER = DBL_MAX;
constexpr u32 SCHED_ONESHOT = 1;
// Slices are often shorter than one sound frame, so a machine renders the frames they owe together;
// every device that changes or reads what the stream plays syncs it first, so the sound is the
// same as if each slice had rendered its own.
constexpr i32 SCHED_STREAM_BLOCK = 256;

using SchedCallback = void (*)(void* user, u32 id);

struct SchedEvent {
  SchedCallback callback;
  void* user;
  u32 id;
  u32 op2;
  f64 period;
  f64 due;
  u32 flags;
  SchedEvent* prev;
  SchedEvent* next;
  i32 linked;
  u32 tag;
  u32 index;
  // The state version that first saved this event (0 counts as 1): a file older than that lacks
  // it, and its load leaves the event idle.
  u32 since;
};

struct Scheduler {
  SchedEvent* head;
  SchedEvent* tail;
  f64 remainder;
  f64 elapsed;
  void (*stream_render)(void* user, i32 frames);
  void* stream_user;
  u32 stream_rate;
  f64 stream_frac;
  i32 stream_budget;
  // Frames the slices owe before they are rendered together; 0 or 1 renders after every slice.
  i32 stream_block;
  i32 stream_owed;
  CpuCore* cpu;
  i32 (*cpu_run)(CpuCore* cpu, i32 cycles);
  f64 cpu_debt;
  u32 cpu_tag;
  CpuCore** running;
  f64 slice;
};

SchedEvent* sched_add_event(Scheduler* sched, u32 flags, f64 delay, SchedCallback callback, void* user, u32 id,
                            u32 tag);
int sched_set_event(Scheduler* sched, SchedEvent* ev, f64 delay);
int sched_set_event_period(Scheduler* sched, SchedEvent* ev, f64 delay, f64 period);
void sched_insert(Scheduler* sched, SchedEvent* ev);
void sched_run(Scheduler* sched, f64 seconds);
// Emulated time including the part of the running slice the CPU has already executed.
f64 sched_now(const Scheduler* sched);
// Renders the sound stream up to the present; a device calls it before it changes what the stream
// plays or reads what the stream has consumed.
void sched_sync_stream(Scheduler* sched);
void sched_save(Scheduler* sched, StateStream* stream);
void sched_load(Scheduler* sched, StateStream* stream);
// Frees every event in the list; the Scheduler record itself stays.
void sched_free_events(Scheduler* sched);
