// Memory-to-memory moves on DMA channel 2: one block, an array chain and a linked chain, each
// direction and way of counting, overlapping areas, odd addresses and moves past 64 KB.

#include "iocs_fixture.h"

namespace {

constexpr u32 FAIL = 0xFFFFFFFF;
constexpr u32 SRC = 0x20000;
constexpr u32 DST = 0x40000;
constexpr u32 TABLE = 0x60000;
// The filled areas end at 0x31170 and 0x51170, clear of DST, OVERLAP and TABLE.
constexpr u32 BIG = 70000;
// Reads 0 once the moves are over, in step with _DMAMODE's answer of idle.
constexpr u32 DMA2MOD = 0x0C34;
constexpr u8 FILL = 0xEE;

// Mode bits: a1's and a2's counting (1 up, 2 down), bit 7 the direction back to a1.
constexpr u32 A1_UP = 0x04, A1_DOWN = 0x08, A2_UP = 0x01, A2_DOWN = 0x02, TO_A1 = 0x80;

// The second term breaks the period of 256 that i * 7 alone has: pattern(0) is 0 and pattern(256)
// is 1, so a move that is 256 bytes off fails.
u8 pattern(u32 i) { return u8(i * 7 + i / 251); }

struct IocsDma : IocsMachine {
  void SetUp() override {
    IocsMachine::SetUp();
    for (u32 i = 0; i < BIG; ++i) {
      poke8(SRC + i, pattern(i));
      poke8(DST + i, FILL);
    }
  }
  ::testing::AssertionResult holds(u32 at, u32 from, u32 count) const {
    for (u32 i = 0; i < count; ++i)
      if (peek8(at + i) != pattern(from + i))
        return ::testing::AssertionFailure() << "byte " << i << " at " << std::hex << at + i;
    return ::testing::AssertionSuccess();
  }
};

TEST_F(IocsDma, BlockMovesCountAsTheModeSays) {
  constexpr u32 OVERLAP = 0x58000;
  // Two equal areas, as each overlapping move overwrites its own source.
  for (u32 i = 0; i < 100; ++i) poke8(OVERLAP + i, pattern(i));
  for (u32 i = 0; i < 100; ++i) poke8(OVERLAP + 0x200 + i, pattern(i));
  // Counting down, a1 and a2 name the last bytes, so 100 bytes to DST + 0x10FF start at DST +
  // 0x109C. In the overlapping move down, byte 99 goes to 100 first, and each byte is read before
  // it is overwritten. Going up, byte 0 lands on byte 1, which is read next, and so spreads over
  // the whole area. Code 3 sets up and down at once and is refused.
  check({
      {"a1 to a2, both up", 0x8A, {{D1, A1_UP | A2_UP}, {A1, SRC}, {A2, DST}, {D2, 300}}, {{D0, 0}}},
      {"a2 to a1", 0x8A, {{D1, TO_A1 | A1_UP | A2_UP}, {A1, DST + 0x400}, {A2, SRC + 10}, {D2, 50}}, {{D0, 0}}},
      {"odd addresses on both sides", 0x8A, {{D1, A1_UP | A2_UP}, {A1, SRC + 3}, {A2, DST + 0x801}, {D2, 77}}, {{D0, 0}}},
      {"a1 fixed: one byte over the area", 0x8A, {{D1, A2_UP}, {A1, SRC + 5}, {A2, DST + 0xC00}, {D2, 16}}, {{D0, 0}}},
      {"both down from the last bytes", 0x8A, {{D1, A1_DOWN | A2_DOWN}, {A1, SRC + 99}, {A2, DST + 0x10FF}, {D2, 100}}, {{D0, 0}}},
      {"overlapping, one up, counting down: moves", 0x8A, {{D1, A1_DOWN | A2_DOWN}, {A1, OVERLAP + 99}, {A2, OVERLAP + 100}, {D2, 100}}, {{D0, 0}}},
      {"overlapping, one up, counting up: repeats the first byte", 0x8A, {{D1, A1_UP | A2_UP}, {A1, OVERLAP + 0x200}, {A2, OVERLAP + 0x201}, {D2, 100}}, {{D0, 0}}},
      {"past 64 KB", 0x8A, {{D1, A1_UP | A2_UP}, {A1, SRC}, {A2, DST + 0x2000}, {D2, BIG - 0x2000}}, {{D0, 0}}},
      {"no bytes", 0x8A, {{D1, A1_UP | A2_UP}, {A1, SRC}, {A2, DST}, {D2, 0}}, {{D0, 0}}},
      {"a counting code of 3", 0x8A, {{D1, 0x0C | A2_UP}, {A1, SRC}, {A2, DST}, {D2, 1}}, {{D0, FAIL}}},
      {"mode bits beyond the documented ones", 0x8A, {{D1, 0x100 | A1_UP | A2_UP}, {A1, SRC}, {A2, DST}, {D2, 1}}, {{D0, FAIL}}},
      {"_DMAMODE: idle", 0x8D, {}, {{D0, 0}}},
  });
  EXPECT_TRUE(holds(DST, 0, 300));
  EXPECT_TRUE(holds(DST + 0x400, 10, 50)) << "a2 to a1";
  EXPECT_TRUE(holds(SRC + 10, 10, 50)) << "its source stays";
  EXPECT_TRUE(holds(DST + 0x801, 3, 77));
  EXPECT_EQ(peek8(DST + 0x801 + 77), FILL) << "nothing past the count";
  for (u32 i = 0; i < 16; ++i) ASSERT_EQ(peek8(DST + 0xC00 + i), pattern(5)) << i;
  EXPECT_TRUE(holds(DST + 0x1000 + 0x100 - 100, 0, 100));
  EXPECT_EQ(peek8(DST + 0x1000 + 0x100 - 101), FILL) << "nothing before the first byte";
  EXPECT_TRUE(holds(OVERLAP + 1, 0, 100)) << "the area moved up by one";
  // 101 bytes: the untouched first one and the 100 written.
  for (u32 i = 0; i < 101; ++i) ASSERT_EQ(peek8(OVERLAP + 0x200 + i), pattern(0)) << i;
  EXPECT_TRUE(holds(DST + 0x2000, 0, BIG - 0x2000));
  EXPECT_EQ(peek8(DMA2MOD), 0);
}

TEST_F(IocsDma, ChainsGatherIntoOneArea) {
  // Array: three entries of address and byte count. Linked: two, the last with no next.
  const u32 array = TABLE, linked = TABLE + 0x100;
  // The single byte makes the next piece start at an odd address in the destination, DST + 11.
  const u32 pieces[3][2] = {{SRC + 1000, 10}, {SRC + 3, 1}, {SRC + 5001, 300}};
  for (u32 n = 0; n < 3; ++n) {
    // An entry takes six bytes, a 32-bit address and a 16-bit count, so entry 2 lies at 12.
    poke32(array + 6 * n, pieces[n][0]);
    poke16(array + 6 * n + 4, u16(pieces[n][1]));
  }
  poke32(linked, SRC + 20);
  poke16(linked + 4, 5);
  // The entries lie 0x20 apart though each is ten bytes long, so the second is found only by its
  // link.
  poke32(linked + 6, linked + 0x20);
  poke32(linked + 0x20, SRC + 40);
  poke16(linked + 0x24, 7);
  poke32(linked + 0x26, 0);
  // The third row turns the move round: ten bytes of fill from DST + 0x2000 go over the first
  // piece at SRC + 1000. The last row expects the channel idle even after the odd table's error.
  check({
      {"_DMAMOV_A: three entries", 0x8B, {{D1, A1_UP | A2_UP}, {A1, array}, {A2, DST}, {D2, 3}}, {{D0, 0}}},
      {"_DMAMOV_L: two entries", 0x8C, {{D1, A1_UP | A2_UP}, {A1, linked}, {A2, DST + 0x1000}}, {{D0, 0}}},
      {"_DMAMOV_A back into the pieces' places", 0x8B, {{D1, TO_A1 | A1_UP | A2_UP}, {A1, array}, {A2, DST + 0x2000}, {D2, 1}}, {{D0, 0}}},
      {"_DMAMOV_A of no entries", 0x8B, {{D1, A1_UP | A2_UP}, {A1, array}, {A2, DST}, {D2, 0}}, {{D0, 0}}},
      {"_DMAMOV_A from an odd table", 0x8B, {{D1, A1_UP | A2_UP}, {A1, array + 1}, {A2, DST + 0x3000}, {D2, 1}}, {}, false},
      {"_DMAMODE: idle", 0x8D, {}, {{D0, 0}}},
  });
  u32 at = DST;
  // holds() compares with pattern(), not with memory at SRC, so the fill now lying over the first
  // piece does not matter here.
  for (const auto& piece : pieces) {
    EXPECT_TRUE(holds(at, piece[0] - SRC, piece[1]));
    at += piece[1];
  }
  EXPECT_EQ(peek8(at), FILL);
  EXPECT_TRUE(holds(DST + 0x1000, 20, 5));
  EXPECT_TRUE(holds(DST + 0x1005, 40, 7));
  EXPECT_EQ(peek8(DST + 0x100C), FILL);
  for (u32 i = 0; i < 10; ++i) ASSERT_EQ(peek8(SRC + 1000 + i), FILL) << "the first piece, from the fill at a2";
  EXPECT_NE(out(4, D0), 0u) << "the controller's address error";
  EXPECT_EQ(peek8(DST + 0x3000), FILL);
}

}  // namespace
