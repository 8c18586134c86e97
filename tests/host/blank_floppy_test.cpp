// A new blank floppy image: laid out as the Human68k system disk's BPB says a 2HD disk is, with
// empty FATs and root directory, usable by a FAT tool, and put in the drive from the menu.

#include "host/blank_floppy.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "app_fixture.h"
#include "core/fdd.h"
#include "host/window.h"

namespace fs = std::filesystem;

namespace {

// Joins two bytes of the image, the low one first, and widens them to compare with unsigned
// numbers: 00 04 at 0x0B reads as 0x0400, or 1024.
u32 le16(const std::vector<u8>& b, size_t at) { return u32(b[at]) | u32(b[at + 1]) << 8; }

// The offsets checked further down follow from the BPB fields read first. With 1024-byte sectors,
// one reserved sector puts the first FAT at 1024, two sectors a FAT put the second at 3072 and the
// root at 5120, and 192 entries of 32 bytes fill six more sectors, so data starts at sector 11.
TEST(BlankFloppy, TheBpbFatsAndRootAreThoseOfAFormatted2hdDisk) {
  const std::vector<u8> image = blank_2hd_image();
  ASSERT_EQ(image.size(), FDD_PLAIN_SIZE);
  EXPECT_EQ(le16(image, 0x0B), 1024u);
  EXPECT_EQ(image[0x0D], 1);
  EXPECT_EQ(le16(image, 0x0E), 1u);
  EXPECT_EQ(image[0x10], 2);
  EXPECT_EQ(le16(image, 0x11), 192u);
  EXPECT_EQ(le16(image, 0x13), 1232u);
  EXPECT_EQ(image[0x15], 0xFE);
  EXPECT_EQ(le16(image, 0x16), 2u);
  // The first three bytes hold the two reserved 12-bit entries, the media byte among them; zeros
  // in the rest of the 2048 bytes mark the clusters as free.
  for (size_t fat : {size_t(1024), size_t(3072)}) {
    EXPECT_EQ(image[fat], 0xFE);
    EXPECT_EQ(image[fat + 1], 0xFF);
    EXPECT_EQ(image[fat + 2], 0xFF);
    for (size_t i = 3; i < 2048; ++i) ASSERT_EQ(image[fat + i], 0) << "a free cluster at " << fat + i;
  }
  for (size_t i = 5120; i < 5120 + 192 * 32; ++i) ASSERT_EQ(image[i], 0) << "an empty root at " << i;
  EXPECT_EQ(image[11 * 1024], 0xE5) << "the first data sector as formatted";
  EXPECT_EQ(image.back(), 0xE5);
  EXPECT_EQ(image[0], 0x60) << "a branch over the BPB";
  // A 68000 short branch counts from the end of its two-byte opcode word, so it lands at 0x3E, the
  // first byte after the label and type fields.
  EXPECT_EQ(2 + image[1], 0x3E);
}

// The layout is the system disk's own, as its BPB gives it.
TEST(BlankFloppy, TheLayoutIsTheHuman68kSystemDisks) {
  const fs::path system = fs::path(PELKORA_SHARED_DIR) / "software" / "human68k-302-system.xdf";
  if (!fs::exists(system)) GTEST_SKIP() << system << " is missing";
  const std::vector<u8> theirs = read_test_file(system), ours = blank_2hd_image();
  ASSERT_EQ(theirs.size(), ours.size());
  // Bytes 0x1C to 0x2A lie between the two compared ranges and may differ from the system disk's.
  for (size_t at = 0x0B; at < 0x1C; ++at) EXPECT_EQ(ours[at], theirs[at]) << "BPB byte " << at;
  for (size_t at = 0x2B; at < 0x3E; ++at) EXPECT_EQ(ours[at], theirs[at]) << "label and type byte " << at;
  EXPECT_EQ(ours[1024], theirs[1024]) << "the media byte starts the FAT";
}

TEST(BlankFloppy, AFatToolReadsAndWritesIt) {
  if (std::system("command -v mdir >/dev/null 2>&1") != 0) GTEST_SKIP() << "install Debian's mtools";
  TempDir dir;
  const fs::path image = dir.path / "blank.xdf", file = dir.path / "NOTE.TXT";
  write_test_file(image, blank_2hd_image());
  // 5000 bytes need five 1024-byte clusters, so the copy has to write a FAT chain as well as a
  // directory entry.
  write_test_file(file, std::vector<u8>(5000, 'n'));
  const std::string in = " -i '" + image.string() + "' ";
  EXPECT_EQ(std::system(("MTOOLS_SKIP_CHECK=1 mcopy" + in + "'" + file.string() + "' ::NOTE.TXT").c_str()), 0);
  EXPECT_EQ(std::system(("MTOOLS_SKIP_CHECK=1 mdir -b" + in + ":: | grep -q NOTE.TXT").c_str()), 0);
}

struct NewFloppyTest : AppFixture {};

TEST_F(NewFloppyTest, TheMenuSavesANewImageAndPutsItInTheDrive) {
  ASSERT_TRUE(core_load_roms(core));
  ASSERT_TRUE(core_create(core));
  HostEvent msg{};
  msg.kind = HostEventKind::Command;
  msg.slot = CMD_NEW_FDD1;
  window_handle_event(&app->window, msg);
  EXPECT_TRUE(pf.save_questions.empty() == false) << "asked where";
  EXPECT_FALSE(fdd_has_disk(core->machine->fdd, 1)) << "nothing chosen, nothing made";

  pf.chosen_save = dir.path / "new.xdf";
  window_handle_event(&app->window, msg);
  EXPECT_EQ(read_test_file(pf.chosen_save), blank_2hd_image());
  for (int f = 0; f < 2; ++f) {
    core->no_wait = true;
    main_loop_iteration(core);
  }
  EXPECT_TRUE(fdd_has_disk(core->machine->fdd, 1));
  EXPECT_EQ(app->window.disks.file[1].path, pf.chosen_save);

  // The image in the drive is in use: a second new image never replaces it.
  msg.slot = CMD_NEW_FDD0;
  // chosen_save still names new.xdf, which drive 1 holds, so asking for a new image for drive 0
  // ends in one error.
  window_handle_event(&app->window, msg);
  EXPECT_EQ(pf.errors.size(), 1u);
  EXPECT_EQ(app->window.disks.file[1].path, pf.chosen_save);
}

}  // namespace
