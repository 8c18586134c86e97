// The menu commands' keys: their defaults, "none", a key moved from one command to another, and
// the settings file's [HOTKEY] section.

#include "host/hotkeys.h"

#include <gtest/gtest.h>

#include "host/menu_model.h"
#include "host/profile.h"
#include "host/settings.h"
#include "host/settings_pages.h"

namespace {

struct HotkeysTest : ::testing::Test {
  Settings s{};
  // Tests compare against the default keys, so the value-initialised record has to be filled
  // before they look at it.
  void SetUp() override { settings_defaults(&s); }
};

TEST_F(HotkeysTest, EachCommandWithAKeyStartsWithItsMenuShortcut) {
  for (const MenuEntry& e : menu_entries()) {
    if (e.kind != MenuEntryKind::Item || !e.accelerator) continue;
    EXPECT_EQ(hotkey_of(&s, e.id), e.accelerator) << e.text;
  }
  EXPECT_EQ(hotkey_of(&s, CMD_LOAD_SLOT_1), "Ctrl+F1");
  EXPECT_EQ(hotkey_of(&s, CMD_SETTINGS), "") << "a command without a key";
}

TEST_F(HotkeysTest, AKeyGoesToOneCommandOnly) {
  // Ctrl+F1 is the default of CMD_LOAD_SLOT_1, so this assignment has to empty that command. An
  // empty key, as given to CMD_PAUSE below, takes nothing from other commands.
  hotkey_assign(&s, CMD_RESET, "Ctrl+F1");
  EXPECT_EQ(hotkey_of(&s, CMD_RESET), "Ctrl+F1");
  EXPECT_EQ(hotkey_of(&s, CMD_LOAD_SLOT_1), "") << "the key left the command that had it";
  hotkey_assign(&s, CMD_PAUSE, "");
  EXPECT_EQ(hotkey_of(&s, CMD_PAUSE), "");
  EXPECT_EQ(hotkey_of(&s, CMD_NO_WAIT), "Ctrl+Shift+N") << "none takes no one's key";
}

TEST_F(HotkeysTest, TheOtherPagesDefaultsBringBackTheMenuKeys) {
  hotkey_assign(&s, CMD_RESET, "Ctrl+F1");
  settings_page_defaults(&s, SettingsPageId::Other);
  EXPECT_EQ(hotkey_of(&s, CMD_RESET), "Ctrl+Shift+R");
  EXPECT_EQ(hotkey_of(&s, CMD_LOAD_SLOT_1), "Ctrl+F1");
}

TEST_F(HotkeysTest, TheFileKeepsNoneAndMovedKeysAndRefusesWhatNamesNoKey) {
  // Relies on the load commands having consecutive numbers, one for each save slot.
  for (u32 slot = 0; slot < SAVE_SLOTS; ++slot) hotkey_assign(&s, CMD_LOAD_SLOT_1 + slot, "");
  hotkey_assign(&s, CMD_SCREENSHOT, "Alt+S");
  Profile file;
  settings_write(&s, &file);
  EXPECT_EQ(file.get_string(HOTKEY_SECTION, "LOAD_SLOT_1", ""), "none");
  EXPECT_EQ(file.get_string(HOTKEY_SECTION, "SCREENSHOT", ""), "Alt+S");

  Settings back{};
  settings_defaults(&back);
  settings_read(&back, file);
  for (const HotkeyCommand& c : hotkey_commands()) EXPECT_EQ(hotkey_of(&back, c.command), hotkey_of(&s, c.command)) << c.name;

  Profile odd;
  // NONE frees Ctrl+Shift+R from RESET, so NO_WAIT can take it. PAUSE and EXIT both fall back to
  // their defaults, but just PAUSE is reported, because an empty value counts as missing.
  odd.parse("[HOTKEY]\nRESET=NONE\nPAUSE=Ctrl+ P\nEXIT=\nNO_WAIT=Ctrl+Shift+R\n");
  std::vector<std::string> problems;
  // The record still has LOAD_SLOT_1 without a key from the first file. The second file does not
  // mention that command, so its default must return and not the earlier value.
  settings_read(&back, odd, &problems);
  EXPECT_EQ(hotkey_of(&back, CMD_RESET), "") << "none in any case";
  EXPECT_EQ(hotkey_of(&back, CMD_PAUSE), "Ctrl+Shift+P") << "a blank inside names no key";
  EXPECT_EQ(hotkey_of(&back, CMD_EXIT), "Alt+F4") << "empty is missing";
  EXPECT_EQ(hotkey_of(&back, CMD_NO_WAIT), "Ctrl+Shift+R");
  EXPECT_EQ(hotkey_of(&back, CMD_LOAD_SLOT_1), "Ctrl+F1") << "read on defaults, not on the record before";
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0], "PAUSE=Ctrl+ P names no key; Ctrl+Shift+P is used");
}

}  // namespace
