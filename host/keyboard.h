#pragma once
// The host keyboard as the X68000's: the table of X68000 keys with their default host slots, the
// key map built from the settings, the queue of key changes applied once per frame, and the host
// slots of physical keys as a Japanese 106/109-key keyboard gives them.

#include <string>
#include <vector>

#include "core/types.h"

struct Machine;
struct Settings;
class Profile;

// The host keys the program looks at by themselves, by their slot. A slot's number is the one the
// settings file's KEY_nn values store, so it never changes.
enum HostKey : u32 {
  HOST_KEY_SHIFT = 0x10,
  HOST_KEY_ESCAPE = 0x1B,
  HOST_KEY_SPACE = 0x20,
  HOST_KEY_LEFT = 0x25,
  HOST_KEY_UP = 0x26,
  HOST_KEY_RIGHT = 0x27,
  HOST_KEY_DOWN = 0x28,
};
// Added to a key's slot when the host reports the key as an extended one.
constexpr u32 KEY_EXTENDED = 0x100;

// The one conversion between a host key and the number a settings file's KEY_nn value stores for
// it: the stored number is the slot itself, so files written by earlier releases read the same.
// A stored number that is no slot (negative, beyond the slots) reads as no key, 0, and a key
// beyond the slots is stored as 0.
HostKey host_key_from_stored(i32 stored);
i32 host_key_stored(HostKey key);
// The settings key of X68000 key `code`: "KEY_" and the code in two hex digits.
void key_setting_name(char (&name)[8], u8 code);

struct X68kKey {
  const char* name;
  u8 code;
  bool assignable;
  u16 default_slot;
};

constexpr u32 X68K_KEY_COUNT = 113;
extern const X68kKey X68K_KEYS[X68K_KEY_COUNT];

// Zeroes the key map, sets every key with a default slot and rebuilds the reverse map.
void key_map_defaults(Settings* settings);
// The assignable keys from their "KEY_%02X" settings, then the fixed keys, then the reverse map.
void key_map_load(Settings* settings, const Profile& profile);
void key_map_save(const Settings* settings, Profile* profile);
void key_map_rebuild_reverse(Settings* settings);
// Gives table entry `entry` the host slot `slot` (0 = none), taking the slot from any other key.
void key_assign(Settings* settings, u32 entry, u32 slot);

// The host slot of a physical key, given as its Linux input key code (what X11 and Wayland
// report as the key code less 8); 0 for a key that has none.
u32 key_slot_of_scancode(u32 code);

// Key changes in the order they happened, X68000 key codes with bit 7 set for a release. The
// machine's keyboard takes them one at a time, each once it has sent the one before, at the
// pace its receiver takes them: a press and release shorter than a frame both arrive, in order.
struct HostKeyboard {
  Machine* machine;
  Settings* settings;
  std::vector<u8> queue;
  // The first change the machine has not taken yet.
  size_t next = 0;
  // While an input recording runs, every change queued is added here too.
  std::vector<u8>* log = nullptr;
  // While a replay runs, the host's keys are dropped.
  bool held = false;
};

void keyboard_key_down(HostKeyboard* keyboard, u32 slot);
void keyboard_key_up(HostKeyboard* keyboard, u32 slot);
// An X68000 key by its code, past the key map: what a controller button is set to press.
void keyboard_code_change(HostKeyboard* keyboard, u8 code, bool down);
// Before a frame: the machine asks this keyboard for its waiting changes while it runs.
void flush_keys(HostKeyboard* keyboard);
void release_all_keys(HostKeyboard* keyboard);
// Queues the key changes that type UTF-8 `text` on the X68000 keyboard (a line end as ENTER),
// with the modifiers let go first and SHIFT held around the characters that need it; returns how many characters the keyboard has
// no key for, which are left out.
u32 keyboard_type_text(HostKeyboard* keyboard, const std::string& text);
