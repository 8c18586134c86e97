/*
 * Puts the host's window, menus, dialogs, clock and outputs on Qt and SDL, translating both ways:
 * Qt events become HostEvent messages that deliver() passes to the host, and the host's calls on
 * QtPlatform become Qt or SDL operations. PictureWindow takes input over the picture, QtMainWindow
 * takes what reaches the frame around it, and both use the same helpers for keys and dropped
 * files. The host's own state stays in Application, which the menu and window code reads afresh
 * instead of keeping copies. create_window() has to succeed before the methods that use window_
 * without testing it. dispatch_messages() must then be called regularly, because Qt's events and
 * outside stop requests are handled there.
 */
#include "qt_platform.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QClipboard>
#include <QBuffer>
#include <QCloseEvent>
#include <QCursor>
#include <QDropEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLocalSocket>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QScreen>
#include <QSurfaceFormat>
#include <QThread>
#include <QVBoxLayout>
#include <chrono>
#include <memory>
#include <cstdio>
#include <csignal>
#include <thread>

#include "gl_presenter.h"
#include "host/blank_floppy.h"
#include "host/dialog_folders.h"
#include "host/hotkeys.h"
#include "host/menu_model.h"
#include "host/presenter.h"
#include "host/save_state.h"
#include "key_slots.h"
#include "qt_paths.h"
#include "resources/texts.h"
#include "sdl_outputs.h"
#include "ui_text.h"
#include "settings_dialog.h"

namespace {

constexpr int CLIENT_WIDTH = 768;
constexpr int CLIENT_HEIGHT = 512;
// A quarter of the 1.0x picture: the window is freely sized above it.
constexpr int MIN_CLIENT_WIDTH = 192;
// 512 / 4 = 128, as 768 / 4 = 192 for the width. fit_window() uses the same pair as its floor when
// it shrinks a window for a small screen.
constexpr int MIN_CLIENT_HEIGHT = 128;

// The held buttons as the host's bit mask: left and right together give both bits, and other
// buttons leave no trace.
u32 mouse_buttons(Qt::MouseButtons b) {
  return (b & Qt::LeftButton ? u32(MOUSE_BUTTON_LEFT) : 0) | (b & Qt::RightButton ? u32(MOUSE_BUTTON_RIGHT) : 0);
}

// Whatever is not the right button is reported as the left one, so the caller has to take out the
// middle button first.
HostEventKind button_message(const QMouseEvent* e, bool down) {
  if (e->button() == Qt::RightButton) return down ? HostEventKind::RightButtonDown : HostEventKind::RightButtonUp;
  return down ? HostEventKind::LeftButtonDown : HostEventKind::LeftButtonUp;
}

// Keys reach the host as the window procedure's key messages; auto-repeat shows as repeated
// key-downs only.
bool key_message(QtPlatform* platform, QEvent* event) {
  const bool down = event->type() == QEvent::KeyPress;
  // False hands the event back to the caller's base class; true means it is used up. Types other
  // than press and release, such as ShortcutOverride, therefore still reach Qt, which needs them
  // for the menu shortcuts.
  if (!down && event->type() != QEvent::KeyRelease) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  // Some systems send a release before each repeated press. Passing it on would make a held key
  // look as if it were let go and struck again, so it ends here.
  if (!down && key->isAutoRepeat()) return true;
  HostEvent msg{};
  msg.kind = down ? HostEventKind::KeyDown : HostEventKind::KeyUp;
  msg.slot = key_event_slot(key);
  platform->deliver(msg);
  return true;
}

// Dragged local files are offered to the drives; a drop goes to the host with its position in
// the picture area `width` wide.
bool drag_message(QtPlatform* platform, QEvent* event, QPoint at, i32 width) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases. A drag without
      // URLs is used up as well but stays unaccepted, and the pointer shows that it cannot be
      // dropped.
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (drag->mimeData()->hasUrls()) drag->acceptProposedAction();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      // The list lives on this stack frame and the message carries only its address, so the host
      // must take the names it wants before deliver() returns.
      std::vector<std::filesystem::path> files;
      for (const QUrl& url : drop->mimeData()->urls())
        if (url.isLocalFile()) files.push_back(to_path(url.toLocalFile()));
      // URLs that are not local files, such as a link dragged from a browser, are left out. If
      // nothing remains, the drop ends here unaccepted and the host hears nothing.
      if (files.empty()) return true;
      drop->acceptProposedAction();
      HostEvent msg{};
      msg.kind = HostEventKind::DropFiles;
      msg.x = at.x();
      // y carries the width of the area, not a height: the host gets x together with the span it
      // is measured in. The vertical position is not sent.
      msg.y = width;
      msg.files = &files;
      platform->deliver(msg);
      return true;
    }
    default: return false;
  }
}

// What a chosen menu item sends the window.
void send_command(QtPlatform* platform, u32 id) {
  // The item's id travels in slot, the field that holds the key slot in key messages; kind tells
  // the two apart.
  HostEvent msg{};
  msg.kind = HostEventKind::Command;
  msg.slot = id;
  platform->deliver(msg);
}

// Splits 0xRRGGBB into its parts: 0xFF8000 gives red 255, green 128, blue 0. Bits above the lowest
// 24 are masked off.
QColor colour(u32 rgb) { return QColor(int(rgb >> 16) & 0xFF, int(rgb >> 8) & 0xFF, int(rgb) & 0xFF); }

}  // namespace

PictureWindow::PictureWindow(QtPlatform* platform) : platform_(platform) { setSurfaceType(QSurface::OpenGLSurface); }

// Keys, drags and mouse events end here once they are delivered. Resize and expose are reported
// too but go on to QWindow, which still has its own work to do for them.
bool PictureWindow::event(QEvent* event) {
  if (key_message(platform_, event)) return true;
  if (event->type() == QEvent::Drop || event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
    // Enter and move events derive from QDropEvent, so this cast holds for the three types tested
    // above.
    const QPoint at = static_cast<QDropEvent*>(event)->position().toPoint();
    return drag_message(platform_, event, at, width());
  }
  HostEvent msg{};
  switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // While the mouse is captured the raw position is replaced by one counted from the client
      // centre. The call also updates the capture state, so it must run exactly once per mouse
      // event.
      const QPoint at = platform_->captured_position(mouse->position().toPoint());
      msg.x = at.x();
      msg.y = at.y();
      msg.buttons = mouse_buttons(mouse->buttons());
      if (event->type() == QEvent::MouseMove) msg.kind = HostEventKind::MouseMove;
      else if (mouse->button() == Qt::MiddleButton) {
        // The host is told only of the middle button going down; its release is used up here,
        // before button_message() could report it as the left button's.
        if (event->type() != QEvent::MouseButtonPress) return true;
        msg.kind = HostEventKind::MiddleButtonDown;
      } else {
        msg.kind = button_message(mouse, event->type() == QEvent::MouseButtonPress);
      }
      platform_->deliver(msg);
      return true;
    }
    case QEvent::Resize:
      msg.kind = HostEventKind::Size;
      msg.x = width();
      msg.y = height();
      platform_->deliver(msg);
      break;
    case QEvent::Expose: platform_->picture_exposed(); break;
    default: break;
  }
  return QWindow::event(event);
}

// The picture is a native window, not a widget, so a container widget carries it in the layout and
// takes ownership of it. The picture has stretch 1 and the status bar a fixed height, so extra
// height goes to the picture. The container takes the keyboard focus, also on behalf of the main
// window.
QtMainWindow::QtMainWindow(QtPlatform* platform)
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                               Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      platform_(platform),
      picture_(new PictureWindow(platform)) {
  setWindowTitle(APP_CAPTION);
  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  client_ = QWidget::createWindowContainer(picture_, central);
  client_->setMinimumSize(MIN_CLIENT_WIDTH, MIN_CLIENT_HEIGHT);
  client_->resize(CLIENT_WIDTH, CLIENT_HEIGHT);
  client_->setFocusPolicy(Qt::StrongFocus);
  status_ = new StatusWidget(central);
  column->addWidget(client_, 1);
  column->addWidget(status_);
  setCentralWidget(central);
  setFocusProxy(client_);
  setAcceptDrops(true);
}

// Qt brings enter and drop events to these two handlers, while moves are caught in event(). The
// empty position does no harm here, since only a drop reads it.
void QtMainWindow::dragEnterEvent(QDragEnterEvent* event) {
  drag_message(platform_, event, {}, client_->width());
}

void QtMainWindow::dropEvent(QDropEvent* event) {
  // The event's position counts from the main window's corner, which includes the menu bar, so it
  // is turned into picture coordinates before the host sees it.
  drag_message(platform_, event, client_->mapFrom(this, event->position().toPoint()), client_->width());
}

StatusWidget::StatusWidget(QWidget* parent) : QWidget(parent) {
  setFixedHeight(STATUS_BAR_HEIGHT);
  // Promises Qt that paintEvent() covers every pixel, so the background is not cleared first. The
  // fill of the whole rectangle there must stay, or old contents would show through.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// Keeps a copy of the state and only schedules the painting, so several calls in a row can end in
// a single repaint.
void StatusWidget::show_bar(const StatusBar& bar) {
  bar_ = bar;
  setVisible(bar.shown);
  update();
}

void StatusWidget::paintEvent(QPaintEvent*) {
  // Scheme 0 follows the desktop: its background and panel frames come from the widget's palette.
  // Any other value selects entry 1, with its own background and no frames.
  const StatusScheme& scheme = STATUS_SCHEMES[bar_.scheme ? 1 : 0];
  QPainter painter(this);
  const QColor background = bar_.scheme ? colour(scheme.background) : palette().color(QPalette::Button);
  painter.fillRect(rect(), background);
  QFont font = painter.font();
  font.setPixelSize(11);
  painter.setFont(font);
  // Besides drawing the frame, this leaves the painter with no brush and the text pen. The text
  // drawn after each panel relies on that, because the lamps before it have switched the pen off.
  auto panel = [&](QRect r) {
    painter.setBrush(Qt::NoBrush);
    if (bar_.scheme == 0) {
      painter.setPen(palette().color(QPalette::Dark));
      // drawRect() with a one-pixel pen covers one pixel more than the rectangle's width and
      // height, hence the -1 on both.
      painter.drawRect(r.adjusted(0, 0, -1, -1));
    }
    painter.setPen(colour(scheme.text));
  };
  // An index outside 0 to 2 is shown as lamp 0 instead of reading past the colour table.
  auto lamp = [&](i32 index) { return colour(scheme.lamp[index >= 0 && index <= 2 ? index : 0]); };
  const int R = width();
  // A notice takes the room the drives' names leave.
  const int drive_width = bar_.notice.empty() ? 300 : 200;
  // Each drive has a cell of drive_width pixels with a 2-pixel gap at its end. With a notice
  // showing, drive 1 has its panel from 200 to 397 and its number at 205; without one the panel
  // starts at 300.
  for (int d = 0; d < 2; ++d) {
    const int x = drive_width * d + 5;
    panel(QRect(drive_width * d, 1, drive_width - 2, 20));
    painter.drawText(QRect(x, 0, 10, STATUS_BAR_HEIGHT), Qt::AlignVCenter, QString::number(d));
    if (bar_.drive_loaded[d])
      painter.drawText(QRect(x + 22, 0, drive_width - 50, STATUS_BAR_HEIGHT), Qt::AlignVCenter,
                       QString::fromStdString(bar_.image_name[d]));
    // A write-protected disk: its tab, as the letters on the drive's own indicator.
    if (bar_.drive_loaded[d] && bar_.drive_protected[d]) {
      painter.setPen(lamp(2));
      painter.drawText(QRect(x + drive_width - 28, 0, 22, STATUS_BAR_HEIGHT), Qt::AlignVCenter, "WP");
      painter.setPen(colour(scheme.text));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(lamp(bar_.drive_lamp[d]));
    painter.drawEllipse(QRect(x + 10, 5, 6, 6));
    painter.fillRect(QRect(x + 10, 15, 6, 2), lamp(bar_.drive_bar[d]));
  }
  if (!bar_.notice.empty()) {
    // The space between the drives and the hard disk panel. In a bar 768 wide it starts at 400 and
    // is 768 - 146 - 400 = 222 wide, ending 2 pixels before the next panel at 624.
    const QRect room(2 * drive_width, 1, R - 146 - 2 * drive_width, 20);
    panel(room);
    painter.drawText(room.adjusted(5, -1, -2, 1), Qt::AlignVCenter, ui_text(bar_.notice.c_str()));
  }
  panel(QRect(R - 144, 1, 40, 20));
  // A failed write stays in red until the images are attached again.
  if (bar_.hdd_write_failed) painter.setPen(lamp(2));
  painter.drawText(QRect(R - 126, 0, 24, STATUS_BAR_HEIGHT), Qt::AlignVCenter, bar_.hdd_write_failed ? "HDD!" : "HDD");
  painter.fillRect(QRect(R - 138, 9, 8, 4), lamp(bar_.hdd_lamp));
  // panel() also sets the text pen again, so the red of a failed write does not spread to the
  // rates.
  panel(QRect(R - 102, 1, 102, 20));
  painter.drawText(QRect(R - 96, 0, 96, STATUS_BAR_HEIGHT), Qt::AlignVCenter,
                   QString::fromStdString(statbar_rates_text(&bar_)));
}

bool QtMainWindow::event(QEvent* event) {
  if (key_message(platform_, event)) return true;
  if (event->type() == QEvent::DragMove) return drag_message(platform_, event, {}, client_->width());
  HostEvent msg{};
  switch (event->type()) {
    case QEvent::Close:
      // Qt must not close the window by itself: the host gets the request and decides. When it
      // agrees, the window goes through destroy_window().
      event->ignore();
      msg.kind = HostEventKind::Close;
      platform_->deliver(msg);
      return true;
    case QEvent::Move:
    // Sent for the user's moves and for those the program makes itself; window_changed() has flags
    // to tell when it must stay out.
    case QEvent::Resize: platform_->window_changed(); break;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
      msg.kind = HostEventKind::Activate;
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

// A signal can arrive in the middle of anything, even a memory allocation, so the handler does no
// more than set the flag. The timer and dispatch_messages() act on it later, in the normal flow.
void request_stop(int) { stop_requested = 1; }

}  // namespace

QtPlatform::QtPlatform(Application* app) : app_(app) {
  for (int sig : {SIGTERM, SIGINT}) std::signal(sig, request_stop);
  clock_.start();
  QObject::connect(&title_timer_, &QTimer::timeout,
                   [this] { title_timer(&app_->core, u32(clock_.elapsed())); });
  QObject::connect(&stop_watch_, &QTimer::timeout, [] {
    if (!stop_requested) return;
    // A modal dialog runs its own event loop, so dispatch_messages() is not reached until it ends.
    // One dialog is closed per tick; the flag stays set, so nested ones follow on later ticks.
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  stop_watch_.start(100);
  // A second copy's request: its images go in, and the window comes to the front. A peer of
  // another user is dropped unheard.
  QObject::connect(&instance_server_, &QLocalServer::newConnection, [this] {
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    while (QLocalSocket* peer = instance_server_.nextPendingConnection()) {
      if (!socket_peer_is_this_user(int(peer->socketDescriptor()))) {
        peer->abort();
        peer->deleteLater();
        continue;
      }
      // A request can arrive in pieces. Both handlers below share this buffer, which goes away
      // with the last of them when the peer is deleted.
      auto heard = std::make_shared<std::string>();
      QObject::connect(peer, &QLocalSocket::readyRead, peer, [peer, heard] {
        const QByteArray bytes = peer->readAll();
        heard->append(bytes.constData(), size_t(bytes.size()));
        if (heard->size() > INSTANCE_REQUEST_MAX) peer->abort();
      });
      QObject::connect(peer, &QLocalSocket::disconnected, peer, [this, peer, heard] {
        // The sender hangs up when it has written everything, so the disconnect marks the
        // request's end and only then is it parsed. Bytes that came with the hang-up are still to
        // be read.
        const QByteArray rest = peer->readAll();
        heard->append(rest.constData(), size_t(rest.size()));
        // The peer is the sender of the signal being handled, so it cannot be deleted on the spot.
        peer->deleteLater();
        InstanceRequest request;
        if (instance_request_parse(*heard, request)) instance_request_apply(&app_->window, request);
        // Listening can start before create_window(), so a request may come while there is no
        // window to bring forward.
        if (!window_) return;
        window_->showNormal();
        window_->raise();
        window_->activateWindow();
      });
    }
  });
}

QtPlatform::~QtPlatform() { sdl_controllers_close(); }

// True means a running copy has taken the request. False means this copy carries on: it now
// listens for later ones, or, if it has no usable socket, runs without that.
bool QtPlatform::activate_running_copy(const InstanceRequest& request) {
  std::string why;
  const std::filesystem::path socket = instance_socket_path(instance_environment(), app_->settings.ini_path, why);
  if (socket.empty()) {
    std::fprintf(stderr, "pelkora: %s; this copy runs on its own\n", why.c_str());
    return false;
  }
  const QString name = from_path(socket);
  QLocalSocket peer;
  peer.connectToServer(name);
  if (peer.waitForConnected(1000)) {
    if (!socket_peer_is_this_user(int(peer.socketDescriptor()))) {
      std::fprintf(stderr, "pelkora: %s is another user's; this copy runs on its own\n", socket.string().c_str());
      return false;
    }
    const std::string bytes = instance_request_bytes(request);
    peer.write(bytes.data(), qint64(bytes.size()));
    // write() only fills a buffer. Each pass waits up to a second for some of it to leave, and a
    // wait that fails ends the loop instead of hanging on a stuck peer.
    while (peer.bytesToWrite() > 0 && peer.waitForBytesWritten(1000)) {
    }
    peer.disconnectFromServer();
    if (peer.state() != QLocalSocket::UnconnectedState) peer.waitForDisconnected(1000);
    const bool images = !request.images[0].empty() || !request.images[1].empty() || !request.state.empty();
    std::fputs(images ? "pelkora: already running on this display; the images were handed to it\n"
                      : "pelkora: already running on this display; its window was brought to the front\n",
               stderr);
    return true;
  }
  // Nobody answered, so a socket file still there is left from a copy that ended without removing
  // it, and listen() would fail on it. This must follow the attempt to connect, or it would remove
  // a live copy's socket.
  QLocalServer::removeServer(name);
  // The access option takes effect only if it is set before listen().
  instance_server_.setSocketOptions(QLocalServer::UserAccessOption);
  if (!instance_server_.listen(name))
    std::fprintf(stderr, "pelkora: cannot listen on %s (%s); a second copy will run on its own\n",
                 socket.string().c_str(), instance_server_.errorString().toUtf8().constData());
  return false;
}

bool QtPlatform::create_window() {
  window_ = std::make_unique<QtMainWindow>(this);
  build_menu();
  QSurfaceFormat format = QSurfaceFormat::defaultFormat();
  // The format is read when the native window is created, so the swap interval has to be set
  // before create() below. 1 waits for the display's refresh, 0 does not.
  format.setSwapInterval(app_->settings.hardware_vsync ? 1 : 0);
  window_->picture()->setFormat(format);
  window_->picture()->create();
  // Without a native window there is nothing to draw on, and the caller learns it from false.
  return window_->picture()->handle() != nullptr;
}

void QtPlatform::show_window() {
  // The menu was built before the settings were read: their keys take over now.
  menu_changed();
  window_->show();
  window_->centralWidget()->setFocus();
}

void QtPlatform::destroy_window() {
  if (!window_) return;
  // The window is hidden, not deleted: window_ keeps the object, so code that runs while the host
  // shuts down still finds it.
  window_->hide();
  HostEvent msg{};
  msg.kind = HostEventKind::Destroy;
  deliver(msg);
}

void QtPlatform::set_title(const std::string& title) { window_->setWindowTitle(QString::fromStdString(title)); }

void QtPlatform::error_box(const char* text) {
  // exec() returns only when the box is closed. Before create_window() the parent is null and the
  // box stands on its own.
  QMessageBox box(QMessageBox::Critical, APP_CAPTION, ui_text(text), QMessageBox::Ok, window_.get());
  box.exec();
}

bool QtPlatform::dispatch_messages() {
  if (stop_requested) {
    // Cleared before the message goes out, so one request gives one Close and a signal that
    // arrives during its handling counts as a new one.
    stop_requested = 0;
    HostEvent msg{};
    msg.kind = HostEventKind::Close;
    deliver(msg);
  }
  // Handles what is waiting and returns without blocking; the pauses between frames are made in
  // sleep().
  return QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents);
}

f64 QtPlatform::display_refresh_hz() {
  // Asks the screen the window is on now, so the rate can change when the window is moved to
  // another display. 0 stands for no known rate.
  const QScreen* screen = window_ ? window_->screen() : QGuiApplication::primaryScreen();
  return screen ? f64(screen->refreshRate()) : 0;
}

i64 QtPlatform::clock_ns() {
  // The steady clock does not jump when the system time is set. Its zero point is arbitrary, so
  // only differences between two readings mean anything.
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A zero wait is the last stretch before a frame is due. Yielding returns at once when nothing
// else wants the core, which made that stretch a busy loop; a tenth of a millisecond keeps the
// frame within that of its time for a fraction of the cost.
void QtPlatform::sleep(u32 ms) {
  if (ms) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  else std::this_thread::sleep_for(std::chrono::microseconds(100));
}

void QtPlatform::start_title_timer(u32 interval_ms) { title_timer_.start(int(interval_ms)); }

void QtPlatform::stop_title_timer() { title_timer_.stop(); }

SoundOutput* QtPlatform::sound_output_open(const std::string& device, u32 period) {
  return sdl_sound_open(device, period);
}

void QtPlatform::sound_output_close(SoundOutput* output) { sdl_sound_close(output); }

Presenter* QtPlatform::presenter_create(FrameBuffer* frame) {
  if (!frame || !frame->pixels || (!frame->width && !frame->height)) return nullptr;
  std::unique_ptr<GlPresenterDevice> device =
      GlPresenterDevice::create(window_->picture(), app_->settings.hardware_vsync != 0);
  if (!device) return nullptr;
  auto* p = new Presenter{};
  // Only a note of which device draws on the picture window. The presenter gets the device itself
  // through release() on the next line, after which the unique_ptr no longer holds it, and
  // presenter_release() deletes both.
  picture_device_ = device.get();
  presenter_init(p, frame, device.release());
  presenter_layout_quad(p);
  return p;
}

void QtPlatform::presenter_release(Presenter* p) {
  // The note is dropped only if it names this device; when a newer presenter has been created
  // meanwhile, its device stays noted.
  if (p->device == picture_device_) picture_device_ = nullptr;
  delete p->device;
  delete p;
}

void QtPlatform::picture_exposed() {
  // The window can be exposed before a presenter exists or after it is released.
  if (!picture_device_) return;
  picture_device_->forget_shown();
  // A menu, a modal dialog or its completion list holds the main loop: the picture they
  // uncovered is drawn again at once.
  if (Presenter* p = app_->core.presenter; p && p->device == picture_device_) presenter_redraw(p);
}

bool QtPlatform::read_controller(u32 n, JoystickReading* out) { return sdl_read_controller(n, out); }
bool QtPlatform::next_controller_change(ControllerChange* out) { return sdl_next_controller_change(out); }

// Turning capture on notes where the pointer is, hides it and keeps its events coming to the
// picture; turning it off undoes this and puts the pointer back where it was, if the system allows
// that.
void QtPlatform::capture_mouse(bool on) {
  PictureWindow* picture = window_->picture();
  // Wayland lets no client place the pointer: there every captured move counts from the last one.
  can_warp_ = !QGuiApplication::platformName().startsWith("wayland");
  capturing_ = on;
  if (on) {
    saved_cursor_ = QCursor::pos();
    // The first event is judged against this position. Together with warp_pending_ it makes an
    // event from the starting place count as no movement instead of a jump from the centre.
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
  // Raised before the pointer moves, so that events already under way are recognised. Where the
  // pointer cannot be moved the flag has no effect, since captured_position() takes another branch
  // there.
  warp_pending_ = true;
  if (can_warp_) QCursor::setPos(window_->picture()->mapToGlobal(QPoint(x, y)));
}

QPoint QtPlatform::captured_position(QPoint at) {
  if (!capturing_) return at;
  // With last_ at (100, 80) and an event at (103, 78), a system that cannot move the pointer
  // reports the centre plus (3, -2). Elsewhere the event's own position is reported, because
  // move_cursor() has put the pointer back to where the counting starts.
  const QPoint centre(MOUSE_CENTRE_X, MOUSE_CENTRE_Y);
  QPoint seen = at;
  if (!can_warp_) seen = centre + (at - last_);
  // An event still at the position before the pointer was put back is from before that move.
  else if (warp_pending_ && at == last_) seen = centre;
  else warp_pending_ = false;
  last_ = at;
  return seen;
}

void QtPlatform::settings_sheet() { show_settings_dialog(window_.get(), &app_->window); }

// A direct call, not a queued one: the host handles the message before this returns, and may call
// back into this class while doing so.
void QtPlatform::deliver(const HostEvent& message) { window_handle_event(&app_->window, message); }

namespace {

// The state slots' pictures are shown at a size that tells one screen from another.
class SlotMenuStyle : public QProxyStyle {
 public:
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    // QMenu sizes its item pictures by this metric. Other metrics pass through, so the rest of the
    // menu keeps the desktop's look.
    if (metric == PM_SmallIconSize) return SLOT_PICTURE_HEIGHT;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }

 private:
  static constexpr int SLOT_PICTURE_HEIGHT = 48;
};

// An item with a key leaves the key's text to the shortcut, which the settings may change.
QString item_label(const MenuEntry& entry) {
  // A label "Open\tF3" becomes "Open" when the entry has an accelerator, otherwise the menu would
  // show the key twice, or an old key after a change.
  const QString label = ui_text(entry.text);
  return entry.accelerator ? label.section('\t', 0, 0) : label;
}

void show_slot(QAction* action, u32 id, const StateSlotInfo& slot) {
  // Starts from the menu table's text each time, so details from earlier calls do not pile up. The
  // id must be in that table, as the result is used untested.
  QString label = item_label(*menu_entry(id));
  const QString detail = slot.used ? QString::fromUtf8(slot.saved_at) : ui_text(TEXT_SLOT_EMPTY_LABEL);
  const qsizetype tab = label.indexOf('\t');
  // The detail goes before a tab, since a menu sets what follows the tab apart as key text.
  // Without a tab it is added at the end: "Slot 1" becomes "Slot 1  " and the detail.
  label.insert(tab < 0 ? label.size() : tab, "  " + detail);
  action->setText(label);
  action->setIcon(slot.picture.empty() ? QIcon() : QIcon(from_path(slot.picture)));
}

}  // namespace

void QtPlatform::build_menu() {
  // The popups still open, innermost last. The table is flat, so Popup adds a level and End
  // removes one; items, separators and recent lists go into the last one. The table must balance
  // and keep these entries inside a popup, because back() is used without a test.
  std::vector<QMenu*> open;
  for (const MenuEntry& entry : menu_entries()) {
    switch (entry.kind) {
      case MenuEntryKind::Popup:
        open.push_back(open.empty() ? window_->menuBar()->addMenu(ui_text(entry.text))
                                    : open.back()->addMenu(ui_text(entry.text)));
        // The states are read again just before the menu appears, so it is right even if the host
        // changed something without calling menu_changed().
        QObject::connect(open.back(), &QMenu::aboutToShow, [this] { menu_changed(); });
        break;
      case MenuEntryKind::End: open.pop_back(); break;
      case MenuEntryKind::Separator: open.back()->addSeparator(); break;
      case MenuEntryKind::Recent: {
        QMenu* recent = open.back()->addMenu(ui_text(entry.text));
        recent_menus_[entry.id] = recent;
        // The id of the first file in the list; the file at index i answers to first + i. Those
        // ids have to stay free of other commands.
        const u32 first = entry.id;
        QObject::connect(recent, &QMenu::aboutToShow, [this, recent, first] { fill_recent(recent, first); });
        break;
      }
      case MenuEntryKind::Item: {
        QAction* action = open.back()->addAction(item_label(entry));
        if (entry.accelerator) {
          action->setShortcutContext(Qt::ApplicationShortcut);
          // The window's own keys still work while the menu bar is hidden in full screen.
          window_->addAction(action);
        }
        // Copied, because the handler runs long after this loop has ended.
        const u32 id = entry.id;
        QObject::connect(action, &QAction::triggered, [this, id] { send_command(this, id); });
        actions_[id] = action;
        if (menu_slot_info(&app_->window, id)) {
          // setStyle() does not take ownership, so one style made at first need serves all slot
          // menus and is kept in slot_style_.
          if (!slot_style_) slot_style_ = std::make_unique<SlotMenuStyle>();
          open.back()->setStyle(slot_style_.get());
        }
        break;
      }
    }
  }
  menu_changed();
}

void QtPlatform::fill_recent(QMenu* menu, u32 first) {
  // Removes the old entries together with their handlers; without this the list would grow at each
  // opening.
  menu->clear();
  const auto& files = recent_list(&app_->window.disks, first);
  for (u32 i = 0; i < files.size(); ++i) {
    QAction* action = menu->addAction(QString("&%1 %2").arg(i + 1).arg(from_path(files[i])));
    const u32 id = first + i;
    QObject::connect(action, &QAction::triggered, [this, id] { send_command(this, id); });
  }
  menu->setEnabled(true);
}

void QtPlatform::menu_changed() {
  for (auto& [id, action] : actions_) {
    const MenuItemState state = menu_item_state(&app_->window, id);
    // Comes before setChecked() because a check mark counts only on a checkable action.
    action->setCheckable(state.checkable);
    action->setChecked(state.checked);
    action->setEnabled(state.enabled);
    if (const std::optional<StateSlotInfo> slot = menu_slot_info(&app_->window, id)) show_slot(action, id, *slot);
    if (const MenuEntry* entry = menu_entry(id); entry && entry->accelerator)
      action->setShortcut(QKeySequence(QString::fromStdString(hotkey_of(app_->window.settings, id))));
  }
  for (auto& [first, menu] : recent_menus_)
    menu->setEnabled(!recent_list(&app_->window.disks, first).empty());
}

void QtPlatform::fit_window(i32 width, i32 height) {
  // A maximised window does not take a size of its own, so it is brought back to normal first.
  if (window_->isMaximized()) window_->showNormal();
  // A size the screen cannot hold is made smaller in its own proportions: the window with its
  // frame, menu bar and status bar fits the screen's free area.
  const QRect room = window_->screen()->availableGeometry();
  const QMargins frame = frame_margins();
  const int bars = (window_->menuBar()->isHidden() ? 0 : window_->menuBar()->sizeHint().height()) +
                   (window_->status()->isHidden() ? 0 : STATUS_BAR_HEIGHT);
  // Both ratios compare the free room with the wanted picture. For 1536 x 1024 on 1920 x 1080 with
  // a 30-pixel title bar and 50 pixels of bars, wide is 1920 / 1536 = 1.25 and tall is 1000 /
  // 1024, about 0.98. The smaller one wins and the picture becomes 1500 x 1000.
  const double wide = double(room.width() - frame.left() - frame.right()) / width;
  const double tall = double(room.height() - frame.top() - frame.bottom() - bars) / height;
  if (wide < 1 || tall < 1) {
    const double scale = std::min(wide, tall);
    width = std::max(MIN_CLIENT_WIDTH, int(width * scale));
    height = std::max(MIN_CLIENT_HEIGHT, int(height * scale));
  }
  // The menu and status bars lie inside the main window, so their height is added to leave the
  // picture the height asked for.
  window_->resize(width, height + bars);
  // A hidden window has no frame to measure yet. Once it shows, its move and resize events bring
  // window_changed(), which checks again.
  if (!window_->isVisible()) return;
  keep_on_screen();
}

QMargins QtPlatform::frame_margins() const {
  if (!window_->isVisible()) return {};
  const QRect inner = window_->geometry(), outer = window_->frameGeometry();
  // While a change is under way the two can disagree; no frame is thicker than this.
  const auto side = [](int m) { return std::clamp(m, 0, 64); };
  return {side(inner.left() - outer.left()), side(inner.top() - outer.top()), side(outer.right() - inner.right()),
          side(outer.bottom() - inner.bottom())};
}

void QtPlatform::window_changed() {
  // Full screen, and the steps into and out of it, are the window manager's.
  if (refitting_ || !window_ || !window_->isVisible() || app_->window.full_screen || window_->isFullScreen() ||
      window_->isMaximized() || restoring_)
    return;
  // Resizing or moving the window below sends the same events that lead here; the flag keeps them
  // from starting another round inside this one.
  refitting_ = true;
  // The frame is known once the window manager has put it around the window: a window that is
  // then too large for the screen is made to fit.
  const QRect room = window_->screen()->availableGeometry();
  const QMargins frame = frame_margins();
  // The size with its frame is what must fit. If it does not, fit_window() starts again from the
  // host's windowed size, not from the present one; otherwise only the position is corrected.
  const QSize outer = window_->size().grownBy(frame);
  if (outer.width() > room.width() || outer.height() > room.height())
    fit_window(app_->window.windowed_width, app_->window.windowed_height);
  else
    keep_on_screen();
  refitting_ = false;
}

void QtPlatform::keep_on_screen() {
  const QRect room = window_->screen()->availableGeometry();
  const QRect outer = window_->frameGeometry();
  const QSize size = window_->size().grownBy(frame_margins());
  // Works on one axis at a time. A window 400 wide at 1700 on a screen from 0 to 1920 would end at
  // 2100, so it moves to 1520. One larger than the screen goes to the start, which keeps its title
  // bar and left edge in reach.
  auto place = [](int at, int extent, int start, int span) {
    if (span < extent) return start;
    if (at < start) return start;
    if (at + extent > start + span) return start + span - extent;
    return at;
  };
  const QPoint at(place(outer.left(), size.width(), room.left(), room.width()),
                  place(outer.top(), size.height(), room.top(), room.height()));
  // Moving only on a real difference avoids a needless move event, which would lead back to
  // window_changed().
  if (at != outer.topLeft()) window_->move(at);
}

void QtPlatform::set_full_screen(bool on) {
  QWidget* client = window_->client();
  if (on) {
    // Noted before the menu bar is hidden and the window enlarged, since after that the windowed
    // place can no longer be read.
    windowed_geometry_ = window_->geometry();
    windowed_maximized_ = window_->isMaximized();
    window_->menuBar()->hide();
    window_->showFullScreen();
    // Without a window manager to honour the request the window is made the screen's size.
    window_->setGeometry(window_->screen()->geometry());
  } else {
    window_->menuBar()->show();
    // The window manager takes a moment to bring the frame back; until then the sizes seen are
    // those of the way back.
    restoring_ = true;
    // Until then window_changed() does nothing, so it does not refit a window whose frame and size
    // are still changing.
    QTimer::singleShot(500, [this] { restoring_ = false; });
    if (windowed_maximized_) {
      window_->showMaximized();
    } else {
      window_->showNormal();
      window_->setGeometry(windowed_geometry_);
    }
  }
  client->setFocus();
}

void QtPlatform::show_menu_bar(bool on) { window_->menuBar()->setVisible(on); }

void QtPlatform::show_status_bar(const StatusBar& bar) { window_->status()->show_bar(bar); }

// The drive number is not used. On cancel *chosen stays as it was and dialog_chosen() is not
// called, which also holds for the save dialog below.
bool QtPlatform::choose_disk_image(i32, std::filesystem::path* chosen) {
  Settings* s = app_->window.settings;
  const QString file =
      QFileDialog::getOpenFileName(window_.get(), ui_text(TEXT_DISK_DIALOG_TITLE),
                                   from_path(dialog_folder(s, DialogKind::floppy)), ui_text(TEXT_DISK_DIALOG_FILTER));
  if (file.isEmpty()) return false;
  *chosen = to_path(file);
  dialog_chosen(s, DialogKind::floppy, *chosen);
  return true;
}

bool QtPlatform::choose_disk_image_to_save(i32, const std::filesystem::path& suggested,
                                           std::filesystem::path* chosen) {
  return choose_save_file(TEXT_DISK_SAVE_DIALOG_TITLE, suggested, chosen);
}

bool QtPlatform::choose_new_disk_image(i32, const std::filesystem::path& suggested, std::filesystem::path* chosen) {
  return choose_save_file(TEXT_NEW_FLOPPY_TITLE, suggested, chosen);
}

bool QtPlatform::choose_save_file(const char* title, const std::filesystem::path& suggested,
                                  std::filesystem::path* chosen) {
  // Also asked at exit, when the main window may be gone.
  QWidget* parent = window_ && window_->isVisible() ? window_.get() : nullptr;
  Settings* s = app_->window.settings;
  // Used only when the suggestion has no folder: "blank.img" is offered in the dialog's folder,
  // while "/disks/blank.img" is offered as it stands.
  const std::filesystem::path start = dialog_folder(s, DialogKind::floppy) / suggested.filename();
  const QString file = QFileDialog::getSaveFileName(parent, ui_text(title),
                                                    from_path(suggested.has_parent_path() ? suggested : start),
                                                    ui_text(TEXT_DISK_DIALOG_FILTER));
  if (file.isEmpty()) return false;
  *chosen = to_path(file);
  dialog_chosen(s, DialogKind::floppy, *chosen);
  return true;
}

// The disks are listed by number, for names that are empty or alike.
bool QtPlatform::choose_disk(i32, const std::vector<std::string>& names, u32* chosen) {
  // The numbers also make each line unique, so looking up the returned text finds the right disk.
  // Two empty names are listed as "1: " and "2: ", and choosing the second gives index 1, counted
  // from 0.
  QStringList items;
  for (size_t i = 0; i < names.size(); ++i)
    items.push_back(QString::number(i + 1) + ": " + QString::fromLocal8Bit(names[i].c_str()));
  bool ok = false;
  const QString item = QInputDialog::getItem(window_.get(), ui_text(TEXT_DISK_CHOICE_TITLE),
                                             ui_text(TEXT_DISK_CHOICE_LABEL), items, 0, false, &ok);
  if (!ok) return false;
  *chosen = u32(items.indexOf(item));
  return true;
}

bool QtPlatform::choose_state_file(bool saving, std::filesystem::path* chosen) {
  // Built by hand instead of through the static calls because it needs a default extension, which
  // Qt adds to a name typed without one. Saving accepts a name that does not exist yet; opening
  // needs an existing file.
  QFileDialog dialog(window_.get(), ui_text(STATE_DIALOG_TITLE));
  dialog.setNameFilters({ui_text(STATE_FILTER_NAME), ui_text(STATE_ALL_FILTER_NAME)});
  dialog.setDefaultSuffix(STATE_DEFAULT_EXTENSION);
  dialog.setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  Settings* s = app_->window.settings;
  if (const std::filesystem::path folder = dialog_folder(s, DialogKind::state); !folder.empty())
    dialog.setDirectory(from_path(folder));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  *chosen = to_path(dialog.selectedFiles().first());
  dialog_chosen(s, DialogKind::state, *chosen);
  return true;
}

bool QtPlatform::choose_recording_file(bool saving, std::filesystem::path* chosen) {
  // Unlike the other file dialogs, this one has no name filter, asks for no remembered folder and
  // does not report the choice to dialog_chosen().
  QFileDialog dialog(window_.get(), ui_text(TEXT_RECORDING_DIALOG_TITLE));
  dialog.setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  *chosen = to_path(dialog.selectedFiles().first());
  return true;
}

bool QtPlatform::encode_png(const u8* pixels, i32 width, i32 height, u32 stride, std::vector<u8>& png) {
  if (!pixels || width <= 0 || height <= 0) return false;
  // The image borrows the caller's pixels without copying them, so they must stay valid until
  // save() is done. The stride is in bytes per row and may exceed 4 * width. The format takes four
  // bytes per pixel and ignores the top one, so the picture has no transparency.
  const QImage image(pixels, width, height, qsizetype(stride), QImage::Format_RGB32);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return false;
  // png is replaced only after the encoding has succeeded; on failure the caller's bytes stay as
  // they were.
  png.assign(bytes.begin(), bytes.end());
  return true;
}

// The text comes back as UTF-8.
std::string QtPlatform::clipboard_text() { return QGuiApplication::clipboard()->text().toStdString(); }
