// The floppy controller through its ports, alone and with DMA channel 0 as the X68000 software
// drives them.

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/state.h"
#include "floppy_fixture.h"

namespace {

// Sends command bytes to the controller's data port, moves the sector bytes, and compares the
// result bytes, status and interrupt requests with expected values. The plain fixture moves sector
// bytes through the data port itself. The DMA fixture programs a channel first and then issues the
// command, and the program fixture lets 68000 code poll the ports. Order matters throughout: a
// drive is selected before a command is sent, sector bytes come before result bytes at the same
// port, and a request left by an earlier seek must be consumed before a test can say that none is
// pending.
constexpr u32 FDC_STATUS = 0xE94001;
constexpr u32 FDC_DATA = 0xE94003;
constexpr u32 FDC_DRIVE_CONTROL = 0xE94005;
constexpr u32 FDC_SELECT = 0xE94007;
constexpr u32 FDC_REQUEST = 1u << (IOC_FDC + IOC_PENDING_SHIFT);

// Sectors are told apart by their first byte, which grows by 3 per 1024-byte sector, and bytes
// within a sector step by 7. Byte 0 of the second sector is 3 and byte 1 is 10. A read that lands
// one sector or one byte off therefore fails the comparison.
std::vector<u8> plain_image() {
  std::vector<u8> img(FDD_PLAIN_SIZE);
  for (u32 o = 0; o < img.size(); ++o) img[o] = u8((o >> 10) * 3 + (o & 1023) * 7);
  return img;
}

// Image order is cylinder, then head, then sector, with eight sectors a track and r counted from
// 1. Cylinder 10, head 1, sector 4 gives (21 * 8 + 3) * 1024 = 175104. Head 1 follows head 0
// directly, so a read across both sides is one contiguous range.
u32 sector_offset(u32 c, u32 h, u32 r) { return ((c * 2 + h) * 8 + r - 1) * 1024; }

// The disk vector is the reference for what the inserted image held, and written records what
// comes back when a changed disk is ejected. Tests of writes build their expectation from a copy
// of disk with the new sectors laid over it.
struct FdcTest : MachineTest {
  std::vector<u8> disk = plain_image();
  WriteBack written;

  // The base SetUp has to run first, because the lines after it reach the drives through m.
  void SetUp() override {
    MachineTest::SetUp();
    m->fdd->write_back = WriteBack::capture;
    m->fdd->write_back_user = &written;
  }
  void insert(i32 drive, u32 read_only = 0) {
    ASSERT_EQ(fdd_insert(m->fdd, drive, disk.data(), u32(disk.size()), FDD_PLAIN, read_only), FDD_INSERTED);
  }
  // Bit 7 of the byte selects and the low bits carry the drive number, so drive 1 is sent as 0x81.
  // A negative number sends 0, which leaves no drive selected.
  void select(i32 drive) { bus_write8(m->bus, FDC_SELECT, drive < 0 ? 0 : u8(0x80 | drive)); }
  void send(std::initializer_list<u8> bytes) {
    for (u8 b : bytes) bus_write8(m->bus, FDC_DATA, b);
  }
  u8 status() { return bus_read8(m->bus, FDC_STATUS); }
  // Reading the port consumes what the controller has ready, so the count must match the phase:
  // sector bytes first, then up to seven result bytes. Asking for fewer results leaves the rest
  // waiting until another command drops them.
  std::vector<u8> receive(u32 n) {
    std::vector<u8> out;
    for (u32 i = 0; i < n; ++i) out.push_back(bus_read8(m->bus, FDC_DATA));
    return out;
  }
  // READ DATA and its kin: drive/head byte, C, H, R, N, EOT, GPL, DTL.
  void sector_command(u8 code, u8 unit, u8 c, u8 h, u8 r, u8 eot, u8 n = 3) {
    send({code, unit, c, h, r, n, eot, 0x1B, 0xFF});
  }
  // The sense takes the two bytes that end a seek, leaving the controller idle for the next
  // command. It does not replace interrupt(): tests that go on to expect no request consume the
  // seek's one explicitly.
  void seek(u8 cylinder, u8 unit = 0) {
    send({FDC_SEEK, unit, cylinder});
    receive_sense();
  }
  std::vector<u8> receive_sense() {
    send({FDC_SENSE_INTERRUPT_STATUS});
    return receive(2);
  }
  // Reads the pending bit and clears it, so each call reports just what was requested since the
  // call before. A bare call with its result ignored discards an old request.
  bool interrupt() {
    bool pending = m->ioc->irq_bits & FDC_REQUEST;
    m->ioc->irq_bits &= ~FDC_REQUEST;
    return pending;
  }
  std::vector<u8> disk_bytes(u32 offset, u32 n) const {
    return std::vector<u8>(disk.begin() + offset, disk.begin() + offset + n);
  }
};

TEST_F(FdcTest, MainStatusFollowsThePhases) {
  insert(0);
  select(0);
  EXPECT_EQ(status(), 0x80) << "idle";
  // Four of the nine command bytes are sent, so the controller is caught waiting for the other
  // five. 0x90 is RQM (0x80) with CB (0x10), and 0xD0 further down adds DIO (0x40) because the
  // bytes then flow towards the CPU.
  send({FDC_READ_DATA, 0, 0, 0});
  EXPECT_EQ(status(), 0x90) << "parameters expected";
  send({1, 3, 1, 0x1B, 0xFF});
  receive(1024);
  EXPECT_EQ(status(), 0xD0) << "results";
  receive(7);
  EXPECT_EQ(status(), 0x80);
  send({FDC_SENSE_INTERRUPT_STATUS});
  EXPECT_EQ(status(), 0xD0);
  EXPECT_EQ(receive(1), (std::vector<u8>{0x80})) << "no seek ended: invalid, one byte";
  EXPECT_EQ(status(), 0x80);
  send({FDC_SEEK, 0, 3});
  send({FDC_SENSE_INTERRUPT_STATUS});
  EXPECT_EQ(status(), 0xD0) << "before the first byte of SENSE INTERRUPT STATUS";
  receive(1);
  EXPECT_EQ(status(), 0xD0) << "and before the second";
  receive(1);
  EXPECT_EQ(status(), 0x80);
  EXPECT_EQ(bus_read8(m->bus, 0xE94000), 0) << "even addresses read 0";
  EXPECT_EQ(bus_read8(m->bus, 0xE95FF9), 0x80) << "the ports repeat every 8 bytes";
}

// The execution phase by SPECIFY's ND bit: in DMA mode only CB shows, so a driver that polls for
// RQM and DIO never takes sector bytes for result bytes; in non-DMA mode RQM and EXM ask for each
// byte, with DIO for a read. RQM with DIO rises only with the result phase, and its interrupt.
TEST_F(FdcTest, MainStatusInTheExecutionPhaseFollowsTheDmaMode) {
  insert(0);
  select(0);
  const struct {
    const char* what;
    u8 nd;
    u8 code;
    u8 execution;
  } cases[] = {
      {"DMA read", 0x00, FDC_READ_DATA, 0x10},      {"DMA write", 0x00, FDC_WRITE_DATA, 0x10},
      {"DMA scan", 0x00, FDC_SCAN_EQUAL, 0x10},     {"non-DMA read", 0x01, FDC_READ_DATA, 0xF0},
      {"non-DMA write", 0x01, FDC_WRITE_DATA, 0xB0}, {"non-DMA scan", 0x01, FDC_SCAN_EQUAL, 0xB0},
  };
  for (const auto& c : cases) {
    // Bit 0 of the last SPECIFY byte is ND, so the rows send 0x02 for DMA mode and 0x03 for
    // non-DMA mode. The mode persists across commands, hence it is sent again for each row.
    send({FDC_SPECIFY, 0xDF, u8(0x02 | c.nd)});
    interrupt();
    sector_command(c.code, 0, 0, 0, 1, 1);
    EXPECT_EQ(status(), c.execution) << c.what << ": first byte";
    EXPECT_EQ(fdc_dma_request(m->fdc, 0), c.nd ? 0 : 1) << c.what << ": DMA requests in DMA mode only";
    const bool reading = c.code == FDC_READ_DATA;
    // One byte of the 1024 is held back, so that status and interrupt can be checked just before
    // the phase changes and again just after. The bytes go through the data port even in the DMA
    // rows: there the mode alters what the status shows, not whether the port moves data. Scans
    // are fed the disk's own bytes and so end normally.
    for (u32 i = 0; i < 1023; ++i) {
      if (reading) receive(1);
      else bus_write8(m->bus, FDC_DATA, disk[sector_offset(0, 0, 1) + i]);
    }
    EXPECT_EQ(status(), c.execution) << c.what << ": last byte";
    EXPECT_FALSE(interrupt()) << c.what;
    if (reading) receive(1);
    else bus_write8(m->bus, FDC_DATA, disk[sector_offset(0, 0, 1) + 1023]);
    EXPECT_EQ(status(), 0xD0) << c.what << ": results";
    EXPECT_TRUE(interrupt()) << c.what;
    EXPECT_EQ(receive(7)[0] & 0xC0, 0) << c.what;
  }
}

TEST_F(FdcTest, SeekWithoutADiskKeepsTheCylinderEvenWhenForcedReady) {
  insert(0);
  select(0);
  seek(9);
  fdd_eject(m->fdd, 0);
  m->fdc->force_ready = 1;
  interrupt();
  // ST0 0x48 is abnormal end (0x40) with not ready (0x08), and the cylinder returned is still 9
  // rather than 30. Forcing ready does not make a seek succeed without a disk.
  send({FDC_SEEK, 0x00, 30});
  EXPECT_TRUE(interrupt());
  EXPECT_EQ(receive_sense(), (std::vector<u8>{0x48, 9}));
  send({FDC_SENSE_INTERRUPT_STATUS});
  EXPECT_EQ(receive(1), (std::vector<u8>{0x80})) << "a second sense is invalid";
  EXPECT_EQ(status(), 0x80) << "with that one byte";
}

TEST_F(FdcTest, EachUnitKeepsItsOwnCylinder) {
  insert(0);
  insert(1);
  select(0);
  send({FDC_SEEK, 0x00, 5});
  EXPECT_EQ(receive_sense(), (std::vector<u8>{0x20, 5}));
  select(1);
  send({FDC_SEEK, 0x01, 10});
  EXPECT_EQ(receive_sense(), (std::vector<u8>{0x21, 10}));
  select(0);
  // Unit 1 has moved to cylinder 10 in the meantime, so this read of cylinder 5 succeeds just
  // because unit 0 has its own position. EOT 1 ends it after one sector, and the result names the
  // next cylinder, 6, with R 1.
  sector_command(FDC_READ_DATA, 0x00, 5, 0, 1, 1);
  EXPECT_EQ(receive(1024), disk_bytes(sector_offset(5, 0, 1), 1024));
  EXPECT_EQ(receive(7), (std::vector<u8>{0x00, 0, 0, 6, 0, 1, 3}));
  send({FDC_RECALIBRATE, 0x01});
  EXPECT_EQ(receive_sense(), (std::vector<u8>{0x21, 0}));
  EXPECT_EQ(m->fdc->drive_cylinder[0], 5u) << "unit 0 stays where it was";
}

TEST_F(FdcTest, SeekAndRecalibrateMoveTheOneCylinderNumber) {
  insert(1);
  select(1);
  // 0x05 is head 1 (0x04) with unit 1. The sense returns 0x21, seek end (0x20) plus the unit,
  // without the head bit.
  send({FDC_SEEK, 0x05, 40});
  EXPECT_TRUE(interrupt());
  EXPECT_EQ(receive_sense(), (std::vector<u8>{0x21, 40})) << "HD is not reported by SEEK";
  send({FDC_RECALIBRATE, 0x01});
  EXPECT_TRUE(interrupt());
  EXPECT_EQ(receive_sense(), (std::vector<u8>{0x21, 0}));
  struct Case {
    const char* what;
    i32 drive;
    u32 force_ready;
    u8 st0;
  };
  const Case cases[] = {
      {"empty drive", 0, 0, 0x48 | 0x02},
      {"empty drive, forced ready", 0, 1, 0x20 | 0x02},
      {"no drive selected", -1, 0, 0x48 | 0x02},
      {"no drive selected, forced ready", -1, 1, 0x50 | 0x02},
  };
  for (const Case& c : cases) {
    select(c.drive);
    m->fdc->force_ready = c.force_ready;
    // Starting from 12 makes the expected 0 meaningful: the cylinder number goes to 0 even in the
    // rows where RECALIBRATE reports a failure. The command names unit 2 whatever drive is
    // selected, which is why each expected ST0 carries 0x02.
    m->fdc->present_cylinder = 12;
    send({FDC_RECALIBRATE, 0x02});
    EXPECT_TRUE(interrupt()) << c.what;
    EXPECT_EQ(receive_sense(), (std::vector<u8>{c.st0, 0})) << c.what;
  }
}

TEST_F(FdcTest, ReadDataOfATrackEndsOnTheSectorAfterTheLast) {
  insert(0);
  select(0);
  seek(2);
  interrupt();
  // Head 1, sectors 1 to 8, makes 8 * 1024 = 8192 bytes in one command.
  sector_command(FDC_READ_DATA, 0x04, 2, 1, 1, 8);
  EXPECT_FALSE(interrupt()) << "no interrupt before the data has been taken";
  EXPECT_EQ(receive(8192), disk_bytes(sector_offset(2, 1, 1), 8192));
  EXPECT_TRUE(interrupt());
  EXPECT_EQ(receive(7), (std::vector<u8>{0x04, 0, 0, 3, 1, 1, 3})) << "C + 1, H, R 1, N";
  EXPECT_EQ(status(), 0x80);
}

TEST_F(FdcTest, MultiTrackReadsContinueOnHead1WithTheCommandBytesMtBit) {
  insert(0);
  select(0);
  seek(4);
  // The 0x80 is deliberately in the drive/head byte, where it must not act as MT. The read then
  // stops at EOT on head 0 after sectors 7 and 8, which is 2048 bytes.
  sector_command(FDC_READ_DATA, 0x80, 4, 0, 7, 8);
  EXPECT_EQ(receive(2048), disk_bytes(sector_offset(4, 0, 7), 2048));
  EXPECT_EQ(status(), 0xD0);
  EXPECT_EQ(receive(7), (std::vector<u8>{0x00, 0, 0, 5, 0, 1, 3})) << "bit 7 of the drive/head byte does not count";
  // With MT in the command byte the read goes from sector 8 of head 0 to sectors 1 to 8 of head 1,
  // adding 8192 bytes. ST0 shows the head it ended on, while H in the result is back to 0 along
  // with the next cylinder.
  sector_command(FDC_READ_DATA | 0x80, 0x00, 4, 0, 7, 8);
  EXPECT_EQ(receive(2048 + 8192), disk_bytes(sector_offset(4, 0, 7), 2048 + 8192));
  EXPECT_EQ(receive(7), (std::vector<u8>{0x04, 0, 0, 5, 0, 1, 3})) << "both sides, ending on head 1";
}

TEST_F(FdcTest, TheSelectedDriveIsReadWhateverTheUnitBitsSay) {
  insert(1);
  select(1);
  // Drive 0 is empty, so data can come just from the selected drive 1, although the command names
  // unit 0.
  sector_command(FDC_READ_DATA, 0x00, 0, 0, 3, 3);
  EXPECT_EQ(receive(1024), disk_bytes(sector_offset(0, 0, 3), 1024));
  EXPECT_EQ(receive(7)[0], 0x00) << "ST0 reports US = 0";
}

TEST_F(FdcTest, SectorCommandsWithoutADriveEndAtOnce) {
  insert(0);
  const u8 commands[] = {FDC_READ_DATA, FDC_READ_DELETED_DATA, FDC_READ_DIAGNOSTIC, FDC_WRITE_DATA, FDC_SCAN_EQUAL};
  for (u8 code : commands) {
    select(-1);
    m->fdc->force_ready = 0;
    sector_command(code, 0x05, 0, 1, 1, 1);
    EXPECT_TRUE(interrupt()) << int(code);
    EXPECT_EQ(status(), 0xD0) << int(code);
    // 0x4D is abnormal end (0x40), not ready (0x08) and the head and unit bits 0x05 from the
    // command. Once ready is forced the 0x08 goes and ST1 reports no data (0x04) instead. The four
    // results left unread here are dropped by the next command.
    EXPECT_EQ(receive(3), (std::vector<u8>{0x4D, 0, code == FDC_SCAN_EQUAL ? u8(0x08) : u8(0)})) << int(code);
    m->fdc->force_ready = 1;
    sector_command(code, 0x05, 0, 1, 1, 1);
    EXPECT_EQ(receive(3), (std::vector<u8>{0x45, 0x04, code == FDC_SCAN_EQUAL ? u8(0x08) : u8(0)}))
        << int(code) << ": forced ready, but no data";
  }
}

TEST_F(FdcTest, AMissingSectorHasNoExecutionPhase) {
  insert(0);
  select(0);
  // Tracks hold sectors 1 to 8, so R 9 cannot be found and the command goes straight to its
  // results, with C, H, R and N as they were sent.
  sector_command(FDC_READ_DATA, 0, 0, 0, 9, 9);
  EXPECT_TRUE(interrupt());
  EXPECT_EQ(m->fdc->data_count, 0u);
  EXPECT_EQ(receive(7), (std::vector<u8>{0x40, 0x04, 0x01, 0, 0, 9, 3})) << "the ID looked for";
}

TEST_F(FdcTest, ReadDeletedDataOfANormalSectorReportsTheControlMark) {
  insert(0);
  select(0);
  sector_command(FDC_READ_DELETED_DATA, 0, 0, 0, 2, 2);
  EXPECT_EQ(receive(1024), disk_bytes(sector_offset(0, 0, 2), 1024));
  EXPECT_EQ(receive(3), (std::vector<u8>{0x00, 0, 0x40}));
}

TEST_F(FdcTest, ReadDiagnosticTakesTheNextPhysicalSectorForAMissingId) {
  insert(0);
  select(0);
  send({FDC_READ_ID, 0});
  receive(7);  // sector 2 is now under the head
  // Sector 5 exists, but with N 3; asking for N 2 is what makes its ID missing. The data then
  // comes from the sector under the head, number 2, and 128 << 2 = 512 of its bytes are handed out
  // with no error reported.
  sector_command(FDC_READ_DIAGNOSTIC, 0, 0, 0, 5, 5, 2);
  EXPECT_EQ(m->fdc->data_count, 512u) << "N decides how much is handed out";
  EXPECT_EQ(receive(512), disk_bytes(sector_offset(0, 0, 2), 512));
  EXPECT_EQ(receive(3), (std::vector<u8>{0x00, 0x00, 0x00}));
}

TEST_F(FdcTest, ReadIdTurnsTheDisk) {
  insert(0);
  select(0);
  seek(3);
  interrupt();
  send({FDC_READ_ID, 0x04});
  EXPECT_TRUE(interrupt()) << "at once";
  EXPECT_EQ(receive(7), (std::vector<u8>{0x04, 0, 0, 3, 1, 1, 3}));
  // The same command gives R 2 where it gave R 1 before, because each READ ID moves on to the next
  // sector under the head.
  send({FDC_READ_ID, 0x04});
  EXPECT_EQ(receive(7), (std::vector<u8>{0x04, 0, 0, 3, 1, 2, 3}));
  select(1);
  send({FDC_READ_ID, 0x01});
  EXPECT_EQ(receive(7), (std::vector<u8>{0x49, 0, 0, 0, 0, 0, 0})) << "not ready";
  m->fdc->force_ready = 1;
  send({FDC_READ_ID, 0x01});
  EXPECT_EQ(receive(7), (std::vector<u8>{0x41, 0x04, 0, 0, 0, 0, 0}));
}

TEST_F(FdcTest, SenseDeviceStatus) {
  struct Case {
    const char* what;
    bool disk, read_only;
    u32 cylinder, force_ready;
    u8 st3;
  };
  const Case cases[] = {
      {"disk at cylinder 0", true, false, 0, 0, 0x30},
      {"protected disk", true, true, 0, 0, 0x70},
      {"disk at cylinder 5", true, false, 5, 0, 0x20},
      {"no disk", false, false, 0, 0, 0x10},
      {"no disk, forced ready", false, false, 3, 1, 0x20},
  };
  for (const Case& c : cases) {
    // Emptying the drive first keeps a disk from the previous row out of this one. The expected
    // ST3 is built from 0x20 for ready, 0x10 for cylinder 0 and 0x40 for a protected disk, with
    // the command's 0x05 added.
    fdd_eject(m->fdd, 1);
    if (c.disk) insert(1, c.read_only);
    select(1);
    // The cylinder is set directly because a seek would raise an interrupt request, and the check
    // below expects none.
    m->fdc->drive_cylinder[1] = c.cylinder;
    m->fdc->force_ready = c.force_ready;
    send({FDC_SENSE_DEVICE_STATUS, 0x05});
    EXPECT_FALSE(interrupt()) << c.what;
    EXPECT_EQ(receive(1), (std::vector<u8>{u8(c.st3 | 0x05)})) << c.what;
    EXPECT_EQ(status(), 0x80) << c.what;
  }
}

TEST_F(FdcTest, WritesChangeTheImageAndMarkItForWriteBack) {
  insert(0);
  select(0);
  seek(10);
  std::vector<u8> data(2048);
  for (u32 i = 0; i < data.size(); ++i) data[i] = u8(i * 13 + 1);
  // EOT 5 ends the write after sectors 4 and 5, and the result still moves to cylinder 11, sector
  // 1, although the track goes on to sector 8.
  sector_command(FDC_WRITE_DELETED_DATA, 0x04, 10, 1, 4, 5);
  for (u8 b : data) bus_write8(m->bus, FDC_DATA, b);
  EXPECT_TRUE(interrupt());
  EXPECT_EQ(receive(7), (std::vector<u8>{0x04, 0, 0, 11, 1, 1, 3}));
  EXPECT_EQ(m->fdd->drive[0].modified, 1u);
  sector_command(FDC_READ_DATA, 0x04, 10, 1, 4, 5);
  EXPECT_EQ(receive(2048), data);
  receive(7);
  // Ejecting is what hands the changed image to the write-back callback, so the written image can
  // be compared just after this.
  fdd_eject(m->fdd, 0);
  ASSERT_EQ(written.calls, 1u);
  std::vector<u8> expected = disk;
  std::copy(data.begin(), data.end(), expected.begin() + sector_offset(10, 1, 4));
  EXPECT_EQ(written.image, expected) << "exactly those two sectors changed";
}

TEST_F(FdcTest, WritesToAProtectedDiskEndAtOnce) {
  insert(0, 1);
  select(0);
  sector_command(FDC_WRITE_DATA, 0, 0, 0, 1, 1);
  EXPECT_TRUE(interrupt());
  EXPECT_EQ(m->fdc->data_count, 0u);
  EXPECT_EQ(receive(3), (std::vector<u8>{0x40, 0x02, 0}));
  send({FDC_WRITE_ID, 0, 3, 8, 0x54, 0xE5});
  EXPECT_EQ(receive(3), (std::vector<u8>{0x40, 0x02, 0}));
  fdd_eject(m->fdd, 0);
  // Refused writes must leave the drive unmodified, so ejecting it has nothing to write back.
  EXPECT_EQ(written.calls, 0u);
}

TEST_F(FdcTest, AWriteToASectorThatDoesNotExistFails) {
  insert(0);
  select(0);
  sector_command(FDC_WRITE_DATA, 0, 0, 0, 9, 9);
  // Unlike a read of a missing sector, the write takes its full 1024 bytes first and reports the
  // missing ID afterwards.
  for (int i = 0; i < 1024; ++i) bus_write8(m->bus, FDC_DATA, 0xAA);
  EXPECT_EQ(receive(3), (std::vector<u8>{0x40, 0x04, 0}));
}

TEST_F(FdcTest, WriteIdChecksTheIdList) {
  insert(0);
  select(0);
  seek(6);
  // Formats one track of eight sectors: the controller asks for four bytes, C, H, R and N, per
  // sector, 32 in total, and the interrupt follows the last one. The head in each ID is bit 2 of
  // the unit byte. A first_r of 1 lists sectors 1 to 8, and 2 lists 2 to 9, so the last ID names a
  // sector the track does not have.
  auto format = [&](u8 unit, u8 first_r) {
    send({FDC_WRITE_ID, unit, 3, 8, 0x54, 0xE5});
    EXPECT_EQ(status(), 0x10);
    for (u8 r = 0; r < 8; ++r) send({6, u8(unit >> 2 & 1), u8(first_r + r), 3});
    EXPECT_TRUE(interrupt());
    return receive(3);
  };
  EXPECT_EQ(format(0x04, 1), (std::vector<u8>{0x04, 0, 0}));
  EXPECT_EQ(format(0x00, 2), (std::vector<u8>{0x40, 0x04, 0})) << "sector 9 does not exist";
  EXPECT_EQ(m->fdd->drive[0].modified, 1u);
}

TEST_F(FdcTest, ScansCompareThePatternWithTheDisk) {
  insert(0);
  select(0);
  const std::vector<u8> sector = disk_bytes(sector_offset(0, 0, 1), 1024);
  struct Case {
    const char* what;
    u8 code;
    int changed;  // index of the pattern byte that differs from the disk, or -1
    int delta;
    u8 st0, st2;
  };
  // A delta of +1 makes the pattern larger, so the disk is the lower side. Byte 5 of sector 1 is
  // 35: against 36 a low-or-equal scan is satisfied, and against 34 it is not. ST2 is 0x08 when
  // the condition held and 0x04 when it did not.
  const Case cases[] = {
      {"equal", FDC_SCAN_EQUAL, -1, 0, 0x00, 0x08},
      {"equal, one byte differs", FDC_SCAN_EQUAL, 101, 1, 0x40, 0x04},
      {"low or equal, disk lower", FDC_SCAN_LOW_OR_EQUAL, 5, 1, 0x00, 0x08},
      {"low or equal, disk higher", FDC_SCAN_LOW_OR_EQUAL, 5, -1, 0x40, 0x04},
      {"high or equal, disk higher", FDC_SCAN_HIGH_OR_EQUAL, 5, -1, 0x00, 0x08},
      {"high or equal, disk lower", FDC_SCAN_HIGH_OR_EQUAL, 5, 1, 0x40, 0x04},
  };
  for (const Case& c : cases) {
    std::vector<u8> pattern = sector;
    // 0xFF in the pattern matches whatever is on the disk. Indexes 5 and 101 are not multiples of
    // 50, so the byte under test is never hidden by a wildcard.
    for (u32 j = 0; j < 1024; j += 50) pattern[j] = 0xFF;  // wildcards
    if (c.changed >= 0) pattern[c.changed] = u8(sector[c.changed] + c.delta);
    sector_command(c.code, 0, 0, 0, 1, 1);
    EXPECT_EQ(status(), 0x10) << c.what;
    for (u8 b : pattern) bus_write8(m->bus, FDC_DATA, b);
    EXPECT_TRUE(interrupt()) << c.what;
    EXPECT_EQ(receive(3), (std::vector<u8>{c.st0, 0, c.st2})) << c.what;
  }
}

TEST_F(FdcTest, AScanGoesOnToTheNextSectorUntilEot) {
  insert(0);
  select(0);
  sector_command(FDC_SCAN_EQUAL, 0, 0, 0, 1, 2);
  // The first sector matches completely, yet EOT is 2, so the scan has to ask for another 1024
  // bytes instead of finishing.
  for (u8 b : disk_bytes(sector_offset(0, 0, 1), 1024)) bus_write8(m->bus, FDC_DATA, b);
  EXPECT_FALSE(interrupt()) << "the pattern for sector 2 is still to come";
  std::vector<u8> second = disk_bytes(sector_offset(0, 0, 2), 1024);
  // Flipping one bit near the end of the second sector makes the scan fail there, and R in the
  // results then names sector 2.
  second[1000] ^= 1;
  for (u8 b : second) bus_write8(m->bus, FDC_DATA, b);
  EXPECT_TRUE(interrupt());
  EXPECT_EQ(receive(6), (std::vector<u8>{0x40, 0, 0x04, 0, 0, 2})) << "stopped at sector 2";
}

TEST_F(FdcTest, CommandsWithoutExecutionPhase) {
  send({FDC_SPECIFY, 0xDF, 0x03});
  EXPECT_EQ(status(), 0x80);
  EXPECT_FALSE(interrupt());
  // A recognisable value is planted so that the reply to 0x14 can be traced to the stored result
  // byte.
  m->fdc->result_bytes[0] = 0x5C;
  send({0x14});
  EXPECT_EQ(status(), 0xD0);
  EXPECT_EQ(receive(1), (std::vector<u8>{0x5C})) << "the last result byte 0 once more";
  send({0x1F});
  EXPECT_EQ(status(), 0x80) << "unknown codes do nothing";
  EXPECT_EQ(receive(1), (std::vector<u8>{0}));
}

TEST_F(FdcTest, ANewCommandDropsUnreadResults) {
  insert(0);
  select(0);
  sector_command(FDC_READ_DATA, 0, 0, 0, 9, 9);
  // Five of the seven results stay unread. The command after this must be accepted anyway, and its
  // own single byte must come out first.
  receive(2);
  send({FDC_SENSE_DEVICE_STATUS, 0});
  EXPECT_EQ(receive(1), (std::vector<u8>{0x30}));
  EXPECT_EQ(status(), 0x80);
}

TEST_F(FdcTest, SectorSizesAboveOneBufferHalfStayInsideTheBuffer) {
  insert(0);
  select(0);
  sector_command(FDC_WRITE_DATA, 0, 0, 0, 1, 1, 0xFF);
  // N 0xFF would ask for far more than the buffer holds, so the transfer is limited to one half of
  // it. The bytes are still accepted, and the error comes with the results.
  EXPECT_EQ(m->fdc->data_count, FDC_HALF);
  for (u32 i = 0; i < FDC_HALF; ++i) bus_write8(m->bus, FDC_DATA, 0x11);
  EXPECT_EQ(receive(3), (std::vector<u8>{0x40, 0x04, 0})) << "no sector of that size";
  EXPECT_EQ(m->fdc->buffer[FDC_HALF], 0) << "the second half is untouched";
  sector_command(FDC_READ_DIAGNOSTIC, 0, 0, 0, 1, 1, 9);
  EXPECT_EQ(receive(FDC_HALF).size(), FDC_HALF);
  EXPECT_EQ(receive(1)[0], 0x00);
}

TEST_F(FdcTest, DriveControlEjectsAndLatchesTheLampFlags) {
  insert(0);
  select(0);
  sector_command(FDC_WRITE_DATA, 0, 0, 0, 1, 1);
  for (int i = 0; i < 1024; ++i) bus_write8(m->bus, FDC_DATA, 0x99);
  // Drive control acts on the falling edge of a drive's bit, so each action takes two writes: one
  // that sets the bit and one that clears it together with the action bits. Reading the port
  // reports the drives whose bits are set, and 0x80 means a disk is in.
  bus_write8(m->bus, FDC_DRIVE_CONTROL, 0x01);
  EXPECT_EQ(bus_read8(m->bus, FDC_DRIVE_CONTROL), 0x80);
  // Bit 0 falls here with bit 6 set and bit 5 clear: the eject inhibit is latched and the disk
  // stays in.
  bus_write8(m->bus, FDC_DRIVE_CONTROL, 0x40);
  EXPECT_EQ(m->fdd->drive[0].image != nullptr, true) << "no eject without bit 5";
  EXPECT_EQ(m->fdd->eject_inhibit[0], 1);
  EXPECT_EQ(bus_read8(m->bus, FDC_DRIVE_CONTROL), 0x00) << "the status needs the drive's bit";
  bus_write8(m->bus, FDC_DRIVE_CONTROL, 0x21);
  // 0xA0 is bit 7 with bit 5, so this one falling edge both ejects the disk and requests the
  // blink. The sector written earlier makes the ejection produce a write-back.
  bus_write8(m->bus, FDC_DRIVE_CONTROL, 0xA0);
  EXPECT_EQ(m->fdd->drive[0].image, nullptr) << "bit 0 falling with bit 5 ejects";
  EXPECT_EQ(written.calls, 1u);
  EXPECT_EQ(m->fdd->blink_request[0], 1) << "the drive is empty now: bit 7 asks it to blink";
  EXPECT_EQ(m->fdd->blink_request[1], 0) << "drive 1's bit did not fall";
}

TEST_F(FdcTest, ResetKeepsTheCylinderAndTheBuffer) {
  insert(0);
  select(0);
  seek(7);
  m->fdc->force_ready = 1;
  bus_write8(m->bus, FDC_DRIVE_CONTROL, 0x03);
  // The read is left unfinished on purpose, so the reset has a transfer to cancel, while the
  // sector already in the buffer is there to be checked afterwards.
  sector_command(FDC_READ_DATA, 0, 7, 0, 1, 1);
  machine_reset(m);
  EXPECT_EQ(m->fdc->selected_drive, -1);
  EXPECT_EQ(m->fdc->force_ready, 0u);
  EXPECT_EQ(m->fdc->drive_control, 0u);
  EXPECT_EQ(m->fdc->data_count, 0u);
  EXPECT_EQ(status(), 0x80);
  EXPECT_EQ(m->fdc->present_cylinder, 7u);
  EXPECT_EQ(m->fdc->buffer[5], disk[sector_offset(7, 0, 1) + 5]);
}

TEST_F(FdcTest, StateRoundTripKeepsTheLiveLinks) {
  insert(0);
  select(0);
  send({FDC_SPECIFY, 0xDF, 0x03});
  sector_command(FDC_READ_DATA, 0, 0, 0, 1, 2);
  receive(100);
  MemoryStateStream s;
  memory_state_stream_init(&s);
  fdc_save(m->fdc, &s.stream);
  // The command has 1948 sector bytes left, so these 2000 reads run through the data and the seven
  // results as well. The controller is idle again and takes the SPECIFY that switches it to DMA
  // mode. Loading therefore has to bring back both the half-read transfer and the non-DMA mode.
  receive(2000);
  send({FDC_SPECIFY, 0xDF, 0x02});
  Ioc* ioc = m->fdc->ioc;
  fdc_load(m->fdc, &s.stream);
  EXPECT_FALSE(s.stream.refused);
  EXPECT_EQ(m->fdc->ioc, ioc);
  EXPECT_EQ(m->fdc->drives, m->fdd);
  EXPECT_EQ(m->fdc->read_index, 100u);
  EXPECT_EQ(status(), 0xF0) << "still in non-DMA mode";
  // 100 of the 2048 bytes were taken before the save, so the remaining 924 of sector 1 and all
  // 1024 of sector 2 must follow without a gap.
  EXPECT_EQ(receive(924 + 1024), disk_bytes(100, 924 + 1024));
}

// DMA channel 0 with the controller, programmed as the X68000's disk routines do, each raster
// line giving channel 0 its two turns.
struct FdcDmaTest : FdcTest {
  static constexpr u32 BUFFER = 0x40000;

  void dma_reg(u32 r, u8 v) { bus_write8(m->bus, 0xE84000 + r, v); }
  u8 dma_reg(u32 r) { return bus_read8(m->bus, 0xE84000 + r); }
  // Sets up channel 0 to move bytes between BUFFER and the data port. Call it before the
  // controller command: the started channel waits until the controller requests bytes. If bytes is
  // less than the command would move, the terminal count ends the command; if it is more, the
  // channel stays active.
  void program_dma(bool to_memory, u16 bytes) {
    // Writing ones clears the status bits of an earlier transfer, which matters where a test
    // programs the channel more than once.
    dma_reg(DMAC_CSR, 0xFF);
    dma_reg(DMAC_DCR, 0x80);
    dma_reg(DMAC_OCR, to_memory ? 0x82 : 0x02);  // byte operands, external request
    dma_reg(DMAC_SCR, 0x04);                     // memory counts up, the data port stays
    bus_write32(m->bus, 0xE84000 + DMAC_MAR, BUFFER);
    bus_write32(m->bus, 0xE84000 + DMAC_DAR, FDC_DATA);
    bus_write16(m->bus, 0xE84000 + DMAC_MTC, bytes);
    dma_reg(DMAC_NIV, 0x68);
    dma_reg(DMAC_EIV, 0x69);
    // The start bit goes last, once addresses, count and vectors are in place.
    dma_reg(DMAC_CCR, DMAC_STR | DMAC_INT);
  }
  // Raster lines until the controller has nothing left to move; the count of lines it took.
  u32 run_lines(u32 limit) {
    u32 lines = 0;
    while (m->fdc->data_count && lines < limit) {
      dmac_service(m->dmac, 0);
      dmac_service(m->dmac, 0);
      ++lines;
    }
    return lines;
  }
  std::vector<u8> memory(u32 address, u32 n) {
    std::vector<u8> out;
    for (u32 i = 0; i < n; ++i) out.push_back(bus_read8(m->bus, address + i));
    return out;
  }
};

TEST_F(FdcDmaTest, ReadingTwoSectorsTakesALinePerTwoBytes) {
  insert(0);
  select(0);
  seek(1);
  interrupt();
  program_dma(true, 2048);
  EXPECT_EQ(dma_reg(DMAC_CSR), DMAC_ACT) << "the channel waits for the controller";
  sector_command(FDC_READ_DATA, 0, 1, 0, 5, 6);
  // 2048 bytes at two a line take 1024 lines.
  EXPECT_EQ(run_lines(5000), 1024u);
  EXPECT_EQ(memory(BUFFER, 2048), disk_bytes(sector_offset(1, 0, 5), 2048));
  EXPECT_EQ(dma_reg(DMAC_CSR), DMAC_COC);
  EXPECT_TRUE(interrupt()) << "the controller's level-1 request";
  EXPECT_EQ(dmac_acknowledge(m->dmac), 0x68) << "the channel's level-3 completion";
  EXPECT_EQ(receive(7), (std::vector<u8>{0x00, 0, 0, 2, 0, 1, 3}));
}

TEST_F(FdcDmaTest, AReadEndsWhenTheDmaCountRunsOutBeforeEot) {
  insert(0);
  select(0);
  program_dma(true, 1024);
  // EOT asks for two sectors but the channel moves just 1024 bytes, so the terminal count falls
  // exactly on the sector boundary. The results then give the next sector, R 2, still on cylinder
  // 0.
  sector_command(FDC_READ_DATA, 0, 0, 0, 1, 2);
  run_lines(5000);
  EXPECT_EQ(dma_reg(DMAC_CSR), DMAC_COC);
  EXPECT_EQ(m->fdc->data_count, 0u) << "the terminal count ends the execution phase";
  EXPECT_EQ(memory(BUFFER, 1024), disk_bytes(0, 1024));
  EXPECT_TRUE(interrupt());
  EXPECT_EQ(status(), 0xD0);
  EXPECT_EQ(receive(7), (std::vector<u8>{0x00, 0, 0, 0, 0, 2, 3})) << "stopped before sector 2";
  EXPECT_EQ(status(), 0x80);
  send({FDC_SEEK, 0, 6});
  EXPECT_EQ(receive_sense(), (std::vector<u8>{0x20, 6})) << "the next command is taken";
}

TEST_F(FdcDmaTest, ATerminalCountInsideASectorEndsAfterThatSector) {
  insert(0);
  select(0);
  program_dma(true, 100);
  // The count runs out 100 bytes into sector 3. The results name sector 4, as if sector 3 had been
  // read to its end.
  sector_command(FDC_READ_DATA, 0, 0, 0, 3, 8);
  run_lines(5000);
  EXPECT_EQ(m->fdc->data_count, 0u);
  EXPECT_EQ(receive(7), (std::vector<u8>{0x00, 0, 0, 0, 0, 4, 3}));

  for (u32 i = 0; i < 600; ++i) bus_write8(m->bus, BUFFER + i, 0x77);
  program_dma(false, 600);
  // 600 of the 1024 bytes arrive before the terminal count, so the other 424 are filled with
  // zeros. Sector 8 is also EOT, which is why the results move on to cylinder 1, sector 1.
  sector_command(FDC_WRITE_DATA, 0, 0, 0, 8, 8);
  run_lines(5000);
  EXPECT_EQ(m->fdc->data_count, 0u);
  EXPECT_EQ(receive(7), (std::vector<u8>{0x00, 0, 0, 1, 0, 1, 3})) << "the last sector of the track";
  program_dma(true, 1024);
  sector_command(FDC_READ_DATA, 0, 0, 0, 8, 8);
  run_lines(5000);
  std::vector<u8> expected(1024, 0);
  std::fill(expected.begin(), expected.begin() + 600, 0x77);
  EXPECT_EQ(memory(BUFFER, 1024), expected) << "the rest of the sector is written as zeros";
}

TEST_F(FdcDmaTest, AMultiTrackReadFillsBothSidesOfACylinder) {
  insert(0);
  select(0);
  program_dma(true, 16384);
  // The DMA count equals the whole cylinder, 2 * 8 * 1024 = 16384 bytes, so the terminal count and
  // the end on head 1 coincide.
  sector_command(FDC_READ_DATA | 0xC0, 0, 0, 0, 1, 8);
  run_lines(10000);
  EXPECT_EQ(dma_reg(DMAC_CSR), DMAC_COC);
  EXPECT_EQ(memory(BUFFER, 16384), disk_bytes(0, 16384));
  EXPECT_EQ(receive(7), (std::vector<u8>{0x04, 0, 0, 1, 0, 1, 3}));
}

TEST_F(FdcTest, TheInterruptLineRisesAtTheEndOfASeekAndAtTheResultPhase) {
  // The same request is watched in two places: bit 7 of the interrupt controller's port, and the
  // level-1 event at the CPU. Both have to drop when the controller withdraws it.
  auto line = [&] { return (bus_read8(m->bus, 0xE9C001) & 0x80) != 0; };
  auto level1 = [&] { return (m->cpu->irq->events[1]->id & CPU_IRQ_ASSERT) != 0; };
  bus_write8(m->bus, 0xE9C001, 0x04);
  insert(0);
  select(0);
  send({FDC_SEEK, 0, 2});
  EXPECT_TRUE(line());
  EXPECT_TRUE(level1());
  ioc_acknowledge(m->ioc);
  EXPECT_TRUE(line()) << "taking the interrupt does not clear it";
  send({FDC_SENSE_INTERRUPT_STATUS});
  EXPECT_FALSE(line()) << "SENSE INTERRUPT STATUS does";
  EXPECT_FALSE(level1());
  receive(2);
  sector_command(FDC_READ_DATA, 0, 2, 0, 1, 1);
  receive(1024);
  EXPECT_TRUE(line()) << "the result phase begins";
  receive(1);
  EXPECT_FALSE(line()) << "the first result byte clears it";
  receive(6);
  EXPECT_FALSE(line());
}

TEST_F(FdcDmaTest, WrittenSectorsComeBackAndReachTheImageFile) {
  insert(1);
  select(1);
  seek(20, 1);
  for (u32 i = 0; i < 1024; ++i) bus_write8(m->bus, BUFFER + i, u8(i ^ 0x5A));
  program_dma(false, 1024);
  sector_command(FDC_WRITE_DATA, 0x05, 20, 1, 8, 8);
  run_lines(5000);
  EXPECT_EQ(dma_reg(DMAC_CSR), DMAC_COC);
  EXPECT_EQ(receive(7), (std::vector<u8>{0x05, 0, 0, 21, 1, 1, 3}));
  std::vector<u8> data = memory(BUFFER, 1024);
  // Clearing the memory first means the comparison below can succeed just with bytes that came
  // back from the disk.
  for (u32 i = 0; i < 1024; ++i) bus_write8(m->bus, BUFFER + i, 0);
  program_dma(true, 1024);
  sector_command(FDC_READ_DATA, 0x05, 20, 1, 8, 8);
  run_lines(5000);
  EXPECT_EQ(memory(BUFFER, 1024), data);
  receive(7);
  // Bit 1 rises and then falls with bit 5 set, which ejects drive 1 through the port and triggers
  // the write-back.
  bus_write8(m->bus, FDC_DRIVE_CONTROL, 0x22);
  bus_write8(m->bus, FDC_DRIVE_CONTROL, 0x20);
  ASSERT_EQ(written.calls, 1u);
  std::vector<u8> expected = disk;
  std::copy(data.begin(), data.end(), expected.begin() + sector_offset(20, 1, 8));
  EXPECT_EQ(written.image, expected);
}

TEST_F(FdcDmaTest, FastTransfersEmptyASectorInOneTurn) {
  insert(0);
  select(0);
  program_dma(true, 1024);
  sector_command(FDC_READ_DATA, 0, 0, 0, 1, 1);
  u32 calls = 0;
  while (dmac_service(m->dmac, 0)) ++calls;
  // Each call moves one byte and the loop ends when a call has nothing to move, so one sector
  // takes 1024 calls with no raster line in between.
  EXPECT_EQ(calls, 1024u);
  EXPECT_EQ(dma_reg(DMAC_CSR), DMAC_COC);
  EXPECT_EQ(memory(BUFFER, 1024), disk_bytes(0, 1024));
}

TEST_F(FdcDmaTest, TheChannelKeepsWaitingWhenTheControllerEndsEarly) {
  insert(0);
  select(0);
  program_dma(true, 4096);
  sector_command(FDC_READ_DATA, 0, 0, 0, 8, 8);
  run_lines(5000);
  EXPECT_EQ(dma_reg(DMAC_CSR), DMAC_ACT);
  // The command ends at EOT after sector 8 alone, so 4096 - 1024 = 3072 bytes remain and the
  // channel stays active. Software must abort it, which reports an error and uses the error vector
  // 0x69 rather than 0x68.
  EXPECT_EQ(m->dmac->channel[0].mtc, 3072);
  dma_reg(DMAC_CCR, DMAC_SAB | DMAC_INT);
  EXPECT_EQ(dma_reg(DMAC_CER), DMAC_SOFTWARE_ABORT);
  EXPECT_EQ(dmac_acknowledge(m->dmac), 0x69);
}

// The CRTC's line events pace channel 0 by themselves: two bytes a line at the reset timing of
// 31500 lines a second, or everything at once with the fast-floppy flag.
TEST_F(FdcDmaTest, LineEventsPaceTheTransfer) {
  // The byte and frame counts below follow from this rate: 31500 / 60 = 525 lines a frame, or 1050
  // bytes.
  ASSERT_EQ(m->crtc->timing.line_rate, 31500.0f);
  insert(0);
  select(0);
  program_dma(true, 4096);
  sector_command(FDC_READ_DATA, 0, 0, 0, 1, 4);
  machine_run_frame(m, 1.0 / 60);
  u32 moved = 4096 - m->dmac->channel[0].mtc;
  EXPECT_NEAR(moved, 2 * 525, 2) << "525 lines in a sixtieth of a second";
  int frames = 1;
  // 2048 lines at 525 a frame need 3.9 frames, so the fourth completes the transfer. The bound of
  // 10 stops the loop if the channel never finishes.
  while (dma_reg(DMAC_CSR) == DMAC_ACT && frames < 10) {
    machine_run_frame(m, 1.0 / 60);
    ++frames;
  }
  EXPECT_EQ(frames, 4) << "4096 bytes take 2048 lines";
  EXPECT_EQ(dma_reg(DMAC_CSR), DMAC_COC);
  EXPECT_EQ(memory(BUFFER, 4096), disk_bytes(0, 4096));
  EXPECT_TRUE(interrupt());
  EXPECT_EQ(dmac_acknowledge(m->dmac), 0x68);
  EXPECT_EQ(receive(7), (std::vector<u8>{0x00, 0, 0, 1, 0, 1, 3}));

  m->fast_fdd = 1;
  program_dma(true, 4096);
  sector_command(FDC_READ_DATA, 0, 0, 0, 5, 8);
  // The time given is a single raster line, in which normal pacing would move two bytes.
  machine_run_frame(m, 1.0 / 31500);
  EXPECT_EQ(dma_reg(DMAC_CSR), DMAC_COC) << "within one line";
  EXPECT_EQ(memory(BUFFER, 4096), disk_bytes(4096, 4096));
}

// A 68000 driver that polls the main status register: it sends READ DATA while RQM asks for
// bytes, lets DMA channel 0 take the sector, and reads the results once RQM and DIO both show.
// Were RQM and DIO up during the execution phase, it would take sector bytes for its results.
struct FdcProgramTest : FdcDmaTest {
  // The program below has this address written into its lea, so the two must change together.
  static constexpr u32 RESULTS = 0x3000;
  // GoogleTest runs the constructor before SetUp, so ipl is already in place when the base
  // fixture's SetUp runs.
  FdcProgramTest() { ipl = make_ipl(0x2000, ProgramTest::PROGRAM_START); }
};

TEST_F(FdcProgramTest, APollingDriverReadsTheResultsOnlyAfterTheSector) {
  insert(0);
  select(0);
  program_dma(true, 1024);
  // The loop counts are one less than the bytes moved, because dbra runs until -1: 8 sends the
  // nine command bytes and 6 takes the seven results. The lea displacement 0x40 counts from its
  // own extension word at offset 2, giving 0x42, where cmd starts. Adding or removing an
  // instruction in between means changing that displacement. The last byte of the table is
  // padding.
  load_words(m, ProgramTest::PROGRAM_START,
             {
                 0x41FA, 0x0040,                  // lea cmd(pc),a0
                 0x7008,                          // moveq #8,d0
                 0x1239, 0x00E9, 0x4001,          // send: move.b MSR,d1
                 0x6AF8,                          // bpl.s send: wait for RQM
                 0x0801, 0x0006,                  // btst #6,d1
                 0x66F2,                          // bne.s send: and for DIO clear
                 0x13D8, 0x00E9, 0x4003,          // move.b (a0)+,data
                 0x51C8, 0xFFEA,                  // dbra d0,send
                 0x1239, 0x00E9, 0x4001,          // wait: move.b MSR,d1
                 0x0201, 0x00C0,                  // andi.b #$C0,d1
                 0x0C01, 0x00C0,                  // cmpi.b #$C0,d1: RQM and DIO
                 0x66F0,                          // bne.s wait
                 0x43F8, 0x3000,                  // lea $3000.w,a1
                 0x7006,                          // moveq #6,d0
                 0x12F9, 0x00E9, 0x4003,          // take: move.b data,(a1)+
                 0x51C8, 0xFFF8,                  // dbra d0,take
                 0x4E72, 0x2700,                  // stop #$2700
                 0x0600, 0x0000, 0x0103, 0x011B,  // cmd: READ DATA C 0 H 0 R 1 N 3 EOT 1
                 0xFF00,
             });
  // One frame has 525 lines and the sector needs 1024 / 2 = 512 of them, so the transfer and the
  // reading of the results fit with few lines to spare.
  machine_run_frame(m, 1.0 / 60);
  EXPECT_EQ(memory(BUFFER, 1024), disk_bytes(0, 1024)) << "the whole sector went by DMA";
  EXPECT_EQ(memory(RESULTS, 7), (std::vector<u8>{0x00, 0, 0, 1, 0, 1, 3})) << "the results, not sector bytes";
  EXPECT_EQ(dma_reg(DMAC_CSR), DMAC_COC);
  EXPECT_EQ(status(), 0x80);
}

}  // namespace
