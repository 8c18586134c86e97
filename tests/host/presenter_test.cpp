/*
 * Checks the way from an emulated picture to the quad on the screen: CRTC timing becomes view and
 * display rectangles, the rectangles and client size become four vertices, and the picture's rows
 * are copied into a texture with a black edge. The last link is presenter_present, which uploads,
 * lays out and draws, and whose calls a fake device counts. What it does depends on state kept
 * between calls, namely the last uploaded picture version and the current quad, so the order of
 * the presents in a test matters.
 */
#include "host/presenter.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/crtc.h"
#include "core/framebuffer.h"
#include "fake_platform.h"

namespace {

// One layout case: the client area, status bar height and aspect mode going in, then the expected
// outer corners and the texture coordinates of the far corner. Positions are in a virtual screen
// of 768 x 512 whatever the client measures, so a bar's width is scaled as well.
struct Layout {
  i32 client_w, client_h, status, aspect;
  PresenterRects rects;
  f32 left, top, right, bottom, u, v;
};

// 1032 - 264 = 768 wide and 553 - 41 = 512 high.
constexpr PresenterRect DEFAULT_VIEW = {264, 41, 1032, 553};

TEST(PresenterLayout, Cases) {
  // A 1000 x 512 client fits a picture 768 wide, which is 768 / 1000 * 768 = 589.824 virtual
  // units, leaving (768 - 589.824) / 2 = 89.088 on each side. Texture coordinates are the
  // displayed size over 1024 x 512, so a width of 768 gives 0.75. In the last case the display
  // starts 100 into a view 800 wide, hence 100 / 800 * 768 = 96.
  const Layout cases[] = {
      // The default 768 x 512 screen fills the virtual screen.
      {768, 512, 0, 0, {DEFAULT_VIEW, DEFAULT_VIEW}, 0, 0, 768, 512, 0.75f, 1.0f},
      // Wider client at 3:2: black bars left and right, fw = 589.824.
      {1000, 512, 0, 0, {DEFAULT_VIEW, DEFAULT_VIEW}, 89.088f, 0, 678.912f, 512, 0.75f, 1.0f},
      // Taller client at 3:2: bars above and below.
      {768, 700, 0, 0, {DEFAULT_VIEW, DEFAULT_VIEW}, 0, 68.754288f, 768, 443.245728f, 0.75f, 1.0f},
      // 4:3 in 768 x 512: 682.67 wide.
      {768, 512, 0, 1, {DEFAULT_VIEW, DEFAULT_VIEW}, 42.666672f, 0, 725.333313f, 512, 0.75f, 1.0f},
      // 4:3 in 768 x 576.
      {768, 576, 0, 1, {DEFAULT_VIEW, DEFAULT_VIEW}, 0, 0, 768, 512, 0.75f, 1.0f},
      // The status bar is not part of the picture area.
      {768, 534, 22, 0, {DEFAULT_VIEW, DEFAULT_VIEW}, 0, 0, 768, 512, 0.75f, 1.0f},
      // Fill: the whole client whatever its shape.
      {1000, 300, 0, 2, {DEFAULT_VIEW, DEFAULT_VIEW}, 0, 0, 768, 512, 0.75f, 1.0f},
      // A 256 x 240 picture with the CRTC ignored fills the fitted area.
      {768, 512, 0, 0, {{0, 0, 256, 240}, {0, 0, 256, 240}}, 0, 0, 768, 512, 0.25f, 0.46875f},
      // The displayed area inside the view, in proportion.
      {768, 512, 0, 2, {{0, 0, 800, 600}, {100, 50, 700, 550}}, 96, 42.666668f, 672, 469.333344f, 0.5859375f,
       0.9765625f},
  };
  for (const Layout& c : cases) {
    Presenter p{};
    // Neither a frame nor a device is given, since presenter_quad works from the sizes, the aspect
    // and the rectangles alone.
    presenter_init(&p, nullptr, nullptr);
    p.client_width = c.client_w;
    p.client_height = c.client_h;
    p.status_height = c.status;
    p.aspect = c.aspect;
    p.rects = c.rects;
    PresenterVertex v[4];
    presenter_quad(&p, v);
    SCOPED_TRACE(testing::Message() << c.client_w << "x" << c.client_h << " aspect " << c.aspect);
    // The vertices run top left, top right, bottom left, bottom right. Corners 0 and 3 carry the
    // expected numbers, and the other two are checked by sharing an edge with them.
    EXPECT_FLOAT_EQ(v[0].x, c.left);
    EXPECT_FLOAT_EQ(v[0].y, c.top);
    EXPECT_FLOAT_EQ(v[3].x, c.right);
    EXPECT_FLOAT_EQ(v[3].y, c.bottom);
    EXPECT_EQ(v[1].x, v[3].x);
    EXPECT_EQ(v[1].y, v[0].y);
    EXPECT_EQ(v[2].x, v[0].x);
    EXPECT_EQ(v[2].y, v[3].y);
    EXPECT_FLOAT_EQ(v[3].u, c.u);
    EXPECT_FLOAT_EQ(v[3].v, c.v);
    EXPECT_EQ(v[0].u, 0);
    EXPECT_EQ(v[1].v, 0);
    EXPECT_EQ(v[2].u, 0);
    EXPECT_EQ(v[1].u, c.u);
    EXPECT_EQ(v[2].v, c.v);
  }
}

// Owns a frame buffer in which each pixel's value tells its place: pixel (5, 7) starts as
// 0xFF007005. All 512 lines are filled even when the picture is shorter, so a copy that runs past
// the height brings in visible values instead of zeros.
struct Picture {
  explicit Picture(i32 alloc_width, i32 width, i32 height) {
    frame = frame_buffer_create(alloc_width);
    frame->width = width;
    frame->height = height;
    for (i32 y = 0; y < 512; ++y)
      for (i32 x = 0; x < alloc_width; ++x) pixel(x, y) = 0xFF000000u | u32(y) << 12 | u32(x);
  }
  ~Picture() { frame_buffer_destroy(frame); }
  u32& pixel(i32 x, i32 y) { return reinterpret_cast<u32*>(frame->pixels + size_t(y) * frame->stride)[x]; }
  FrameBuffer* frame;
};

// Steps by the texture's fixed pitch, not by the picture's width, and reads the four bytes with
// memcpy so that the byte vector is not accessed through another type.
u32 texel(const std::vector<u8>& texture, i32 x, i32 y) {
  u32 v;
  std::memcpy(&v, &texture[size_t(y) * TEXTURE_PITCH + size_t(x) * 4], 4);
  return v;
}

TEST(PresenterRows, EachRowIsFollowedByABlackPixelAndThePictureByABlackRow) {
  // rows is the count presenter_copy_rows must return: the height plus the black row, or 512 when
  // the picture already fills the texture and leaves no room for one.
  struct Case {
    i32 alloc, width, height, rows;
  } cases[] = {{768, 768, 512, 512}, {768, 768, 240, 241}, {768, 256, 240, 241}, {1024, 1024, 300, 301},
               {1024, 1024, 512, 512}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    Picture pic(c.alloc, c.width, c.height);
    // The fill of 0xAA tells a texel written as black, which reads 0, from one the copy never
    // touched.
    std::vector<u8> texture(size_t(TEXTURE_PITCH) * TEXTURE_HEIGHT, 0xAA);
    EXPECT_EQ(presenter_copy_rows(pic.frame, texture.data()), c.rows);
    const i32 copied = c.width >= 1024 ? 1024 : c.width;
    for (i32 y : {0, c.height / 2, c.height - 1}) {
      EXPECT_EQ(texel(texture, 0, y), pic.pixel(0, y));
      EXPECT_EQ(texel(texture, copied - 1, y), pic.pixel(copied - 1, y));
      if (c.width < 1024) {
        EXPECT_EQ(texel(texture, c.width, y), 0u) << "black column";
        EXPECT_EQ(texel(texture, c.width + 1, y), 0xAAAAAAAAu) << "untouched";
      }
    }
    if (c.height < 512) {
      EXPECT_EQ(texel(texture, 0, c.height), 0u);
      EXPECT_EQ(texel(texture, copied - 1, c.height), 0u);
      if (c.width < 1024) {
        EXPECT_EQ(texel(texture, c.width, c.height), 0u);
        EXPECT_EQ(texel(texture, c.width + 1, c.height), 0xAAAAAAAAu);
      }
      EXPECT_EQ(texel(texture, 0, c.height + 1), 0xAAAAAAAAu);
    }
  }
}

// A presenter over a whole 768 x 512 picture and a device that records what it is asked.
struct PresenterOnPicture : ::testing::Test {
  Picture pic{768, 768, 512};
  FakeDevice device{nullptr};
  Presenter p{};
  const PresenterRects crtc = {DEFAULT_VIEW, DEFAULT_VIEW};
  // pic is declared before p, so the frame exists when presenter_init takes its pointer and is
  // destroyed after the presenter.
  PresenterOnPicture() { presenter_init(&p, pic.frame, &device); }
};

TEST_F(PresenterOnPicture, UploadsUnlessTheDisplayWidenedAndLaysOutOnNewRectangles) {
  presenter_present(&p, false, crtc, true);
  EXPECT_EQ(device.layouts, 1);
  EXPECT_EQ(device.uploads, std::vector<i32>{512});
  EXPECT_EQ(texel(device.texture, 5, 7), pic.pixel(5, 7));
  pic.pixel(5, 7) = 0xFF123456;
  // The version is what marks the picture as new; the changed pixel alone would not bring an
  // upload.
  pic.frame->version += 1;
  presenter_present(&p, true, crtc, true);
  EXPECT_EQ(device.layouts, 1) << "same rectangles, same quad";
  EXPECT_EQ(texel(device.texture, 5, 7), 0xFF123456u) << "a new picture is uploaded";
  pic.pixel(5, 7) = 0xFF654321;
  pic.frame->version += 1;
  // With the last argument false the new rectangles are ignored as well as the new pixels, so the
  // old picture is never stretched over a quad meant for another one.
  presenter_present(&p, false, {{0, 0, 10, 10}, {0, 0, 10, 10}}, false);
  EXPECT_EQ(device.layouts, 1) << "no upload keeps the quad";
  EXPECT_EQ(device.uploads.size(), 2u);
  EXPECT_EQ(texel(device.texture, 5, 7), 0xFF123456u) << "no upload keeps the picture";
  // Every present draws, even the one that uploaded nothing.
  ASSERT_EQ(device.draws.size(), 3u);
  EXPECT_TRUE(device.draws[0].linear == false && device.draws[1].vsync && !device.draws[2].vsync);
  EXPECT_TRUE(!device.draws[0].same && !device.draws[1].same);
  EXPECT_TRUE(device.draws[2].same) << "nothing new to show";
  p.interp = 1;
  presenter_present(&p, false, crtc, true);
  EXPECT_TRUE(device.draws.back().linear);
  EXPECT_FALSE(device.draws.back().same) << "other sampling";
}

// A picture the texture holds already is neither uploaded again nor drawn as new, until its
// FrameBuffer has a new version or the quad moves.
TEST_F(PresenterOnPicture, TheSamePictureIsNotUploadedAgain) {
  presenter_present(&p, false, crtc, true);
  presenter_present(&p, false, crtc, true);
  presenter_present(&p, false, crtc, true);
  EXPECT_EQ(device.uploads.size(), 1u);
  ASSERT_EQ(device.draws.size(), 3u);
  EXPECT_TRUE(device.draws[1].same && device.draws[2].same);
  p.client_width = 1024;
  // Setting client_width does not move the quad by itself; the layout call does, and it also makes
  // the next draw count as new.
  presenter_layout_quad(&p);
  presenter_present(&p, false, crtc, true);
  EXPECT_FALSE(device.draws.back().same) << "a new quad";
  EXPECT_EQ(device.uploads.size(), 1u) << "over the same picture";
  pic.frame->version += 1;
  presenter_present(&p, false, crtc, true);
  EXPECT_EQ(device.uploads.size(), 2u);
  EXPECT_FALSE(device.draws.back().same) << "a new picture";
}

TEST(PresenterRects, FromTheCrtcInPictureLines) {
  Picture pic(768, 256, 240);
  CrtcTiming t{};
  t.hdisp_start = 264;
  t.hdisp_end = 1032;
  t.vdisp_start = 41;
  t.vdisp_end = 553;
  t.view_left = 264;
  t.view_top = 41;
  t.view_right = 1032;
  t.view_bottom = 553;
  t.scan_mode = 1;
  // Scan mode 1 keeps the vertical positions, mode 0 doubles them (41 to 82, 553 to 1106) and mode
  // 2 halves them (41 to 20). Horizontal positions stay as they are in the modes checked here.
  PresenterRects r = presenter_frame_rects(t, *pic.frame, false);
  EXPECT_EQ(r.view.top, 41);
  EXPECT_EQ(r.display.bottom, 553);
  t.scan_mode = 0;
  r = presenter_frame_rects(t, *pic.frame, false);
  EXPECT_EQ(r.view.top, 82);
  EXPECT_EQ(r.display.bottom, 1106);
  t.scan_mode = 2;
  t.view_top = -3;
  r = presenter_frame_rects(t, *pic.frame, false);
  // Halving -3 by a shift rounds down to -2, where a division would give -1.
  EXPECT_EQ(r.view.top, -2) << "an arithmetic shift";
  EXPECT_EQ(r.display.top, 20);
  EXPECT_EQ(r.view.left, 264);
  EXPECT_EQ(r.display.right, 1032);
  // With the last argument true the CRTC is ignored and both rectangles are the picture itself,
  // 256 x 240.
  r = presenter_frame_rects(t, *pic.frame, true);
  EXPECT_EQ(r.view.right, 256);
  EXPECT_EQ(r.display.bottom, 240);
  // A timing without a view area would divide by zero: the picture fills the area instead.
  CrtcTiming none{};
  r = presenter_frame_rects(none, *pic.frame, false);
  EXPECT_EQ(r.view.right, 256);
  EXPECT_EQ(r.display.bottom, 240);
}

}  // namespace
