#pragma once
// The YM3802 MIDI interface board at 0xEAFA00.

#include "types.h"

struct StateStream;

struct CpuCore;
struct Scheduler;
struct SchedEvent;

struct MidiBoard {
  CpuCore* cpu;
  Scheduler* sched;
  SchedEvent* timers[3];
};

MidiBoard* midi_create(CpuCore* cpu, Scheduler* sched);
void midi_destroy(MidiBoard* board);
void midi_reset(MidiBoard* board);
u8 midi_read(void* board, u32 address);
void midi_write(void* board, u32 address, u8 value);
i32 midi_vector(MidiBoard* board);
void midi_timer_event(void* board, u32 id);
// Saves or loads the device's chunks.
void midi_state(MidiBoard* board, StateStream* stream, bool saving);
