#pragma once
// A Machine built from small synthetic ROM images, for tests that need the whole board.

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "core/machine.h"

// An IPL image (file byte order) whose reset vectors at 0xFF0000 give the stack pointer and
// program counter; the rest is a recognisable byte pattern. The program at the reset PC is
// STOP #$2700, so that device tests see slices that use up their budgets exactly.
inline std::vector<u8> make_ipl(u32 ssp = 0x00002000, u32 pc = 0x00FF0100) {
  std::vector<u8> ipl(IPL_SIZE);
  for (u32 i = 0; i < IPL_SIZE; ++i) ipl[i] = u8(i * 7 + 3);
  const u32 vectors = 0xFF0000 - 0xFE0000;
  for (int b = 0; b < 4; ++b) {
    ipl[vectors + b] = u8(ssp >> (24 - 8 * b));
    ipl[vectors + 4 + b] = u8(pc >> (24 - 8 * b));
  }
  if (pc >= 0xFE0000 && pc + 4 <= 0x1000000) {
    const u8 stop[4] = {0x4E, 0x72, 0x27, 0x00};
    for (u32 b = 0; b < 4; ++b) ipl[pc - 0xFE0000 + b] = stop[b];
  }
  return ipl;
}

inline std::vector<u8> make_cgrom() {
  std::vector<u8> cg(CGROM_SIZE);
  for (u32 i = 0; i < CGROM_SIZE; ++i) cg[i] = u8(i * 13 + 1);
  return cg;
}

struct MachineTest : ::testing::Test {
  std::vector<u8> ipl = make_ipl();
  std::vector<u8> cgrom = make_cgrom();
  Machine* m = nullptr;

  void SetUp() override {
    m = machine_create(ipl.data(), cgrom.data());
    ASSERT_NE(m, nullptr);
  }
  void TearDown() override { machine_destroy(m); }

  // Whether an access raised a bus error, observed through the DMA controller, which takes the
  // fault for itself while it is moving data.
  template <class Access>
  bool bus_error(Access access) {
    m->dmac->busy = 1;
    m->dmac->bus_error = 0;
    access();
    m->dmac->busy = 0;
    return m->dmac->bus_error != 0;
  }
};

// 68000 words stored from `address` on.
inline void load_words(Machine* m, u32 address, std::initializer_list<u16> words) {
  for (u16 w : words) {
    bus_write16(m->bus, address, w);
    address += 2;
  }
}

inline u32 data_register(Machine* m, u32 n) { return cpu_context(m->cpu).r[n]; }

// A Machine whose reset runs a 68000 program the test loads into RAM at PROGRAM_START.
struct ProgramTest : MachineTest {
  static constexpr u32 PROGRAM_START = 0x1000;
  ProgramTest() { ipl = make_ipl(0x2000, PROGRAM_START); }

  void load(u32 address, std::initializer_list<u16> words) { load_words(m, address, words); }
  void vector(u32 number, u32 handler) { bus_write32(m->bus, number * 4, handler); }
  u32 d(u32 n) { return data_register(m, n); }
};
