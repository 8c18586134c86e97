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
constexpr const char* CANCEL_TEXT = "キャンセル";
constexpr const char* APPLY_TEXT = "適用";
constexpr const char* SETTINGS_WRITE_FAILED = "設定ファイルに書き込めませんでした。";

// Turns a Japanese text into the language the window shows. The texts this file builds from
// parts (help with a key's name, the reset notice) pass each part through it; by default a text
// stays as it is.
using TextTranslator = std::string (*)(const char* text);
void settings_pages_translate_with(TextTranslator translate);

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
constexpr const char* VOLUME_PATTERN = "%.01f db";
// The slider's value label: VOLUME_PATTERN for the volumes, "%d%%" for the mouse speed.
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
  FullScreen,
  SerialPort,
  Language,
  Audio,
  ClockSync,
  IntegerScale,
  FastForward,
  CrtShader,
  Hotkeys,
  RomFolder,
  RunAhead,
  Count,
};

using SettingItems = std::bitset<size_t(SettingItem::Count)>;

constexpr const char* RESET_NOTICE = "以下の設定は次回のリセット後に有効になります。";
constexpr const char* RESTART_NOTICE = "以下の設定は次回の起動後に有効になります。";

// Whether a change reaches the machine only at its next reset.
bool setting_needs_reset(SettingItem item);
// Whether it takes effect only when the program next starts.
bool setting_needs_restart(SettingItem item);
const char* setting_item_name(SettingItem item);

// What differs between two records.
SettingItems settings_changes(const Settings& a, const Settings& b);

struct SettingsApplied {
  SettingItems changed;
  bool needs_reset() const;
  bool needs_restart() const;
  // RESET_NOTICE and the names, then RESTART_NOTICE and those names, or empty.
  std::string reset_message() const;
};

// Makes `next` the program's settings and applies what it can to the running machine at once:
// volumes, filters, floppy speed, CPU clock, synchronisation, key map, joysticks and mouse; then
// the window takes its sampling, aspect, size and status bar as at start. The RAM size and the
// hard disks take effect at the next reset.
SettingsApplied settings_apply(MainWindow* window, const Settings& next);
// Applies `next` and writes the settings file; false when the file could not be written.
bool settings_commit(MainWindow* window, const Settings& next, SettingsApplied* applied);

// Keyboard page.
constexpr u32 KEY_BUTTON_COUNT = 55;
constexpr const char* KEY_PAGE_TEXT =
    "固定のメインキー・ファンクションキー以外の割り当てを変更できます。\n"
    "割り当てを変えたいキーを上から選び、クリックしてください。";
constexpr const char* KEY_CAPTURE_PROMPT =
    "割り当てたいキーを押してください。\n\n「割り当て解除」ボタンを押すと、割り当てなしの状態となります。";
constexpr const char* KEY_CAPTURE_RELEASE = "割り当て解除";
constexpr const char* KEY_CAPTURE_CANCEL = "キャンセル";
constexpr const char* KEY_CAPTURE_TITLE = "キー割り当て";
constexpr const char* KEY_UNASSIGNED = "割り当てなし";
// The X68000 key table entries of the page's buttons, in button order.
u32 key_button_entry(u32 button);
// The button's control number: 1027-1041, then 1052-1091.
u32 key_button_id(u32 button);
constexpr const char* UNKNOWN_KEY_NAME = "名称不明なキー";
constexpr const char* KEY_HELP_UNASSIGNED =
    "X68000の「%s」キーに割り当てるキーを設定します。\n現在割り当てられているキーはありません。";
constexpr const char* KEY_HELP_ASSIGNED =
    "X68000の「%s」キーに割り当てるキーを設定します。\n現在の割り当ては「%s」(VK=0x%02X/EXT=%d) です。";
constexpr const char* FIXED_KEY_MESSAGE = "「%s」キーは固定された割り当てのキーです。\n他のキーを使用してください。";
constexpr const char* KEY_MOVED_MESSAGE =
    "「%s」キーに割り当てられていた「%s」は、「%s」キーに移りました。\n「%s」キーは割り当てなしになりました。";
// A host key's name, or UNKNOWN_KEY_NAME.
std::string host_key_name(u32 slot);
// The help text of a key button, with its current assignment.
std::string key_button_help(const Settings& settings, u32 button);
// The table entry of the fixed key on that host slot, if any.
std::optional<u32> fixed_key_at(u32 slot);
std::string fixed_key_message(u32 entry);
// Assigns as key_assign does; returns the message naming the key that lost its slot, if any.
std::string key_assign_reporting(Settings* settings, u32 entry, u32 slot);

// Joystick page.
constexpr const char* JOYSTICK_PORT_TEXTS[] = {"ジョイスティック#1", "ジョイスティック#2"};
constexpr const char* JOYSTICK_BUTTON_TEXTS[] = {"ボタンA", "ボタンB"};
constexpr const char* JOYKEY_CHOICES[] = {"なし", "Z キー", "X キー", "C キー", "V キー"};
constexpr const char* CONTROLLER_BUTTON = "ボタン %u";
constexpr const char* JOYSTICK_PRESS_TEXT = "押して設定";
constexpr const char* JOYSTICK_WAIT_TEXT = "ボタンを押してください";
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
// The controller mapping: what each direction comes from, and the X68000 key each button presses.
constexpr const char* JOYSTICK_DIRECTION_TEXTS[] = {"上", "下", "左", "右"};
constexpr const char* JOYSTICK_KEYS_TEXT = "ボタンで押すキー";
constexpr const char* CONTROL_STANDARD_TEXT = "標準";
constexpr const char* CONTROL_AXIS_TEXTS[] = {"軸 %u -", "軸 %u +"};
constexpr const char* CONTROL_HAT_TEXTS[] = {"ハット上", "ハット右", "ハット下", "ハット左"};
constexpr const char* JOYSTICK_KEY_PROMPT = "ボタン %u が押すキー";
// A control (joystick.h) as the page shows it.
std::string joystick_control_text(i32 control);
// An X68000 key by its code, KEY_UNASSIGNED for 0.
std::string x68k_key_text(i32 code);

constexpr const char* MIDI_DEVICE_TEXT = "出力先デバイス";
constexpr const char* MIDI_DEVICE_NOTE = "MIDIデバイスを選択すると、以下の設定が使用できます。";
constexpr const char* MIDI_NONE_TEXT = "MIDIを使用しない";
// MIDI page: entry 0 is "MIDIを使用しない", entry n + 1 the host device n.
std::vector<std::string> midi_device_choices(const std::vector<std::string>& devices);
// MIDI_DEVICE_ID from the list: a stored number with no device becomes -1 (no MIDI).
void midi_device_fit(Settings* settings, size_t device_count);

// Hard-disk page.
constexpr const char* SASI_FILE_FILTER = "SASI HDD Images (*.hdf)";
constexpr const char* SASI_FILE_TITLE = "SASI HDDイメージファイルの選択";
constexpr const char* SASI_NEW_NAME = "新規イメージ";
constexpr const char* SASI_COLUMN_TEXTS[] = {"容量", "ファイル"};
constexpr const char* SASI_BUTTON_TEXTS[] = {"追加", "作成", "取り外し"};
constexpr const char* HDD_CREATE_TITLE = "HDDイメージの作成";
constexpr const char* HDD_CREATE_PROMPT = "作成するHDDイメージのサイズを選んでください。";
constexpr const char* HDD_CREATE_BUSY = "作成中です。";
// The list's rows: the paths up to the first empty one.
u32 sasi_rows(const Settings& settings);
// "40Mb", "20Mb", "10Mb" or "？" for an image file's size.
const char* sasi_capacity_text(u64 size);
// Adds an image after the last row; false when all sixteen are taken.
bool sasi_add(Settings* settings, const std::string& path);
// Removes a row; the later ones move up.
void sasi_remove(Settings* settings, u32 row);

// MIDI page: the synthesiser's SoundFont, a path; empty takes the standard one.
constexpr const char* SOUNDFONT_TEXT = "SoundFont";
constexpr const char* SOUNDFONT_DEFAULT = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr const char* SOUNDFONT_BROWSE = "参照...";
constexpr const char* SOUNDFONT_FILE_TITLE = "SoundFontファイルの選択";
constexpr const char* SOUNDFONT_FILE_FILTER = "SoundFont (*.sf2 *.sf3)";
constexpr const char* SOUNDFONT_MISSING = "SoundFontファイルが見つかりません。";

// Sound page: the audio output, entry 0 the system's default and then the system's devices by
// name; a device the settings name that is not there now is listed after them, so it is kept.
constexpr u32 AUDIO_DEVICE_CONTROL = 1171;
constexpr const char* AUDIO_DEVICE_TEXT = "オーディオデバイス";
constexpr const char* AUDIO_DEFAULT_DEVICE = "システムの標準";
std::vector<std::string> audio_device_choices(const std::vector<std::string>& devices, const std::string& chosen);
// The setting an entry of that list stands for.
std::string audio_device_of(const std::vector<std::string>& choices, i32 index);

// Other page: the RS-232C port's host end, a choice in SerialKind order and the path or port.
constexpr const char* SERIAL_PORT_TEXT = "RS-232Cの接続先";
constexpr const char* SERIAL_KIND_CHOICES[] = {"接続しない", "ファイル", "TCPポート", "疑似端末 (pty)", "Unixソケット"};
constexpr const char* SERIAL_PREFIXES[] = {"", "file:", "tcp:", "pty", "unix:"};
constexpr const char* SERIAL_PORT_INVALID =
    "RS-232Cの接続先が正しくありません。\nファイルのパスか、1から65535までのポート番号を入力してください。";
// The choice a SERIAL_PORT value shows as; a value the port refuses shows by its prefix.
u32 serial_kind_index(const std::string& value);
// Whether the choice takes a path or a port after its prefix ("file:", "tcp:", "unix:").
bool serial_kind_has_detail(u32 kind);
// What follows the prefix of such a choice.
std::string serial_detail(const std::string& value);
std::string serial_value(u32 kind, const std::string& detail);

// Other page: the language of the texts from the next start; the last choice follows the
// system's.
constexpr const char* LANGUAGE_TEXT = "表示言語";
constexpr const char* ROM_FOLDER_TEXT = "ROMフォルダ";
constexpr const char* ROM_FOLDER_BROWSE = "参照 ...";
constexpr const char* ROM_FOLDER_CHECK = "確認 ...";
constexpr const char* ROM_FOLDER_HELP = "ROMファイルを置くフォルダ。空欄ならプログラムと同じフォルダです。次回の起動後に有効になります。";
constexpr const char* LANGUAGE_CHOICES[] = {"日本語", "English", "システムに合わせる"};
constexpr const char* LANGUAGE_CODES[] = {"ja", "en", ""};
constexpr const char* LANGUAGE_INVALID = "表示言語が正しくありません。";
// Followed by the path: a line break in it would turn into settings of its own in the file.
constexpr const char* PATH_CONTROL_CHARACTER = "改行などの制御文字を含むパスは使えません。";
i32 language_index(const std::string& language);

// Why `settings` cannot be applied (translated), or empty when it can.
std::string settings_problem(const Settings& settings);

// Version page.
extern const char* const ACKNOWLEDGEMENTS;
