// The OpenGL presenter on a real window under an X server of the test's own: the picture reaches
// the screen texel for texel, with the quad where the layout puts it.

#include "platform/gl_presenter.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <memory>

#include "core/framebuffer.h"
#include "x11_session.h"

namespace {

// The X server and the Qt application last for the whole suite, as Qt allows one application
// object at a time; window, device and frame buffer are new for each test. A test paints the frame
// buffer, presents it, and compares what the X server shows with a function of the window
// position.
class GlPresenterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = new XvfbServer;
    // Leaves qt null, which is how SetUp knows that there is no server.
    if (server->display().empty()) return;
    // Both variables must be set before the application object is made, since Qt picks its
    // platform and display there.
    setenv("DISPLAY", server->display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // Static because QGuiApplication keeps referring to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "platform_tests";
    static char* argv[] = {name, nullptr};
    qt = new QGuiApplication(argc, argv);
  }
  static void TearDownTestSuite() {
    // Qt goes first, while the server it is connected to still runs.
    delete qt;
    qt = nullptr;
    delete server;
    server = nullptr;
  }

  void SetUp() override {
    if (!qt) {
      if (xvfb_installed()) FAIL() << "Xvfb is installed but no X server could be started";
      GTEST_SKIP() << "no X server: install Debian's xvfb package";
    }
    window = std::make_unique<QWindow>();
    window->setSurfaceType(QSurface::OpenGLSurface);
    window->setFlags(Qt::FramelessWindowHint);
    window->resize(768, 512);
    window->show();
    // The expose event arrives only while events are processed, so the wait has to do that itself.
    ASSERT_TRUE(wait_for(10, [&] {
      QCoreApplication::processEvents();
      return window->isExposed();
    }));
    device = GlPresenterDevice::create(window.get(), false);
    ASSERT_NE(device, nullptr) << "no OpenGL context on the X server";
    frame = frame_buffer_create(768);
    presenter_init(&p, frame, device.get());
    p.aspect = 0;
  }
  void TearDown() override {
    // The device draws to the window, so it is released before it.
    device.reset();
    window.reset();
    frame_buffer_destroy(frame);
  }

  // Fills all 768x512 dots whatever size is announced. Red changes with the column, green with the
  // row and blue with both, so a picture one texel off is noticed: with salt 0, dot (1, 2) is
  // 0xFF070227.
  void paint(i32 width, i32 height, u32 salt) {
    frame->width = width;
    frame->height = height;
    for (i32 y = 0; y < 512; ++y)
      for (i32 x = 0; x < 768; ++x) pixel(x, y) = 0xFF000000u | ((u32(x) * 7 + salt) & 0xFF) << 16 | (u32(y) & 0xFF) << 8 | ((u32(x + y) * 13) & 0xFF);
  }
  // The stride is in bytes, so the row offset is added before the cast.
  u32& pixel(i32 x, i32 y) { return reinterpret_cast<u32*>(frame->pixels + size_t(y) * frame->stride)[x]; }

  // Presents until the screen shows what `expected` says of each window pixel, or 5 s passed.
  template <class Expected>
  bool shows(const PresenterRects& rects, bool upload, Expected expected) {
    // Each try presents again and refreshes shown before calling expected, which may therefore
    // read shown itself.
    return wait_for(5, [&] {
      presenter_present(&p, false, rects, upload);
      QCoreApplication::processEvents();
      XSync(server->x(), False);
      int w = 0, h = 0;
      shown = server->grab(Window(window->winId()), &w, &h);
      if (w != 768 || h != 512) return false;
      for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 768; ++x)
          if (shown[size_t(y) * 768 + size_t(x)] != expected(x, y)) return false;
      return true;
    });
  }

  static XvfbServer* server;
  static QGuiApplication* qt;
  std::unique_ptr<QWindow> window;
  std::unique_ptr<GlPresenterDevice> device;
  FrameBuffer* frame = nullptr;
  Presenter p{};
  std::vector<u32> shown;
};

XvfbServer* GlPresenterTest::server = nullptr;
QGuiApplication* GlPresenterTest::qt = nullptr;

// The edges are left, top, right, bottom: 1032 - 264 = 768 and 553 - 41 = 512.
constexpr PresenterRect VIEW = {264, 41, 1032, 553};

TEST_F(GlPresenterTest, ThePictureFillsA768By512WindowDotForDot) {
  paint(768, 512, 0);
  presenter_layout_quad(&p);
  EXPECT_TRUE(shows({VIEW, VIEW}, true, [&](int x, int y) { return pixel(x, y) & 0xFFFFFF; }));
}

TEST_F(GlPresenterTest, FourToThreeLeavesBlackBarsLeftAndRight) {
  paint(768, 512, 1);
  p.aspect = 1;
  presenter_layout_quad(&p);
  // 682.67 wide from 42.67: columns 0-42 and 725-767 stay black; inside, each column shows the
  // texel under it (give or take one where rounding meets a texel edge).
  auto near = [&](int x, int y) {
    const u32 got = shown[size_t(y) * 768 + size_t(x)];
    if (x < 43 || x >= 725) return got == 0;
    // Each column spans 1.125 texels: column 43 falls on texel 0 and column 724 on texel 767.
    const int tx = int((x + 0.5f - 42.666672f) * 768 / 682.66666f);
    for (int d = -1; d <= 1; ++d)
      if (tx + d >= 0 && tx + d < 768 && got == (pixel(tx + d, y) & 0xFFFFFF)) return true;
    return false;
  };
  // A column that passes is compared with itself; one that fails gets ~0u, whose top byte no shown
  // pixel has.
  EXPECT_TRUE(shows({VIEW, VIEW}, true, [&](int x, int y) {
    return near(x, y) ? shown[size_t(y) * 768 + size_t(x)] : ~0u;
  }));
}

TEST_F(GlPresenterTest, ASmallPictureIsScaledWithNearestSamplingAndKeptWhenNotUploaded) {
  paint(256, 240, 2);
  const PresenterRects whole = {{0, 0, 256, 240}, {0, 0, 256, 240}};
  EXPECT_TRUE(shows(whole, true, [&](int x, int y) {
    // Three columns to a texel and 32 rows to 15: row 2 shows texel row 1, row 511 shows texel row
    // 239.
    return pixel(int((x + 0.5) / 3), int((y + 0.5) * 15 / 32)) & 0xFFFFFF;
  }));
  const u32 before = shown[0];
  // Changes only the frame buffer in memory. The other dots are compared with themselves below, so
  // dot (0, 0) alone decides.
  pixel(0, 0) ^= 0xFFFFFF;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(shows(whole, false, [&](int x, int y) { return x == 0 && y == 0 ? before : shown[size_t(y) * 768 + size_t(x)]; }));
  EXPECT_EQ(shown[0], before) << "without an upload the last picture stays";
}

TEST_F(GlPresenterTest, TheCrtLookDimsEveryOtherRowAndGoesOffAgain) {
  frame->width = 768;
  frame->height = 512;
  // One flat colour, so any difference between rows comes from the effect.
  for (i32 y = 0; y < 512; ++y)
    for (i32 x = 0; x < 768; ++x) pixel(x, y) = 0xFFC0C0C0u;
  presenter_layout_quad(&p);
  presenter_set_crt(&p, true);
  auto brightness = [&](int x, int y) {
    const u32 c = shown[size_t(y) * 768 + size_t(x)];
    return (c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF);
  };
  // Rows pair up from the top, the second of each pair lit and the first dimmed by a third or more.
  EXPECT_TRUE(shows({VIEW, VIEW}, true, [&](int x, int y) {
    // Both rows of a pair get the same test: for y = 6 and y = 7 it is row 6 against row 7. A lit
    // sum of 576 allows at most 384 for the dimmed row, which must not be black either.
    const u32 lit = brightness(x, y | 1), dim = brightness(x, y & ~1);
    return dim > 0 && dim * 3 <= lit * 2 ? shown[size_t(y) * 768 + size_t(x)] : ~0u;
  }));
  presenter_set_crt(&p, false);
  // Nothing is uploaded here, so the flat colour can return only if the effect left the uploaded
  // picture as it was.
  EXPECT_TRUE(shows({VIEW, VIEW}, false, [](int, int) { return 0xC0C0C0u; }));
}

}  // namespace
