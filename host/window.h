#pragma once
// The main window's message handling, where the platform delivers what happens to the window:
// size, activation, keys, the mouse, menu commands, dropped files and closing.

#include <filesystem>
#include <vector>

#include "core/types.h"
#include "disk_events.h"
#include "status_bar.h"

struct HostCore;
struct Settings;

// The bits of a mouse event's buttons held.
enum MouseButton : u32 { MOUSE_BUTTON_LEFT = 0x1, MOUSE_BUTTON_RIGHT = 0x2 };
constexpr i32 MOUSE_CENTRE_X = 384;
constexpr i32 MOUSE_CENTRE_Y = 256;

enum class HostEventKind {
  Destroy,
  Close,
  Size,
  Activate,
  KeyDown,
  KeyUp,
  MouseMove,
  LeftButtonDown,
  LeftButtonUp,
  RightButtonDown,
  RightButtonUp,
  MiddleButtonDown,
  Command,
  DropFiles,
};

struct HostEvent {
  HostEventKind kind;
  // Keys: the host slot (a HostKey or another key's slot, plus KEY_EXTENDED); Command: its id.
  u32 slot;
  // Mouse: client position and the MouseButton bits held; Size: the client size; DropFiles: x of
  // the drop point and, in y, the client width.
  i32 x, y;
  u32 buttons;
  // Activate: true when the window became active.
  bool active;
  // DropFiles: the files, in the order dropped.
  const std::vector<std::filesystem::path>* files;
};

struct MouseCapture {
  bool mouse_on;
  // Remainders of the speed scaling, in 1/100 counts.
  i32 rem_x, rem_y;
  // For the release chord Shift+Esc, which a captured pointer cannot reach the menu without.
  bool shift_down;
};

// The window and menu handler.
struct MainWindow {
  HostCore* core;
  Settings* settings;
  bool active;
  MouseCapture mouse;
  StatusBar statbar;
  bool full_screen;
  // The windowed picture size chosen by SCREEN_SIZE and SCREEN_ASPECT.
  i32 windowed_width, windowed_height;
  // Whether the menu bar is attached while in full screen.
  bool full_screen_menu;
  // Fast forward runs while FAST_FORWARD_KEY is held.
  bool fast_forward_held;
  // The status bar's notice from before the rewind key was pressed, shown again at its release.
  std::string notice_before_rewind;
  DiskDrives disks;
  // The on-screen message: its text (TEXT\tDETAIL: the text is translated, the detail shown as
  // it is) and the clock (nanoseconds) when it appeared.
  std::string message;
  i64 message_since;
  // The machine as it was before the last state load, for undoing it; empty when there is none.
  std::vector<u8> state_before_load;
};

// How long an on-screen message stays whole, and how long it then takes to fade out.
constexpr f64 MESSAGE_SECONDS = 2.0;
constexpr f64 MESSAGE_FADE_SECONDS = 1.0;
// Shows `text` over the picture from now, replacing any message before it.
void menu_show_message(MainWindow* window, std::string text);
// The opacity of the message `seconds` after it appeared: 1, then down to 0.
f32 message_opacity(f64 seconds);

void window_handle_event(MainWindow* window, const HostEvent& message);
// The presenter's sampling and aspect, the window size and the status bar from the settings,
// before the window is first shown.
void menu_init_state(MainWindow* window);
void menu_command(MainWindow* window, u32 id);
// Loads a state file with its disks, as the menu's "任意のファイル" does; false, after the
// message, when it could not be loaded.
bool menu_load_state_file(MainWindow* window, const std::filesystem::path& file);
// SCREEN_SIZE = index and the windowed size it gives; ignored above 3.
void menu_select_size(MainWindow* window, i32 index);
void menu_set_full_screen(MainWindow* window, bool on);
// The status bar shown by SHOW_FS_STAT in full screen, SHOW_STATBAR in a window.
void menu_show_status_bar(MainWindow* window);
// After each frame: the status bar follows the machine and the disk names.
void menu_after_frame(MainWindow* window);
// The menu command "マウス使用" and the middle button; Shift+Esc and losing the focus release.
void toggle_mouse(MainWindow* window);
// A captured pointer's move from the client centre, scaled by MOUSE_SPEED into the machine's mouse.
void mouse_captured_input(MainWindow* window, u32 buttons, i32 x, i32 y);
