#pragma once
// The program's platform on Qt 6 and SDL2: the main window with its picture surface, the
// single-instance rule, message boxes, the clock, and the audio, video and controller outputs.

#include <QElapsedTimer>
#include <QLocalServer>
#include <QMainWindow>
#include <QPoint>
#include <QTimer>
#include <QWindow>
#include <memory>

#include "host/core.h"
#include "host/host_platform.h"

class QtPlatform;

// The client area: an OpenGL surface that receives the keyboard and the mouse.
class PictureWindow : public QWindow {
 public:
  explicit PictureWindow(QtPlatform* platform);

 protected:
  bool event(QEvent* event) override;

 private:
  QtPlatform* platform_;
};

class QtMainWindow : public QMainWindow {
 public:
  explicit QtMainWindow(QtPlatform* platform);
  PictureWindow* picture() const { return picture_; }

 protected:
  bool event(QEvent* event) override;

 private:
  QtPlatform* platform_;
  PictureWindow* picture_;
};

class QtPlatform : public HostPlatform {
 public:
  explicit QtPlatform(Application* app);
  ~QtPlatform() override;

  bool activate_running_copy() override;
  bool create_window() override;
  void show_window() override;
  void destroy_window() override;
  void set_title(const std::string& title) override;
  void error_box(const char* text) override;
  bool dispatch_messages() override;
  i64 counter() override;
  i64 counter_frequency() override;
  void sleep(u32 ms) override;
  void start_title_timer(u32 interval_ms) override;
  void stop_title_timer() override;
  SoundOutput* sound_output_open() override;
  void sound_output_close(SoundOutput* output) override;
  Presenter* presenter_create(FrameBuffer* frame) override;
  void presenter_release(Presenter* presenter) override;
  bool read_controller(u32 n, JoystickReading* out) override;
  void capture_mouse(bool on) override;
  void move_cursor(i32 x, i32 y) override;

  // A window message for the host.
  void deliver(const WindowMessage& message);
  // The client position the host sees for a pointer event: while the mouse is captured, motion
  // from the client centre, where the host puts the pointer back after each move.
  QPoint captured_position(QPoint at);

 private:
  Application* app_;
  std::unique_ptr<QtMainWindow> window_;
  QLocalServer instance_server_;
  QTimer title_timer_;
  QElapsedTimer clock_;
  QPoint saved_cursor_;
  bool capturing_ = false;
  bool can_warp_ = true;
  // A move back to the centre is asked for and its event not yet seen.
  bool warp_pending_ = false;
  QPoint last_;
};
