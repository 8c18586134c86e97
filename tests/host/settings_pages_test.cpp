/*
 * Checks the model behind the settings dialog: the table of controls, the ranges of the settings,
 * the help texts, and the functions that turn a stored value into what a control shows and back.
 * The tests without a fixture build a plain Settings, change it and pass it to the function under
 * test. The ApplyTest cases need a running machine; they edit a copy of app->settings, hand it to
 * settings_apply or settings_commit, and then look at the machine, the presenter and what the fake
 * platform recorded. Memory size and disk count are looked at on both sides of core_reset, because
 * they take effect only there.
 */
#include "host/settings_pages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>

#include "app_fixture.h"
#include "core/machine.h"
#include "fake_platform.h"
#include "host/keyboard.h"
#include "host/menu_model.h"
#include "host/profile.h"
#include "resources/texts.h"
#include "temp_dir.h"
#include "tests/core/machine_fixture.h"

namespace fs = std::filesystem;

namespace {

// Every control offers exactly values the settings file accepts: a slider its whole range, a check
// box 0 and 1, radio buttons and combo entries values inside it.
TEST(SettingRanges, EveryControlStaysInsideTheRangeOfItsSetting) {
  // A control is bound to its setting by a pointer to member, so the same c.field finds the range
  // here and reads or writes the value in the later tests.
  for (const SettingControl& c : settings_controls()) {
    const SettingRange r = settings_range(c.field);
    // A low end above the high end is taken as the sign of a field without a range. The assertion
    // ends the test there, since the comparisons below would have no meaning.
    ASSERT_LE(r.low, r.high) << "control " << c.id << " is bound to a setting the file has no range for";
    switch (c.kind) {
      case ControlKind::Slider:
        // For a slider, value and step carry the two ends of its travel, not a position and an
        // increment: control 1001 holds -240 and 100.
        EXPECT_EQ(c.value, r.low) << c.id;
        EXPECT_EQ(c.step, r.high) << c.id;
        break;
      case ControlKind::Check:
        EXPECT_TRUE(settings_in_range(c.field, 0) && settings_in_range(c.field, 1)) << c.id;
        break;
      // Radio buttons of one group share a field, and each button's value is the number that
      // choosing it stores.
      case ControlKind::Radio: EXPECT_TRUE(settings_in_range(c.field, c.value)) << c.id; break;
      case ControlKind::Combo:
        // An entry's index is not what gets stored; combo_value translates it. In the memory list,
        // entry 0 stores 2 and entry 5 stores 12.
        for (size_t i = 0; i < c.choices.size(); ++i)
          EXPECT_TRUE(settings_in_range(c.field, combo_value(c, i32(i)))) << c.id << " entry " << i;
        break;
    }
  }
}

// The checks outside the file reader index tables by these settings.
TEST(SettingRanges, TheTablesIndexedBySettingsHoldTheirWholeRange) {
  // The setting is an index into CPU_CLOCKS, so its range has to end at the last element. Adding a
  // clock without widening the range, or widening it without a clock, fails here.
  EXPECT_EQ(settings_range(&Settings::cpu_clock_idx).low, 0);
  EXPECT_EQ(settings_range(&Settings::cpu_clock_idx).high, i32(std::size(CPU_CLOCKS)) - 1);
  EXPECT_FALSE(settings_in_range(&Settings::screen_aspect, 2)) << "3:2 and 4:3 only";
  // Screen sizes run from 0 to 3, so 4 is the first value past the end.
  EXPECT_TRUE(settings_in_range(&Settings::screen_size, 3));
  EXPECT_FALSE(settings_in_range(&Settings::screen_size, 4));
}

// Returns the defaults by value, so each test can change its own copy. A test that saves has to
// set ini_path first.
Settings defaults() {
  Settings s;
  settings_defaults(&s);
  return s;
}

// Finds a control by its dialog id. The result refers to an element of the list
// settings_controls() yields, which therefore has to outlive this call. An unknown id throws,
// which makes the calling test fail, so callers need no check of their own.
const SettingControl& control(u32 id) {
  for (const SettingControl& c : settings_controls())
    if (c.id == id) return c;
  throw std::runtime_error("no control " + std::to_string(id));
}

// Gives the index into X68K_KEYS for a key's printed name, so the tests don't depend on the order
// of that table. The index is not the key's slot code: XF4 is looked up here by name, while its
// slot in key_slot is 0x58.
u32 entry_named(const char* name) {
  for (u32 e = 0; e < X68K_KEY_COUNT; ++e)
    if (std::strcmp(X68K_KEYS[e].name, name) == 0) return e;
  throw std::runtime_error(name);
}

// Reverses key_button_entry by trying each button in turn. Only assignable keys have a button, so
// asking for a fixed key throws.
u32 button_of(u32 entry) {
  for (u32 b = 0; b < KEY_BUTTON_COUNT; ++b)
    if (key_button_entry(b) == entry) return b;
  throw std::runtime_error("no button");
}

// The captions are compared by position, so this also fixes the order of the pages in
// SETTINGS_PAGES.
TEST(SettingsPages, EveryPageHasItsCaptionHelpLabelAndDefaultsHelp) {
  const char* captions[] = {"本体", "画面", "キーボード", "マウス", "ジョイスティック",
                            "内蔵音源", "MIDI", "SASI", "その他", "バージョン情報"};
  for (u32 i = 0; i < SETTINGS_PAGE_COUNT; ++i) {
    const SettingsPage& p = SETTINGS_PAGES[i];
    EXPECT_STREQ(p.caption, captions[i]);
    // Compares addresses, not contents: looking a page up by its id has to return the table's own
    // element.
    EXPECT_EQ(&settings_page(p.id), &p);
    if (p.id == SettingsPageId::Version) continue;
    ASSERT_NE(settings_help_text(p.defaults_button), nullptr) << p.caption;
    EXPECT_STREQ(settings_help_text(p.defaults_button), "このページの設定をデフォルト値に戻します。");
  }
  std::set<u32> ids;
  for (const SettingControl& c : settings_controls()) {
    // insert reports false for an id it already holds. Ids have to be unique because help texts
    // and control() find a control by nothing else.
    EXPECT_TRUE(ids.insert(c.id).second) << "control " << c.id << " twice";
    EXPECT_NE(settings_help_text(c.id), nullptr) << "control " << c.id << " has no help";
  }
  EXPECT_STREQ(settings_help_text(1001), "OPMの音量を設定します。");
  // An id without help gives a null pointer, not an empty string, so callers have to test for it
  // before using the text.
  EXPECT_EQ(settings_help_text(4242), nullptr);
}

// Each library the program links is credited on a line of its own with the licence it comes under.
TEST(SettingsPages, TheVersionPageCreditsEveryLinkedLibraryAndItsLicence) {
  // The space at the end of each library name ends the match there, so "SDL 2 " would not be found
  // in a line that begins with "SDL 20".
  const struct {
    const char* library;
    const char* licence;
  } credits[] = {{"Qt 6 ", "GNU LGPL version 3"},
                 {"SDL 2 ", "zlib License"},
                 {"RtMidi ", "MIT-style License"},
                 {"FluidSynth ", "GNU LGPL version 2.1 or later"}};
  const std::string text = ACKNOWLEDGEMENTS;
  for (const auto& c : credits) {
    // The line break in front ties the name to the start of a line. A library credited on the very
    // first line of the text would not be found, because no break precedes it.
    const size_t at = text.find(std::string("\n") + c.library);
    ASSERT_NE(at, std::string::npos) << c.library;
    // Cuts out the line without its breaks: at is the break before it. In "\nSDL 2 x\n" at is 0
    // and the next break is at 8, so 8 - 0 - 1 = 7 characters are taken from position 1. This
    // keeps a licence named on a neighbouring line from counting.
    const std::string line = text.substr(at + 1, text.find('\n', at + 1) - at - 1);
    EXPECT_NE(line.find(c.licence), std::string::npos) << line;
  }
}

// Button ids come in two runs: buttons 0 to 14 have 1027 to 1041, then button 15 starts again at
// 1052 and button 54 ends at 1052 + 39 = 1091. An id therefore can't be worked out from a single
// base.
TEST(SettingsPages, KeyButtonsAreTheAssignableKeysNumberedInTwoRuns) {
  std::set<u32> ids, entries;
  for (u32 b = 0; b < KEY_BUTTON_COUNT; ++b) {
    ids.insert(key_button_id(b));
    const u32 e = key_button_entry(b);
    EXPECT_TRUE(X68K_KEYS[e].assignable);
    entries.insert(e);
  }
  // The set drops repeats, so a full count means that no key has two buttons.
  EXPECT_EQ(entries.size(), KEY_BUTTON_COUNT);
  EXPECT_EQ(key_button_id(0), 1027u);
  EXPECT_EQ(key_button_id(14), 1041u);
  EXPECT_EQ(key_button_id(15), 1052u);
  EXPECT_EQ(key_button_id(54), 1091u);
  EXPECT_STREQ(X68K_KEYS[key_button_entry(0)].name, "BREAK");
}

// combo_value and combo_index are opposites for listed values; a value without an entry has to
// come out as index 0, so that the combo still has something to show.
TEST(SettingsPages, CombosMapIndexesToValuesAndShowUnknownValuesAsTheFirstEntry) {
  const SettingControl& ram = control(1095);
  ASSERT_EQ(ram.choices.size(), 6u);
  EXPECT_STREQ(ram.choices[5], "12Mb");
  EXPECT_EQ(combo_value(ram, 0), 2);
  EXPECT_EQ(combo_value(ram, 5), 12);
  // The entries go up in steps of 2 from 2, so 8 is entry (8 - 2) / 2 = 3. The 7 below falls
  // between two entries and 40 lies past the last one; both show entry 0.
  EXPECT_EQ(combo_index(ram, 8), 3);
  EXPECT_EQ(combo_index(ram, 7), 0);
  EXPECT_EQ(combo_index(ram, 40), 0);
  // Values from a hand-edited file at the ends of the range: no wrap onto an entry.
  for (const i32 far : {INT32_MIN, INT32_MIN + 1, INT32_MIN + 2, INT32_MAX, INT32_MAX - 1}) {
    // A lookup that subtracts the first value would compute INT32_MIN - 2, which doesn't fit in 32
    // bits; a wrapped result could then hit a real entry.
    EXPECT_EQ(combo_index(ram, far), 0) << far;
    for (const SettingControl& c : settings_controls())
      if (c.kind == ControlKind::Combo) {
        // The other combos have their own values, so here it is enough that the index stays within
        // choices, which it is used to address.
        const i32 index = combo_index(c, far);
        EXPECT_TRUE(index >= 0 && index < i32(c.choices.size())) << c.id << " " << far;
      }
  }
  // In this list index and value are the same number, unlike in the memory list.
  const SettingControl& module = control(1107);
  EXPECT_EQ(combo_index(module, 3), 3);
  EXPECT_STREQ(module.choices[1], "GS音源");
}

// Volumes are stored in tenths of a decibel, so -35 reads "-3.5 db" and the slider of control 1001
// goes from -24.0 to 10.0. Control 1116 stores whole percent and shows the number unchanged.
TEST(SettingsPages, SliderLabels) {
  const SettingControl& opm = control(1001);
  EXPECT_EQ(opm.value, -240);
  EXPECT_EQ(opm.step, 100);
  EXPECT_EQ(slider_text(opm, -35), "-3.5 db");
  EXPECT_EQ(slider_text(opm, 100), "10.0 db");
  EXPECT_EQ(slider_text(control(1116), 75), "75%");
}

// settings_fit treats bad values in two ways. Amounts go to the nearest end of their range, as 500
// does to 100, while numbered choices go back to their default: 3 for the ADPCM filter becomes 1,
// although 2 would be the nearest. Memory size is also rounded down to an even number, so 7
// becomes 6.
TEST(SettingsPages, OutOfRangeValuesComeIntoRangeAsTheProgramReadsThem) {
  struct Case {
    i32 Settings::*field;
    i32 stored, shown;
  };
  const Case cases[] = {
      {&Settings::volume_opm, 500, 100},  {&Settings::volume_adpcm, -1000, -240}, {&Settings::mouse_speed, 0, 1},
      {&Settings::mouse_speed, 999, 200}, {&Settings::filter_adpcm, 3, 1},        {&Settings::filter_adpcm, 2, 2},
      {&Settings::cpu_clock_idx, 7, 1},   {&Settings::midi_device_id, -5, -1},    {&Settings::ram_size, 7, 6},
      {&Settings::ram_size, 20, 12},
  };
  for (const Case& c : cases) {
    Settings s = defaults();
    s.*c.field = c.stored;
    // The return value says whether anything was changed. The case with 2 stored and 2 shown
    // covers the answer false.
    EXPECT_EQ(settings_fit(&s), c.stored != c.shown) << c.stored;
    EXPECT_EQ(s.*c.field, c.shown) << c.stored;
  }
  Settings s = defaults();
  EXPECT_FALSE(settings_fit(&s)) << "the defaults are all in range";
}

// The dialog's controls and the settings' ranges agree: whatever arrives shows in its control once
// fitted, and nothing a control can set is out of range.
TEST(SettingsPages, EveryControlShowsEveryFittedValueAndSetsOnlyValidOnes) {
  for (const SettingControl& c : settings_controls()) {
    // The extremes try the arithmetic, and -1 tries a value that is good for some fields, such as
    // the MIDI device, and too low for others, such as the mouse speed.
    for (i32 stored : {INT32_MIN, -1000, -1, 1000, INT32_MAX}) {
      Settings s = defaults();
      s.*c.field = stored;
      settings_fit(&s);
      const i32 v = s.*c.field;
      switch (c.kind) {
        case ControlKind::Slider:
          EXPECT_GE(v, c.value) << c.id;
          EXPECT_LE(v, c.step) << c.id;
          break;
        // combo_index hides a value without an entry by returning 0, so the check goes there and
        // back: the value of entry 0 would differ from v and give the gap away.
        case ControlKind::Combo: EXPECT_EQ(combo_value(c, combo_index(c, v)), v) << c.id << " " << stored; break;
        case ControlKind::Check: EXPECT_TRUE(v == 0 || v == 1) << c.id; break;
        case ControlKind::Radio: {
          bool shown = false;
          // One button stands for a single value, so the whole table is searched for a button of
          // the same group that shows v.
          for (const SettingControl& r : settings_controls()) shown |= r.field == c.field && r.value == v;
          EXPECT_TRUE(shown) << c.id << " " << stored;
          break;
        }
      }
    }
    // The second half goes the other way: whatever a control can store must pass settings_fit
    // unchanged, or the setting would jump after the user chose it. For sliders the two ends are
    // tried.
    std::vector<i32> settable;
    switch (c.kind) {
      case ControlKind::Slider: settable = {c.value, c.step}; break;
      case ControlKind::Combo:
        for (size_t i = 0; i < c.choices.size(); ++i) settable.push_back(combo_value(c, i32(i)));
        break;
      case ControlKind::Check: settable = {0, 1}; break;
      case ControlKind::Radio: settable = {c.value}; break;
    }
    for (i32 v : settable) {
      Settings s = defaults();
      s.*c.field = v;
      EXPECT_FALSE(settings_fit(&s)) << "control " << c.id << " sets " << v;
    }
  }
}

// Each value set here differs from the one its page restores, so a restored field and an untouched
// one can be told apart in the checks below.
TEST(SettingsPages, DefaultsRestoreOnlyTheirOwnPage) {
  Settings changed = defaults();
  changed.ram_size = 8;
  changed.ram_size_update = 0;
  changed.fast_fdd = 1;
  changed.screen_size = 2;
  changed.mouse_speed = 150;
  changed.joystick1_dev = 0;
  changed.joykey2_btn2 = 0;
  changed.volume_opm = -100;
  changed.filter_adpcm = 2;
  changed.midi_device_id = 3;
  changed.midi_send_reset = 1;
  changed.sasi[0] = "/disk.hdf";
  changed.sasi_sram_upd = 0;
  changed.show_statbar = 0;
  changed.title_bar_info = 3;
  // Host key 0 means no key, so this leaves XF4 unassigned. The check at the end of the loop
  // depends on it.
  key_assign(&changed, entry_named("XF4"), 0);

  struct Case {
    SettingsPageId page;
    // Looks at the settings after one page was restored. Apart from the one for the MIDI page, the
    // checks also read a setting of another page, to show that it kept its changed value.
    std::function<void(const Settings&)> check;
  };
  // The keyboard check holds a reference to d, so d has to stay alive until the loop below is
  // done.
  const Settings d = defaults();
  const Case cases[] = {
      {SettingsPageId::Machine,
       [&](const Settings& s) {
         EXPECT_EQ(s.ram_size, 2);
         EXPECT_EQ(s.ram_size_update, 1);
         EXPECT_EQ(s.fast_fdd, 0);
         EXPECT_EQ(s.mouse_speed, 150);
       }},
      {SettingsPageId::Screen, [&](const Settings& s) { EXPECT_EQ(s.screen_size, 0); EXPECT_EQ(s.ram_size, 8); }},
      {SettingsPageId::Mouse, [&](const Settings& s) { EXPECT_EQ(s.mouse_speed, 75); EXPECT_EQ(s.ram_size, 8); }},
      {SettingsPageId::Joystick,
       [&](const Settings& s) {
         EXPECT_EQ(s.joystick1_dev, 1);
         EXPECT_EQ(s.joykey2_btn2, 2);
         EXPECT_EQ(s.volume_opm, -100);
       }},
      {SettingsPageId::Sound,
       [&](const Settings& s) {
         EXPECT_EQ(s.volume_opm, 0);
         EXPECT_EQ(s.filter_adpcm, 1);
         EXPECT_EQ(s.midi_device_id, 3);
       }},
      {SettingsPageId::Midi,
       [&](const Settings& s) {
         EXPECT_EQ(s.midi_device_id, -1);
         EXPECT_EQ(s.midi_module_type, 1);
         EXPECT_EQ(s.midi_send_reset, 0) << "the page's default differs from the file's";
       }},
      {SettingsPageId::Sasi,
       [&](const Settings& s) {
         EXPECT_TRUE(s.sasi[0].empty());
         EXPECT_EQ(s.sasi_sram_upd, 1);
         EXPECT_EQ(s.show_statbar, 0);
       }},
      {SettingsPageId::Other,
       [&](const Settings& s) {
         EXPECT_EQ(s.show_statbar, 1);
         EXPECT_EQ(s.title_bar_info, 1);
         EXPECT_EQ(s.sasi_sram_upd, 0);
       }},
      {SettingsPageId::Keyboard,
       [&](const Settings& s) {
         EXPECT_EQ(std::memcmp(s.key_map, d.key_map, sizeof s.key_map), 0);
         EXPECT_EQ(s.ram_size, 8);
       }},
  };
  for (const Case& c : cases) {
    // Each page starts from the same changed copy. With one shared copy, a page restored earlier
    // could hide a later one that reaches too far.
    Settings s = changed;
    settings_page_defaults(&s, c.page);
    // Adds the page's caption to a failure inside the check, which would otherwise not tell which
    // page it was for.
    SCOPED_TRACE(settings_page(c.page).caption);
    c.check(s);
    if (c.page != SettingsPageId::Keyboard) {
      // 0x58 is the slot of XF4, which was unassigned above. A nonzero value here would mean that
      // another page's Defaults had rebuilt the key map.
      EXPECT_EQ(s.key_slot[0x58], 0) << "the key map stays";
    }
  }
}

// The help text has two forms, one with the name and code of the host key and one for a key that
// has none, as BREAK has by default.
TEST(SettingsPages, KeyHelpNamesTheKeyAndItsAssignment) {
  Settings s = defaults();
  const u32 opt2 = button_of(entry_named("OPT2"));
  EXPECT_EQ(key_button_help(s, opt2),
            "X68000の「OPT2」キーに割り当てるキーを設定します。\n現在の割り当ては「F12」(VK=0x7B/EXT=0) です。");
  const u32 home = button_of(entry_named("HOME"));
  EXPECT_EQ(key_button_help(s, home),
            "X68000の「HOME」キーに割り当てるキーを設定します。\n現在の割り当ては「Home」(VK=0x24/EXT=1) です。");
  EXPECT_EQ(key_button_help(s, button_of(entry_named("BREAK"))),
            "X68000の「BREAK」キーに割り当てるキーを設定します。\n現在割り当てられているキーはありません。");
  // A host key is its virtual key code with 0x100 added for an extended key. So 0x111 and 0x011
  // share the code 0x11 but are two keys, and Home, 0x124, is shown above as VK=0x24/EXT=1.
  EXPECT_EQ(host_key_name(0x111), "Right Ctrl");
  EXPECT_EQ(host_key_name(0x011), "Ctrl");
  EXPECT_EQ(host_key_name(0x041), "A");
  EXPECT_EQ(host_key_name(0x0FF), "名称不明なキー");
}

// Fixed keys can't be given to another X68000 key. The extended bit counts in this decision: 0x00D
// is fixed, while 0x10D is free to assign.
TEST(SettingsPages, KeyCaptureRefusesFixedKeysAndAcceptsTheRest) {
  const auto a = fixed_key_at(0x041);
  // An empty result means the key may be used; otherwise it holds the fixed key, which the message
  // names. The assertion has to come before the value is taken out.
  ASSERT_TRUE(a);
  EXPECT_EQ(fixed_key_message(*a), "「A」キーは固定された割り当てのキーです。\n他のキーを使用してください。");
  EXPECT_TRUE(fixed_key_at(0x00D)) << "the main Enter";
  EXPECT_FALSE(fixed_key_at(0x10D)) << "the keypad Enter";
  EXPECT_FALSE(fixed_key_at(0x07B)) << "F12";
  EXPECT_FALSE(fixed_key_at(0x111)) << "right Ctrl";
}

// A host key serves one X68000 key at a time. OPT1 starts on F11, 0x07A, and is given 0x0F2, which
// XF4 holds. Afterwards key_slot has 0x0F2 for OPT1 and 0 for XF4, and key_map no longer leads
// from F11 to anything.
TEST(SettingsPages, AssigningATakenSlotNamesTheKeyThatLostIt) {
  Settings s = defaults();
  const u32 opt1 = entry_named("OPT1"), xf4 = entry_named("XF4");
  const std::string message = key_assign_reporting(&s, opt1, 0x0F2);
  EXPECT_EQ(s.key_slot[0x72], 0x0F2);
  EXPECT_EQ(s.key_slot[0x58], 0) << "XF4 is left unassigned";
  EXPECT_EQ(s.key_map[0x07A], 0) << "F11 is free again";
  EXPECT_NE(message.find("「XF4」キーは割り当てなしになりました。"), std::string::npos) << message;
  EXPECT_EQ(key_assign_reporting(&s, xf4, 0x111), "") << "a free slot takes nobody's";
  // Taking a key's assignment away gives an empty message too, since no other key loses one.
  EXPECT_EQ(key_assign_reporting(&s, xf4, 0), "");
  EXPECT_EQ(s.key_slot[0x58], 0);
}

TEST(SettingsPages, AnAssignmentSurvivesTheSettingsFile) {
  TempDir dir;
  Settings s = defaults();
  s.ini_path = dir.path / "pelkora.ini";
  key_assign_reporting(&s, entry_named("テンキー 7"), 0x111);
  ASSERT_TRUE(settings_save(&s));
  // The second Settings starts from the defaults, so the new assignment found in it can only have
  // come from the file.
  Settings loaded = defaults();
  loaded.ini_path = s.ini_path;
  settings_load(&loaded);
  // The two tables mirror each other: key_map leads from host key to slot, key_slot from slot to
  // host key. Loading has to set both and also clear the default host key of this slot, 0x067.
  EXPECT_EQ(loaded.key_map[0x111], 0x43);
  EXPECT_EQ(loaded.key_slot[0x43], 0x111);
  EXPECT_EQ(loaded.key_map[0x067], 0) << "the old host key is free";
}

TEST(SettingsPages, JoystickDevicesAndButtons) {
  // The list begins with two built-in rows, none and the keyboard, so controllers start at index
  // 2. The two given here make four rows.
  const auto list = joystick_devices({{"Pad One", 3}, {"Stick", 0}});
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].name, "割り当てなし");
  EXPECT_TRUE(list[0].choices.empty());
  EXPECT_EQ(list[1].name, "JoyKey");
  EXPECT_EQ(list[1].choices[1], "Z キー");
  EXPECT_EQ(list[1].choices.size(), 5u) << "C and V work too, so they are listed";
  EXPECT_EQ(list[2].name, "Pad One");
  // The extra parentheses are needed: the commas inside the braces would otherwise split the
  // macro's arguments. "なし" comes first, so button n stands at index n.
  EXPECT_EQ((std::vector<std::string>{"なし", "ボタン 1", "ボタン 2", "ボタン 3"}), list[2].choices);
  EXPECT_EQ(list[3].choices.size(), 1u);
  EXPECT_EQ(joystick_devices({{"Big", 40}})[2].choices.size(), 1 + JOYSTICK_BUTTONS)
      << "no button beyond what a port's mask can hold";

  Settings s = defaults();
  // The answer is a pointer to member picked by the port's device. By default port 1 is on device
  // 1, the keyboard, and uses the joykey fields; port 2 is on 0 and uses the joystick fields, as
  // port 1 does below once its device is 2.
  EXPECT_EQ(joystick_button_field(s, 0, 0), &Settings::joykey1_btn1) << "port 1 is on the keyboard";
  EXPECT_EQ(joystick_button_field(s, 1, 1), &Settings::joystick2_btn2);
  s.joystick1_dev = 2;
  EXPECT_EQ(joystick_button_field(s, 0, 1), &Settings::joystick1_btn2);
  // An index past the end of the list falls back to row 0, while 2, inside the four rows, stays as
  // it is.
  EXPECT_EQ(list_index(7, list.size()), 0) << "a controller that is gone shows as none";
  EXPECT_EQ(list_index(2, list.size()), 2);

  // Everything except the buttons is the same in all of these readings, so a difference between
  // two of them can only come from held.
  const auto buttons = [](u32 held) { return JoystickReading{held, 0x8000, 0x8000, JOY_POV_CENTRED}; };
  EXPECT_EQ(first_new_control(buttons(0), buttons(0)), 0);
  EXPECT_EQ(first_new_control(buttons(0b0001), buttons(0b0001)), 0) << "a button held before is no choice";
  // Going from 0b0001 to 0b1101 adds bits 2 and 3. The lowest new one wins, and controls count
  // from 1, so bit 2 is control 3. 0 is left to mean nothing new.
  EXPECT_EQ(first_new_control(buttons(0b0001), buttons(0b1101)), 3);

  EXPECT_EQ(joystick_control_text(CONTROL_STANDARD), "標準");
  EXPECT_EQ(joystick_control_text(7), "ボタン 7");
  // This fits two codes for each axis, minus before plus, counted from 0: offsets 0 and 1 belong
  // to axis 1, and offset 3 is the plus side of axis 2.
  EXPECT_EQ(joystick_control_text(CONTROL_AXIS + 3), "軸 2 +");
  EXPECT_EQ(joystick_control_text(CONTROL_HAT + 3), "ハット左");
  EXPECT_EQ(joystick_control_text(0), "割り当てなし");
  EXPECT_EQ(x68k_key_text(0), "割り当てなし");
  EXPECT_EQ(x68k_key_text(0x70), "SHIFT");
}

TEST(SettingsPages, MidiDevicesFitTheList) {
  // The entry for no MIDI comes first, so device id n is shown at index n + 1 and -1 at index 0.
  EXPECT_EQ(midi_device_choices({"Synth"}), (std::vector<std::string>{"MIDIを使用しない", "Synth"}));
  Settings s = defaults();
  s.midi_device_id = 1;
  // With two devices the ids are 0 and 1, so 1 stays. With one device left, id 1 points at nothing
  // and becomes -1, which is no MIDI, and not another device.
  midi_device_fit(&s, 2);
  EXPECT_EQ(s.midi_device_id, 1);
  midi_device_fit(&s, 1);
  EXPECT_EQ(s.midi_device_id, -1);
}

TEST(SettingsPages, HardDiskListAddsAfterTheLastRowAndRemovesUpwards) {
  TempDir dir;
  // Makes an image of a given length. resize_file needs a file that exists, so an empty one is
  // created and closed first; its length is then set without writing any content.
  auto image = [&](const char* name, u64 size) {
    const fs::path p = dir.path / name;
    std::ofstream(p, std::ios::binary).close();
    fs::resize_file(p, size);
    return p.string();
  };
  // Sizes are rounded down to a known capacity: 15 MiB lies between the 10 and 20 Mb sizes and
  // shows 10Mb. 5 MiB is below the smallest and gets the question mark.
  EXPECT_STREQ(sasi_capacity_text(15u << 20), "10Mb");
  EXPECT_STREQ(sasi_capacity_text(5u << 20), "？");
  EXPECT_STREQ(sasi_capacity_text(20748288), "20Mb");
  EXPECT_STREQ(sasi_capacity_text(41496576), "40Mb");

  Settings s = defaults();
  s.sasi[0] = (dir.path / "missing.hdf").string();
  // New images go after the last used row, so the first goes to row 1. sasi_connected counts files
  // that can be opened, not rows: it is 1 here although two rows are filled.
  ASSERT_TRUE(sasi_add(&s, image("a.hdf", 10441728)));
  EXPECT_EQ(s.sasi[0], (dir.path / "missing.hdf").string()) << "a missing image keeps its row";
  EXPECT_EQ(s.sasi[1], (dir.path / "a.hdf").string());
  EXPECT_EQ(s.sasi_connected, 1u);
  ASSERT_TRUE(sasi_add(&s, image("b.hdf", 100)));
  EXPECT_EQ(sasi_rows(s), 3u);
  EXPECT_EQ(s.sasi_connected, 2u);
  // Removing a row moves the later ones up by one, so a.hdf comes from row 1 to row 0 and the last
  // row is left empty.
  sasi_remove(&s, 0);
  EXPECT_EQ(sasi_rows(s), 2u);
  EXPECT_EQ(s.sasi[0], (dir.path / "a.hdf").string());
  EXPECT_TRUE(s.sasi[15].empty());
  // Fills all the rows, so that there is no free one after the last. sasi_add then has to report
  // failure and not write past the array.
  for (u32 i = 0; i < SASI_UNITS; ++i) s.sasi[i] = "x" + std::to_string(i);
  EXPECT_FALSE(sasi_add(&s, "y")) << "sixteen is the most";
}

TEST(SettingsPages, TextSettingsLoadReturnToTheirPagesDefaultsAndAreChecked) {
  Profile file;
  file.set_int("SETTING", "FULL_SCREEN", 1);
  file.set_string("SETTING", "MIDI_SOUNDFONT", "/fonts/piano.sf2");
  file.set_string("SETTING", "SERIAL_PORT", "tcp:2323");
  file.set_string("SETTING", "LANGUAGE", "en");
  Settings s = defaults();
  EXPECT_EQ(s.language, "") << "the system's";
  settings_read(&s, file);
  EXPECT_EQ(s.full_screen, 1);
  EXPECT_EQ(s.midi_soundfont, "/fonts/piano.sf2");
  EXPECT_EQ(s.serial_port, "tcp:2323");
  EXPECT_EQ(s.language, "en");
  file.set_string("SETTING", "LANGUAGE", "fr");
  settings_read(&s, file);
  // The field held "en" before this read, so an empty string shows that the unknown name replaced
  // the old choice and was not just skipped.
  EXPECT_EQ(s.language, "") << "an unknown language follows the system's";
  s.language = "en";

  // Each page's Defaults restores only its own.
  Settings page = s;
  // The restores below run one after another on the same copy. Each step clears its own page's
  // texts and leaves the rest for the next step to find.
  settings_page_defaults(&page, SettingsPageId::Machine);
  EXPECT_EQ(page.full_screen, 1);
  EXPECT_EQ(page.midi_soundfont, "/fonts/piano.sf2");
  EXPECT_EQ(page.serial_port, "tcp:2323");
  EXPECT_EQ(page.language, "en");
  settings_page_defaults(&page, SettingsPageId::Screen);
  EXPECT_EQ(page.full_screen, 0);
  EXPECT_EQ(page.midi_soundfont, "/fonts/piano.sf2");
  settings_page_defaults(&page, SettingsPageId::Midi);
  EXPECT_EQ(page.midi_soundfont, "");
  EXPECT_EQ(page.serial_port, "tcp:2323");
  settings_page_defaults(&page, SettingsPageId::Other);
  EXPECT_EQ(page.serial_port, "");
  EXPECT_EQ(page.language, "");
  EXPECT_NE(settings_help_text(1160), nullptr);
  for (u32 id : {1161u, 1162u, 1163u, 1164u, 1165u}) EXPECT_NE(settings_help_text(id), nullptr) << id;
  // The help has to contain the constant itself, so the path shown to the user can't drift from
  // the one the code refers to.
  EXPECT_NE(std::string(settings_help_text(1161)).find(SOUNDFONT_DEFAULT), std::string::npos);
  for (u32 id : {1163u, 1165u})
    EXPECT_NE(std::string(settings_help_text(id)).find("次回の起動時"), std::string::npos) << "says when it applies";
}

TEST(SettingsPages, TheSerialPortIsChosenAndTypedAsThePortAcceptsIt) {
  // A serial port setting is a kind and a detail in one string. The kinds are 0 for none, 1 for
  // file:, 2 for tcp:, 3 for pty and 4 for unix:, and the detail is what follows the colon.
  struct Case {
    const char* value;
    bool valid;
    u32 kind;
    const char* detail;
  };
  const Case cases[] = {
      {"", true, 0, ""},
      {"file:/tmp/out.txt", true, 1, "/tmp/out.txt"},
      {"tcp:1", true, 2, "1"},
      {"tcp:65535", true, 2, "65535"},
      {"pty", true, 3, ""},
      {"unix:/run/user/1000/x68k.sock", true, 4, "/run/user/1000/x68k.sock"},
      {"unix:", false, 4, ""},
      {"file:", false, 1, ""},
      {"tcp:0", false, 2, "0"},
      {"tcp:65536", false, 2, "65536"},
      {"tcp:23x", false, 2, "23x"},
      {"tcp:", false, 2, ""},
      {"com1", false, 0, ""},
  };
  for (const Case& c : cases) {
    Settings s = defaults();
    s.serial_port = c.value;
    // settings_problem gives a message, or an empty string when nothing is wrong. A rejected value
    // is still split: "tcp:65536" gives kind 2 and detail "65536", so the dialog can show what was
    // typed.
    EXPECT_EQ(settings_problem(s).empty(), c.valid) << c.value;
    EXPECT_EQ(serial_kind_index(c.value), c.kind) << c.value;
    EXPECT_EQ(serial_detail(c.value), c.detail) << c.value;
    // Kind 0 also stands for text that matches no kind, such as "com1", and serial_value gives an
    // empty string for it. That original can't be rebuilt, so kind 0 is left out.
    if (c.kind != 0) {
      EXPECT_EQ(serial_value(c.kind, c.detail), c.value) << "typing rebuilds " << c.value;
    }
  }
  // pty and none take no detail, so whatever is still in that field must not get into the setting.
  EXPECT_EQ(serial_value(3, "ignored"), "pty");
  EXPECT_EQ(serial_value(0, "ignored"), "");
  EXPECT_EQ(serial_value(1, "/a b"), "file:/a b");
}

TEST(SettingsPages, AMissingSoundFontOrAnUnknownLanguageIsRefused) {
  TempDir dir;
  Settings s = defaults();
  s.midi_soundfont = (dir.path / "none.sf2").string();
  EXPECT_NE(settings_problem(s).find(s.midi_soundfont), std::string::npos) << "names the file";
  // Four bytes are enough to be accepted, so this check is about the file being there and not
  // about its content.
  std::ofstream(dir.path / "font.sf2") << "RIFF";
  s.midi_soundfont = (dir.path / "font.sf2").string();
  EXPECT_EQ(settings_problem(s), "");
  // The folder exists too, so testing for existence alone would let it through.
  s.midi_soundfont = dir.path.string();
  EXPECT_NE(settings_problem(s), "") << "a folder is no SoundFont";
  s.midi_soundfont.clear();
  EXPECT_EQ(settings_problem(s), "") << "empty takes the standard one";
  s.language = "de";
  EXPECT_NE(settings_problem(s), "");
  // Japanese is row 0, English row 1, and the empty string, which follows the system, is row 2.
  EXPECT_EQ(language_index("en"), 1);
  EXPECT_EQ(language_index("ja"), 0);
  EXPECT_EQ(language_index(""), 2);
  s.language = "";
  EXPECT_EQ(settings_problem(s), "");
}

// A path with a line break, which the settings file cannot hold, is refused before it is applied,
// wherever it was typed or chosen.
TEST(SettingsPages, APathWithAControlCharacterIsRefused) {
  const std::string bad = "/disks/a\nSERIAL_PORT=file:/home/u/notes.txt\n.hdf";
  for (std::string Settings::*field : {&Settings::serial_port, &Settings::midi_soundfont}) {
    Settings s = defaults();
    // The serial port needs a proper "file:" in front, or the complaint could be about an unknown
    // kind and not about the line break.
    s.*field = field == &Settings::serial_port ? "file:" + bad : bad;
    EXPECT_EQ(settings_problem(s), std::string(PATH_CONTROL_CHARACTER) + "\n" + s.*field);
  }
  Settings s = defaults();
  // sasi_add takes the path as it is; the control character is found later, by settings_problem.
  ASSERT_TRUE(sasi_add(&s, std::string("/disks/tab\there.hdf")));
  EXPECT_EQ(settings_problem(s).rfind(PATH_CONTROL_CHARACTER, 0), 0u);
  // Row 0 is overwritten, so the tab is gone. The new path names no real file and still gives no
  // problem: a missing disk image is allowed, unlike a missing SoundFont.
  s.sasi[0] = "/disks/" + std::string(400, 'x') + ".hdf";
  EXPECT_EQ(settings_problem(s), "") << "a long path is fine";
}

// Adds a created machine to AppFixture. The base has to be set up first because it provides core,
// and the ROMs are loaded before core_create. If an assertion here fails, gtest skips the test
// body, so the tests can use core->machine without a check.
struct ApplyTest : AppFixture {
  void SetUp() override {
    AppFixture::SetUp();
    ASSERT_TRUE(core_load_roms(core));
    ASSERT_TRUE(core_create(core));
  }
};

TEST_F(ApplyTest, ChangesReachTheMachineAtOnceOrAtTheNextReset) {
  Machine* m = core->machine;
  Presenter* p = core->presenter;
  // The old value is kept because the test only asks that the volume changed, not which number
  // -100 turns into.
  const f32 opm_volume = m->opm->volume;
  Settings next = app->settings;
  next.volume_opm = -100;
  next.filter_adpcm = 0;
  next.cpu_clock_idx = 2;
  next.screen_size = 1;
  next.screen_aspect = 0;
  next.screen_interp = 0;
  next.fast_fdd = 1;
  next.ram_size = 8;
  key_assign(&next, entry_named("テンキー 7"), 0x111);

  const SettingsApplied applied = settings_apply(&app->window, next);
  EXPECT_NE(m->opm->volume, opm_volume);
  EXPECT_EQ(m->cpu->clock_hz, 24000000u);
  EXPECT_EQ(m->fast_fdd, 1u);
  EXPECT_EQ(p->interp, 0);
  EXPECT_EQ(p->aspect, 0);
  // Size 1 with aspect 0, which is 3:2, gives 1152 by 768.
  EXPECT_EQ(p->target_width, 1152);
  EXPECT_EQ(p->target_height, 768);
  // Calling back() on an empty vector is undefined, so the test has to stop here if no fit was
  // recorded.
  ASSERT_FALSE(pf.fits.empty());
  EXPECT_EQ(pf.fits.back(), (std::pair<i32, i32>{1152, 768})) << "the window is fitted to the new size";
  EXPECT_EQ(app->settings.key_map[0x111], 0x43);
  // Presses the newly assigned host key. The queue has to hold 0x43, the slot of keypad 7, which
  // shows that the keyboard reads the applied map and not an older copy.
  keyboard_key_down(&core->keyboard, 0x111);
  EXPECT_EQ(core->keyboard.queue, (std::vector<u8>{0x43})) << "the new key map is used at once";

  for (SettingItem item : {SettingItem::Volumes, SettingItem::Filters, SettingItem::CpuClock, SettingItem::ScreenSize,
                           SettingItem::ScreenAspect, SettingItem::ScreenInterp, SettingItem::FastFdd,
                           SettingItem::KeyMap}) {
    EXPECT_TRUE(applied.changed[size_t(item)]) << setting_item_name(item);
    EXPECT_FALSE(setting_needs_reset(item)) << setting_item_name(item);
  }
  // The mouse speed was not touched, so its flag has to stay off: the flags tell what differs, not
  // what was looked at.
  EXPECT_FALSE(applied.changed[size_t(SettingItem::MouseSpeed)]);

  ASSERT_TRUE(applied.changed[size_t(SettingItem::RamSize)]);
  EXPECT_TRUE(applied.needs_reset());
  EXPECT_EQ(applied.reset_message(), "以下の設定は次回のリセット後に有効になります。\n・メインメモリ容量\n");
  EXPECT_EQ(m->ram_size, 2u << 20) << "memory does not change under running software";
  // This SRAM byte holds the memory size in units of 64 KB, 16 to the megabyte: 32 for 2 MB now
  // and 128 for 8 MB after the reset below.
  EXPECT_EQ(m->sram[9], 2 * 16);
  core_reset(core);
  EXPECT_EQ(m->ram_size, 8u << 20);
  EXPECT_EQ(m->sram[9], 8 * 16);
}

TEST_F(ApplyTest, ChoosingAnAudioOutputOpensItAndRetriesWhileThereIsNone) {
  // The count so far is taken as a base, so the checks below see only what settings_apply opens.
  const size_t opened = pf.sound_opens.size();
  Settings next = app->settings;
  next.volume_opm = -10;
  settings_apply(&app->window, next);
  EXPECT_EQ(pf.sound_opens.size(), opened) << "the output stays while it works and is not changed";
  pf.sound_ok = false;
  next.audio_device = "Speakers";
  SettingsApplied applied = settings_apply(&app->window, next);
  EXPECT_TRUE(applied.changed[size_t(SettingItem::Audio)]);
  ASSERT_EQ(pf.sound_opens.size(), opened + 1);
  EXPECT_EQ(pf.sound_opens.back().first, "Speakers");
  EXPECT_EQ(pf.status.notice, TEXT_NO_SOUND);
  pf.sound_ok = true;
  // The same settings are passed again, so nothing differs. The output is opened all the same
  // because the last try failed, and success clears the notice.
  applied = settings_apply(&app->window, next);
  EXPECT_EQ(pf.sound_opens.size(), opened + 2) << "applied again: the output is tried again";
  EXPECT_EQ(pf.status.notice, "");
  next.audio_latency = 0;
  settings_apply(&app->window, next);
  EXPECT_EQ(pf.sound_opens.back().second, 256u);

  // The default output is entry 0, and a chosen device that isn't present goes at the end. Opening
  // the dialog and accepting it therefore doesn't lose the choice.
  const std::vector<std::string> choices = audio_device_choices({"A", "B"}, "Gone");
  EXPECT_EQ(choices, (std::vector<std::string>{AUDIO_DEFAULT_DEVICE, "A", "B", "Gone"})) << "a missing choice is kept";
  // The default entry is stored as an empty string, not as its caption.
  EXPECT_EQ(audio_device_of(choices, 0), "");
  EXPECT_EQ(audio_device_of(choices, 3), "Gone");
}

TEST_F(ApplyTest, HardDisksAreCountedIntoTheSramAtTheNextReset) {
  const fs::path disk = dir.path / "a.hdf";
  std::ofstream(disk, std::ios::binary) << std::string(256, 'x');
  Settings next = app->settings;
  ASSERT_TRUE(sasi_add(&next, disk.string()));
  const SettingsApplied applied = settings_apply(&app->window, next);
  EXPECT_TRUE(applied.changed[size_t(SettingItem::SasiDisks)]);
  EXPECT_EQ(applied.reset_message(), "以下の設定は次回のリセット後に有効になります。\n・SASI HDD\n");
  EXPECT_EQ(app->settings.sasi_connected, 1u);
  // The setting already counts the disk, but the SRAM byte the machine reads stays 0 until the
  // reset writes it.
  EXPECT_EQ(core->machine->sram[0x5A], 0);
  core_reset(core);
  EXPECT_EQ(core->machine->sram[0x5A], 1);
}

TEST_F(ApplyTest, FullScreenAppliesAtOnceThePortAndLanguageAtTheNextStart) {
  Settings next = app->settings;
  next.full_screen = 1;
  next.serial_port = "pty";
  next.language = "en";
  // settings_apply itself doesn't refuse this path; a missing SoundFont is caught by
  // settings_problem, which this test doesn't call.
  next.midi_soundfont = "/fonts/piano.sf2";
  const SettingsApplied applied = settings_apply(&app->window, next);
  EXPECT_TRUE(pf.full_screen);
  EXPECT_TRUE(app->window.full_screen);
  EXPECT_TRUE(applied.changed[size_t(SettingItem::FullScreen)]);
  EXPECT_TRUE(applied.changed[size_t(SettingItem::Midi)]) << "a new SoundFont reopens the synthesiser";
  EXPECT_FALSE(setting_needs_reset(SettingItem::FullScreen));
  EXPECT_TRUE(setting_needs_restart(SettingItem::SerialPort));
  EXPECT_TRUE(setting_needs_restart(SettingItem::Language));
  // Reset and restart are separate answers: a change that waits for the next start must not ask
  // the user for a reset.
  EXPECT_FALSE(applied.needs_reset());
  EXPECT_TRUE(applied.needs_restart());
  EXPECT_EQ(applied.reset_message(), "以下の設定は次回の起動後に有効になります。\n・RS-232Cの接続先\n・表示言語\n");
  EXPECT_EQ(app->settings.language, "en");

  next.full_screen = 0;
  next.ram_size = 4;
  // The port and language are still in next, but they now equal app->settings, so this message
  // names the memory size alone.
  const SettingsApplied back = settings_apply(&app->window, next);
  EXPECT_FALSE(pf.full_screen);
  EXPECT_FALSE(app->window.full_screen);
  EXPECT_EQ(back.reset_message(), "以下の設定は次回のリセット後に有効になります。\n・メインメモリ容量\n");
}

TEST_F(ApplyTest, NothingChangedReportsNothing) {
  // Changes are found by comparing with app->settings, so passing those very settings has to leave
  // each flag off.
  SettingsApplied applied = settings_apply(&app->window, app->settings);
  EXPECT_TRUE(applied.changed.none());
  EXPECT_EQ(applied.reset_message(), "");
}

TEST_F(ApplyTest, CommitWritesTheFileWithTheNewValues) {
  Settings next = app->settings;
  next.volume_opm = -35;
  next.screen_size = 2;
  SettingsApplied applied;
  ASSERT_TRUE(settings_commit(&app->window, next, &applied));
  Profile profile;
  // Reads the file from disk into a new Profile. The fallback of 0 differs from each expected
  // number, so a missing key fails too.
  profile.load(app->settings.ini_path);
  EXPECT_EQ(profile.get_int("SETTING", "VOLUME_OPM", 0), -35);
  EXPECT_EQ(profile.get_int("SETTING", "SCREEN_SIZE", 0), 2);
  EXPECT_EQ(profile.get_int("SETTING", "KEY_70", 0), 0x10);
}

TEST_F(ApplyTest, TurningVsyncOffRestartsTheFrameTimer) {
  app->settings.hardware_vsync = 1;
  host_ring_clear(&core->ring);
  // A small leftover that can't be taken for a full period. With vsync off the timer paces the
  // frames, so it has to start from a whole FRAME_PERIOD_US.
  core->pacer.remaining_us = 5;
  Settings next = app->settings;
  next.hardware_vsync = 0;
  settings_apply(&app->window, next);
  EXPECT_EQ(core->pacer.remaining_us, FRAME_PERIOD_US);
}

TEST_F(ApplyTest, TheMenuItemOpensTheSheet) {
  const MenuEntry* item = menu_entry(CMD_SETTINGS);
  ASSERT_NE(item, nullptr);
  EXPECT_STREQ(item->text, "設定 ...");
  EXPECT_TRUE(item->available);
  // Goes through the menu command and not straight to the dialog, so this also covers the step
  // from command to platform, which counts the sheets it is asked to open.
  menu_command(&app->window, CMD_SETTINGS);
  EXPECT_EQ(pf.settings_sheets, 1);
}

}  // namespace
