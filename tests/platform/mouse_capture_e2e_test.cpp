// The real program captures the host mouse: a middle click captures it, motion reaches the
// X68000 (a program of ours that draws a pointer where its mouse packets add up to), Shift+Esc
// lets it go again. Input comes from the X server's test extension.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "core/machine.h"
#include "program_run.h"
#include "x11_session.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace fs = std::filesystem;

namespace {

// The X68000 program's pointer: the top-left lit pixel of the picture, or (-1, -1).
struct Spot {
  int x = -1, y = -1;
};

Spot pointer_in(const std::vector<u32>& pixels, int width) {
  if (width <= 0) return {};
  for (size_t i = 0; i < pixels.size(); ++i)
    if (pixels[i] != 0) return {int(i % size_t(width)), int(i / size_t(width))};
  return {};
}

class MouseCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server = std::make_unique<XvfbServer>();
    if (server->display().empty()) {
      if (xvfb_installed()) FAIL() << "Xvfb is installed but no X server could be started";
      GTEST_SKIP() << "no X server: install Debian's xvfb package";
    }
    input = XOpenDisplay(server->display().c_str());
    ASSERT_NE(input, nullptr);
    int event, error, major, minor;
    ASSERT_TRUE(XTestQueryExtension(input, &event, &error, &major, &minor)) << "the X server has no XTEST";
    dir = fs::path(PELKORA_TEST_DIR) / "mouse";
    program_folder(dir);
    fs::copy_file(MOUSE_POINTER_IPL, dir / "IPLROM.DAT");
    fs::copy_file(fs::path(PELKORA_PROGRAM_DIR) / "CGROM.TMP", dir / "CGROM.TMP");
    std::ofstream(dir / "pelkora.ini") << "[SETTING]\r\nSCREEN_ASPECT=0\r\nSCREEN_INTERP=0\r\nMOUSE_SPEED=100\r\n";
  }
  void TearDown() override {
    if (input) XCloseDisplay(input);
  }

  std::vector<std::string> environment() const { return program_environment(server->display(), dir); }
  // The X68000 program's pointer in the client area once that is mapped at its final size.
  Spot shown_pointer() {
    int width = 0, height = 0;
    const std::vector<u32> shown = server->grab(server->picture_child(window), &width, &height);
    save_ppm(dir / "window.ppm", shown, width, height);
    return width == 768 && height == 512 ? pointer_in(shown, width) : Spot{};
  }
  // Waits for the pointer to show at X68000 dot (x, y), given where dot (256, 256) showed.
  bool pointer_at(Spot origin, int x, int y) {
    return wait_for(20, [&] {
      last = shown_pointer();
      return std::abs(last.x - origin.x * x / 256) <= 1 && std::abs(last.y - origin.y * y / 256) <= 1;
    });
  }
  // Waits for the host pointer at client point (x, y).
  bool host_pointer_at(int x, int y) {
    return wait_for(20, [&] {
      Window root, child;
      int rx, ry, px, py;
      unsigned mask;
      return XQueryPointer(input, server->picture_child(window), &root, &child, &rx, &ry, &px, &py, &mask) &&
             px == x && py == y;
    });
  }
  void click(unsigned button) {
    XTestFakeButtonEvent(input, button, True, 0);
    XTestFakeButtonEvent(input, button, False, 0);
    XFlush(input);
  }
  void key(KeySym sym, bool down) {
    XTestFakeKeyEvent(input, XKeysymToKeycode(input, sym), down, 0);
    XFlush(input);
  }
  void move_by(int dx, int dy) {
    XTestFakeRelativeMotionEvent(input, dx, dy, 0);
    XFlush(input);
  }

  std::unique_ptr<XvfbServer> server;
  Display* input = nullptr;
  fs::path dir;
  Window window = 0;
  Spot last;
};

TEST_F(MouseCaptureTest, MiddleClickCapturesMotionMovesTheX68000MouseAndShiftEscReleases) {
  ProgramRun program(dir / "pelkora", environment(), dir / "program.log");
  ASSERT_TRUE(wait_for(30, [&] { return (window = server->find_window("Pelkora")) != 0 || !program.running(); }));
  ASSERT_NE(window, 0u) << "see " << (dir / "program.log");
  Spot origin;
  ASSERT_TRUE(wait_for(20, [&] {
    origin = shown_pointer();
    return origin.x > 0 && origin.y > 0;
  })) << "the X68000 program's pointer never showed; see " << (dir / "window.ppm");

  XWarpPointer(input, 0, server->picture_child(window), 0, 0, 0, 0, 100, 100);
  XFlush(input);
  click(2);
  // Motion from the centre, where the capture put the pointer, is the X68000's.
  ASSERT_TRUE(host_pointer_at(384, 256));
  move_by(40, -20);
  EXPECT_TRUE(pointer_at(origin, 296, 236)) << "pointer at " << last.x << "," << last.y;

  key(XK_Shift_L, true);
  key(XK_Escape, true);
  key(XK_Escape, false);
  key(XK_Shift_L, false);
  ASSERT_TRUE(host_pointer_at(100, 100)) << "the release puts the pointer back where it was";
  move_by(-50, 50);
  // Captured again, only the next move counts: the one before went to the host's pointer.
  click(2);
  ASSERT_TRUE(host_pointer_at(384, 256));
  move_by(10, 10);
  EXPECT_TRUE(pointer_at(origin, 306, 246)) << "pointer at " << last.x << "," << last.y;

  server->request_close(window);
  EXPECT_EQ(program.wait_exit(30), 0);
}

}  // namespace
