// D88 images in the floppy drives: the header and every sector's own ID, size and marks, through
// the drive calls and through the controller's ports; refusal of damaged files; multi-disk files;
// writes, formats and save states that keep the file's layout.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/state.h"
#include "floppy_fixture.h"
#include "state_support.h"
#include "tests/support/d88_image.h"

namespace {

constexpr u32 FDC_DATA = 0xE94003;
constexpr u32 FDC_SELECT = 0xE94007;

// The bytes d88_test_byte gives for the sector at a zero-based place on a track. The place is the
// sector's position in the track's list, not its R, and the disk has no part in it, so equal
// places on two disks of one file hold equal data.
std::vector<u8> bytes_of(u32 track, u32 place, u32 size) {
  std::vector<u8> b(size);
  for (u32 i = 0; i < size; ++i) b[i] = d88_test_byte(track, place, i);
  return b;
}

// Track 2 of a copy-protected disk: IDs that do not name the track, sizes that differ, an ID
// recorded twice, a deleted sector and sectors the controller reads with errors.
D88TestDisk odd_disk() {
  D88TestDisk disk = d88_test_2hd(2, "ODD IDS");
  // Track 2 is cylinder 1, head 0, which seek(1) reaches. The tests name these sectors by place, 0
  // to 6: places 1 and 3 share one ID but differ in data, and N gives the size as 128 << N, so
  // place 0 has 512 bytes and place 1 has 256.
  disk.tracks.push_back({2,
                         {{0x50, 0x07, 0xF1, 2},
                          {1, 0, 3, 1},
                          {1, 0, 1, 3, FDD_D88_DELETED, FDD_D88_DELETED_DATA},
                          {1, 0, 3, 1},
                          {1, 0, 5, 3, 0, FDD_D88_DATA_CRC_ERROR},
                          {1, 0, 6, 3, 0, FDD_D88_NO_ADDRESS_MARK},
                          {1, 0, 7, 3, 0, FDD_D88_NO_DATA_MARK, 0, 0}}});
  return disk;
}

struct D88Test : FloppyTest {
  // The disk index comes before read_only here, the other way round from fdd_insert, so
  // insert(file, 1, 1) means the second disk, read-only.
  FddInsertResult insert(const std::vector<u8>& img, u32 disk = 0, u32 read_only = 0, i32 drive = 0) {
    return fdd_insert(f, drive, img.data(), u32(img.size()), FDD_D88, read_only, disk);
  }
  // The sector's data, or empty when the drive finds none.
  std::vector<u8> read(u32 track, std::initializer_list<u8> id, u32 size, u32* status = nullptr) {
    // 32768 is 128 << 8, the size of a sector with N = 8. The 0xCC filling keeps bytes that a read
    // leaves untouched from passing as zeros.
    std::vector<u8> buf(32768, 0xCC);
    const std::vector<u8> chs(id);
    fdd_seek(f, 0, track);
    const u32 st = fdd_read_sector(f, 0, chs.data(), buf.data(), 0);
    if (status) *status = st;
    // FDD_DONE alone decides whether there is data. Other bits, such as a deleted mark, can be set
    // beside it, and a caller that cares takes them through status.
    if (!(st & FDD_DONE)) return {};
    buf.resize(size);
    return buf;
  }

  void send(std::initializer_list<u8> bytes) {
    for (u8 b : bytes) bus_write8(m->bus, FDC_DATA, b);
  }
  // Sector bytes and result bytes come through the same port, one per read. A test must therefore
  // take a command's whole output, the data first and then the results, before it sends the next
  // command.
  std::vector<u8> receive(u32 n) {
    std::vector<u8> out;
    for (u32 i = 0; i < n; ++i) out.push_back(bus_read8(m->bus, FDC_DATA));
    return out;
  }
  // Moves to a cylinder, where head 0 is track 2 * cylinder. SENSE INTERRUPT STATUS follows the
  // seek, and its two result bytes are read and dropped so that the next command finds the port
  // ready.
  void seek(u8 cylinder) {
    bus_write8(m->bus, FDC_SELECT, 0x80);
    send({FDC_SEEK, 0, cylinder, FDC_SENSE_INTERRUPT_STATUS});
    receive(2);
  }
};

TEST_F(D88Test, APlainTwoHdDiskReadsAsItsIdsSay) {
  const std::vector<u8> img = d88_test_disk(d88_test_2hd(154, "PLAIN 2HD"));
  ASSERT_EQ(insert(img), FDD_INSERTED);
  struct Case {
    u32 track;
    u8 c, h, r;
  };
  // A track is 2 * C + H, so track 77 is C 38, H 1 and track 153 is C 76, H 1. On a plain track R
  // counts from 1, which puts its data at place R - 1.
  for (const Case& c : {Case{0, 0, 0, 1}, Case{1, 0, 1, 8}, Case{77, 38, 1, 4}, Case{153, 76, 1, 8}})
    EXPECT_EQ(read(c.track, {c.c, c.h, c.r, 3}, 1024), bytes_of(c.track, c.r - 1u, 1024)) << c.track;
  u32 status = 0;
  EXPECT_TRUE(read(2, {1, 0, 9, 3}, 1024, &status).empty());
  EXPECT_EQ(status, FDD_NOT_FOUND | FDD_NO_DATA_MARK);
  EXPECT_TRUE(read(2, {1, 0, 1, 2}, 512, &status).empty()) << "N is compared too";
  // Track 3 is cylinder 1, head 1, so an ID with H = 0 matches nothing there although C, R and N
  // fit.
  EXPECT_TRUE(read(3, {1, 0, 1, 3}, 1024, &status).empty()) << "the head's track holds H = 1";
  EXPECT_FALSE(fdd_write_protected(f, 0));

  FddD88Disk disk;
  ASSERT_TRUE(fdd_d88_disk(img.data(), u32(img.size()), 0, &disk));
  EXPECT_STREQ(disk.name, "PLAIN 2HD");
  EXPECT_EQ(disk.media, FDD_D88_MEDIA_2HD);
  EXPECT_EQ(disk.write_protect, 0);
  // The count is of entries in the track table, not of recorded tracks: this disk records 154 of
  // them.
  EXPECT_EQ(disk.tracks, FDD_D88_TRACKS);
  EXPECT_EQ(disk.size, img.size());
}

TEST_F(D88Test, OddSectorIdsAndSizesReachTheController) {
  ASSERT_EQ(insert(d88_test_disk(odd_disk())), FDD_INSERTED);
  seek(1);
  // READ ID passes the sectors in their order, skips the one without an address mark and wraps.
  std::vector<std::vector<u8>> ids;
  // Six of the seven sectors have an address mark, so the seventh READ ID comes round to the first
  // one again.
  for (int i = 0; i < 7; ++i) {
    send({FDC_READ_ID | 0x40, 0});
    const std::vector<u8> r = receive(7);
    // The top two bits of ST0 are zero when a command ends normally.
    EXPECT_EQ(r[0] & 0xC0, 0) << i;
    // The seven result bytes are ST0, ST1, ST2, C, H, R and N. Dropping the first three leaves the
    // ID.
    ids.push_back(std::vector<u8>(r.begin() + 3, r.end()));
  }
  const std::vector<std::vector<u8>> expected = {{0x50, 0x07, 0xF1, 2}, {1, 0, 3, 1}, {1, 0, 1, 3}, {1, 0, 3, 1},
                                                 {1, 0, 5, 3},          {1, 0, 7, 3}, {0x50, 0x07, 0xF1, 2}};
  EXPECT_EQ(ids, expected);

  // After the ID come the last R to read, the gap length and the data length. The last R equals
  // the sector's own R, so the command stops after one sector.
  send({FDC_READ_DATA | 0x40, 0, 0x50, 0x07, 0xF1, 2, 0xF1, 0x1B, 0xFF});
  EXPECT_EQ(receive(512), bytes_of(2, 0, 512)) << "a 512-byte sector on a disk of 1024-byte ones";
  // Once the last R has been read, the result names the start of the next cylinder: C goes from
  // 0x50 to 0x51 and R returns to 1, while H and N stay.
  EXPECT_EQ(receive(7), (std::vector<u8>{0x00, 0, 0, 0x51, 0x07, 1, 2}));

  // The ID recorded twice: each read takes the next one under the head.
  send({FDC_READ_DATA | 0x40, 0, 1, 0, 3, 1, 3, 0x1B, 0xFF});
  // The read before this one ended at place 0, so the next match under the head is place 1. The
  // second read goes on from there and meets place 3. Both have the same ID, and only their data
  // tells them apart.
  EXPECT_EQ(receive(256), bytes_of(2, 1, 256));
  receive(7);
  send({FDC_READ_DATA | 0x40, 0, 1, 0, 3, 1, 3, 0x1B, 0xFF});
  EXPECT_EQ(receive(256), bytes_of(2, 3, 256));
  receive(7);

  send({FDC_READ_DATA | 0x40, 0, 1, 0, 2, 3, 2, 0x1B, 0xFF});
  // ST0 reports an abnormal end, ST1 that no matching sector was found, and C, H, R and N come
  // back as they were asked for. There is no data phase, so these are the first bytes to read.
  EXPECT_EQ(receive(7), (std::vector<u8>{0x40, 0x04, 0x01, 1, 0, 2, 3})) << "no R = 2 on this track";
  send({FDC_READ_DATA | 0x40, 0, 1, 0, 6, 3, 6, 0x1B, 0xFF});
  EXPECT_EQ(receive(7), (std::vector<u8>{0x40, 0x04, 0x01, 1, 0, 6, 3})) << "an ID without its address mark";
}

TEST_F(D88Test, SectorMarksAndStatusReachTheResultBytes) {
  ASSERT_EQ(insert(d88_test_disk(odd_disk())), FDD_INSERTED);
  seek(1);
  // One read of a sector on track 2: place picks the expected data, and status holds the expected
  // ST0, ST1 and ST2.
  struct Case {
    const char* what;
    u8 command, r;
    bool data;  // an execution phase with the sector's bytes
    u32 place;
    std::vector<u8> status;
  };
  // In ST2, 0x40 says that the sector's mark is not the kind the command asked for, and 0x20 that
  // its data failed the CRC. The third row reads R = 5, which has a normal mark and a CRC error as
  // well, hence 0x60.
  const Case cases[] = {
      {"READ DATA of a deleted sector sets the control mark", FDC_READ_DATA, 1, true, 2, {0x00, 0, 0x40}},
      {"READ DELETED DATA reads it", FDC_READ_DELETED_DATA, 1, true, 2, {0x00, 0, 0x00}},
      {"READ DELETED DATA of a normal sector", FDC_READ_DELETED_DATA, 5, false, 4, {0x40, 0x20, 0x60}},
      {"a data CRC error", FDC_READ_DATA, 5, false, 4, {0x40, 0x20, 0x20}},
      {"no data mark", FDC_READ_DATA, 7, false, 6, {0x40, 0x00, 0x01}},
  };
  for (const Case& c : cases) {
    send({u8(c.command | 0x40), 0, 1, 0, c.r, 3, c.r, 0x1B, 0xFF});
    // With a data phase, the 1024 sector bytes stand before the results on the port. Without one,
    // the next seven reads are already the results.
    if (c.data) {
      EXPECT_EQ(receive(1024), bytes_of(2, c.place, 1024)) << c.what;
    }
    const std::vector<u8> r = receive(7);
    EXPECT_EQ(std::vector<u8>(r.begin(), r.begin() + 3), c.status) << c.what;
  }
}

TEST_F(D88Test, ADiskMarkedWriteProtectedRefusesWrites) {
  D88TestDisk disk = d88_test_2hd(4);
  disk.protect = FDD_D88_PROTECTED;
  const std::vector<u8> img = d88_test_disk(disk);
  ASSERT_EQ(insert(img), FDD_INSERTED);
  EXPECT_TRUE(fdd_write_protected(f, 0));
  seek(1);
  send({FDC_SENSE_DEVICE_STATUS, 0});
  EXPECT_EQ(receive(1)[0] & FDC_ST3_WRITE_PROTECTED, FDC_ST3_WRITE_PROTECTED);
  send({FDC_WRITE_DATA | 0x40, 0, 1, 0, 1, 3, 1, 0x1B, 0xFF});
  // The refusal comes straight after the nine command bytes, with bit 1 of ST1 for a disk that is
  // not writable. No sector bytes are sent.
  EXPECT_EQ(receive(7), (std::vector<u8>{0x40, 0x02, 0, 1, 0, 1, 3}));
  send({FDC_READ_DATA | 0x40, 0, 1, 0, 1, 3, 1, 0x1B, 0xFF});
  EXPECT_EQ(receive(1024), bytes_of(2, 0, 1024)) << "reads go on";
  fdd_eject(f, 0);
  // Nothing was written, so the eject must not hand an image to the writer.
  EXPECT_EQ(written.calls, 0u);
  disk.protect = 0;
  ASSERT_EQ(insert(d88_test_disk(disk), 0, 1), FDD_INSERTED);
  EXPECT_TRUE(fdd_write_protected(f, 0)) << "a read-only file protects an unmarked disk";
}

// A whole image with one change made to it.
struct Damage {
  const char* what;
  std::function<void(std::vector<u8>&)> change;
  FddD88FaultKind kind;
  u32 disk, track, sector;
};

TEST_F(D88Test, DamagedImagesAreRefusedAndLeftAsTheyWere) {
  const D88TestDisk base = odd_disk();
  const std::vector<u8> one = d88_test_disk(base);
  // Entry t of the track table is four bytes at FDD_D88_TABLE_AT + 4 * t and holds an offset from
  // the start of its disk. With one disk at the start of the file, that is the file offset too.
  const u32 track1 = d88_get32(one, FDD_D88_TABLE_AT + 4);
  const u32 track2 = d88_get32(one, FDD_D88_TABLE_AT + 8);
  // Each row breaks one rule of a sound image. Entry 3, at + 12, is unused in the base, so filling
  // it adds a fourth track. Track 2 is the last one and has seven sectors, so a count of 30 runs
  // out at sector 7. Setting the high byte of the data size to 0x02 makes 1024 into 512 while N
  // still says 1024. Moving track 2 to track1 + 16 + 1024 puts it on the second sector of track 1.
  const Damage cases[] = {
      {"the file ends inside the header", [](std::vector<u8>& b) { b.resize(20); }, FDD_D88_HEADER_CUT, 0, 0, 0},
      {"the disk size reaches past the file", [](std::vector<u8>& b) { b.pop_back(); }, FDD_D88_DISK_PAST_END, 0, 0, 0},
      {"a track offset past the end",
       [](std::vector<u8>& b) { d88_put32(b, FDD_D88_TABLE_AT + 12, u32(b.size()) + 4); }, FDD_D88_TRACK_PAST_END, 0,
       3, 0},
      {"a sector count running past the end",
       [track2](std::vector<u8>& b) { b[track2 + FDD_D88_COUNT_AT] = 30; }, FDD_D88_TRACK_PAST_END, 0, 2, 7},
      {"a sector size that does not match N",
       [track1](std::vector<u8>& b) { b[track1 + FDD_D88_DATA_SIZE_AT + 1] = 0x02; }, FDD_D88_SECTOR_SIZE, 0, 1, 0},
      {"a sector whose N is larger than any D88 size",
       [track2](std::vector<u8>& b) { b[track2 + 3] = 9; }, FDD_D88_SECTOR_SIZE, 0, 2, 0},
      {"overlapping tracks",
       [track1](std::vector<u8>& b) { d88_put32(b, FDD_D88_TABLE_AT + 8, track1 + 16 + 1024); },
       FDD_D88_TRACK_OVERLAP, 0, 2, 0},
      {"a track table out of order",
       [track1](std::vector<u8>& b) { d88_put32(b, FDD_D88_TABLE_AT + 12, track1); }, FDD_D88_TRACK_ORDER, 0, 3, 0},
      {"a track over the track table", [](std::vector<u8>& b) { d88_put32(b, FDD_D88_TABLE_AT, FDD_D88_TABLE_AT); },
       FDD_D88_TRACK_OVERLAP, 0, 0, 0},
      {"a track of no sectors",
       [track1](std::vector<u8>& b) { b[track1 + FDD_D88_COUNT_AT] = 0; }, FDD_D88_EMPTY_TRACK, 0, 1, 0},
      {"a second disk cut short",
       [one](std::vector<u8>& b) { b.insert(b.end(), one.begin(), one.begin() + 0x100); }, FDD_D88_DISK_PAST_END,
       1, 0, 0},
      {"bytes after the last disk that are no disk",
       [](std::vector<u8>& b) { b.insert(b.end(), 8, 0); }, FDD_D88_HEADER_CUT, 1, 0, 0},
  };
  for (const Damage& c : cases) {
    std::vector<u8> img = one;
    c.change(img);
    const std::vector<u8> before = img;
    FddD88Fault fault{};
    // The check returns the number of disks in the file, and 0 as soon as one of them is damaged,
    // even if those before it are sound.
    EXPECT_EQ(fdd_d88_check(img.data(), u32(img.size()), &fault), 0u) << c.what;
    EXPECT_EQ(fault.kind, c.kind) << c.what;
    EXPECT_EQ(fault.disk, c.disk) << c.what;
    EXPECT_EQ(fault.track, c.track) << c.what;
    EXPECT_EQ(fault.sector, c.sector) << c.what;
    EXPECT_EQ(insert(img), FDD_DAMAGED) << c.what;
    EXPECT_FALSE(fdd_has_disk(f, 0)) << c.what;
    fdd_eject(f, 0);
    EXPECT_EQ(img, before) << c.what;
  }
  EXPECT_EQ(written.calls, 0u);
  // The unchanged image passes, so the refusals above come from the changes and not from its odd
  // IDs, sizes and marks. A caller that needs no fault details may pass null.
  EXPECT_EQ(fdd_d88_check(one.data(), u32(one.size()), nullptr), 1u);
}

TEST_F(D88Test, OlderLayoutsAndEmptyDisksAreSound) {
  // 160 table entries, the first track right after them.
  std::vector<u8> older = d88_test_disk(d88_test_2hd(2));
  // 160 entries of four bytes end at 0x2A0, so this cuts the last four entries, 16 bytes, out of
  // the header. The sector data moves down by as much, and the two used offsets and the disk size
  // have to follow.
  older.erase(older.begin() + 0x2A0, older.begin() + FDD_D88_HEADER);
  for (u32 t = 0; t < 2; ++t) {
    const size_t entry = FDD_D88_TABLE_AT + 4 * t;
    d88_put32(older, entry, d88_get32(older, entry) - 16);
  }
  d88_put32(older, FDD_D88_SIZE_AT, u32(older.size()));
  FddD88Disk disk;
  ASSERT_EQ(fdd_d88_check(older.data(), u32(older.size()), nullptr), 1u);
  ASSERT_TRUE(fdd_d88_disk(older.data(), u32(older.size()), 0, &disk));
  // The first track now starts at 0x2A0, which leaves room for 160 entries.
  EXPECT_EQ(disk.tracks, 160u);
  ASSERT_EQ(insert(older), FDD_INSERTED);
  EXPECT_EQ(read(1, {0, 1, 8, 3}, 1024), bytes_of(1, 7, 1024));

  // A disk without tracks is sound and can be inserted, but it has no sector to read and no ID to
  // pass the head.
  const std::vector<u8> blank = d88_test_disk(D88TestDisk{});
  ASSERT_EQ(insert(blank), FDD_INSERTED) << "an unformatted disk";
  EXPECT_TRUE(read(0, {0, 0, 1, 3}, 1024).empty());
  u8 id[4];
  EXPECT_EQ(fdd_read_id(f, 0, id, 0), 0u);
}

// Disk i has 4 + i tracks, and its sectors' R count from 1 + 16 * i, so that only the disk asked
// for answers an ID.
std::vector<u8> three_disks() {
  std::vector<u8> file;
  const char* names[] = {"DISK A", "DISK B", "DISK C"};
  for (u32 i = 0; i < 3; ++i) {
    D88TestDisk disk = d88_test_2hd(4 + i, names[i]);
    // Only R changes, not the order of the sectors: the second disk has R 17 to 24 and the third
    // 33 to 40. A sector's place is R - 1 - 16 * i.
    for (D88TestTrack& t : disk.tracks)
      for (D88TestSector& sector : t.sectors) sector.r = u8(sector.r + 16 * i);
    const std::vector<u8> bytes = d88_test_disk(disk);
    file.insert(file.end(), bytes.begin(), bytes.end());
  }
  return file;
}

TEST_F(D88Test, AMultiDiskFileOffersEachDiskByIndex) {
  const std::vector<u8> file = three_disks();
  ASSERT_EQ(fdd_d88_check(file.data(), u32(file.size()), nullptr), 3u);
  std::vector<std::string> names;
  u32 end = 0;
  for (u32 i = 0; i < 3; ++i) {
    FddD88Disk disk;
    ASSERT_TRUE(fdd_d88_disk(file.data(), u32(file.size()), i, &disk));
    // The disks lie back to back, so each one starts where the sizes before it add up to, and the
    // last ends with the file.
    EXPECT_EQ(disk.offset, end);
    end += disk.size;
    names.push_back(disk.name);
  }
  EXPECT_EQ(end, file.size());
  EXPECT_EQ(names, (std::vector<std::string>{"DISK A", "DISK B", "DISK C"}));
  FddD88Disk none;
  EXPECT_FALSE(fdd_d88_disk(file.data(), u32(file.size()), 3, &none));

  ASSERT_EQ(insert(file, 2), FDD_INSERTED);
  EXPECT_EQ(f->drive[0].disk, 2u);
  // R 34 on the third disk is place 34 - 33 = 1.
  EXPECT_EQ(read(1, {0, 1, 34, 3}, 1024), bytes_of(1, 1, 1024));
  EXPECT_TRUE(read(1, {0, 1, 2, 3}, 1024).empty()) << "an ID of the first disk";
  EXPECT_EQ(insert(file, 3), FDD_NO_SUCH_DISK);
  // An index past the last disk fails and also leaves the drive empty, although the third disk was
  // in it before.
  EXPECT_FALSE(fdd_has_disk(f, 0));
}

TEST_F(D88Test, WriteBackChangesOnlyTheSectorsWritten) {
  const std::vector<u8> file = three_disks();
  FddD88Disk second;
  ASSERT_TRUE(fdd_d88_disk(file.data(), u32(file.size()), 1, &second));
  ASSERT_EQ(insert(file, 1), FDD_INSERTED);
  seek(1);
  std::vector<u8> data(1024);
  for (u32 i = 0; i < data.size(); ++i) data[i] = u8(i * 5 + 2);
  // On the second disk R 19 is place 2 and R 21 is place 4. Cylinder 1, head 0 makes both of them
  // sectors of track 2.
  send({FDC_WRITE_DATA | 0x40, 0, 1, 0, 19, 3, 19, 0x1B, 0xFF});
  for (u8 b : data) bus_write8(m->bus, FDC_DATA, b);
  EXPECT_EQ(receive(7)[0] & 0xC0, 0);
  send({FDC_WRITE_DELETED_DATA | 0x40, 0, 1, 0, 21, 3, 21, 0x1B, 0xFF});
  for (u8 b : data) bus_write8(m->bus, FDC_DATA, b);
  EXPECT_EQ(receive(7)[0] & 0xC0, 0);
  fdd_eject(f, 0);
  // Both writes stay in the drive until the eject, which hands over the whole file once, with the
  // two disks that were not in use.
  ASSERT_EQ(written.calls, 1u);
  ASSERT_EQ(written.image.size(), file.size());

  std::vector<u8> expected = file;
  const size_t normal = d88_test_data(file, second.offset, 2, 2);
  const size_t deleted = d88_test_data(file, second.offset, 2, 4);
  std::copy(data.begin(), data.end(), expected.begin() + normal);
  std::copy(data.begin(), data.end(), expected.begin() + deleted);
  // A sector's 16-byte header stands right before its data. A deleted write changes the mark and
  // the status there, while the normal write above leaves its header as it was.
  expected[deleted - 16 + FDD_D88_DELETED_AT] = FDD_D88_DELETED;
  expected[deleted - 16 + FDD_D88_STATUS_AT] = FDD_D88_DELETED_DATA;
  EXPECT_EQ(written.image, expected);

  ASSERT_EQ(insert(written.image, 1), FDD_INSERTED);
  u32 status = 0;
  EXPECT_EQ(read(2, {1, 0, 21, 3}, 1024, &status), data);
  EXPECT_EQ(status, FDD_DONE | FDD_DELETED_MARK) << "the mark is read back";
}

TEST_F(D88Test, FormattingATrackSplicesItIntoTheImage) {
  const std::vector<u8> file = three_disks();
  FddD88Disk first, second;
  ASSERT_TRUE(fdd_d88_disk(file.data(), u32(file.size()), 0, &first));
  ASSERT_TRUE(fdd_d88_disk(file.data(), u32(file.size()), 1, &second));
  ASSERT_EQ(insert(file, 0), FDD_INSERTED);
  // Track 1 becomes 16 sectors of 256 bytes, and track 6, not formatted before, gets 2.
  std::vector<u8> ids;
  // A format takes four bytes for each sector, C, H, R and N. N = 1 makes these 256 bytes long.
  for (u8 r = 1; r <= 16; ++r) ids.insert(ids.end(), {0, 1, r, 1});
  ASSERT_EQ(fdd_format_track(f, 0, 1, ids.data(), 16, 0x4E), 1u);
  // Cylinder 3, head 0 is track 6. Its two sectors have 1024 and 512 bytes, so sizes may differ
  // within one format. The first disk has tracks 0 to 3 only, which leaves 4 and 5 without data.
  const std::vector<u8> few = {3, 0, 1, 3, 3, 0, 2, 2};
  ASSERT_EQ(fdd_format_track(f, 0, 6, few.data(), 2, 0xF6), 1u);
  EXPECT_EQ(fdd_format_track(f, 0, 7, few.data(), 0, 0xF6), 0u) << "no sectors";
  EXPECT_EQ(fdd_format_track(f, 0, FDD_D88_TRACKS, few.data(), 2, 0xF6), 0u) << "past the table";
  const std::vector<u8> huge = {3, 1, 1, 9};
  EXPECT_EQ(fdd_format_track(f, 0, 7, huge.data(), 1, 0xF6), 0u) << "an N without a D88 size";

  EXPECT_EQ(read(1, {0, 1, 16, 1}, 256), std::vector<u8>(256, 0x4E));
  EXPECT_EQ(read(6, {3, 0, 2, 2}, 512), std::vector<u8>(512, 0xF6));
  EXPECT_EQ(read(2, {1, 0, 8, 3}, 1024), bytes_of(2, 7, 1024)) << "the tracks after it moved with their offsets";
  // Set by hand, so that the write-back below does not depend on fdd_format_track marking the
  // drive as modified.
  f->drive[0].modified = 1;
  fdd_eject(f, 0);
  const std::vector<u8>& image = written.image;
  FddD88Fault fault{};
  ASSERT_EQ(fdd_d88_check(image.data(), u32(image.size()), &fault), 3u)
      << fault.kind << " disk " << fault.disk << " track " << fault.track << " sector " << fault.sector;
  FddD88Disk grown;
  ASSERT_TRUE(fdd_d88_disk(image.data(), u32(image.size()), 0, &grown));
  // Each sector costs its 16-byte header and its data. Track 1 goes from 8320 bytes to 4352 and
  // track 6 adds 1568, so the growth is -2400: the disk shrinks, and the value must be signed.
  const i64 growth = 16 * (16 + 256) - 8 * (16 + 1024) + 16 + 1024 + 16 + 512;
  EXPECT_EQ(grown.size, first.size + growth);
  ASSERT_EQ(image.size(), file.size() + growth);
  EXPECT_TRUE(std::equal(file.begin() + second.offset, file.end(), image.begin() + second.offset + growth))
      << "the other disks keep every byte";
  // Entry + 24 is track 6 and entry + 12 is track 3, the last recorded track before it, which is 8
  // * (16 + 1024) bytes long.
  EXPECT_EQ(d88_get32(image, FDD_D88_TABLE_AT + 24), d88_get32(image, FDD_D88_TABLE_AT + 12) + 8 * (16 + 1024))
      << "the new track goes after the last one before it";
}

struct D88StateTest : D88Test {
  MemoryStateStream s;
  void SetUp() override {
    D88Test::SetUp();
    memory_state_stream_init(&s);
  }
};

TEST_F(D88StateTest, TheDiskItsIndexAndTheHeadComeBack) {
  const std::vector<u8> file = three_disks();
  ASSERT_EQ(insert(file, 1, 1), FDD_INSERTED);
  fdd_seek(f, 0, 3);
  u8 id[4];
  // Two IDs go by, R 17 and R 18, so the next one under the head is R 19. A load that lost the
  // rotation would give another.
  fdd_read_id(f, 0, id, 0);
  fdd_read_id(f, 0, id, 0);
  fdd_save(f, &s.stream);
  // A different disk, not read-only, goes in between the save and the load, so that the checks
  // cannot pass on what the drive already held.
  ASSERT_EQ(insert(file, 2), FDD_INSERTED);
  fdd_load(f, &s.stream);
  EXPECT_EQ(f->drive[0].format_type, FDD_D88);
  EXPECT_EQ(f->drive[0].disk, 1u);
  EXPECT_TRUE(fdd_write_protected(f, 0));
  ASSERT_EQ(fdd_read_id(f, 0, id, 1), 1u);
  EXPECT_EQ(std::vector<u8>(id, id + 4), (std::vector<u8>{1, 1, 19, 3})) << "the rotation comes back";
  EXPECT_EQ(read(3, {1, 1, 20, 3}, 1024), bytes_of(3, 3, 1024));
}

// The drives' chunks as a version 1 file held them: the lamps and the eject controls in two
// records, the handlers' in one each, and the disk of a D88 drive by its number as now.
std::vector<u8> as_version1(const std::vector<u8>& bytes) {
  std::vector<Chunk> chunks = split_chunks(with_handler_records(bytes));
  Chunk leds{"XFDD", "LEDS", {}}, ledc{"XFDD", "LEDC", {}};
  const auto take = [&chunks](Chunk& record, const char* name) {
    Chunk* c = find_chunk(chunks, "XFDD", name);
    ASSERT_NE(c, nullptr) << name;
    record.payload.insert(record.payload.end(), c->payload.begin(), c->payload.end());
    // An empty field marks the chunk as used. They are removed together afterwards, once every
    // payload has been copied.
    c->field.clear();
  };
  for (const char* name : {"LAMP", "EJLP", "DPRS"}) take(leds, name);
  for (const char* name : {"EINH", "BLRQ", "ACTM", "BLPH"}) take(ledc, name);
  // Four zero bytes stand between BLPH and BLCK in the joined record, so BLCK has to be taken
  // after the resize.
  ledc.payload.resize(ledc.payload.size() + 4);
  take(ledc, "BLCK");
  std::erase_if(chunks, [](const Chunk& c) { return c.field.empty(); });
  chunks.push_back(leds);
  chunks.push_back(ledc);
  return join_chunks(chunks);
}

TEST_F(D88StateTest, AVersion1FileNamesTheDiskOfAD88DriveToo) {
  const std::vector<u8> file = three_disks();
  ASSERT_EQ(insert(file, 1), FDD_INSERTED);
  fdd_save(f, &s.stream);
  MemoryStateStream old;
  memory_state_stream_init(&old);
  old.bytes = as_version1(s.bytes);
  old.stream.version = 1;
  // The third disk goes in first, so only the number in the state can bring the second one back.
  ASSERT_EQ(insert(file, 2), FDD_INSERTED);
  fdd_load(f, &old.stream);
  ASSERT_EQ(state_refused_name(&old.stream), "");
  EXPECT_EQ(f->drive[0].disk, 1u);
  EXPECT_EQ(read(3, {1, 1, 20, 3}, 1024), bytes_of(3, 3, 1024)) << "a sector of the second disk";

  std::vector<Chunk> chunks = split_chunks(old.bytes);
  // Without the disk number the load must refuse the state and name the chunk it lacks, instead of
  // taking disk 0.
  std::erase_if(chunks, [](const Chunk& c) { return c.field == "D0DK"; });
  memory_state_stream_init(&old);
  old.bytes = join_chunks(chunks);
  old.stream.version = 1;
  fdd_load(f, &old.stream);
  EXPECT_EQ(state_refused_name(&old.stream), "XFDD/D0DK") << "no D88 drive falls back to its first disk";
}

TEST_F(D88StateTest, AStateWithADamagedImageLeavesTheDriveEmpty) {
  std::vector<u8> img = d88_test_disk(d88_test_2hd(4));
  ASSERT_EQ(insert(img), FDD_INSERTED);
  fdd_save(f, &s.stream);
  // The image item is the state's largest chunk; damage its track table.
  const std::vector<u8> marker(img.begin(), img.begin() + FDD_D88_TABLE_AT + 8);
  auto at = std::search(s.bytes.begin(), s.bytes.end(), marker.begin(), marker.end());
  ASSERT_NE(at, s.bytes.end());
  // Entry 1 now points far past the end of the image, which the load has to notice before it uses
  // the track.
  d88_put32(s.bytes, size_t(at - s.bytes.begin()) + FDD_D88_TABLE_AT + 4, 0x10000000);
  fdd_load(f, &s.stream);
  // The drive still held the sound disk when the load began. A refused image must not leave that
  // one in place.
  EXPECT_FALSE(fdd_has_disk(f, 0));
  EXPECT_NE(s.stream.refused, 0u);
}

}  // namespace
