// The DMA controller through its registers on the bus, moving data between RAM areas and
// unmapped addresses.

#include <gtest/gtest.h>

#include <cstring>

#include "core/state.h"
#include "machine_fixture.h"

namespace {

// Each channel's registers take 0x40 bytes, so channel 2's CCR, at offset 7, sits at 0xE84000 +
// 0x80 + 7 = 0xE84087.
constexpr u32 DMAC_BASE = 0xE84000;
constexpr u32 SRC = 0x10000;
constexpr u32 DST = 0x20000;
constexpr u32 UNMAPPED = 0x300000;  // above the 2 MB of RAM

// DCR, OCR and SCR values used below.
constexpr u8 PORT_8 = 0x00, PORT_16 = 0x08;
// TO_DEVICE reads at MAR and writes at DAR; TO_MEMORY reads at DAR and writes at MAR.
constexpr u8 TO_DEVICE = 0x00, TO_MEMORY = 0x80;
// The OCR values combine by OR because their fields do not overlap: operand size in bits 4-5,
// chaining in bits 2-3, request mode in bits 0-1.
constexpr u8 BYTES = 0x00, WORDS = 0x10, UNPACKED = 0x30;
constexpr u8 ARRAY_CHAIN = 0x08, LINKED_CHAIN = 0x0C;
constexpr u8 LIMITED_RATE = 0x00, MAX_RATE = 0x01;
// MAR and DAR have separate count fields, and 0x05 steps both upward. The tests that use the
// floppy data port pass 0x04, which steps only MAR and keeps DAR on the port.
constexpr u8 BOTH_UP = 0x05;

// Register helpers go through the bus, so a write has the side effects a program would cause.
// channel() looks straight at the controller's state, which lets a test check counters without
// another bus access.
struct DmacTest : MachineTest {
  u32 at(u32 ch, u32 r) const { return DMAC_BASE + ch * 0x40 + r; }
  void reg(u32 ch, u32 r, u8 v) { bus_write8(m->bus, at(ch, r), v); }
  u8 reg(u32 ch, u32 r) { return bus_read8(m->bus, at(ch, r)); }
  void reg16(u32 ch, u32 r, u16 v) { bus_write16(m->bus, at(ch, r), v); }
  void reg32(u32 ch, u32 r, u32 v) { bus_write32(m->bus, at(ch, r), v); }
  const DmacChannel& channel(u32 ch) const { return m->dmac->channel[ch]; }

  // Leaves CCR, BAR and BTC to the caller. CCR must come last, because setting STR can run the
  // whole transfer inside that write. CSR is not cleared either, so a channel that still shows
  // completion needs that first. The two vectors differ on purpose: for channel 2, an acknowledge
  // returns 0x42 after a normal end and 0x52 after an error.
  void program(u32 ch, u8 dcr, u8 ocr, u8 scr, u32 mar, u32 dar, u16 mtc) {
    reg(ch, DMAC_DCR, dcr);
    reg(ch, DMAC_OCR, ocr);
    reg(ch, DMAC_SCR, scr);
    reg32(ch, DMAC_MAR, mar);
    reg32(ch, DMAC_DAR, dar);
    reg16(ch, DMAC_MTC, mtc);
    reg(ch, DMAC_NIV, 0x40 + u8(ch));
    reg(ch, DMAC_EIV, 0x50 + u8(ch));
  }
  // A word-wide memory-to-memory copy of n words on channel 2.
  void program_copy(u8 ocr_extra, u16 words) { program(2, PORT_16, WORDS | ocr_extra, BOTH_UP, SRC, DST, words); }

  // Byte i is seed + 3i modulo 256, so seed 1 gives 1, 4, 7, 10. Values do not repeat within 256
  // bytes, so a shifted or swapped copy is noticed.
  void fill(u32 address, u32 n, u8 seed) {
    for (u32 i = 0; i < n; ++i) bus_write8(m->bus, address + i, u8(seed + i * 3));
  }
  void clear(u32 address, u32 n) {
    for (u32 i = 0; i < n; ++i) bus_write8(m->bus, address + i, 0);
  }
  // Compares through bus reads, so both ranges must lie in mapped memory.
  bool same(u32 a, u32 b, u32 n) {
    for (u32 i = 0; i < n; ++i)
      if (bus_read8(m->bus, a + i) != bus_read8(m->bus, b + i)) return false;
    return true;
  }
  void put16(u32 address, u16 v) { bus_write16(m->bus, address, v); }
  void put32(u32 address, u32 v) { bus_write32(m->bus, address, v); }
  bool level3() const { return m->cpu->irq->events[3]->id & CPU_IRQ_ASSERT; }
};

TEST_F(DmacTest, MaximumRateCopyCompletesInsideTheStartingWrite) {
  fill(SRC, 64, 1);
  // Two bytes more than the 64 copied, so the word just past the end is known to be zero when it
  // is checked for an overrun.
  clear(DST, 66);
  program_copy(MAX_RATE, 32);
  // There is no dmac_service call here: at maximum rate all 32 words must have moved by the time
  // this write returns.
  reg(2, DMAC_CCR, DMAC_STR | DMAC_INT);
  EXPECT_TRUE(same(SRC, DST, 64));
  EXPECT_EQ(bus_read8(m->bus, DST + 64), 0) << "exactly MTC words";
  EXPECT_EQ(reg(2, DMAC_CSR), DMAC_COC);
  EXPECT_EQ(reg(2, DMAC_CER), 0);
  EXPECT_EQ(channel(2).mtc, 0);
  EXPECT_EQ(channel(2).mar, SRC + 64);
  EXPECT_EQ(channel(2).dar, DST + 64);
  EXPECT_EQ(reg(2, DMAC_CCR) & DMAC_STR, 0) << "the DMAC clears STR when it accepts the start";
  EXPECT_EQ(m->dmac->irq_pending, 1u << 2);
  EXPECT_TRUE(level3());
  // Channel 2 was the only one pending, so taking its normal vector also drops the level 3
  // request.
  EXPECT_EQ(dmac_acknowledge(m->dmac), 0x42);
  EXPECT_FALSE(level3());
}

TEST_F(DmacTest, LimitedRateMovesOneUnitPerTurn) {
  fill(SRC, 8, 9);
  program_copy(LIMITED_RATE, 4);
  // The start moves one of the four words, leaving three; the three service calls below each move
  // one more and the last sets COC.
  reg(2, DMAC_CCR, DMAC_STR);
  EXPECT_EQ(channel(2).mtc, 3) << "the start gives the channel one turn";
  EXPECT_EQ(dmac_service(m->dmac, 2), 1);
  EXPECT_EQ(dmac_service(m->dmac, 2), 1);
  EXPECT_EQ(dmac_service(m->dmac, 2), 1);
  EXPECT_EQ(reg(2, DMAC_CSR), DMAC_COC);
  EXPECT_EQ(dmac_service(m->dmac, 2), 0) << "a completed channel moves nothing";
  EXPECT_TRUE(same(SRC, DST, 8));
  EXPECT_EQ(m->dmac->irq_pending, 0u) << "no interrupt without CCR.INT";
}

TEST_F(DmacTest, StartChecksGiveTheirErrorCodes) {
  struct Case {
    const char* what;
    u8 ocr;
    u16 mtc;
    u16 btc;
    u8 cer;
  };
  // The chain table at SRC: one entry with a count of 0.
  put32(SRC, DST);
  // An entry is a long address followed by a word count at offset 4. The link at offset 6 is read
  // only in linked chaining; array chaining expects the next entry there.
  put16(SRC + 4, 0);
  put32(SRC + 6, 0);
  // Two cases fail on the channel's own counters and two on the count found in the table. The
  // linked case leaves BTC at 0 and still reports the entry's count, since BTC is checked for
  // array chaining only.
  const Case cases[] = {
      {"no chaining, MTC 0", MAX_RATE, 0, 0, DMAC_MTC_COUNT_ERROR},
      {"array chaining, BTC 0", MAX_RATE | ARRAY_CHAIN, 5, 0, DMAC_BTC_COUNT_ERROR},
      {"array entry with count 0", MAX_RATE | ARRAY_CHAIN, 5, 1, DMAC_MTC_COUNT_ERROR},
      {"linked entry with count 0", MAX_RATE | LINKED_CHAIN, 5, 0, DMAC_MTC_COUNT_ERROR},
  };
  for (const Case& c : cases) {
    // Each case ends with COC set, and a start on top of COC is a timing error, which would hide
    // the code the next case expects.
    dmac_reset(m->dmac);
    program(2, PORT_16, WORDS | c.ocr, BOTH_UP, 0, 0, c.mtc);
    reg32(2, DMAC_BAR, SRC);
    reg16(2, DMAC_BTC, c.btc);
    reg(2, DMAC_CCR, DMAC_STR | DMAC_INT);
    EXPECT_EQ(reg(2, DMAC_CER), c.cer) << c.what;
    EXPECT_EQ(reg(2, DMAC_CSR), DMAC_COC | DMAC_ERR) << c.what;
    EXPECT_EQ(reg(2, DMAC_CCR) & DMAC_STR, 0) << c.what;
    EXPECT_EQ(dmac_acknowledge(m->dmac), 0x52) << c.what << ": the error vector";
  }
}

TEST_F(DmacTest, StartingAChannelThatStillShowsCompletionIsATimingError) {
  fill(SRC, 4, 1);
  program_copy(MAX_RATE, 2);
  reg(2, DMAC_CCR, DMAC_STR);
  ASSERT_EQ(reg(2, DMAC_CSR), DMAC_COC);
  // New contents make SRC differ from what the first copy left in DST; without this, the
  // comparison could not tell a refused start from one that ran.
  fill(SRC, 4, 50);
  // The first copy left MAR and DAR 4 bytes further on and MTC at 0. All three are set again so
  // that the leftover COC is the only reason to refuse the start.
  reg32(2, DMAC_MAR, SRC);
  reg32(2, DMAC_DAR, DST);
  reg16(2, DMAC_MTC, 2);
  reg(2, DMAC_CCR, DMAC_STR);
  EXPECT_EQ(reg(2, DMAC_CER), DMAC_TIMING_ERROR);
  EXPECT_EQ(reg(2, DMAC_CSR), DMAC_COC | DMAC_ERR);
  EXPECT_EQ(channel(2).mtc, 2) << "no data moved";
  EXPECT_FALSE(same(SRC, DST, 4));
  // Clearing CSR first lets the next start through.
  reg(2, DMAC_CSR, 0xFF);
  reg(2, DMAC_CCR, DMAC_STR);
  EXPECT_EQ(reg(2, DMAC_CSR), DMAC_COC);
  EXPECT_TRUE(same(SRC, DST, 4));
}

TEST_F(DmacTest, CsrWritesClearFlagsButNeverActive) {
  program(0, PORT_8, TO_MEMORY | BYTES | 0x02, 0x04, DST, 0xE94003, 16);
  reg(0, DMAC_CCR, DMAC_STR);  // the floppy controller asks for nothing, so the channel waits
  ASSERT_EQ(reg(0, DMAC_CSR), DMAC_ACT);
  // The flags are set directly in the register array because a bus write to CSR can only clear
  // them.
  m->dmac->channel[0].reg[DMAC_CSR] |= DMAC_COC | DMAC_BLOCK_DONE | DMAC_NDT | DMAC_ERR | DMAC_PCS;
  reg(0, DMAC_CSR, 0xFF);
  // Writing ones clears COC, the block, NDT and ERR flags. PCS survives as well as ACT.
  EXPECT_EQ(reg(0, DMAC_CSR), DMAC_ACT | DMAC_PCS);
  reg(0, DMAC_CER, 0x1F);
  EXPECT_EQ(reg(0, DMAC_CER), 0) << "CER is read-only";
}

TEST_F(DmacTest, SoftwareAbort) {
  program(0, PORT_8, TO_MEMORY | BYTES | 0x02, 0x04, DST, 0xE94003, 16);
  // Puts COC on a channel that is not running, to separate SAB on an idle channel from SAB on an
  // active one further down.
  m->dmac->channel[0].reg[DMAC_CSR] = DMAC_COC;
  reg(0, DMAC_CCR, DMAC_SAB);
  EXPECT_EQ(reg(0, DMAC_CSR), 0) << "on an idle channel SAB only clears COC";
  EXPECT_EQ(reg(0, DMAC_CER), 0);
  reg(0, DMAC_CCR, DMAC_STR | DMAC_INT);
  ASSERT_EQ(reg(0, DMAC_CSR), DMAC_ACT);
  // The same bit on a running channel ends it with an error, so the interrupt uses channel 0's
  // error vector, 0x50 + 0.
  reg(0, DMAC_CCR, DMAC_SAB | DMAC_INT);
  EXPECT_EQ(reg(0, DMAC_CSR), DMAC_COC | DMAC_ERR);
  EXPECT_EQ(reg(0, DMAC_CER), DMAC_SOFTWARE_ABORT);
  EXPECT_EQ(reg(0, DMAC_CCR), DMAC_INT) << "SAB is never stored";
  EXPECT_EQ(dmac_acknowledge(m->dmac), 0x50);
}

TEST_F(DmacTest, HaltThenResumeSkipsTheStartChecks) {
  fill(SRC, 8, 7);
  program_copy(LIMITED_RATE | ARRAY_CHAIN, 0);  // a start would fail: BTC 0
  // Marks the channel as running without passing a start. The array chaining with BTC 0 then acts
  // as a trap: if resuming repeated the start checks, CER would show a count error.
  m->dmac->channel[2].reg[DMAC_CSR] = DMAC_ACT;
  reg16(2, DMAC_MTC, 4);
  // STR stays set while HLT is on, because no start has been accepted yet; compare the ordinary
  // start, which clears it.
  reg(2, DMAC_CCR, DMAC_STR | DMAC_HLT);
  EXPECT_EQ(reg(2, DMAC_CCR), DMAC_STR | DMAC_HLT);
  EXPECT_EQ(channel(2).mtc, 4) << "nothing starts while halted";
  EXPECT_EQ(dmac_service(m->dmac, 2), 0) << "a halted channel is skipped";
  // Dropping HLT gives the channel a turn within this write: one word moves, so MTC goes from 4 to
  // 3 and MAR up by 2.
  reg(2, DMAC_CCR, DMAC_STR);
  EXPECT_EQ(reg(2, DMAC_CER), 0);
  EXPECT_EQ(reg(2, DMAC_CSR), DMAC_ACT);
  EXPECT_EQ(channel(2).mtc, 3) << "resumed at once, no chain entry loaded";
  EXPECT_EQ(channel(2).mar, SRC + 2);
  reg(2, DMAC_CCR, 0);
  EXPECT_EQ(reg(2, DMAC_CCR) & DMAC_STR, DMAC_STR) << "writing STR = 0 never clears it";
}

TEST_F(DmacTest, GeneralControlRegisterExistsOnlyInChannel3) {
  for (u32 ch = 0; ch < 3; ++ch) {
    reg(ch, DMAC_GCR, 0x0B);
    EXPECT_EQ(reg(ch, DMAC_GCR), 0) << ch;
  }
  // This is offset 0x3F of channel 3: 0xE84000 + 3 * 0x40 + 0x3F.
  bus_write8(m->bus, 0xE840FF, 0x0B);
  EXPECT_EQ(bus_read8(m->bus, 0xE840FF), 0x0B);
  EXPECT_EQ(bus_read8(m->bus, 0xE85FFF), 0x0B) << "the 256-byte block repeats through the page";
}

TEST_F(DmacTest, AddressAndCounterRegistersReadBackByteByByte) {
  // Every byte of the value is different, so the single-byte reads below prove the big-endian
  // order: offset 0 holds 0x12 and offset 1 holds 0x34.
  reg32(1, DMAC_MAR, 0x12345678);
  reg32(1, DMAC_DAR, 0x9ABCDEF0);
  reg32(1, DMAC_BAR, 0x0F1E2D3C);
  reg16(1, DMAC_MTC, 0xA55A);
  reg16(1, DMAC_BTC, 0x0102);
  EXPECT_EQ(channel(1).mar, 0x12345678u) << "all 32 bits kept";
  EXPECT_EQ(channel(1).dar, 0x9ABCDEF0u);
  EXPECT_EQ(channel(1).bar, 0x0F1E2D3Cu);
  EXPECT_EQ(channel(1).mtc, 0xA55A);
  EXPECT_EQ(channel(1).btc, 0x0102);
  EXPECT_EQ(reg(1, DMAC_MAR + 1), 0x34);
  EXPECT_EQ(reg(1, DMAC_DAR + 3), 0xF0);
  EXPECT_EQ(reg(1, DMAC_BAR), 0x0F);
  EXPECT_EQ(reg(1, DMAC_MTC + 1), 0x5A);
  EXPECT_EQ(reg(1, DMAC_BTC), 0x01);
  reg(1, 0x2D, 0x03);  // CPR: stored only
  EXPECT_EQ(reg(1, 0x2D), 0x03);
}

TEST_F(DmacTest, PortSizeAndOperandSizeShapeEachUnit) {
  struct Case {
    // MTC counts operands, not bytes. An 8-bit port occupies every other address, so DAR moves
    // twice as far as MAR: four words are 8 bytes of memory but 16 bytes of device address. On a
    // 16-bit port both move equally.
    const char* what;
    u8 dcr, size;
    u32 dar_after, mar_after;
    u32 dst_bytes[4];  // where the first source bytes land, relative to DST
  };
  const Case cases[] = {
      {"8-bit port bytes", PORT_8, BYTES, DST + 8, SRC + 4, {0, 2, 4, 6}},
      {"8-bit port words", PORT_8, WORDS, DST + 16, SRC + 8, {0, 2, 4, 6}},
      {"16-bit port bytes", PORT_16, BYTES, DST + 4, SRC + 4, {0, 1, 2, 3}},
      {"16-bit port words", PORT_16, WORDS, DST + 8, SRC + 8, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    fill(SRC, 16, 0x21);
    clear(DST, 32);
    program(2, c.dcr, TO_DEVICE | c.size | MAX_RATE, BOTH_UP, SRC, DST, 4);
    // There is no controller reset between these cases, so the COC left by the previous one must
    // be cleared or the start would be refused.
    reg(2, DMAC_CSR, 0xFF);
    reg(2, DMAC_CCR, DMAC_STR);
    EXPECT_EQ(channel(2).dar, c.dar_after) << c.what;
    EXPECT_EQ(channel(2).mar, c.mar_after) << c.what;
    for (u32 i = 0; i < 4; ++i)
      EXPECT_EQ(bus_read8(m->bus, DST + c.dst_bytes[i]), bus_read8(m->bus, SRC + i)) << c.what << " byte " << i;
  }
}

TEST_F(DmacTest, UnpackedOperandsOnA16BitPortAreAConfigurationError) {
  fill(SRC, 8, 3);
  clear(DST, 8);
  program(2, PORT_16, UNPACKED | MAX_RATE, BOTH_UP, SRC, DST, 5);
  reg(2, DMAC_CCR, DMAC_STR | DMAC_INT);
  EXPECT_EQ(reg(2, DMAC_CSR), DMAC_COC | DMAC_ERR) << "refused: ended with an error";
  EXPECT_EQ(reg(2, DMAC_CER), DMAC_CONFIGURATION_ERROR);
  EXPECT_EQ(channel(2).mtc, 5) << "nothing counted";
  EXPECT_EQ(bus_read8(m->bus, DST), 0);
  EXPECT_EQ(dmac_acknowledge(m->dmac), 0x52) << "the error vector";

  // Made undefined while running: the next turn refuses it too.
  reg(2, DMAC_CSR, 0xFF);
  program(2, PORT_16, WORDS | LIMITED_RATE, BOTH_UP, SRC, DST, 5);
  reg(2, DMAC_CCR, DMAC_STR);
  ASSERT_EQ(channel(2).mtc, 4);
  // The start was valid and moved one word. The setting is checked again on each turn, so the next
  // one ends the channel with MTC still at 4.
  reg(2, DMAC_OCR, UNPACKED | LIMITED_RATE);
  EXPECT_EQ(dmac_service(m->dmac, 2), 0);
  EXPECT_EQ(reg(2, DMAC_CSR), DMAC_COC | DMAC_ERR);
  EXPECT_EQ(reg(2, DMAC_CER), DMAC_CONFIGURATION_ERROR);
  EXPECT_EQ(channel(2).mtc, 4);
}

// A device that asks for a given number of transfers.
struct CountedRequest {
  u32 left;
  // A static function, so it can be stored as a plain callback with its state passed through user.
  // Each yes uses up one transfer, so asking is not free of side effects.
  static int ask(void* user, u32) {
    auto* r = static_cast<CountedRequest*>(user);
    if (!r->left) return 0;
    --r->left;
    return 1;
  }
};

TEST_F(DmacTest, RequestMode3AutoRequestsOnlyTheFirstUnit) {
  fill(SRC, 8, 5);
  clear(DST, 8);
  // The device begins with nothing to give, which shows that the first byte moves without asking
  // it.
  CountedRequest device{0};
  m->dmac->request[2] = CountedRequest::ask;
  m->dmac->request_user[2] = &device;
  program(2, PORT_16, BYTES | 0x03, BOTH_UP, SRC, DST, 4);
  reg(2, DMAC_CCR, DMAC_STR);
  EXPECT_EQ(channel(2).mtc, 3) << "the start moves the first byte unasked";
  EXPECT_EQ(dmac_service(m->dmac, 2), 0) << "later bytes wait for the device";
  EXPECT_EQ(channel(2).mtc, 3);
  // Two requests allow exactly two bytes, taking MTC from 3 to 1; the third service call finds the
  // device empty and moves nothing.
  device.left = 2;
  EXPECT_EQ(dmac_service(m->dmac, 2), 1);
  EXPECT_EQ(dmac_service(m->dmac, 2), 1);
  EXPECT_EQ(dmac_service(m->dmac, 2), 0);
  EXPECT_EQ(channel(2).mtc, 1);
  device.left = 1;
  EXPECT_EQ(dmac_service(m->dmac, 2), 1);
  EXPECT_EQ(reg(2, DMAC_CSR), DMAC_COC);
  EXPECT_TRUE(same(SRC, DST, 4));
  EXPECT_EQ(bus_read8(m->bus, DST + 4), 0);
}

TEST_F(DmacTest, BusErrorsNameTheFailingSide) {
  struct Case {
    const char* what;
    u8 dir;
    u32 mar, dar;
    u8 cer;
  };
  // The error code follows the register whose address failed, not whether the access was a read or
  // a write: a bad MAR is a memory error in both directions, a bad DAR a device error.
  const Case cases[] = {
      {"memory read", TO_DEVICE, UNMAPPED, DST, DMAC_MEMORY_BUS_ERROR},
      {"device write", TO_DEVICE, SRC, UNMAPPED, DMAC_DEVICE_BUS_ERROR},
      {"device read", TO_MEMORY, DST, UNMAPPED, DMAC_DEVICE_BUS_ERROR},
      {"memory write", TO_MEMORY, UNMAPPED, SRC, DMAC_MEMORY_BUS_ERROR},
  };
  for (const Case& c : cases) {
    dmac_reset(m->dmac);
    fill(SRC, 4, 1);
    // A marker in DST, which is the destination in both failed-read cases. It must survive all
    // four.
    bus_write8(m->bus, DST, 0x77);
    program(2, PORT_16, c.dir | BYTES | MAX_RATE, BOTH_UP, c.mar, c.dar, 3);
    reg(2, DMAC_CCR, DMAC_STR | DMAC_INT);
    EXPECT_EQ(reg(2, DMAC_CER), c.cer) << c.what;
    EXPECT_EQ(reg(2, DMAC_CSR), DMAC_COC | DMAC_ERR) << c.what;
    EXPECT_EQ(channel(2).mtc, 3) << c.what << ": the failed unit does not count";
    EXPECT_EQ(channel(2).mar, c.mar + 1) << c.what << ": MAR points past the failed unit";
    EXPECT_EQ(channel(2).dar, c.dar + 1) << c.what;
    EXPECT_EQ(bus_read8(m->bus, DST), 0x77) << c.what << ": a failed read writes nothing";
    EXPECT_EQ(m->dmac->busy, 0u);
    EXPECT_EQ(dmac_acknowledge(m->dmac), 0x52) << c.what;
  }
}

// Word and long operands at odd addresses: refused before the unit moves, with the code of the
// register that holds the address; every other combination moves.
TEST_F(DmacTest, OddAddressesForWordOperandsAreAddressErrors) {
  struct Case {
    const char* what;
    u8 dcr, size;
    u32 mar, dar;
    u8 cer;
  };
  // An 8-bit port takes one byte at a time, so an odd device address is fine there even for words.
  // Word and long operands need an even MAR on either port size, and MAR is checked before DAR. A
  // cer of 0 means the transfer must complete.
  const Case cases[] = {
      {"words at an odd memory address", PORT_16, WORDS, SRC + 1, DST, DMAC_MEMORY_ADDRESS_ERROR},
      {"longs at an odd memory address", PORT_16, 0x20, SRC + 1, DST, DMAC_MEMORY_ADDRESS_ERROR},
      {"words at an odd memory address, 8-bit port", PORT_8, WORDS, SRC + 1, DST, DMAC_MEMORY_ADDRESS_ERROR},
      {"words at an odd 16-bit device address", PORT_16, WORDS, SRC, DST + 1, DMAC_DEVICE_ADDRESS_ERROR},
      {"both odd: memory first", PORT_16, WORDS, SRC + 1, DST + 1, DMAC_MEMORY_ADDRESS_ERROR},
      {"words at an odd 8-bit device address", PORT_8, WORDS, SRC, DST + 1, 0},
      {"bytes at odd addresses", PORT_16, BYTES, SRC + 1, DST + 1, 0},
      {"unpacked bytes at odd addresses", PORT_8, UNPACKED, SRC + 1, DST + 1, 0},
  };
  for (const Case& c : cases) {
    dmac_reset(m->dmac);
    fill(SRC, 16, 0x41);
    clear(DST, 32);
    program(2, c.dcr, TO_DEVICE | c.size | MAX_RATE, BOTH_UP, c.mar, c.dar, 2);
    reg(2, DMAC_CCR, DMAC_STR | DMAC_INT);
    EXPECT_EQ(reg(2, DMAC_CER), c.cer) << c.what;
    if (c.cer) {
      EXPECT_EQ(reg(2, DMAC_CSR), DMAC_COC | DMAC_ERR) << c.what;
      EXPECT_EQ(channel(2).mtc, 2) << c.what << ": nothing counted";
      // Unlike a bus error, which leaves MAR past the failed unit, an address error leaves it
      // where it was.
      EXPECT_EQ(channel(2).mar, c.mar) << c.what;
      for (u32 i = 0; i < 32; ++i) EXPECT_EQ(bus_read8(m->bus, DST + i), 0) << c.what << ": nothing moved";
      EXPECT_EQ(dmac_acknowledge(m->dmac), 0x52) << c.what << ": the error vector";
    } else {
      EXPECT_EQ(reg(2, DMAC_CSR), DMAC_COC) << c.what;
      EXPECT_EQ(channel(2).mtc, 0) << c.what;
    }
  }
}

// A chain entry is read as a long and a word: an odd BAR is refused before the table is read.
TEST_F(DmacTest, AChainTableAtAnOddAddressIsABaseAddressError) {
  program(2, PORT_16, WORDS | ARRAY_CHAIN | MAX_RATE, BOTH_UP, 0, DST, 0);
  reg32(2, DMAC_BAR, 0x30001);
  // A count of 1 gets past the BTC check, so that the odd table address is what stops the start.
  reg16(2, DMAC_BTC, 1);
  reg(2, DMAC_CCR, DMAC_STR | DMAC_INT);
  EXPECT_EQ(reg(2, DMAC_CER), DMAC_BASE_ADDRESS_ERROR);
  EXPECT_EQ(reg(2, DMAC_CSR), DMAC_COC | DMAC_ERR);
  // BAR has not advanced, so no entry was taken from the table.
  EXPECT_EQ(channel(2).bar, 0x30001u);
}

// Chain-mode field 01 is undefined: the start is refused, not run as a plain transfer.
TEST_F(DmacTest, ChainModeFieldOneIsAConfigurationError) {
  fill(SRC, 4, 5);
  clear(DST, 4);
  // The chaining field is bits 2-3 of OCR: 0x04 is 01, while 0x08 and 0x0C are the two valid chain
  // modes. The rest of the setup is a valid two-word copy.
  program_copy(MAX_RATE | 0x04, 2);
  reg(2, DMAC_CCR, DMAC_STR | DMAC_INT);
  EXPECT_EQ(reg(2, DMAC_CER), DMAC_CONFIGURATION_ERROR);
  EXPECT_EQ(reg(2, DMAC_CSR), DMAC_COC | DMAC_ERR);
  EXPECT_EQ(channel(2).mtc, 2);
  EXPECT_EQ(bus_read8(m->bus, DST), 0);
  EXPECT_EQ(dmac_acknowledge(m->dmac), 0x52);
}

TEST_F(DmacTest, ArrayChainingRunsEveryEntry) {
  const u32 table = 0x30000;
  // Element 0 is the memory address and element 2 the word count that go into the table.
  const u32 blocks[][3] = {{SRC, DST, 3}, {SRC + 0x100, DST + 0x40, 1}, {SRC + 0x200, DST + 0x80, 2}};
  for (u32 i = 0; i < 3; ++i) {
    fill(blocks[i][0], 2 * blocks[i][2], u8(0x10 * (i + 1)));
    put32(table + 6 * i, blocks[i][0]);
    put16(table + 6 * i + 4, u16(blocks[i][2]));
  }
  // The chain supplies the memory side; the device side runs on from DAR.
  program(2, PORT_16, WORDS | ARRAY_CHAIN | MAX_RATE, BOTH_UP, 0, DST, 0);
  // Entries are packed 6 bytes apart. BAR moves past each one as it is loaded, ending at table +
  // 18, while BTC counts the entries down to 0.
  reg32(2, DMAC_BAR, table);
  reg16(2, DMAC_BTC, 3);
  reg(2, DMAC_CCR, DMAC_STR | DMAC_INT);
  EXPECT_EQ(reg(2, DMAC_CSR), DMAC_COC);
  EXPECT_EQ(channel(2).btc, 0);
  EXPECT_EQ(channel(2).bar, table + 18);
  // The blocks land back to back from DST: 3 words at 0, 1 word at 6 and 2 words at 8.
  EXPECT_TRUE(same(blocks[0][0], DST, 6));
  EXPECT_TRUE(same(blocks[1][0], DST + 6, 2));
  EXPECT_TRUE(same(blocks[2][0], DST + 8, 4));
  EXPECT_EQ(dmac_acknowledge(m->dmac), 0x42);
}

TEST_F(DmacTest, LinkedChainingFollowsTheLinksToZero) {
  // The third entry lies below the second, so only following the links, not walking up through
  // memory, gives the right order.
  const u32 e0 = 0x30000, e1 = 0x30100, e2 = 0x30040;
  const u32 entries[][3] = {{e0, SRC, 2}, {e1, SRC + 0x100, 1}, {e2, SRC + 0x200, 3}};
  const u32 next[] = {e1, e2, 0};
  for (u32 i = 0; i < 3; ++i) {
    fill(entries[i][1], 2 * entries[i][2], u8(0x30 * (i + 1)));
    put32(entries[i][0], entries[i][1]);
    put16(entries[i][0] + 4, u16(entries[i][2]));
    put32(entries[i][0] + 6, next[i]);
  }
  program(2, PORT_16, WORDS | LINKED_CHAIN | MAX_RATE, BOTH_UP, 0, DST, 0);
  // BTC is not set, because the zero link ends this chain. BAR takes each entry's link in turn and
  // so finishes at 0.
  reg32(2, DMAC_BAR, e0);
  reg(2, DMAC_CCR, DMAC_STR | DMAC_INT);
  EXPECT_EQ(reg(2, DMAC_CSR), DMAC_COC);
  EXPECT_EQ(channel(2).bar, 0u);
  EXPECT_TRUE(same(SRC, DST, 4));
  EXPECT_TRUE(same(SRC + 0x100, DST + 4, 2));
  EXPECT_TRUE(same(SRC + 0x200, DST + 6, 6));
}

TEST_F(DmacTest, ALinkIntoUnmappedMemoryIsABaseAddressError) {
  put32(0x30000, SRC);
  put16(0x30004, 2);
  // The first entry is good and its two words move; the failure comes only when the channel
  // follows this link for the second entry.
  put32(0x30006, UNMAPPED);
  program(2, PORT_16, WORDS | LINKED_CHAIN | MAX_RATE, BOTH_UP, 0, DST, 0);
  reg32(2, DMAC_BAR, 0x30000);
  reg(2, DMAC_CCR, DMAC_STR | DMAC_INT);
  EXPECT_EQ(reg(2, DMAC_CER), DMAC_BASE_BUS_ERROR);
  EXPECT_EQ(reg(2, DMAC_CSR), DMAC_COC | DMAC_ERR);
  EXPECT_TRUE(same(SRC, DST, 4)) << "the first block was moved";
}

TEST_F(DmacTest, ContinueModeChainsTheNextBlockWithoutAGap) {
  fill(SRC, 8, 1);
  fill(SRC + 0x100, 8, 90);
  program_copy(LIMITED_RATE, 2);
  reg(2, DMAC_CCR, DMAC_STR | DMAC_INT);
  // In continue mode BAR holds the next block's address and BTC its length. Both must be written
  // before CNT, since CNT with a count of 0 is a timing error.
  reg32(2, DMAC_BAR, SRC + 0x100);
  reg16(2, DMAC_BTC, 3);
  reg(2, DMAC_CCR, DMAC_CNT | DMAC_INT);
  EXPECT_EQ(reg(2, DMAC_CCR), DMAC_CNT | DMAC_INT);
  ASSERT_EQ(dmac_service(m->dmac, 2), 1);  // the first block's last word
  EXPECT_EQ(reg(2, DMAC_CSR), DMAC_ACT | DMAC_BLOCK_DONE);
  // Finishing the first block copies BAR to MAR and BTC to MTC and clears both sources. DAR is not
  // reloaded, so the second block lands at DST + 4, right after the first.
  EXPECT_EQ(channel(2).mar, SRC + 0x100);
  EXPECT_EQ(channel(2).mtc, 3);
  EXPECT_EQ(channel(2).bar, 0u);
  EXPECT_EQ(channel(2).btc, 0);
  EXPECT_EQ(reg(2, DMAC_CCR), DMAC_INT) << "CNT is consumed";
  EXPECT_EQ(dmac_acknowledge(m->dmac), 0x42) << "the block interrupt";
  for (int i = 0; i < 3; ++i) EXPECT_EQ(dmac_service(m->dmac, 2), 1);
  // The block flag from the first block is still set, because only a write to CSR clears it.
  EXPECT_EQ(reg(2, DMAC_CSR), DMAC_COC | DMAC_BLOCK_DONE);
  EXPECT_EQ(dmac_acknowledge(m->dmac), 0x42) << "the completion interrupt";
  EXPECT_TRUE(same(SRC, DST, 4));
  EXPECT_TRUE(same(SRC + 0x100, DST + 4, 6));
}

TEST_F(DmacTest, ContinueGivenWithAMaximumRateStartIsNoTimingError) {
  fill(SRC, 4, 1);
  fill(SRC + 0x100, 4, 40);
  program_copy(MAX_RATE, 2);
  reg32(2, DMAC_BAR, SRC + 0x100);
  reg16(2, DMAC_BTC, 2);
  // Both blocks finish inside this write. CNT must count as given with the start, not be judged
  // afterwards against a channel that already shows COC.
  reg(2, DMAC_CCR, DMAC_STR | DMAC_CNT | DMAC_INT);
  EXPECT_EQ(reg(2, DMAC_CSR), DMAC_COC | DMAC_BLOCK_DONE);
  EXPECT_EQ(reg(2, DMAC_CER), 0);
  EXPECT_TRUE(same(SRC + 0x100, DST + 4, 4));
  EXPECT_EQ(dmac_acknowledge(m->dmac), 0x42);
}

TEST_F(DmacTest, ContinueWithoutACountIsATimingError) {
  reg(2, DMAC_CCR, DMAC_CNT | DMAC_INT);
  EXPECT_EQ(reg(2, DMAC_CER), DMAC_TIMING_ERROR);
  EXPECT_EQ(reg(2, DMAC_CSR), DMAC_COC | DMAC_ERR);
}

TEST_F(DmacTest, AcknowledgeTakesChannelsInTurnAndKeepsLevel3UntilTheLast) {
  reg(0, DMAC_NIV, 0x60);
  reg(2, DMAC_NIV, 0x62);
  // Pending bits are set directly, for channels 0 and 2, so only the order of acknowledgement is
  // exercised.
  m->dmac->irq_pending = 0b0101;
  m->dmac->irq_next = 0;
  EXPECT_EQ(dmac_acknowledge(m->dmac), 0x60);
  // irq_next names the channel just served, not the one after it. The next search starts there,
  // finds channel 0 no longer pending and goes on to 2. With nothing pending, the result is -1 and
  // irq_next stays.
  EXPECT_EQ(m->dmac->irq_next, 0u);
  EXPECT_TRUE(level3()) << "channel 2 still waits";
  EXPECT_EQ(dmac_acknowledge(m->dmac), 0x62);
  EXPECT_EQ(m->dmac->irq_next, 2u);
  EXPECT_FALSE(level3());
  EXPECT_EQ(dmac_acknowledge(m->dmac), -1);
  EXPECT_EQ(m->dmac->irq_next, 2u);
  m->dmac->irq_pending = 0b0101;
  EXPECT_EQ(dmac_acknowledge(m->dmac), 0x62) << "the channel served last is tried first";
}

TEST_F(DmacTest, ResetStopsEveryChannelAndKeepsTheRequestCallbacks) {
  program(0, PORT_8, TO_MEMORY | BYTES | 0x02, 0x04, DST, 0xE94003, 16);
  reg(0, DMAC_CCR, DMAC_STR | DMAC_INT);
  m->dmac->irq_pending = 1;
  machine_reset(m);
  EXPECT_EQ(reg(0, DMAC_CSR), 0);
  EXPECT_EQ(channel(0).mar, 0u);
  EXPECT_EQ(m->dmac->irq_pending, 0u);
  EXPECT_FALSE(level3());
  // The callback is wiring to the floppy controller, not channel state; if a reset dropped it,
  // channel 0 could no longer ask that controller for transfers.
  EXPECT_EQ(m->dmac->request[0], fdc_dma_request);
}

TEST_F(DmacTest, StateRoundTrip) {
  program(1, PORT_16, WORDS | 0x02, BOTH_UP, 0x123456, 0xE96001, 77);
  reg(1, DMAC_CCR, DMAC_STR);
  m->dmac->irq_pending = 0b1010;
  m->dmac->irq_next = 3;
  Dmac saved = *m->dmac;
  MemoryStateStream s;
  memory_state_stream_init(&s);
  dmac_save(m->dmac, &s.stream);
  // Wipes the live state between save and load, so whatever matches the saved copy afterwards must
  // have come from the stream.
  dmac_reset(m->dmac);
  dmac_load(m->dmac, &s.stream);
  EXPECT_FALSE(s.stream.refused);
  EXPECT_EQ(std::memcmp(m->dmac->channel, saved.channel, sizeof saved.channel), 0);
  EXPECT_EQ(m->dmac->irq_pending, 0b1010u);
  EXPECT_EQ(m->dmac->irq_next, 3u);
}

// A program starts a linked chain whose table lies in unmapped memory. The first entry is read by
// the start itself, still the channel's own read: the channel ends with a base bus error, and the
// processor's bus-error handler (which would set D7) never runs.
struct DmacProgramTest : ProgramTest {};

TEST_F(DmacProgramTest, AnUnmappedChainTableAtTheStartIsTheChannelsBusError) {
  constexpr u32 CHANNEL_2 = DMAC_BASE + 2 * 0x40;
  // 0x88 is STR and INT together. The stop instruction masks interrupts up to level 6, so the
  // channel's level 3 request cannot wake the processor and disturb the result.
  load(PROGRAM_START, {
                          0x13FC, 0x0088, 0x00E8, 0x4087,  // move.b #$88,CCR: start, interrupt on
                          0x4E72, 0x2700,                  // stop #$2700
                          0x7E01,                          // bus error handler: moveq #1,d7
                          0x4E72, 0x2700,                  // stop #$2700
                      });
  // Vector 2 is the 68000's bus error. The move takes 8 bytes and the stop 4, which puts the
  // handler at offset 12.
  vector(2, PROGRAM_START + 12);
  // The channel is set up from outside before the program runs, so the CCR write is the
  // processor's only access to the controller.
  bus_write8(m->bus, CHANNEL_2 + DMAC_DCR, PORT_16);
  bus_write8(m->bus, CHANNEL_2 + DMAC_OCR, WORDS | LINKED_CHAIN | MAX_RATE);
  bus_write8(m->bus, CHANNEL_2 + DMAC_SCR, BOTH_UP);
  bus_write32(m->bus, CHANNEL_2 + DMAC_DAR, DST);
  bus_write32(m->bus, CHANNEL_2 + DMAC_BAR, UNMAPPED);
  machine_run_frame(m, 1.0 / 60);
  EXPECT_EQ(d(7), 0u) << "no bus error exception";
  EXPECT_EQ(bus_read8(m->bus, CHANNEL_2 + DMAC_CER), DMAC_BASE_BUS_ERROR);
  EXPECT_EQ(bus_read8(m->bus, CHANNEL_2 + DMAC_CSR), DMAC_COC | DMAC_ERR);
}

}  // namespace
