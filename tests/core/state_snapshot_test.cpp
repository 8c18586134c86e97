// In-memory snapshots on the open boot ROM booting our test disk: a restored snapshot continues
// exactly as the machine did, and stepping back through a stack of them gives each earlier
// machine back, field for field.

#include <gtest/gtest.h>

#include "core/snapshot.h"
#include "state_support.h"

namespace {

// The state as a file holds it, without the pixels a snapshot leaves to the next picture.
std::vector<Chunk> state_without_pixels(Machine* m) {
  std::vector<Chunk> chunks = split_chunks(machine_state_bytes(m));
  std::erase_if(chunks, [](const Chunk& c) { return c.device == "DRIV" && c.field == "FRMB"; });
  return chunks;
}

std::string first_chunk_apart(const std::vector<Chunk>& a, const std::vector<Chunk>& b) {
  return first_difference(join_chunks(a), join_chunks(b));
}

// Writes as a program makes them, to main memory past what the boot touches, text and graphic
// memory, different in every frame.
void scribble(Machine* m, u32 frame) {
  bus_write32(m->bus, 0x180000 + frame * 0x2468, frame * 0x01010101u);
  bus_write16(m->bus, 0xE20000 + frame * 0x80, u16(frame | 0x8001));
  bus_write16(m->bus, 0xC00000 + frame * 0x400, u16(frame * 3 + 1));
}

struct SnapshotTest : OpenRomMachines {
  Machine* m = nullptr;
  SnapshotStack* stack = nullptr;

  void SetUp() override {
    OpenRomMachines::SetUp();
    m = open_rom_machine(true);
    ASSERT_NE(m, nullptr);
    stack = snapshot_stack_create(m);
    ASSERT_NE(stack, nullptr);
  }
  void TearDown() override {
    snapshot_stack_destroy(stack);
    OpenRomMachines::TearDown();
  }
};

TEST_F(SnapshotTest, RestoredMachineContinuesAsTheOriginal) {
  run_frames(m, 90);
  ASSERT_TRUE(snapshot_take(stack));
  scribble(m, 1);
  const RunRecord original = run_frames(m, 45);
  for (int again = 0; again < 2; ++again) {
    ASSERT_TRUE(snapshot_restore(stack));
    scribble(m, 1);
    const RunRecord replayed = run_frames(m, 45);
    EXPECT_EQ(replayed.sound, original.sound) << "restore " << again;
    EXPECT_EQ(replayed.pictures, original.pictures) << "restore " << again;
    scribble(m, 7);
  }
}

TEST_F(SnapshotTest, SteppingBackGivesEachEarlierMachine) {
  run_frames(m, 30);
  std::vector<std::vector<Chunk>> states;
  for (int frame = 0; frame < 40; ++frame) {
    states.push_back(state_without_pixels(m));
    ASSERT_TRUE(snapshot_take(stack));
    scribble(m, u32(frame));
    run_frames(m, 1);
  }
  ASSERT_EQ(snapshot_count(stack), states.size());
  for (size_t i = states.size(); i-- > 0;) {
    ASSERT_TRUE(snapshot_restore(stack));
    ASSERT_EQ(first_chunk_apart(state_without_pixels(m), states[i]), "") << "snapshot " << i;
    // A frame run between two steps back must not leak into the older snapshot.
    scribble(m, u32(i) + 100);
    run_frames(m, 1);
    snapshot_drop_newest(stack);
  }
  EXPECT_EQ(snapshot_count(stack), 0u);
  EXPECT_FALSE(snapshot_restore(stack));
}

TEST_F(SnapshotTest, DiskTakenOutAndPutBackBetweenSnapshots) {
  run_frames(m, 20);
  const std::vector<Chunk> with_disk = state_without_pixels(m);
  ASSERT_TRUE(snapshot_take(stack));
  fdd_eject(m->fdd, 0);
  run_frames(m, 5);
  ASSERT_TRUE(snapshot_take(stack));
  std::vector<u8> other(disk.size(), 0xE5);
  ASSERT_EQ(fdd_insert(m->fdd, 0, other.data(), u32(other.size()), FDD_PLAIN, 0), FDD_INSERTED);
  run_frames(m, 5);
  snapshot_drop_newest(stack);
  ASSERT_TRUE(snapshot_restore(stack));
  EXPECT_EQ(first_chunk_apart(state_without_pixels(m), with_disk), "");
}

TEST_F(SnapshotTest, OldestDroppedLeavesTheRestWhole) {
  run_frames(m, 20);
  std::vector<std::vector<Chunk>> states;
  for (int frame = 0; frame < 6; ++frame) {
    states.push_back(state_without_pixels(m));
    ASSERT_TRUE(snapshot_take(stack));
    run_frames(m, 3);
  }
  const size_t before = snapshot_bytes(stack);
  snapshot_drop_oldest(stack);
  snapshot_drop_oldest(stack);
  EXPECT_LT(snapshot_bytes(stack), before);
  for (size_t i = states.size(); i-- > 2;) {
    ASSERT_TRUE(snapshot_restore(stack));
    EXPECT_EQ(first_chunk_apart(state_without_pixels(m), states[i]), "") << "snapshot " << i;
    snapshot_drop_newest(stack);
  }
  EXPECT_EQ(snapshot_count(stack), 0u);
}

}  // namespace
