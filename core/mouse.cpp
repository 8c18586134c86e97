/*
 * Turns the mouse's accumulated counts and buttons into a packet for the SCC, and saves or loads
 * them, cutting loaded values back to their ranges.
 */
#include "mouse.h"

#include <algorithm>

#include "state.h"

Mouse* mouse_create() { return zalloc<Mouse>(); }

void mouse_destroy(Mouse* mouse) { zfree(mouse); }

int mouse_data(void* user, i8* dx, i8* dy, u8* status) {
  auto* m = static_cast<Mouse*>(user);
  u32 st = m->buttons;
  // Both calls may add overflow bits to st, so the status is stored after them. A dx of 200 gives
  // 127 and sets 0x10; -200 gives -128 and sets 0x20.
  auto clamp = [&st](i32 v, u32 over, u32 under) -> i8 {
    if (v >= 128) {
      st |= over;
      return 127;
    }
    if (v < -128) {
      st |= under;
      return -128;
    }
    return i8(v);
  };
  *dx = clamp(m->dx, 0x10, 0x20);
  *dy = clamp(m->dy, 0x40, 0x80);
  *status = u8(st);
  m->dx = m->dy = 0;
  return 0;
}

void mouse_state(Mouse* m, StateStream* stream, bool saving) {
  // Version 1 kept the counts and the buttons as one record.
  static const StateRecord records[] = {{fourcc("MOUS"), {piece("MSDX", 4), piece("MSDY", 4), piece("MSBT", 4)}}};
  state_fields(stream, saving, fourcc("DRIV"), {field("MSDX", m->dx), field("MSDY", m->dy), field("MSBT", m->buttons)},
               records);
  if (saving) return;
  m->dx = std::clamp(m->dx, -MOUSE_LIMIT, MOUSE_LIMIT);
  m->dy = std::clamp(m->dy, -MOUSE_LIMIT, MOUSE_LIMIT);
  m->buttons &= 3;
}
