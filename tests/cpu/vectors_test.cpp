// Every single-instruction test vector: final registers, status register, program counter, the
// listed memory words and the cycle count. One test per file, so that ctest runs them in parallel.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "vectors.h"

namespace {

namespace v = pelkora::m68k::vectors;

std::string vector_dir() {
  const char* env = std::getenv("PELKORA_SHARED_DIR");
  std::string shared = env && *env ? env : PELKORA_SHARED_DIR;
  return shared + "/m68000/v1";
}

std::vector<std::string> vector_files() {
  std::vector<std::string> names;
  for (const std::string& path : v::list_files(vector_dir()))
    names.push_back(std::filesystem::path(path).filename().string());
  return names;
}

// A clone without the shared folder beside it skips the vectors; CI sets PELKORA_REQUIRE_SHARED=1
// so that a missing folder fails there.
bool shared_required() {
  const char* env = std::getenv("PELKORA_REQUIRE_SHARED");
  return env && std::string(env) == "1";
}

TEST(M68kVectors, FolderIsPresent) {
  if (!std::filesystem::is_directory(vector_dir()) && !shared_required())
    GTEST_SKIP() << "the 68000 test vectors were not found in " << vector_dir()
                 << " (set PELKORA_SHARED_DIR to the folder that holds m68000/v1)";
  EXPECT_TRUE(std::filesystem::is_directory(vector_dir()))
      << "the 68000 test vectors are missing: " << vector_dir()
      << " (set PELKORA_SHARED_DIR to the folder that holds m68000/v1)";
  EXPECT_FALSE(vector_files().empty()) << "no vector files in " << vector_dir();
}

class M68kVectorFile : public ::testing::TestWithParam<std::string> {};

TEST_P(M68kVectorFile, EveryStateAndCycleCountMatches) {
  std::vector<v::Test> tests;
  std::string error;
  ASSERT_TRUE(v::load_file(vector_dir() + "/" + GetParam(), tests, error)) << error;
  ASSERT_FALSE(tests.empty());
  v::Runner runner;
  int failures = 0;
  for (const v::Test& t : tests) {
    v::Outcome o = runner.run(t);
    if (o.state_ok && o.cycles_ok) continue;
    if (++failures <= 10) ADD_FAILURE() << t.name << ":" << o.diff;
  }
  EXPECT_EQ(failures, 0) << "of " << tests.size() << " tests";
}

std::string test_name(const ::testing::TestParamInfo<std::string>& info) {
  std::string name;
  for (char ch : info.param.substr(0, info.param.find(".json")))
    name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(V1, M68kVectorFile, ::testing::ValuesIn(vector_files()), test_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(M68kVectorFile);

}  // namespace
