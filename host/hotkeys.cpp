/*
 * Keeps one key text per assignable command, in a settings array that runs parallel to a fixed
 * command table. Reading fills in the menu's defaults first and then lays the profile's lines over
 * them in table order, through the same assignment that keeps a key from running two commands.
 * Writing stores every command, with a word for no key, so that a cleared key is still cleared
 * after the next read.
 */
#include "hotkeys.h"

#include <algorithm>
#include <cctype>

#include "menu_model.h"
#include "profile.h"
#include "settings.h"

namespace {

// The position here is the index into Settings::hotkeys and the name is the key in the profile, so
// renaming an entry loses what a user had saved under it.
constexpr HotkeyCommand COMMANDS[] = {
    {CMD_RESET, "RESET"},
    {CMD_INTERRUPT, "INTERRUPT"},
    {CMD_PASTE, "PASTE"},
    {CMD_SAVE_FILE, "SAVE_FILE"},
    {CMD_SAVE_SLOT_1 + 0, "SAVE_SLOT_1"},
    {CMD_SAVE_SLOT_1 + 1, "SAVE_SLOT_2"},
    {CMD_SAVE_SLOT_1 + 2, "SAVE_SLOT_3"},
    {CMD_SAVE_SLOT_1 + 3, "SAVE_SLOT_4"},
    {CMD_SAVE_SLOT_1 + 4, "SAVE_SLOT_5"},
    {CMD_SAVE_SLOT_1 + 5, "SAVE_SLOT_6"},
    {CMD_SAVE_SLOT_1 + 6, "SAVE_SLOT_7"},
    {CMD_SAVE_SLOT_1 + 7, "SAVE_SLOT_8"},
    {CMD_SAVE_SLOT_1 + 8, "SAVE_SLOT_9"},
    {CMD_SAVE_SLOT_1 + 9, "SAVE_SLOT_10"},
    {CMD_LOAD_FILE, "LOAD_FILE"},
    {CMD_LOAD_SLOT_1 + 0, "LOAD_SLOT_1"},
    {CMD_LOAD_SLOT_1 + 1, "LOAD_SLOT_2"},
    {CMD_LOAD_SLOT_1 + 2, "LOAD_SLOT_3"},
    {CMD_LOAD_SLOT_1 + 3, "LOAD_SLOT_4"},
    {CMD_LOAD_SLOT_1 + 4, "LOAD_SLOT_5"},
    {CMD_LOAD_SLOT_1 + 5, "LOAD_SLOT_6"},
    {CMD_LOAD_SLOT_1 + 6, "LOAD_SLOT_7"},
    {CMD_LOAD_SLOT_1 + 7, "LOAD_SLOT_8"},
    {CMD_LOAD_SLOT_1 + 8, "LOAD_SLOT_9"},
    {CMD_LOAD_SLOT_1 + 9, "LOAD_SLOT_10"},
    {CMD_SCREENSHOT, "SCREENSHOT"},
    {CMD_EXIT, "EXIT"},
    {CMD_FULL_SCREEN, "FULL_SCREEN_SWITCH"},
    {CMD_NO_WAIT, "NO_WAIT"},
    {CMD_SLOW_MOTION, "SLOW_MOTION"},
    {CMD_PAUSE, "PAUSE"},
};
static_assert(std::size(COMMANDS) == HOTKEY_COUNT);

i32 index_of(u32 command) {
  for (size_t n = 0; n < std::size(COMMANDS); ++n)
    if (COMMANDS[n].command == command) return i32(n);
  return -1;
}

std::string default_key(u32 command) {
  const MenuEntry* entry = menu_entry(command);
  return entry && entry->accelerator ? entry->accelerator : "";
}

// Only the value is lowered, as HOTKEY_NONE is lower case already; "None" matches, and "none1"
// does not because the lengths differ.
bool is_none(const std::string& value) {
  return std::equal(value.begin(), value.end(), HOTKEY_NONE, HOTKEY_NONE + std::char_traits<char>::length(HOTKEY_NONE),
                    [](char a, char b) { return std::tolower(u8(a)) == b; });
}

// A key's name is printable and has no blank; the platform finds out whether it names a key.
bool names_a_key(const std::string& value) {
  return !value.empty() && std::all_of(value.begin(), value.end(), [](char c) { return u8(c) > 0x20 && u8(c) != 0x7F; });
}

}  // namespace

std::span<const HotkeyCommand> hotkey_commands() { return COMMANDS; }

std::string hotkey_of(const Settings* s, u32 command) {
  const i32 n = index_of(command);
  return n < 0 ? std::string() : s->hotkeys[n];
}

// An empty key skips the search, since several commands may have none. `key` must not refer to an
// element of s->hotkeys, because the loop would empty it before it is stored.
void hotkey_assign(Settings* s, u32 command, const std::string& key) {
  const i32 n = index_of(command);
  if (n < 0) return;
  if (!key.empty())
    for (std::string& other : s->hotkeys)
      if (other == key) other.clear();
  s->hotkeys[n] = key;
}

void hotkeys_defaults(Settings* s) {
  for (size_t n = 0; n < std::size(COMMANDS); ++n) s->hotkeys[n] = default_key(COMMANDS[n].command);
}

// If two lines name one key, the command later in the table keeps it and the earlier one ends with
// none. A line can also take away the default of a command the file leaves out.
void hotkeys_read(Settings* s, const Profile& profile, std::vector<std::string>* problems) {
  hotkeys_defaults(s);
  for (size_t n = 0; n < std::size(COMMANDS); ++n) {
    std::string value;
    switch (profile.get_checked_string(HOTKEY_SECTION, COMMANDS[n].name, &value)) {
      case Profile::StringRead::missing: continue;
      case Profile::StringRead::text:
        // An empty value counts as no setting: what the command has stays, and nothing is
        // reported.
        if (value.empty()) continue;
        if (is_none(value)) {
          s->hotkeys[n].clear();
          continue;
        }
        if (names_a_key(value)) {
          hotkey_assign(s, COMMANDS[n].command, value);
          continue;
        }
        break;
      case Profile::StringRead::bad: break;
    }
    if (problems) problems->push_back(std::string(COMMANDS[n].name) + "=" + value + " names no key; " +
                                      (s->hotkeys[n].empty() ? HOTKEY_NONE : s->hotkeys[n]) + " is used");
  }
}

void hotkeys_write(const Settings* s, Profile* profile) {
  for (size_t n = 0; n < std::size(COMMANDS); ++n)
    profile->set_string(HOTKEY_SECTION, COMMANDS[n].name, s->hotkeys[n].empty() ? HOTKEY_NONE : s->hotkeys[n]);
}
