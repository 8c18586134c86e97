// Writing a disk image back to its file: the old file is only replaced by a complete new one.

#include "host/disk_file.h"

#include "core/fdd.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Exercises disk_file_replace on real files in a temporary folder: successful writes, refusals and
// failures part-way. Each test sets up a target, calls the function, then checks the result code
// together with what is left on disk, since a refused or failed write must leave the old contents
// and no stray new file. A separate test at the end checks how a path's extension selects the
// image format.
struct DiskFileTest : ::testing::Test {
  fs::path dir;

  void SetUp() override {
    // Process id and test name keep tests that run side by side out of each other's folders.
    dir = fs::temp_directory_path() / ("pelkora-disk-file-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was cut short may have left a folder of the same name, and entries() would count
    // its files.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  static std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // the next line looks at it.
  static void put(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }
  std::vector<fs::path> entries() const {
    std::vector<fs::path> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    return names;
  }
};

TEST_F(DiskFileTest, ReplacesTheWholeFileAndLeavesNothingBeside) {
  fs::path image = dir / "GAME.XDF";
  put(image, std::string(4096, 'o'));
  const std::string fresh = "new image";
  EXPECT_EQ(disk_file_replace(image, fresh.data(), fresh.size()), DiskWriteResult::written);
  EXPECT_EQ(contents(image), fresh) << "a shorter image leaves no tail of the old one";
  EXPECT_EQ(entries(), std::vector<fs::path>{"GAME.XDF"});
}

TEST_F(DiskFileTest, KeepsThePermissionsOfTheOldFile) {
  fs::path image = dir / "A.DIM";
  put(image, "old");
  // Mode 0640 differs from the 0644 a new file gets under the usual umask, so a replacement that
  // did not copy the mode would be noticed.
  fs::permissions(image, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(disk_file_replace(image, "new", 3), DiskWriteResult::written);
  EXPECT_EQ(fs::status(image).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(DiskFileTest, WhatIsNoRegularFileIsNeverReplaced) {
  const fs::path folder = dir / "FOLDER.XDF";
  fs::create_directory(folder);
  put(folder / "inside", "x");
  const fs::path pipe = dir / "PIPE.XDF";
  // Nothing reads this pipe, so an ordinary blocking open for writing would hang the test instead
  // of failing it.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  for (const fs::path& target : {folder, pipe}) {
    std::string why;
    EXPECT_EQ(disk_file_replace(target, "changed", 7, FileKind::floppy_image, &why), DiskWriteResult::refused)
        << target;
    // The message has to name the target, so that the user can tell which file was refused.
    EXPECT_NE(why.find(target.string()), std::string::npos) << why;
  }
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(contents(folder / "inside"), "x");
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_EQ(entries().size(), 2u) << "no new file is left beside them";
}

TEST_F(DiskFileTest, AFileOfAnotherKindOrAProtectedFileIsRefused) {
  const fs::path image = dir / "GAME.XDF";
  put(image, std::string(4096, 'g'));
  std::string why;
  // The existing file has the size and name of a floppy image, so writing it as SRAM is refused
  // whatever the new bytes are.
  EXPECT_EQ(disk_file_replace(image, "x", 1, FileKind::sram, &why), DiskWriteResult::refused);
  EXPECT_NE(why.find("not an SRAM file"), std::string::npos) << why;
  ProtectedFiles protect;
  protect.add(image, "the floppy image GAME.XDF");
  // The kind fits this time, so only the protected list can cause the refusal; its description
  // comes back in the message.
  EXPECT_EQ(disk_file_replace(image, "x", 1, FileKind::floppy_image, &why, protect), DiskWriteResult::refused);
  EXPECT_NE(why.find("it is the floppy image GAME.XDF"), std::string::npos) << why;
  EXPECT_EQ(contents(image), std::string(4096, 'g'));
}

TEST_F(DiskFileTest, AFileWithoutAnyWritePermissionStaysAsItIs) {
  const fs::path image = dir / "LOCKED.XDF";
  put(image, "old");
  fs::permissions(image, fs::perms::owner_read | fs::perms::group_read);
  // The superuser can open such a file for writing anyway, so the answer has to come from the
  // permission bits and not from a trial open.
  EXPECT_TRUE(file_read_only(image)) << "even for the superuser";
  EXPECT_EQ(disk_file_replace(image, "new", 3), DiskWriteResult::refused);
  EXPECT_EQ(contents(image), "old");
}

TEST_F(DiskFileTest, AFolderThatDoesNotExistIsReported) {
  // The missing parent folder is not created on the way.
  EXPECT_EQ(disk_file_replace(dir / "missing" / "A.XDF", "x", 1), DiskWriteResult::cannot_create);
}

TEST_F(DiskFileTest, ASymbolicLinkKeepsPointingAtTheReplacedImage) {
  fs::path image = dir / "REAL.XDF";
  fs::path link = dir / "LINK.XDF";
  put(image, "old");
  fs::create_symlink(image, link);
  // Renaming a new file over the link itself would turn the link into a regular file and leave
  // REAL.XDF with the old bytes.
  EXPECT_EQ(disk_file_replace(link, "new", 3), DiskWriteResult::written);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(contents(image), "new");
}

TEST_F(DiskFileTest, AWriteThatRunsOutOfRoomLeavesTheOldFileAndNoNewOne) {
  fs::path image = dir / "FULL.XDF";
  put(image, "keep");
  // A file-size limit makes the write fail part-way, as a full disk would.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit return an error
  // that the function can report.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered; with the hard limit untouched, the old value can be put back
  // without privileges.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // 1,048,576 bytes against a limit of 4,096, so the write starts well and then fails.
  std::vector<char> big(1 << 20, 'z');
  DiskWriteResult r = disk_file_replace(image, big.data(), big.size());
  // Restored before the checks, since a failure message going to a log file would meet the same
  // limit. The limit goes first, while the signal is still ignored.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(r, DiskWriteResult::write_failed);
  EXPECT_EQ(contents(image), "keep");
  EXPECT_EQ(entries(), std::vector<fs::path>{"FULL.XDF"});
}

}  // namespace

TEST_F(DiskFileTest, AFileThatDoesNotExistYetIsCreated) {
  const fs::path fresh = dir / "new.dat";
  const std::vector<unsigned char> bytes(100, 0x42);
  EXPECT_EQ(disk_file_replace(fresh, bytes.data(), bytes.size()), DiskWriteResult::written);
  std::ifstream in(fresh, std::ios::binary);
  // The empty braces make a default iterator, which marks the end of the stream.
  EXPECT_EQ(std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {}), bytes);
}

// Case does not matter, and the dot in the folder name b.c is not taken for the extension. In
// disk.xdf.bak the last extension decides, so there is no format, while games.D88:2 still counts
// as D88 despite the suffix.
TEST(DiskImageFormat, TheExtensionChoosesTheFormat) {
  const struct {
    const char* path;
    std::optional<u32> format;
  } cases[] = {
      {"game.xdf", FDD_PLAIN},        {"GAME.HDM", FDD_PLAIN},    {"a/b.c/disk.Dup", FDD_PLAIN},
      {"disk.img", FDD_PLAIN},        {"disk.2hd", FDD_PLAIN},    {"disk.Dim", FDD_DIM},
      {"disk.xdfx", FDD_PLAIN},       {"disk.xdf.bak", std::nullopt}, {"disk", std::nullopt},
      {"disk.d88", FDD_D88},          {"DISK.88D", FDD_D88},      {"games.D88:2", FDD_D88},
      {"disk.d8", std::nullopt},      {"disk.", std::nullopt},    {"disk.xd", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(disk_image_format(c.path), c.format) << c.path;
}
