#pragma once
// The mouse's counts since the SCC last asked for a packet, and its buttons.

#include "types.h"

struct StateStream;

// The farthest the counts run before the host's moves are cut.
constexpr i32 MOUSE_LIMIT = 65535;

struct Mouse {
  i32 dx;
  i32 dy;
  // Bit 0 left, bit 1 right.
  u32 buttons;
};

Mouse* mouse_create();
void mouse_destroy(Mouse* mouse);
// The SCC's request for a packet: the counts cut to a byte each with the overflow bits in the
// status, after which the counts start again from zero.
int mouse_data(void* mouse, i8* dx, i8* dy, u8* status);
// Saves or loads the board's chunks "DRIV" of the mouse.
void mouse_state(Mouse* mouse, StateStream* stream, bool saving);
