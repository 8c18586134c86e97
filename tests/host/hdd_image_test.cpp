// Hard-disk image files: creating new empty images.

#include "host/hdd_image.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/sasi.h"
#include "tests/host/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The string is sized from file_size and filled with '?' first, so bytes the read fails to deliver
// stay visible as '?' in the comparisons. file_size throws when the file does not exist, so a test
// that may have lost its file has to ask fs::exists before calling this.
std::string contents(const fs::path& p) {
  std::string bytes(fs::file_size(p), '?');
  std::ifstream(p, std::ios::binary).read(bytes.data(), std::streamsize(bytes.size()));
  return bytes;
}

// The chunks value is the size in MiB rounded up, because creation reports once per started MiB:
// 10441728 / 1048576 is about 9.96, which gives 10 reports.
struct CreateCase {
  HddSize size;
  u64 bytes;
  size_t chunks;
};

class HddImageCreate : public ::testing::TestWithParam<CreateCase> {};

TEST_P(HddImageCreate, WritesExactlyTheSizeInZeroBytesReportingEachChunk) {
  TempDir temp;
  const fs::path image = temp.path / "新規イメージ.hdf";
  std::vector<std::pair<u64, u64>> calls;
  // The old text shows that a successful creation clears the string, and does not merely leave it
  // alone.
  std::string error = "stale";
  ASSERT_TRUE(hdd_image_create(image, GetParam().size, [&](u64 done, u64 total) {
    calls.emplace_back(done, total);
    return true;
  }, &error));
  EXPECT_EQ(error, "");
  EXPECT_EQ(hdd_image_bytes(GetParam().size), GetParam().bytes);
  const std::string data = contents(image);
  EXPECT_EQ(data.size(), GetParam().bytes);
  EXPECT_EQ(data.find_first_not_of('\0'), std::string::npos);
  ASSERT_EQ(calls.size(), GetParam().chunks);
  // Reports before the last fall on whole MiB. For Mb10 the ninth says 9437184 and the tenth
  // covers the 1004544 bytes left over, so it is checked separately against the full size.
  for (size_t i = 0; i + 1 < calls.size(); ++i) EXPECT_EQ(calls[i].first, (i + 1) << 20);
  EXPECT_EQ(calls.back(), std::make_pair(GetParam().bytes, GetParam().bytes));
}

INSTANTIATE_TEST_SUITE_P(Sizes, HddImageCreate,
                         ::testing::Values(CreateCase{HddSize::Mb10, 10441728, 10}, CreateCase{HddSize::Mb20, 20748288, 20},
                                           CreateCase{HddSize::Mb40, 41496576, 40}));

TEST(HddImage, RefusesAnExistingNameAndLeavesThatFileAlone) {
  TempDir temp;
  const fs::path image = temp.path / "MINE.HDF";
  std::ofstream(image, std::ios::binary) << "precious";
  bool called = false;
  std::string error;
  // The callback returns true, so it could not itself stop the creation. That leaves the name
  // check as the reason for the false result, and it has to come before the first chunk.
  EXPECT_FALSE(hdd_image_create(image, HddSize::Mb10, [&](u64, u64) { return called = true; }, &error));
  EXPECT_FALSE(called);
  EXPECT_EQ(contents(image), "precious");
  EXPECT_EQ(error.find("指定されたファイル名のファイルは既に存在しています。\nHDDイメージを作成することができません。"), 0u);
  EXPECT_NE(error.find("MINE.HDF"), std::string::npos) << error;
}

TEST(HddImage, RefusesADanglingLinkRatherThanCreatingItsTarget) {
  TempDir temp;
  const fs::path link = temp.path / "LINK.HDF";
  // fs::exists follows links and says false for one whose target is missing. A test of the name by
  // that call alone would find it free, and opening it for creation would then make a file at the
  // link's target.
  fs::create_symlink(temp.path / "elsewhere.hdf", link);
  std::string error;
  EXPECT_FALSE(hdd_image_create(link, HddSize::Mb10, [](u64, u64) { return true; }, &error));
  EXPECT_FALSE(fs::exists(temp.path / "elsewhere.hdf"));
  EXPECT_NE(error, "");
}

TEST(HddImage, CancellingRemovesThePartialFile) {
  TempDir temp;
  const fs::path image = temp.path / "HALF.HDF";
  int chunks = 0;
  std::string error;
  // The callback answers true for chunks 1 and 2 and false for chunk 3, so a count of 3 also shows
  // that nothing is reported after the cancel.
  EXPECT_FALSE(hdd_image_create(image, HddSize::Mb20, [&](u64, u64) { return ++chunks < 3; }, &error));
  EXPECT_EQ(chunks, 3);
  EXPECT_EQ(error, "") << "a cancel is not a failure to show";
  EXPECT_FALSE(fs::exists(image));
}

TEST(HddImage, AFolderThatIsNotThereIsNamedInTheMessage) {
  TempDir temp;
  const fs::path image = temp.path / "missing" / "NEW.HDF";
  std::string error;
  EXPECT_FALSE(hdd_image_create(image, HddSize::Mb10, [](u64, u64) { return true; }, &error));
  EXPECT_EQ(error.find("ファイルが作成できません。\nHDDイメージの作成に失敗しました。"), 0u);
  EXPECT_NE(error.find("NEW.HDF"), std::string::npos) << error;
}

TEST(HddImage, AWriteFailureRemovesThePartialFileAndSaysSo) {
  TempDir temp;
  const fs::path image = temp.path / "FULL.HDF";
  // A file-size limit makes the write fail part-way, as a full disk would.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored, the write returns an error instead, and that is the path under test.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Three chunks of 1 MiB fit into 3145728 bytes and the fourth does not, hence the three reports
  // expected below. Just the soft limit is lowered, since a process without privileges could not
  // raise a lowered hard limit again.
  small.rlim_cur = 3 << 20;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int chunks = 0;
  std::string error;
  const bool created = hdd_image_create(image, HddSize::Mb10, [&](u64, u64) { return ++chunks > 0; }, &error);
  // Limit and signal handler belong to the whole process, so both are put back before the first
  // expectation. Otherwise later tests, or output sent to a file, could run into the limit.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(created);
  EXPECT_EQ(chunks, 3);
  EXPECT_EQ(error.find("ファイルへの書き込みができません。\nHDDイメージの作成に失敗しました。"), 0u) << error;
  EXPECT_NE(error.find("FULL.HDF"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(image));
}

// Image files as the controller reaches them.
struct HddAccessTest : ::testing::Test {
  TempDir temp;
  HddImages images;
  std::string paths[HDD_UNITS];

  // The body runs before the members are destroyed, so the images are let go while temp still
  // exists, even when an ASSERT ended the test early. Tests that detach by themselves cause a
  // second detach here, which has to be harmless.
  ~HddAccessTest() override { hdd_images_detach(&images); }

  // Writes the file and enters its name in paths, but attaches nothing: the images see it after
  // the next hdd_images_attach.
  fs::path image(u32 unit, u32 bytes) {
    fs::path p = temp.path / ("unit" + std::to_string(unit) + ".hdf");
    std::string data(bytes, '\0');
    // The low byte of i * 7 repeats every 256 bytes, so the block number is added to tell blocks
    // apart. Block 0 starts with 0 and block 3 with 3, which exposes a read from the wrong block.
    for (u32 i = 0; i < bytes; ++i) data[i] = char(i * 7 + (i >> 8));
    std::ofstream(p, std::ios::binary) << data;
    const std::u8string name = p.u8string();
    paths[unit].assign(name.begin(), name.end());
    return p;
  }
  int access(u32 operation, u32 unit, u64 offset, u8* buffer, u32 length = 256) {
    return hdd_image_access(&images, operation, unit, offset, buffer, length);
  }
};

TEST_F(HddAccessTest, BlocksAreReadFromAndWrittenStraightToTheFile) {
  const fs::path file = image(0, 8 * 256);
  hdd_images_attach(&images, paths);
  u8 block[256];
  ASSERT_EQ(access(SASI_IMAGE_READ, 0, 3 * 256, block), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 256), contents(file).substr(3 * 256, 256));
  // In block 5 the file holds i * 7 + 5 at position i, and no value of i makes that equal to 0xFF
  // - i. The write therefore changes each byte of the block, and one left unwritten would show.
  for (u32 i = 0; i < 256; ++i) block[i] = u8(0xFF - i);
  ASSERT_EQ(access(SASI_IMAGE_WRITE, 0, 5 * 256, block), 1);
  const std::string after = contents(file);
  // An unchanged length shows that the block was replaced in place, neither appended nor followed
  // by a truncation.
  EXPECT_EQ(after.size(), 8 * 256u);
  EXPECT_EQ(after.substr(5 * 256, 256), std::string(reinterpret_cast<char*>(block), 256)) << "with the image still open";
  u8 again[256];
  ASSERT_EQ(access(SASI_IMAGE_READ, 0, 5 * 256, again), 1);
  EXPECT_EQ(std::memcmp(again, block, 256), 0);
  EXPECT_FALSE(images.write_failed);
}

TEST_F(HddAccessTest, NothingOutsideAnImageIsReadOrWritten) {
  const fs::path file = image(1, 3 * 256);
  hdd_images_attach(&images, paths);
  const std::string before = contents(file);
  u8 block[256] = {};
  // The image ends at byte 768. CONTAINS asks about one position, so 767 is inside and 768 is not,
  // while a transfer has to fit as a whole: 612 + 256 = 868 is refused although it starts inside.
  // In the last case offset plus length wraps round to 245, so a bounds check on the plain sum
  // would accept it.
  const struct {
    u32 operation;
    u64 offset;
    int answer;
  } cases[] = {
      {SASI_IMAGE_CONTAINS, 0, 1},           {SASI_IMAGE_CONTAINS, 3 * 256 - 1, 1},
      {SASI_IMAGE_CONTAINS, 3 * 256, 0},     {SASI_IMAGE_READ, 2 * 256, 1},
      {SASI_IMAGE_READ, 2 * 256 + 100, 0},   {SASI_IMAGE_WRITE, 2 * 256 + 1, 0},
      {SASI_IMAGE_READ, 3 * 256, 0},         {SASI_IMAGE_WRITE, 3 * 256, 0},
      {SASI_IMAGE_WRITE, 4 * 256, 0},        {SASI_IMAGE_WRITE, u64(1) << 40, 0},
      {SASI_IMAGE_READ, ~u64(0) - 10, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(access(c.operation, 1, c.offset, c.operation == SASI_IMAGE_CONTAINS ? nullptr : block,
                     c.operation == SASI_IMAGE_CONTAINS ? 0 : 256),
              c.answer)
        << c.operation << " at " << c.offset;
  EXPECT_EQ(contents(file), before);
  EXPECT_FALSE(images.write_failed) << "a refused block is the program's error, not the file's";
}

TEST_F(HddAccessTest, OnlyUnitsWithAnOpenImageAnswer) {
  image(0, 256);
  image(1, 256);
  image(3, 256);
  // Unit 4 names a file that does not exist and unit 5 names the folder itself, while unit 2 keeps
  // an empty path. These ways of having no image must give the same answer, 0.
  paths[4] = (temp.path / "gone.hdf").string();
  paths[5] = temp.path.string();
  hdd_images_attach(&images, paths);
  u8 block[256];
  for (u32 unit : {2u, 4u, 5u, 16u, 511u}) {
    EXPECT_EQ(access(SASI_IMAGE_CONTAINS, unit, 0, nullptr, 0), 0) << unit;
    EXPECT_EQ(access(SASI_IMAGE_READ, unit, 0, block), 0) << unit;
  }
  EXPECT_EQ(access(SASI_IMAGE_CONTAINS, 3, 0, nullptr, 0), 1);
  // Counting starts at unit 0 and stops at the first one that does not answer. Units 0 and 1
  // count, unit 2 ends the run, and unit 3 is left out although it can be accessed.
  EXPECT_EQ(hdd_images_answering(&images), 2u) << "unit 3 is behind a gap the boot code does not look past";
  paths[1].clear();
  // Attaching again without a detach replaces the earlier set: unit 1 must not keep the image it
  // had under its old path.
  hdd_images_attach(&images, paths);
  EXPECT_EQ(hdd_images_answering(&images), 1u);
  EXPECT_EQ(access(SASI_IMAGE_CONTAINS, 1, 0, nullptr, 0), 0);
}

// A text file of 5000 bytes is no image: an image holds whole blocks, at least one.
TEST_F(HddAccessTest, AnImageOfNoWholeNumberOfBlocksDoesNotAnswer) {
  // The refused text is a part of the message to look for, and an empty one marks a size that is
  // accepted.
  const struct {
    u32 bytes;
    const char* refused;
  } cases[] = {{0, "has 0 bytes, shorter than one block of 256 bytes"},
               {1, "shorter than one block"},
               {255, "shorter than one block"},
               {256, ""},
               {257, "has 257 bytes, not a whole number of 256-byte blocks"},
               {5000, "has 5000 bytes, not a whole number of 256-byte blocks"},
               {20 * 256, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    image(0, 256);
    image(1, c.bytes);
    image(2, 256);
    hdd_images_attach(&images, paths);
    const bool answers = *c.refused == 0;
    EXPECT_EQ(images.units[1].attached, answers);
    // Searching for an empty text succeeds in whatever string it is given, so for accepted sizes
    // this line proves nothing. The next one then requires that no message was left.
    EXPECT_NE(images.units[1].refused.find(c.refused), std::string::npos) << images.units[1].refused;
    EXPECT_EQ(images.units[1].refused.empty(), answers) << images.units[1].refused;
    EXPECT_EQ(access(SASI_IMAGE_CONTAINS, 1, 0, nullptr, 0), int(answers));
    // Units 0 and 2 hold good images, so unit 1 decides between a run of three and one that ends
    // after unit 0.
    EXPECT_EQ(hdd_images_answering(&images), answers ? 3u : 1u);
  }
  hdd_images_detach(&images);
  EXPECT_TRUE(images.units[1].refused.empty());
}

// Root opens any file for writing, so the file is made immutable for it instead.
bool make_read_only(const fs::path& p, bool on) {
  if (::geteuid() != 0) {
    fs::permissions(p, on ? fs::perms::owner_read : fs::perms::owner_read | fs::perms::owner_write);
    return true;
  }
  // Opening for reading is enough to change the flags, and it still works when the file is already
  // immutable, as it is when the change is undone.
  const int fd = ::open(p.c_str(), O_RDONLY);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  // The flags read above are kept and just the immutable bit is switched. If reading them failed,
  // done is false and the set call is skipped, so a made-up flag value is not written.
  flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return done;
}

TEST_F(HddAccessTest, AReadOnlyImageIsReadAndItsRefusedWriteIsKeptForTheStatusBar) {
  const fs::path file = image(0, 4 * 256);
  const std::string before = contents(file);
  if (!make_read_only(file, true)) GTEST_SKIP() << "this file system cannot make a file read-only for root";
  // An immutable file cannot be deleted, even by root, so the protection must be gone before the
  // fixture removes its folder. A local object does this at the end of the test body, ahead of the
  // fixture's destructor, and also when the test returns early.
  struct Undo {
    fs::path file;
    ~Undo() { make_read_only(file, false); }
  } undo{file};
  hdd_images_attach(&images, paths);
  u8 block[256];
  EXPECT_EQ(access(SASI_IMAGE_READ, 0, 256, block), 1);
  std::memset(block, 0x77, sizeof block);
  EXPECT_EQ(access(SASI_IMAGE_WRITE, 0, 256, block), 0);
  EXPECT_TRUE(images.write_failed);
  EXPECT_EQ(access(SASI_IMAGE_READ, 0, 0, block), 1) << "reads go on after the failed write";
  EXPECT_TRUE(images.write_failed) << "it lasts";
  hdd_images_detach(&images);
  EXPECT_EQ(contents(file), before);
}

}  // namespace

namespace {

// What happens to an attached image behind the program's back: each change stops the unit at the
// next access, and no write reaches the file or its replacement.
TEST_F(HddAccessTest, AnImageChangedWhileAttachedGetsNoMoreWrites) {
  const struct {
    const char* change;
    // Captureless lambdas convert to this plain function pointer. The other file serves the
    // "renamed over" case, where it takes the image's name while having the same 1024 bytes, so
    // comparing sizes would not notice the change.
    void (*apply)(const fs::path& image, const fs::path& other);
    const char* why;
  } cases[] = {
      {"cut to 0", [](const fs::path& p, const fs::path&) { fs::resize_file(p, 0); }, "changed its size to 0 bytes"},
      {"grown", [](const fs::path& p, const fs::path&) { fs::resize_file(p, 8 * 256); }, "changed its size to 2048"},
      {"renamed over", [](const fs::path& p, const fs::path& other) { fs::rename(other, p); }, "was renamed"},
      {"removed", [](const fs::path& p, const fs::path&) { fs::remove(p); }, "was renamed, replaced or removed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    const fs::path file = image(0, 4 * 256);
    const fs::path other = temp.path / "other.hdf";
    std::ofstream(other, std::ios::binary) << std::string(4 * 256, 'o');
    hdd_images_attach(&images, paths);
    u8 block[256];
    // A successful read first shows that the unit worked, so that the refusals below come from the
    // change.
    ASSERT_EQ(access(SASI_IMAGE_READ, 0, 0, block), 1);
    c.apply(file, other);
    // The state to preserve is the one the change produced, not the original image. A removed file
    // is recorded as an empty string, as in the comparison at the end of the loop.
    const std::string after_change = fs::exists(file) ? contents(file) : "";
    std::memset(block, 0x77, sizeof block);
    EXPECT_EQ(access(SASI_IMAGE_WRITE, 0, 0, block), 0);
    EXPECT_EQ(access(SASI_IMAGE_READ, 0, 0, block), 0) << "the unit answers no more";
    EXPECT_TRUE(images.write_failed);
    // A write and a read were both refused, yet one failure is recorded. The count has to start
    // afresh for each case too, since images is shared by the whole loop.
    ASSERT_EQ(images.failures.size(), 1u);
    EXPECT_NE(images.failures[0].find(c.why), std::string::npos) << images.failures[0];
    EXPECT_NE(images.failures[0].find("unit0.hdf"), std::string::npos) << images.failures[0];
    hdd_images_detach(&images);
    EXPECT_EQ(fs::exists(file) ? contents(file) : "", after_change) << "the file is as the change left it";
    fs::remove(other);
  }
}

// A second user of an image (another copy of the program, here a second set of units) gets it
// for reading only; a protected file and an image already in another unit are refused.
TEST_F(HddAccessTest, AnImageIsWrittenByOneUserAndOneUnitOnly) {
  const fs::path file = image(0, 4 * 256);
  const std::string before = contents(file);
  hdd_images_attach(&images, paths);
  ASSERT_TRUE(images.units[0].writable);
  HddImages second;
  hdd_images_attach(&second, paths);
  EXPECT_TRUE(second.units[0].attached);
  EXPECT_TRUE(second.units[0].in_use);
  EXPECT_FALSE(second.units[0].writable);
  u8 block[256];
  std::memset(block, 0x55, sizeof block);
  EXPECT_EQ(hdd_image_access(&second, SASI_IMAGE_WRITE, 0, 0, block, 256), 0);
  ASSERT_EQ(second.failures.size(), 1u);
  EXPECT_NE(second.failures[0].find("another program holds it"), std::string::npos) << second.failures[0];
  EXPECT_EQ(contents(file), before);
  // This local set is not covered by the fixture's destructor, so it is detached by hand.
  hdd_images_detach(&second);

  // Units 0 and 3 now name the same file. The lower unit keeps it and unit 3 is refused, with a
  // message that names the holder.
  paths[3] = paths[0];
  const fs::path rom = image(5, 4 * 256);
  ProtectedFiles protect;
  // The description given here turns up word for word in the refusal, after "is ", so it has to
  // read as a noun phrase.
  protect.add(rom, "the ROM file " + rom.string());
  hdd_images_attach(&images, paths, protect);
  EXPECT_TRUE(images.units[0].attached);
  EXPECT_FALSE(images.units[3].attached);
  EXPECT_EQ(images.units[3].refused, "is the image of unit 0 already");
  EXPECT_FALSE(images.units[5].attached);
  EXPECT_EQ(images.units[5].refused, "is the ROM file " + rom.string() + ", which the X68000's writes would change");
}

}  // namespace
