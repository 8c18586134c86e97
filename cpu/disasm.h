// A 68000 disassembler whose text the GNU assembler for m68k takes back (-m68000): Motorola
// mnemonics with explicit sizes, registers with %, branch targets relative to the instruction.
#pragma once

#include <cstdint>

namespace pelkora::m68k {

// The big-endian word at an even address.
using DisasmRead = uint16_t (*)(void* user, uint32_t address);
// The name of an address, or null; a name is shown as a comment after the instruction.
using DisasmName = const char* (*)(void* user, uint32_t address);

struct Disassembly {
  uint32_t length;  // bytes, 2 to 10
  char text[112];
};

// Words that are no 68000 instruction come out as ".short", one word long.
Disassembly disassemble(uint32_t pc, DisasmRead read, void* user, DisasmName name = nullptr, void* name_user = nullptr);

}  // namespace pelkora::m68k
