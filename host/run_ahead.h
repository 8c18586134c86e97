#pragma once
// Run-ahead: after each frame, the machine runs a few frames further with the input it has now,
// the last of them drawn, and is put back. The picture shown is then the one that input produces
// that many frames later, which hides the lag of a program that reacts a few frames after a key.

#include "core/types.h"

struct Machine;
struct RunAhead;
struct HostCore;
struct HostKeyboard;

constexpr u32 RUN_AHEAD_MAX = 4;

// Null when memory runs out.
RunAhead* run_ahead_create(Machine* machine);
void run_ahead_destroy(RunAhead* run_ahead);
// After the real frame: runs `frames` more, their sound and MIDI output dropped and the key
// changes still waiting in `keys` (may be null) left waiting, drawn when `draw`, and puts the
// machine back as it was. False when no snapshot could be taken (the machine untouched) or
// restored.
bool run_ahead_frames(RunAhead* run_ahead, const HostKeyboard* keys, u32 frames, bool draw);

// The frames the program runs ahead now: RUN_AHEAD, unless the machine is paused or rewind is on
// (rewind's snapshots follow the same written pages, which a second stack would clear).
u32 run_ahead_wanted(const HostCore* core);
// After each of the program's frames, under the sound lock, when run_ahead_wanted was not 0.
void run_ahead_after_frame(HostCore* core, u32 frames, bool draw);
// The snapshot goes, and its memory: at the end and with RUN_AHEAD turned off.
void run_ahead_drop(HostCore* core);
