// Hard-disk image files: creating new empty images.

#include "host/hdd_image.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <fstream>
#include <string>
#include <vector>

#include "tests/host/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& p) {
  std::string bytes(fs::file_size(p), '?');
  std::ifstream(p, std::ios::binary).read(bytes.data(), std::streamsize(bytes.size()));
  return bytes;
}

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
  EXPECT_FALSE(hdd_image_create(image, HddSize::Mb10, [&](u64, u64) { return called = true; }, &error));
  EXPECT_FALSE(called);
  EXPECT_EQ(contents(image), "precious");
  EXPECT_EQ(error.find("指定されたファイル名のファイルは既に存在しています。\nHDDイメージを作成することができません。"), 0u);
  EXPECT_NE(error.find("MINE.HDF"), std::string::npos) << error;
}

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
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 3 << 20;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int chunks = 0;
  std::string error;
  const bool created = hdd_image_create(image, HddSize::Mb10, [&](u64, u64) { return ++chunks > 0; }, &error);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(created);
  EXPECT_EQ(chunks, 3);
  EXPECT_EQ(error.find("ファイルへの書き込みができません。\nHDDイメージの作成に失敗しました。"), 0u) << error;
  EXPECT_NE(error.find("FULL.HDF"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(image));
}

}  // namespace
