// Rewind on the open boot ROM booting our test disk: each frame played backwards shows the picture
// the machine showed at that frame, and letting go continues from there as the machine went on.

#include <gtest/gtest.h>

#include "host/rewind.h"
#include "tests/core/state_support.h"

#ifdef OPENIPL_FILE
namespace {

constexpr int FORWARD = 150;
constexpr int BACK = 100;

struct RewindTest : OpenRomMachines {
  Machine* m = nullptr;
  Rewind* rewind = nullptr;

  void SetUp() override {
    OpenRomMachines::SetUp();
    m = open_rom_machine(true);
    ASSERT_NE(m, nullptr);
    rewind = rewind_create(m, size_t(REWIND_BUDGET_MB_DEFAULT) << 20);
    ASSERT_NE(rewind, nullptr);
  }
  void TearDown() override {
    rewind_destroy(rewind);
    OpenRomMachines::TearDown();
  }

  // Frames run forward as the program runs them, each kept for rewind; their pictures.
  std::vector<u64> forward(int frames) {
    std::vector<u64> pictures;
    for (int i = 0; i < frames; ++i) {
      rewind_record(rewind);
      pictures.push_back(run_frames(m, 1).pictures[0]);
    }
    return pictures;
  }
};

TEST_F(RewindTest, FramesPlayedBackwardsShowTheirPicturesAndLettingGoContinues) {
  const std::vector<u64> shown = forward(FORWARD);
  for (int k = 1; k <= BACK; ++k) {
    ASSERT_TRUE(rewind_step_back(rewind)) << "step " << k;
    ASSERT_EQ(run_frames(m, 1).pictures[0], shown[size_t(FORWARD - 1 - k)]) << "step " << k;
  }
  const std::vector<u64> again = forward(BACK);
  const std::vector<u64> expected(shown.begin() + (FORWARD - BACK), shown.end());
  EXPECT_EQ(again, expected);
}

TEST_F(RewindTest, BudgetBoundsWhatIsHeldAndTheOldestGoFirst) {
  constexpr size_t BUDGET = 1 << 20;
  rewind_set_budget(rewind, BUDGET);
  const std::vector<u64> shown = forward(FORWARD);
  const u32 held = rewind_frames(rewind);
  EXPECT_LT(held, u32(FORWARD));
  EXPECT_GT(held, 2u);
  EXPECT_LE(rewind_bytes(rewind), BUDGET);
  for (u32 k = 1; k < held; ++k) {
    ASSERT_TRUE(rewind_step_back(rewind));
    ASSERT_EQ(run_frames(m, 1).pictures[0], shown[size_t(FORWARD - 1 - k)]) << "step " << k;
  }
  EXPECT_FALSE(rewind_step_back(rewind)) << "nothing older than the budget kept";
}

TEST_F(RewindTest, TheLastFrameHeldIsShownAgainOnceTheOthersAreGone) {
  run_frames(m, 30);
  const std::vector<u64> shown = forward(3);
  ASSERT_TRUE(rewind_step_back(rewind));
  ASSERT_TRUE(rewind_step_back(rewind));
  ASSERT_FALSE(rewind_step_back(rewind));
  for (int again = 0; again < 3; ++again) {
    ASSERT_TRUE(rewind_hold(rewind));
    EXPECT_EQ(run_frames(m, 1).pictures[0], shown[0]);
  }
}

}  // namespace
#endif
