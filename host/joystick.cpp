#include "joystick.h"

#include "core/machine.h"
#include "keyboard.h"
#include "settings.h"

namespace {

constexpr u32 UP = 1, DOWN = 2, LEFT = 4, RIGHT = 8, BUTTON_A = 0x20, BUTTON_B = 0x40;

// Setting b (1-based, 0 = none) picks bit b of m, the button bits shifted up by one.
u32 button(u32 m, i32 setting, u32 bit) { return setting > 0 && setting < 32 && (m >> setting) & 1 ? bit : 0; }

u32 controller_bits(const JoystickReading& r, i32 btn1, i32 btn2) {
  u64 m = u64(r.buttons) << 1;
  u32 bits = button(u32(m), btn1, BUTTON_A) | button(u32(m), btn2, BUTTON_B);
  if (r.x < 0x4000) bits |= LEFT;
  if (r.x > 0xC000) bits |= RIGHT;
  if (r.y < 0x4000) bits |= UP;
  if (r.y > 0xC000) bits |= DOWN;
  if (r.pov < 35900) {
    if (r.pov < 5000 || r.pov > 31000) bits |= UP;
    if (r.pov > 4000 && r.pov < 14000) bits |= RIGHT;
    if (r.pov > 13000 && r.pov < 23000) bits |= DOWN;
    if (r.pov > 22000 && r.pov < 32000) bits |= LEFT;
  }
  return bits;
}

}  // namespace

void joystick_key(HostJoystick* j, u32 vk, bool down) {
  u32* field = &j->key_dirs;
  u32 bit = 0;
  switch (vk & 0xFF) {
    case HOST_KEY_LEFT: bit = LEFT; break;
    case HOST_KEY_UP: bit = UP; break;
    case HOST_KEY_RIGHT: bit = RIGHT; break;
    case HOST_KEY_DOWN: bit = DOWN; break;
    case 'Z': field = &j->key_buttons, bit = 1; break;
    case 'X': field = &j->key_buttons, bit = 2; break;
    case 'C': field = &j->key_buttons, bit = 4; break;
    case 'V': field = &j->key_buttons, bit = 8; break;
    default: return;
  }
  if (down) *field |= bit;
  else *field &= ~bit;
}

void joystick_release_keys(HostJoystick* j) { j->key_buttons = j->key_dirs = 0; }

u8 joystick_port_value(const HostJoystick* j, u32 port) {
  const Settings* s = j->settings;
  const i32 dev = port == 0 ? s->joystick1_dev : s->joystick2_dev;
  u32 bits = 0;
  if (dev == 1) {
    u32 m = j->key_buttons << 1;
    bits = j->key_dirs | button(m, port == 0 ? s->joykey1_btn1 : s->joykey2_btn1, BUTTON_A) |
           button(m, port == 0 ? s->joykey1_btn2 : s->joykey2_btn2, BUTTON_B);
  } else if (dev >= 2) {
    JoystickReading r;
    if (!j->read || !j->read(j->read_user, u32(dev - 2), &r)) return 0xFF;
    bits = controller_bits(r, port == 0 ? s->joystick1_btn1 : s->joystick2_btn1,
                           port == 0 ? s->joystick1_btn2 : s->joystick2_btn2);
  }
  return u8(bits ^ 0xFF);
}

void poll_joysticks(HostJoystick* j) {
  if (!j->machine) return;
  for (u32 port = 0; port < 2; ++port) j->machine->ppi->joystick[port] = joystick_port_value(j, port);
}
