#pragma once
// Scripted X68000 mouse movement and buttons at given frames.

#include <string>
#include <string_view>
#include <vector>

#include "core/types.h"

struct Mouse;

struct MouseChange {
  u32 frame;  // applied before this frame runs
  i32 dx, dy;
  u32 press;    // button bits pressed (bit 0 left, bit 1 right)
  u32 release;  // button bits released
};

// Appends the changes of a mouse file's text, in frame order; `file` names it in messages. Lines:
//   FRAME move DX DY | FRAME down left|right | FRAME up left|right
bool mouse_parse(std::string_view text, const std::string& file, std::vector<MouseChange>& changes, std::string& error);

// What the host's captured mouse does with a move: the accumulators within ±65535.
void mouse_apply(Mouse* mouse, const MouseChange& change);
