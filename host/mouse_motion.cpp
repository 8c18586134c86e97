#include "mouse_motion.h"

#include <algorithm>

#include "core/mouse.h"

void mouse_add_motion(Mouse* mouse, i32& rem_x, i32& rem_y, i32 dx, i32 dy, u32 buttons, i64 speed) {
  // In 64 bits any MOUSE_SPEED the settings file holds times any move stays exact.
  const i64 scaled_x = rem_x + dx * speed, scaled_y = rem_y + dy * speed;
  if (mouse) {
    const auto add = [](i32 counts, i64 more) { return i32(std::clamp<i64>(counts + more, -MOUSE_LIMIT, MOUSE_LIMIT)); };
    mouse->buttons = buttons;
    mouse->dx = add(mouse->dx, scaled_x / 100);
    mouse->dy = add(mouse->dy, scaled_y / 100);
  }
  rem_x = i32(scaled_x % 100);
  rem_y = i32(scaled_y % 100);
}
