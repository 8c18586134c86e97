#pragma once
// The menu bar as data: every command with its id, text and shortcut, and its check mark and
// enabled state worked out from the settings and the core. The platform builds its menu from
// this table and asks for each item's state whenever a menu opens or a command ran.

#include <optional>
#include <span>

#include "core/types.h"
#include "state_slots.h"

struct MainWindow;

enum MenuCommand : u32 {
  CMD_FULL_SCREEN = 40002,
  CMD_RESET = 40004,
  CMD_EXIT = 40005,
  CMD_OPEN_FDD0 = 40006,
  CMD_EJECT_FDD0 = 40007,
  CMD_OPEN_FDD1 = 40008,
  CMD_EJECT_FDD1 = 40009,
  CMD_SIZE_15 = 40015,
  CMD_SIZE_20 = 40016,
  CMD_SIZE_25 = 40017,
  CMD_INTERP = 40021,
  CMD_ASPECT_3_2 = 40026,
  CMD_ASPECT_4_3 = 40027,
  CMD_SIZE_10 = 40029,
  CMD_VSYNC = 40031,
  CMD_CLOCK_10 = 40032,
  CMD_CLOCK_16 = 40033,
  CMD_CLOCK_24 = 40034,
  CMD_MOUSE = 40036,
  CMD_SETTINGS = 40037,
  CMD_ZOOM_IGNORE_CRTC = 40038,
  CMD_NO_WAIT = 40042,
  CMD_PAUSE = 40043,
  CMD_STEP = 40044,
  CMD_SAVE_SLOT_1 = 40045,  // .. 40054
  CMD_LOAD_SLOT_1 = 40057,  // .. 40066
  CMD_SAVE_FILE = 40071,
  CMD_LOAD_FILE = 40072,
  // Beyond the Windows program's own menu.
  CMD_INTERRUPT = 40080,
  CMD_SCREENSHOT = 40081,
  CMD_STATUS_BAR = 40082,
  CMD_PASTE = 40083,
  CMD_INTEGER_SCALE = 40084,
  CMD_SLOW_MOTION = 40085,
  CMD_PROTECT_FDD0 = 40090,
  CMD_PROTECT_FDD1 = 40091,
  CMD_UNDO_LOAD = 40092,
  CMD_NEW_FDD0 = 40095,
  CMD_NEW_FDD1 = 40096,
  CMD_REWIND = 40093,
  CMD_RECORD_INPUT = 40097,
  CMD_STOP_RECORDING = 40098,
  CMD_REPLAY_INPUT = 40099,
  CMD_FAST_LIMIT_NONE = 40086,  // .. + 3: without limit, 2x, 4x, 8x
  CMD_RECENT_FDD0 = 40100,  // .. + RECENT_FILES - 1
  CMD_RECENT_FDD1 = 40110,
  CMD_CRT_SHADER = 40120,
  CMD_RECENT_HDD = 40130,  // .. + RECENT_FILES - 1: attached as SASI unit 0
};

constexpr u32 SAVE_SLOTS = 10;
constexpr u32 RECENT_FILES = 8;

enum class MenuEntryKind { Popup, End, Item, Separator, Recent };

struct MenuEntry {
  MenuEntryKind kind;
  u32 id;
  // The text as shown, a tab before the shortcut shown at the right.
  const char* text;
  // The key that runs the command, in "Ctrl+Shift+R" form; null when the shortcut text only
  // names a key the window handles itself (Space, the middle button).
  const char* accelerator;
  // False while the subsystem behind the command is missing: the item shows, greyed.
  bool available;
};

// The menu in order: a Popup opens a submenu closed by its End; a Recent entry stands for the
// drive's recent images (its id is the drive's first recent command).
std::span<const MenuEntry> menu_entries();
const MenuEntry* menu_entry(u32 id);

struct MenuItemState {
  bool checkable;
  bool checked;
  bool enabled;
};

MenuItemState menu_item_state(const MainWindow* window, u32 id);

// For the save and load items of a slot, what that slot holds; nothing for other items.
std::optional<StateSlotInfo> menu_slot_info(const MainWindow* window, u32 id);
