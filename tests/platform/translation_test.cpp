// The English translation covers every menu item, dialog and message of the program.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTranslator>
#include <memory>

#include "host/blank_floppy.h"
#include "host/hdd_image.h"
#include "host/hotkeys.h"
#include "host/joystick.h"
#include "host/rom_check.h"
#include "host/keyboard.h"
#include "host/menu_model.h"
#include "host/save_state.h"
#include "host/settings_pages.h"
#include "platform/ui_text.h"
#include "resources/texts.h"

namespace {

// Counts any UTF-16 unit from U+3000 up, which takes in kana, kanji and full-width forms. A text
// with none of these passes even when it has no translation, so such texts need an exact
// comparison instead.
bool has_japanese(const QString& text) {
  for (QChar c : text)
    if (c.unicode() >= 0x3000) return true;
  return false;
}

// The Qt application and the English translation for one test.
struct English {
  English() {
    // QCoreApplication keeps references to argc and argv, so they are static and outlive the
    // constructor.
    static int argc = 1;
    static char name[] = "platform_tests";
    static char* argv[] = {name, nullptr};
    // Qt allows one application object at a time; qt stays null when another already exists, and
    // that one is then left alone on destruction.
    if (!QCoreApplication::instance()) qt = std::make_unique<QCoreApplication>(argc, argv);
    loaded = translator.load(PELKORA_QM_FILE);
    QCoreApplication::installTranslator(&translator);
  }
  // Runs before the members are destroyed, while the translator and the application both still
  // exist.
  ~English() { QCoreApplication::removeTranslator(&translator); }
  // Declared before the translator so that it is destroyed after it.
  std::unique_ptr<QCoreApplication> qt;
  QTranslator translator;
  bool loaded = false;
};

TEST(Translation, EnglishCoversEveryMenuItemAndMessage) {
  English english;
  // Without the translation file every check below would fail, so the test stops here with the
  // path.
  ASSERT_TRUE(english.loaded) << PELKORA_QM_FILE;
  for (const MenuEntry& e : menu_entries()) {
    // Entries may carry a null text, which has nothing to translate.
    if (!e.text) continue;
    EXPECT_FALSE(has_japanese(ui_text(e.text))) << e.text << " -> " << ui_text(e.text).toStdString();
  }
  // The list is kept by hand: a new message is checked only once its constant is added here.
  for (const char* text : {TEXT_IPL_MISSING, TEXT_CGROM_MISSING, TEXT_BUILT_IN_CGROM_INSTEAD, TEXT_CORE_FAILED, TEXT_NO_SOUND, TEXT_VIDEO_FAILED,
                           TEXT_IMAGE_REFUSED, TEXT_WRITE_BACK_FAILED, TEXT_SCREENSHOT_FAILED, TEXT_SETTINGS_UNREADABLE,
                           TEXT_DISK_DIALOG_TITLE, TEXT_DISK_DIALOG_FILTER, TEXT_DISK_CHOICE_TITLE,
                           TEXT_DISK_CHOICE_LABEL, TEXT_IMAGE_NOT_NAMED, TEXT_IMAGE_MISSING, TEXT_IMAGE_EMPTY,
                           TEXT_IMAGE_WRONG_SIZE, TEXT_IMAGE_BAD_HEADER, TEXT_IMAGE_TRUNCATED, TEXT_IMAGE_NO_MEMORY,
                           TEXT_IMAGE_UNREADABLE, TEXT_SASI_NOT_ATTACHED, TEXT_IMAGE_IN_USE,
                           TEXT_DISK_SAVE_DIALOG_TITLE, TEXT_STATE_WRONG_ID, TEXT_STATE_WRONG_VERSION,
                           TEXT_STATE_CANNOT_READ, TEXT_STATE_DAMAGED, TEXT_STATE_CANNOT_WRITE, TEXT_STATE_SLOT_EMPTY,
                           STATE_DIALOG_TITLE, TEXT_MESSAGE_STATE_SAVED, TEXT_MESSAGE_STATE_LOADED,
                           TEXT_MESSAGE_STATE_SAVED_FILE, TEXT_MESSAGE_STATE_LOADED_FILE, TEXT_MESSAGE_SCREENSHOT,
                           TEXT_MESSAGE_PAUSED, TEXT_MESSAGE_RESUMED, TEXT_MESSAGE_FAST, TEXT_MESSAGE_NORMAL_SPEED,
                           TEXT_MESSAGE_SLOW, TEXT_MESSAGE_MOUSE_ON, TEXT_MESSAGE_MOUSE_OFF,
                           TEXT_MESSAGE_LOAD_UNDONE, TEXT_SLOT_EMPTY_LABEL, HOTKEYS_CAPTION, HOTKEYS_HELP,
                           HOTKEY_NONE_TEXT, ROM_FOLDER_TEXT, ROM_FOLDER_BROWSE, ROM_FOLDER_CHECK, ROM_FOLDER_HELP,
                           ROM_CHECK_TITLE, ROM_ORIGIN_MAKER, ROM_ORIGIN_OURS, ROM_ORIGIN_UNUSABLE, ROM_ORIGIN_MISSING,
                           ROM_USED, ROM_BUILT_IN_IPL, TEXT_NEW_FLOPPY_TITLE, TEXT_NEW_FLOPPY_FAILED})
    EXPECT_FALSE(has_japanese(ui_text(text))) << text;
  EXPECT_EQ(ui_text("リセット\tCtrl+Shift+R"), "Reset\tCtrl+Shift+R") << "the shortcut stays";
  // The source has no Japanese characters, so has_japanese would pass it untranslated; only the
  // exact result shows that the translation was used.
  EXPECT_EQ(ui_text("10Mb"), "10 MB") << "units as English writes them";
  EXPECT_EQ(ui_text(VOLUME_PATTERN), "%.01f dB");
  // Only the message before the line break may change. The path holds katakana on purpose, so the
  // whole result is compared rather than searched for Japanese.
  const std::string with_path = std::string(TEXT_IMAGE_REFUSED) + "\n/home/ユーザー/game.xdf";
  EXPECT_EQ(ui_text(with_path.c_str()), QString::fromUtf8("The disk image could not be read.\n/home/ユーザー/game.xdf"));
  // Taken out early to see the fallback to the source text; the second removal in the destructor
  // then finds nothing to remove.
  QCoreApplication::removeTranslator(&english.translator);
  EXPECT_EQ(ui_text("リセット"), QString::fromUtf8("リセット")) << "Japanese without a translation";
}

std::string english_text(const char* text) { return ui_text(text).toStdString(); }

// The conversions of a printf pattern, which a translation must keep in their order.
std::string conversions(const QString& pattern) {
  // Gathers the first letter after each percent sign: "%.01f dB" gives "f", and "%d: %s" gives
  // "ds".
  std::string kinds;
  for (qsizetype i = 0; i + 1 < pattern.size(); ++i)
    if (pattern[i] == '%') {
      // Skips flags, width and precision, up to a letter or a second percent sign.
      qsizetype j = i + 1;
      while (j < pattern.size() && !pattern[j].isLetter() && pattern[j] != '%') ++j;
      if (j < pattern.size()) kinds += pattern[j].toLatin1();
      // Continues after the conversion, so the second sign of "%%" does not start another one.
      i = j;
    }
  return kinds;
}

TEST(Translation, EnglishCoversTheSettingsDialog) {
  English english;
  ASSERT_TRUE(english.loaded) << PELKORA_QM_FILE;
  settings_pages_translate_with(english_text);
  std::vector<std::string> texts;
  // Null texts are dropped here, since a std::string must not be built from a null pointer.
  auto add = [&](const char* text) {
    if (text) texts.emplace_back(text);
  };
  for (const SettingsPage& page : SETTINGS_PAGES) add(page.caption);
  for (const SettingControl& c : settings_controls()) {
    add(c.text);
    add(c.group);
    for (const char* choice : c.choices) add(choice);
  }
  // Tries every id from 1000 to 1199; ids that give null are dropped by add. Help for an id
  // outside this range would go unchecked.
  for (u32 id = 1000; id < 1200; ++id) add(settings_help_text(id));
  for (size_t i = 0; i < size_t(SettingItem::Count); ++i) add(setting_item_name(SettingItem(i)));
  for (const X68kKey& key : X68K_KEYS) add(key.name);
  for (const char* text :
       {SETTINGS_CAPTION, DEFAULTS_TEXT, CANCEL_TEXT, APPLY_TEXT, SETTINGS_WRITE_FAILED, RESET_NOTICE, KEY_PAGE_TEXT,
        KEY_CAPTURE_PROMPT, KEY_CAPTURE_RELEASE, KEY_CAPTURE_CANCEL, KEY_CAPTURE_TITLE, KEY_UNASSIGNED, UNKNOWN_KEY_NAME,
        JOYSTICK_PRESS_TEXT, JOYSTICK_WAIT_TEXT, MIDI_DEVICE_TEXT, MIDI_DEVICE_NOTE, MIDI_NONE_TEXT, SASI_FILE_TITLE,
        SASI_NEW_NAME, HDD_CREATE_TITLE, HDD_CREATE_PROMPT, HDD_CREATE_BUSY, TEXT_HDD_EXISTS, TEXT_HDD_CANNOT_CREATE,
        TEXT_HDD_CANNOT_WRITE, ACKNOWLEDGEMENTS, RESTART_NOTICE, SOUNDFONT_TEXT, SOUNDFONT_BROWSE, SOUNDFONT_FILE_TITLE,
        SOUNDFONT_MISSING, SERIAL_PORT_TEXT, SERIAL_PORT_INVALID, LANGUAGE_TEXT, LANGUAGE_INVALID, PATH_CONTROL_CHARACTER,
        AUDIO_DEVICE_TEXT, AUDIO_DEFAULT_DEVICE, sasi_capacity_text(0), JOYSTICK_KEYS_TEXT, JOYSTICK_KEY_PROMPT})
    add(text);
  // The spans give arrays of different lengths one type, which the braced list needs.
  for (auto list : {std::span<const char* const>(JOYSTICK_PORT_TEXTS), std::span<const char* const>(JOYSTICK_BUTTON_TEXTS),
                    std::span<const char* const>(SASI_COLUMN_TEXTS), std::span<const char* const>(SASI_BUTTON_TEXTS),
                    std::span<const char* const>(SERIAL_KIND_CHOICES), std::span<const char* const>(JOYSTICK_DIRECTION_TEXTS)})
    for (const char* text : list) add(text);
  for (const std::string& text : texts)
    EXPECT_FALSE(has_japanese(ui_text(text.c_str()))) << text << " -> " << ui_text(text.c_str()).toStdString();

  // Texts built from parts, with every part in English.
  std::vector<std::string> built;
  for (u32 slot = 0; slot < KEY_SLOTS; ++slot) built.push_back(host_key_name(slot));
  Settings s;
  settings_defaults(&s);
  for (u32 b = 0; b < KEY_BUTTON_COUNT; ++b) built.push_back(key_button_help(s, b));
  for (u32 entry = 0; entry < X68K_KEY_COUNT; ++entry) built.push_back(fixed_key_message(entry));
  for (const JoystickDevice& d : joystick_devices({{"Pad", 2}})) {
    built.push_back(d.name);
    built.insert(built.end(), d.choices.begin(), d.choices.end());
  }
  // With no devices given, the list must still hold a first entry.
  built.push_back(midi_device_choices({})[0]);
  for (i32 control = CONTROL_STANDARD; control <= CONTROL_LAST; ++control) built.push_back(joystick_control_text(control));
  SettingsApplied applied;
  // Sets every flag, so that the message is built from all the changes at once.
  applied.changed.set();
  built.push_back(applied.reset_message());
  key_map_defaults(&s);
  // Gives the first button's key the slot that the second button's key holds by default, a clash
  // that has to be reported.
  built.push_back(key_assign_reporting(&s, key_button_entry(0), s.key_slot[X68K_KEYS[key_button_entry(1)].code]));
  // An empty message would pass the Japanese check unnoticed.
  EXPECT_FALSE(built.back().empty());
  // These strings were translated while being built, so they are checked without ui_text.
  for (const std::string& text : built) EXPECT_FALSE(has_japanese(QString::fromStdString(text))) << text;
  // Clears the hook so that it does not carry over into later tests; the only ASSERT comes before
  // it is set, so no early return skips this.
  settings_pages_translate_with(nullptr);

  // Arguments are passed by position, so a translation turning "sd" into "ds" would read them with
  // the wrong types.
  for (const char* pattern :
       {KEY_HELP_UNASSIGNED, KEY_HELP_ASSIGNED, FIXED_KEY_MESSAGE, KEY_MOVED_MESSAGE, CONTROLLER_BUTTON, VOLUME_PATTERN,
        CONTROL_AXIS_TEXTS[0], CONTROL_AXIS_TEXTS[1], JOYSTICK_KEY_PROMPT})
    EXPECT_EQ(conversions(ui_text(pattern)), conversions(QString::fromUtf8(pattern))) << pattern;
}

}  // namespace
