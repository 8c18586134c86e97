#include "settings.h"

#include <cstdio>
#include <fstream>
#include <system_error>

#include "keyboard.h"
#include "paths.h"
#include "profile.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* SECTION = "SETTING";

struct IntKey {
  const char* name;
  i32 Settings::*field;
  i32 fallback;
};

// In the order the file is written; the SASI paths follow, then SASI_SRAM_UPD, then the keys.
constexpr IntKey INT_KEYS[] = {
    {"SCREEN_SIZE", &Settings::screen_size, 0},
    {"SCREEN_ASPECT", &Settings::screen_aspect, 1},
    {"ZOOM_IGNORE_CRTC", &Settings::zoom_ignore_crtc, 0},
    {"SCREEN_INTERP", &Settings::screen_interp, 1},
    {"HARDWARE_VSYNC", &Settings::hardware_vsync, 0},
    {"FULL_SCREEN", &Settings::full_screen, 0},
    {"CPU_CLOCK_IDX", &Settings::cpu_clock_idx, 1},
    {"RAM_SIZE", &Settings::ram_size, 2},
    {"RAM_SIZE_UPDATE", &Settings::ram_size_update, 1},
    {"FAST_FDD", &Settings::fast_fdd, 0},
    {"VOLUME_OPM", &Settings::volume_opm, 0},
    {"VOLUME_ADPCM", &Settings::volume_adpcm, 0},
    {"FILTER_OPM", &Settings::filter_opm, 1},
    {"FILTER_ADPCM", &Settings::filter_adpcm, 1},
    {"JOYSTICK1_DEV", &Settings::joystick1_dev, 1},
    {"JOYSTICK2_DEV", &Settings::joystick2_dev, 0},
    {"JOYSTICK1_BTN1", &Settings::joystick1_btn1, 1},
    {"JOYSTICK1_BTN2", &Settings::joystick1_btn2, 2},
    {"JOYSTICK2_BTN1", &Settings::joystick2_btn1, 1},
    {"JOYSTICK2_BTN2", &Settings::joystick2_btn2, 2},
    {"JOYKEY1_BTN1", &Settings::joykey1_btn1, 1},
    {"JOYKEY1_BTN2", &Settings::joykey1_btn2, 2},
    {"JOYKEY2_BTN1", &Settings::joykey2_btn1, 1},
    {"JOYKEY2_BTN2", &Settings::joykey2_btn2, 2},
    {"MOUSE_SPEED", &Settings::mouse_speed, 75},
    {"MIDI_DEVICE_ID", &Settings::midi_device_id, -1},
    {"MIDI_MODULE_TYPE", &Settings::midi_module_type, 1},
    {"MIDI_SEND_RESET", &Settings::midi_send_reset, 1},
    {"SHOW_STATBAR", &Settings::show_statbar, 1},
    {"SHOW_FS_STAT", &Settings::show_fs_stat, 1},
    {"TITLE_BAR_INFO", &Settings::title_bar_info, 1},
};

constexpr IntKey SASI_SRAM_KEY = {"SASI_SRAM_UPD", &Settings::sasi_sram_upd, 1};

void sasi_key(char (&name)[8], u32 unit) { std::snprintf(name, sizeof name, "SASI%u", unit); }

fs::path path_from_utf8(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

const char* or_builtin(const char* s, const char* builtin) { return s && *s ? s : builtin; }

}  // namespace

fs::path settings_file_path(const fs::path& program_path) {
  return user_data_folder(program_path.parent_path()) / "pelkora.ini";
}

std::string settings_about_text(const VersionInfo* v) {
  constexpr const char* PRODUCT = "Pelkora";
  constexpr const char* DESCRIPTION = "SHARP X68000 emulator";
  constexpr const char* RIGHTS = "Copyright (C) the Pelkora developers";
  if (!v) return std::string(PRODUCT) + "\n" + DESCRIPTION + "\nVersion UNKNOWN\n" + RIGHTS + "\n";
  char version[40];
  std::snprintf(version, sizeof version, "Version %02u.%02u.%02u", v->major, v->minor, v->patch);
  return std::string(or_builtin(v->product, PRODUCT)) + "\n" + or_builtin(v->description, DESCRIPTION) + "\n" +
         version + "\n" + or_builtin(v->rights, RIGHTS) + "\n";
}

void settings_defaults(Settings* s) {
  for (const IntKey& k : INT_KEYS) s->*k.field = k.fallback;
  s->*SASI_SRAM_KEY.field = SASI_SRAM_KEY.fallback;
  for (std::string& path : s->sasi) path.clear();
  s->sasi_connected = 0;
  key_map_defaults(s);
}

void settings_read(Settings* s, const Profile& profile) {
  for (const IntKey& k : INT_KEYS) s->*k.field = profile.get_int(SECTION, k.name, k.fallback);
  for (u32 unit = 0; unit < SASI_UNITS; ++unit) {
    char name[8];
    sasi_key(name, unit);
    s->sasi[unit] = profile.get_string(SECTION, name, "");
  }
  s->*SASI_SRAM_KEY.field = profile.get_int(SECTION, SASI_SRAM_KEY.name, SASI_SRAM_KEY.fallback);
  key_map_load(s, profile);
  s->sasi_connected = settings_count_sasi(s);
  if (s->ram_size < 2) s->ram_size = 2;
  if (s->ram_size > 12) s->ram_size = 12;
  s->ram_size &= ~1;
}

void settings_write(const Settings* s, Profile* profile) {
  for (const IntKey& k : INT_KEYS) profile->set_int(SECTION, k.name, s->*k.field);
  for (u32 unit = 0; unit < SASI_UNITS; ++unit) {
    char name[8];
    sasi_key(name, unit);
    profile->set_string(SECTION, name, s->sasi[unit]);
  }
  profile->set_int(SECTION, SASI_SRAM_KEY.name, s->*SASI_SRAM_KEY.field);
  key_map_save(s, profile);
}

u32 settings_count_sasi(const Settings* s) {
  u32 count = 0;
  for (const std::string& path : s->sasi) {
    if (path.empty()) continue;
    std::ifstream in(path_from_utf8(path), std::ios::binary);
    if (in) ++count;
  }
  return count;
}

void settings_init(Settings* s, const VersionInfo* version) {
  s->about = settings_about_text(version);
  key_map_defaults(s);
  settings_load(s);
}

void settings_load(Settings* s) {
  Profile profile;
  profile.load(s->ini_path);
  settings_read(s, profile);
}

void settings_save(Settings* s) {
  Profile profile;
  profile.load(s->ini_path);
  settings_write(s, &profile);
  std::error_code ec;
  fs::create_directories(s->ini_path.parent_path(), ec);
  profile.save(s->ini_path);
}

void settings_write_int(Settings* s, const char* key, i32 value) {
  Profile profile;
  profile.load(s->ini_path);
  profile.set_int(SECTION, key, value);
  std::error_code ec;
  fs::create_directories(s->ini_path.parent_path(), ec);
  profile.save(s->ini_path);
}
