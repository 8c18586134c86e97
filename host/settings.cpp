/*
 * Moves the user's settings between the ini file and one Settings record, driven by a table that
 * gives each integer key its field, default and range. Reading runs from settings_init or
 * settings_load into settings_read, which replaces values that do not fit and collects a line for
 * each. The same table serves the defaults, the checks in memory and the writing, so one row
 * covers a key throughout. File writes go through settings_file_update, which loads the file
 * afresh, edits it and saves it. A reason left in `unreadable` by settings_load turns those writes
 * off, and `ini_path` has to be set before either direction is used.
 */
#include "settings.h"

#include <cstdio>
#include <system_error>
#include <vector>

#include "dialog_folders.h"
#include "hotkeys.h"
#include "file_access.h"
#include "joystick.h"
#include "keyboard.h"
#include "paths.h"
#include "profile.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* SECTION = "SETTING";

// What a value outside its range becomes: a quantity the nearest end of its range, a choice its
// default.
enum class OutOfRange { clamp, fallback };

// One integer key of the file. `field` is a pointer to member, so a loop over the table reaches
// the value as s->*k.field. `fallback` serves when the key is absent or no number, and `low` and
// `high` both belong to the range. A row that leaves out `out` is a choice, which goes back to its
// default when out of range.
struct IntKey {
  const char* name;
  i32 Settings::*field;
  i32 fallback;
  i32 low, high;
  OutOfRange out = OutOfRange::fallback;
};

constexpr OutOfRange CLAMP = OutOfRange::clamp;
// Host controllers a joystick port can take (2 + n), and the buttons one reports.
constexpr i32 LAST_JOYSTICK_DEV = 2 + 15;

// In the order the file is written; the SASI paths follow, then SASI_SRAM_UPD, then the keys.
constexpr IntKey INT_KEYS[] = {
    {"SCREEN_SIZE", &Settings::screen_size, 0, 0, 3},
    {"SCREEN_ASPECT", &Settings::screen_aspect, 1, 0, 1},
    {"ZOOM_IGNORE_CRTC", &Settings::zoom_ignore_crtc, 0, 0, 1},
    {"SCREEN_INTERP", &Settings::screen_interp, 1, 0, 1},
    {"INTEGER_SCALE", &Settings::integer_scale, 0, 0, 1},
    {"HARDWARE_VSYNC", &Settings::hardware_vsync, 0, 0, 1},
    {"CRT_SHADER", &Settings::crt_shader, 0, 0, 1},
    {"FULL_SCREEN", &Settings::full_screen, 0, 0, 1},
    {"CPU_CLOCK_IDX", &Settings::cpu_clock_idx, 1, 0, 2},
    {"RAM_SIZE", &Settings::ram_size, 2, 2, 12, CLAMP},
    {"RAM_SIZE_UPDATE", &Settings::ram_size_update, 1, 0, 1},
    {"FAST_FDD", &Settings::fast_fdd, 0, 0, 1},
    {"VOLUME_OPM", &Settings::volume_opm, 0, VOLUME_LOW, VOLUME_HIGH, CLAMP},
    {"VOLUME_ADPCM", &Settings::volume_adpcm, 0, VOLUME_LOW, VOLUME_HIGH, CLAMP},
    {"FILTER_OPM", &Settings::filter_opm, 1, 0, 1},
    {"FILTER_ADPCM", &Settings::filter_adpcm, 1, 0, 2},
    {"JOYSTICK1_DEV", &Settings::joystick1_dev, 1, 0, LAST_JOYSTICK_DEV},
    {"JOYSTICK2_DEV", &Settings::joystick2_dev, 0, 0, LAST_JOYSTICK_DEV},
    {"JOYSTICK1_BTN1", &Settings::joystick1_btn1, 1, 0, CONTROL_LAST},
    {"JOYSTICK1_BTN2", &Settings::joystick1_btn2, 2, 0, CONTROL_LAST},
    {"JOYSTICK2_BTN1", &Settings::joystick2_btn1, 1, 0, CONTROL_LAST},
    {"JOYSTICK2_BTN2", &Settings::joystick2_btn2, 2, 0, CONTROL_LAST},
    {"JOYKEY1_BTN1", &Settings::joykey1_btn1, 1, 0, 4},
    {"JOYKEY1_BTN2", &Settings::joykey1_btn2, 2, 0, 4},
    {"JOYKEY2_BTN1", &Settings::joykey2_btn1, 1, 0, 4},
    {"JOYKEY2_BTN2", &Settings::joykey2_btn2, 2, 0, 4},
    {"JOYSTICK1_UP", &Settings::joystick1_up, CONTROL_STANDARD, CONTROL_STANDARD, CONTROL_LAST},
    {"JOYSTICK1_DOWN", &Settings::joystick1_down, CONTROL_STANDARD, CONTROL_STANDARD, CONTROL_LAST},
    {"JOYSTICK1_LEFT", &Settings::joystick1_left, CONTROL_STANDARD, CONTROL_STANDARD, CONTROL_LAST},
    {"JOYSTICK1_RIGHT", &Settings::joystick1_right, CONTROL_STANDARD, CONTROL_STANDARD, CONTROL_LAST},
    {"JOYSTICK2_UP", &Settings::joystick2_up, CONTROL_STANDARD, CONTROL_STANDARD, CONTROL_LAST},
    {"JOYSTICK2_DOWN", &Settings::joystick2_down, CONTROL_STANDARD, CONTROL_STANDARD, CONTROL_LAST},
    {"JOYSTICK2_LEFT", &Settings::joystick2_left, CONTROL_STANDARD, CONTROL_STANDARD, CONTROL_LAST},
    {"JOYSTICK2_RIGHT", &Settings::joystick2_right, CONTROL_STANDARD, CONTROL_STANDARD, CONTROL_LAST},
    {"MOUSE_SPEED", &Settings::mouse_speed, 75, MOUSE_SPEED_LOW, MOUSE_SPEED_HIGH, CLAMP},
    {"MIDI_DEVICE_ID", &Settings::midi_device_id, -1, -1, 255},
    {"MIDI_MODULE_TYPE", &Settings::midi_module_type, 1, 0, 3},
    {"MIDI_SEND_RESET", &Settings::midi_send_reset, 1, 0, 1},
    {"MIDI_SYNTH", &Settings::midi_synth, 0, 0, 1},
    {"SHOW_STATBAR", &Settings::show_statbar, 1, 0, 1},
    {"SHOW_FS_STAT", &Settings::show_fs_stat, 1, 0, 1},
    {"TITLE_BAR_INFO", &Settings::title_bar_info, 1, 0, 3},
    {"AUDIO_LATENCY", &Settings::audio_latency, 2, 0, 2},
    {"CLOCK_SYNC_ON_LOAD", &Settings::clock_sync_on_load, 1, 0, 1},
    {"FAST_FORWARD_LIMIT", &Settings::fast_forward_limit, 0, 0, 3},
    {"FAST_FORWARD_KEY", &Settings::fast_forward_key, 1, 0, 3},
    {"REWIND", &Settings::rewind, 0, 0, 1},
    {"REWIND_BUDGET_MB", &Settings::rewind_budget_mb, 256, 16, 4096, CLAMP},
    {"REWIND_KEY", &Settings::rewind_key, 1, 0, 2},
    {"REWIND_SOUND", &Settings::rewind_sound, 1, 0, 1},
    {"GDB_PORT", &Settings::gdb_port, -1, -1, 65535},
    {"RUN_AHEAD", &Settings::run_ahead, 0, 0, 4},
    {"SYNC_TO_DISPLAY", &Settings::sync_to_display, 1, 0, 1},
};

// Kept out of INT_KEYS because settings_write places it after the SASI paths. Each function that
// walks the table therefore needs a step of its own for this key.
constexpr IntKey SASI_SRAM_KEY = {"SASI_SRAM_UPD", &Settings::sasi_sram_upd, 1, 0, 1};

// The key's value from the file, checked: a value that is no number takes the default, one
// outside the range is clamped or takes the default; each such value adds a line to `problems`.
i32 checked_value(const Profile& profile, const char* name, i32 fallback, i32 low, i32 high, OutOfRange out,
                  std::vector<std::string>* problems) {
  i32 value = fallback;
  const Profile::IntRead read = profile.get_checked_int(SECTION, name, &value);
  // An absent key is normal, as in a new file, so it takes the default without a line in
  // `problems`.
  if (read == Profile::IntRead::missing) return fallback;
  const std::string raw = profile.get_string(SECTION, name, "");
  // Returns the value it was told is used, so the failing paths below can report and return in one
  // statement.
  const auto report = [&](const std::string& why, i32 used) {
    if (problems) problems->push_back(std::string(name) + "=" + raw + " " + why + "; " + std::to_string(used) + " is used");
    return used;
  };
  if (read == Profile::IntRead::bad) return report("is not a whole number", fallback);
  if (value >= low && value <= high) return value;
  // RAM_SIZE is clamped to 2..12, so 20 becomes 12 and 0 becomes 2. SCREEN_SIZE is a choice from 0
  // to 3, so 7 becomes its default 0 and not 3.
  const i32 used = out == OutOfRange::clamp ? (value < low ? low : high) : fallback;
  return report("is outside " + std::to_string(low) + ".." + std::to_string(high), used);
}

i32 read_key(const Profile& profile, const IntKey& k, std::vector<std::string>* problems) {
  return checked_value(profile, k.name, k.fallback, k.low, k.high, k.out, problems);
}

constexpr const char* SERIAL_PORT_KEY = "SERIAL_PORT";
constexpr const char* SERIAL_TOKEN_KEY = "SERIAL_TOKEN";
constexpr const char* SOUNDFONT_KEY = "MIDI_SOUNDFONT";
constexpr const char* LANGUAGE_KEY = "LANGUAGE";
constexpr const char* AUDIO_DEVICE_KEY = "AUDIO_DEVICE";
constexpr const char* ROM_DIR_KEY = "ROM_DIR";

// The array is taken by reference so that sizeof gives its real size and not a pointer's. The
// longest name, "SASI15", needs 7 of the 8 bytes with its terminator.
void sasi_key(char (&name)[8], u32 unit) { std::snprintf(name, sizeof name, "SASI%u", unit); }
// Button b counted from 0: the name counts from 1, as the dialog does.
void joystick_key_name(char (&name)[20], u32 port, u32 b) { std::snprintf(name, sizeof name, "JOYSTICK%u_KEY%02u", port + 1, b + 1); }

constexpr const char* CONTROL_CHARACTER = " holds a line break or another control character";

// A text value; one with a control character, which no setting can hold, is dropped with a line in
// `problems`.
std::string read_text(const Profile& profile, const char* name, const char* fallback, std::vector<std::string>* problems) {
  std::string value;
  switch (profile.get_checked_string(SECTION, name, &value)) {
    case Profile::StringRead::text: return value;
    case Profile::StringRead::missing: return fallback;
    case Profile::StringRead::bad: break;
  }
  if (problems) problems->push_back(std::string(name) + CONTROL_CHARACTER + "; it is not used");
  return fallback;
}

// A refused value leaves a line that names the key but not the text. settings_save hands these
// lines on to its caller.
void write_text(Profile* profile, const char* name, const std::string& value, std::vector<std::string>* problems) {
  if (!profile->set_string(SECTION, name, value) && problems)
    problems->push_back(std::string(name) + CONTROL_CHARACTER + "; it is not saved");
}

// Null and the empty string both give the built-in line.
const char* or_builtin(const char* s, const char* builtin) { return s && *s ? s : builtin; }

}  // namespace

// Takes the path of the program file itself: its last component is cut off before the data folder
// is looked up.
fs::path settings_file_path(const fs::path& program_path) {
  return user_data_folder(program_path.parent_path()) / "pelkora.ini";
}

// The null case must be answered first, since version_number reads through the pointer without a
// check.
std::string settings_about_text(const VersionInfo* v) {
  constexpr const char* PRODUCT = "Pelkora";
  constexpr const char* DESCRIPTION = "SHARP X68000 emulator";
  constexpr const char* RIGHTS = "Copyright (C) the Pelkora developers";
  if (!v) return std::string(PRODUCT) + "\n" + DESCRIPTION + "\nVersion UNKNOWN\n" + RIGHTS + "\n";
  return std::string(or_builtin(v->product, PRODUCT)) + "\n" + or_builtin(v->description, DESCRIPTION) + "\nVersion " +
         version_number(v) + "\n" + or_builtin(v->rights, RIGHTS) + "\n";
}

std::string version_number(const VersionInfo* v) {
  return std::to_string(v->major) + "." + std::to_string(v->minor) + "." + std::to_string(v->patch);
}

// Fills in the values that come from keys of the file. The program and ini paths, `about` and
// `unreadable` are not assigned here.
void settings_defaults(Settings* s) {
  for (const IntKey& k : INT_KEYS) s->*k.field = k.fallback;
  s->*SASI_SRAM_KEY.field = SASI_SRAM_KEY.fallback;
  for (std::string& path : s->sasi) path.clear();
  s->serial_port.clear();
  s->serial_token.clear();
  s->midi_soundfont.clear();
  s->audio_device.clear();
  s->rom_dir.clear();
  s->language.clear();
  s->sasi_connected = 0;
  key_map_defaults(s);
  for (auto& port : s->joystick_keys)
    for (i32& code : port) code = 0;
  hotkeys_defaults(s);
}

// Fills the record from a loaded profile and leaves the profile itself unchanged. Keys that are
// missing take their defaults silently, so an empty profile gives a record of defaults.
void settings_read(Settings* s, const Profile& profile, std::vector<std::string>* problems) {
  for (const IntKey& k : INT_KEYS) s->*k.field = read_key(profile, k, problems);
  s->midi_soundfont = read_text(profile, SOUNDFONT_KEY, "", problems);
  s->audio_device = read_text(profile, AUDIO_DEVICE_KEY, "", problems);
  s->rom_dir = read_text(profile, ROM_DIR_KEY, "", problems);
  for (u32 unit = 0; unit < SASI_UNITS; ++unit) {
    char name[8];
    sasi_key(name, unit);
    s->sasi[unit] = read_text(profile, name, "", problems);
  }
  s->*SASI_SRAM_KEY.field = read_key(profile, SASI_SRAM_KEY, problems);
  // A key entry that names no host key keeps the key's default slot.
  Profile keys = profile;
  // key_map_load takes a whole profile, so the checked values are put into the copy and the
  // caller's profile stays as it was read. Keys that are not assignable get no entry here.
  for (const X68kKey& k : X68K_KEYS) {
    if (!k.assignable) continue;
    char name[8];
    key_setting_name(name, k.code);
    // The default slot goes through host_key_stored first, because checked_value compares and
    // returns values in the form the file holds.
    const i32 fallback = host_key_stored(HostKey(k.default_slot));
    keys.set_int(SECTION, name, checked_value(profile, name, fallback, 0, KEY_SLOTS - 1, OutOfRange::fallback, problems));
  }
  key_map_load(s, keys);
  for (u32 port = 0; port < 2; ++port)
    for (u32 b = 0; b < JOYSTICK_KEY_BUTTONS; ++b) {
      char name[20];
      joystick_key_name(name, port, b);
      // Codes run from 0 to 127, and 0 means that the button presses no X68000 key.
      s->joystick_keys[port][b] = checked_value(profile, name, 0, 0, X68K_KEY_CODES - 1, OutOfRange::fallback, problems);
    }
  hotkeys_read(s, profile, problems);
  dialog_folders_read(s, profile);
  s->serial_port = read_text(profile, SERIAL_PORT_KEY, "", problems);
  s->serial_token = read_text(profile, SERIAL_TOKEN_KEY, "", problems);
  // Anything but the two languages follows the system's.
  s->language = read_text(profile, LANGUAGE_KEY, "", problems);
  // Unlike the other checks this one adds nothing to `problems`.
  if (s->language != "ja" && s->language != "en") s->language.clear();
  // Has to follow the reading of the SASI paths, since it tries the file behind each of them.
  s->sasi_connected = settings_count_sasi(s);
  // The range check has already run, so an odd size lies between 3 and 11. Dropping the lowest bit
  // takes 7 to 6 and cannot leave the range, whose lower end is even.
  if (s->ram_size & 1) {
    if (problems)
      problems->push_back("RAM_SIZE=" + std::to_string(s->ram_size) + " is not an even number of MB; " +
                          std::to_string(s->ram_size - 1) + " is used");
    s->ram_size &= ~1;
  }
}

// Applies the table's rules without a Profile, for a record that was changed in memory. Text
// values and the key map are not looked at.
bool settings_fit(Settings* s) {
  bool changed = false;
  const auto fit = [&](const IntKey& k) {
    i32& v = s->*k.field;
    if (v >= k.low && v <= k.high) return;
    v = k.out == OutOfRange::clamp ? (v < k.low ? k.low : k.high) : k.fallback;
    changed = true;
  };
  for (const IntKey& k : INT_KEYS) fit(k);
  fit(SASI_SRAM_KEY);
  // There is no nearest key to fall back on, so a code outside 0..127 becomes 0, no key.
  for (auto& port : s->joystick_keys)
    for (i32& code : port)
      if (code < 0 || code >= i32(X68K_KEY_CODES)) code = 0, changed = true;
  // Runs after the clamping, as in settings_read: 13 has become 12 by now, while 5 becomes 4 here.
  if (s->ram_size & 1) {
    s->ram_size &= ~1;
    changed = true;
  }
  return changed;
}

// Finds the row by comparing pointers to members, so the caller names the setting itself and not
// its key in the file.
SettingRange settings_range(i32 Settings::*field) {
  for (const IntKey& k : INT_KEYS)
    if (k.field == field) return {k.low, k.high};
  if (field == SASI_SRAM_KEY.field) return {SASI_SRAM_KEY.low, SASI_SRAM_KEY.high};
  // For a field without a row the low end lies above the high one, so settings_in_range answers
  // false for every value.
  return {0, -1};
}

bool settings_in_range(i32 Settings::*field, i32 value) {
  const SettingRange r = settings_range(field);
  return value >= r.low && value <= r.high;
}

// The order of the calls is the order in which keys are handed to the profile. Integers are stored
// as they stand, so a caller that needs them in range runs settings_fit first.
void settings_write(const Settings* s, Profile* profile, std::vector<std::string>* problems) {
  for (const IntKey& k : INT_KEYS) profile->set_int(SECTION, k.name, s->*k.field);
  write_text(profile, SOUNDFONT_KEY, s->midi_soundfont, problems);
  write_text(profile, AUDIO_DEVICE_KEY, s->audio_device, problems);
  write_text(profile, ROM_DIR_KEY, s->rom_dir, problems);
  for (u32 unit = 0; unit < SASI_UNITS; ++unit) {
    char name[8];
    sasi_key(name, unit);
    write_text(profile, name, s->sasi[unit], problems);
  }
  profile->set_int(SECTION, SASI_SRAM_KEY.name, s->*SASI_SRAM_KEY.field);
  write_text(profile, SERIAL_PORT_KEY, s->serial_port, problems);
  write_text(profile, SERIAL_TOKEN_KEY, s->serial_token, problems);
  write_text(profile, LANGUAGE_KEY, s->language, problems);
  key_map_save(s, profile);
  for (u32 port = 0; port < 2; ++port)
    for (u32 b = 0; b < JOYSTICK_KEY_BUTTONS; ++b) {
      char name[20];
      joystick_key_name(name, port, b);
      profile->set_int(SECTION, name, s->joystick_keys[port][b]);
    }
  hotkeys_write(s, profile);
  dialog_folders_write(s, profile);
}

// Gaps in the list do not end the count: with SASI0 and SASI2 naming files that open and SASI1
// empty, the result is 2.
u32 settings_count_sasi(const Settings* s) {
  u32 count = 0;
  for (const std::string& path : s->sasi) {
    FileIdentity identity;
    if (!path.empty() && file_identity(path_from_utf8(path), identity)) ++count;
  }
  return count;
}

// `ini_path` must be set before the call. The key map and the hotkeys get their defaults first
// because settings_load returns early, without touching them, when the file is unreadable.
void settings_init(Settings* s, const VersionInfo* version) {
  s->about = settings_about_text(version);
  key_map_defaults(s);
  hotkeys_defaults(s);
  settings_load(s);
}

void settings_load(Settings* s) {
  Profile profile;
  // The reason left by an earlier load is cleared, so a load that succeeds allows writing again.
  s->unreadable.clear();
  // The reason now stands in `unreadable`, which makes settings_file_update skip every later
  // write.
  if (profile.load(s->ini_path, &s->unreadable) == Profile::Load::unreadable) return;
  std::vector<std::string> problems;
  settings_read(s, profile, &problems);
  for (const std::string& p : problems) std::fprintf(stderr, "pelkora: %s: %s\n", s->ini_path.string().c_str(), p.c_str());
}

bool settings_file_update(Settings* s, const std::function<void(Profile*)>& change, std::string* why) {
  // Answers true although nothing is written, so a run with an unreadable file does not report a
  // failed save each time.
  if (!s->unreadable.empty()) return true;
  Profile profile;
  std::string reason;
  // The file may have become unreadable since the start. Saving over it then would replace what it
  // holds with only the part that could be loaded.
  if (profile.load(s->ini_path, &reason) == Profile::Load::unreadable) {
    if (why) *why = "will not write " + reason + "; it is left as it is";
    return false;
  }
  change(&profile);
  std::error_code ec;
  // The error code is not looked at: if the folder could not be made, the save below fails and
  // gives the reason.
  fs::create_directories(s->ini_path.parent_path(), ec);
  return profile.save(s->ini_path, why);
}

// The lambda runs inside settings_file_update, so `problems` is filled by the time the call
// returns.
bool settings_save(Settings* s, std::string* why) {
  std::vector<std::string> problems;
  const bool saved = settings_file_update(s, [&](Profile* profile) { settings_write(s, profile, &problems); }, why);
  // With problems the file has been written all the same, apart from the refused texts, and the
  // answer is still false so that the user hears of them.
  if (!saved || problems.empty()) return saved;
  if (why) {
    *why = s->ini_path.string() + ":";
    for (const std::string& p : problems) *why += " " + p + ";";
    // Takes off the semicolon that the loop put after the last problem.
    why->pop_back();
  }
  return false;
}

// Changes a single key of the file and leaves both the record in memory and the file's other keys
// alone. The value is not checked against the key's range.
bool settings_write_int(Settings* s, const char* key, i32 value, std::string* why) {
  return settings_file_update(s, [&](Profile* profile) { profile->set_int(SECTION, key, value); }, why);
}

// The first line ends with a line feed and each failure starts with one, so a blank line separates
// the heading from the list and the text ends without a line feed.
std::string unsaved_files_message(const std::vector<std::string>& failures) {
  if (failures.empty()) return {};
  std::string text = "次のファイルを保存できませんでした。\n";
  for (const std::string& f : failures) text += "\n" + f;
  return text;
}
