#include "midi.h"

#include "scheduler.h"

MidiBoard* midi_create(CpuCore* cpu, Scheduler* sched) {
  auto* b = zalloc<MidiBoard>();
  if (!b) return nullptr;
  b->cpu = cpu;
  b->sched = sched;
  for (u32 i = 0; i < 3; ++i) {
    b->timers[i] = sched_add_event(sched, 0, SCHED_NEVER, midi_timer_event, b, i, fourcc("MDT0") + i);
    if (!b->timers[i]) {
      zfree(b);
      return nullptr;
    }
  }
  midi_reset(b);
  return b;
}

void midi_destroy(MidiBoard* board) { zfree(board); }

void midi_reset(MidiBoard*) {}

u8 midi_read(void*, u32) { return 0; }

void midi_write(void*, u32, u8) {}

i32 midi_vector(MidiBoard*) { return -1; }

void midi_timer_event(void*, u32) {}

// The record holds only links so far: nothing to keep.
void midi_state(MidiBoard*, StateStream*, bool) {}
