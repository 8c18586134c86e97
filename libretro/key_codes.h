#pragma once
// The front end's key codes as the physical keys the program's key map knows.

#include "core/types.h"

// The Linux input key code of libretro key `key`, as the program's window hands it to
// key_slot_of_scancode; 0 for a key the X68000 keyboard has no place for.
u32 retro_key_scancode(unsigned key);
