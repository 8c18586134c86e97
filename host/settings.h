#pragma once
// All user settings in one record, kept in "pelkora.ini", section "SETTING": read once at start,
// changed in memory by the program, written whole at exit.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/types.h"

class Profile;

constexpr u32 SASI_UNITS = 16;
constexpr u32 KEY_SLOTS = 512;
constexpr u32 X68K_KEY_CODES = 128;
// Controller buttons 1 to JOYSTICK_KEY_BUTTONS may press an X68000 key instead of acting on the port.
constexpr u32 JOYSTICK_KEY_BUTTONS = 16;
// The ranges of the settings the dialog shows on sliders; the file's values are clamped to them.
constexpr i32 MOUSE_SPEED_LOW = 1, MOUSE_SPEED_HIGH = 200;
constexpr i32 VOLUME_LOW = -240, VOLUME_HIGH = 100;

// The kinds of file dialog that remember their folder (dialog_folders.h).
constexpr u32 DIALOG_KINDS = 3;
// The menu commands that have a key of their own (hotkeys.h).
constexpr u32 HOTKEY_COUNT = 31;
// FAST_FORWARD_KEY's choices: none, right Ctrl, Tab, 変換.
constexpr u16 FAST_FORWARD_KEY_SLOTS[] = {0, 0x111, 0x009, 0x01C};
// REWIND_KEY's choices: none, Backspace, 無変換.
constexpr u16 REWIND_KEY_SLOTS[] = {0, 0x008, 0x01D};

struct Settings {
  i32 screen_size;
  i32 screen_aspect;
  i32 zoom_ignore_crtc;
  i32 screen_interp;
  // INTEGER_SCALE: the picture at the largest whole multiple of 1.0x the window holds.
  i32 integer_scale;
  i32 hardware_vsync;
  // CRT_SHADER: scanlines and a shadow mask over the picture.
  i32 crt_shader;
  i32 full_screen;
  i32 cpu_clock_idx;
  i32 ram_size;
  i32 ram_size_update;
  i32 fast_fdd;
  i32 volume_opm;
  i32 volume_adpcm;
  i32 filter_opm;
  i32 filter_adpcm;
  i32 joystick1_dev;
  i32 joystick2_dev;
  i32 joystick1_btn1;
  i32 joystick1_btn2;
  i32 joystick2_btn1;
  i32 joystick2_btn2;
  i32 joykey1_btn1;
  i32 joykey1_btn2;
  i32 joykey2_btn1;
  i32 joykey2_btn2;
  // JOYSTICKn_UP, _DOWN, _LEFT, _RIGHT: the control (joystick.h) that moves port n that way on a
  // controller; the BTN keys above hold A's and B's the same way.
  i32 joystick1_up, joystick1_down, joystick1_left, joystick1_right;
  i32 joystick2_up, joystick2_down, joystick2_left, joystick2_right;
  // JOYSTICKn_KEYbb: the X68000 key code controller button bb presses on port n, 0 for none.
  i32 joystick_keys[2][JOYSTICK_KEY_BUTTONS];
  i32 mouse_speed;
  i32 midi_device_id;
  i32 midi_module_type;
  i32 midi_send_reset;
  // 1: the built-in General MIDI synthesiser plays the board's output instead of a host device.
  i32 midi_synth;
  // The synthesiser's SoundFont (UTF-8 path); empty for the standard one.
  std::string midi_soundfont;
  i32 show_statbar;
  i32 show_fs_stat;
  i32 title_bar_info;
  // FAST_FORWARD_LIMIT: fast forward without limit (0) or at 2, 4 or 8 times the speed.
  i32 fast_forward_limit;
  // FAST_FORWARD_KEY: the key held for fast forward, from FAST_FORWARD_KEY_SLOTS.
  i32 fast_forward_key;
  // REWIND: frames are kept for rewind; REWIND_BUDGET_MB: the memory they may take.
  i32 rewind;
  i32 rewind_budget_mb;
  // REWIND_KEY: the key held to play the machine backwards, from REWIND_KEY_SLOTS; while rewind is
  // on it is never the X68000's. REWIND_SOUND: the sound played backwards meanwhile, else silence.
  i32 rewind_key;
  i32 rewind_sound;
  // GDB_PORT: a GDB remote stub on 127.0.0.1 at this port (0: any free one); -1: none.
  i32 gdb_port;
  // RUN_AHEAD: the frames the machine runs ahead of the picture shown, 0 (off) to 4.
  i32 run_ahead;
  // CLOCK_SYNC_ON_LOAD: a loaded state's clock is set to the host's time.
  i32 clock_sync_on_load;
  // SYNC_TO_DISPLAY: the machine runs a few percent faster or slower to show each frame once.
  i32 sync_to_display;
  std::string sasi[SASI_UNITS];
  i32 sasi_sram_upd;
  // SERIAL_PORT: where the RS-232C port leads: "" nowhere (the default), "file:PATH" (what the
  // X68000 sends is written to PATH), "tcp:PORT" (one client on 127.0.0.1:PORT), "unix:PATH" (one
  // client of this user's on a Unix socket) or "pty".
  std::string serial_port;
  // SERIAL_TOKEN: when not empty, what a TCP or Unix-socket client must send as its first line
  // before it is heard; set in the file only.
  std::string serial_token;
  // LANGUAGE: "ja" or "en", the texts' language from the next start.
  std::string language;
  // AUDIO_DEVICE: the audio output by the name the system gives it; empty for the system's
  // default.
  std::string audio_device;
  // ROM_DIR: the folder of the ROM files (UTF-8); empty for the program's folder. --rom-dir wins.
  std::string rom_dir;
  // AUDIO_LATENCY: the audio device's buffer, 256 << n frames (5, 11 or 21 ms).
  i32 audio_latency;

  // Host key slot (plus KEY_EXTENDED for an extended key) -> X68000 key code, 0 = none.
  u8 key_map[KEY_SLOTS];
  // X68000 key code -> host slot, 0 = none; always the mirror of key_map.
  u16 key_slot[X68K_KEY_CODES];
  // [HOTKEY]: each command's key as hotkey_commands() lists them ("Ctrl+F1"), empty for none.
  std::string hotkeys[HOTKEY_COUNT];
  // [FOLDERS]: where each kind of file dialog opens (UTF-8), empty before its first file.
  std::string dialog_folders[DIALOG_KINDS];

  // Hard-disk images among SASI0-15 whose files open.
  u32 sasi_connected;

  std::filesystem::path program_path;
  std::filesystem::path ini_path;
  // Why the settings file could not be read whole at start; then the run is on defaults and
  // never writes the file, so that what it holds is not lost.
  std::string unreadable;
  std::string about;
};

// What the build says about the program, for the About text; empty strings take built-in lines.
struct VersionInfo {
  const char* product;
  const char* description;
  u32 major, minor, patch;
  const char* rights;
};

// The build's own version of this program.
const VersionInfo* program_version();
// "MAJOR.MINOR.PATCH", as every version text shows it.
std::string version_number(const VersionInfo* version);

// "pelkora.ini" in the user's data folder (paths.h).
std::filesystem::path settings_file_path(const std::filesystem::path& program_path);

// The About text: product, description, version, rights, each ending with a line feed; without
// version information the built-in lines with "Version UNKNOWN".
std::string settings_about_text(const VersionInfo* version);

// Every key at its default, the key map at its defaults, no SASI image.
void settings_defaults(Settings* settings);
void settings_init(Settings* settings, const VersionInfo* version);
// Reads the file; each value that is no number or lies outside its range is reported on stderr,
// one line each, and replaced (see settings_read). A file that cannot be read whole leaves the
// defaults and sets `unreadable`.
void settings_load(Settings* settings);
// False when the file could not be written, with `why` naming it and the reason. A run whose file
// was unreadable writes nothing and answers true.
bool settings_save(Settings* settings, std::string* why = nullptr);
// Reads the file again, lets `change` edit it and writes it back; nothing is written when the
// file was unreadable at start, and nothing when it cannot be read whole now (false, with why).
bool settings_file_update(Settings* settings, const std::function<void(Profile*)>& change, std::string* why = nullptr);
// Every value checked: a text with a control character is left empty, one that is no number takes its default, one outside its range the nearest
// end of the range (RAM size, volumes, mouse speed) or its default (the choices); a key entry
// that names no host slot keeps the key's default slot. Each such value adds a line to
// `problems`, when given.
void settings_read(Settings* settings, const Profile& profile, std::vector<std::string>* problems = nullptr);
// The same check on a record in memory, silently; true when a value changed.
bool settings_fit(Settings* settings);

// The values an integer setting may hold, from the table the file is read by.
struct SettingRange {
  i32 low, high;
};
SettingRange settings_range(i32 Settings::*field);
bool settings_in_range(i32 Settings::*field, i32 value);
// A value that cannot be stored (a path with a line break or another control character) keeps
// the file's old line and adds a line to `problems`, when given.
void settings_write(const Settings* settings, Profile* profile, std::vector<std::string>* problems = nullptr);
bool settings_write_int(Settings* settings, const char* key, i32 value, std::string* why = nullptr);

// What the program shows once at exit when files could not be written (the settings file,
// SRAM.DAT): one message naming each failure, or empty when there was none.
std::string unsaved_files_message(const std::vector<std::string>& failures);

// Counts the non-empty SASI paths whose files open.
u32 settings_count_sasi(const Settings* settings);
