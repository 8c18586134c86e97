// Two Machines running at once on two threads: nothing is shared between them, so each shows and
// plays exactly what it shows and plays when it runs alone.

#include <gtest/gtest.h>

#include <thread>

#include "state_support.h"

namespace {

constexpr int FRAMES = 90;

struct MachinesOnThreads : OpenRomMachines {};

TEST_F(MachinesOnThreads, EachRunsAsItRunsAlone) {
  // One boots the test disk and draws its picture, the other stays at the boot ROM's screen.
  const RunRecord booting_alone = run_frames(open_rom_machine(true), FRAMES);
  const RunRecord waiting_alone = run_frames(open_rom_machine(false), FRAMES);
  Machine* booting = open_rom_machine(true);
  Machine* waiting = open_rom_machine(false);
  ASSERT_TRUE(booting && waiting);
  RunRecord booting_together, waiting_together;
  std::thread other([&] { waiting_together = run_frames(waiting, FRAMES); });
  booting_together = run_frames(booting, FRAMES);
  other.join();
  EXPECT_EQ(booting_together.pictures, booting_alone.pictures);
  EXPECT_EQ(booting_together.sound, booting_alone.sound);
  EXPECT_EQ(waiting_together.pictures, waiting_alone.pictures);
  EXPECT_EQ(waiting_together.sound, waiting_alone.sound);
  EXPECT_NE(booting_alone.pictures.back(), waiting_alone.pictures.back()) << "the two runs show different things";
}

}  // namespace
