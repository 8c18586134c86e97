/*
 * Runs the host code against a simulated platform whose time is the plain number now_us. Sleeping
 * and drawing move that number, and a scripted message is delivered once it has been reached, so a
 * run does not depend on real time. Answers come from fields the test sets beforehand, and calls
 * are noted in lists it reads afterwards. The presenter made here draws to a FakeDevice, which
 * calls back into the platform to charge the cost of the frame.
 */
#pragma once
// A platform without a window system: a clock the test moves, scripted window messages, and
// outputs that record what they were asked to do.

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/core.h"
#include "host/host_platform.h"
#include "host/presenter.h"
#include "host/status_bar.h"

// Stands in for the graphics device: it keeps what it is given and shows nothing.
class FakeDevice : public PresenterDevice {
 public:
  explicit FakeDevice(std::function<void()> on_draw) : on_draw_(std::move(on_draw)) {}
  // The same buffer is handed out at each call, so rows from earlier uploads remain in it.
  u8* map_texture() override { return texture.data(); }
  void unmap_texture(i32 rows) override { uploads.push_back(rows); }
  // The latest layout replaces the one before; the count tells a test whether a new one was set at
  // all.
  void set_vertices(const PresenterVertex (&v)[4]) override {
    std::copy(std::begin(v), std::end(v), vertices);
    ++layouts;
  }
  void draw(bool linear, bool vsync, bool same) override {
    // Noted before the callback runs, so the callback already finds this draw in the list.
    draws.push_back({linear, vsync, same});
    if (on_draw_) on_draw_();
  }
  void resize(i32, i32, i32) override {}
  void set_message(const std::string& text, f32 opacity) override { messages.push_back({text, opacity}); }

  struct Draw {
    bool linear, vsync, same;
  };
  // Filled with a value other than zero, so that a row written as black can be told from one never
  // written.
  std::vector<u8> texture = std::vector<u8>(size_t(TEXTURE_PITCH) * TEXTURE_HEIGHT, 0xAA);
  std::vector<i32> uploads;
  std::vector<Draw> draws;
  std::vector<std::pair<std::string, f32>> messages;
  PresenterVertex vertices[4] = {};
  int layouts = 0;

 private:
  std::function<void()> on_draw_;
};

class FakePlatform : public HostPlatform {
 public:
  bool activate_running_copy(const InstanceRequest& request) override {
    // The request is kept even when no other copy takes it.
    handed.push_back(request);
    return other_copy;
  }
  bool create_window() override { return window_ok; }
  void show_window() override { shown = true; }
  void destroy_window() override {
    HostEvent m{};
    m.kind = HostEventKind::Destroy;
    // Sent straight to the handler rather than queued, so the window has handled it when this call
    // returns.
    window_handle_event(window, m);
  }
  void set_title(const std::string& title) override { titles.push_back(title); }
  void error_box(const char* text) override { errors.push_back(text); }
  bool dispatch_messages() override {
    // Just the front message is looked at, so a script must be in time order: one due at 1002000
    // placed behind one due at 1005000 waits for it.
    if (messages.empty() || messages.front().at_us > now_us) return false;
    HostEvent m = messages.front().message;
    // Removed before it is handled, so a handler that dispatches again does not get the same
    // message twice.
    messages.pop_front();
    window_handle_event(window, m);
    return true;
  }
  i64 clock_ns() override { return now_us * 1000; }
  f64 display_refresh_hz() override { return refresh_hz; }
  void sleep(u32 ms) override {
    sleeps.push_back(ms);
    // A sleep of 2 ms adds 2000 us. A sleep of 0 still adds 20 us, as a loop that polls without
    // waiting would otherwise never reach its next deadline.
    now_us += ms ? i64(ms) * 1000 : 20;
  }
  void start_title_timer(u32) override {}
  void stop_title_timer() override {}
  SoundOutput* sound_output_open(const std::string& name, u32 period) override {
    // Noted before the answer, so failed attempts to open are listed too.
    sound_opens.push_back({name, period});
    if (!sound_ok) return nullptr;
    // The caller holds this until it passes it to sound_output_close, which deletes it.
    auto* o = new SoundOutput{};
    sound_output_init(o);
    return o;
  }
  std::string clipboard_text() override { return clipboard; }
  void sound_output_close(SoundOutput* o) override { delete o; }
  Presenter* presenter_create(FrameBuffer* frame) override {
    if (!video_ok) return nullptr;
    auto* p = new Presenter{};
    // The callback holds a pointer to this platform, which must therefore outlive the presenter.
    // The device field is a second pointer to the same object, for the test to look into.
    device = new FakeDevice([this] { on_draw(); });
    presenter_init(p, frame, device);
    return p;
  }
  void presenter_release(Presenter* p) override {
    // The device goes first, since its pointer is read from the presenter; clearing the field
    // below keeps a test from reading a deleted device.
    delete p->device;
    delete p;
    device = nullptr;
  }
  bool next_controller_change(ControllerChange* out) override {
    if (controller_changes.empty()) return false;
    *out = controller_changes.front();
    controller_changes.pop_front();
    return true;
  }
  bool read_controller(u32 n, JoystickReading* out) override {
    auto it = controllers.find(n);
    // A number absent from the map stands for a controller that is not connected.
    if (it == controllers.end()) return false;
    *out = it->second;
    return true;
  }
  void capture_mouse(bool on) override { captures.push_back(on); }
  void move_cursor(i32 x, i32 y) override { cursor_moves.push_back({x, y}); }
  void fit_window(i32 width, i32 height) override { fits.push_back({width, height}); }
  void set_full_screen(bool on) override { full_screen = on; }
  void show_menu_bar(bool on) override { menu_bar_shows.push_back(on); }
  void show_status_bar(const StatusBar& bar) override { status = bar; ++status_draws; }
  void menu_changed() override {}
  void settings_sheet() override { ++settings_sheets; }
  bool choose_disk_image(i32, std::filesystem::path* out) override {
    // An empty path plays the user cancelling, and the output is then left untouched. The other
    // file dialogs below work the same way.
    if (chosen_image.empty()) return false;
    *out = chosen_image;
    return true;
  }
  bool choose_disk_image_to_save(i32 drive, const std::filesystem::path& suggested,
                                 std::filesystem::path* out) override {
    save_questions.push_back({drive, suggested});
    if (chosen_save.empty()) return false;
    *out = chosen_save;
    return true;
  }
  bool choose_disk(i32, const std::vector<std::string>& names, u32* out) override {
    // The names offered are kept even when the choice is cancelled.
    disk_choices.push_back(names);
    if (!chosen_disk) return false;
    *out = *chosen_disk;
    return true;
  }
  bool choose_state_file(bool, std::filesystem::path* out) override {
    if (chosen_state.empty()) return false;
    *out = chosen_state;
    return true;
  }
  bool choose_recording_file(bool, std::filesystem::path* out) override {
    if (chosen_recording.empty()) return false;
    *out = chosen_recording;
    return true;
  }
  // A PNG signature and the size, enough for the file layer to take it for a picture.
  bool encode_png(const u8*, i32 width, i32 height, u32, std::vector<u8>& png) override {
    pngs.push_back({width, height});
    if (!png_ok) return false;
    // Width and height follow as two bytes each, high byte first: 768 by 512 ends in 03 00 02 00.
    // Sizes above 65535 would be cut.
    png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', u8(width >> 8), u8(width), u8(height >> 8), u8(height)};
    return true;
  }

  // Each presented frame: its start time, then the clock moves by the frame's cost.
  void on_draw() {
    frame_times.push_back(now_us);
    // With costs {5000, 0} and a clock at 1000000, the first frame is noted at 1000000 and leaves
    // the clock at 1005000. Once the list is used up, frames cost nothing.
    now_us += frame_costs.empty() ? 0 : frame_costs.front();
    if (!frame_costs.empty()) frame_costs.pop_front();
  }

  struct Timed {
    // On the scale of now_us, not counted from the start of the test.
    i64 at_us;
    HostEvent message;
  };

  // Must be set before messages are dispatched or the window is destroyed, as both pass it on; it
  // is not set or freed here.
  MainWindow* window = nullptr;
  bool other_copy = false, window_ok = true, sound_ok = true, video_ok = true, png_ok = true, shown = false;
  // Each audio output asked for: its name and buffer frames.
  std::vector<std::pair<std::string, u32>> sound_opens;
  std::string clipboard;
  i64 now_us = 1000000;
  std::deque<Timed> messages;
  std::deque<i64> frame_costs;
  std::vector<i64> frame_times;
  // The display's refresh; 0: unknown.
  f64 refresh_hz = 0;
  std::vector<u32> sleeps;
  std::vector<std::string> titles, errors;
  std::map<u32, JoystickReading> controllers;
  std::deque<ControllerChange> controller_changes;
  std::vector<bool> captures;
  std::vector<std::pair<i32, i32>> cursor_moves;
  std::vector<std::pair<i32, i32>> fits;
  int settings_sheets = 0;
  bool full_screen = false;
  std::vector<bool> menu_bar_shows;
  StatusBar status{};
  int status_draws = 0;
  std::filesystem::path chosen_image;
  // The disk choose_disk answers; none cancels.
  std::optional<u32> chosen_disk;
  std::vector<std::vector<std::string>> disk_choices;
  std::filesystem::path chosen_state;
  std::filesystem::path chosen_recording;
  std::vector<std::pair<i32, i32>> pngs;
  std::vector<InstanceRequest> handed;
  // Where a changed disk without a file is saved (empty: the dialog is cancelled), and each ask.
  std::filesystem::path chosen_save;
  std::vector<std::pair<i32, std::filesystem::path>> save_questions;
  FakeDevice* device = nullptr;
};
