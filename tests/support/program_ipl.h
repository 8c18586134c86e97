#pragma once
// A stand-in IPL ROM for benchmarks and fuzz targets: reset starts `program` at 0xFF0100 with the
// stack at 0x2000; the rest of the image is 0xFF. File byte order, as machine_create takes it.

#include <initializer_list>
#include <vector>

#include "core/machine.h"

inline std::vector<u8> program_ipl(std::initializer_list<u8> program) {
  constexpr u32 reset_pc = 0xFF0100;
  std::vector<u8> ipl(IPL_SIZE, 0xFF);
  const u8 reset[8] = {0x00, 0x00, 0x20, 0x00, u8(reset_pc >> 24), u8(reset_pc >> 16), u8(reset_pc >> 8), u8(reset_pc)};
  for (u32 i = 0; i < 8; ++i) ipl[0xFF0000 - 0xFE0000 + i] = reset[i];
  u32 at = reset_pc - 0xFE0000;
  for (u8 b : program) ipl[at++] = b;
  return ipl;
}
