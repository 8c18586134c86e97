#pragma once
// The program's platform on Qt 6 and SDL2: the main window with its picture surface, the
// single-instance rule, message boxes, the clock, and the audio, video and controller outputs.

#include <QAction>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QMainWindow>
#include <QMenu>
#include <QPoint>
#include <QStyle>
#include <QTimer>
#include <QWindow>
#include <map>
#include <memory>

#include "host/core.h"
#include "host/host_platform.h"

class QtPlatform;
class GlPresenterDevice;

// The client area: an OpenGL surface that receives the keyboard and the mouse.
class PictureWindow : public QWindow {
 public:
  explicit PictureWindow(QtPlatform* platform);

 protected:
  bool event(QEvent* event) override;

 private:
  QtPlatform* platform_;
};

// The status bar under the picture, drawn from the host's StatusBar.
class StatusWidget : public QWidget {
 public:
  explicit StatusWidget(QWidget* parent);
  void show_bar(const StatusBar& bar);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  StatusBar bar_{};
};

class QtMainWindow : public QMainWindow {
 public:
  explicit QtMainWindow(QtPlatform* platform);
  PictureWindow* picture() const { return picture_; }
  QWidget* client() const { return client_; }
  StatusWidget* status() const { return status_; }

 protected:
  bool event(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  QtPlatform* platform_;
  PictureWindow* picture_;
  QWidget* client_;
  StatusWidget* status_;
};

class QtPlatform : public HostPlatform {
 public:
  explicit QtPlatform(Application* app);
  ~QtPlatform() override;

  bool activate_running_copy(const InstanceRequest& request) override;
  bool create_window() override;
  void show_window() override;
  void destroy_window() override;
  void set_title(const std::string& title) override;
  void error_box(const char* text) override;
  bool dispatch_messages() override;
  i64 clock_ns() override;
  f64 display_refresh_hz() override;
  void sleep(u32 ms) override;
  void start_title_timer(u32 interval_ms) override;
  void stop_title_timer() override;
  SoundOutput* sound_output_open(const std::string& device, u32 period) override;
  void sound_output_close(SoundOutput* output) override;
  Presenter* presenter_create(FrameBuffer* frame) override;
  void presenter_release(Presenter* presenter) override;
  bool read_controller(u32 n, JoystickReading* out) override;
  bool next_controller_change(ControllerChange* out) override;
  void capture_mouse(bool on) override;
  void move_cursor(i32 x, i32 y) override;
  void fit_window(i32 width, i32 height) override;
  void set_full_screen(bool on) override;
  void show_menu_bar(bool on) override;
  void show_status_bar(const StatusBar& bar) override;
  void menu_changed() override;
  void settings_sheet() override;
  bool choose_disk_image(i32 drive, std::filesystem::path* chosen) override;
  bool choose_disk_image_to_save(i32 drive, const std::filesystem::path& suggested,
                                 std::filesystem::path* chosen) override;
  bool choose_disk(i32 drive, const std::vector<std::string>& names, u32* chosen) override;
  bool choose_new_disk_image(i32 drive, const std::filesystem::path& suggested, std::filesystem::path* chosen) override;
  bool choose_state_file(bool saving, std::filesystem::path* chosen) override;
  bool choose_recording_file(bool saving, std::filesystem::path* chosen) override;
  bool encode_png(const u8* pixels, i32 width, i32 height, u32 stride, std::vector<u8>& png) override;
  std::string clipboard_text() override;

  // A window message for the host.
  void deliver(const HostEvent& message);
  // The client position the host sees for a pointer event: while the mouse is captured, motion
  // from the client centre, where the host puts the pointer back after each move.
  QPoint captured_position(QPoint at);
  // The picture window must be drawn again: it was uncovered or mapped again.
  void picture_exposed();
  // The window moved or changed size: its frame is kept on the screen.
  void window_changed();


 private:
  void build_menu();
  void fill_recent(QMenu* menu, u32 first);
  bool choose_save_file(const char* title, const std::filesystem::path& suggested, std::filesystem::path* chosen);

  std::map<u32, QAction*> actions_;
  std::map<u32, QMenu*> recent_menus_;
  // Puts the window's frame inside the screen's free area, as far as it fits.
  void keep_on_screen();
  bool refitting_ = false;
  bool restoring_ = false;
  // The window manager's frame around the window; none known before it shows.
  QMargins frame_margins() const;

  // Where the window was before full screen.
  QRect windowed_geometry_;
  bool windowed_maximized_ = false;
  Application* app_;
  // The state slots' menus show their pictures larger; made before the menus and kept after them.
  std::unique_ptr<QStyle> slot_style_;
  std::unique_ptr<QtMainWindow> window_;
  QLocalServer instance_server_;
  QTimer title_timer_;
  // Closes the dialogs open when a stop is requested, so the main loop can see the request.
  QTimer stop_watch_;
  QElapsedTimer clock_;
  QPoint saved_cursor_;
  bool capturing_ = false;
  bool can_warp_ = true;
  // A move back to the centre is asked for and its event not yet seen.
  bool warp_pending_ = false;
  QPoint last_;
  GlPresenterDevice* picture_device_ = nullptr;
};
