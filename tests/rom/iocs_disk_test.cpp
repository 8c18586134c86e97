// Disk calls on floppy drives 0-3 (the runner's disk in drive 0, a write-protected one in drive
// 1, none in 2 and 3) and on a SASI hard disk, unit 2.

#include <cstring>

#include "iocs_fixture.h"

namespace {

constexpr u32 SECTOR = 1024;
constexpr u32 BUF = 0x20000;
// Put in the buffers beforehand, to show which bytes a call left alone.
constexpr u32 SENTINEL = 0xA5;
constexpr u32 SASI_BLOCK = 256;
constexpr u32 SASI_UNIT = 2;

// The logical sector of C, H, R on a 2HD disk.
constexpr u32 logical(u32 c, u32 h, u32 r) { return (c * 2 + h) * 8 + r - 1; }
// Packs an address as D2 takes it: the length code 3 for 1024 bytes, then C, H and R, so place(0,
// 1, 7) is 0x03000107. R counts from 1, while logical() counts from 0 and gives 14 for the same
// sector.
constexpr u32 place(u32 c, u32 h, u32 r) { return 0x03000000 | c << 16 | h << 8 | r; }

struct IocsDisk : IocsMachine {
  std::vector<u8> second = std::vector<u8>(DISK_SIZE);
  // 256 blocks of 256 bytes, so block 255 is the last. The SASI callback works on this vector
  // through a pointer, so it must keep its place while the machine runs.
  std::vector<u8> hard = std::vector<u8>(64 * 1024);

  // Serves the SASI disk out of `hard`: 1 means done or present, 0 refused. The image comes in
  // through `user` because a static function has no fixture to reach it by.
  static int hard_access(void* user, u32 operation, u32 unit, u64 offset, u8* buffer, u32 length) {
    auto* image = static_cast<std::vector<u8>*>(user);
    if (unit != SASI_UNIT) return 0;
    if (operation == SASI_IMAGE_CONTAINS) return offset < image->size();
    // A transfer has to fit whole: 512 bytes at block 255 would end at 65792, beyond 65536, and
    // move nothing.
    if (offset + length > image->size()) return 0;
    if (operation == SASI_IMAGE_READ) std::memcpy(buffer, image->data() + offset, length);
    else std::memcpy(image->data() + offset, buffer, length);
    return 1;
  }

  void SetUp() override {
    IocsMachine::SetUp();
    // Every sector after the runner's holds its own number in each byte, plus its offset.
    for (u32 n = 1; n < DISK_SIZE / SECTOR; ++n)
      for (u32 i = 0; i < SECTOR; ++i) disk[n * SECTOR + i] = u8(n + i);
    for (u32 i = 0; i < DISK_SIZE; ++i) second[i] = u8(i * 3);
    ASSERT_EQ(fdd_insert(m->fdd, 1, second.data(), u32(second.size()), FDD_PLAIN, 1), FDD_INSERTED);
    // Neighbouring blocks differ by 5 at the same offset, block 30 starting with 150 and block 31
    // with 155, so a read of the wrong block shows.
    for (u32 i = 0; i < hard.size(); ++i) hard[i] = u8(i / SASI_BLOCK * 5 + i);
    m->sasi->image_access = hard_access;
    m->sasi->image_access_user = &hard;
    for (u32 i = 0; i < 0x10000; ++i) poke8(BUF + i, SENTINEL);
  }

  ::testing::AssertionResult memory_holds(u32 address, const u8* bytes, u32 count) const {
    for (u32 i = 0; i < count; ++i)
      if (peek8(address + i) != bytes[i])
        return ::testing::AssertionFailure() << "byte " << i << " at " << std::hex << address + i << " is "
                                             << int(peek8(address + i)) << ", not " << int(bytes[i]);
    return ::testing::AssertionSuccess();
  }
  // `n` counts from 0, as logical() does: C 0, H 0, R 2 is sector 1, whose bytes run 1, 2, 3 and
  // on.
  const u8* sector(u32 n) const { return disk.data() + n * SECTOR; }
};

// The mask leaves out the head and drive bits of ST0 and the low byte, so 0 after it means a
// normal end wherever the transfer stopped.
constexpr u32 DONE_MASK = 0xF8FFFF00;  // ST0's interrupt code and error bits, ST1, ST2
constexpr u32 FAIL = 0xFFFFFFFF;

// The rows share the drives and run in order: a write comes before its read and verify, the lock
// before the refused eject, and drive 1 is ejected only after the rows that need its protected
// disk.
TEST_F(IocsDisk, FloppyCalls) {
  const u32 write_from = BUF + 0xC000;
  // Differs from what the setup put on the disk: C 3, H 0, R 2 is sector 49 and starts with 0x31,
  // not 0x40, so the verify against it has to report a difference.
  for (u32 i = 0; i < SECTOR; ++i) poke8(write_from + i, u8(0x40 ^ i));
  // The format call's ID table: C, H, R and the length code, four bytes for each of eight sectors,
  // which makes the 32 in D3.
  for (u32 r = 1; r <= 8; ++r) poke_bytes(BUF + 0xD000 + 4 * (r - 1), {10, 0, u8(r), 3});
  // Bits 8 to 15 of D1 pick the drive: 0x90 is floppy drive 0, 0x99 the refused drive 9. Rows
  // ending in `false` leave D0 to the checks after the run.
  const std::vector<IocsCall> calls = {
      {"_B_READ one sector", 0x46, {{D1, 0x9070}, {D2, place(0, 0, 2)}, {D3, SECTOR}, {A1, BUF}}, {}, false},
      {"_B_READ across the head and the cylinder", 0x46, {{D1, 0x9070}, {D2, place(0, 1, 7)}, {D3, 5 * SECTOR}, {A1, BUF + 0x1000}}, {}, false},
      {"_B_READ of a part of a sector", 0x46, {{D1, 0x9070}, {D2, place(2, 0, 1)}, {D3, 1500}, {A1, BUF + 0x3000}}, {}, false},
      {"_B_READ of drive 9", 0x46, {{D1, 0x9970}, {D2, place(0, 0, 1)}, {D3, SECTOR}, {A1, BUF + 0x4000}}, {{D0, FAIL}}},
      {"_B_READ of sector 9", 0x46, {{D1, 0x9070}, {D2, place(0, 0, 9)}, {D3, SECTOR}, {A1, BUF + 0x4000}}, {{D0, FAIL}}},
      {"_B_READ of head 2", 0x46, {{D1, 0x9070}, {D2, place(0, 2, 1)}, {D3, SECTOR}, {A1, BUF + 0x4000}}, {{D0, FAIL}}},
      {"_B_READ of cylinder 90", 0x46, {{D1, 0x9070}, {D2, place(90, 0, 1)}, {D3, SECTOR}, {A1, BUF + 0x4000}}, {{D0, FAIL}}},
      {"_B_READ to a null pointer", 0x46, {{D1, 0x9070}, {D2, place(0, 0, 1)}, {D3, SECTOR}, {A1, 0}}, {{D0, FAIL}}},
      {"_B_READ over the call table", 0x46, {{D1, 0x9070}, {D2, place(0, 0, 1)}, {D3, SECTOR}, {A1, 0x600}}, {{D0, FAIL}}},
      {"_B_READ past the end of memory", 0x46, {{D1, 0x9070}, {D2, place(0, 0, 1)}, {D3, 0x2000}, {A1, 0xFFF000}}, {{D0, FAIL}}},
      {"_B_READ of drive 2, which has no disk", 0x46, {{D1, 0x9270}, {D2, place(0, 0, 1)}, {D3, SECTOR}, {A1, BUF + 0x4000}}, {{D0, 0x4A000000}}},
      {"_B_WRITE", 0x45, {{D1, 0x9070}, {D2, place(3, 0, 1)}, {D3, SECTOR}, {A1, write_from}}, {}, false},
      {"_B_READ of what was written", 0x46, {{D1, 0x9070}, {D2, place(3, 0, 1)}, {D3, SECTOR}, {A1, BUF + 0x5000}}, {}, false},
      {"_B_VERIFY of the same bytes", 0x41, {{D1, 0x9070}, {D2, place(3, 0, 1)}, {D3, SECTOR}, {A1, write_from}}, {}, false},
      {"_B_VERIFY of other bytes", 0x41, {{D1, 0x9070}, {D2, place(3, 0, 2)}, {D3, SECTOR}, {A1, write_from}}, {{D0, 0x40000403}}},
      {"_B_WRITE to a write-protected disk", 0x45, {{D1, 0x9170}, {D2, place(0, 0, 1)}, {D3, SECTOR}, {A1, write_from}}, {{D0, 0x41020000}}},
      {"_B_DRVCHK: a disk", 0x4E, {{D1, 0x9000}, {D2, 0}}, {{D0, 0x02}}},
      {"_B_DRVCHK: a write-protected disk", 0x4E, {{D1, 0x9100}, {D2, 0}}, {{D0, 0x0A}}},
      {"_B_DRVCHK: no disk", 0x4E, {{D1, 0x9200}, {D2, 9}}, {{D0, 0x00}}},
      {"_B_DRVCHK locks the eject", 0x4E, {{D1, 0x9000}, {D2, 2}}, {{D0, 0x06}}},
      {"_B_DRVCHK refuses to eject a locked disk", 0x4E, {{D1, 0x9000}, {D2, 1}}, {{D0, 0x06}}},
      {"_B_DRVCHK unlocks it", 0x4E, {{D1, 0x9000}, {D2, 3}}, {{D0, 0x02}}},
      {"_B_DRVCHK of drive 5", 0x4E, {{D1, 0x9500}, {D2, 0}}, {{D0, FAIL}}},
      {"_B_SEEK to cylinder 5", 0x40, {{D1, 0x9070}, {D2, place(5, 0, 1)}}, {{D0, 0x20000005}}},
      {"_B_READID on cylinder 5", 0x4A, {{D1, 0x9070}, {D2, place(5, 0, 1)}}, {}, false},
      {"_B_RECALI", 0x47, {{D1, 0x9000}}, {{D0, 0x20000000}}},
      {"_B_RECALI's drive test: drive 1", 0x47, {{D1, 0x91FF}}, {{D0, 0x21000000}}},
      {"_B_RECALI's drive test: drive 3 is not there", 0x47, {{D1, 0x93FF}}, {{D0, 0x53000000}}},
      {"_B_DRVSNS: ST3 of a write-protected disk", 0x44, {{D1, 0x9100}}, {}, false},
      {"_B_EJECT", 0x4F, {{D1, 0x9100}}, {{D0, 0}}},
      {"_B_DRVCHK after the eject", 0x4E, {{D1, 0x9100}, {D2, 0}}, {{D0, 0x00}}},
      {"_B_DRVCHK 8, the media check: changed since the reset", 0x4E, {{D1, 0x9000}, {D2, 8}}, {{D0, FAIL}}},
      {"_B_DRVCHK 8: the same disk since", 0x4E, {{D1, 0x9000}, {D2, 8}}, {{D0, 1}}},
      {"_B_DRVCHK 8: no disk", 0x4E, {{D1, 0x9100}, {D2, 8}}, {{D0, FAIL}}},
      {"_B_FORMAT of cylinder 10, head 0", 0x4D, {{D1, 0x9070}, {D2, place(10, 0, 1)}, {D3, 32}, {A1, BUF + 0xD000}}, {}, false},
      {"_B_READ of the formatted track: its eight IDs are there", 0x46, {{D1, 0x9070}, {D2, place(10, 0, 1)}, {D3, 8 * SECTOR}, {A1, BUF + 0xE000}}, {}, false},
      {"_B_FORMAT without an ID table", 0x4D, {{D1, 0x9070}, {D2, place(10, 0, 1)}, {D3, 0}, {A1, BUF + 0xD000}}, {{D0, FAIL}}},
  };
  check(calls);
  // These are row numbers in `calls`, as are the arguments of out() further down; a row put in or
  // taken out shifts those after it.
  for (u32 i : {0u, 1u, 2u, 11u, 12u, 13u}) EXPECT_EQ(out(i, D0) & DONE_MASK, 0u) << calls[i].what << ": " << std::hex << out(i, D0);
  EXPECT_TRUE(memory_holds(BUF, sector(logical(0, 0, 2)), SECTOR));
  // Five sectors from C 0, H 1, R 7 are logical 14 to 18: two end side 1 of cylinder 0, and three
  // begin cylinder 1 on side 0.
  for (u32 s = 0; s < 5; ++s) EXPECT_TRUE(memory_holds(BUF + 0x1000 + s * SECTOR, sector(logical(0, 1, 7) + s), SECTOR)) << s;
  EXPECT_TRUE(memory_holds(BUF + 0x3000, sector(logical(2, 0, 1)), 1500));
  EXPECT_EQ(peek8(BUF + 0x3000 + 1500), SENTINEL) << "nothing past the count";
  EXPECT_EQ(peek8(BUF + 0x4000), SENTINEL) << "nothing for calls refused";
  std::vector<u8> written(SECTOR);
  for (u32 i = 0; i < SECTOR; ++i) written[i] = u8(0x40 ^ i);
  EXPECT_TRUE(memory_holds(BUF + 0x5000, written.data(), SECTOR)) << "the sector written reads back";
  EXPECT_EQ(out(24, D0) & DONE_MASK, 0u);
  // The low byte is the sector whose ID came past the head first, which the test can't foretell,
  // so the mask drops it.
  EXPECT_EQ(out(24, D2) & 0xFFFFFF00, 0x03050000u) << "an ID of cylinder 5, head 0, 1024 bytes";
  EXPECT_EQ(out(28, D0) >> 24 & 0x40, 0x40u) << "ST3's write-protect bit";
  EXPECT_EQ(out(34, D0) & DONE_MASK, 0u) << std::hex << out(34, D0);
  EXPECT_EQ(out(35, D0) & DONE_MASK, 0u) << std::hex << out(35, D0);
  EXPECT_FALSE(fdd_has_disk(m->fdd, 1)) << "ejected";
  EXPECT_TRUE(fdd_has_disk(m->fdd, 0)) << "the locked disk stayed in";
}

TEST_F(IocsDisk, SasiCalls) {
  const u32 write_from = BUF + 0xC000;
  for (u32 i = 0; i < 2 * SASI_BLOCK; ++i) poke8(write_from + i, u8(0x77 ^ i));
  // Here D2 is a plain block number, and 0x82 in D1 means unit 2. SASI commands carry 21 bits of
  // block number, so 2^21 is the first that can't be sent and is refused with FAIL; a read running
  // from block 255 into 256 is merely past this disk's end and only has to give a non-zero D0.
  check({
      {"_B_READ of four blocks", 0x46, {{D1, 0x8200}, {D2, 10}, {D3, 4 * SASI_BLOCK}, {A1, BUF}}, {{D0, 0}}},
      {"_B_READ of a part of a block", 0x46, {{D1, 0x8200}, {D2, 20}, {D3, 300}, {A1, BUF + 0x1000}}, {{D0, 0}}},
      {"_B_READ past the end of the disk", 0x46, {{D1, 0x8200}, {D2, 255}, {D3, 2 * SASI_BLOCK}, {A1, BUF + 0x2000}}, {}, false},
      {"_B_READ of a unit that is not there", 0x46, {{D1, 0x8500}, {D2, 0}, {D3, SASI_BLOCK}, {A1, BUF + 0x3000}}, {}, false},
      {"_B_READ of block 2^21", 0x46, {{D1, 0x8200}, {D2, 0x200000}, {D3, SASI_BLOCK}, {A1, BUF + 0x3000}}, {{D0, FAIL}}},
      {"_B_READ to a null pointer", 0x46, {{D1, 0x8200}, {D2, 0}, {D3, SASI_BLOCK}, {A1, 0}}, {{D0, FAIL}}},
      {"_B_WRITE", 0x45, {{D1, 0x8200}, {D2, 30}, {D3, 2 * SASI_BLOCK}, {A1, write_from}}, {{D0, 0}}},
      {"_B_VERIFY of the same bytes", 0x41, {{D1, 0x8200}, {D2, 30}, {D3, 2 * SASI_BLOCK}, {A1, write_from}}, {{D0, 0}}},
      {"_B_VERIFY of other bytes", 0x41, {{D1, 0x8200}, {D2, 32}, {D3, SASI_BLOCK}, {A1, write_from}}, {}, false},
      {"_B_DRVSNS", 0x44, {{D1, 0x8200}}, {{D0, 0}}},
      {"_B_RECALI", 0x47, {{D1, 0x8200}}, {{D0, 0}}},
      {"_B_SEEK", 0x40, {{D1, 0x8200}, {D2, 40}}, {{D0, 0}}},
      {"_B_DSKINI with the drive's parameters", 0x43, {{D1, 0x8200}, {A1, BUF + 0xD000}}, {{D0, 0}}},
      {"_B_DSKINI of a unit that is not there", 0x43, {{D1, 0x8500}, {A1, BUF + 0xD000}}, {}, false},
      {"_B_FORMAT of the track at block 33, interleave 1", 0x4D, {{D1, 0x8200}, {D2, 33}, {D3, 1}}, {{D0, 0}}},
      {"_B_BADFMT of the track at block 66", 0x4B, {{D1, 0x8200}, {D2, 66}, {D3, 1}}, {{D0, 0}}},
      {"_B_ASSIGN of the track at block 66 to the one at 99", 0x48, {{D1, 0x8200}, {D2, 66}, {D3, 1}, {A1, BUF + 0xD010}}, {{D0, 0}}},
      {"_B_FORMAT of block 2^21", 0x4D, {{D1, 0x8200}, {D2, 0x200000}, {D3, 1}}, {{D0, FAIL}}},
  });
  EXPECT_TRUE(memory_holds(BUF, hard.data() + 10 * SASI_BLOCK, 4 * SASI_BLOCK));
  EXPECT_TRUE(memory_holds(BUF + 0x1000, hard.data() + 20 * SASI_BLOCK, 300));
  EXPECT_EQ(peek8(BUF + 0x1000 + 300), SENTINEL) << "nothing past the count";
  EXPECT_NE(out(2, D0), 0u) << "the disk ends at block 255";
  EXPECT_NE(out(3, D0), 0u) << "unit 5 has no disk";
  EXPECT_NE(out(8, D0), 0u) << "a difference";
  // Looks at the image itself, after the format calls too: the first of them starts at block 33,
  // so blocks 30 and 31 must still hold what was written.
  for (u32 i = 0; i < 2 * SASI_BLOCK; ++i) ASSERT_EQ(hard[30 * SASI_BLOCK + i], u8(0x77 ^ i)) << i;
}

}  // namespace
