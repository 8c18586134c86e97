/*
 * Supplies the settings dialog with its pages, controls, help texts and choices, and puts an
 * edited Settings record into effect. The tables tie control ids to fields of Settings, and fields
 * to the items named in messages. Small converters turn stored values into list positions or texts
 * and back. A commit passes through settings_apply, which compares the new record with the running
 * one, copies it over and tells the core and the window, and then through settings_save; the
 * returned SettingsApplied says what still waits for a reset or a restart. The tables hold
 * untranslated texts, which the functions that build messages pass through the one shared
 * translator.
 */
#include "settings_pages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core.h"
#include "hdd_image.h"
#include "hotkeys.h"
#include "host_platform.h"
#include "keyboard.h"
#include "paths.h"
#include "profile.h"
#include "serial_port.h"
#include "window.h"

namespace {

using Page = SettingsPageId;
using Kind = ControlKind;

constexpr const char* DEFAULTS_HELP = "このページの設定をデフォルト値に戻します。";

// In each of these lists the position stands for a stored value, worked out by combo_value from
// the control's row. A new choice therefore also needs the key's range widened in the settings
// table, or the value would be rejected when the file is read.
constexpr const char* RAM_CHOICES[] = {"2Mb", "4Mb", "6Mb", "8Mb", "10Mb", "12Mb"};
constexpr const char* CLOCK_CHOICES[] = {"10MHz（標準）", "16MHz（XVI）", "24MHz（RED ZONE）"};
constexpr const char* SIZE_CHOICES[] = {"1.0倍 (768ドット)", "1.5倍 (1152ドット)", "2.0倍 (1536ドット)",
                                        "2.5倍 (1920ドット)"};
constexpr const char* MODULE_CHOICES[] = {"GM音源", "GS音源", "LA音源", "XG音源"};
constexpr const char* LATENCY_CHOICES[] = {"5 ms", "11 ms", "21 ms（標準）"};
constexpr const char* FAST_LIMIT_CHOICES[] = {"無制限", "2倍", "4倍", "8倍"};
constexpr const char* RUN_AHEAD_CHOICES[] = {"しない", "1フレーム", "2フレーム", "3フレーム", "4フレーム"};
constexpr const char* FAST_KEY_CHOICES[] = {"なし", "右Ctrl", "Tab", "変換"};

// Shared by the radio buttons of one setting, so that the rows of a group carry the same group
// text.
constexpr const char* OPM_FILTER = "OPMフィルタ";
constexpr const char* ADPCM_FILTER = "ADPCMフィルタ";
constexpr const char* ASPECT = "画面のアスペクト比";
constexpr const char* TITLE_BAR = "タイトルバー表示";

// The two numbers after the group text depend on the kind. For a combo they are the value of the
// first choice and the step between choices, for a slider the two ends of its range. For a radio
// button the first is the value it stands for, which is why several rows share a field.
constexpr SettingControl CONTROLS[] = {
    {1095, Page::Machine, Kind::Combo, &Settings::ram_size, "メインメモリ", nullptr, 2, 2, RAM_CHOICES, 0},
    {1140, Page::Machine, Kind::Combo, &Settings::cpu_clock_idx, "CPUクロック", nullptr, 0, 1, CLOCK_CHOICES, 0},
    {1096, Page::Machine, Kind::Check, &Settings::ram_size_update, "SRAMのメモリ容量設定を自動更新する", nullptr, 0, 0,
     {}, 0},
    {1130, Page::Machine, Kind::Check, &Settings::fast_fdd, "フロッピーディスクアクセスを高速化する", nullptr, 0, 0, {},
     0},
    {1141, Page::Screen, Kind::Combo, &Settings::screen_size, "ウィンドウサイズ(&W)", nullptr, 0, 1, SIZE_CHOICES, 0},
    {1142, Page::Screen, Kind::Radio, &Settings::screen_aspect, "3 : 2", ASPECT, 0, 0, {}, 0},
    {1143, Page::Screen, Kind::Radio, &Settings::screen_aspect, "4 : 3", ASPECT, 1, 0, {}, 0},
    {1145, Page::Screen, Kind::Check, &Settings::zoom_ignore_crtc, "CRTCの設定を無視して拡大する", nullptr, 0, 0, {},
     0},
    {1146, Page::Screen, Kind::Check, &Settings::screen_interp, "描画ピクセル補間", nullptr, 0, 0, {}, 0},
    {1173, Page::Screen, Kind::Check, &Settings::integer_scale, "整数倍で拡大する", nullptr, 0, 0, {}, 0},
    {1190, Page::Screen, Kind::Check, &Settings::crt_shader, "走査線とシャドウマスクを表示する", nullptr, 0, 0, {}, 0},
    {1147, Page::Screen, Kind::Check, &Settings::hardware_vsync, "ハードウェア垂直同期", nullptr, 0, 0, {}, 0},
    {1160, Page::Screen, Kind::Check, &Settings::full_screen, "フルスクリーンで表示する", nullptr, 0, 0, {}, 0},
    {1116, Page::Mouse, Kind::Slider, &Settings::mouse_speed, "マウス速度", nullptr, MOUSE_SPEED_LOW, MOUSE_SPEED_HIGH, {},
     1117},
    {1001, Page::Sound, Kind::Slider, &Settings::volume_opm, "OPM音量(&F)", nullptr, VOLUME_LOW, VOLUME_HIGH, {}, 1003},
    {1002, Page::Sound, Kind::Slider, &Settings::volume_adpcm, "ADPCM音量(&A)", nullptr, VOLUME_LOW, VOLUME_HIGH, {},
     1004},
    {1010, Page::Sound, Kind::Radio, &Settings::filter_opm, "なし", OPM_FILTER, 0, 0, {}, 0},
    {1011, Page::Sound, Kind::Radio, &Settings::filter_opm, "標準", OPM_FILTER, 1, 0, {}, 0},
    {1012, Page::Sound, Kind::Radio, &Settings::filter_adpcm, "なし", ADPCM_FILTER, 0, 0, {}, 0},
    {1013, Page::Sound, Kind::Radio, &Settings::filter_adpcm, "標準", ADPCM_FILTER, 1, 0, {}, 0},
    {1014, Page::Sound, Kind::Radio, &Settings::filter_adpcm, "高音質", ADPCM_FILTER, 2, 0, {}, 0},
    {1170, Page::Sound, Kind::Combo, &Settings::audio_latency, "バッファの長さ", nullptr, 0, 1, LATENCY_CHOICES, 0},
    {1107, Page::Midi, Kind::Combo, &Settings::midi_module_type, "音源の種類", nullptr, 0, 1, MODULE_CHOICES, 0},
    {1154, Page::Midi, Kind::Check, &Settings::midi_synth, "内蔵シンセサイザで演奏する", nullptr, 0, 0, {}, 0},
    {1108, Page::Midi, Kind::Check, &Settings::midi_send_reset, "ソフトリセット時にも初期化コマンドを送信する",
     nullptr, 0, 0, {}, 0},
    {1129, Page::Sasi, Kind::Check, &Settings::sasi_sram_upd, "SRAMのHDD接続数を自動更新する", nullptr, 0, 0, {}, 0},
    {1097, Page::Other, Kind::Check, &Settings::show_statbar, "ウィンドウ表示時にステータスバーを表示する", nullptr,
     0, 0, {}, 0},
    {1098, Page::Other, Kind::Check, &Settings::show_fs_stat, "フルスクリーン時にステータスバーを表示する", nullptr,
     0, 0, {}, 0},
    {1131, Page::Other, Kind::Radio, &Settings::title_bar_info, "なし", TITLE_BAR, 0, 0, {}, 0},
    {1132, Page::Other, Kind::Radio, &Settings::title_bar_info, "速度（MHz）", TITLE_BAR, 1, 0, {}, 0},
    {1133, Page::Other, Kind::Radio, &Settings::title_bar_info, "速度（%）", TITLE_BAR, 2, 0, {}, 0},
    {1134, Page::Other, Kind::Radio, &Settings::title_bar_info, "フレームレート", TITLE_BAR, 3, 0, {}, 0},
    {1174, Page::Machine, Kind::Combo, &Settings::fast_forward_limit, "ノーウェイト実行の上限", nullptr, 0, 1,
     FAST_LIMIT_CHOICES, 0},
    {1175, Page::Machine, Kind::Combo, &Settings::fast_forward_key, "押している間ノーウェイト実行するキー", nullptr, 0, 1,
     FAST_KEY_CHOICES, 0},
    {1176, Page::Machine, Kind::Combo, &Settings::run_ahead, "先行実行", nullptr, 0, 1, RUN_AHEAD_CHOICES, 0},
    {1172, Page::Other, Kind::Check, &Settings::clock_sync_on_load, "ステート読込時に時計をホストの時刻に合わせる", nullptr,
     0, 0, {}, 0},
};

// The help for one control, found by its id.
struct HelpEntry {
  u32 id;
  const char* text;
};

// Ids need no order here, since settings_help_text searches from the top and takes the first
// match. The entries with DEFAULTS_HELP belong to the ids in the last column of SETTINGS_PAGES.
constexpr HelpEntry HELP[] = {
    {1095,
     "搭載メインメモリの容量を設定します。\n最大の12Mb設定は、起動時にIPLがエラーメッセージを出す場合があるため推奨しませ"
     "ん。"},
    {1096, "SRAM内のメインメモリ容量設定を自動的に更新します。\nチェックを外すと、switch.x等で手動で設定する必要があります。"},
    {1130,
     "チェックすると、フロッピーディスクへのアクセスを高速化します。\n高速化した場合、処理負荷の増加や一部ソフトウェアで"
     "不具合が発生する可能性があります。"},
    {1140, "エミュレートするCPUのクロックを選択します。"},
    {1174, "ノーウェイト実行の速さの上限を選択します。"},
    {1175,
     "押している間だけノーウェイト実行するキーを選択します。\nこのキーはX68000には送られません。\nX68000のキーに割り"
     "当てたキーは、そのキーとして働きます。"},
    {1176,
     "キー入力への反応の遅れを隠すため、選んだフレーム数だけ先に実行した画面を表示します。\nその分CPUの負荷が増えます。"
     "巻き戻しを使う間は働きません。"},
    {1093, DEFAULTS_HELP},
    {1141, "ウィンドウ表示時の画面の大きさを選択します。"},
    {1142, "画面を3 : 2の比率で表示します。"},
    {1143, "画面を4 : 3の比率で表示します。"},
    {1145, "CRTCの設定にかかわらず、描画された画面全体を拡大して表示します。"},
    {1146, "拡大表示の際に、ピクセルを補間して滑らかに表示します。"},
    {1173, "ウィンドウに収まる最大の整数倍で画面を表示し、余白は黒で埋めます。"},
    {1190, "ブラウン管のような走査線とシャドウマスクを画面に重ねます。"},
    {1147, "ディスプレイの垂直同期に合わせて画面を更新します。"},
    {1160, "チェックすると、フルスクリーンで表示します。\n起動時もフルスクリーンで始まります。"},
    {1149, DEFAULTS_HELP},
    {1001, "OPMの音量を設定します。"},
    {1002, "ADPCMの音量を設定します。"},
    {1010, "OPM出力のローパスフィルタを使用しません。"},
    {1011, "OPM出力にローパスフィルタを適用します。"},
    {1012, "ADPCM出力のローパスフィルタを使用しません。"},
    {1013, "ADPCM出力に、実機に近い（強めの）ローパスフィルタを適用します。"},
    {1014, "ADPCM出力に、高音質化改造を施した実機に近い（弱めの）ローパスフィルタを適用します。"},
    {1015, DEFAULTS_HELP},
    {AUDIO_DEVICE_CONTROL, "音声を出力するオーディオデバイスを選択します。"},
    {1170,
     "オーディオデバイスのバッファの長さを選択します。\n短いほど音の遅れが減りますが、音が途切れやすくなります。"},
    {1017, "ジョイスティック#1として使用するデバイスを選択します。"},
    {1018, "ジョイスティック#2として使用するデバイスを選択します。"},
    {1019, "ジョイスティック#1のボタンAの割り当てを選択します。"},
    {1020, "ジョイスティック#1のボタンBの割り当てを選択します。"},
    {1021, "ジョイスティック#2のボタンAの割り当てを選択します。"},
    {1022, "ジョイスティック#2のボタンBの割り当てを選択します。"},
    {1150, "ジョイスティック#1のボタンAに割り当てるボタンを、コントローラのボタンを押して選択します。"},
    {1151, "ジョイスティック#1のボタンBに割り当てるボタンを、コントローラのボタンを押して選択します。"},
    {1152, "ジョイスティック#2のボタンAに割り当てるボタンを、コントローラのボタンを押して選択します。"},
    {1153, "ジョイスティック#2のボタンBに割り当てるボタンを、コントローラのボタンを押して選択します。"},
    {1023, DEFAULTS_HELP},
    {1116, "Windowsでのマウス移動量に対する、X68000のマウスの移動量の比率を設定します。"},
    {1110, DEFAULTS_HELP},
    {1106, "MIDIの出力先デバイスを選択します。"},
    {1107, "MIDIに対して、どの方式の初期化コマンド送信するかを選択します。"},
    {1108, "チェックすると、エミュレータのソフトリセット時にもMIDIに対して初期化コマンドを送信します。"},
    {1154, "チェックすると、MIDIデバイスの代わりに内蔵のGM音源シンセサイザで演奏します。"},
    {1161,
     "内蔵シンセサイザが使用するSoundFontファイルを指定します。\n空欄の場合は標準のSoundFont（/usr/share/sounds/sf2/"
     "TimGM6mb.sf2）を使用します。"},
    {1162, "SoundFontファイルを選択します。"},
    {1104, DEFAULTS_HELP},
    {1118, "接続されているHDDのリストです。"},
    {1119, "ファイルを指定してHDDを追加します。\nHDDは上記リストの最後に追加されます。"},
    {1120, "新規にHDDイメージを作成してHDDを追加します。\nHDDは上記リストの最後に追加されます。"},
    {1121,
     "選択したHDDをリストから取り外します。\n最後尾以外のHDDを外した場合、以降のHDDは前に詰められるため、識別番号（装置番"
     "号）が変化することに注意してください。"},
    {1129,
     "SRAM内のハードディスク接続数（HD_MAX）を自動更新します。\nチェックを外すと、switch.x等で手動で設定する必要があります。"},
    {1112, DEFAULTS_HELP},
    {1097, "ウィンドウ表示時、画面下部にFDドライブステータスなどの情報を表示します。"},
    {1098, "フルスクリーン表示時、画面下部にFDドライブステータスなどの情報を表示します。"},
    {1131, "タイトルバーでの実行速度表示を行いません。"},
    {1132, "タイトルバーに実行クロックを表示します。"},
    {1133, "タイトルバーに実行速度を%で表示します。"},
    {1134, "タイトルバーに描画フレームレートを表示します。"},
    {1163,
     "RS-232Cの接続先を選択します。\nファイルには送信内容を記録し、TCPポートは127.0.0.1で1つの接続を待ち受けます。\n"
     "既存のファイルは、空か名前が.logで終わるものだけに書き込みます。\n"
     "Unixソケットは、このユーザーだけが接続できるソケットで1つの接続を待ち受けます。\n"
     "この設定は次回の起動時に有効になります。"},
    {1164, "ファイルとUnixソケットの場合はパスを、TCPポートの場合はポート番号（1-65535）を入力します。"},
    {1172,
     "チェックすると、ステートを読み込んだときにX68000の時計をホストの時刻に合わせます。\n外すと、保存したときの時刻から続けます。"},
    {1165, "メニューやメッセージの言語を選択します。\nこの設定は次回の起動時に有効になります。"},
    {1114, DEFAULTS_HELP},
    {1025, DEFAULTS_HELP},
};

// Which item each integer setting belongs to.
struct ItemField {
  i32 Settings::*field;
  SettingItem item;
};

// Several fields may share an item, as both volumes do, so the user sees one line however many of
// them changed. A new integer field needs a row here, or settings_changes will not notice it.
constexpr ItemField ITEM_FIELDS[] = {
    {&Settings::screen_size, SettingItem::ScreenSize},         {&Settings::screen_aspect, SettingItem::ScreenAspect},
    {&Settings::zoom_ignore_crtc, SettingItem::ZoomIgnoreCrtc}, {&Settings::screen_interp, SettingItem::ScreenInterp},
    {&Settings::hardware_vsync, SettingItem::HardwareVsync},    {&Settings::cpu_clock_idx, SettingItem::CpuClock},
    {&Settings::ram_size, SettingItem::RamSize},                {&Settings::ram_size_update, SettingItem::RamSizeUpdate},
    {&Settings::fast_fdd, SettingItem::FastFdd},                {&Settings::volume_opm, SettingItem::Volumes},
    {&Settings::volume_adpcm, SettingItem::Volumes},            {&Settings::filter_opm, SettingItem::Filters},
    {&Settings::filter_adpcm, SettingItem::Filters},            {&Settings::joystick1_dev, SettingItem::Joysticks},
    {&Settings::joystick2_dev, SettingItem::Joysticks},         {&Settings::joystick1_btn1, SettingItem::Joysticks},
    {&Settings::joystick1_btn2, SettingItem::Joysticks},        {&Settings::joystick2_btn1, SettingItem::Joysticks},
    {&Settings::joystick2_btn2, SettingItem::Joysticks},        {&Settings::joykey1_btn1, SettingItem::Joysticks},
    {&Settings::joykey1_btn2, SettingItem::Joysticks},          {&Settings::joykey2_btn1, SettingItem::Joysticks},
    {&Settings::joykey2_btn2, SettingItem::Joysticks},          {&Settings::mouse_speed, SettingItem::MouseSpeed},
    {&Settings::midi_device_id, SettingItem::Midi},             {&Settings::midi_module_type, SettingItem::Midi},
    {&Settings::midi_send_reset, SettingItem::Midi},            {&Settings::midi_synth, SettingItem::Midi},            {&Settings::show_statbar, SettingItem::StatusBar},
    {&Settings::show_fs_stat, SettingItem::StatusBar},          {&Settings::title_bar_info, SettingItem::TitleBar},
    {&Settings::sasi_sram_upd, SettingItem::SasiSramUpdate},   {&Settings::full_screen, SettingItem::FullScreen},
    {&Settings::audio_latency, SettingItem::Audio},
    {&Settings::joystick1_up, SettingItem::Joysticks},
    {&Settings::joystick1_down, SettingItem::Joysticks},
    {&Settings::joystick1_left, SettingItem::Joysticks},
    {&Settings::joystick1_right, SettingItem::Joysticks},
    {&Settings::joystick2_up, SettingItem::Joysticks},
    {&Settings::joystick2_down, SettingItem::Joysticks},
    {&Settings::joystick2_left, SettingItem::Joysticks},
    {&Settings::joystick2_right, SettingItem::Joysticks},
    {&Settings::clock_sync_on_load, SettingItem::ClockSync},
    {&Settings::integer_scale, SettingItem::IntegerScale},
    {&Settings::fast_forward_limit, SettingItem::FastForward},
    {&Settings::fast_forward_key, SettingItem::FastForward},
    {&Settings::crt_shader, SettingItem::CrtShader},
    {&Settings::run_ahead, SettingItem::RunAhead},
};

// When a changed item works: at once, after a reset of the machine, or from the next start of the
// program.
enum class Takes : u8 { Now, Reset, Start };

// The name shown in messages, before translation, and when a change of the item takes hold.
struct ItemInfo {
  const char* name;
  Takes effect;
};

constexpr Takes NOW = Takes::Now, RESET = Takes::Reset, START = Takes::Start;

// Indexed by SettingItem, so the rows must stand in the order of that enum. A row left out at the
// end would have a null name and count as taking effect at once.
constexpr ItemInfo ITEMS[size_t(SettingItem::Count)] = {
    {"メインメモリ容量", RESET},
    {"SRAMのメモリ容量設定の自動更新", RESET},
    {"フロッピーディスクアクセスの高速化", NOW},
    {"CPUクロック", NOW},
    {"ウィンドウサイズ", NOW},
    {"画面のアスペクト比", NOW},
    {"CRTCの設定を無視した拡大", NOW},
    {"描画ピクセル補間", NOW},
    {"ハードウェア垂直同期", NOW},
    {"音量", NOW},
    {"ローパスフィルタ", NOW},
    {"ジョイスティック", NOW},
    {"マウス速度", NOW},
    {"MIDI", NOW},
    {"ステータスバー", NOW},
    {"タイトルバー表示", NOW},
    {"キー割り当て", NOW},
    {"SASI HDD", RESET},
    {"SRAMのHDD接続数の自動更新", RESET},
    {"フルスクリーン表示", NOW},
    {"RS-232Cの接続先", START},
    {"表示言語", START},
    {"オーディオ出力", NOW},
    {"ステート読込時の時計合わせ", NOW},
    {"整数倍の拡大", NOW},
    {"ノーウェイト実行", NOW},
    {"CRT風の表示", NOW},
    {"ホットキー", NOW},
    {"ROMフォルダ", START},
    {"先行実行", NOW},
};

// The fields each page's Defaults restores, beyond those of its controls.
struct PageField {
  // The page whose Defaults button restores the field.
  Page page;
  i32 Settings::*field;
};

// Needed for values chosen through lists that have no row in CONTROLS, such as the controllers and
// the MIDI device. The joystick page has no rows there, so its integer fields all come from this
// table.
constexpr PageField EXTRA_PAGE_FIELDS[] = {
    {Page::Joystick, &Settings::joystick1_dev},  {Page::Joystick, &Settings::joystick2_dev},
    {Page::Joystick, &Settings::joystick1_btn1}, {Page::Joystick, &Settings::joystick1_btn2},
    {Page::Joystick, &Settings::joystick2_btn1}, {Page::Joystick, &Settings::joystick2_btn2},
    {Page::Joystick, &Settings::joykey1_btn1},   {Page::Joystick, &Settings::joykey1_btn2},
    {Page::Joystick, &Settings::joykey2_btn1},   {Page::Joystick, &Settings::joykey2_btn2},
    {Page::Midi, &Settings::midi_device_id},
    {Page::Joystick, &Settings::joystick1_up},
    {Page::Joystick, &Settings::joystick1_down},
    {Page::Joystick, &Settings::joystick1_left},
    {Page::Joystick, &Settings::joystick1_right},
    {Page::Joystick, &Settings::joystick2_up},
    {Page::Joystick, &Settings::joystick2_down},
    {Page::Joystick, &Settings::joystick2_left},
    {Page::Joystick, &Settings::joystick2_right},
};

// Names Windows gives its keys, by host slot: the extended ones first, then by virtual-key code.
struct KeyName {
  u16 slot;
  const char* name;
};

// A slot with 0x100 set is the extended key of the same code: 0x12D is Insert, while 0x02D is the
// 0 of the number pad. host_key_name looks for the whole slot before it tries the code alone.
constexpr KeyName KEY_NAMES[] = {
    {0x10D, "Num Enter"},   {0x111, "Right Ctrl"},  {0x112, "Right Alt"},   {0x16F, "Num /"},
    {0x190, "Num Lock"},    {0x121, "Page Up"},     {0x122, "Page Down"},   {0x123, "End"},
    {0x124, "Home"},        {0x125, "Left"},        {0x126, "Up"},          {0x127, "Right"},
    {0x128, "Down"},        {0x12D, "Insert"},      {0x12E, "Delete"},      {0x15B, "Left Windows"},
    {0x15C, "Right Windows"}, {0x15D, "Application"}, {0x1AD, "Mute"},     {0x1AE, "Volume Down"},
    {0x1AF, "Volume Up"},   {0x008, "Backspace"},   {0x009, "Tab"},         {0x00C, "Num 5"},
    {0x00D, "Enter"},       {0x010, "Shift"},       {0x011, "Ctrl"},        {0x012, "Alt"},
    {0x013, "Pause"},       {0x014, "Caps Lock"},   {0x01B, "Esc"},         {0x01C, "変換"},
    {0x01D, "無変換"},      {0x020, "Space"},       {0x021, "Num 9"},       {0x022, "Num 3"},
    {0x023, "Num 1"},       {0x024, "Num 7"},       {0x025, "Num 4"},       {0x026, "Num 8"},
    {0x027, "Num 6"},       {0x028, "Num 2"},       {0x02C, "Print Screen"}, {0x02D, "Num 0"},
    {0x02E, "Num Del"},     {0x06A, "Num *"},       {0x06B, "Num +"},       {0x06D, "Num -"},
    {0x06E, "Num Del"},     {0x091, "Scroll Lock"}, {0x0BA, ":"},           {0x0BB, ";"},
    {0x0BC, ","},           {0x0BD, "-"},           {0x0BE, "."},           {0x0BF, "/"},
    {0x0C0, "@"},           {0x0C2, "Num ,"},       {0x0DB, "["},           {0x0DC, "\\"},
    {0x0DD, "]"},           {0x0DE, "^"},           {0x0E2, "\\ (ろ)"},     {0x0F2, "カタカナ/ひらがな"},
    {0x0F3, "半角/全角"},
};

std::string untranslated(const char* text) { return text; }

// The translator in use, shared by every function here that returns shown text. It is never null,
// so tr can call it without a check.
TextTranslator translate = untranslated;

std::string tr(const char* text) { return translate(text); }

// Formats in two passes, so no buffer size has to be guessed. The arguments go to a C variadic
// function, so a std::string must be passed as its c_str().
std::string format(const char* pattern, auto... args) {
  const int n = std::snprintf(nullptr, 0, pattern, args...);
  // A negative count means that the formatting failed, which gives an empty text.
  std::string text(size_t(n > 0 ? n : 0), '\0');
  // The size includes the terminator, which lands on the null character the string keeps after its
  // last one.
  std::snprintf(text.data(), text.size() + 1, pattern, args...);
  return text;
}

}  // namespace

// Indexed by page id, so the rows must keep the order of SettingsPageId.
const SettingsPage SETTINGS_PAGES[SETTINGS_PAGE_COUNT] = {
    {Page::Machine, "本体", 1094, 1093},
    {Page::Screen, "画面", 1148, 1149},
    {Page::Keyboard, "キーボード", 1026, 1025},
    {Page::Mouse, "マウス", 1111, 1110},
    {Page::Joystick, "ジョイスティック", 1024, 1023},
    {Page::Sound, "内蔵音源", 1016, 1015},
    {Page::Midi, "MIDI", 1103, 1104},
    {Page::Sasi, "SASI", 1113, 1112},
    {Page::Other, "その他", 1115, 1114},
    {Page::Version, "バージョン情報", 0, 0},
};

const char* const ACKNOWLEDGEMENTS =
    "このプログラムは次のライブラリを使用しています。\n"
    "Qt 6 (C) The Qt Company Ltd. and other contributors: GNU LGPL version 3.\n"
    "SDL 2 (C) Sam Lantinga: zlib License.\n"
    "RtMidi (C) Gary P. Scavone: MIT-style License.\n"
    "FluidSynth (C) Peter Hanappe and others: GNU LGPL version 2.1 or later.\n"
    "各ライブラリのソースコードとライセンス全文は、それぞれの配布元から入手できます。";

// Null brings back the untranslated texts. Strings that were already returned do not change, so a
// caller has to ask for them again.
void settings_pages_translate_with(TextTranslator translator) { translate = translator ? translator : untranslated; }

// The span points at a constant table and stays valid for the whole run.
std::span<const SettingControl> settings_controls() { return CONTROLS; }

const SettingsPage& settings_page(SettingsPageId id) { return SETTINGS_PAGES[size_t(id)]; }

// The text is returned untranslated, and null means that the control has no help.
const char* settings_help_text(u32 id) {
  for (const HelpEntry& h : HELP)
    if (h.id == id) return h.text;
  return nullptr;
}

// For combos only, since it divides by the step, which is 0 in the rows of checks and radio
// buttons. A value of 8 for the memory size gives (8 - 2) / 2 = 3, the entry "8Mb".
i32 combo_index(const SettingControl& c, i32 value) {
  // In 64 bits: a stored value near either end of the range must not wrap onto an entry.
  const i64 offset = i64(value) - c.value;
  // A value below the first choice, between two choices or past the last one selects the first
  // entry. A memory size of 7 has an offset of 5, which the step of 2 does not divide, so it shows
  // "2Mb".
  if (offset < 0 || offset % c.step != 0 || offset / c.step >= i64(c.choices.size())) return 0;
  return i32(offset / c.step);
}

// The inverse of combo_index for positions in the list: 5 in the memory list gives 2 + 2 * 5 = 12.
// The index is not checked, so a combo without a selection must not be passed on as -1.
i32 combo_value(const SettingControl& c, i32 index) { return c.value + c.step * index; }

// The mouse speed is shown as a whole percentage. Any other slider is taken for a volume, stored
// in tenths, so -240 is shown from -24.0 and 100 from 10.0.
std::string slider_text(const SettingControl& s, i32 value) {
  if (s.field == &Settings::mouse_speed) return format("%d%%", value);
  return format(tr(VOLUME_PATTERN).c_str(), double(value) / 10.0);
}

// Restores one page in the caller's record and leaves the other pages as they are. Nothing is
// saved or applied here.
void settings_page_defaults(Settings* s, SettingsPageId page) {
  Settings d;
  // The integers of a new Settings have no values until this call, so it must come before anything
  // is copied out of `d`.
  settings_defaults(&d);
  // Radio buttons that share a field copy the same default more than once, which does no harm.
  for (const SettingControl& c : CONTROLS)
    if (c.page == page) s->*c.field = d.*c.field;
  for (const PageField& f : EXTRA_PAGE_FIELDS)
    if (f.page == page) s->*f.field = d.*f.field;
  // What remains are the key map, the texts and the joystick keys, which the tables of integer
  // fields cannot describe.
  switch (page) {
    case Page::Keyboard: key_map_defaults(s); break;
    case Page::Joystick: std::memcpy(s->joystick_keys, d.joystick_keys, sizeof d.joystick_keys); break;
    // Unlike the file's default, the page's switches the reset messages off.
    case Page::Midi:
      // Must follow the loop over CONTROLS, which has just set this field to the file's default of
      // 1.
      s->midi_send_reset = 0;
      s->midi_soundfont.clear();
      break;
    case Page::Sound: s->audio_device.clear(); break;
    case Page::Other:
      s->serial_port.clear();
      s->language = d.language;
      hotkeys_defaults(s);
      s->rom_dir.clear();
      break;
    case Page::Sasi:
      for (std::string& path : s->sasi) path.clear();
      // No paths are left, so the count is known to be 0 without trying any files.
      s->sasi_connected = 0;
      break;
    default: break;
  }
}

bool setting_needs_reset(SettingItem item) { return ITEMS[size_t(item)].effect == RESET; }

bool setting_needs_restart(SettingItem item) { return ITEMS[size_t(item)].effect == START; }

const char* setting_item_name(SettingItem item) { return ITEMS[size_t(item)].name; }

// Looks only at items that changed, so a reset is not asked for merely because such an item
// exists.
bool SettingsApplied::needs_reset() const {
  for (size_t i = 0; i < changed.size(); ++i)
    if (changed[i] && ITEMS[i].effect == RESET) return true;
  return false;
}

bool SettingsApplied::needs_restart() const {
  for (size_t i = 0; i < changed.size(); ++i)
    if (changed[i] && ITEMS[i].effect == START) return true;
  return false;
}

// Builds up to two paragraphs, first the items that wait for a reset and then those that wait for
// a restart. The text is empty when everything that changed is already in effect.
std::string SettingsApplied::reset_message() const {
  std::string text;
  for (const auto& [effect, notice] : {std::pair{RESET, RESET_NOTICE}, std::pair{START, RESTART_NOTICE}}) {
    if (effect == RESET ? !needs_reset() : !needs_restart()) continue;
    // The first paragraph already ends with a line feed, so this one makes a blank line before the
    // second.
    if (!text.empty()) text += "\n";
    text += tr(notice) + "\n";
    for (size_t i = 0; i < changed.size(); ++i)
      if (changed[i] && ITEMS[i].effect == effect) text += tr("・") + tr(ITEMS[i].name) + "\n";
  }
  return text;
}

// Compares two records field by field and returns the set of items that differ. Fields that are
// not compared here, such as the serial token, do not show up in the result.
SettingItems settings_changes(const Settings& a, const Settings& b) {
  SettingItems changed;
  for (const ItemField& f : ITEM_FIELDS)
    if (a.*f.field != b.*f.field) changed.set(size_t(f.item));
  // The key map is enough by itself, because key_slot is kept as its mirror.
  if (std::memcmp(a.key_map, b.key_map, sizeof a.key_map) != 0) changed.set(size_t(SettingItem::KeyMap));
  if (std::memcmp(a.joystick_keys, b.joystick_keys, sizeof a.joystick_keys) != 0) changed.set(size_t(SettingItem::Joysticks));
  // Compares the paths as text and by position, so the same disks in another order count as a
  // change.
  if (!std::equal(std::begin(a.sasi), std::end(a.sasi), std::begin(b.sasi))) changed.set(size_t(SettingItem::SasiDisks));
  if (a.midi_soundfont != b.midi_soundfont) changed.set(size_t(SettingItem::Midi));
  if (a.serial_port != b.serial_port) changed.set(size_t(SettingItem::SerialPort));
  if (a.language != b.language) changed.set(size_t(SettingItem::Language));
  if (a.audio_device != b.audio_device) changed.set(size_t(SettingItem::Audio));
  if (!std::equal(std::begin(a.hotkeys), std::end(a.hotkeys), std::begin(b.hotkeys))) changed.set(size_t(SettingItem::Hotkeys));
  if (a.rom_dir != b.rom_dir) changed.set(size_t(SettingItem::RomFolder));
  return changed;
}

// Makes `next` the running settings and returns what changed. The order matters: whatever compares
// old with new has to run before the assignment, and the calls to the core and the window after
// it, since they work from the new record. Items marked for a reset or a restart are stored now
// but only reported to the caller.
SettingsApplied settings_apply(MainWindow* window, const Settings& next) {
  HostCore* core = window->core;
  Settings& s = *core->settings;
  SettingsApplied applied;
  applied.changed = settings_changes(s, next);
  // Noted before the old record is overwritten and used at the very end.
  const bool vsync_off = s.hardware_vsync && !next.hardware_vsync;
  // Counts from unit 15 down to 0, so that when several disks change at once the lowest unit is
  // remembered last. The test with the decrement inside it stops an unsigned counter before it
  // could wrap.
  for (u32 unit = SASI_UNITS; unit-- > 0;)
    if (next.sasi[unit] != s.sasi[unit]) remember_hard_disk(&window->disks, path_from_utf8(next.sasi[unit]));
  // Takes over the whole record, including `ini_path`, `unreadable` and the texts the dialog does
  // not show. `next` must therefore have begun as a copy of the running settings.
  s = next;
  // Counted again because the paths may have changed, and because the count in `next` may be older
  // than the files on disk.
  s.sasi_connected = settings_count_sasi(&s);
  core_apply_running_settings(core);
  if (applied.changed[size_t(SettingItem::CpuClock)]) core_apply_cpu_clock(core);
  core_apply_speed(core);
  // A choice of output is a retry too, while there is none.
  if (core->machine && (applied.changed[size_t(SettingItem::Audio)] || core->sound == &core->silence)) core_open_sound(core);
  menu_init_state(window);
  // Compared with the window's actual state and not with the old setting, so nothing is switched
  // when the window already is as asked.
  if ((s.full_screen != 0) != window->full_screen) menu_set_full_screen(window, s.full_screen != 0);
  core->platform->menu_changed();
  if (vsync_off) core_reset_timing(core);
  return applied;
}

// Applies first and saves second, so the new settings are in use even when the answer is false.
// `applied` must not be null and is filled in either case.
bool settings_commit(MainWindow* window, const Settings& next, SettingsApplied* applied) {
  *applied = settings_apply(window, next);
  // Only success or failure is passed on, since no string for the reason is given.
  return settings_save(window->settings);
}

// The buttons on the keyboard page number only the assignable keys. If entry 1 were fixed and
// entries 0 and 2 assignable, button 1 would be entry 2. A button past the last assignable key
// gives entry 0.
u32 key_button_entry(u32 button) {
  u32 seen = 0;
  // The count moves on only for assignable entries, because && does not evaluate its right side
  // for the others.
  for (u32 entry = 0; entry < X68K_KEY_COUNT; ++entry)
    if (X68K_KEYS[entry].assignable && seen++ == button) return entry;
  return 0;
}

// The ids come in two runs: buttons 0 to 14 have 1027 to 1041, and from button 15 on they continue
// at 1052.
u32 key_button_id(u32 button) { return button < 15 ? 1027 + button : 1052 + (button - 15); }

// Tries the exact slot, then the code without its extended bit, then the ranges of keys that
// follow a pattern, and ends with a text for an unknown key. An extended key without a name of its
// own thus takes that of the plain key: 0x109 gives "Tab".
std::string host_key_name(u32 slot) {
  for (const KeyName& k : KEY_NAMES)
    if (k.slot == slot) return tr(k.name);
  const u32 vk = slot & 0xFF;
  for (const KeyName& k : KEY_NAMES)
    if (k.slot == vk) return tr(k.name);
  // For digits and letters the virtual-key code equals the ASCII character, so the code is the
  // name.
  if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return std::string(1, char(vk));
  if (vk >= 0x60 && vk <= 0x69) return format("Num %u", vk - 0x60);
  // Subtracting 0x6F makes the count start at 1: 0x70 is F1 and 0x87 is F24.
  if (vk >= 0x70 && vk <= 0x87) return format("F%u", vk - 0x6F);
  return tr(UNKNOWN_KEY_NAME);
}

// `button` counts as key_button_entry does. The text gives the X68000 key and the host key that
// now holds it, or says that there is none when the slot is 0.
std::string key_button_help(const Settings& s, u32 button) {
  const X68kKey& key = X68K_KEYS[key_button_entry(button)];
  const u32 slot = s.key_slot[key.code];
  const std::string name = tr(key.name);
  if (!slot) return format(tr(KEY_HELP_UNASSIGNED).c_str(), name.c_str());
  // The last two arguments split the slot into its code and its extended bit: 0x10D gives 0x0D and
  // 1. The shift binds tighter than the &, so the 1 masks the shifted value.
  return format(tr(KEY_HELP_ASSIGNED).c_str(), name.c_str(), host_key_name(slot).c_str(), slot & 0xFF, slot >> 8 & 1);
}

// Lets a caller refuse a host key that belongs to an X68000 key the user cannot move. The result
// is an index into X68K_KEYS, and since 0 is a valid one, an empty optional stands for no such
// key.
std::optional<u32> fixed_key_at(u32 slot) {
  for (u32 entry = 0; entry < X68K_KEY_COUNT; ++entry)
    if (!X68K_KEYS[entry].assignable && X68K_KEYS[entry].default_slot == slot) return entry;
  return std::nullopt;
}

std::string fixed_key_message(u32 entry) {
  return format(tr(FIXED_KEY_MESSAGE).c_str(), tr(X68K_KEYS[entry].name).c_str());
}

// Assigns a host key and returns a message when that took it from another X68000 key. The text is
// empty when the slot was free or already held by the same key.
std::string key_assign_reporting(Settings* s, u32 entry, u32 slot) {
  const u8 code = X68K_KEYS[entry].code;
  // Must be read before key_assign changes the map. Slot 0 means no key, and a slot beyond the
  // table cannot be looked up, so both count as having no holder.
  const u8 holder = slot && slot < KEY_SLOTS ? s->key_map[slot] : 0;
  key_assign(s, entry, slot);
  if (!holder || holder == code) return {};
  for (const X68kKey& k : X68K_KEYS)
    if (k.code == holder)
      return format(tr(KEY_MOVED_MESSAGE).c_str(), tr(k.name).c_str(), host_key_name(slot).c_str(),
                    tr(X68K_KEYS[entry].name).c_str(), tr(k.name).c_str());
  return {};
}

// The position in the list is the value stored as the port's device: 0 for none, 1 for the
// keyboard, and 2 + n for controller n. The order of the first two entries must not change, or
// saved settings would mean other devices.
std::vector<JoystickDevice> joystick_devices(const std::vector<HostController>& controllers) {
  JoystickDevice keys{"JoyKey", {}};
  for (const char* choice : JOYKEY_CHOICES) keys.choices.push_back(tr(choice));
  std::vector<JoystickDevice> list = {{tr(KEY_UNASSIGNED), {}}, keys};
  for (const HostController& c : controllers) {
    // The first choice means no button, so the position of every further choice equals the
    // controller's button number.
    JoystickDevice d{c.name, {tr(JOYKEY_CHOICES[0])}};
    // Stops at the number of buttons the program handles, even when the controller reports more.
    for (u32 b = 1; b <= c.buttons && b <= JOYSTICK_BUTTONS; ++b) d.choices.push_back(format(tr(CONTROLLER_BUTTON).c_str(), b));
    list.push_back(std::move(d));
  }
  return list;
}

// Port 0 is joystick 1, and any other number is taken as joystick 2.
i32 Settings::*joystick_device_field(u32 port) { return port == 0 ? &Settings::joystick1_dev : &Settings::joystick2_dev; }

// Keyboard and controller assignments are kept in separate fields, so switching a port's device
// and back loses neither. `port` and `button` must each be 0 or 1, as they index the tables
// directly.
i32 Settings::*joystick_button_field(const Settings& s, u32 port, u32 button) {
  constexpr i32 Settings::*KEY_FIELDS[2][2] = {{&Settings::joykey1_btn1, &Settings::joykey1_btn2},
                                                {&Settings::joykey2_btn1, &Settings::joykey2_btn2}};
  constexpr i32 Settings::*PAD_FIELDS[2][2] = {{&Settings::joystick1_btn1, &Settings::joystick1_btn2},
                                                {&Settings::joystick2_btn1, &Settings::joystick2_btn2}};
  // Device 1 is the keyboard. Everything else, including no device, uses the controller's fields.
  return s.*joystick_device_field(port) == 1 ? KEY_FIELDS[port][button] : PAD_FIELDS[port][button];
}

// For lists whose position is the stored value: one that no longer exists, say of a controller
// that was unplugged, shows the first entry.
i32 list_index(i32 value, size_t count) { return value >= 0 && size_t(value) < count ? value : 0; }

// Names a stored control by the range it falls in: the standard one, a button, an axis direction
// or a hat direction. Zero and whatever lies outside these ranges read as unassigned.
std::string joystick_control_text(i32 control) {
  if (control == CONTROL_STANDARD) return tr(CONTROL_STANDARD_TEXT);
  if (control > 0 && control < CONTROL_AXIS) return format(tr(CONTROLLER_BUTTON).c_str(), u32(control));
  // Each axis takes two consecutive values, one for each direction. CONTROL_AXIS + 3 has a
  // remainder of 1 and 3 / 2 + 1 = 2, so it is the second direction of axis 2.
  if (control >= CONTROL_AXIS && control < CONTROL_HAT)
    return format(tr(CONTROL_AXIS_TEXTS[(control - CONTROL_AXIS) & 1]).c_str(), u32(control - CONTROL_AXIS) / 2 + 1);
  if (control >= CONTROL_HAT && control <= CONTROL_LAST) return tr(CONTROL_HAT_TEXTS[control - CONTROL_HAT]);
  return tr(KEY_UNASSIGNED);
}

// Code 0 stands for no key, so it is never looked up among the keys and reads as unassigned, as an
// unknown code does.
std::string x68k_key_text(i32 code) {
  for (const X68kKey& key : X68K_KEYS)
    if (code > 0 && key.code == code) return tr(key.name);
  return tr(KEY_UNASSIGNED);
}

// The entry for no device comes first, so the position in this list is one more than the stored
// id, which is -1 for none.
std::vector<std::string> midi_device_choices(const std::vector<std::string>& devices) {
  std::vector<std::string> list = {tr(MIDI_NONE_TEXT)};
  list.insert(list.end(), devices.begin(), devices.end());
  return list;
}

// The stored id is a position among the host's devices, and that list can be shorter than when it
// was saved. An id past its end becomes -1, no device.
void midi_device_fit(Settings* s, size_t device_count) {
  if (s->midi_device_id < -1 || s->midi_device_id >= i32(device_count)) s->midi_device_id = -1;
}

// The first entry is the system's default, which is stored as an empty name.
std::vector<std::string> audio_device_choices(const std::vector<std::string>& devices, const std::string& chosen) {
  std::vector<std::string> list = {tr(AUDIO_DEFAULT_DEVICE)};
  list.insert(list.end(), devices.begin(), devices.end());
  // A chosen device that is not connected now is added at the end, so that it can still be shown
  // as selected and is not lost when the dialog is confirmed.
  if (!chosen.empty() && std::find(devices.begin(), devices.end(), chosen) == devices.end()) list.push_back(chosen);
  return list;
}

// Turns a position back into the name to store. The default entry, no selection and a position
// past the end all give the empty name.
std::string audio_device_of(const std::vector<std::string>& choices, i32 index) {
  return index > 0 && size_t(index) < choices.size() ? choices[size_t(index)] : std::string();
}

// Counts up to the first empty path, since the dialog shows the disks as one unbroken list. With
// units 0, 1 and 3 filled the result is 2. Whether the files open plays no part, unlike in
// settings_count_sasi.
u32 sasi_rows(const Settings& s) {
  u32 rows = 0;
  while (rows < SASI_UNITS && !s.sasi[rows].empty()) ++rows;
  return rows;
}

// Tested from the largest size down, so a file gets the label of the biggest standard image it is
// at least as long as. Anything shorter than the 10 MB image gets the question mark.
const char* sasi_capacity_text(u64 size) {
  if (size >= hdd_image_bytes(HddSize::Mb40)) return "40Mb";
  if (size >= hdd_image_bytes(HddSize::Mb20)) return "20Mb";
  if (size >= hdd_image_bytes(HddSize::Mb10)) return "10Mb";
  return "？";
}

// Puts the path into the first empty unit and answers false when all units are taken or the path
// is empty. The file need not open; it is then listed but not counted as connected.
bool sasi_add(Settings* s, const std::string& path) {
  const u32 row = sasi_rows(*s);
  if (row >= SASI_UNITS || path.empty()) return false;
  s->sasi[row] = path;
  s->sasi_connected = settings_count_sasi(s);
  return true;
}

// Closes the gap by moving each later disk down one unit, so their SASI numbers change. A row
// outside the table is ignored.
void sasi_remove(Settings* s, u32 row) {
  if (row >= SASI_UNITS) return;
  // The bound is written as i + 1 so that the last pass reads the last unit and not one beyond it.
  for (u32 i = row; i + 1 < SASI_UNITS; ++i) s->sasi[i] = std::move(s->sasi[i + 1]);
  // Moving a string out leaves it with unspecified content, so the last unit has to be emptied
  // explicitly.
  s->sasi[SASI_UNITS - 1].clear();
  s->sasi_connected = settings_count_sasi(s);
}

// The result is both a SerialKind and an index into SERIAL_PREFIXES. A value that does not parse,
// such as one with its detail still missing, keeps the kind whose prefix it starts with, so the
// selection does not jump back to none while the user types.
u32 serial_kind_index(const std::string& value) {
  if (const std::optional<SerialSetting> setting = serial_parse_setting(value)) return u32(setting->kind);
  for (u32 kind = 0; kind < std::size(SERIAL_PREFIXES); ++kind)
    if (serial_kind_has_detail(kind) && value.starts_with(SERIAL_PREFIXES[kind])) return kind;
  return u32(SerialKind::None);
}

// The kinds that need a path or a port number after their prefix. No connection and the
// pseudo-terminal need neither.
bool serial_kind_has_detail(u32 kind) {
  return kind == u32(SerialKind::File) || kind == u32(SerialKind::Tcp) || kind == u32(SerialKind::Unix);
}

// The part of the value for the text field: "tcp:1234" gives "1234". It is cut off as text only,
// so an invalid port number comes back just as it was typed.
std::string serial_detail(const std::string& value) {
  const std::string prefix = SERIAL_PREFIXES[serial_kind_index(value)];
  // Only a prefix that ends in a colon has a detail after it, so the pseudo-terminal gives an
  // empty one.
  return !prefix.empty() && prefix.back() == ':' && value.starts_with(prefix) ? value.substr(prefix.size())
                                                                              : std::string();
}

// Joins a kind and its detail again, the reverse of serial_kind_index and serial_detail. The
// result is not checked here; settings_problem does that before a commit. For kinds without a
// detail the argument is ignored.
std::string serial_value(u32 kind, const std::string& detail) {
  if (serial_kind_has_detail(kind)) return SERIAL_PREFIXES[kind] + detail;
  return kind == u32(SerialKind::Pty) ? SERIAL_PREFIXES[kind] : "";
}

// An unknown code selects the first entry.
i32 language_index(const std::string& language) {
  for (i32 i = 0; i < i32(std::size(LANGUAGE_CODES)); ++i)
    if (language == LANGUAGE_CODES[i]) return i;
  return 0;
}

// Checks an edited record and returns the message for the first problem found, or an empty text
// when there is none. Nothing is changed or opened for use.
std::string settings_problem(const Settings& s) {
  // Pointers avoid copying the texts; they stay valid because `s` is not changed during the call.
  std::vector<const std::string*> paths = {&s.serial_port, &s.midi_soundfont};
  for (const std::string& path : s.sasi) paths.push_back(&path);
  // Tested first, because a text that cannot be stored would leave the file's old line in place
  // when the settings are written.
  for (const std::string* path : paths)
    if (!Profile::storable(*path)) return tr(PATH_CONTROL_CHARACTER) + "\n" + *path;
  if (!serial_parse_setting(s.serial_port)) return tr(SERIAL_PORT_INVALID);
  std::error_code ec;
  // An empty path stands for the standard SoundFont and passes. With the error code a path that
  // cannot be examined counts as missing and does not throw.
  if (!s.midi_soundfont.empty() &&
      !std::filesystem::is_regular_file(path_from_utf8(s.midi_soundfont), ec))
    return tr(SOUNDFONT_MISSING) + "\n" + s.midi_soundfont;
  if (std::find(std::begin(LANGUAGE_CODES), std::end(LANGUAGE_CODES), s.language) == std::end(LANGUAGE_CODES))
    return tr(LANGUAGE_INVALID);
  return {};
}
