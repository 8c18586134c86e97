#pragma once
// Host pointer motion as the X68000 mouse's counts.

#include "core/types.h"

struct Mouse;

// Adds a host move of (dx, dy) pixels at MOUSE_SPEED `speed` percent to the mouse's counts (none
// without a mouse) and sets its buttons (left 1, right 2); `rem_x` and `rem_y` keep the fraction of
// a count not yet given between moves.
void mouse_add_motion(Mouse* mouse, i32& rem_x, i32& rem_y, i32 dx, i32 dy, u32 buttons, i64 speed);
