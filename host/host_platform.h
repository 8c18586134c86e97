#pragma once
// What the program needs from the system it runs on: the window, message boxes, the clock, the
// audio and video outputs, game controllers and the mouse pointer.

#include <filesystem>
#include <string>
#include <vector>

#include "core/types.h"
#include "controller_hotplug.h"
#include "joystick.h"
#include "single_instance.h"

struct FrameBuffer;
struct Presenter;
struct SoundOutput;
struct StatusBar;

class HostPlatform {
 public:
  virtual ~HostPlatform() = default;

  // Hands `request` to the copy already running (single_instance.h), which inserts its images and
  // brings its window to the front; false when there is none, and then this copy is the one.
  virtual bool activate_running_copy(const InstanceRequest& request) = 0;
  // The main window, 768 x 512 client, titled "Pelkora", not shown yet.
  virtual bool create_window() = 0;
  virtual void show_window() = 0;
  // Closes the main window; the window procedure then receives its destroy message.
  virtual void destroy_window() = 0;
  virtual void set_title(const std::string& title) = 0;
  // An error message box captioned "Pelkora", owned by the main window.
  virtual void error_box(const char* text) = 0;

  // Handles the window messages that are waiting; false when there were none.
  virtual bool dispatch_messages() = 0;
  // A monotonic clock in nanoseconds.
  virtual i64 clock_ns() = 0;
  // The refresh rate in Hz of the display the window is on; 0 when unknown.
  virtual f64 display_refresh_hz() { return 0; }
  // Sleeps `ms` milliseconds; 0 gives up the rest of the time slice.
  virtual void sleep(u32 ms) = 0;
  // Calls title_timer every `interval_ms` with the time in milliseconds.
  virtual void start_title_timer(u32 interval_ms) = 0;
  virtual void stop_title_timer() = 0;

  // The audio device of that name (empty: the system's default) with a buffer of `period`
  // frames; null when no audio output can be opened.
  virtual SoundOutput* sound_output_open(const std::string& device, u32 period) = 0;
  virtual void sound_output_close(SoundOutput* output) = 0;
  // Null when no presenter can be made for the window.
  virtual Presenter* presenter_create(FrameBuffer* frame) = 0;
  virtual void presenter_release(Presenter* presenter) = 0;

  virtual bool read_controller(u32 n, JoystickReading* out) = 0;
  // The next controller plugged in or pulled out since the last call; false when there is none.
  virtual bool next_controller_change(ControllerChange*) { return false; }

  // Mouse capture: on keeps the pointer in the client area, hidden, remembering where it was;
  // off gives it back where it was.
  virtual void capture_mouse(bool on) = 0;
  // Puts the pointer at a client position.
  virtual void move_cursor(i32 x, i32 y) = 0;

  // The windowed picture area becomes `width` x `height`; the window grows by its menu and the
  // status bar when shown, and is kept on the screen.
  virtual void fit_window(i32 width, i32 height) = 0;
  // Full screen on or off; off brings back the window where it was.
  virtual void set_full_screen(bool on) = 0;
  // In full screen: the menu bar attached or detached.
  virtual void show_menu_bar(bool on) = 0;
  // The status bar shown or hidden and drawn again with these contents.
  virtual void show_status_bar(const StatusBar& bar) = 0;
  // The menu's check marks and enabled items follow the state again.
  virtual void menu_changed() = 0;
  // The settings dialog, modal; it applies what it changes itself.
  virtual void settings_sheet() = 0;
  // The open-file dialog for a disk image of `drive`; false when none was chosen.
  virtual bool choose_disk_image(i32 drive, std::filesystem::path* chosen) = 0;
  // The save dialog for a changed disk of `drive` that has no file to go back to, offering the
  // name `suggested`; false when none was chosen.
  virtual bool choose_disk_image_to_save(i32 drive, const std::filesystem::path& suggested,
                                         std::filesystem::path* chosen) = 0;
  // The save dialog for a new blank image for `drive`, offering the name `suggested`; false when
  // none was chosen.
  virtual bool choose_new_disk_image(i32 drive, const std::filesystem::path& suggested, std::filesystem::path* chosen) {
    return choose_disk_image_to_save(drive, suggested, chosen);
  }
  // Which disk of an image holding several goes in `drive`, by the disks' names in their order;
  // false when none was chosen.
  virtual bool choose_disk(i32 drive, const std::vector<std::string>& names, u32* chosen) = 0;
  // The file dialog for a state file to save into (an existing one is asked about) or to load.
  virtual bool choose_state_file(bool saving, std::filesystem::path* chosen) = 0;
  virtual bool choose_recording_file(bool saving, std::filesystem::path* chosen) = 0;
  // The clipboard's text, UTF-8; empty when it holds none.
  virtual std::string clipboard_text() = 0;
  // The bytes of a PNG file of 0xFFRRGGBB pixels, rows `stride` bytes apart; the file layer writes
  // them.
  virtual bool encode_png(const u8* pixels, i32 width, i32 height, u32 stride, std::vector<u8>& png) = 0;
};
