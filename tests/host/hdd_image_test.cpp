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

// A short read leaves '?' bytes in the string, because it is sized from the file and filled before
// reading. They would then fail a comparison or the all-zero check instead of passing unnoticed.
std::string contents(const fs::path& p) {
  std::string bytes(fs::file_size(p), '?');
  std::ifstream(p, std::ios::binary).read(bytes.data(), std::streamsize(bytes.size()));
  return bytes;
}

// One image size with the expected file length and the expected number of progress calls. The
// calls come once per 1 MiB and once for the remainder: 10441728 bytes are 9 full chunks plus
// 1004544 bytes, so 10 calls.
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
  // Starts non-empty so the check below proves that a successful creation clears the message.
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
  // The last call is left out because the final chunk is shorter than 1 MiB. The calls before it
  // must report running totals of 1 MiB, 2 MiB and so on.
  for (size_t i = 0; i + 1 < calls.size(); ++i) EXPECT_EQ(calls[i].first, (i + 1) << 20);
  // The last call must report done equal to total, so a progress display ends at its full value.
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
  // The lambda notes that it ran and returns true, so a run past the name check would be seen
  // rather than cancelled.
  EXPECT_FALSE(hdd_image_create(image, HddSize::Mb10, [&](u64, u64) { return called = true; }, &error));
  EXPECT_FALSE(called);
  EXPECT_EQ(contents(image), "precious");
  // A position of 0 means the message begins with this text; the file name may follow anywhere
  // after it.
  EXPECT_EQ(error.find("指定されたファイル名のファイルは既に存在しています。\nHDDイメージを作成することができません。"), 0u);
  EXPECT_NE(error.find("MINE.HDF"), std::string::npos) << error;
}

// A check that follows links reports a dangling link as absent, and a plain create would then make
// the file it points to. The link itself must count as an existing name.
TEST(HddImage, RefusesADanglingLinkRatherThanCreatingItsTarget) {
  TempDir temp;
  const fs::path link = temp.path / "LINK.HDF";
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
  // Returns true, true, false, so creation is cancelled at the third report, when part of the 20
  // MB file has been written.
  EXPECT_FALSE(hdd_image_create(image, HddSize::Mb20, [&](u64, u64) { return ++chunks < 3; }, &error));
  EXPECT_EQ(chunks, 3);
  EXPECT_EQ(error, "") << "a cancel is not a failure to show";
  EXPECT_FALSE(fs::exists(image));
}

// The parent folder does not exist, so creating the file itself fails. That gives a different text
// from the one for a name already taken.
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
  // SIGXFSZ ends the process by default. With the signal ignored, a write beyond the limit returns
  // an error that the code under test can handle.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit is lowered. The hard limit stays as it was, so the old soft limit can be
  // set again without privileges.
  rlimit small = saved;
  // 3 MiB lets exactly three 1 MiB chunks through and makes the fourth write fail, hence the three
  // reports expected below.
  small.rlim_cur = 3 << 20;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int chunks = 0;
  std::string error;
  // The callback's answer is always true, so only the failed write can stop the creation.
  const bool created = hdd_image_create(image, HddSize::Mb10, [&](u64, u64) { return ++chunks > 0; }, &error);
  // The limit and the signal handler belong to the whole process, so both are put back before the
  // checks and before other tests write files.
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
  // One path per unit; an empty string means that the unit has no image.
  std::string paths[HDD_UNITS];

  // A destructor's body runs before the members are destroyed, so the images are detached while
  // the temporary folder still exists.
  ~HddAccessTest() override { hdd_images_detach(&images); }

  // Writes a patterned file and records its path, but opens nothing: the test must call
  // hdd_images_attach afterwards.
  fs::path image(u32 unit, u32 bytes) {
    const fs::path p = temp.path / ("unit" + std::to_string(unit) + ".hdf");
    std::string data(bytes, '\0');
    // The block number is added to a sequence that repeats every 256 bytes, so neighbouring blocks
    // differ. Block 3 starts with byte 3 and block 5 with byte 5, which exposes a read at a wrong
    // offset.
    for (u32 i = 0; i < bytes; ++i) data[i] = char(i * 7 + (i >> 8));
    std::ofstream(p, std::ios::binary) << data;
    // The path is stored as UTF-8 bytes, copied one by one because char8_t strings do not convert
    // to std::string.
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
  // A falling sequence, unlike the rising pattern already in the file, so the write has to change
  // the block.
  for (u32 i = 0; i < 256; ++i) block[i] = u8(0xFF - i);
  ASSERT_EQ(access(SASI_IMAGE_WRITE, 0, 5 * 256, block), 1);
  const std::string after = contents(file);
  EXPECT_EQ(after.size(), 8 * 256u);
  EXPECT_EQ(after.substr(5 * 256, 256), std::string(reinterpret_cast<char*>(block), 256)) << "with the image still open";
  u8 again[256];
  ASSERT_EQ(access(SASI_IMAGE_READ, 0, 5 * 256, again), 1);
  EXPECT_EQ(std::memcmp(again, block, 256), 0);
  EXPECT_FALSE(images.write_failed);
}

TEST_F(HddAccessTest, NothingOutsideAnImageIsReadOrWritten) {
  // Three whole blocks and a 100-byte tail, 868 bytes in all. Offset 867 is inside the image, yet
  // a block read at 768 is refused because it would need bytes up to 1024.
  const fs::path file = image(1, 3 * 256 + 100);
  hdd_images_attach(&images, paths);
  const std::string before = contents(file);
  u8 block[256] = {};
  // The last case guards against wrap-around: adding 256 to that offset in 64 bits gives 245,
  // which would look like a position inside the image.
  const struct {
    u32 operation;
    u64 offset;
    int answer;
  } cases[] = {
      {SASI_IMAGE_CONTAINS, 0, 1},           {SASI_IMAGE_CONTAINS, 3 * 256 + 99, 1},
      {SASI_IMAGE_CONTAINS, 3 * 256 + 100, 0}, {SASI_IMAGE_READ, 2 * 256, 1},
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
  // Units 4 and 5 have paths that cannot serve as images, a missing file and a folder. Units 2, 16
  // and 511 were given none.
  paths[4] = (temp.path / "gone.hdf").string();
  paths[5] = temp.path.string();
  hdd_images_attach(&images, paths);
  u8 block[256];
  for (u32 unit : {2u, 4u, 5u, 16u, 511u}) {
    EXPECT_EQ(access(SASI_IMAGE_CONTAINS, unit, 0, nullptr, 0), 0) << unit;
    EXPECT_EQ(access(SASI_IMAGE_READ, unit, 0, block), 0) << unit;
  }
  EXPECT_EQ(access(SASI_IMAGE_CONTAINS, 3, 0, nullptr, 0), 1);
  EXPECT_EQ(hdd_images_answering(&images), 2u) << "unit 3 is behind a gap the boot code does not look past";
  // Attaching again without a detach must drop the image that unit 1 had. The gap then moves down
  // to unit 1 and only unit 0 counts.
  paths[1].clear();
  hdd_images_attach(&images, paths);
  EXPECT_EQ(hdd_images_answering(&images), 1u);
  EXPECT_EQ(access(SASI_IMAGE_CONTAINS, 1, 0, nullptr, 0), 0);
}

TEST_F(HddAccessTest, AnImageShorterThanOneBlockDoesNotAnswer) {
  // One 256-byte block is the smallest image that answers. Units 0 and 2 stay valid around unit 1,
  // so the count is 3 when unit 1 answers and falls to 1 when it leaves a gap.
  const struct {
    u32 bytes;
    bool answers;
  } cases[] = {{0, false}, {1, false}, {255, false}, {256, true}};
  for (const auto& c : cases) {
    image(0, 256);
    image(1, c.bytes);
    image(2, 256);
    hdd_images_attach(&images, paths);
    EXPECT_EQ(images.units[1].attached, c.answers) << c.bytes;
    EXPECT_EQ(images.units[1].too_short, !c.answers) << c.bytes;
    EXPECT_EQ(access(SASI_IMAGE_CONTAINS, 1, 0, nullptr, 0), int(c.answers)) << c.bytes;
    EXPECT_EQ(hdd_images_answering(&images), c.answers ? 3u : 1u) << c.bytes;
  }
  hdd_images_detach(&images);
  EXPECT_FALSE(images.units[1].too_short);
}

// Root opens any file for writing, so the file is made immutable for it instead.
bool make_read_only(const fs::path& p, bool on) {
  if (::geteuid() != 0) {
    fs::permissions(p, on ? fs::perms::owner_read : fs::perms::owner_read | fs::perms::owner_write);
    return true;
  }
  // Opened for reading only, since an immutable file cannot be opened for writing and this
  // function must also be able to clear the flag.
  const int fd = ::open(p.c_str(), O_RDONLY);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  // Changes one bit of the flags just read, so the file's other attributes are kept. If reading
  // them failed, nothing is written back.
  flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return done;
}

TEST_F(HddAccessTest, AReadOnlyImageIsReadAndItsRefusedWriteIsKeptForTheStatusBar) {
  const fs::path file = image(0, 4 * 256);
  const std::string before = contents(file);
  if (!make_read_only(file, true)) GTEST_SKIP() << "this file system cannot make a file read-only for root";
  // An immutable file cannot be deleted, so the flag must be cleared before the fixture removes
  // its folder. A destructor does this even when the test body returns early.
  struct Undo {
    fs::path file;
    ~Undo() { make_read_only(file, false); }
  } undo{file};
  // Attached after the file became read-only, so the open itself meets the restriction and the
  // image must still be usable for reading.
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
