#pragma once
// The reset switch as every front end presses it.

#include "core/types.h"

struct Machine;

// Resets the board, gives the CPU the reset vectors of the IPL image `ipl` (file byte order) in
// the low memory and lets it start from them.
void machine_restart(Machine* machine, const u8* ipl);
