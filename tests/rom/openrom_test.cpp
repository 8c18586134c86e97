// The open boot ROM end to end: the headless runner boots it with the generated CGROM, and the
// picture, the sound and the disk image show what the ROM did.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "tests/tools/test_support.h"

namespace {

// Each test starts the headless runner as a separate process and judges what it leaves behind: a
// picture, a text dump, a sound file, its messages or the disk image itself. OpenRom builds the
// command line and compares screen cells dot by dot with the glyphs in the character ROM. BootDisk
// and HddBoot add a copy of a boot image for the machine to write to, and keep the original bytes
// in memory to compare with afterwards. Text positions are 8 x 16 cells counted from 0 at the top
// left.
constexpr int CELL_W = 8;
constexpr int CELL_H = 16;
constexpr size_t CG_8X16 = 0x3A800;
constexpr size_t SECTOR = 1024;
constexpr size_t BLOCK = 256;

using Rgb = std::array<int, 3>;

// The host pixel of an X68000 colour word at full contrast.
Rgb colour(unsigned v) {
  // Bit 0 is the shared lowest bit of all three 6-bit channels; green sits in bits 15-11, red in
  // 10-6, blue in 5-1. A channel of 63 gives 15 * 63 = 945 and so 255. For 0xFFC0 red and green
  // are 62, which the integer division takes to 250, and blue is 0.
  const int i = v & 1;
  const int r = int((v >> 5) & 0x3E) | i, g = int((v >> 10) & 0x3E) | i, b = int(v & 0x3F);
  return {15 * r * 255 / 945, 15 * g * 255 / 945, 15 * b * 255 / 945};
}

struct OpenRom : TempDir {
  const Bytes cgrom = contents(CGROM_FILE);

  // The status is left to the caller, since the tests of refused images expect 1 where the others
  // expect 0.
  ProgramRun run(const std::string& args) const {
    return run_program(PELKORA_RUN_EXE, "--ipl " + quoted(OPENIPL_FILE) + " --cgrom " + quoted(CGROM_FILE) + " " + args);
  }

  PngImage shot(const std::string& args) const {
    const fs::path png = dir / "shot.png";
    const ProgramRun r = run(args + " --screenshot " + quoted(png));
    // ASSERT_EQ cannot be used in a function that returns a value, so a failed run is noted here
    // and the picture is read all the same.
    EXPECT_EQ(r.status, 0) << r.output;
    return read_png(png);
  }

  static Rgb pixel(const PngImage& image, int x, int y) {
    // Rows hold three bytes a pixel, red first; at() throws when the picture is smaller than the
    // test assumes.
    const Bytes& row = image.rows.at(size_t(y));
    return {row.at(3 * size_t(x)), row[3 * size_t(x) + 1], row[3 * size_t(x) + 2]};
  }

  // Any colour but black counts as lit, so text comparisons ignore the text's colour but need a
  // black background.
  static bool lit(const PngImage& image, int x, int y) { return pixel(image, x, y) != Rgb{0, 0, 0}; }

  // Every pixel of the text cells from (column, row) on is lit exactly where the CGROM's 8 x 16
  // glyph of the character has a dot.
  ::testing::AssertionResult shows(const PngImage& image, int column, int row, const std::string& text) const {
    for (size_t n = 0; n < text.size(); ++n) {
      // A glyph is 16 bytes, one a line with the leftmost dot in bit 7, so 'A' (0x41) starts at
      // 0x3A800 + 0x410 = 0x3AC10. The cast keeps characters above 0x7F from becoming negative
      // offsets.
      const unsigned char* glyph = cgrom.data() + CG_8X16 + size_t(static_cast<unsigned char>(text[n])) * CELL_H;
      for (int line = 0; line < CELL_H; ++line)
        for (int dot = 0; dot < CELL_W; ++dot) {
          const int x = (column + int(n)) * CELL_W + dot, y = row * CELL_H + line;
          if (lit(image, x, y) != bool(glyph[line] >> (7 - dot) & 1))
            return ::testing::AssertionFailure()
                   << "character " << n << " '" << text[n] << "' of \"" << text << "\" differs at (" << x << ", " << y << ")";
        }
    }
    return ::testing::AssertionSuccess();
  }
};

TEST_F(OpenRom, StartScreenShowsTheTitleTheMemoryAndTheFloppyPrompt) {
  const PngImage image = shot("--seconds 1 --ram 4");
  ASSERT_EQ(image.width, 768u);
  ASSERT_EQ(image.height, 512u);
  EXPECT_TRUE(shows(image, 4, 2, "Pelkora  X68000 emulator  -  open boot ROM"));
  EXPECT_TRUE(shows(image, 4, 5, "Main memory 4 MB"));
  EXPECT_TRUE(shows(image, 4, 8, "Keys:"));
  EXPECT_TRUE(shows(image, 4, 10, "FDD 0: no disk - insert a boot disk"));
  EXPECT_TRUE(shows(image, 4, 11, "Hard disks: none "));
  EXPECT_EQ(pixel(image, 4 * CELL_W + 1, 2 * CELL_H + 1), colour(0xFFC0)) << "the title is yellow";
}

TEST_F(OpenRom, TheTextScreenReadsBackAsText) {
  const fs::path text = dir / "screen.txt", early = dir / "early.txt";
  const ProgramRun r = run("--seconds 1 --ram 4 --screen-text-at 0:" + quoted(early) + " --screen-text " + quoted(text));
  ASSERT_EQ(r.status, 0) << r.output;
  const Bytes shown = contents(text);
  // The line breaks fix the rows: two before the title put it on row 2, and three after it put the
  // memory line on row 5, as in the picture.
  const std::string start = "\n\n    Pelkora  X68000 emulator  -  open boot ROM\n\n\n    Main memory 4 MB\n";
  EXPECT_EQ(std::string(shown.begin(), shown.end()).substr(0, start.size()), start);
  EXPECT_EQ(contents(early), Bytes(32, '\n')) << "32 empty lines before the first frame";
}

TEST_F(OpenRom, ClockLineShowsTheRtcTimeAndFollowsIt) {
  const fs::path first = dir / "first.png";
  // One run gives both pictures: the early one goes to its own file at frame 30, the later one is
  // taken at the end, and the clock must have moved on by one second between them.
  const PngImage later = shot("--frames 90 --rtc \"2024-03-10 21:07:45\" --screenshot-at 30:" + quoted(first));
  EXPECT_TRUE(shows(read_png(first), 4, 6, "Date 2024-03-10 Sun  Time 21:07:45"));
  EXPECT_TRUE(shows(later, 4, 6, "Date 2024-03-10 Sun  Time 21:07:46"));
}

TEST_F(OpenRom, TypedKeysAreEchoed) {
  const PngImage image = shot("--frames 150 --type-at 30 --type \"Hello, X68k!\"");
  EXPECT_TRUE(shows(image, 10, 8, "Hello, X68k!"));
}

TEST_F(OpenRom, BackspaceRemovesTheLastCharacter) {
  const fs::path keys = dir / "keys.txt";
  std::ofstream(keys) << "30 type abc\n60 down BS\n62 up BS\n";
  const PngImage image = shot("--frames 90 --keys " + quoted(keys));
  // The trailing space matters: it demands that the cell where the c stood is blank again.
  EXPECT_TRUE(shows(image, 10, 8, "ab "));
}

TEST_F(OpenRom, ChimeSoundsAtTheStartAndEnds) {
  const fs::path wav = dir / "sound.wav";
  const ProgramRun r = run("--seconds 2 --wav " + quoted(wav));
  ASSERT_EQ(r.status, 0) << r.output;
  const Bytes bytes = contents(wav);
  ASSERT_GT(bytes.size(), 44u);
  auto rms = [&](double from, double to) {
    double sum = 0;
    size_t n = 0;
    for (size_t frame = size_t(from * 48000); frame < size_t(to * 48000); ++frame, ++n) {
      int16_t left;
      // Sound data follows a 44-byte header, four bytes a frame with the left sample first, so
      // second 1.5 starts at byte 44 + 72000 * 4 = 288044. Only the left channel is measured.
      std::memcpy(&left, bytes.data() + 44 + frame * 4, 2);
      sum += double(left) * left;
    }
    return std::sqrt(sum / double(n));
  };
  EXPECT_GT(rms(0.0, 0.5), 300.0) << "the chime is heard";
  EXPECT_LT(rms(1.5, 2.0), 30.0) << "and fades out";
}

struct BootDisk : OpenRom {
  const Bytes original = contents(BOOTDISK_FILE);
  fs::path image;

  void SetUp() override {
    OpenRom::SetUp();
    // The runner writes changes back to the image it is given, so the tests hand it this copy and
    // never BOOTDISK_FILE.
    image = put("boot.xdf", original);
  }
};

TEST_F(BootDisk, BootsAndDrawsItsPicture) {
  // The local picture hides the fixture's path of the same name, even within its own initialiser,
  // hence this->image.
  const PngImage image = shot("--seconds 1.5 --fdd0 " + quoted(this->image));
  EXPECT_TRUE(shows(image, 4, 12, "Booted from the Pelkora test disk"));
  // Sixteen bars of 32 columns on graphic rows 256-319, their colours from sector 2.
  const unsigned palette[16] = {0x0000, 0x003E, 0x07C0, 0x07FE, 0xF800, 0xF83E, 0xFFC0, 0xFFFE,
                                0x0020, 0x0400, 0x0420, 0x8000, 0x8020, 0x8400, 0x8420, 0x4210};
  // Bar 0 is black like the background and would prove nothing. The samples lie in the middle of
  // each bar, at x = 48 for bar 1, and 16 rows above the bars' top edge.
  for (int bar = 1; bar < 16; ++bar) {
    EXPECT_EQ(pixel(image, bar * 32 + 16, 288), colour(palette[bar])) << "bar " << bar;
    EXPECT_EQ(pixel(image, bar * 32 + 16, 240), (Rgb{0, 0, 0})) << "above the bars, bar " << bar;
  }
}

TEST_F(BootDisk, TheSectorItWroteIsTheOnlyChangeWrittenBack) {
  const ProgramRun r = run("--seconds 1.5 --fdd0 " + quoted(image));
  ASSERT_EQ(r.status, 0) << r.output;
  const Bytes after = contents(image);
  ASSERT_EQ(after.size(), original.size());
  // Sectors count from 1, so sector 8 covers bytes 7168 to 8191 and the pattern it must now hold
  // is sector 4, from byte 3072. The bytes before and after sector 8 are compared separately.
  const size_t sector8 = 7 * SECTOR, pattern = 3 * SECTOR;
  EXPECT_TRUE(std::equal(after.begin() + sector8, after.begin() + sector8 + SECTOR, original.begin() + pattern));
  EXPECT_TRUE(std::equal(after.begin(), after.begin() + sector8, original.begin()));
  EXPECT_TRUE(std::equal(after.begin() + sector8 + SECTOR, after.end(), original.begin() + sector8 + SECTOR));
}

TEST_F(BootDisk, AReadOnlyImageBootsAndStaysUnchanged) {
  fs::permissions(image, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  const PngImage shown = shot("--seconds 1.5 --fdd0 " + quoted(image));
  EXPECT_TRUE(shows(shown, 4, 12, "Booted from the Pelkora test disk"));
  EXPECT_EQ(contents(image), original);
}

TEST_F(BootDisk, ADamagedImageIsRefusedWithItsReason) {
  const fs::path short_image = put("short.xdf", Bytes(original.begin(), original.begin() + 4096));
  const ProgramRun r = run("--frames 1 --fdd0 " + quoted(short_image));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("not a 2HD image of 1261568 bytes"), std::string::npos) << r.output;
  EXPECT_EQ(contents(short_image).size(), 4096u) << "a refused image is never written";
  // No disk.st is ever created, yet the message expected is about the name, so the name has to be
  // judged before the file is read.
  const ProgramRun wrong_name = run("--frames 1 --fdd0 " + quoted(dir / "disk.st"));
  EXPECT_EQ(wrong_name.status, 1);
  EXPECT_NE(wrong_name.output.find("not a floppy image name"), std::string::npos) << wrong_name.output;
}

struct HddBoot : OpenRom {
  const Bytes original = contents(HDDBOOT_FILE);
  fs::path image;

  void SetUp() override {
    OpenRom::SetUp();
    image = put("boot.hdf", original);
  }
};

TEST_F(HddBoot, WithoutAFloppyHardDisk0BootsAndWritesOneBlock) {
  const PngImage shown = shot("--seconds 1 --hdd " + quoted(image));
  EXPECT_TRUE(shows(shown, 4, 11, "Hard disks: 0 "));
  EXPECT_TRUE(shows(shown, 4, 14, "Booted from the Pelkora test hard disk"));
  const Bytes after = contents(image);
  ASSERT_EQ(after.size(), original.size());
  // With no change at all first stays at the image's size and fails the check below. Block 8 is
  // bytes 2048 to 2303, and both ends are found only if the first and last bytes written differ
  // from the old ones.
  size_t first = after.size(), last = 0;
  for (size_t i = 0; i < after.size(); ++i)
    if (after[i] != original[i]) first = std::min(first, i), last = i;
  EXPECT_EQ(first, 8 * BLOCK) << "only block 8 changed";
  EXPECT_EQ(last, 9 * BLOCK - 1) << "only block 8 changed";
  EXPECT_TRUE(std::equal(after.begin() + 8 * BLOCK, after.begin() + 9 * BLOCK, original.begin() + 2 * BLOCK))
      << "it holds block 2";
}

TEST_F(HddBoot, AFloppyInDrive0BootsFirst) {
  const fs::path floppy = put("boot.xdf", contents(BOOTDISK_FILE));
  const PngImage shown = shot("--seconds 1.5 --fdd0 " + quoted(floppy) + " --hdd " + quoted(image));
  EXPECT_TRUE(shows(shown, 4, 12, "Booted from the Pelkora test disk"));
  // The hard disk's boot program writes block 8, so an untouched image shows that it did not run.
  EXPECT_EQ(contents(image), original);
}

TEST_F(HddBoot, TheStartScreenListsTheUnitsThatAnswerAndUnit0AloneBoots) {
  const Bytes empty(40 * BLOCK, 0);
  const fs::path blank = put("blank.hdf", empty);
  // One image may be one unit only, so unit 3 has a copy.
  const fs::path copy = put("copy.hdf", original);
  PngImage shown =
      shot("--seconds 1 --hdd 1:" + quoted(image) + " --hdd 3:" + quoted(copy) + " --hdd 12:" + quoted(blank));
  EXPECT_TRUE(shows(shown, 4, 11, "Hard disks: 1 3 12 "));
  EXPECT_TRUE(shows(shown, 4, 12, "    ")) << "no boot without unit 0";
  // A boot from either unit would have left its mark in block 8, so this backs up the blank row on
  // the screen.
  EXPECT_EQ(contents(image), original);
  EXPECT_EQ(contents(copy), original);

  // A disk of zeros can be read but holds no boot program, which gets another message than the
  // failed read further down.
  shown = shot("--seconds 1 --hdd " + quoted(blank));
  EXPECT_TRUE(shows(shown, 4, 11, "Hard disks: 0 "));
  EXPECT_TRUE(shows(shown, 4, 12, "HDD 0: no boot program on the disk"));
  EXPECT_EQ(contents(blank), empty);

  // Three blocks are 768 bytes, so the unit exists but a read beyond block 2 has nothing to
  // return.
  const fs::path short_image = put("short.hdf", Bytes(original.begin(), original.begin() + 3 * BLOCK));
  shown = shot("--seconds 1 --hdd " + quoted(short_image));
  EXPECT_TRUE(shows(shown, 4, 11, "Hard disks: 0 ")) << "it answers, but its boot blocks end early";
  EXPECT_TRUE(shows(shown, 4, 12, "HDD 0: the boot blocks cannot be read"));
}

}  // namespace
