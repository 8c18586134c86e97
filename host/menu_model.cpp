/*
 * Lays the menu bar out as one flat table and answers questions about single commands from it. The
 * state of an item starts from its table row and is then adjusted by a switch that reads the
 * window, its settings and its core, so nothing about check marks is stored here. Because each
 * call works the state out afresh, a caller has to ask again after anything changed. The slot
 * lookup does not use the table: it goes by the id ranges alone.
 */
#include "menu_model.h"

#include <algorithm>

#include "core.h"
#include "save_state.h"
#include "window.h"

namespace {

using K = MenuEntryKind;

// Nesting is given by order alone: an End closes the innermost open Popup, so moving or removing
// one of the pair shifts every row after it to another level. The shortcut is written twice, once
// after the tab for display and once as the accelerator, and both must change together; they may
// differ in spelling, as Alt+Enter and Alt+Return do.
constexpr MenuEntry ENTRIES[] = {
    {K::Popup, 0, "システム", nullptr, true},
    {K::Item, CMD_RESET, "リセット\tCtrl+Shift+R", "Ctrl+Shift+R", true},
    {K::Item, CMD_INTERRUPT, "インタラプト\tCtrl+Shift+I", "Ctrl+Shift+I", true},
    {K::Item, CMD_PASTE, "テキスト貼り付け\tCtrl+V", "Ctrl+V", true},
    {K::Separator, 0, nullptr, nullptr, true},
    {K::Popup, 0, "ステート保存", nullptr, true},
    {K::Item, CMD_SAVE_FILE, "任意のファイル ...\tCtrl+Shift+F11", "Ctrl+Shift+F11", true},
    {K::Separator, 0, nullptr, nullptr, true},
    {K::Item, CMD_SAVE_SLOT_1 + 0, "ステート1\tCtrl+Shift+F1", "Ctrl+Shift+F1", true},
    {K::Item, CMD_SAVE_SLOT_1 + 1, "ステート2\tCtrl+Shift+F2", "Ctrl+Shift+F2", true},
    {K::Item, CMD_SAVE_SLOT_1 + 2, "ステート3\tCtrl+Shift+F3", "Ctrl+Shift+F3", true},
    {K::Item, CMD_SAVE_SLOT_1 + 3, "ステート4\tCtrl+Shift+F4", "Ctrl+Shift+F4", true},
    {K::Item, CMD_SAVE_SLOT_1 + 4, "ステート5\tCtrl+Shift+F5", "Ctrl+Shift+F5", true},
    {K::Item, CMD_SAVE_SLOT_1 + 5, "ステート6\tCtrl+Shift+F6", "Ctrl+Shift+F6", true},
    {K::Item, CMD_SAVE_SLOT_1 + 6, "ステート7\tCtrl+Shift+F7", "Ctrl+Shift+F7", true},
    {K::Item, CMD_SAVE_SLOT_1 + 7, "ステート8\tCtrl+Shift+F8", "Ctrl+Shift+F8", true},
    {K::Item, CMD_SAVE_SLOT_1 + 8, "ステート9\tCtrl+Shift+F9", "Ctrl+Shift+F9", true},
    {K::Item, CMD_SAVE_SLOT_1 + 9, "ステート10\tCtrl+Shift+F10", "Ctrl+Shift+F10", true},
    {K::End, 0, nullptr, nullptr, true},
    {K::Popup, 0, "ステート読込", nullptr, true},
    {K::Item, CMD_LOAD_FILE, "任意のファイル ...\tCtrl+F11", "Ctrl+F11", true},
    {K::Item, CMD_UNDO_LOAD, "読み込み前に戻す", nullptr, true},
    {K::Separator, 0, nullptr, nullptr, true},
    {K::Item, CMD_LOAD_SLOT_1 + 0, "ステート1\tCtrl+F1", "Ctrl+F1", true},
    {K::Item, CMD_LOAD_SLOT_1 + 1, "ステート2\tCtrl+F2", "Ctrl+F2", true},
    {K::Item, CMD_LOAD_SLOT_1 + 2, "ステート3\tCtrl+F3", "Ctrl+F3", true},
    {K::Item, CMD_LOAD_SLOT_1 + 3, "ステート4\tCtrl+F4", "Ctrl+F4", true},
    {K::Item, CMD_LOAD_SLOT_1 + 4, "ステート5\tCtrl+F5", "Ctrl+F5", true},
    {K::Item, CMD_LOAD_SLOT_1 + 5, "ステート6\tCtrl+F6", "Ctrl+F6", true},
    {K::Item, CMD_LOAD_SLOT_1 + 6, "ステート7\tCtrl+F7", "Ctrl+F7", true},
    {K::Item, CMD_LOAD_SLOT_1 + 7, "ステート8\tCtrl+F8", "Ctrl+F8", true},
    {K::Item, CMD_LOAD_SLOT_1 + 8, "ステート9\tCtrl+F9", "Ctrl+F9", true},
    {K::Item, CMD_LOAD_SLOT_1 + 9, "ステート10\tCtrl+F10", "Ctrl+F10", true},
    {K::End, 0, nullptr, nullptr, true},
    {K::Separator, 0, nullptr, nullptr, true},
    {K::Item, CMD_SCREENSHOT, "スクリーンショット保存\tCtrl+Shift+S", "Ctrl+Shift+S", true},
    {K::Item, CMD_RECORD_INPUT, "入力の記録 ...", nullptr, true},
    {K::Item, CMD_STOP_RECORDING, "記録の停止", nullptr, true},
    {K::Item, CMD_REPLAY_INPUT, "入力の再生 ...", nullptr, true},
    {K::Separator, 0, nullptr, nullptr, true},
    {K::Item, CMD_EXIT, "終了\tAlt+F4", "Alt+F4", true},
    {K::End, 0, nullptr, nullptr, true},
    {K::Popup, 0, "FDD0", nullptr, true},
    {K::Item, CMD_OPEN_FDD0, "イメージを開く ...", nullptr, true},
    {K::Item, CMD_NEW_FDD0, "新しい空のイメージ ...", nullptr, true},
    {K::Item, CMD_EJECT_FDD0, "イジェクト", nullptr, true},
    {K::Item, CMD_PROTECT_FDD0, "書き込み禁止", nullptr, true},
    {K::Separator, 0, nullptr, nullptr, true},
    {K::Recent, CMD_RECENT_FDD0, "最近使ったイメージ", nullptr, true},
    {K::End, 0, nullptr, nullptr, true},
    {K::Popup, 0, "FDD1", nullptr, true},
    {K::Item, CMD_OPEN_FDD1, "イメージを開く ...", nullptr, true},
    {K::Item, CMD_NEW_FDD1, "新しい空のイメージ ...", nullptr, true},
    {K::Item, CMD_EJECT_FDD1, "イジェクト", nullptr, true},
    {K::Item, CMD_PROTECT_FDD1, "書き込み禁止", nullptr, true},
    {K::Separator, 0, nullptr, nullptr, true},
    {K::Recent, CMD_RECENT_FDD1, "最近使ったイメージ", nullptr, true},
    {K::End, 0, nullptr, nullptr, true},
    {K::Popup, 0, "HDD", nullptr, true},
    {K::Recent, CMD_RECENT_HDD, "最近使ったイメージ", nullptr, true},
    {K::End, 0, nullptr, nullptr, true},
    {K::Popup, 0, "表示", nullptr, true},
    {K::Popup, 0, "表示サイズ", nullptr, true},
    {K::Item, CMD_SIZE_10, "1.0倍（横768ドット）", nullptr, true},
    {K::Item, CMD_SIZE_15, "1.5倍（横1152ドット）", nullptr, true},
    {K::Item, CMD_SIZE_20, "2.0倍（横1536ドット）", nullptr, true},
    {K::Item, CMD_SIZE_25, "2.5倍（横1920ドット）", nullptr, true},
    {K::End, 0, nullptr, nullptr, true},
    {K::Popup, 0, "画面のアスペクト比", nullptr, true},
    {K::Item, CMD_ASPECT_3_2, "3 : 2", nullptr, true},
    {K::Item, CMD_ASPECT_4_3, "4 : 3", nullptr, true},
    {K::End, 0, nullptr, nullptr, true},
    {K::Item, CMD_ZOOM_IGNORE_CRTC, "CRTCを無視して拡大", nullptr, true},
    {K::Item, CMD_INTERP, "描画ピクセル補間", nullptr, true},
    {K::Item, CMD_INTEGER_SCALE, "整数倍で拡大", nullptr, true},
    {K::Item, CMD_CRT_SHADER, "CRT風の表示", nullptr, true},
    {K::Item, CMD_VSYNC, "ハードウェア垂直同期", nullptr, true},
    {K::Separator, 0, nullptr, nullptr, true},
    {K::Item, CMD_STATUS_BAR, "ステータスバー表示", nullptr, true},
    {K::Item, CMD_FULL_SCREEN, "フルスクリーン切替\tAlt+Enter", "Alt+Return", true},
    {K::End, 0, nullptr, nullptr, true},
    {K::Popup, 0, "動作", nullptr, true},
    {K::Popup, 0, "CPUクロック", nullptr, true},
    {K::Item, CMD_CLOCK_10, "10MHz（標準）", nullptr, true},
    {K::Item, CMD_CLOCK_16, "16MHz（XVI）", nullptr, true},
    {K::Item, CMD_CLOCK_24, "24MHz（RED ZONE）", nullptr, true},
    {K::End, 0, nullptr, nullptr, true},
    {K::Item, CMD_NO_WAIT, "ノーウェイト実行\tCtrl+Shift+N", "Ctrl+Shift+N", true},
    {K::Popup, 0, "ノーウェイト実行の上限", nullptr, true},
    {K::Item, CMD_FAST_LIMIT_NONE, "無制限", nullptr, true},
    {K::Item, CMD_FAST_LIMIT_NONE + 1, "2倍", nullptr, true},
    {K::Item, CMD_FAST_LIMIT_NONE + 2, "4倍", nullptr, true},
    {K::Item, CMD_FAST_LIMIT_NONE + 3, "8倍", nullptr, true},
    {K::End, 0, nullptr, nullptr, true},
    {K::Item, CMD_SLOW_MOTION, "スロー実行（0.5倍）\tCtrl+Shift+L", "Ctrl+Shift+L", true},
    {K::Item, CMD_PAUSE, "一時停止\tCtrl+Shift+P", "Ctrl+Shift+P", true},
    {K::Item, CMD_STEP, "ステップ実行\tSpace", nullptr, true},
    {K::Item, CMD_REWIND, "巻き戻しを使う", nullptr, true},
    {K::Separator, 0, nullptr, nullptr, true},
    {K::Item, CMD_MOUSE, "マウス使用\tマウスMボタン", nullptr, true},
    {K::Item, CMD_SETTINGS, "設定 ...", nullptr, true},
    {K::End, 0, nullptr, nullptr, true},
};

// The index in this array is the value of screen_size, 0 for 1.0x up to 3 for 2.5x. A table is
// needed because the ids do not follow that order: CMD_SIZE_10 is 40029 while the other three are
// 40015 to 40017.
constexpr u32 SIZE_ITEMS[] = {CMD_SIZE_10, CMD_SIZE_15, CMD_SIZE_20, CMD_SIZE_25};

}  // namespace

// The span views a constant array that lives as long as the program, so callers may keep it and
// pointers into it.
std::span<const MenuEntry> menu_entries() { return ENTRIES; }

// Searches the rows in order and returns the first match. Only Item rows count, so id 0, which
// popups, ends and separators share, gives null, and so do the ids of Recent rows such as
// CMD_RECENT_FDD0.
const MenuEntry* menu_entry(u32 id) {
  for (const MenuEntry& e : ENTRIES)
    if (e.id == id && e.kind == K::Item) return &e;
  return nullptr;
}

// Needs a window with its core and settings set, since they are read without a null test; only the
// machine inside the core may be null here. An id without an Item row that no case handles comes
// back with all three flags false.
MenuItemState menu_item_state(const MainWindow* window, u32 id) {
  const MenuEntry* entry = menu_entry(id);
  const HostCore* core = window->core;
  const Settings* s = window->settings;
  // The table's available flag is the starting value. Cases that assign enabled below replace it
  // rather than combine with it, so for those commands a false in the table has no effect.
  MenuItemState state{false, false, entry && entry->available};
  // Makes the item checkable even when the mark is off, and leaves enabled alone.
  auto check = [&](bool on) {
    state.checkable = true;
    state.checked = on;
  };
  switch (id) {
    case CMD_SIZE_10:
    case CMD_SIZE_15:
    case CMD_SIZE_20:
    case CMD_SIZE_25: {
      // The search always succeeds because the case labels above are the same four ids as the
      // array; a new size has to be added to both. CMD_SIZE_20 is found at index 2, so it is
      // checked when screen_size is 2.
      const u32* item = std::find(std::begin(SIZE_ITEMS), std::end(SIZE_ITEMS), id);
      check(s->screen_size == i32(item - SIZE_ITEMS));
      break;
    }
    case CMD_ASPECT_3_2: check(s->screen_aspect == 0); break;
    case CMD_ASPECT_4_3: check(s->screen_aspect == 1); break;
    case CMD_CLOCK_10:
    case CMD_CLOCK_16:
    // Relies on the three clock ids being consecutive and in the order of cpu_clock_idx:
    // CMD_CLOCK_24 gives 40034 - 40032 = 2.
    case CMD_CLOCK_24: check(s->cpu_clock_idx == i32(id - CMD_CLOCK_10)); break;
    case CMD_ZOOM_IGNORE_CRTC: check(s->zoom_ignore_crtc != 0); break;
    case CMD_INTERP: check(s->screen_interp != 0); break;
    case CMD_INTEGER_SCALE: check(s->integer_scale != 0); break;
    case CMD_CRT_SHADER: check(s->crt_shader != 0); break;
    case CMD_VSYNC: check(s->hardware_vsync != 0); break;
    case CMD_FULL_SCREEN: check(window->full_screen); break;
    // The bar has separate settings for full screen and for the window, so the mark can change
    // just by switching between them.
    case CMD_STATUS_BAR: check(window->full_screen ? s->show_fs_stat != 0 : s->show_statbar != 0); break;
    case CMD_NO_WAIT: check(core->no_wait); break;
    case CMD_SLOW_MOTION: check(core->slow_motion); break;
    case CMD_REWIND: check(s->rewind != 0); break;
    case CMD_FAST_LIMIT_NONE:
    case CMD_FAST_LIMIT_NONE + 1:
    case CMD_FAST_LIMIT_NONE + 2:
    // The offset from the first id is the setting's value: 40089 - 40086 = 3 stands for 8x. The
    // next id, 40090, is CMD_PROTECT_FDD0, so a further limit cannot simply continue the row.
    case CMD_FAST_LIMIT_NONE + 3: check(s->fast_forward_limit == i32(id - CMD_FAST_LIMIT_NONE)); break;
    case CMD_PAUSE: check(core->paused); break;
    case CMD_MOUSE: check(window->mouse.mouse_on); break;
    // Stepping is offered only while paused; the item carries no check mark.
    case CMD_STEP: state.enabled = core->paused; break;
    // There is something to go back to only once a state from before a load is held.
    case CMD_UNDO_LOAD: state.enabled = !window->state_before_load.empty(); break;
    case CMD_RECORD_INPUT:
    // A session can start only when none is running, and it needs a machine.
    case CMD_REPLAY_INPUT: state.enabled = core->machine && core->input.mode == SessionMode::off; break;
    case CMD_STOP_RECORDING: state.enabled = core->input.mode != SessionMode::off; break;
    case CMD_EJECT_FDD0:
    case CMD_EJECT_FDD1:
      // The machine is tested first, so the drive is not looked at when there is none.
      state.enabled = core->machine && fdd_has_disk(core->machine->fdd, id == CMD_EJECT_FDD0 ? 0 : 1);
      break;
    case CMD_PROTECT_FDD0:
    case CMD_PROTECT_FDD1: {
      const i32 drive = id == CMD_PROTECT_FDD0 ? 0 : 1;
      const bool loaded = core->machine && fdd_has_disk(core->machine->fdd, drive);
      // An empty drive shows no mark, though the item still counts as checkable.
      check(loaded && fdd_write_protected(core->machine->fdd, drive));
      // A disk whose file cannot be written stays protected.
      state.enabled = loaded && !window->disks.file[drive].read_only;
      break;
    }
    // Plain commands such as CMD_RESET keep the table's flag and have no check mark.
    default: break;
  }
  return state;
}

// The save and load ranges, 40045 to 40054 and 40057 to 40066, do not overlap, so at most one of
// the two tests sets the slot.
std::optional<StateSlotInfo> menu_slot_info(const MainWindow* window, u32 id) {
  u32 slot = 0;
  // Slots count from 1, which leaves 0 free to mean that the id is no slot item. Id 40047 gives
  // 40047 - 40045 + 1 = 3.
  if (id >= CMD_SAVE_SLOT_1 && id < CMD_SAVE_SLOT_1 + SAVE_SLOTS) slot = id - CMD_SAVE_SLOT_1 + 1;
  if (id >= CMD_LOAD_SLOT_1 && id < CMD_LOAD_SLOT_1 + SAVE_SLOTS) slot = id - CMD_LOAD_SLOT_1 + 1;
  if (!slot) return std::nullopt;
  // The slot's path is derived from the settings file's path, so the save and load items of one
  // slot report on the same file.
  return state_slot_info(state_slot_path(window->settings->ini_path, i32(slot)));
}
