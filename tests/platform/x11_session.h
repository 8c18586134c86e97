#pragma once
// An X server of the test's own (Xvfb on a free display) and the few X11 calls the tests make on
// the program's window: find it by title, read its picture, ask it to close.

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/types.h"

// The answer to a selection request, naming `property` as holding the data (None: refused).
inline XEvent selection_reply(const XSelectionRequestEvent& r, Atom property) {
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = r.requestor;
  reply.xselection.selection = r.selection;
  reply.xselection.target = r.target;
  reply.xselection.time = r.time;
  reply.xselection.property = property;
  return reply;
}

class XvfbServer {
 public:
  // Starts Xvfb with a 24-bit screen on a display it picks; display() is empty when it could not.
  // Servers that start at the same moment can race for a display, so a failed start is retried.
  XvfbServer() {
    // Many servers starting together (parallel tests, other programs' tests) can lose a display
    // several times running: retry with a growing, per-process jittered pause.
    for (int attempt = 1; attempt <= 20 && !x_; ++attempt) {
      if (attempt > 1) std::this_thread::sleep_for(std::chrono::milliseconds(100 * attempt + getpid() % 97));
      start();
    }
    // A window that goes or moves while it is looked at answers with an X error, which by default
    // ends the process; the tests poll, so a failed call is simply tried again.
    if (x_) XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }

  ~XvfbServer() {
    if (x_) XCloseDisplay(x_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

  const std::string& display() const { return display_; }
  Display* x() const { return x_; }

  // The top-level window whose title starts with `prefix`, or 0; under a window manager, inside
  // the frame it put the window in.
  Window find_window(const std::string& prefix, int depth = 2) const { return find_in(DefaultRootWindow(x_), prefix, depth); }

  // Any other viewable top-level window (a menu, a dialog), or 0.
  Window find_window_except(Window not_this) const {
    const std::vector<Window> others = windows_except(not_this);
    return others.empty() ? 0 : others.front();
  }

  // Every other viewable top-level window, bottom to top: the last is a submenu over its menu.
  std::vector<Window> windows_except(Window not_this) const {
    Window root = DefaultRootWindow(x_), parent, *children = nullptr;
    unsigned count = 0;
    std::vector<Window> found;
    if (!XQueryTree(x_, root, &root, &parent, &children, &count)) return found;
    for (unsigned i = 0; i < count; ++i)
      if (children[i] != not_this && viewable(children[i])) found.push_back(children[i]);
    if (children) XFree(children);
    return found;
  }

  std::string title(Window w) const {
    XTextProperty prop{};
    Atom utf8_name = XInternAtom(x_, "_NET_WM_NAME", False);
    std::string text;
    if (XGetTextProperty(x_, w, &prop, utf8_name) && prop.value) text = reinterpret_cast<char*>(prop.value);
    else if (XGetWMName(x_, w, &prop) && prop.value) text = reinterpret_cast<char*>(prop.value);
    if (prop.value) XFree(prop.value);
    return text;
  }

  bool viewable(Window w) const {
    XWindowAttributes a;
    return XGetWindowAttributes(x_, w, &a) && a.map_state == IsViewable;
  }

  // The largest child of `w` (the picture surface), or `w` itself.
  Window picture_child(Window w) const {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window best = w;
    long best_area = 0;
    if (XQueryTree(x_, w, &root, &parent, &children, &count)) {
      for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(x_, children[i], &a) && long(a.width) * a.height > best_area) {
          best_area = long(a.width) * a.height;
          best = children[i];
        }
      }
    }
    if (children) XFree(children);
    return best;
  }

  // The window's picture as 0xRRGGBB pixels, read from the screen; empty when it cannot be read.
  std::vector<u32> grab(Window w, int* width, int* height) const {
    XWindowAttributes a;
    if (!XGetWindowAttributes(x_, w, &a)) return {};
    int x = 0, y = 0;
    Window child;
    Window root = DefaultRootWindow(x_);
    XTranslateCoordinates(x_, w, root, 0, 0, &x, &y, &child);
    XImage* image = XGetImage(x_, root, x, y, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!image) return {};
    std::vector<u32> pixels(size_t(a.width) * size_t(a.height));
    for (int row = 0; row < a.height; ++row)
      for (int col = 0; col < a.width; ++col)
        pixels[size_t(row) * size_t(a.width) + size_t(col)] = u32(XGetPixel(image, col, row)) & 0xFFFFFF;
    XDestroyImage(image);
    *width = a.width;
    *height = a.height;
    return pixels;
  }

  // The screen positions of the centres of the window's menu-bar titles, left to right, found by
  // their dark text on the bar above the picture.
  std::vector<std::pair<int, int>> menu_titles(Window w) const {
    int wx, wy, ww, wh, px, py, pw, ph;
    if (!geometry(w, &wx, &wy, &ww, &wh) || !geometry(picture_child(w), &px, &py, &pw, &ph)) return {};
    const int bar_y = (py - wy) / 2;
    int gw = 0, gh = 0;
    const std::vector<u32> top = grab(w, &gw, &gh);
    if (bar_y < 4 || bar_y + 4 >= gh) return {};
    std::vector<std::pair<int, int>> spans;
    for (int col = 0, gap = 99; col < gw; ++col) {
      bool dark = false;
      for (int r = bar_y - 4; r <= bar_y + 4; ++r) {
        const u32 c = top[size_t(r) * size_t(gw) + size_t(col)];
        dark = dark || ((c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF)) < 300;
      }
      if (dark && gap > 6) spans.push_back({col, col});
      if (dark) spans.back().second = col;
      gap = dark ? 0 : gap + 1;
    }
    std::vector<std::pair<int, int>> centres;
    centres.reserve(spans.size());
    for (const auto& [first, last] : spans) centres.push_back({wx + (first + last) / 2, wy + bar_y});
    return centres;
  }

  // The window's position on the screen and size.
  bool geometry(Window w, int* x, int* y, int* width, int* height) const {
    XWindowAttributes a;
    if (!XGetWindowAttributes(x_, w, &a)) return false;
    Window child;
    XTranslateCoordinates(x_, w, DefaultRootWindow(x_), 0, 0, x, y, &child);
    *width = a.width;
    *height = a.height;
    return true;
  }

  // Real input through the XTEST extension, as a keyboard and a mouse would give it.
  void key(KeySym sym, bool down) const {
    XTestFakeKeyEvent(x_, XKeysymToKeycode(x_, sym), down, CurrentTime);
    XFlush(x_);
  }
  // Presses the modifiers, taps the key, releases the modifiers.
  void press(std::initializer_list<KeySym> modifiers, KeySym sym) const {
    for (KeySym m : modifiers) key(m, true);
    key(sym, true);
    key(sym, false);
    for (KeySym m : modifiers) key(m, false);
  }
  // Holds a key down for `ms` milliseconds, long enough for the machine's keyboard to see it.
  void hold(KeySym sym, int ms) const {
    key(sym, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    key(sym, false);
  }
  // Types ASCII text, with Shift for the characters that need it.
  void type(const std::string& text) const {
    for (char c : text) {
      const KeySym sym = XStringToKeysym(std::string(1, c).c_str()) ? XStringToKeysym(std::string(1, c).c_str())
                                                                      : KeySym(static_cast<unsigned char>(c));
      const KeyCode code = XKeysymToKeycode(x_, sym);
      const bool shift = XkbKeycodeToKeysym(x_, code, 0, 0) != sym;
      if (shift) key(XK_Shift_L, true);
      XTestFakeKeyEvent(x_, code, True, CurrentTime);
      XTestFakeKeyEvent(x_, code, False, CurrentTime);
      if (shift) key(XK_Shift_L, false);
      XFlush(x_);
    }
  }
  void move_pointer(int x, int y) const {
    XTestFakeMotionEvent(x_, -1, x, y, CurrentTime);
    XFlush(x_);
  }
  void click(int x, int y) const {
    move_pointer(x, y);
    XTestFakeButtonEvent(x_, 1, True, CurrentTime);
    XTestFakeButtonEvent(x_, 1, False, CurrentTime);
    XFlush(x_);
  }
  void focus(Window w) const {
    XSetInputFocus(x_, w, RevertToPointerRoot, CurrentTime);
    XFlush(x_);
  }

  // Whether `w` lies inside the top-level window `top`.
  bool is_inside(Window w, Window top) const {
    while (w && w != PointerRoot) {
      Window root, parent, *children = nullptr;
      unsigned count = 0;
      if (!XQueryTree(x_, w, &root, &parent, &children, &count)) return false;
      if (children) XFree(children);
      if (parent == top) return true;
      if (parent == root) return false;
      w = parent;
    }
    return false;
  }

  // Gives `w` the input focus, as a window manager would on a click, until the server reports
  // that it or a child of it holds the focus; false after 20 s.
  bool take_focus(Window w) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      Window focused = 0;
      int revert = 0;
      XGetInputFocus(x_, &focused, &revert);
      if (focused == w || is_inside(focused, w)) return true;
      if (std::chrono::steady_clock::now() > until) return false;
      XSetInputFocus(x_, w, RevertToParent, CurrentTime);
      XSync(x_, False);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  // Drops local files on the window at screen position (x, y) as a file manager does, through
  // the XDND protocol; false when the window did not take them.
  bool drop_files(Window target, int x, int y, const std::vector<std::string>& paths) const {
    Display* d = x_;
    auto atom = [d](const char* name) { return XInternAtom(d, name, False); };
    const Atom uri_list = atom("text/uri-list"), selection = atom("XdndSelection");
    Window source = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d, selection, source, CurrentTime);
    std::string uris;
    for (const std::string& p : paths) uris += "file://" + p + "\r\n";
    auto send = [&](const char* type, long l1, long l2, long l3, long l4) {
      XEvent e{};
      e.xclient.type = ClientMessage;
      e.xclient.window = target;
      e.xclient.message_type = atom(type);
      e.xclient.format = 32;
      e.xclient.data.l[0] = long(source);
      e.xclient.data.l[1] = l1;
      e.xclient.data.l[2] = l2;
      e.xclient.data.l[3] = l3;
      e.xclient.data.l[4] = l4;
      XSendEvent(d, target, False, NoEventMask, &e);
      XFlush(d);
    };
    // Answers the target's selection requests until `done` says so or time runs out.
    auto serve = [&](const char* until) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (std::chrono::steady_clock::now() < end) {
        while (XPending(d)) {
          XEvent e;
          XNextEvent(d, &e);
          if (e.type == SelectionRequest) {
            XSelectionRequestEvent& r = e.xselectionrequest;
            XEvent reply = selection_reply(r, None);
            if (r.target == uri_list) {
              XChangeProperty(d, r.requestor, r.property, uri_list, 8, PropModeReplace,
                              reinterpret_cast<const unsigned char*>(uris.data()), int(uris.size()));
              reply.xselection.property = r.property;
            }
            XSendEvent(d, r.requestor, False, NoEventMask, &reply);
            XFlush(d);
          } else if (e.type == ClientMessage && e.xclient.message_type == atom(until)) {
            return (e.xclient.data.l[1] & 1) != 0;
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      return false;
    };
    send("XdndEnter", 5L << 24, long(uri_list), 0, 0);
    send("XdndPosition", 0, (long(x) << 16) | y, CurrentTime, long(atom("XdndActionCopy")));
    bool accepted = serve("XdndStatus");
    if (accepted) {
      send("XdndDrop", 0, CurrentTime, 0, 0);
      accepted = serve("XdndFinished");
    } else {
      send("XdndLeave", 0, 0, 0, 0);
    }
    XDestroyWindow(d, source);
    XFlush(d);
    return accepted;
  }

  // What the window manager's close button sends.
  void request_close(Window w) const {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(x_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(x_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(x_, w, False, NoEventMask, &e);
    XFlush(x_);
  }

 private:
  Window find_in(Window under, const std::string& prefix, int depth) const {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(x_, under, &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i)
      if (title(children[i]).rfind(prefix, 0) == 0 && viewable(children[i])) found = children[i];
    for (unsigned i = 0; i < count && !found && depth > 1; ++i)
      if (viewable(children[i])) found = find_in(children[i], prefix, depth - 1);
    if (children) XFree(children);
    return found;
  }

  void start() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
             "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
      close(fds[0]);
      return;
    }
    char buffer[32] = {};
    ssize_t n = read(fds[0], buffer, sizeof buffer - 1);
    close(fds[0]);
    if (n > 0) {
      display_ = ":" + std::string(buffer, size_t(n));
      while (!display_.empty() && (display_.back() == '\n' || display_.back() == ' ')) display_.pop_back();
      x_ = XOpenDisplay(display_.c_str());
    }
    if (x_) return;
    display_.clear();
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  pid_t pid_ = -1;
  std::string display_;
  Display* x_ = nullptr;
};

// Whether Xvfb is on the PATH: without it the window tests skip, with it a server that will not
// start is a failure.
inline bool xvfb_installed() { return std::system("command -v Xvfb >/dev/null 2>&1") == 0; }

// Waits up to `seconds` for `ready`, polling every 50 ms.
template <class Ready>
bool wait_for(double seconds, Ready ready) {
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// A test suite on an X server of its own, started once for the suite: without Xvfb its tests
// skip, with Xvfb a server that will not start fails them.
class XvfbSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = new XvfbServer;
    if (server->display().empty()) {
      delete server;
      server = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    if (server) return;
    if (xvfb_installed()) FAIL() << "Xvfb is installed but no X server could be started";
    GTEST_SKIP() << "no X server: install Debian's xvfb package";
  }
  // Whether the suite's SetUp let the test go on.
  bool server_ready() const { return server && !HasFatalFailure() && !IsSkipped(); }

  static inline XvfbServer* server = nullptr;
};
