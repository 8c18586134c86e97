// State files are written compressed and read compressed or as older programs wrote them, and a
// damaged compressed file is refused without touching the machine.

#include "host/state_compression.h"

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "host/file_access.h"
#include "host/save_state.h"
#include "temp_dir.h"
#include "tests/core/machine_fixture.h"

namespace fs = std::filesystem;

namespace {

struct StateFileTest : MachineTest {
  TempDir dir;
  const fs::path file = dir.path / "slot.sav";
  StateDiskPaths paths;

  void SetUp() override {
    MachineTest::SetUp();
    m->ram[0x2345] = 0x77;
    paths.drive[0] = dir.path / "game.xdf";
  }
  // Whatever happens to the file, the machine's state stays this.
  std::vector<u8> current() { return state_save_bytes(m, {}); }
};

TEST_F(StateFileTest, AStateIsWrittenCompressedAndLoadsBack) {
  const std::vector<u8> state = state_save_bytes(m, paths);
  ASSERT_EQ(state_save_file(m, file, paths).result, StateResult::done);
  const std::vector<u8> written = read_test_file(file);
  EXPECT_TRUE(is_zstd_frame(written));
  EXPECT_LT(written.size() * 20, state.size()) << written.size() << " of " << state.size();
  m->ram[0x2345] = 0;
  StateDiskPaths loaded;
  ASSERT_EQ(state_load_file(m, file, &loaded).result, StateResult::done);
  EXPECT_EQ(m->ram[0x2345], 0x77);
  EXPECT_EQ(loaded.drive[0], paths.drive[0]);
  EXPECT_EQ(state_save_bytes(m, paths), state);

  // A second save replaces the compressed file, which the file layer knows as a state.
  m->ram[0x2345] = 0x78;
  ASSERT_EQ(state_save_file(m, file, paths).result, StateResult::done);
  m->ram[0x2345] = 0;
  ASSERT_EQ(state_load_file(m, file, &loaded).result, StateResult::done);
  EXPECT_EQ(m->ram[0x2345], 0x78);
}

TEST_F(StateFileTest, AnUncompressedFileFromBeforeStillLoads) {
  write_test_file(file, state_save_bytes(m, paths));
  m->ram[0x2345] = 0;
  StateDiskPaths loaded;
  ASSERT_EQ(state_load_file(m, file, &loaded).result, StateResult::done);
  EXPECT_EQ(m->ram[0x2345], 0x77);
  EXPECT_EQ(loaded.drive[0], paths.drive[0]);
}

TEST_F(StateFileTest, ADamagedCompressedFileIsRefusedAndChangesNothing) {
  const std::vector<u8> good = state_compress(state_save_bytes(m, paths));
  ASSERT_FALSE(good.empty());
  m->ram[0x2345] = 0x11;
  const std::vector<u8> before = current();
  std::vector<u8> flipped = good;
  flipped[flipped.size() / 2] ^= 0xFF;
  // A frame that declares the size of a whole state but holds nothing after its header.
  const std::vector<u8> header_only(good.begin(), good.begin() + 12);
  const std::vector<u8> other = state_compress(std::vector<u8>(4096, 'x'));
  struct Case {
    std::vector<u8> bytes;
    StateResult result;
    const char* what;
  };
  const Case cases[] = {
      {std::vector<u8>(good.begin(), good.end() - 100), StateResult::damaged, "cut short"},
      {flipped, StateResult::damaged, "a byte changed"},
      {header_only, StateResult::damaged, "the frame's header alone"},
      {std::vector<u8>(good.begin(), good.begin() + 4), StateResult::damaged, "the magic alone"},
      {other, StateResult::wrong_id, "compressed bytes that are no state"},
  };
  for (const Case& c : cases) {
    StateDiskPaths loaded;
    EXPECT_EQ(state_load_bytes(m, c.bytes, &loaded).result, c.result) << c.what;
    EXPECT_TRUE(loaded.drive[0].empty()) << c.what;
    EXPECT_EQ(current(), before) << c.what;
  }
}

TEST(StateExpand, AFrameLargerThanTheLimitIsNotExpanded) {
  const std::vector<u8> big = state_compress(std::vector<u8>(1u << 20, 0));
  std::vector<u8> state;
  EXPECT_FALSE(state_expand(big, (1u << 20) - 1, state));
  EXPECT_TRUE(state.empty());
  EXPECT_TRUE(state_expand(big, 1u << 20, state));
  EXPECT_EQ(state.size(), 1u << 20);
}

// A compressed file that is no state is none of ours to replace.
TEST(StateExpand, OnlyACompressedStateIsReplacedAsAState) {
  TempDir dir;
  const fs::path archive = dir.path / "notes.sav";
  const std::vector<u8> notes = state_compress(std::vector<u8>(100, 'n'));
  write_test_file(archive, notes);
  std::string error;
  EXPECT_FALSE(file_replace(archive, FileKind::state, "WINMSTID", 8, {}, error));
  EXPECT_EQ(read_test_file(archive), notes);
  std::vector<u8> state(64, 0);
  std::copy_n("WINMSTID", 8, state.begin());
  write_test_file(archive, state_compress(state));
  EXPECT_TRUE(file_replace(archive, FileKind::state, "WINMSTID", 8, {}, error)) << error;
}

}  // namespace
