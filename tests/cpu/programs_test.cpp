// Compiled C on the interpreter: the workload built with the 68000 cross compiler runs on a flat
// memory to its STOP and must leave the results the same code computes on the host.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "m68k.h"
#include "m68k_flat.h"

extern "C" {
#include "programs/workload.h"
}

namespace {

using namespace pelkora::m68k;

TEST(M68kPrograms, WorkloadMatchesTheHost) {
  std::ifstream in(PELKORA_WORKLOAD_BIN, std::ios::binary);
  ASSERT_TRUE(in) << "missing " << PELKORA_WORKLOAD_BIN;
  std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  FlatMemory mem;
  mem.load(0, image.data(), image.size());
  Cpu<FlatBus> cpu;
  cpu.bus = &mem;
  cpu.pulse_reset();
  long long cycles = 0;
  for (int slice = 0; slice < 10000 && !(cpu.ctx.stopped & kStopped); ++slice) cycles += cpu.execute(100000);
  ASSERT_TRUE(cpu.ctx.stopped & kStopped) << "the workload did not finish: pc " << std::hex << cpu.ctx.pc << " ir " << cpu.ctx.ir << " stopped " << cpu.ctx.stopped;
  EXPECT_EQ(cpu.ctx.stopped & kHalted, 0u);

  workload_result host{};
  workload(&host);
  for (int i = 0; i < WORKLOAD_WORDS; ++i) EXPECT_EQ(mem.peek32(0x10000 + 4 * i), host.words[i]) << "word " << i;
  std::string text;
  for (uint32_t a = 0x10000 + 4 * WORKLOAD_WORDS; mem.peek8(a) && text.size() < WORKLOAD_TEXT; ++a) text += char(mem.peek8(a));
  EXPECT_EQ(text, host.text);
  EXPECT_EQ(text, "d=-1234567 u=4000000000 x=beef s=68000 c=Z %");
  EXPECT_EQ(host.words[1], 1u) << "sorted";
  EXPECT_GT(cycles, 100000);
}

}  // namespace
