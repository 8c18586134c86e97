#pragma once
// The keyboard's key matrix: what the host holds down and what the X68000 has been told, brought
// together one change at a time through the MFP's receiver.

#include "types.h"

struct Mfp;
struct Scheduler;
struct SchedEvent;
struct StateStream;

// One key change reaches the X68000 every 1/240 s.
constexpr f64 KEY_STEP = 1.0 / 240;

struct Keyboard {
  // The receiver the key codes go to; wired once the MFP exists.
  Mfp* mfp;
  Scheduler* sched;
  SchedEvent* step_event;
  // Bit (code & 31) of word (code >> 5) for each X68000 key code.
  u32 sent[4];
  u32 host[4];
};

// Adds the key step's event "KBTM" to the scheduler; null when it cannot be created.
Keyboard* keyboard_create(Scheduler* sched);
void keyboard_destroy(Keyboard* keyboard);
// The host keyboard's side of the key matrix: `byte` is an X68000 key code, with bit 7 set for a
// release. A matrix that now differs from what the X68000 was told starts the key step.
void keyboard_change(Keyboard* keyboard, u8 byte);
// Every key of the host side let go.
void keyboard_release_all(Keyboard* keyboard);
// Starts the key step unless it is already running.
void keyboard_arm(Keyboard* keyboard);
// The key step's event: one change of the key matrix per call, lowest key code first.
void keyboard_step(void* keyboard, u32 id);
// Saves or loads the chunks "XKEY": what the X68000 has been told.
void keyboard_state(Keyboard* keyboard, StateStream* stream, bool saving);
