// The keyboard through IOCS calls: key codes for what is typed with the shift keys and input
// modes, the key-down bits and shift state in the work area, the 64-word buffer, the LEDs and
// the repeat of a held key.

#include "console_fixture.h"

namespace console_test {
namespace {

// Raw scan codes are fed to the emulated keyboard, the machine runs until the ROM has noticed
// them, and the results of IOCS calls are compared with the work area. press and release wait on
// the key-down bit, so a later call sees the key already handled. Set-up empties the buffer with
// KEY_INIT. After that a queued key stays until B_KEYINP takes it, so a test has to read keys in
// the order it typed them.
constexpr u32 TICKS = 0x0D32;
constexpr u32 BITSNS = 0x0800, LEDSNS = 0x0810, SFTSNS = 0x0811, BUFCNT = 0x0812;
constexpr u8 B_KEYINP = 0x00, B_KEYSNS = 0x01, B_SFTSNS = 0x02, KEY_INIT = 0x03, BITSNS_CALL = 0x04, SKEYSET = 0x05,
             LEDCTRL = 0x06, KEYDLY = 0x08, KEYREP = 0x09, LEDMOD = 0x0D;
constexpr u8 SHIFT = 0x70, CTRL = 0x71, OPT2 = 0x73, KANA = 0x5A, CAPS = 0x5D;

struct Keyboard : ConsoleMachine {
  void SetUp() override {
    ConsoleMachine::SetUp();
    ASSERT_EQ(call_d0(KEY_INIT), 0u);
  }
  // One bit per key: the scan code divided by 8 gives the byte and the remainder the bit, so 0x1E
  // (30) is bit 6 of byte 3.
  bool down(u8 scan) const { return peek8(BITSNS + scan / 8) >> (scan % 8) & 1; }
  void press(u8 scan) {
    keyboard_change(m->keyboard, scan);
    EXPECT_TRUE(run_until([&] { return down(scan); }, 50)) << "key " << int(scan) << " arrives";
  }
  void release(u8 scan) {
    // Bit 7 marks a release, so 0x1E goes up as 0x9E. Scan codes passed in must therefore stay
    // below 0x80.
    keyboard_change(m->keyboard, u8(scan | 0x80));
    EXPECT_TRUE(run_until([&] { return !down(scan); }, 50)) << "key " << int(scan) << " leaves";
  }
  // The held keys go down first and come up last, so they are in force when scan arrives.
  void type(std::initializer_list<u8> held, u8 scan) {
    for (u8 k : held) press(k);
    press(scan);
    release(scan);
    for (u8 k : held) release(k);
  }
};

TEST_F(Keyboard, KeysGiveTheirCodesWithShiftCtrlCapsAndKana) {
  const struct {
    const char* name;
    std::initializer_list<u8> held;
    u8 scan;
    // Scan code in the high byte, character in the low one: 0x1E with 'a' (0x61) is 0x1E61. A key
    // without a character has a low byte of 0.
    u16 code;
  } cases[] = {
      {"a", {}, 0x1E, 0x1E61},
      {"shift a", {SHIFT}, 0x1E, 0x1E41},
      {"ctrl a", {CTRL}, 0x1E, 0x1E01},
      {"ctrl c", {CTRL}, 0x2C, 0x2C03},
      {"1", {}, 0x02, 0x0231},
      {"shift 1", {SHIFT}, 0x02, 0x0221},
      {"return", {}, 0x1D, 0x1D0D},
      {"esc", {}, 0x01, 0x011B},
      {"backspace", {}, 0x0F, 0x0F08},
      {"keypad enter", {}, 0x4E, 0x4E0D},
      {"keypad 7", {}, 0x43, 0x4337},
      {"f1 has no character", {}, 0x63, 0x6300},
      {"up has no character", {}, 0x3C, 0x3C00},
      {"del has no character", {}, 0x37, 0x3700},
      {"shift f1", {SHIFT}, 0x63, 0x6300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    type(c.held, c.scan);
    // Sensing leaves the key in place and B_KEYINP removes it. The closing zero shows that the
    // shift keys queued nothing and that the next case starts with an empty buffer.
    EXPECT_EQ(call_d0(B_KEYSNS), c.code) << "sensed";
    EXPECT_EQ(peek16(BUFCNT), 1) << "and left in the buffer";
    EXPECT_EQ(call_d0(B_KEYINP), c.code);
    EXPECT_EQ(call_d0(B_KEYSNS), 0u);
  }
  // The mode keys switch their LED and give no code themselves.
  type({}, CAPS);
  // Bit 3, because CAPS is three scan codes after KANA, which has bit 0.
  EXPECT_EQ(peek8(LEDSNS), 0x08);
  type({}, 0x1E);
  type({SHIFT}, 0x1E);
  EXPECT_EQ(call_d0(B_KEYINP), 0x1E41u) << "caps a";
  EXPECT_EQ(call_d0(B_KEYINP), 0x1E61u) << "caps shift a";
  // A second press turns CAPS off again, so KANA is tried alone.
  type({}, CAPS);
  type({}, KANA);
  type({}, 0x1E);
  type({SHIFT}, 0x2A);
  EXPECT_EQ(call_d0(B_KEYINP), 0x1EC1u) << "kana a: chi";
  EXPECT_EQ(call_d0(B_KEYINP), 0x2AAFu) << "kana shift z: small tsu";
  EXPECT_EQ(call_d0(B_KEYSNS), 0u);
}

TEST_F(Keyboard, TheWorkAreaFollowsTheKeysHeld) {
  press(SHIFT);
  press(CTRL);
  // SHIFT is 0x70, or 112, which is group 14 bit 0; CTRL is bit 1 beside it, so both together read
  // 3.
  EXPECT_EQ(peek8(BITSNS + 14), 0x03);
  EXPECT_EQ(call_d0(BITSNS_CALL, 14), 0x03u);
  EXPECT_EQ(peek8(SFTSNS) & 0x0F, 0x03);
  EXPECT_EQ(call_d0(B_SFTSNS) & 0x0F, 0x03u);
  press(0x3B);
  EXPECT_EQ(call_d0(BITSNS_CALL, 7), 0x08u) << "left arrow, group 7 bit 3";
  release(0x3B);
  release(SHIFT);
  release(CTRL);
  EXPECT_EQ(call_d0(BITSNS_CALL, 14), 0u);
  EXPECT_EQ(call_d0(B_SFTSNS) & 0x0F, 0u);
  EXPECT_EQ(call_d0(BITSNS_CALL, 15), 0xFFFFFFFFu) << "no group 15";
  EXPECT_EQ(call_d0(B_KEYINP), 0x3B00u) << "the arrow was queued once";
}

TEST_F(Keyboard, TheBufferHoldsSixtyFourKeysInOrderAndKeyInitFlushesIt) {
  for (u32 n = 0; n < 64; ++n) EXPECT_EQ(call_d0(SKEYSET, 0x02 + n % 10), 0u) << n;
  EXPECT_EQ(call_d0(SKEYSET, 0x1E), 0xFFFFFFFFu) << "the 65th has no room";
  EXPECT_EQ(peek16(BUFCNT), 64);
  // The first three codes are 0x0231, 0x0332 and 0x0433: scan code and digit rise together, so a
  // key out of order would show.
  for (u32 n = 0; n < 3; ++n) EXPECT_EQ(call_d0(B_KEYINP), u32(0x02 + n) << 8 | ('1' + n));
  EXPECT_EQ(peek16(BUFCNT), 61);
  // Three places are free by now, so this refusal comes from the key and not from a full buffer.
  EXPECT_EQ(call_d0(SKEYSET, 0x70), 0xFFFFFFFFu) << "a modifier gives no key code";
  EXPECT_EQ(call_d0(KEY_INIT), 0u);
  EXPECT_EQ(peek16(BUFCNT), 0);
  EXPECT_EQ(call_d0(B_KEYSNS), 0u);
  // The ring goes on past its end after the flush.
  for (u32 n = 0; n < 100; ++n) {
    // One key in and one out keeps the count at 1 at most, while 100 rounds carry the positions
    // past the end of 64 places wherever they started.
    call_d0(SKEYSET, 0x1E);
    EXPECT_EQ(call_d0(B_KEYINP), 0x1E61u);
  }
}

TEST_F(Keyboard, LedsAreSetOneAtATimeOrTogether) {
  // The rows build on each other: leds is what all the calls so far have left. LEDMOD answers 0 or
  // failure, while LEDCTRL answers the LEDs as they were, so setting 0x60 returns the earlier
  // 0x01. Bit 7 of 0xFF is dropped, leaving 0x7F.
  const struct {
    u8 call;
    u32 d1, d2;
    u32 result;
    u8 leds;
  } cases[] = {
      {LEDMOD, 4, 1, 0, 0x10},           // INS on
      {LEDMOD, 0, 1, 0, 0x11},           // KANA on
      {LEDMOD, 4, 0, 0, 0x01},
      {LEDMOD, 7, 1, 0xFFFFFFFF, 0x01},  // no LED 7
      {LEDCTRL, 0x60, 0, 0x01, 0x60},
      {LEDCTRL, 0xFF, 0, 0x60, 0x7F},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.call) + " " + std::to_string(c.d1));
    EXPECT_EQ(call_d0(c.call, c.d1, c.d2), c.result);
    EXPECT_EQ(peek8(LEDSNS), c.leds);
  }
  EXPECT_EQ(call_d0(B_SFTSNS) >> 8 & 0x7F, 0x7Fu) << "the LEDs in the high byte";
}

TEST_F(Keyboard, WithOpt2AsTvControlItsCombinationsGiveNoKeys) {
  // Call 0x0A gives OPT.2 its TV role and 0x0B takes it away. The same keys are typed both times,
  // so only that setting can account for the difference.
  EXPECT_EQ(call_d0(0x0A), 0u);
  type({OPT2}, 0x1E);
  EXPECT_EQ(call_d0(B_KEYSNS), 0u) << "OPT.2 a went to the TV";
  EXPECT_EQ(call_d0(0x0B), 0u);
  type({OPT2}, 0x1E);
  EXPECT_EQ(call_d0(B_KEYINP), 0x1E61u);
  EXPECT_EQ(call_d0(B_SFTSNS) & 0x08, 0u) << "and OPT.2 is up again";
}

TEST_F(Keyboard, AHeldKeyRepeatsAfterTheDelayAtTheInterval) {
  // Refused values leave the settings alone, which is why the next two calls still return the
  // SRAM's.
  EXPECT_EQ(call_d0(KEYDLY, 16), 0xFFFFFFFFu);
  EXPECT_EQ(call_d0(KEYREP, 16), 0xFFFFFFFFu);
  EXPECT_EQ(call_d0(KEYDLY, 0), m->sram[0x3A]) << "the SRAM's delay before";
  EXPECT_EQ(call_d0(KEYREP, 2), m->sram[0x3B]) << "the SRAM's interval before";
  // 200 ms delay, then every 50 ms, for a program that keeps looking.
  press(0x1E);
  const u32 pressed = peek32(TICKS);
  u32 keys = 0, first_repeat = 0;
  // A tick is 10 ms, so the window is 700 ms. The press gives one key and repeats at 20, 25 and so
  // on to 65 ticks give ten more: 11, with one either way allowed below.
  while (peek32(TICKS) - pressed < 70) {
    if (call_d0(B_KEYSNS) == 0) continue;
    EXPECT_EQ(call_d0(B_KEYINP), 0x1E61u);
    // Key 1 is the press itself, so the second is the first repeat.
    if (++keys == 2) first_repeat = peek32(TICKS) - pressed;
  }
  release(0x1E);
  EXPECT_GE(first_repeat, 20u);
  EXPECT_LE(first_repeat, 23u);
  EXPECT_GE(keys, 10u);
  EXPECT_LE(keys, 12u);
  run_ticks(20);
  EXPECT_EQ(call_d0(B_KEYSNS), 0u) << "the release stops it";
}

}  // namespace
}  // namespace console_test
