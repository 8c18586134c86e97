// The SASI controller through its ports, by the processor and with DMA channel 1, against images
// held in memory.

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "core/state.h"
#include "machine_fixture.h"

namespace {

// Drives the hard-disk controller through its bus ports, with disk images kept in memory behind
// the host callback, and checks signals, data, sense, interrupts and DMA. A command runs as
// select(), six command bytes, an optional data phase, then finish(), which takes the status and
// message bytes and leaves the bus free. The order matters, because a selection outside bus free
// is ignored and each data port access moves the transfer on. The interrupt request stays set
// until interrupt() or an IOC acknowledge clears it, so tests discard old requests before looking
// for new ones. Later fixtures put DMA channel 1 or a 68000 program in place of the direct port
// accesses.
constexpr u32 SASI_DATA = 0xE96001;
constexpr u32 SASI_STATUS_PORT = 0xE96003;
constexpr u32 SASI_RESET_PORT = 0xE96005;
constexpr u32 SASI_SELECT = 0xE96007;
// The hard disk's pending bit in the IOC's irq_bits; it can be set while the interrupt's enable is
// clear.
constexpr u32 HDD_REQUEST = 1u << (IOC_HDD + IOC_PENDING_SHIFT);

constexpr u8 CHECK_CONDITION = 0x02;

// Images held in memory, answering as the host's callback does: nothing outside an image moves.
struct Disks {
  // One logged read or write. The defaulted comparison lets a test compare the whole log with an
  // expected list; the length is not recorded.
  struct Access {
    u32 operation;
    u32 unit;
    u64 offset;
    bool operator==(const Access&) const = default;
  };
  // Indexed by 2 * target + LUN, so target 3, LUN 1 is image 7. An empty vector stands for a
  // missing image, since no offset lies inside it.
  std::vector<u8> images[16];
  std::vector<Access> log;

  // The host callback: returns 1 for success or "inside", 0 for refusal. The user pointer must be
  // the Disks object, because it is cast without a check.
  static int access(void* user, u32 operation, u32 unit, u64 offset, u8* buffer, u32 length) {
    auto* d = static_cast<Disks*>(user);
    // Reads and writes are logged before the bounds check, so a refused attempt shows up too.
    // Queries about an image's extent stay out, which lets tests expect an empty log after a
    // selection.
    if (operation != SASI_IMAGE_CONTAINS) d->log.push_back({operation, unit, offset});
    if (unit >= 16) return 0;
    std::vector<u8>& image = d->images[unit];
    // The length plays no part here: in an 868-byte image offset 768 counts as inside, although
    // the 256-byte block starting there does not fit.
    if (operation == SASI_IMAGE_CONTAINS) return offset < image.size();
    // A transfer is refused whole, never shortened: 256 bytes at offset 768 of an 868-byte image
    // would end at 1024, so nothing is copied.
    if (offset + length > image.size()) return 0;
    if (operation == SASI_IMAGE_READ) std::memcpy(buffer, image.data() + offset, length);
    else std::memcpy(image.data() + offset, buffer, length);
    return 1;
  }
  // An image of `blocks` blocks whose every byte tells where it is.
  void attach(u32 unit, u32 bytes) {
    // The size is in bytes, so an image can end in the middle of a block. Attaching again rewrites
    // all the contents.
    images[unit].resize(bytes);
    for (u32 i = 0; i < bytes; ++i) images[unit][i] = pattern(i);
  }
  // The first term repeats every 256 bytes, so the others tell blocks apart: offset 0 gives 0,
  // offset 0x100 gives 13 and offset 0x10000 gives 1. A transfer from the wrong block therefore
  // does not pass as the right one.
  static u8 pattern(u64 offset) { return u8(offset * 7 + (offset >> 8) * 13 + (offset >> 16)); }
  // Returns a copy, which later writes to the image do not change. The range must lie inside the
  // image, as the iterators are not checked.
  std::vector<u8> bytes(u32 unit, u64 offset, u32 n) const {
    return {images[unit].begin() + i64(offset), images[unit].begin() + i64(offset + n)};
  }
};

struct SasiTest : MachineTest {
  Disks disks;

  void SetUp() override {
    MachineTest::SetUp();
    // Callback and user pointer belong together: access() finds the images through the second.
    m->sasi->image_access = Disks::access;
    m->sasi->image_access_user = &disks;
  }
  // The bits are REQ 0x01, BSY 0x02, I/O 0x04, C/D 0x08 and MSG 0x10. Data in is therefore 0x07,
  // data out 0x03, command 0x0B, status 0x0F and message 0x1F.
  u8 status_port() { return bus_read8(m->bus, SASI_STATUS_PORT); }
  // Reading has a side effect: it takes the current byte and may start the next block or phase.
  u8 data() { return bus_read8(m->bus, SASI_DATA); }
  std::vector<u8> data(u32 n) {
    std::vector<u8> out;
    for (u32 i = 0; i < n; ++i) out.push_back(data());
    return out;
  }
  // The current phase decides what the bytes mean: command bytes, block data or drive parameters.
  void send(const std::vector<u8>& bytes) {
    for (u8 b : bytes) bus_write8(m->bus, SASI_DATA, b);
  }
  // Selection as the X68000's routines do it: the target's bit, then the command phase.
  void select(u8 id_bits) {
    bus_write8(m->bus, SASI_SELECT, id_bits);
    // The write itself ends the selection and the tests always use 0 as its value. If no target
    // answered, the bus simply stays free.
    bus_write8(m->bus, SASI_STATUS_PORT, 0);
  }
  // Takes a target number, not a bit mask. The LUN sits in the top three bits of the second byte,
  // above the high five bits of the block address.
  void command(u32 target, std::initializer_list<u8> bytes) {
    select(u8(1u << target));
    send(bytes);
  }
  // The status byte and the message byte that end every command.
  u8 finish() {
    // The reads must come in this order, since taking the status byte brings the message phase and
    // taking the message byte frees the bus. Call it once per command, after the data phase has
    // ended.
    EXPECT_EQ(status_port(), 0x0F) << "status phase";
    const u8 status = data();
    EXPECT_EQ(status_port(), 0x1F) << "message phase";
    EXPECT_EQ(data(), 0x00) << "command complete";
    EXPECT_EQ(status_port(), 0x00) << "bus free";
    return status;
  }
  // A full command of its own, so it raises another interrupt and clears the stored sense.
  // lun_bits is the raw command byte: 0x20 means LUN 1.
  std::vector<u8> sense(u32 target, u8 lun_bits = 0) {
    command(target, {SASI_REQUEST_SENSE, lun_bits, 0, 0, 4, 0});
    EXPECT_EQ(status_port(), 0x07);
    std::vector<u8> bytes = data(4);
    EXPECT_EQ(finish(), 0x00) << "sense itself succeeds";
    return bytes;
  }
  // Tests and clears the request in one go, so a second call reports only what has happened since.
  bool interrupt() {
    const bool pending = m->ioc->irq_bits & HDD_REQUEST;
    m->ioc->irq_bits &= ~HDD_REQUEST;
    return pending;
  }
};

TEST_F(SasiTest, AReadWalksThePhasesAndReadsEachBlockAsItIsNeeded) {
  // The image ends exactly after the second block: 0x010203 * 256 is 0x01020300, and two blocks
  // further is 0x01020500. Both blocks are just inside.
  disks.attach(2 * 3 + 1, 0x01020500);
  command(3, {SASI_READ, 0x21, 0x02, 0x03, 2, 0});  // LUN 1, block 0x010203, two blocks
  // The sixth command byte alone fetches the first block, before the data port is read.
  EXPECT_EQ(disks.log, (std::vector<Disks::Access>{{SASI_IMAGE_READ, 7, 0x01020300}}));
  EXPECT_EQ(status_port(), 0x07);
  EXPECT_TRUE(sasi_dma_request(m->sasi, 1));
  EXPECT_EQ(data(256), disks.bytes(7, 0x01020300, 256));
  // Taking byte 256 of the first block has already fetched the second.
  EXPECT_EQ(disks.log.back(), (Disks::Access{SASI_IMAGE_READ, 7, 0x01020400}));
  // One byte is held back to show that the interrupt comes with the last byte and not with the
  // last block's fetch.
  EXPECT_EQ(data(255), disks.bytes(7, 0x01020400, 255));
  EXPECT_FALSE(interrupt()) << "not before the last byte";
  EXPECT_EQ(status_port(), 0x07);
  EXPECT_EQ(data(), disks.bytes(7, 0x010204FF, 1)[0]);
  EXPECT_TRUE(interrupt());
  EXPECT_FALSE(sasi_dma_request(m->sasi, 1));
  EXPECT_EQ(finish(), 0x00);
  EXPECT_EQ(disks.log.size(), 2u) << "nothing read ahead";
}

TEST_F(SasiTest, EachPhaseShowsItsSignalsOnTheStatusPort) {
  disks.attach(0, 4096);
  EXPECT_EQ(status_port(), 0x00);
  bus_write8(m->bus, SASI_SELECT, 0x01);
  EXPECT_EQ(status_port(), 0x02) << "selection";
  bus_write8(m->bus, SASI_STATUS_PORT, 0);
  EXPECT_EQ(status_port(), 0x0B) << "command";
  send({SASI_WRITE, 0, 0, 1, 1, 0});
  EXPECT_EQ(status_port(), 0x03) << "data out";
  EXPECT_TRUE(sasi_dma_request(m->sasi, 1));
  // One block was asked for, so byte 256 ends the data phase and finish() can follow directly.
  send(std::vector<u8>(256, 0x5A));
  EXPECT_EQ(finish(), 0x00);
  command(0, {SASI_SET_DRIVE_PARAMETERS, 0, 0, 0, 0, 0});
  EXPECT_EQ(status_port(), 0x03) << "parameter data out";
  EXPECT_FALSE(sasi_dma_request(m->sasi, 1)) << "parameters go by the processor";
}

TEST_F(SasiTest, TheLowestSetBitOfTheSelectionByteIsTheTarget) {
  const struct {
    u8 bits;
    u32 target;
  } cases[] = {{0x01, 0}, {0x04, 2}, {0x0C, 2}, {0x80, 7}, {0x00, SASI_NO_TARGET}};
  // No image is attached, yet the target number is recorded; answering is a separate matter. 0x0C
  // has bits 2 and 3 set and gives target 2.
  for (const auto& c : cases) {
    // The previous case left a selection behind, and a new one counts only from bus free.
    bus_write8(m->bus, SASI_RESET_PORT, 0);
    bus_write8(m->bus, SASI_SELECT, c.bits);
    EXPECT_EQ(m->sasi->target, c.target) << int(c.bits);
  }
}

// Only a target with an image behind one of its two units raises BSY; for any other the bus stays
// free, so the selection times out and the command phase never comes.
TEST_F(SasiTest, OnlyATargetWithAnImageAnswersItsSelection) {
  disks.attach(2 * 2 + 1, 256);  // target 2, LUN 1 only
  disks.attach(2 * 5, 256);      // target 5, LUN 0 only
  const struct {
    u8 bits;
    bool answers;
  } cases[] = {{0x04, true}, {0x20, true}, {0x01, false}, {0x08, false}, {0x80, false}, {0x00, false}};
  for (const auto& c : cases) {
    bus_write8(m->bus, SASI_RESET_PORT, 0);
    // Drops a request left by the previous case, so the check below sees this one's alone.
    interrupt();
    bus_write8(m->bus, SASI_SELECT, c.bits);
    EXPECT_EQ(status_port(), c.answers ? 0x02 : 0x00) << int(c.bits);
    bus_write8(m->bus, SASI_STATUS_PORT, 0);
    EXPECT_EQ(status_port(), c.answers ? 0x0B : 0x00) << int(c.bits);
    // With no target answering, these bytes must go nowhere. Target 2 has no LUN 0, but its other
    // unit made it answer, so the command still reaches the status phase.
    send({SASI_TEST_UNIT_READY, 0, 0, 0, 0, 0});
    EXPECT_EQ(interrupt(), c.answers) << int(c.bits);
    EXPECT_EQ(m->sasi->phase, c.answers ? u32(SASI_STATUS) : u32(SASI_BUS_FREE)) << int(c.bits);
  }
  EXPECT_EQ(disks.log.size(), 0u);
}

TEST_F(SasiTest, ASelectionOutsideBusFreeIsIgnored) {
  disks.attach(0, 4096);
  command(0, {SASI_READ, 0, 0, 0, 1, 0});
  // 0x04 would choose target 2; during data in, neither the target nor the phase may change.
  bus_write8(m->bus, SASI_SELECT, 0x04);
  EXPECT_EQ(m->sasi->target, 0u);
  EXPECT_EQ(status_port(), 0x07);
}

TEST_F(SasiTest, AMissingUnitReportsCheckConditionAndSenseTellsWhy) {
  disks.attach(0, 4096);  // target 0 LUN 0 only
  command(0, {SASI_TEST_UNIT_READY, 0x20, 0, 0, 0, 0});
  EXPECT_TRUE(interrupt());
  EXPECT_EQ(finish(), CHECK_CONDITION);
  // Planted directly in the state so that each address byte is recognisable. The second sense byte
  // joins the LUN bits to the top of the address: 0x20 | 0x12 is 0x32.
  m->sasi->block_address = 0x123456;
  EXPECT_EQ(sense(0, 0x20), (std::vector<u8>{SASI_NOT_PRESENT, 0x20 | 0x12, 0x34, 0x56}));
  EXPECT_TRUE(interrupt()) << "sense data ends in the status phase too";
  EXPECT_EQ(sense(0)[0], SASI_GOOD) << "the sense was consumed";
}

TEST_F(SasiTest, CommandsWithoutDataEndInTheStatusPhaseWithAnInterrupt) {
  disks.attach(0, 4096);
  // Target 1 lacks LUN 0. Test, rezero and seek are refused there, while format and opcode 0x15
  // end with good status even so.
  const struct {
    u8 opcode;
    u32 target;
    u8 status;
    u8 sense;
  } cases[] = {
      {SASI_TEST_UNIT_READY, 0, 0x00, SASI_GOOD}, {SASI_TEST_UNIT_READY, 1, CHECK_CONDITION, SASI_NOT_PRESENT},
      {SASI_REZERO_UNIT, 0, 0x00, SASI_GOOD},     {SASI_REZERO_UNIT, 1, CHECK_CONDITION, SASI_NOT_PRESENT},
      {SASI_SEEK, 0, 0x00, SASI_GOOD},            {SASI_SEEK, 1, CHECK_CONDITION, SASI_NOT_PRESENT},
      {SASI_FORMAT_UNIT, 0, 0x00, SASI_GOOD},     {SASI_FORMAT_UNIT, 1, 0x00, SASI_GOOD},
      {0x15, 1, 0x00, SASI_GOOD},
  };
  disks.attach(2 * 1 + 1, 4096);  // target 1 answers for its LUN 1; LUN 0 is missing
  for (const auto& c : cases) {
    m->sasi->block_address = 9;
    interrupt();
    command(c.target, {c.opcode, 0, 0, 0, 0, 0});
    EXPECT_TRUE(interrupt()) << int(c.opcode) << " on target " << c.target;
    EXPECT_EQ(finish(), c.status) << int(c.opcode) << " on target " << c.target;
    // Reading the sense also clears it, so one case's error does not leak into the next.
    EXPECT_EQ(sense(c.target)[0], c.sense) << int(c.opcode) << " on target " << c.target;
  }
  EXPECT_EQ(disks.log.size(), 0u) << "none of them reads or writes the image";
  command(0, {SASI_REZERO_UNIT, 0, 0, 0, 0, 0});
  finish();
  EXPECT_EQ(m->sasi->block_address, 0u);
}

TEST_F(SasiTest, AWriteStoresEachBlockWithOneWriteAtItsOffset) {
  disks.attach(0, 16 * 256);
  command(0, {SASI_WRITE, 0x00, 0x00, 0x05, 2, 0});
  EXPECT_EQ(status_port(), 0x03);
  std::vector<u8> first(256), second(256);
  // Two different patterns, so swapped or repeated blocks would be noticed.
  for (u32 i = 0; i < 256; ++i) first[i] = u8(i ^ 0xA5), second[i] = u8(i * 3);
  send(first);
  // The 256th byte triggers a single write at 5 * 256 = 1280; the block is stored before the
  // second one begins.
  EXPECT_EQ(disks.log, (std::vector<Disks::Access>{{SASI_IMAGE_WRITE, 0, 5 * 256}})) << "nothing read for a write";
  EXPECT_EQ(status_port(), 0x03);
  send(second);
  EXPECT_TRUE(interrupt());
  EXPECT_EQ(finish(), 0x00);
  EXPECT_EQ(disks.bytes(0, 5 * 256, 256), first);
  EXPECT_EQ(disks.bytes(0, 6 * 256, 256), second);
  EXPECT_EQ(disks.images[0][7 * 256], Disks::pattern(7 * 256)) << "the block after is untouched";
}

// Block addresses and counts that reach past the end of an image: a block that is not wholly
// inside never has a data phase, the command goes to the status phase with check condition and
// the sense is an illegal block address at that block. No byte outside the image moves.
TEST_F(SasiTest, TransfersReachingPastTheEndOfAShortImageEndAtTheIllegalBlock) {
  // 868 bytes: blocks 0 to 2 are whole, and block 3 has just bytes 768 to 867.
  disks.attach(0, 3 * 256 + 100);  // three blocks and a piece
  const std::vector<u8> before = disks.images[0];
  // blocks_moved counts the blocks that get a data phase, sense_block is the one refused. Writing
  // blocks 2 to 4 moves block 2, stops at block 3 and never comes to block 4.
  const struct {
    const char* what;
    u8 opcode;
    u32 block, count;
    u32 blocks_moved;
    u32 sense_block;
  } cases[] = {
      {"a read of blocks 2 and 3", SASI_READ, 2, 2, 1, 3},
      {"a read of the last, partial block", SASI_READ, 3, 1, 0, 3},
      {"a read far past the end", SASI_READ, 0x1FFFFF, 1, 0, 0x1FFFFF},
      {"a write of blocks 2 to 4", SASI_WRITE, 2, 3, 1, 3},
      {"a write into the last, partial block", SASI_WRITE, 3, 1, 0, 3},
      {"a write far past the end", SASI_WRITE, 0x1FFFFF, 1, 0, 0x1FFFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Undoes the writes of earlier cases, so each starts from the same contents.
    disks.images[0] = before;
    interrupt();
    // 0x1FFFFF is the largest 21-bit address. Its top byte is 0x1F, which leaves the LUN bits at
    // zero.
    command(0, {c.opcode, u8(c.block >> 16), u8(c.block >> 8), u8(c.block), u8(c.count), 0});
    const bool reading = c.opcode == SASI_READ;
    for (u32 n = 0; n < c.blocks_moved; ++n) {
      EXPECT_EQ(status_port(), reading ? 0x07 : 0x03);
      if (reading) EXPECT_EQ(data(256), disks.bytes(0, (c.block + n) * 256, 256));
      else send(std::vector<u8>(256, 0xEE));
    }
    EXPECT_EQ(status_port(), 0x0F) << "straight to status";
    EXPECT_FALSE(sasi_dma_request(m->sasi, 1));
    EXPECT_TRUE(interrupt());
    EXPECT_EQ(finish(), CHECK_CONDITION);
    EXPECT_EQ(sense(0), (std::vector<u8>{SASI_ILLEGAL_ADDRESS, u8(c.sense_block >> 16), u8(c.sense_block >> 8),
                                         u8(c.sense_block)}));
    if (reading) EXPECT_EQ(disks.images[0], before);
    else if (c.blocks_moved) EXPECT_EQ(disks.bytes(0, 2 * 256, 256), std::vector<u8>(256, 0xEE));
    else EXPECT_EQ(disks.images[0], before);
    EXPECT_EQ(disks.images[0].size(), 3 * 256 + 100u);
  }
  // The log covers all cases and includes refused attempts, so the controller has to check the
  // bounds itself and not lean on the callback's refusal.
  for (const Disks::Access& a : disks.log) EXPECT_LE(a.offset + 256, before.size()) << "an access outside";
}

TEST_F(SasiTest, AReadOfAMissingUnitEndsAtOnceWithNotPresent) {
  disks.attach(0, 4096);
  command(0, {SASI_READ, 0x20, 0, 0, 1, 0});
  EXPECT_EQ(status_port(), 0x0F);
  EXPECT_EQ(finish(), CHECK_CONDITION);
  EXPECT_EQ(sense(0, 0x20)[0], SASI_NOT_PRESENT);
}

TEST_F(SasiTest, ABlockCountOfZeroRunsOnToTheEndOfTheImage) {
  disks.attach(0, 300 * 256);
  command(0, {SASI_READ, 0, 0, 10, 0, 0});
  u32 bytes = 0;
  // The byte limit keeps a controller that never leaves data in from hanging the test.
  while (status_port() == 0x07 && bytes < 1000 * 256) {
    data();
    ++bytes;
  }
  // Blocks 10 to 299 make 290. That is more than 256, so a count of zero is neither "none" nor
  // 256; the end of the image stops the read with check condition.
  EXPECT_EQ(bytes, 290u * 256);
  EXPECT_EQ(finish(), CHECK_CONDITION);
}

TEST_F(SasiTest, DriveParametersTakeExactlyTenBytes) {
  disks.attach(0, 256);
  command(0, {SASI_SET_DRIVE_PARAMETERS, 0, 0, 0, 0, 0});
  // One byte short: the phase must stay open without an interrupt until the tenth arrives.
  send(std::vector<u8>(9, 0x33));
  EXPECT_EQ(status_port(), 0x03);
  EXPECT_FALSE(interrupt());
  send({0x33});
  EXPECT_TRUE(interrupt());
  EXPECT_EQ(finish(), 0x00);
  // Target 1 gets only its LUN 1, so it answers the selection while the command's LUN 0 is
  // missing.
  disks.attach(2 * 1 + 1, 256);
  command(1, {SASI_SET_DRIVE_PARAMETERS, 0, 0, 0, 0, 0});
  send(std::vector<u8>(10, 0));
  EXPECT_EQ(finish(), CHECK_CONDITION) << "a missing unit takes its parameters and then refuses";
}

TEST_F(SasiTest, TheResetPortEndsADataPhaseWithoutAnInterrupt) {
  disks.attach(0, 4096);
  command(0, {SASI_READ, 0, 0, 0, 4, 0});
  // Stops inside the first block, with most of the transfer still to come.
  data(100);
  bus_write8(m->bus, SASI_RESET_PORT, 0);
  EXPECT_EQ(status_port(), 0x00);
  EXPECT_FALSE(interrupt());
  EXPECT_FALSE(sasi_dma_request(m->sasi, 1));
  EXPECT_EQ(data(), 0xFF);
  command(0, {SASI_TEST_UNIT_READY, 0, 0, 0, 0, 0});
  EXPECT_EQ(finish(), 0x00) << "the next command starts afresh";
}

TEST_F(SasiTest, TheMachineResetReturnsToBusFree) {
  disks.attach(0, 4096);
  command(0, {SASI_WRITE, 0, 0, 0, 1, 0});
  machine_reset(m);
  EXPECT_EQ(status_port(), 0x00);
  EXPECT_EQ(m->sasi->image_access_user, &disks) << "the host's access survives";
}

TEST_F(SasiTest, OnlyOddAddressesRespondAndThePortsRepeatEveryEightBytes) {
  disks.attach(0, 4096);
  EXPECT_EQ(m->sasi->activity, 0u);
  bus_write8(m->bus, 0xE96006, 0x01);
  EXPECT_EQ(m->sasi->phase, SASI_BUS_FREE);
  EXPECT_EQ(m->sasi->activity, 0u) << "even addresses are not the controller";
  // The low three address bits pick the port: 0xE97FF7 ends in 7 and selects, and 0xE96013 below
  // ends in 3 and reads the status.
  bus_write8(m->bus, 0xE97FF7, 0x01);
  EXPECT_EQ(m->sasi->activity, 2u);
  EXPECT_EQ(bus_read8(m->bus, 0xE96013), 0x02);
  EXPECT_EQ(bus_read8(m->bus, 0xE96002), 0xFF);
  EXPECT_EQ(bus_read8(m->bus, 0xE96005), 0xFF);
  EXPECT_EQ(bus_read8(m->bus, 0xE96007), 0xFF);
  EXPECT_EQ(data(), 0xFF) << "no data in selection";
  bus_write8(m->bus, 0xE9600B, 0);
  // Five of the six command bytes; the last goes through the mirror 0xE96FF9, which ends in 1 and
  // is therefore the data port.
  send({SASI_TEST_UNIT_READY, 0, 0, 0, 0});
  bus_write8(m->bus, 0xE96FF9, 0);
  EXPECT_EQ(finish(), 0x00);
  EXPECT_EQ(m->sasi->activity, 1u) << "the lamp goes out once the bus is free";
}

TEST_F(SasiTest, WithoutTheHostsAccessNoTargetAnswers) {
  m->sasi->image_access = nullptr;
  command(0, {SASI_TEST_UNIT_READY, 0, 0, 0, 0, 0});
  EXPECT_EQ(status_port(), 0x00);
  EXPECT_FALSE(interrupt());
}

TEST_F(SasiTest, TheInterruptReachesLevelOneThroughTheIoc) {
  disks.attach(0, 256);
  // Sets the IOC's vector base to 0x40. The hard disk's vector is 2 above it, which gives the 0x42
  // acknowledged below.
  bus_write8(m->bus, 0xE9C003, 0x40);
  command(0, {SASI_TEST_UNIT_READY, 0, 0, 0, 0, 0});
  EXPECT_EQ(bus_read8(m->bus, 0xE9C001) & 0x10, 0x10) << "the IOC shows the hard disk's request";
  EXPECT_EQ(ioc_acknowledge(m->ioc), -1) << "not while its enable is clear";
  bus_write8(m->bus, 0xE9C001, 0x08);
  EXPECT_EQ(ioc_acknowledge(m->ioc), 0x42);
  EXPECT_EQ(m->ioc->irq_bits & HDD_REQUEST, 0u);
}

TEST_F(SasiTest, StateRoundTripResumesTheTransfer) {
  disks.attach(0, 4096);
  command(0, {SASI_READ, 0, 0, 1, 3, 0});
  // 300 bytes are all of block 1 and 44 of block 2, so the state is saved in the middle of a
  // block.
  data(300);
  MemoryStateStream s;
  memory_state_stream_init(&s);
  sasi_state(m->sasi, &s.stream, true);
  // Moves on and then resets, so that the load has to restore the position, the phase and the
  // buffer.
  data(100);
  bus_write8(m->bus, SASI_RESET_PORT, 0);
  sasi_state(m->sasi, &s.stream, false);
  EXPECT_EQ(m->sasi->image_access_user, &disks);
  // The rest of block 2 is 256 - 44 = 212 bytes. With the 300 before and the 256 after, that makes
  // the three blocks asked for.
  EXPECT_EQ(data(212), disks.bytes(0, 2 * 256 + 44, 212));
  EXPECT_EQ(data(256), disks.bytes(0, 3 * 256, 256));
  EXPECT_EQ(finish(), 0x00);
}

TEST_F(SasiTest, LoadedValuesStayInsideWhatThePortsCanProduce) {
  // The numbers as given, every byte array and the lamp filled with 0xEE.
  auto load = [this](u32 phase, u32 target, u32 lun, u32 block, u32 left, u32 status, u32 index) {
    MemoryStateStream s;
    memory_state_stream_init(&s);
    const u32 numbers[][2] = {{fourcc("PHAS"), phase}, {fourcc("TRGT"), target}, {fourcc("LUNN"), lun},
                              {fourcc("BLKA"), block}, {fourcc("BLKL"), left},   {fourcc("STCD"), status},
                              {fourcc("BIDX"), index}, {fourcc("ACTV"), 0xEEEEEEEE}};
    for (const auto& n : numbers) s.stream.write_chunk(&s.stream, fourcc("XSAS"), n[0], &n[1], 4);
    const std::vector<u8> filled(SASI_BLOCK, 0xEE);
    const std::pair<u32, u32> arrays[] = {{fourcc("CMDB"), 6}, {fourcc("SENS"), 4}, {fourcc("BUFF"), SASI_BLOCK}};
    for (const auto& [tag, size] : arrays) s.stream.write_chunk(&s.stream, fourcc("XSAS"), tag, filled.data(), size);
    sasi_state(m->sasi, &s.stream, false);
    EXPECT_FALSE(s.stream.refused);
  };
  // A valid phase with impossible companions: target 99 becomes none, LUN 7 becomes 1, status 0x55
  // becomes good and index 4000 becomes 0. An index kept as given would read far past the four
  // sense bytes.
  load(SASI_SENSE_IN, 99, 7, 5, 1, 0x55, 4000);
  const Sasi* sasi = m->sasi;
  EXPECT_EQ(sasi->phase, SASI_SENSE_IN);
  EXPECT_EQ(sasi->target, SASI_NO_TARGET);
  EXPECT_EQ(sasi->lun, 1u);
  EXPECT_EQ(sasi->status_code, SASI_GOOD);
  EXPECT_EQ(sasi->byte_index, 0u) << "inside the four sense bytes";
  EXPECT_EQ(sasi->activity, 2u);
  EXPECT_EQ(data(4), std::vector<u8>(4, 0xEE));
  EXPECT_EQ(status_port(), 0x0F);

  // An unknown phase falls back to bus free, where the index has to be 0.
  load(77, 0, 0, 0, 0, 0, 9);
  EXPECT_EQ(sasi->phase, SASI_BUS_FREE);
  EXPECT_EQ(sasi->byte_index, 0u);

  for (u32 status : {SASI_ACCESS_FAILED, SASI_NOT_PRESENT, SASI_ILLEGAL_ADDRESS}) {
    load(SASI_BUS_FREE, 0, 0, 0, 0, status, 0);
    EXPECT_EQ(sasi->status_code, status) << "a sense a command can leave";
  }
}

// DMA channel 1 with the controller, as the X68000's hard-disk routines program it: byte operands
// between memory and the data port, external request, three turns per raster line.
struct SasiDmaTest : SasiTest {
  static constexpr u32 BUFFER = 0x40000;
  static constexpr u32 CHANNEL_1 = 0xE84040;

  void dma_reg(u32 r, u8 v) { bus_write8(m->bus, CHANNEL_1 + r, v); }
  u8 dma_reg(u32 r) { return bus_read8(m->bus, CHANNEL_1 + r); }
  // Starts a transfer between BUFFER and the data port. The count is in bytes because the operands
  // are bytes, and the direction lies in the top bit of OCR.
  void program_dma(bool to_memory, u16 bytes) {
    // Writing ones clears the status bits left by an earlier transfer.
    dma_reg(DMAC_CSR, 0xFF);
    dma_reg(DMAC_DCR, 0x80);
    dma_reg(DMAC_OCR, to_memory ? 0x82 : 0x02);
    dma_reg(DMAC_SCR, 0x04);
    bus_write32(m->bus, CHANNEL_1 + DMAC_MAR, BUFFER);
    bus_write32(m->bus, CHANNEL_1 + DMAC_DAR, SASI_DATA);
    bus_write16(m->bus, CHANNEL_1 + DMAC_MTC, bytes);
    dma_reg(DMAC_NIV, 0x6A);
    dma_reg(DMAC_EIV, 0x6B);
    // The start bit goes last, once addresses, count and vectors are in place.
    dma_reg(DMAC_CCR, DMAC_STR | DMAC_INT);
  }
  std::vector<u8> memory(u32 address, u32 n) {
    std::vector<u8> out;
    for (u32 i = 0; i < n; ++i) out.push_back(bus_read8(m->bus, address + i));
    return out;
  }
  // Fills memory with a sequence rising by 5, so lost or shifted bytes show.
  void fill(u32 address, u32 n, u8 seed) {
    for (u32 i = 0; i < n; ++i) bus_write8(m->bus, address + i, u8(seed + i * 5));
  }
};

TEST_F(SasiDmaTest, BlocksReadByTheChannelArriveAtThreeBytesALine) {
  disks.attach(0, 64 * 256);
  // The channel is started before the command and waits, as the controller makes no request before
  // its data phase.
  program_dma(true, 1024);
  EXPECT_EQ(dma_reg(DMAC_CSR), DMAC_ACT) << "the channel waits for the controller";
  command(0, {SASI_READ, 0, 0, 8, 4, 0});
  u32 lines = 0;
  while (m->sasi->phase == SASI_DATA_IN && lines < 1000) {
    for (int turn = 0; turn < 3; ++turn) dmac_service(m->dmac, 1);
    ++lines;
  }
  EXPECT_EQ(lines, 342u);
  EXPECT_EQ(memory(BUFFER, 1024), disks.bytes(0, 8 * 256, 1024));
  EXPECT_EQ(dma_reg(DMAC_CSR), DMAC_COC);
  EXPECT_TRUE(interrupt()) << "the controller's level-1 request";
  EXPECT_EQ(dmac_acknowledge(m->dmac), 0x6A) << "the channel's level-3 completion";
  EXPECT_EQ(finish(), 0x00);
}

TEST_F(SasiDmaTest, BlocksWrittenByTheChannelReachTheImageAsTheMachineRuns) {
  // Unit 1 is target 0, LUN 1, which the 0x20 in the command addresses.
  disks.attach(1, 64 * 256);
  fill(BUFFER, 512, 3);
  program_dma(false, 512);
  command(0, {SASI_WRITE, 0x20, 0, 20, 2, 0});
  machine_run_frame(m, 1.0 / 60);
  EXPECT_EQ(dma_reg(DMAC_CSR), DMAC_COC);
  EXPECT_EQ(disks.bytes(1, 20 * 256, 512), memory(BUFFER, 512));
  EXPECT_EQ(finish(), 0x00);
}

// A multi-block read by the channel stops at the end of the image: the memory after the last
// block inside it keeps what it held, and the channel waits on with its count unspent.
TEST_F(SasiDmaTest, AReadByTheChannelStopsAtTheEndOfTheImage) {
  // Blocks 0 and 1 exist. The read starts at block 1 and asks for four, so one block arrives and
  // 1024 - 256 = 768 bytes stay in the channel's count.
  disks.attach(0, 2 * 256);
  fill(BUFFER, 1024, 9);
  const std::vector<u8> untouched = memory(BUFFER + 256, 768);
  program_dma(true, 1024);
  command(0, {SASI_READ, 0, 0, 1, 4, 0});
  machine_run_frame(m, 1.0 / 60);
  EXPECT_EQ(memory(BUFFER, 256), disks.bytes(0, 256, 256));
  EXPECT_EQ(memory(BUFFER + 256, 768), untouched);
  EXPECT_EQ(bus_read16(m->bus, CHANNEL_1 + DMAC_MTC), 768);
  EXPECT_EQ(finish(), CHECK_CONDITION);
}

TEST_F(SasiDmaTest, SenseDataGoesByTheChannelToo) {
  disks.attach(2 * 5 + 1, 256);
  // Armed for the four sense bytes before the failing command. That command has no data phase, so
  // the count is still whole when the sense arrives.
  program_dma(true, 4);
  command(5, {SASI_TEST_UNIT_READY, 0, 0, 0, 0, 0});
  finish();
  command(5, {SASI_REQUEST_SENSE, 0, 0, 0, 4, 0});
  machine_run_frame(m, 1.0 / 60);
  EXPECT_EQ(memory(BUFFER, 4), (std::vector<u8>{SASI_NOT_PRESENT, 0, 0, 0}));
  EXPECT_EQ(finish(), 0x00);
}

// A 68000 program: it selects target 0, sends READ of blocks 1 and 2, takes the data byte by
// byte while the status port shows data in, and waits for the hard disk's level-1 interrupt,
// whose handler counts in D7 and notes the phase in D6; D3 and D4 get the status and message.
struct SasiProgramTest : SasiTest {
  static constexpr u32 PROGRAM = 0x1000;
  static constexpr u32 INPUT = 0x3000;
  // The constructor runs before SetUp, so ipl already has its value when the fixture is set up.
  SasiProgramTest() { ipl = make_ipl(0x2000, PROGRAM); }

  void load(u32 address, std::initializer_list<u16> words) { load_words(m, address, words); }
  u32 d(u32 n) { return data_register(m, n); }
};

TEST_F(SasiProgramTest, AProgramReadsTwoBlocksAndTakesTheInterrupt) {
  disks.attach(0, 16 * 256);
  // The offsets are worked out by hand: lea's PC is $1026, and $42 further is cmd at $1068. Adding
  // or removing a word before the handler or cmd means changing that displacement, the branches
  // that cross it and the handler address below. Interrupts are let in after the sixth command
  // byte, before the data loop.
  load(PROGRAM, {
                    0x13FC, 0x0040, 0x00E9, 0xC003,  // move.b #$40,IOC vector
                    0x13FC, 0x0008, 0x00E9, 0xC001,  // move.b #$08,IOC: hard-disk interrupt on
                    0x43F8, 0x3000,                  // lea $3000.w,a1
                    0x13FC, 0x0001, 0x00E9, 0x6007,  // move.b #1,select: target 0
                    0x13FC, 0x0000, 0x00E9, 0x6003,  // move.b #0,status port: command phase
                    0x41FA, 0x0042,                  // lea cmd(pc),a0
                    0x7005,                          // moveq #5,d0
                    0x13D8, 0x00E9, 0x6001,          // send: move.b (a0)+,data
                    0x51C8, 0xFFF8,                  // dbra d0,send
                    0x46FC, 0x2000,                  // move.w #$2000,sr
                    0x0C39, 0x0007, 0x00E9, 0x6003,  // take: cmp.b #7,status port
                    0x6608,                          // bne.s wait
                    0x12F9, 0x00E9, 0x6001,          // move.b data,(a1)+
                    0x60EE,                          // bra.s take
                    0x4A87,                          // wait: tst.l d7
                    0x67FC,                          // beq.s wait
                    0x1639, 0x00E9, 0x6001,          // move.b data,d3
                    0x1839, 0x00E9, 0x6001,          // move.b data,d4
                    0x4E72, 0x2700,                  // stop #$2700
                    0x5287,                          // handler ($105E): addq.l #1,d7
                    0x1C39, 0x00E9, 0x6003,          // move.b status port,d6
                    0x4E73,                          // rte
                    0x0800, 0x0001, 0x0200,          // cmd: READ block 1, 2 blocks
                });
  // Vector 0x42 is the long word at 0x108; it points to the handler at $105E.
  bus_write32(m->bus, 0x42 * 4, PROGRAM + 0x5E);
  machine_run_frame(m, 1.0 / 60);
  EXPECT_EQ(d(7), 1u) << "one interrupt";
  EXPECT_EQ(d(6) & 0xFF, 0x0Fu) << "taken in the status phase";
  EXPECT_EQ(d(3) & 0xFF, 0x00u);
  EXPECT_EQ(d(4) & 0xFF, 0x00u);
  std::vector<u8> input;
  // One byte more than two blocks, to show that the program stopped storing in time.
  for (u32 i = 0; i < 513; ++i) input.push_back(bus_read8(m->bus, INPUT + i));
  EXPECT_EQ(std::vector<u8>(input.begin(), input.begin() + 512), disks.bytes(0, 256, 512));
  EXPECT_EQ(input[512], 0) << "exactly two blocks";
  // The program took the status and message bytes itself, which frees the bus without finish().
  EXPECT_EQ(status_port(), 0x00);
}

}  // namespace
