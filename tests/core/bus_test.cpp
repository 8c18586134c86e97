/*
 * Checks how the bus turns byte, word and long accesses into page lookups, and then what the
 * machine's own memory map answers. The LoggingBus tests use a bare bus with two mapped pages of
 * 0x2000 bytes, where the order of handler calls can be read from a log. The MachineTest tests go
 * through the bus of a whole machine and compare the result with the backing arrays (RAM, SRAM,
 * ROM images, video memory). Tests that change the RAM size set ram_size and then call
 * machine_map_ram before touching the new range.
 */
#include "core/bus.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "machine_fixture.h"

namespace {

// A bus with one handler page that logs every byte access.
struct LoggingBus : ::testing::Test {
  MemoryBus bus{};
  std::vector<std::string> log;
  // Backs page 2, so address 0x4000 is direct[0]; the page covers only the first 0x2000 bytes.
  u8 direct[0x4000]{};

  // The reply encodes the address: 0x2004 gives 0x14, so a wrong byte order shows in the result as
  // well as in the log. Offsets are logged in decimal, so 0x200A appears as "r10".
  static u8 read(void* user, u32 a) {
    static_cast<LoggingBus*>(user)->log.push_back("r" + std::to_string(a & 0xF));
    return u8(0x10 + (a & 0xF));
  }
  static void write(void* user, u32 a, u8 v) {
    static_cast<LoggingBus*>(user)->log.push_back("w" + std::to_string(a & 0xF) + "=" + std::to_string(v));
  }

  // Page n starts at n * 0x2000, so page 1 is 0x2000-0x3FFF. The handlers are static and get the
  // fixture back through the user pointer.
  LoggingBus() {
    bus_map_read(&bus, 1, 1, nullptr, read, this);
    bus_map_write(&bus, 1, 1, nullptr, write, this);
    // Page 2: direct memory and a handler told about every stored byte.
    bus_map_read(&bus, 2, 2, bus_region_base(direct, 0x4000), nullptr, nullptr);
    bus_map_write(&bus, 2, 2, bus_region_base(direct, 0x4000), write, this);
  }
};

TEST_F(LoggingBus, HandlerByteOrderForWordAndLongAccesses) {
  struct Case {
    const char* what;
    std::function<u32(MemoryBus*)> access;
    u32 result;
    // Expected log, in call order.
    std::vector<std::string> order;
  };
  // The order differs by access: a word read asks for the odd byte first, but a long read does so
  // only for its first word and takes the second in ascending order. The write lambdas return 0 so
  // that one signature fits both kinds.
  const Case cases[] = {
      {"byte read", [](MemoryBus* b) { return bus_read8(b, 0x2003); }, 0x13, {"r3"}},
      {"word read: odd byte first", [](MemoryBus* b) { return bus_read16(b, 0x2004); }, 0x1415, {"r5", "r4"}},
      {"word read ignores bit 0", [](MemoryBus* b) { return bus_read16(b, 0x2005); }, 0x1415, {"r5", "r4"}},
      {"long read", [](MemoryBus* b) { return bus_read32(b, 0x2008); }, 0x18191A1B, {"r9", "r8", "r10", "r11"}},
      {"word write: even byte first", [](MemoryBus* b) { bus_write16(b, 0x2002, 0xABCD); return 0u; }, 0,
       {"w2=171", "w3=205"}},
      {"long write ascending", [](MemoryBus* b) { bus_write32(b, 0x2004, 0x01020304); return 0u; }, 0,
       {"w4=1", "w5=2", "w6=3", "w7=4"}},
  };
  for (const Case& c : cases) {
    // The log is shared by the cases, so each starts from an empty one.
    log.clear();
    EXPECT_EQ(c.access(&bus), c.result) << c.what;
    EXPECT_EQ(log, c.order) << c.what;
  }
}

TEST_F(LoggingBus, DirectPageWithHandlerStoresFirstThenTellsTheHandler) {
  bus_write32(&bus, 0x4010, 0x12345678);
  // Decimal again: 0x12 is 18 and 0x78 is 120. The later reads of this page have no handler and
  // leave no entries.
  EXPECT_EQ(log, (std::vector<std::string>{"w0=18", "w1=52", "w2=86", "w3=120"}));
  EXPECT_EQ(bus_read32(&bus, 0x4010), 0x12345678u);
  EXPECT_EQ(direct[0x10 ^ 1], 0x12) << "byte of address A lives at A ^ 1";
  EXPECT_EQ(bus_read8(&bus, 0x4013), 0x78);
}

TEST_F(LoggingBus, HolesReadZeroAndSwallowWrites) {
  // 0x8000 is in page 4, which the fixture never maps.
  EXPECT_EQ(bus_read8(&bus, 0x8000), 0);
  EXPECT_EQ(bus_read16(&bus, 0x8000), 0);
  EXPECT_EQ(bus_read32(&bus, 0x8000), 0u);
  bus_write32(&bus, 0x8000, 0xFFFFFFFF);
  EXPECT_TRUE(log.empty());
}

TEST_F(LoggingBus, AddressesWrapAtTwentyFourBits) {
  // Masked to 24 bits, the address is 0x002003, in the handler page.
  EXPECT_EQ(bus_read8(&bus, 0xFF002003), 0x13);
  EXPECT_EQ(log, (std::vector<std::string>{"r3"}));
}

TEST_F(MachineTest, LongReadAtAPageEdgeTakesBothWordsFromRam) {
  bus_write32(m->bus, 0x001FFC, 0xAABBCCDD);
  bus_write32(m->bus, 0x002000, 0x11223344);
  // 0x1FFE is the last word of page 0, so the result joins CCDD from there with 1122 from page 1.
  EXPECT_EQ(bus_read32(m->bus, 0x001FFE), 0xCCDD1122u);
}

// Each long starts on the last word of a region. Its second word must be looked up by address, not
// taken from the host memory that follows the backing array.
TEST_F(MachineTest, LongAtTheEndOfARegionTakesItsSecondWordFromTheNextPage) {
  bus_write16(m->bus, 0x000000, 0xBEEF);
  const u32 ipl_first = u32(ipl[0]) << 8 | ipl[1];
  const u32 ipl_last = u32(ipl[IPL_SIZE - 2]) << 8 | ipl[IPL_SIZE - 1];
  EXPECT_EQ(bus_read32(m->bus, 0xFFFFFE), ipl_last << 16 | 0xBEEF) << "addresses wrap at 24 bits";
  EXPECT_EQ(bus_read32(m->bus, 0xFDFFFE), ipl_last << 16 | ipl_first);
  const u32 cgrom_last = u32(cgrom[CGROM_SIZE - 2]) << 8 | cgrom[CGROM_SIZE - 1];
  EXPECT_EQ(bus_read32(m->bus, 0xFBFFFE), cgrom_last << 16 | ipl_first) << "the CGROM runs on into the IPL image";
  EXPECT_TRUE(bus_error([&] { bus_read32(m->bus, 0x1FFFFE); })) << "the second word is not fitted with 2 MB";

  m->ram_size = RAM_MAX;
  machine_map_ram(m);
  // A copy of the first SRAM bytes, to show that the half of the long beyond 0xBFFFFF does not
  // spill into them.
  const std::vector<u8> sram(m->sram, m->sram + 4);
  bus_write32(m->bus, 0xBFFFFE, 0x11223344);
  EXPECT_EQ(std::vector<u8>(m->sram, m->sram + 4), sram) << "the SRAM stored after main memory stays locked";
  EXPECT_EQ(bus_read16(m->bus, 0xBFFFFE), 0x1122);

  const u16 colour = m->video->palette[0];
  bus_write32(m->bus, 0xEBFFFE, 0x55667788);
  EXPECT_EQ(bus_read16(m->bus, 0xEBFFFE), 0x5566);
  EXPECT_EQ(m->video->palette[0], colour) << "the palette stored after the sprite area is not written";
}

TEST_F(MachineTest, IplAndCgromAreSeenWhereTheMapPutsThem) {
  EXPECT_EQ(bus_read8(m->bus, 0xFE0000), ipl[0]);
  EXPECT_EQ(bus_read8(m->bus, 0xFC0000), ipl[0]) << "0xFC0000 shows the IPL a second time";
  EXPECT_EQ(bus_read8(m->bus, 0xFDFFFF), ipl[IPL_SIZE - 1]);
  // The IPL image starts at 0xFE0000, so 0xFF1234 is offset 0x11234. The test's image is in plain
  // byte order, without the A ^ 1 swap of RAM.
  EXPECT_EQ(bus_read16(m->bus, 0xFF1234), u16(ipl[0x11234] << 8 | ipl[0x11235]));
  EXPECT_EQ(bus_read8(m->bus, 0xF00000), cgrom[0]);
  EXPECT_EQ(bus_read8(m->bus, 0xFBFFFF), cgrom[CGROM_SIZE - 1]);
  EXPECT_EQ(bus_read32(m->bus, 0xFFFFFC), u32(ipl[IPL_SIZE - 4]) << 24 | u32(ipl[IPL_SIZE - 3]) << 16 |
                                              u32(ipl[IPL_SIZE - 2]) << 8 | ipl[IPL_SIZE - 1]);
}

TEST_F(MachineTest, RomWritesAreBusErrorsAndLeaveTheImageAlone) {
  EXPECT_TRUE(bus_error([&] { bus_write8(m->bus, 0xFE0000, 0x55); }));
  EXPECT_TRUE(bus_error([&] { bus_write16(m->bus, 0xF00000, 0x5555); }));
  // Reading back shows that the faulting write did not change the image first.
  EXPECT_EQ(bus_read8(m->bus, 0xFE0000), ipl[0]);
  EXPECT_EQ(bus_read8(m->bus, 0xF00000), cgrom[0]);
}

TEST_F(MachineTest, HolesAndBusErrorsFollowTheMap) {
  struct Case {
    u32 address;
    bool read_faults;
    bool write_faults;
  };
  const Case cases[] = {
      {0xE9E000, true, true},    // no coprocessor board
      {0xE9FFFF, true, true},
      {0xEA0000, true, true},    // no SCSI board
      {0xEA1FFF, true, true},
      {0xEADFFF, true, true},
      {0xEC0000, true, true},    // user I/O area
      {0xECFFFF, true, true},
      {0xED4000, true, true},    // above the SRAM
      {0xEFFFFF, true, true},
      {0xE86001, true, false},   // area set register: write-only
      {0x200000, true, true},    // RAM not fitted with 2 MB
      {0xBFFFFF, true, true},
  };
  for (const Case& c : cases) {
    // A nonzero start value, so a read that succeeds must really deliver the 0 expected below.
    u8 got = 0x77;
    EXPECT_EQ(bus_error([&] { got = bus_read8(m->bus, c.address); }), c.read_faults) << std::hex << c.address;
    if (!c.read_faults) {
      EXPECT_EQ(got, 0) << std::hex << c.address;
    }
    EXPECT_EQ(bus_error([&] { bus_write8(m->bus, c.address, 1); }), c.write_faults) << std::hex << c.address;
  }
}

TEST_F(MachineTest, PrinterPortReadsAllOnes) { EXPECT_EQ(bus_read8(m->bus, 0xE8C001), 0xFF); }

// The SRAM starts locked; writing 0x31 to 0xE8E00D unlocks it and 0x00 locks it again. SRAM is
// indexed by the plain offset, so 0xED0001 is sram[1].
TEST_F(MachineTest, SramAcceptsWritesOnlyWhileUnlocked) {
  const u8 before = m->sram[1];
  bus_write8(m->bus, 0xED0001, 0x5A);
  EXPECT_EQ(m->sram[1], before);
  bus_write8(m->bus, 0xE8E00D, 0x31);
  bus_write8(m->bus, 0xED0001, 0x5A);
  EXPECT_EQ(m->sram[1], 0x5A);
  EXPECT_EQ(bus_read8(m->bus, 0xED0001), 0x5A);
  EXPECT_EQ(bus_read8(m->bus, 0xED3FFF), m->sram[0x3FFF]);
  bus_write8(m->bus, 0xE8E00D, 0x00);
  bus_write16(m->bus, 0xED0000, 0xFFFF);
  EXPECT_EQ(m->sram[1], 0x5A);
}

TEST_F(MachineTest, SpriteAreaIsDirectWithTheHookBehind) {
  // Shifting by 13 turns an address into its page index.
  const auto& page = m->bus->write_pages[0xEB0000 >> 13];
  EXPECT_NE(page.base, nullptr);
  EXPECT_EQ(page.handler, sprite_write_hook);
  bus_write32(m->bus, 0xEB8000, 0x12345678);
  EXPECT_EQ(m->video->sprite_mem[0x8000 ^ 1], 0x12);
  EXPECT_EQ(bus_read32(m->bus, 0xEB8000), 0x12345678u);
}

// A null write base sends stores to the handler alone, whereas the sprite area has both a base and
// a hook.
TEST_F(MachineTest, TextVramReadsDirectlyAndWritesThroughItsHandler) {
  EXPECT_NE(m->bus->read_pages[0xE00000 >> 13].base, nullptr);
  EXPECT_EQ(m->bus->write_pages[0xE00000 >> 13].base, nullptr);
  EXPECT_EQ(m->bus->write_pages[0xE7E000 >> 13].handler, tvram_write);
}

TEST_F(MachineTest, RamSizeRemapsPagesAndKeepsTheBytes) {
  // 4 << 20 is 0x400000, so 0x3FFFFF is the last fitted byte and 0x400000 the first that faults.
  m->ram_size = 4 << 20;
  machine_map_ram(m);
  bus_write8(m->bus, 0x3FFFFF, 0x42);
  EXPECT_FALSE(bus_error([&] { bus_read8(m->bus, 0x3FFFFF); }));
  EXPECT_TRUE(bus_error([&] { bus_read8(m->bus, 0x400000); }));
  bus_write8(m->bus, 0x200000, 0x24);
  m->ram_size = 2 << 20;
  machine_map_ram(m);
  EXPECT_TRUE(bus_error([&] { bus_read8(m->bus, 0x200000); }));
  // Read from the array, since the bus now faults here; the byte of an even address is one index
  // higher.
  EXPECT_EQ(m->ram[0x200000 ^ 1], 0x24) << "memory above a reduced size keeps its bytes";
  m->ram_size = RAM_MAX;
  machine_map_ram(m);
  // Written at 4 MB, this byte has outlived the shrink to 2 MB and the growth to the maximum.
  EXPECT_EQ(bus_read8(m->bus, 0x3FFFFF), 0x42);
  EXPECT_FALSE(bus_error([&] { bus_read8(m->bus, 0xBFFFFF); }));
  // Mapping one page too many would replace this handler.
  EXPECT_EQ(m->bus->read_pages[0xC00000 >> 13].handler, gvram_read) << "the RAM map stops at 0xBFFFFF";
}

}  // namespace
