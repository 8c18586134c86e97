#pragma once
// Rewind: a snapshot of the machine before every frame, as many as a memory budget holds, and the
// machine played backwards one frame at a time from them. A step back puts the machine where it
// was two frames before the one last shown, so that running one frame shows the frame before it.

#include <cstddef>

#include "core/types.h"

struct Machine;
struct Rewind;

constexpr u32 REWIND_BUDGET_MB_DEFAULT = 256;

// Null when memory runs out.
Rewind* rewind_create(Machine* machine, size_t budget_bytes);
void rewind_destroy(Rewind* rewind);
// A smaller budget lets the oldest frames go at once.
void rewind_set_budget(Rewind* rewind, size_t budget_bytes);
// Before a frame runs forward: keeps the machine as it is, letting the oldest frames go beyond the
// budget.
void rewind_record(Rewind* rewind);
// False, with the machine untouched, when no older frame is held.
bool rewind_step_back(Rewind* rewind);
// Forgets every frame held: the machine changed in a way a step back must not undo (a disk put
// in or taken out, whose file the host keeps beside the machine, or a state loaded).
void rewind_forget(Rewind* rewind);
u32 rewind_frames(const Rewind* rewind);
// What the frames held take, beyond the copy of the newest.
size_t rewind_bytes(const Rewind* rewind);
// Puts the machine back at the newest frame held, the oldest once the others are gone, so that a
// rewind that has reached the end shows that frame again; false when none is held.
bool rewind_hold(Rewind* rewind);

struct HostCore;
// Before each of the program's frames, under the sound lock: with REWIND on, a step back while its
// key is held, else the frame kept. True when the frame about to run is played backwards.
bool rewind_before_frame(HostCore* core);
// The frames held go, and their memory: at the end, with REWIND turned off, and when the machine
// changed beyond what a step back may undo.
void rewind_drop(HostCore* core);
