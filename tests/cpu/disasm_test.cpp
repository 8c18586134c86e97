// The disassembler against the assembler: every form of the 68000's instructions, assembled from
// a table, disassembled, and assembled again, gives the same bytes.

#include "cpu/disasm.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using pelkora::m68k::disassemble;
using pelkora::m68k::Disassembly;

// Checks the disassembler by a round trip through an external assembler and by a table of fixed
// texts. The test binary's instructions are read through word_at, disassembled one after another
// into a single source, and assembled in one run; the result must match byte for byte. Smaller
// tests then pin the exact text and length for branch targets, refused opcodes and named
// addresses. A file that cannot be opened gives an empty vector, so callers have to check the
// size.
std::vector<uint8_t> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Words are big-endian, and one that runs past the end of the image reads as 0.
uint16_t word_at(void* user, uint32_t address) {
  const auto& bytes = *static_cast<const std::vector<uint8_t>*>(user);
  if (address + 1 >= bytes.size()) return 0;
  return uint16_t(bytes[address] << 8 | bytes[address + 1]);
}

// Assembles `source` and returns its bytes, empty when the assembler refuses it.
std::vector<uint8_t> assemble(const std::string& source, std::string& errors) {
  char folder[] = "/tmp/pelkora_disasm_XXXXXX";
  if (!mkdtemp(folder)) return {};
  const std::string base = folder;
  // The temporary stream closes at the end of this statement, so the source is on disk before the
  // assembler starts.
  std::ofstream(base + "/in.s") << source;
  // The && runs objcopy only after a successful assembly, and only the assembler's messages go to
  // the errors file. The raw .text section comes out without any object file headers.
  const std::string command = std::string(M68K_AS) + " -m68000 -o " + base + "/in.o " + base + "/in.s 2>" + base +
                              "/errors && " + M68K_OBJCOPY + " -O binary -j .text " + base + "/in.o " + base +
                              "/out.bin";
  std::vector<uint8_t> bytes;
  if (std::system(command.c_str()) == 0) bytes = file_bytes(base + "/out.bin");
  // Read before the folder is removed, and on success as well as on failure.
  const std::vector<uint8_t> message = file_bytes(base + "/errors");
  errors.assign(message.begin(), message.end());
  std::system(("rm -rf " + base).c_str());
  return bytes;
}

TEST(Disassembler, EveryFormAssemblesBackToItsBytes) {
  std::vector<uint8_t> forms = file_bytes(DISASM_FORMS_BIN);
  ASSERT_GT(forms.size(), 2000u);
  std::string source;
  std::vector<uint32_t> starts;
  std::vector<std::string> lines;
  for (uint32_t pc = 0; pc < forms.size();) {
    const Disassembly d = disassemble(pc, word_at, &forms);
    ASSERT_NE(std::string(d.text).rfind(".short", 0), 0u) << "no instruction at " << pc << ": " << d.text;
    starts.push_back(pc);
    lines.push_back(d.text);
    // The leading space keeps the assembler from taking the mnemonic for a label. Targets written
    // as .+n need no labels, and what follows a | is a comment to it.
    source += " " + lines.back() + "\n";
    pc += d.length;
  }
  std::string errors;
  const std::vector<uint8_t> again = assemble(source, errors);
  ASSERT_FALSE(again.empty()) << errors;
  for (size_t i = 0; i < starts.size(); ++i) {
    // Comparing instruction by instruction lets a failure name its line; it stops at the first,
    // since a wrong length would shift all the bytes after it.
    const uint32_t end = i + 1 < starts.size() ? starts[i + 1] : uint32_t(forms.size());
    for (uint32_t a = starts[i]; a < end; ++a) {
      ASSERT_LT(a, again.size()) << lines[i];
      ASSERT_EQ(again[a], forms[a]) << "at " << starts[i] << ": " << lines[i];
    }
  }
  EXPECT_EQ(again.size(), forms.size());
}

struct Expected {
  std::vector<uint8_t> bytes;
  const char* text;
  uint32_t length;
};

TEST(Disassembler, ShowsTargetsAndRefusesWhatNo68000Runs) {
  const Expected cases[] = {
      {{0x60, 0x02}, "bra.s .+4 | 0x001004", 2},
      {{0x51, 0xC8, 0xFF, 0xFC}, "dbra %d0,.-2 | 0x000ffe", 4},
      {{0x41, 0xFA, 0x00, 0x10}, "lea (16,%pc),%a0", 4},
      {{0x4E, 0xB9, 0x00, 0xFF, 0x01, 0x00}, "jsr (0xff0100).l", 6},
      {{0x60, 0xFF, 0, 0, 0, 0}, ".short 0x60ff", 2},  // a long branch is the 68020's
      {{0x42, 0xC0}, ".short 0x42c0", 2},              // so is MOVE from CCR
      {{0x20, 0x30, 0x12, 0x00}, ".short 0x2030", 2},  // and a scaled index
      {{0xA0, 0x00}, ".short 0xa000", 2},
      {{0xF2, 0x00}, ".short 0xf200", 2},
      {{0x71, 0x00}, ".short 0x7100", 2},
      {{0x12, 0x08}, ".short 0x1208", 2},  // no byte from an address register
  };
  for (const Expected& c : cases) {
    // The code sits at 0x1000 so that targets can lie on either side: bra.s gives 0x1002 + 2 =
    // 0x1004, dbra 0x1002 - 4 = 0x0FFE. Zero words follow for longer forms to read.
    std::vector<uint8_t> memory(0x1000, 0);
    memory.insert(memory.end(), c.bytes.begin(), c.bytes.end());
    memory.resize(memory.size() + 8);
    const Disassembly d = disassemble(0x1000, word_at, &memory);
    EXPECT_STREQ(d.text, c.text);
    EXPECT_EQ(d.length, c.length) << c.text;
  }
}

TEST(Disassembler, NamesTargetsItKnows) {
  std::vector<uint8_t> memory = {0x61, 0x00, 0x00, 0x0E, 0x4E, 0xF9, 0x00, 0x00, 0x00, 0x20, 0, 0};
  // The bsr.w reaches 2 + 0x0E = 0x10, which has a name; 0x20 has none, so the jmp is shown
  // without a note.
  auto name = [](void*, uint32_t address) -> const char* { return address == 0x10 ? "draw" : nullptr; };
  EXPECT_STREQ(disassemble(0, word_at, &memory, name, nullptr).text, "bsr.w .+16 | draw");
  EXPECT_STREQ(disassemble(4, word_at, &memory, name, nullptr).text, "jmp (0x20).l");
}

}  // namespace
