// A debugger looks at the machine without touching it: the open boot ROM booting our test disk
// shows, plays and ends the same when every I/O address is peeked between pieces of each frame.

#include <gtest/gtest.h>

#include "state_support.h"

namespace {

constexpr int FRAMES = 150;
constexpr int PIECES = 10;
constexpr u32 IO_FIRST = 0xE80000;
constexpr u32 IO_END = 0xF00000;

// The whole I/O area once a frame, and the first registers of every page after each piece of it,
// so that devices are also looked at in the middle of what they do.
template <typename Look>
RunRecord run_looking(Machine* m, Look look) {
  RunRecord r;
  Fnv sound;
  std::vector<StereoFrame16> out(SOUND_FRAMES);
  u32 sum = 0;
  for (int f = 0; f < FRAMES; ++f) {
    for (int piece = 0; piece < PIECES; ++piece) {
      machine_run_frame(m, 1.0 / 60 / PIECES);
      for (u32 page = IO_FIRST; page < IO_END; page += 1u << BUS_PAGE_SHIFT)
        for (u32 a = page; a < page + 0x100; ++a) sum += look(m, a);
    }
    for (u32 a = IO_FIRST; a < IO_END; ++a) sum += look(m, a);
    mixer_pull(m->mixer, SOUND_FRAMES, out.data());
    sound.add(out.data(), out.size() * sizeof(StereoFrame16));
    r.pictures.push_back(picture_hash(m->frame));
  }
  r.sound = sound.h;
  EXPECT_NE(sum, 0u);
  return r;
}

u8 nothing(Machine*, u32) { return 1; }
u8 peek(Machine* m, u32 a) { return bus_peek8(m->bus, a); }
u8 read(Machine* m, u32 a) { return bus_read8(m->bus, a); }

struct Peeking : OpenRomMachines {};

TEST_F(Peeking, PeekingEveryIoAddressChangesNothing) {
  Machine* plain = open_rom_machine(true);
  Machine* peeked = open_rom_machine(true);
  ASSERT_TRUE(plain && peeked);
  const RunRecord expected = run_looking(plain, nothing);
  const RunRecord seen = run_looking(peeked, peek);
  EXPECT_EQ(seen.sound, expected.sound);
  ASSERT_EQ(seen.pictures.size(), expected.pictures.size());
  for (size_t f = 0; f < expected.pictures.size(); ++f) EXPECT_EQ(seen.pictures[f], expected.pictures[f]) << "frame " << f;
  EXPECT_EQ(first_difference(machine_state_bytes(peeked), machine_state_bytes(plain)), "");
}

// The same look through the processor's reads disturbs the boot, so the run above would see a
// peek that acknowledged or cleared anything.
TEST_F(Peeking, ReadingTheSameAddressesDoesDisturbTheRun) {
  Machine* plain = open_rom_machine(true);
  Machine* read_through = open_rom_machine(true);
  ASSERT_TRUE(plain && read_through);
  run_looking(plain, nothing);
  run_looking(read_through, read);
  EXPECT_NE(first_difference(machine_state_bytes(read_through), machine_state_bytes(plain)), "");
}

TEST_F(Peeking, AddressesNothingAnswersPeekAsOpenBus) {
  Machine* m = open_rom_machine(false);
  ASSERT_NE(m, nullptr);
  for (u32 a : {0xE86000u, 0xEA0000u, 0xEC0000u, 0xEE0000u}) {
    EXPECT_FALSE(bus_peek_answers(m->bus, a)) << std::hex << a;
    EXPECT_EQ(bus_peek8(m->bus, a), 0xFF) << std::hex << a;
  }
  for (u32 a : {0x000000u, 0xE00000u, 0xE88001u, 0xEB0000u, 0xED0000u, 0xFF0000u})
    EXPECT_TRUE(bus_peek_answers(m->bus, a)) << std::hex << a;
  EXPECT_EQ(bus_peek32(m->bus, 0xFF0000), bus_read32(m->bus, 0xFF0000));
}

}  // namespace
