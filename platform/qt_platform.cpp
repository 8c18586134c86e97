#include "qt_platform.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocalSocket>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSurfaceFormat>
#include <QThread>
#include <QVBoxLayout>
#include <QAbstractEventDispatcher>
#include <chrono>
#include <csignal>
#include <thread>

#include "gl_presenter.h"
#include "host/presenter.h"
#include "key_slots.h"
#include "resources/texts.h"
#include "sdl_outputs.h"

namespace {

constexpr int CLIENT_WIDTH = 768;
constexpr int CLIENT_HEIGHT = 512;

// One running copy per user and display, as one window class per desktop.
QString instance_name() {
  QString user = qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME", "user"));
  QString display = qEnvironmentVariable("DISPLAY", qEnvironmentVariable("WAYLAND_DISPLAY"));
  QString name = "pelkora-" + user + "-" + display;
  for (QChar& c : name)
    if (!c.isLetterOrNumber() && c != '-') c = '_';
  return name;
}

u32 mouse_buttons(Qt::MouseButtons b) {
  return (b & Qt::LeftButton ? MK_LBUTTON : 0) | (b & Qt::RightButton ? MK_RBUTTON : 0);
}

WindowMessageKind button_message(const QMouseEvent* e, bool down) {
  if (e->button() == Qt::RightButton) return down ? WindowMessageKind::RightButtonDown : WindowMessageKind::RightButtonUp;
  return down ? WindowMessageKind::LeftButtonDown : WindowMessageKind::LeftButtonUp;
}

// Keys reach the host as the window procedure's key messages; auto-repeat shows as repeated
// key-downs only.
bool key_message(QtPlatform* platform, QEvent* event) {
  const bool down = event->type() == QEvent::KeyPress;
  if (!down && event->type() != QEvent::KeyRelease) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (!down && key->isAutoRepeat()) return true;
  WindowMessage msg{};
  msg.kind = down ? WindowMessageKind::KeyDown : WindowMessageKind::KeyUp;
  msg.slot = key_event_slot(key);
  platform->deliver(msg);
  return true;
}

}  // namespace

PictureWindow::PictureWindow(QtPlatform* platform) : platform_(platform) { setSurfaceType(QSurface::OpenGLSurface); }

bool PictureWindow::event(QEvent* event) {
  if (key_message(platform_, event)) return true;
  WindowMessage msg{};
  switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const QPoint at = platform_->captured_position(mouse->position().toPoint());
      msg.x = at.x();
      msg.y = at.y();
      msg.buttons = mouse_buttons(mouse->buttons());
      if (event->type() == QEvent::MouseMove) msg.kind = WindowMessageKind::MouseMove;
      else if (mouse->button() == Qt::MiddleButton) {
        if (event->type() != QEvent::MouseButtonPress) return true;
        msg.kind = WindowMessageKind::MiddleButtonDown;
      } else {
        msg.kind = button_message(mouse, event->type() == QEvent::MouseButtonPress);
      }
      platform_->deliver(msg);
      return true;
    }
    case QEvent::Resize:
      msg.kind = WindowMessageKind::Size;
      msg.x = width();
      msg.y = height();
      platform_->deliver(msg);
      break;
    default: break;
  }
  return QWindow::event(event);
}

QtMainWindow::QtMainWindow(QtPlatform* platform)
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                               Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      platform_(platform),
      picture_(new PictureWindow(platform)) {
  setWindowTitle(APP_CAPTION);
  QWidget* client = QWidget::createWindowContainer(picture_, this);
  client->setFixedSize(CLIENT_WIDTH, CLIENT_HEIGHT);
  client->setFocusPolicy(Qt::StrongFocus);
  setCentralWidget(client);
  setFocusProxy(client);
  layout()->setSizeConstraint(QLayout::SetFixedSize);
}

bool QtMainWindow::event(QEvent* event) {
  if (key_message(platform_, event)) return true;
  WindowMessage msg{};
  switch (event->type()) {
    case QEvent::Close:
      event->ignore();
      msg.kind = WindowMessageKind::Close;
      platform_->deliver(msg);
      return true;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
      msg.kind = WindowMessageKind::Activate;
      msg.active = event->type() == QEvent::WindowActivate;
      platform_->deliver(msg);
      break;
    default: break;
  }
  return QMainWindow::event(event);
}

namespace {

// A request to end from outside (the session ending, kill, Ctrl+C) closes the window as its close
// button does, so the settings and SRAM.DAT are saved on the way out.
volatile std::sig_atomic_t stop_requested = 0;

void request_stop(int) { stop_requested = 1; }

}  // namespace

QtPlatform::QtPlatform(Application* app) : app_(app) {
  for (int sig : {SIGTERM, SIGINT}) std::signal(sig, request_stop);
  clock_.start();
  QObject::connect(&title_timer_, &QTimer::timeout,
                   [this] { title_timer(&app_->core, u32(clock_.elapsed())); });
  QObject::connect(&instance_server_, &QLocalServer::newConnection, [this] {
    while (QLocalSocket* peer = instance_server_.nextPendingConnection()) peer->deleteLater();
    if (!window_) return;
    window_->showNormal();
    window_->raise();
    window_->activateWindow();
  });
}

QtPlatform::~QtPlatform() { sdl_controllers_close(); }

bool QtPlatform::activate_running_copy() {
  const QString name = instance_name();
  QLocalSocket peer;
  peer.connectToServer(name);
  if (peer.waitForConnected(1000)) {
    peer.disconnectFromServer();
    return true;
  }
  QLocalServer::removeServer(name);
  instance_server_.listen(name);
  return false;
}

bool QtPlatform::create_window() {
  window_ = std::make_unique<QtMainWindow>(this);
  QSurfaceFormat format = QSurfaceFormat::defaultFormat();
  format.setSwapInterval(app_->settings.hardware_vsync ? 1 : 0);
  window_->picture()->setFormat(format);
  window_->picture()->create();
  return window_->picture()->handle() != nullptr;
}

void QtPlatform::show_window() {
  window_->show();
  window_->centralWidget()->setFocus();
}

void QtPlatform::destroy_window() {
  if (!window_) return;
  window_->hide();
  WindowMessage msg{};
  msg.kind = WindowMessageKind::Destroy;
  deliver(msg);
}

void QtPlatform::set_title(const std::string& title) { window_->setWindowTitle(QString::fromStdString(title)); }

void QtPlatform::error_box(const char* text) {
  QMessageBox box(QMessageBox::Critical, APP_CAPTION, QString::fromUtf8(text), QMessageBox::Ok, window_.get());
  box.exec();
}

bool QtPlatform::dispatch_messages() {
  if (stop_requested) {
    stop_requested = 0;
    WindowMessage msg{};
    msg.kind = WindowMessageKind::Close;
    deliver(msg);
  }
  return QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents);
}

i64 QtPlatform::counter() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

i64 QtPlatform::counter_frequency() { return 1000000; }

void QtPlatform::sleep(u32 ms) {
  if (ms) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  else std::this_thread::yield();
}

void QtPlatform::start_title_timer(u32 interval_ms) { title_timer_.start(int(interval_ms)); }

void QtPlatform::stop_title_timer() { title_timer_.stop(); }

SoundOutput* QtPlatform::sound_output_open() { return sdl_sound_open(); }

void QtPlatform::sound_output_close(SoundOutput* output) { sdl_sound_close(output); }

Presenter* QtPlatform::presenter_create(FrameBuffer* frame) {
  if (!frame || !frame->pixels || (!frame->width && !frame->height)) return nullptr;
  std::unique_ptr<GlPresenterDevice> device =
      GlPresenterDevice::create(window_->picture(), app_->settings.hardware_vsync != 0);
  if (!device) return nullptr;
  auto* p = new Presenter{};
  presenter_init(p, frame, device.release());
  presenter_layout_quad(p);
  return p;
}

void QtPlatform::presenter_release(Presenter* p) {
  delete p->device;
  delete p;
}

bool QtPlatform::read_controller(u32 n, JoystickReading* out) { return sdl_read_controller(n, out); }

void QtPlatform::capture_mouse(bool on) {
  PictureWindow* picture = window_->picture();
  // Wayland lets no client place the pointer: there every captured move counts from the last one.
  can_warp_ = !QGuiApplication::platformName().startsWith("wayland");
  capturing_ = on;
  if (on) {
    saved_cursor_ = QCursor::pos();
    last_ = picture->mapFromGlobal(saved_cursor_);
    warp_pending_ = true;
    picture->setMouseGrabEnabled(true);
    picture->setCursor(Qt::BlankCursor);
  } else {
    picture->setMouseGrabEnabled(false);
    picture->unsetCursor();
    if (can_warp_) QCursor::setPos(saved_cursor_);
  }
}

void QtPlatform::move_cursor(i32 x, i32 y) {
  warp_pending_ = true;
  if (can_warp_) QCursor::setPos(window_->picture()->mapToGlobal(QPoint(x, y)));
}

QPoint QtPlatform::captured_position(QPoint at) {
  if (!capturing_) return at;
  const QPoint centre(MOUSE_CENTRE_X, MOUSE_CENTRE_Y);
  QPoint seen = at;
  if (!can_warp_) seen = centre + (at - last_);
  // An event still at the position before the pointer was put back is from before that move.
  else if (warp_pending_ && at == last_) seen = centre;
  else warp_pending_ = false;
  last_ = at;
  return seen;
}

void QtPlatform::deliver(const WindowMessage& message) { window_procedure(&app_->menu, message); }
