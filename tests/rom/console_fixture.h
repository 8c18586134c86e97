#pragma once
// The IOCS machine booting the caller instead of the runner: one call at a time, each with the
// registers the test chooses, so that keys can be typed and the screen read between calls.

#include <cstring>
#include <functional>

#include "iocs_fixture.h"

namespace console_test {

constexpr u32 MAILBOX = 0x30000;
constexpr u32 REQUEST = MAILBOX + 0x00;
constexpr u32 CALLS_DONE = MAILBOX + 0x02;
constexpr u32 READY = MAILBOX + 0x04;
constexpr u32 REGS_IN = MAILBOX + 0x08;
constexpr u32 REGS_OUT = MAILBOX + 0x48;
constexpr u16 READY_MARK = 0xA55A;
// Memory the tests own for strings, patterns and buffers.
constexpr u32 SCRATCH = 0x31000;

constexpr u32 TVRAM = 0xE00000;
constexpr u32 TEXT_PLANE = 0x20000;
constexpr u32 CG_BASE = 0xF00000;
constexpr u32 CG_8X16 = 0xF3A800;
constexpr f64 TICK = 0.01;

// d0-d7 then a0-a6, as MOVEM stores them.
struct Regs {
  u32 r[REGS] = {};
  u32& d(int n) { return r[n]; }
  u32& a(int n) { return r[8 + n]; }
  u32 d(int n) const { return r[n]; }
  u32 a(int n) const { return r[8 + n]; }
};

struct ConsoleMachine : IocsMachine {
  void SetUp() override {
    IocsMachine::SetUp();
    const std::vector<u8> caller = file_bytes(IOCS_CALLER_FILE);
    ASSERT_FALSE(caller.empty());
    std::copy(caller.begin(), caller.end(), disk.begin());
    ASSERT_EQ(fdd_insert(m->fdd, 0, disk.data(), u32(disk.size()), FDD_PLAIN, 1), FDD_INSERTED);
    ASSERT_TRUE(run_until([&] { return peek16(READY) == READY_MARK; }, 1000)) << "the caller boots";
  }

  // Emulated time in timer ticks until `done` holds; false when it never does.
  bool run_until(const std::function<bool()>& done, int ticks) {
    for (int n = 0; n < ticks; ++n) {
      if (done()) return true;
      machine_run_frame(m, TICK);
    }
    return done();
  }
  void run_ticks(int ticks) {
    for (int n = 0; n < ticks; ++n) machine_run_frame(m, TICK);
  }

  u8 tvram(u32 plane, u32 offset) const { return m->video->tvram[(plane * TEXT_PLANE + offset) ^ 1]; }
  u8 cg(u32 address) const { return cgrom[address - CG_BASE]; }

  // The call `number` with `in`; every register but d0 and `outputs` must come back as it went in.
  Regs call(u8 number, Regs in = {}, std::initializer_list<int> outputs = {}) {
    in.d(0) = number;
    for (u32 n = 0; n < REGS; ++n) poke32(REGS_IN + 4 * n, in.r[n]);
    const u16 done = peek16(CALLS_DONE);
    poke16(REQUEST, 1);
    Regs out;
    EXPECT_TRUE(run_until([&] { return peek16(CALLS_DONE) != done; }, 500)) << "call $" << std::hex << int(number) << " returns";
    for (u32 n = 0; n < REGS; ++n) out.r[n] = peek32(REGS_OUT + 4 * n);
    for (int n = 1; n < int(REGS); ++n) {
      bool output = false;
      for (int o : outputs) output |= o == n;
      if (!output) {
        EXPECT_EQ(out.r[n], in.r[n]) << "call $" << std::hex << int(number) << " keeps register " << std::dec << n;
      }
    }
    return out;
  }
  u32 call_d0(u8 number, u32 d1 = 0, u32 d2 = 0, u32 a1 = 0) {
    Regs in;
    in.d(1) = d1;
    in.d(2) = d2;
    in.a(1) = a1;
    return call(number, in).d(0);
  }
  // _B_PRINT, which leaves a1 past the string's zero.
  u32 print(const std::string& s) {
    poke_text(SCRATCH, s);
    Regs in;
    in.a(1) = SCRATCH;
    const Regs out = call(0x21, in, {A1});
    EXPECT_EQ(out.a(1), SCRATCH + s.size() + 1);
    return out.d(0);
  }

  // The character whose 8 x 16 glyph fills the text cell at (column, line) of the screen in
  // planes 0 or 1; '?' when none matches.
  char cell(u32 column, u32 line) const {
    u8 rows[16];
    for (u32 r = 0; r < 16; ++r) {
      const u32 o = (line * 16 + r) * 128 + column;
      rows[r] = tvram(0, o) | tvram(1, o);
    }
    for (u32 c = 0x20; c < 0x7F; ++c)
      if (std::memcmp(rows, cgrom.data() + (CG_8X16 - CG_BASE) + c * 16, 16) == 0) return char(c);
    return '?';
  }
  std::string line_text(u32 line, u32 columns) const {
    std::string s;
    for (u32 c = 0; c < columns; ++c) s += cell(c, line);
    return s;
  }
};

}  // namespace console_test
