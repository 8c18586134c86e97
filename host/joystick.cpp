/*
 * Turns the keyboard joystick or a host controller into the active-low byte of each of the
 * machine's two joystick ports. Each poll reads a port's controller once and uses that one reading
 * twice: buttons that have a key set become key changes queued on the host keyboard, and what is
 * left goes through the mapping settings into port bits. The keyboard joystick instead keeps its
 * own held state, updated as keys go down and up and merged when the port byte is made. Inside, a
 * set bit means pressed; the inversion comes last.
 */
#include "joystick.h"

#include "core/machine.h"
#include "keyboard.h"
#include "settings.h"

namespace {

constexpr u32 UP = 1, DOWN = 2, LEFT = 4, RIGHT = 8, BUTTON_A = 0x20, BUTTON_B = 0x40;
constexpr u32 INPUT_BITS[PORT_INPUTS] = {UP, DOWN, LEFT, RIGHT, BUTTON_A, BUTTON_B};

// Both rows follow the order of PortInput and INPUT_BITS, since one index picks the setting and
// the bit it drives.
constexpr i32 Settings::*INPUT_FIELDS[2][PORT_INPUTS] = {
    {&Settings::joystick1_up, &Settings::joystick1_down, &Settings::joystick1_left, &Settings::joystick1_right,
     &Settings::joystick1_btn1, &Settings::joystick1_btn2},
    {&Settings::joystick2_up, &Settings::joystick2_down, &Settings::joystick2_left, &Settings::joystick2_right,
     &Settings::joystick2_btn1, &Settings::joystick2_btn2}};

// Setting b (1-based, 0 = none) picks bit b of m, the button bits shifted up by one.
u32 button(u32 m, i32 setting, u32 bit) { return setting > 0 && setting < 32 && (m >> setting) & 1 ? bit : 0; }

// An axis as a signed offset from its centre.
i32 axis_offset(const JoystickReading& r, u32 axis) {
  if (axis == 0) return i32(r.x) - 0x8000;
  if (axis == 1) return i32(r.y) - 0x8000;
  return r.more_axes[axis - 2];
}

// Neighbouring ways overlap by 1000 so that diagonals give two directions: 4500 is below 5000 (up)
// and above 4000 (right). Up wraps through 0 and so needs two tests. The centred value 0xFFFF has
// to be refused first, or it would pass as up by being above 31000.
bool hat_way(u32 pov, u32 way) {
  if (pov >= 35900) return false;
  switch (way) {
    case 0: return pov < 5000 || pov > 31000;
    case 1: return pov > 4000 && pov < 14000;
    case 2: return pov > 13000 && pov < 23000;
    default: return pov > 22000 && pov < 32000;
  }
}

u32 standard_directions(const JoystickReading& r) {
  u32 bits = 0;
  if (r.x < 0x4000) bits |= LEFT;
  if (r.x > 0xC000) bits |= RIGHT;
  if (r.y < 0x4000) bits |= UP;
  if (r.y > 0xC000) bits |= DOWN;
  // In the order hat_way numbers its ways, clockwise from up, which is not the order of the port
  // bits.
  constexpr u32 HAT_BITS[] = {UP, RIGHT, DOWN, LEFT};
  for (u32 way = 0; way < 4; ++way)
    if (hat_way(r.pov, way)) bits |= HAT_BITS[way];
  return bits;
}

// The buttons of the port that press keys; they no longer act on the port.
u32 keyed_buttons(const Settings& s, u32 port) {
  u32 mask = 0;
  for (u32 b = 0; b < JOYSTICK_KEY_BUTTONS; ++b)
    if (s.joystick_keys[port][b]) mask |= 1u << b;
  return mask;
}

// The reading is a copy, so taking out the keyed buttons leaves the caller's own intact for
// press_button_keys.
u32 controller_bits(JoystickReading r, const Settings& s, u32 port) {
  r.buttons &= ~keyed_buttons(s, port);
  u32 bits = 0;
  for (u32 input = 0; input < PORT_INPUTS; ++input) {
    const i32 control = s.*INPUT_FIELDS[port][input];
    // Masked to this input's own bit, so that one direction can stay standard while another is
    // mapped to a button.
    if (control == CONTROL_STANDARD) bits |= standard_directions(r) & INPUT_BITS[input];
    else if (control_held(r, control)) bits |= INPUT_BITS[input];
  }
  return bits;
}

i32 port_device(const Settings& s, u32 port) { return port == 0 ? s.joystick1_dev : s.joystick2_dev; }

// Device settings from 2 up name host controllers from 0. On false the reading may be unset and
// must not be used.
bool read_port_controller(const HostJoystick* j, u32 port, JoystickReading* r) {
  const i32 dev = port_device(*j->settings, port);
  return dev >= 2 && j->read && j->read(j->read_user, u32(dev - 2), r);
}

u8 port_value(const HostJoystick* j, u32 port, const JoystickReading* reading) {
  const Settings* s = j->settings;
  u32 bits = 0;
  if (port_device(*s, port) == 1) {
    // Shifted because button settings count from 1: setting 1 tests bit 1, which is Z.
    u32 m = j->key_buttons << 1;
    bits = j->key_dirs | button(m, port == 0 ? s->joykey1_btn1 : s->joykey2_btn1, BUTTON_A) |
           button(m, port == 0 ? s->joykey1_btn2 : s->joykey2_btn2, BUTTON_B);
  } else if (port_device(*s, port) >= 2) {
    // A controller that cannot be read looks like a port with nothing pressed.
    if (!reading) return 0xFF;
    bits = controller_bits(*reading, *s, port);
  }
  // Left with A is 0x04 | 0x20 = 0x24, which leaves as 0xDB.
  return u8(bits ^ 0xFF);
}

void press_button_keys(HostJoystick* j, u32 port, u32 held) {
  // Only differences are sent: held 5 after 1 gives changed 4, one press for the third button.
  const u32 changed = held ^ j->key_held[port];
  j->key_held[port] = held;
  if (!changed || !j->keyboard) return;
  for (u32 b = 0; b < JOYSTICK_KEY_BUTTONS; ++b) {
    const i32 code = j->settings->joystick_keys[port][b];
    if ((changed >> b) & 1 && code > 0) keyboard_code_change(j->keyboard, u8(code), (held >> b) & 1);
  }
}

}  // namespace

i32 Settings::*joystick_input_field(u32 port, PortInput input) { return INPUT_FIELDS[port & 1][u32(input)]; }

bool control_held(const JoystickReading& r, i32 control) {
  if (control > 0 && control < CONTROL_AXIS) return (u64(r.buttons) >> (control - 1)) & 1;
  if (control >= CONTROL_AXIS && control < CONTROL_HAT) {
    // Control 37 is 5 past CONTROL_AXIS: axis 2, the right stick's x, and odd, so its positive
    // way.
    const i32 offset = axis_offset(r, u32(control - CONTROL_AXIS) / 2);
    return (control - CONTROL_AXIS) & 1 ? offset > 0x4000 : offset < -0x4000;
  }
  if (control >= CONTROL_HAT && control <= CONTROL_LAST) return hat_way(r.pov, u32(control - CONTROL_HAT));
  return false;
}

// A control already held before, such as a trigger that rests pressed, is passed over. Buttons win
// over axes and axes over the hat, by their numbers.
i32 first_new_control(const JoystickReading& before, const JoystickReading& now) {
  for (i32 control = 1; control <= CONTROL_LAST; ++control)
    if (control_held(now, control) && !control_held(before, control)) return control;
  return 0;
}

void joystick_key(HostJoystick* j, u32 vk, bool down) {
  u32* field = &j->key_dirs;
  u32 bit = 0;
  // Dropping the extended flag lets 0x125 and 0x25 both count as left.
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
  JoystickReading r;
  return port_value(j, port, read_port_controller(j, port, &r) ? &r : nullptr);
}

void poll_joysticks(HostJoystick* j) {
  if (!j->machine) return;
  for (u32 port = 0; port < 2; ++port) {
    JoystickReading r;
    const bool read = read_port_controller(j, port, &r);
    // A lost controller counts as no buttons held, which lets go the keys it was pressing.
    press_button_keys(j, port, read ? r.buttons & keyed_buttons(*j->settings, port) : 0);
    j->machine->ppi->joystick[port] = port_value(j, port, read ? &r : nullptr);
  }
}
