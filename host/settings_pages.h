#pragma once
// The settings dialog without a toolkit: its pages and controls with their ranges, texts and help
// texts, each page's defaults, the repair of values that arrive out of range, the key-assignment,
// joystick and hard-disk pages' logic, and applying an edited Settings to the running program.

#include <bitset>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "settings.h"

struct HostCore;
struct MainWindow;

enum class SettingsPageId : u8 { Machine, Screen, Keyboard, Mouse, Joystick, Sound, Midi, Sasi, Other, Version };

struct SettingsPage {
  SettingsPageId id;
  const char* caption;
  u32 help_label;
  // The page's "デフォルト" button; 0 for the version page, which has none.
  u32 defaults_button;
};

constexpr u32 SETTINGS_PAGE_COUNT = 10;
extern const SettingsPage SETTINGS_PAGES[SETTINGS_PAGE_COUNT];

constexpr const char* SETTINGS_CAPTION = "設定";
constexpr const char* DEFAULTS_TEXT = "デフォルト";

enum class ControlKind : u8 { Check, Combo, Slider, Radio };

// One control bound to one integer setting.
struct SettingControl {
  u32 id;
  SettingsPageId page;
  ControlKind kind;
  i32 Settings::*field;
  // The control's own text; for combos and sliders the caption beside them.
  const char* text;
  // Radio buttons: the caption of their group.
  const char* group;
  // Radio: the value it selects. Combo: the value of the first entry. Slider: the lowest value.
  i32 value;
  // Combo: the step from one entry's value to the next. Slider: the highest value.
  i32 step;
  std::span<const char* const> choices;
  // Slider: the label that shows the value.
  u32 value_label;
};

std::span<const SettingControl> settings_controls();
const SettingsPage& settings_page(SettingsPageId id);
// The help text shown while the pointer is over control `id`, or null.
const char* settings_help_text(u32 id);

i32 combo_index(const SettingControl& combo, i32 value);
i32 combo_value(const SettingControl& combo, i32 index);
// The slider's value label: "%.01f db" for the volumes, "%d%%" for the mouse speed.
std::string slider_text(const SettingControl& slider, i32 value);

// Restores only that page's settings.
void settings_page_defaults(Settings* settings, SettingsPageId page);

// What applying can change, each taking effect at once or at the next reset.
enum class SettingItem : u8 {
  RamSize,
  RamSizeUpdate,
  FastFdd,
  CpuClock,
  ScreenSize,
  ScreenAspect,
  ZoomIgnoreCrtc,
  ScreenInterp,
  HardwareVsync,
  Volumes,
  Filters,
  Joysticks,
  MouseSpeed,
  Midi,
  StatusBar,
  TitleBar,
  KeyMap,
  SasiDisks,
  SasiSramUpdate,
  Count,
};

using SettingItems = std::bitset<size_t(SettingItem::Count)>;

// Whether a change reaches the machine only at its next reset.
bool setting_needs_reset(SettingItem item);
const char* setting_item_name(SettingItem item);

// What differs between two records.
SettingItems settings_changes(const Settings& a, const Settings& b);

struct SettingsApplied {
  SettingItems changed;
  bool needs_reset() const;
  // "以下の設定は次回のリセット後に有効になります。" and the names, or empty.
  std::string reset_message() const;
};

// Makes `next` the program's settings and applies what it can to the running machine at once:
// volumes, filters, floppy speed, CPU clock, synchronisation, key map, joysticks and mouse; then
// the window takes its sampling, aspect, size and status bar as at start. The RAM size and the
// hard disks take effect at the next reset.
SettingsApplied settings_apply(MainWindow* menu, const Settings& next);
// Applies `next` and writes the settings file; false when the file could not be written.
bool settings_commit(MainWindow* menu, const Settings& next, SettingsApplied* applied);

// Keyboard page.
constexpr u32 KEY_BUTTON_COUNT = 55;
constexpr const char* KEY_PAGE_TEXT =
    "固定のメインキー・ファンクションキー以外の割り当てを変更できます。\n"
    "割り当てを変えたいキーを上から選び、クリックしてください。";
constexpr const char* KEY_CAPTURE_PROMPT =
    "割り当てたいキーを押してください。\n\n「割り当て解除」ボタンを押すと、割り当てなしの状態となります。";
constexpr const char* KEY_CAPTURE_RELEASE = "割り当て解除";
constexpr const char* KEY_CAPTURE_CANCEL = "キャンセル";
// The X68000 key table entries of the page's buttons, in button order.
u32 key_button_entry(u32 button);
// The button's control number: 1027-1041, then 1052-1091.
u32 key_button_id(u32 button);
// A host key's name, or "名称不明なキー".
std::string host_key_name(u32 slot);
// The help text of a key button, with its current assignment.
std::string key_button_help(const Settings& settings, u32 button);
// The table entry of the fixed key on that host slot, if any.
std::optional<u32> fixed_key_at(u32 slot);
std::string fixed_key_message(u32 entry);
// Assigns as key_assign does; returns the message naming the key that lost its slot, if any.
std::string key_assign_reporting(Settings* settings, u32 entry, u32 slot);

// Joystick page.
// Host controller buttons a port can use: button n is bit n - 1 of a doubled 32-bit mask.
constexpr u32 JOYSTICK_BUTTONS = 31;

struct HostController {
  std::string name;
  u32 buttons;
};

struct JoystickDevice {
  std::string name;
  std::vector<std::string> choices;
};

// "割り当てなし", "JoyKey" and then each host controller by name.
std::vector<JoystickDevice> joystick_devices(const std::vector<HostController>& controllers);
// JOYKEYn_BTNb for a port on the keyboard joystick, JOYSTICKn_BTNb otherwise (port and button 0/1).
i32 Settings::*joystick_button_field(const Settings& settings, u32 port, u32 button);
i32 Settings::*joystick_device_field(u32 port);
// The index a stored value shows as: itself when the list has it, else the first entry.
i32 list_index(i32 value, size_t count);
// The 1-based number of the lowest button pressed in `now` but not in `before`, or 0.
u32 first_new_button(u32 before, u32 now);

// MIDI page: entry 0 is "MIDIを使用しない", entry n + 1 the host device n.
std::vector<std::string> midi_device_choices(const std::vector<std::string>& devices);
// MIDI_DEVICE_ID from the list: a stored number with no device becomes -1 (no MIDI).
void midi_device_fit(Settings* settings, size_t device_count);

// Hard-disk page.
constexpr const char* SASI_FILE_FILTER = "SASI HDD Images (*.hdf)";
constexpr const char* SASI_FILE_TITLE = "SASI HDDイメージファイルの選択";
constexpr const char* SASI_NEW_NAME = "新規イメージ";
// The list's rows: the paths up to the first empty one.
u32 sasi_rows(const Settings& settings);
// "40Mb", "20Mb", "10Mb" or "？" for an image file's size.
const char* sasi_capacity_text(u64 size);
// Adds an image after the last row; false when all sixteen are taken.
bool sasi_add(Settings* settings, const std::string& path);
// Removes a row; the later ones move up.
void sasi_remove(Settings* settings, u32 row);

// Version page.
extern const char* const ACKNOWLEDGEMENTS;
