/*
 * Follows a host key on its way into the X68000. Host keys are slot numbers: key_map gives the
 * X68000 code for a slot, key_slot the slot for a code, and loading or assigning has to keep the
 * two in step. keyboard_key_down and keyboard_key_up append codes to the HostKeyboard's queue, a
 * release having bit 7 set, and flush_keys passes them on for the machine to take up while frames
 * run. The rest checks slot numbers in settings files and the slots of physical keys.
 */
#include "host/keyboard.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/machine.h"
#include "host/profile.h"
#include "host/settings.h"
#include "tests/core/machine_fixture.h"

namespace {

// key_assign wants a position in X68K_KEYS and not a key code. An unknown code gives
// X68K_KEY_COUNT, one past the last valid position.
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
  // Keys that exist twice differ by 0x100, which marks the extended one: 0x011 is left Ctrl and
  // 0x111 right Ctrl.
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
  // The key that loses a shared slot ends with slot 0. Otherwise it would point to a slot whose
  // key_map entry names another key.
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
  // Slot 0 takes the key off the keyboard. Tab's slot stays empty then: TAB, which lost it above,
  // does not get it back.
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
  // The fallback of -1 tells a key that is not written at all from one saved as 0, which means
  // without a slot.
  EXPECT_EQ(p.get_int("SETTING", "KEY_1D", -1), -1);
}

// Settings files from earlier releases hold these numbers; each must read back as the same key and
// be written as the same number.
TEST(HostKeyStored, TheStoredNumberIsTheKeysSlotBothWays) {
  struct Case {
    i32 stored;
    HostKey key;
  };
  // 0x111 (right Ctrl) and 0x1AF (volume up) are extended keys; 0x1FF is the last slot.
  const Case cases[] = {
      {0x10, HOST_KEY_SHIFT},  {0x1B, HOST_KEY_ESCAPE}, {0x20, HOST_KEY_SPACE},          {0x25, HOST_KEY_LEFT},
      {0x26, HOST_KEY_UP},     {0x27, HOST_KEY_RIGHT},  {0x28, HOST_KEY_DOWN},           {0x41, HostKey(0x41)},
      {0x111, HostKey(0x111)}, {0x1AF, HostKey(0x1AF)}, {0x1FF, HostKey(KEY_SLOTS - 1)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host_key_from_stored(c.stored), c.key) << c.stored;
    EXPECT_EQ(host_key_stored(c.key), c.stored) << c.stored;
  }
}

TEST(HostKeyStored, ANumberThatIsNoSlotReadsAsNoKeyAndNoKeyIsStoredAsZero) {
  for (const i32 stored : {0, -1, -0x111, i32(KEY_SLOTS), 0x7FFFFFFF})
    EXPECT_EQ(host_key_from_stored(stored), HostKey(0)) << stored;
  EXPECT_EQ(host_key_stored(HostKey(0)), 0);
  EXPECT_EQ(host_key_stored(HostKey(KEY_SLOTS)), 0) << "beyond the slots";
}

TEST_F(KeyMapTest, EveryDefaultSlotIsStoredAsItselfAndReadsBackUnchanged) {
  for (const X68kKey& k : X68K_KEYS) {
    // Keys whose default is 0 take part as well: no key is stored as 0 and reads back as no key.
    const HostKey key = HostKey(k.default_slot);
    EXPECT_EQ(host_key_stored(key), i32(k.default_slot)) << k.name;
    EXPECT_EQ(host_key_from_stored(host_key_stored(key)), key) << k.name;
  }
}

// Every key's default slot is what some physical key of a 106/109-key keyboard reports, so the
// defaults work on every platform.
TEST_F(KeyMapTest, EveryDefaultSlotHasAPhysicalKey) {
  for (const X68kKey& k : X68K_KEYS) {
    // A default of 0 means the key starts without a slot, so there is no physical key to find.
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
  // The matrix packs 32 keys into a word: code 0x70 is bit 16 of word 3.
  bool held(u8 code) const { return (m->keyboard->host[code >> 5] >> (code & 31)) & 1; }
};

// What the X68000 receives from the keyboard while frames run, as the MFP hands it over.
struct ReceivedKeys : KeyboardTest {
  // A step yields one byte at most, so callers need at least as many steps as codes they expect,
  // and the tests here allow several times that.
  std::vector<u8> receive(int steps) {
    std::vector<u8> got;
    for (int i = 0; i < steps; ++i) {
      flush_keys(&kb);
      machine_run_frame(m, 1.0 / 240);
      if (m->mfp->regs[MFP_RSR] & 0x80) got.push_back(m->mfp->regs[MFP_UDR]);
      // Bit 7 of the receive status says that a byte is waiting. It is cleared by hand after the
      // byte is taken, or the next step would count the same one again.
      m->mfp->regs[MFP_RSR] &= 0x7F;
    }
    return got;
  }
};

TEST_F(ReceivedKeys, ATapWithinAFrameArrivesWholeAndShiftComesFirst) {
  keyboard_key_down(&kb, 0x041);
  keyboard_key_down(&kb, 0x111);  // right Ctrl: not mapped
  keyboard_key_up(&kb, 0x041);
  // The unmapped key leaves no trace in the queue, and press and release of 0x1E both stay in it,
  // although the key was up again before a frame ran.
  EXPECT_EQ(kb.queue, (std::vector<u8>{0x1E, 0x9E}));
  EXPECT_FALSE(held(0x1E)) << "nothing reaches the machine before it runs";
  keyboard_key_down(&kb, 0x010);
  keyboard_key_down(&kb, 0x05A);
  keyboard_key_down(&kb, 0x05A);  // auto-repeat: no change
  keyboard_key_up(&kb, 0x05A);
  keyboard_key_up(&kb, 0x010);
  EXPECT_EQ(receive(12), (std::vector<u8>{0x1E, 0x9E, 0x70, 0x2A, 0xAA, 0xF0}));
  EXPECT_TRUE(kb.queue.empty());
  // With the last code delivered, the keyboard's step event must not stay scheduled.
  EXPECT_EQ(m->keyboard->step_event->due, SCHED_NEVER);
}

TEST_F(ReceivedKeys, PastedTextIsTypedWithShiftAndEnterAndWithoutTheCtrlOfItsShortcut) {
  keyboard_key_down(&kb, 0x011);
  EXPECT_EQ(receive(2), std::vector<u8>{0x71});
  EXPECT_EQ(keyboard_type_text(&kb, "aB!\r\nあ"), 1u) << "the one character without a key is left out";
  keyboard_key_up(&kb, 0x011);
  // The Ctrl release 0xF1 comes first, so that the text is not typed as Ctrl combinations, and the
  // later key-up adds no second one. B and ! each bring their own Shift press and release, and the
  // pair \r\n makes a single Enter.
  EXPECT_EQ(receive(44), (std::vector<u8>{0xF1, 0x1E, 0x9E, 0x70, 0x2E, 0xAE, 0xF0, 0x70, 0x02, 0x82, 0xF0, 0x1D, 0x9D}));
}

TEST_F(KeyboardTest, ReleaseAllEmptiesTheQueueAndTheMatrix) {
  keyboard_key_down(&kb, 0x041);
  flush_keys(&kb);
  machine_run_frame(m, 1.0 / 60);
  EXPECT_TRUE(held(0x1E));
  // Leaves one key in the queue while another is held in the machine, so release_all_keys has both
  // places to clear.
  keyboard_key_down(&kb, 0x042);
  // The event is taken off the schedule by hand, so finding it due at the end proves that
  // release_all_keys set it again. Without that, the machine would not get round to sending the
  // release.
  sched_set_event(m->sched, m->keyboard->step_event, SCHED_NEVER);
  release_all_keys(&kb);
  EXPECT_TRUE(kb.queue.empty());
  EXPECT_FALSE(held(0x1E));
  EXPECT_NE(m->keyboard->step_event->due, SCHED_NEVER);
}

}  // namespace
