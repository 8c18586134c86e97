#include "host/keyboard.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/machine.h"
#include "host/profile.h"
#include "host/settings.h"
#include "tests/core/machine_fixture.h"

namespace {

u32 entry_of(u8 code) {
  for (u32 i = 0; i < X68K_KEY_COUNT; ++i)
    if (X68K_KEYS[i].code == code) return i;
  return X68K_KEY_COUNT;
}

struct KeyMapTest : ::testing::Test {
  std::unique_ptr<Settings> s = std::make_unique<Settings>();
  void SetUp() override { settings_defaults(s.get()); }
};

TEST_F(KeyMapTest, TheTableHas55AssignableAnd58FixedKeys) {
  u32 assignable = 0;
  for (const X68kKey& k : X68K_KEYS) assignable += k.assignable;
  EXPECT_EQ(assignable, 55u);
  EXPECT_EQ(X68K_KEY_COUNT - assignable, 58u);
  EXPECT_TRUE(X68K_KEYS[X68K_KEY_COUNT - 1].code == 0x33 && !X68K_KEYS[55].assignable);
}

TEST_F(KeyMapTest, DefaultsFollowTheJapaneseLayout) {
  EXPECT_EQ(s->key_map[0x111], 0) << "right Ctrl";
  EXPECT_EQ(s->key_map[0x011], 0x71) << "left Ctrl";
  EXPECT_EQ(s->key_map[0x10D], 0x4E) << "keypad Enter";
  EXPECT_EQ(s->key_map[0x00D], 0x1D) << "main Enter";
  EXPECT_EQ(s->key_map[0x112], 0x59) << "right Alt";
  EXPECT_EQ(s->key_map[0x012], 0x55) << "left Alt";
  EXPECT_EQ(s->key_map[0x125], 0x3B) << "cursor left";
  EXPECT_EQ(s->key_slot[0x70], 0x010);
}

TEST_F(KeyMapTest, LoadRulesForSharedSlots) {
  Profile p;
  p.set_int("SETTING", "KEY_61", 0x041);  // BREAK onto A: the fixed key wins
  p.set_int("SETTING", "KEY_01", 0x009);  // ESC onto TAB's slot: TAB comes later and wins
  p.set_int("SETTING", "KEY_72", 600);    // beyond the slots: ignored
  key_map_load(s.get(), p);
  EXPECT_EQ(s->key_map[0x041], 0x1E);
  EXPECT_EQ(s->key_slot[0x61], 0);
  EXPECT_EQ(s->key_map[0x009], 0x10);
  EXPECT_EQ(s->key_slot[0x01], 0);
  EXPECT_EQ(s->key_slot[0x72], 0);
}

TEST_F(KeyMapTest, AssignTakesTheSlotFromItsHolder) {
  key_assign(s.get(), entry_of(0x01), 0x009);  // ESC to Tab
  EXPECT_EQ(s->key_map[0x009], 0x01);
  EXPECT_EQ(s->key_map[0x01B], 0) << "ESC's old slot is freed";
  EXPECT_EQ(s->key_slot[0x10], 0) << "TAB lost its slot";
  EXPECT_EQ(s->key_slot[0x01], 0x009);
  key_assign(s.get(), entry_of(0x01), 0);
  EXPECT_EQ(s->key_map[0x009], 0);
  EXPECT_EQ(s->key_slot[0x01], 0);
}

TEST_F(KeyMapTest, SaveWritesTheReverseMap) {
  key_assign(s.get(), entry_of(0x61), 0x13);
  Profile p;
  key_map_save(s.get(), &p);
  EXPECT_EQ(p.get_int("SETTING", "KEY_61", -1), 0x13);
  EXPECT_EQ(p.get_int("SETTING", "KEY_5C", -1), 0) << "コード入力 lost Pause to BREAK";
  EXPECT_EQ(p.get_int("SETTING", "KEY_70", -1), 0x010);
  EXPECT_EQ(p.get_int("SETTING", "KEY_1D", -1), -1);
}

// Every key's default slot is what some physical key of a 106/109-key keyboard reports, so the
// defaults work on every platform.
TEST_F(KeyMapTest, EveryDefaultSlotHasAPhysicalKey) {
  for (const X68kKey& k : X68K_KEYS) {
    if (!k.default_slot) continue;
    bool found = false;
    for (u32 code = 0; code < 256 && !found; ++code) found = key_slot_of_scancode(code) == k.default_slot;
    EXPECT_TRUE(found) << k.name << " slot " << std::hex << k.default_slot;
  }
}

TEST_F(KeyMapTest, PhysicalKeysGiveTheirJapaneseLayoutSlots) {
  struct Case {
    u32 code, slot;
  } cases[] = {{28, 0x00D}, {96, 0x10D}, {29, 0x011}, {97, 0x111}, {56, 0x012}, {100, 0x112}, {13, 0x0DE},
               {26, 0x0C0}, {43, 0x0DD}, {124, 0x0DC}, {89, 0x0E2}, {93, 0x0F2}, {92, 0x01C},  {94, 0x01D},
               {75, 0x064}, {105, 0x125}, {69, 0x190}, {0, 0},     {255, 0}};
  for (const Case& c : cases) EXPECT_EQ(key_slot_of_scancode(c.code), c.slot) << c.code;
}

struct KeyboardTest : MachineTest {
  std::unique_ptr<Settings> s = std::make_unique<Settings>();
  HostKeyboard kb;
  void SetUp() override {
    MachineTest::SetUp();
    settings_defaults(s.get());
    kb.machine = m;
    kb.settings = s.get();
  }
  bool held(u8 code) const { return (m->keyboard->host[code >> 5] >> (code & 31)) & 1; }
};

TEST_F(KeyboardTest, KeysWaitForTheFrameAndArmTheKeyEventOnce) {
  keyboard_key_down(&kb, 0x041);
  keyboard_key_down(&kb, 0x111);  // right Ctrl: not mapped
  EXPECT_EQ(kb.queue, std::vector<u8>{0x1E});
  EXPECT_FALSE(held(0x1E));
  flush_keys(&kb);
  EXPECT_TRUE(held(0x1E));
  EXPECT_TRUE(kb.queue.empty());
  const f64 due = m->keyboard->step_event->due;
  EXPECT_NE(due, SCHED_NEVER);
  keyboard_key_down(&kb, 0x041);  // auto-repeat
  flush_keys(&kb);
  EXPECT_EQ(m->keyboard->step_event->due, due) << "armed only once";
  keyboard_key_up(&kb, 0x041);
  EXPECT_EQ(kb.queue, std::vector<u8>{0x9E});
  flush_keys(&kb);
  EXPECT_FALSE(held(0x1E));
}

TEST_F(KeyboardTest, ReleaseAllEmptiesTheQueueAndTheMatrix) {
  keyboard_key_down(&kb, 0x041);
  flush_keys(&kb);
  keyboard_key_down(&kb, 0x042);
  sched_set_event(m->sched, m->keyboard->step_event, SCHED_NEVER);
  release_all_keys(&kb);
  EXPECT_TRUE(kb.queue.empty());
  EXPECT_FALSE(held(0x1E));
  EXPECT_NE(m->keyboard->step_event->due, SCHED_NEVER);
}

}  // namespace
