// State files of older versions, saved by earlier releases' runners on their own open boot ROM:
// version 1 with the start screen without a disk and with our test disk booted, version 2 with
// the test disk booted from a plain and from a DIM image. The runner saved each twice, a few
// frames apart; the first, loaded, goes on exactly as that run went on to the second.

#include <gtest/gtest.h>

#include <string>

#include "host/save_state.h"
#include "state_support.h"

namespace {

struct OlderStateCase {
  const char* what;
  const char* dir;
  const char* first;
  const char* second;
  int frames_between;
};

const OlderStateCase OLDER_STATE_CASES[] = {
    {"version 1, the start screen", VERSION1_STATE_DIR, "rom_start_60.sav", "rom_start_64.sav", 4},
    {"version 1, the booted test disk", VERSION1_STATE_DIR, "boot_disk_240.sav", "boot_disk_244.sav", 4},
    {"version 2, the test disk booted from a plain image", VERSION2_STATE_DIR, "boot_xdf_240.sav",
     "boot_xdf_244.sav", 4},
    {"version 2, the test disk booted from a DIM image", VERSION2_STATE_DIR, "boot_dim_240.sav",
     "boot_dim_244.sav", 4},
};

struct OlderState : ::testing::TestWithParam<OlderStateCase> {
  const std::string dir = GetParam().dir;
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

TEST_P(OlderState, LoadsAndGoesOnExactly) {
  const OlderStateCase& c = GetParam();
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

INSTANTIATE_TEST_SUITE_P(Files, OlderState, ::testing::ValuesIn(OLDER_STATE_CASES), case_name<OlderStateCase>);

}  // namespace
