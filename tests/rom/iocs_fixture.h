#pragma once
// A Machine on the open boot ROM that boots the IOCS test runner from drive 0: the runner makes
// the calls of a table the test writes into memory and keeps every register they return.

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/machine.h"

enum Reg : u32 { D0, D1, D2, D3, D4, D5, D6, D7, A0, A1, A2, A3, A4, A5, A6, REGS };

// Registers a call does not name as outputs hold these on the way in, so that a change shows.
constexpr u32 poison(u32 reg) { return 0x5A000000u | reg * 0x00111111u; }

struct IocsCall {
  const char* what;
  u32 number;
  std::vector<std::pair<Reg, u32>> in;
  // d0 first when it is checked, then the other documented outputs; every other register must
  // come back as it went in.
  std::vector<std::pair<Reg, u32>> out;
  bool d0_checked = true;
};

inline std::vector<u8> file_bytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct IocsMachine : ::testing::Test {
  static constexpr u32 CASES = 0x10000;
  static constexpr u32 CASES_END = 0xFFF8;
  static constexpr u32 DONE = 0xFFF0;
  static constexpr u32 CASE_SIZE = 124;
  static constexpr u32 RUNNER_STACK = 0xFF00;
  static constexpr u32 DISK_SIZE = 1261568;

  std::vector<u8> ipl = file_bytes(OPENIPL_FILE);
  std::vector<u8> cgrom = file_bytes(CGROM_FILE);
  std::vector<u8> disk = std::vector<u8>(DISK_SIZE, 0xE5);
  Machine* m = nullptr;
  u32 cases = 0;
  std::tm now{};

  void SetUp() override {
    ASSERT_EQ(ipl.size(), IPL_SIZE);
    ASSERT_EQ(cgrom.size(), CGROM_SIZE);
    const std::vector<u8> runner = file_bytes(IOCS_RUNNER_FILE);
    ASSERT_FALSE(runner.empty());
    std::copy(runner.begin(), runner.end(), disk.begin());
    m = machine_create(ipl.data(), cgrom.data());
    ASSERT_NE(m, nullptr);
    now.tm_year = 2024 - 1900;
    now.tm_mon = 2;
    now.tm_mday = 10;
    now.tm_hour = 21;
    now.tm_min = 7;
    now.tm_sec = 45;
    m->rtc_clock = {fixed_time, &now};
  }
  void TearDown() override {
    if (m) machine_destroy(m);
  }

  static void fixed_time(void* user, std::tm* out) { *out = *static_cast<std::tm*>(user); }

  u8 peek8(u32 a) const { return m->ram[a ^ 1]; }
  u16 peek16(u32 a) const { return u16(peek8(a) << 8 | peek8(a + 1)); }
  u32 peek32(u32 a) const { return u32(peek16(a)) << 16 | peek16(a + 2); }
  void poke8(u32 a, u8 v) { m->ram[a ^ 1] = v; }
  void poke16(u32 a, u16 v) {
    poke8(a, u8(v >> 8));
    poke8(a + 1, u8(v));
  }
  void poke32(u32 a, u32 v) {
    poke16(a, u16(v >> 16));
    poke16(a + 2, u16(v));
  }
  void poke_bytes(u32 a, std::initializer_list<u8> bytes) {
    for (u8 b : bytes) poke8(a++, b);
  }
  void poke_text(u32 a, const std::string& s) {
    for (char c : s) poke8(a++, u8(c));
    poke8(a, 0);
  }
  std::string peek_text(u32 a, size_t n) const {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += char(peek8(a + u32(i)));
    return s;
  }

  // Queues a call with registers `in` over the poison values; returns its index.
  u32 add(u32 number, const std::vector<std::pair<Reg, u32>>& in) {
    const u32 record = CASES + cases * CASE_SIZE;
    for (u32 r = 0; r < REGS; ++r) poke32(record + 4 * r, poison(r));
    poke32(record, number);
    for (auto [reg, value] : in) poke32(record + 4 * reg, value);
    return cases++;
  }
  u32 out(u32 index, Reg reg) const { return peek32(CASES + index * CASE_SIZE + 60 + 4 * reg); }
  u32 in(u32 index, Reg reg) const { return peek32(CASES + index * CASE_SIZE + 4 * reg); }
  u32 stack_after(u32 index) const { return peek32(CASES + index * CASE_SIZE + 120); }

  // Boots the runner and lets it make every queued call.
  ::testing::AssertionResult run(int max_frames = 600) {
    poke32(CASES_END, CASES + cases * CASE_SIZE);
    if (fdd_insert(m->fdd, 0, disk.data(), u32(disk.size()), FDD_PLAIN, 0) != FDD_INSERTED)
      return ::testing::AssertionFailure() << "the runner's disk was refused";
    for (int frame = 0; frame < max_frames; ++frame) {
      machine_run_frame(m, 1.0 / 60);
      if (peek32(DONE) == 0x444F4E45) return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the runner did not finish; it reached case "
                                         << (peek32(0xFFF4) - CASES) / CASE_SIZE << " of " << cases;
  }

  // Runs the table and checks each call's outputs and that nothing else changed.
  void check(const std::vector<IocsCall>& calls) {
    std::vector<u32> index;
    index.reserve(calls.size());
    for (const IocsCall& c : calls) index.push_back(add(c.number, c.in));
    ASSERT_TRUE(run());
    for (size_t n = 0; n < calls.size(); ++n) expect_outputs(calls[n], index[n]);
  }

  void expect_outputs(const IocsCall& c, u32 i) const {
    SCOPED_TRACE(c.what);
    bool named[REGS] = {};
    named[D0] = true;
    for (auto [reg, value] : c.out) {
      named[reg] = true;
      if (reg != D0 || c.d0_checked) {
        EXPECT_EQ(out(i, reg), value) << "register " << reg;
      }
    }
    for (u32 r = 0; r < REGS; ++r)
      if (!named[r]) {
        EXPECT_EQ(out(i, Reg(r)), in(i, Reg(r))) << "register " << r << " changed";
      }
    EXPECT_EQ(stack_after(i), RUNNER_STACK);
  }
};
