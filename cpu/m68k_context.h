// Processor state record of the 68000 interpreter.
#pragma once

#include <cstdint>

namespace pelkora::m68k {

inline constexpr uint32_t kAddressMask = 0xFFFFFF;
inline constexpr uint32_t kSrMask = 0xA71F;

// Flag encodings: X and C live in bit 8, N and V in bit 7; Z is kept inverted (0 means Z set).
struct Context {
  uint32_t cpu_type;          // 1: 68000
  uint32_t r[16];             // D0-D7, A0-A7; A7 is the active stack pointer
  uint32_t r_begin[16];       // the registers when the current instruction began
  uint32_t ppc;               // address of the current instruction
  uint32_t pc;
  uint32_t sp[7];             // stack-pointer bank, indexed by s | m: 0 user, 4 supervisor
  uint32_t vbr;
  uint32_t reserved0[4];
  uint32_t ir;
  uint8_t fp[128];
  uint32_t fp_control[3];
  uint32_t t1;                // 0 or 0x8000
  uint32_t t0;                // 0 on a 68000
  uint32_t s;                 // 0 or 4
  uint32_t m;                 // 0 on a 68000
  uint32_t x;
  uint32_t n;
  uint32_t not_z;
  uint32_t v;
  uint32_t c;
  uint32_t int_mask;          // mask << 8
  uint32_t int_level;         // input level << 8
  uint32_t stopped;           // bit 0 STOP, bit 1 halted
  uint32_t reserved1[2];
  uint32_t address_mask;
  uint32_t sr_mask;
  uint32_t instr_mode;
  uint32_t run_mode;          // nonzero while a bus error, address error or reset is processed
  uint32_t lib_flags[3];
  uint32_t reset_cycles;      // charged at the start of the next execute
  int32_t cycle_adjust[9];
  uint32_t irq_lines;         // active interrupt lines, bit n = level n
  uint32_t nmi_pending;
  uint32_t reserved2[6];
  const void* tables[2];
  const void* callbacks[10];
};

inline constexpr uint32_t kStopped = 1;
inline constexpr uint32_t kHalted = 2;

}  // namespace pelkora::m68k
