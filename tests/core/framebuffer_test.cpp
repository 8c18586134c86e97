// The frame buffer: colour conversion through the contrast tables and the visible-size rules.

#include <algorithm>
#include <cstring>

#include "core/render.h"
#include "machine_fixture.h"

namespace {

TEST(ColourTable, ExpandsSixBitChannelsScaledByTheContrast) {
  struct Case {
    u32 contrast;
    u16 colour;
    u32 pixel;
  } cases[] = {
      {15, 0xFFFF, 0xFFFFFFFF}, {15, 0xFFFE, 0xFFFAFAFA}, {15, 0x0001, 0xFF040404},
      {15, 0x07C0, 0xFFFA0000}, {15, 0xF800, 0xFF00FA00}, {15, 0x003E, 0xFF0000FA},
      {8, 0xFFFF, 0xFF888888},  {1, 0xFFFF, 0xFF111111}, {0, 0xFFFF, 0xFF000000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(colour_tables()[c.contrast][c.colour], c.pixel)
        << "contrast " << c.contrast << " colour " << std::hex << c.colour;
  EXPECT_TRUE(std::all_of(colour_tables()[0].begin(), colour_tables()[0].end(), [](u32 p) { return p == 0xFF000000; }));
}

struct FrameBufferTest : MachineTest {
  VideoState* v = nullptr;
  FrameBuffer* f = nullptr;
  void SetUp() override {
    MachineTest::SetUp();
      v = m->video;
    f = m->frame;
    v->contrast = 15;
  }
  u32 pixel(u32 x, u32 y) const {
    u32 p;
    std::memcpy(&p, f->origin + y * f->stride + x * 4, 4);
    return p;
  }
  void compose(u32 x, u32 y, u16 colour) { m->renderer->picture[y * COMPOSED_WIDTH + x] = colour; }
  // A whole 768 x 512 picture of one colour, delivered.
  void deliver_filled(u16 colour) {
    v->disp_width = 768;
    v->disp_height = 512;
    frame_buffer_fit(f, v);
    std::fill_n(m->renderer->picture, COMPOSED_WIDTH * COMPOSED_HEIGHT, colour);
    frame_deliver(m);
  }
};

TEST_F(FrameBufferTest, DeliveryConvertsTheVisiblePictureAndCountsIt) {
  v->disp_width = 768;
  v->disp_height = 512;
  frame_buffer_fit(f, v);
  compose(0, 0, 0xFFFF);
  compose(767, 511, 0x07C0);
  compose(5, 1, 0x0001);
  const i32 before = f->delivered;
  frame_deliver(m);
  EXPECT_EQ(f->delivered, before + 1);
  EXPECT_EQ(pixel(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(pixel(767, 511), 0xFFFA0000u);
  EXPECT_EQ(pixel(5, 1), 0xFF040404u);

  v->contrast = 8;
  frame_deliver(m);
  EXPECT_EQ(pixel(0, 0), 0xFF888888u);
}

TEST_F(FrameBufferTest, ASmallerPictureKeepsTheStrideAndLeavesTheRestAlone) {
  deliver_filled(0xFFFF);

  v->disp_width = 256;
  v->disp_height = 240;
  frame_buffer_fit(f, v);
  EXPECT_EQ(f->width, 256);
  EXPECT_EQ(f->height, 240);
  EXPECT_EQ(f->stride, 3072u);
  EXPECT_EQ(f->origin, f->pixels);

  std::fill_n(m->renderer->picture, COMPOSED_WIDTH * COMPOSED_HEIGHT, 0x0001);
  frame_deliver(m);
  EXPECT_EQ(pixel(255, 239), 0xFF040404u);
  // Row 1 starts 3072 bytes on and reads composed row 1.
  compose(0, 1, 0x07C0);
  frame_deliver(m);
  u32 row1;
  std::memcpy(&row1, f->pixels + 3072, 4);
  EXPECT_EQ(row1, 0xFFFA0000u);
  // Outside 256 x 240 the older, larger picture stays.
  EXPECT_EQ(pixel(256, 0), 0xFFFFFFFFu);
  EXPECT_EQ(pixel(0, 240), 0xFFFFFFFFu);
}

// Rows that have not changed since they were converted keep their pixels; anything else that
// alters the conversion (the picture, the contrast, the size, pixels put in from a state) makes a
// new version the host uploads.
TEST_F(FrameBufferTest, OnlyAChangedPictureIsANewVersion) {
  deliver_filled(0xFFFF);
  u32 version = f->version;
  frame_deliver(m);
  EXPECT_EQ(f->version, version) << "the same picture again";

  compose(100, 300, 0x0001);
  frame_deliver(m);
  EXPECT_EQ(f->version, ++version);
  EXPECT_EQ(pixel(100, 300), 0xFF040404u);
  EXPECT_EQ(pixel(101, 300), 0xFFFFFFFFu);

  v->contrast = 8;
  frame_deliver(m);
  EXPECT_EQ(f->version, ++version);
  EXPECT_EQ(pixel(0, 0), 0xFF888888u) << "every row takes the new contrast";
  EXPECT_EQ(pixel(767, 511), 0xFF888888u);

  // Pixels overwritten from elsewhere are converted again from the unchanged picture.
  std::memset(f->pixels, 0, size_t(f->stride) * 512);
  frame_buffer_forget(f);
  EXPECT_EQ(f->version, ++version);
  frame_deliver(m);
  EXPECT_EQ(pixel(0, 0), 0xFF888888u);
  EXPECT_EQ(pixel(767, 511), 0xFF888888u);

  v->disp_height = 256;
  frame_buffer_fit(f, v);
  frame_deliver(m);
  EXPECT_GT(f->version, version) << "a smaller picture is another picture";
  version = f->version;
  v->disp_height = 512;
  frame_buffer_fit(f, v);
  compose(0, 400, 0x07C0);
  frame_deliver(m);
  EXPECT_GT(f->version, version);
  EXPECT_EQ(pixel(0, 400), colour_tables()[8][0x07C0]) << "rows beyond the smaller picture are converted";
  EXPECT_EQ(pixel(1, 400), 0xFF888888u);
}

TEST_F(FrameBufferTest, AVisibleSizeThatIsEmptyOrTooLargeIsRefused) {
  v->disp_width = 320;
  v->disp_height = 200;
  frame_buffer_fit(f, v);
  struct Case {
    i32 w, h, max_w, max_h;
  } refused[] = {
      {0, 200, 768, 512}, {320, 0, 768, 512}, {-5, 200, 768, 512}, {800, 200, 1024, 512}, {320, 600, 768, 1024},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " within " << c.max_w << " x " << c.max_h);
    v->disp_width = c.w;
    v->disp_height = c.h;
    v->max_width = c.max_w;
    v->max_height = c.max_h;
    frame_buffer_fit(f, v);
    EXPECT_EQ(f->width, 320);
    EXPECT_EQ(f->height, 200);
  }
  // The composition's maximum size caps the visible one.
  v->disp_width = 768;
  v->disp_height = 512;
  v->max_width = 512;
  v->max_height = 480;
  frame_buffer_fit(f, v);
  EXPECT_EQ(f->width, 512);
  EXPECT_EQ(f->height, 480);
}

TEST_F(FrameBufferTest, DeliveryStaysInsideTheComposedPictureWhateverTheStateSays) {
  v->disp_width = 768;
  v->disp_height = 512;
  frame_buffer_fit(f, v);
  v->max_width = 100000;
  v->max_height = 100000;
  v->contrast = 0x1F;  // a damaged state file: only the low four bits select a table
  compose(767, 511, 0xFFFF);
  frame_deliver(m);
  EXPECT_EQ(pixel(767, 511), 0xFFFFFFFFu);
}

}  // namespace
