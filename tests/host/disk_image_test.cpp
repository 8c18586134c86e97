// Floppy image names with a disk number, and the words for a refused image.

#include "host/disk_image.h"

#include <gtest/gtest.h>

#include <functional>

#include "app_fixture.h"
#include "temp_dir.h"
#include "tests/support/d88_image.h"

namespace {

// Checks how a name such as games.d88:2 splits into a file and a disk, what a refused image is
// said to be, and which bytes a changed disk is saved as. The code counts disks from 0 while names
// and messages count from 1, so ":2" is disk 1 and a request for disk 4 is refused as disk 5. The
// images are built in memory, and a file of several disks is simply its disks laid end to end.
TEST(DiskImageRef, AD88NameMayNumberItsDisk) {
  const struct {
    const char* name;
    const char* file;
    u32 disk;
    bool numbered;
  } cases[] = {
      {"games.d88:2", "games.d88", 1, true},
      {"/a:b/GAMES.88D:12", "/a:b/GAMES.88D", 11, true},
      {"games.d88", "games.d88", 0, false},
      {"games.xdf:2", "games.xdf:2", 0, false},
      {"c:/x.d88", "c:/x.d88", 0, false},
      {"games.d88:", "games.d88:", 0, false},
      {"games.d88:2a", "games.d88:2a", 0, false},
  };
  for (const auto& c : cases) {
    const std::optional<DiskImageRef> ref = disk_image_ref(c.name);
    ASSERT_TRUE(ref) << c.name;
    EXPECT_EQ(ref->file, c.file) << c.name;
    EXPECT_EQ(ref->disk, c.disk) << c.name;
    EXPECT_EQ(ref->numbered, c.numbered) << c.name;
  }
  // A number out of range gives no reference at all, whereas "2a" above is no number and stays
  // part of the file name.
  EXPECT_FALSE(disk_image_ref("games.d88:0")) << "disks count from 1";
  EXPECT_FALSE(disk_image_ref("games.d88:12345"));
  EXPECT_EQ(disk_image_numbered("games.d88", 1), "games.d88:2");
}

TEST(DiskImageRefusal, SaysWhereAD88ImageIsDamaged) {
  std::vector<u8> two = d88_test_disk(d88_test_2hd(3, "FIRST"));
  const std::vector<u8> second = d88_test_disk(d88_test_2hd(4, "SECOND"));
  two.insert(two.end(), second.begin(), second.end());
  EXPECT_EQ(disk_image_disk_names(FDD_D88, two), (std::vector<std::string>{"FIRST", "SECOND"}));
  EXPECT_TRUE(disk_image_disk_names(FDD_PLAIN, two).empty());
  EXPECT_EQ(disk_image_refusal(FDD_NO_SUCH_DISK, two, 4), "holds 2 disks, so it has no disk 5");

  // Disk 2 starts at the file's size less its own, and its track table lies FDD_D88_TABLE_AT
  // further on. Entries take 4 bytes and count from the start of their disk, so table + 4 is track
  // 1.
  const size_t table = two.size() - second.size() + FDD_D88_TABLE_AT;
  const struct {
    // Copying entry 0 over entry 2 puts track 2 at byte 688, below track 1 at 9008. A low size
    // byte of 1 turns 1024 (0x0400) into 1025 (0x0401).
    std::function<void(std::vector<u8>&)> change;
    const char* message;
  } cases[] = {
      {[&](std::vector<u8>& b) { d88_put32(b, table + 8, d88_get32(b, table)); },
       "is a damaged D88 image: disk 2, track 2 (cylinder 1, head 0) starts at byte 688, before the track listed "
       "before it (at byte 9008): the track table is out of order"},
      {[&](std::vector<u8>& b) { b[d88_get32(b, table + 4) + table - FDD_D88_TABLE_AT + 14] = 0x01; },
       "is a damaged D88 image: disk 2, track 1 (cylinder 0, head 1), sector record 1: holds 1025 bytes of data, "
       "but its N = 3 asks for 1024"},
      {[&](std::vector<u8>& b) { b.resize(b.size() - 1); },
       "is a damaged D88 image: disk 2: its size of 33968 bytes reaches past the end of the file (33967 bytes are "
       "left)"},
  };
  for (const auto& c : cases) {
    // A fresh copy per case, so that one damage does not hide the next.
    std::vector<u8> image = two;
    c.change(image);
    EXPECT_EQ(disk_image_refusal(FDD_DAMAGED, image, 0), c.message);
  }
}

std::vector<u8> disks_of(std::initializer_list<std::vector<u8>> disks) {
  std::vector<u8> file;
  for (const std::vector<u8>& d : disks) file.insert(file.end(), d.begin(), d.end());
  return file;
}

TEST(DiskImageWriteBack, ADiskOfAD88FileReplacesOnlyItselfInTheFileAsItIsNow) {
  TempDir dir;
  const std::filesystem::path games = dir.path / "games.d88";
  const std::vector<u8> a = d88_test_disk(d88_test_2hd(2, "A")), b = d88_test_disk(d88_test_2hd(3, "B"));
  std::vector<u8> a_written = a, b_written = d88_test_disk(d88_test_2hd(5, "B"));
  // Flipping a data byte makes this disk A differ from the stale copy in the drive's image.
  a_written[d88_test_data(a, 0, 1, 0)] ^= 0xFF;
  // The drive holds disk B, grown by a format; the file's disk A was since written by the other drive.
  std::vector<u8> image = disks_of({a, b_written});
  FloppyDrive drive{};
  // The drive only points into the vector, which must outlive it and not be resized.
  drive.image = image.data();
  drive.image_size = u32(image.size());
  drive.format_type = FDD_D88;
  drive.disk = 1;
  // The drive's disk is merged into the file when that still has the same number of disks;
  // otherwise the drive's whole image is the result.
  const struct {
    const char* what;
    std::vector<u8> file;
    std::vector<u8> written;
  } cases[] = {
      {"both disks' changes are kept", disks_of({a_written, b}), disks_of({a_written, b_written})},
      {"a file of another disk count", disks_of({a, b, a}), image},
      {"a damaged file", std::vector<u8>(a.begin(), a.end() - 1), image},
  };
  for (const auto& c : cases) {
    write_test_file(games, c.file);
    EXPECT_EQ(disk_image_write_back(games, drive), c.written) << c.what;
  }
  std::filesystem::remove(games);
  EXPECT_EQ(disk_image_write_back(games, drive), image) << "a file no longer there";
  // This file would merge, as in the first case, so the format alone decides here.
  write_test_file(games, disks_of({a_written, b}));
  drive.format_type = FDD_PLAIN;
  EXPECT_EQ(disk_image_write_back(games, drive), image) << "another format";
}

}  // namespace
