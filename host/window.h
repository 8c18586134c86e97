#pragma once
// The main window's message handling, where the platform delivers what happens to the window:
// size, activation, keys, the mouse and closing.

#include "core/types.h"

struct HostCore;
struct Settings;

constexpr u32 MK_LBUTTON = 0x1;
constexpr u32 MK_RBUTTON = 0x2;
constexpr i32 MOUSE_CENTRE_X = 384;
constexpr i32 MOUSE_CENTRE_Y = 256;

enum class WindowMessageKind {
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
};

struct WindowMessage {
  WindowMessageKind kind;
  // Keys: the host slot (virtual-key code, plus 0x100 for an extended key).
  u32 slot;
  // Mouse: client position and the MK_ button bits held; Size: the client size.
  i32 x, y;
  u32 buttons;
  // Activate: true when the window became active.
  bool active;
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
};

void window_procedure(MainWindow* menu, const WindowMessage& message);
// The presenter's sampling and aspect from the settings, before the window is first shown.
void menu_init_state(MainWindow* menu);
// The menu command "マウス使用" and the middle button; Shift+Esc and losing the focus release.
void toggle_mouse(MainWindow* menu);
// A captured pointer's move from the client centre, scaled by MOUSE_SPEED into the machine's mouse.
void mouse_captured_input(MainWindow* menu, u32 buttons, i32 x, i32 y);
