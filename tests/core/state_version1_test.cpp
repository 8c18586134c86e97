// State files of version 1, saved by the previous release's runner on its own open boot ROM: the
// start screen without a disk, and our test disk booted. The runner saved each twice, a few frames
// apart; the first, loaded, goes on exactly as that run went on to the second.

#include <gtest/gtest.h>

#include <string>

#include "host/save_state.h"
#include "state_support.h"

namespace {

struct Version1Case {
  const char* what;
  const char* first;
  const char* second;
  int frames_between;
};

const Version1Case VERSION1_CASES[] = {
    {"the start screen", "rom_start_60.sav", "rom_start_64.sav", 4},
    {"the booted test disk", "boot_disk_240.sav", "boot_disk_244.sav", 4},
};

struct Version1State : ::testing::TestWithParam<Version1Case> {
  const std::string dir = VERSION1_STATE_DIR;
  const std::vector<u8> ipl = file_bytes((dir + "/OPENIPL.DAT").c_str());
  const std::vector<u8> cgrom = file_bytes(CGROM_FILE);
  std::vector<Machine*> machines;

  void TearDown() override {
    for (Machine* m : machines) machine_destroy(m);
  }

  Machine* loaded(const char* name) {
    Machine* m = runner_machine(ipl, cgrom, machines);
    if (!m) return nullptr;
    StateDiskPaths paths;
    const StateOutcome outcome = state_load_bytes(m, file_bytes((dir + "/" + name).c_str()), &paths);
    EXPECT_EQ(outcome.result, StateResult::done) << name << ": " << outcome.detail;
    return m;
  }
};

TEST_P(Version1State, LoadsAndGoesOnExactly) {
  const Version1Case& c = GetParam();
  ASSERT_EQ(ipl.size(), IPL_SIZE);
  ASSERT_EQ(cgrom.size(), CGROM_SIZE);
  Machine* going_on = loaded(c.first);
  Machine* saved_later = loaded(c.second);
  ASSERT_TRUE(going_on && saved_later && !HasFailure());
  run_frames(going_on, c.frames_between);
  EXPECT_EQ(picture_hash(going_on->frame), picture_hash(saved_later->frame));
  // Version 1 did not keep whether the picture was written, which a load takes as written: once a
  // whole picture has been drawn, both know.
  EXPECT_EQ(run_frames(going_on, 3).pictures, run_frames(saved_later, 3).pictures);
  EXPECT_EQ(first_difference(machine_state_bytes(going_on), machine_state_bytes(saved_later)), "");
}

INSTANTIATE_TEST_SUITE_P(Files, Version1State, ::testing::ValuesIn(VERSION1_CASES), case_name<Version1Case>);

}  // namespace
