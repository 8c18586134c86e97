// A 68000 program sets up a screen, and the frame buffer shows what it drew where the display
// rules put it.

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <utility>

#include "machine_fixture.h"

namespace {

constexpr u32 PROGRAM = 0x1000;

struct PictureProgramTest : MachineTest {
  PictureProgramTest() { ipl = make_ipl(0x2000, PROGRAM); }

  void load(std::initializer_list<u16> words) {
    u32 address = PROGRAM;
    for (u16 w : words) {
      bus_write16(m->bus, address, w);
      address += 2;
    }
  }
  u32 pixel(u32 x, u32 y) const {
    u32 p;
    std::memcpy(&p, m->frame->origin + y * m->frame->stride + 4 * x, 4);
    return p;
  }
};

// 512 x 512 at 31 kHz with the standard timing; sprites placed for that screen; a green text
// pixel at (200, 100) and a red sprite pixel at (100, 50); full contrast.
TEST_F(PictureProgramTest, TextAndASpriteOnA512By512Screen) {
  load({
      0x33FC, 91,     0x00E8, 0x0000,  // move.w #91,R00: horizontal total
      0x33FC, 9,      0x00E8, 0x0002,  // move.w #9,R01
      0x33FC, 17,     0x00E8, 0x0004,  // move.w #17,R02: display start
      0x33FC, 81,     0x00E8, 0x0006,  // move.w #81,R03: display end
      0x33FC, 567,    0x00E8, 0x0008,  // move.w #567,R04
      0x33FC, 5,      0x00E8, 0x000A,  // move.w #5,R05
      0x33FC, 40,     0x00E8, 0x000C,  // move.w #40,R06
      0x33FC, 552,    0x00E8, 0x000E,  // move.w #552,R07
      0x33FC, 0x15,   0x00E8, 0x0028,  // move.w #$15,R20: 31 kHz, 512 lines, 512 dots
      0x33FC, 21,     0x00EB, 0x080C,  // move.w #21,BG horizontal position (R02 + 4)
      0x33FC, 40,     0x00EB, 0x080E,  // move.w #40,BG vertical position (R06)
      0x33FC, 0x05,   0x00EB, 0x0810,  // move.w #5,BG resolution: 512 dots, 512 lines
      0x33FC, 0x0200, 0x00EB, 0x0808,  // move.w #$200,BG control: sprites on, BGs off
      0x33FC, 0xF800, 0x00E8, 0x2202,  // move.w #$F800,text colour 1
      0x33FC, 0x07C0, 0x00E8, 0x2222,  // move.w #$07C0,sprite block 1 colour 1
      0x33FC, 0x0060, 0x00E8, 0x2600,  // move.w #$60,VC R2: text and sprites on
      0x13FC, 0x0080, 0x00E0, 0x3219,  // move.b #$80,text plane 0 row 100 byte 25: pixel 200
      0x13FC, 0x0010, 0x00EB, 0x8080,  // move.b #$10,pattern 1 row 0: pixel 0 value 1
      0x33FC, 116,    0x00EB, 0x0000,  // move.w #116,sprite 0 X
      0x33FC, 66,     0x00EB, 0x0002,  // move.w #66,sprite 0 Y
      0x33FC, 0x0101, 0x00EB, 0x0004,  // move.w #$101,sprite 0: block 1, pattern 1
      0x33FC, 3,      0x00EB, 0x0006,  // move.w #3,sprite 0 priority
      0x13FC, 0x000F, 0x00E8, 0xE001,  // move.b #15,contrast
      0x60FE,                          // bra.s *
  });
  for (int frame = 0; frame < 30; ++frame) machine_run_frame(m, 1.0 / 60);

  EXPECT_EQ(m->frame->width, 512);
  EXPECT_EQ(m->frame->height, 512);
  EXPECT_EQ(m->video->contrast, 15u);
  EXPECT_EQ(pixel(200, 100), 0xFF00FA00u);
  EXPECT_EQ(pixel(100, 50), 0xFFFA0000u);
  const std::pair<u32, u32> around[] = {{199, 100}, {201, 100}, {200, 99}, {200, 101}, {99, 50}, {101, 50}, {100, 51}};
  for (auto [x, y] : around) EXPECT_EQ(pixel(x, y), 0xFF000000u) << x << "," << y;
}

}  // namespace
