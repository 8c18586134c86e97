/*
 * Checks how Settings gets into pelkora.ini and back: the defaults, the reading of good and bad
 * values, the writing, and where the file lies. A Profile is the text form in between;
 * settings_read and settings_write convert between it and the struct, while settings_load and
 * settings_save also go to the disk. Many tests write a file in a temporary folder, load it into a
 * new Settings, and compare fields or the text of the file. Two rules run through them: a bad
 * value is replaced by a usable one and reported, and a save leaves alone the lines it doesn't
 * own.
 */
#include "host/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <cstring>

#include "host/hotkeys.h"
#include "host/joystick.h"
#include "host/keyboard.h"
#include "host/profile.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Makes default settings whose file lies in the given folder; the file itself is not created.
// ini_path is set first, so this depends on settings_defaults leaving it as it is.
std::unique_ptr<Settings> settings_in(const fs::path& dir) {
  auto s = std::make_unique<Settings>();
  s->ini_path = dir / "pelkora.ini";
  settings_defaults(s.get());
  return s;
}

// Binary mode keeps the line ends as they are in the file, so the tests can look for "\r\n".
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(Settings, WithoutAFileEveryKeyTakesItsDefault) {
  TempDir dir;
  auto s = settings_in(dir.path);
  settings_init(s.get(), program_version());
  EXPECT_EQ(s->volume_opm, 0);
  EXPECT_EQ(s->volume_adpcm, 0);
  EXPECT_EQ(s->filter_opm, 1);
  EXPECT_EQ(s->filter_adpcm, 1);
  EXPECT_EQ(s->joystick1_dev, 1);
  EXPECT_EQ(s->joystick2_dev, 0);
  EXPECT_EQ(s->mouse_speed, 75);
  EXPECT_EQ(s->serial_port, "") << "the RS-232C port leads nowhere unless the user says so";
  EXPECT_EQ(s->midi_device_id, -1);
  EXPECT_EQ(s->midi_module_type, 1);
  EXPECT_EQ(s->show_statbar, 1);
  EXPECT_EQ(s->show_fs_stat, 1);
  EXPECT_EQ(s->title_bar_info, 1);
  EXPECT_EQ(s->screen_aspect, 1);
  EXPECT_EQ(s->cpu_clock_idx, 1);
  EXPECT_EQ(s->ram_size, 2);
  EXPECT_EQ(s->sasi_sram_upd, 1);
  // Esc, host key 0x01B, and slot 0x01 have to point at each other; the same pair is checked from
  // both sides.
  EXPECT_EQ(s->key_map[0x01B], 0x01);
  EXPECT_EQ(s->key_slot[0x01], 0x01B);
}

// Limits the size to 2..12 and rounds odd numbers down: 20 gives 12, -4 gives 2, and 7 gives 6.
TEST(Settings, RamSizeLoadsEvenWithin2To12) {
  struct Case {
    i32 file, loaded;
  } cases[] = {{7, 6}, {0, 2}, {20, 12}, {-4, 2}, {12, 12}, {3, 2}, {8, 8}};
  TempDir dir;
  for (const Case& c : cases) {
    // Opening the stream empties the file, so each case replaces the last one. The temporary
    // stream is closed at the end of the statement, before settings_load reads the file.
    std::ofstream(dir.path / "pelkora.ini") << "[SETTING]\nRAM_SIZE=" << c.file << "\n";
    auto s = settings_in(dir.path);
    settings_load(s.get());
    EXPECT_EQ(s->ram_size, c.loaded) << c.file;
  }
}

TEST(Settings, KeysLoadAsWrittenOrTakeTheirDefault) {
  TempDir dir;
  // The section name is in small letters here, and SCREEN_SIZE=2 is still expected to load, so its
  // case doesn't matter.
  std::ofstream(dir.path / "pelkora.ini") << "[setting]\nmidi_device_id=-1\nKEY_01=0\nKEY_61=65\nSCREEN_SIZE=2\n";
  auto s = settings_in(dir.path);
  settings_load(s.get());
  EXPECT_EQ(s->midi_device_id, -1);
  EXPECT_EQ(s->screen_size, 2);
  EXPECT_EQ(s->key_map[0x01B], 0) << "KEY_01=0 leaves ESC unassigned";
  EXPECT_EQ(s->key_slot[0x01], 0);
  // KEY_61=65 asks for host key 0x41, which is A. A is fixed to slot 0x1E, so the entry is dropped
  // and slot 0x61 stays empty.
  EXPECT_EQ(s->key_map[0x041], 0x1E) << "the fixed key A keeps its slot";
  EXPECT_EQ(s->key_slot[0x61], 0);
  EXPECT_EQ(s->key_map[0x009], 0x10) << "a key missing from the file takes its default slot";
}

TEST(Settings, EveryKeySurvivesASaveAndALoad) {
  TempDir dir;
  auto s = settings_in(dir.path);
  // Every integer a value of its own, by writing and reading the file as text.
  Profile written;
  // The list of keys is taken from what settings_write puts out, so a newly added setting joins
  // the test by itself.
  settings_write(s.get(), &written);
  std::vector<std::string> int_keys;
  for (const std::string& line : written.lines()) {
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    // SASI0 to SASI15 hold paths, so they are left out of the integers; SASI_SRAM_UPD begins the
    // same way but is a number.
    if (key.rfind("SASI", 0) == 0 && key != "SASI_SRAM_UPD") continue;
    if (key.rfind("KEY_", 0) == 0 || key == "RAM_SIZE" || key == "SERIAL_PORT" || key == "SERIAL_TOKEN" ||
        key == "LANGUAGE" || key == "AUDIO_DEVICE" || key == "ROM_DIR" || key == "FLOPPY" || key == "HARD_DISK" ||
        key == "STATE" ||
        std::any_of(hotkey_commands().begin(), hotkey_commands().end(), [&](const HotkeyCommand& c) { return key == c.name; }))
      continue;
    int_keys.push_back(key);
  }
  // The 8 covers four directions for each of two ports, and the last term the key buttons of both.
  // Adding an integer setting means raising this count; a text setting needs a place in the list
  // of exceptions above.
  ASSERT_EQ(int_keys.size(), 46u + 8 + 2 * JOYSTICK_KEY_BUTTONS);
  Profile custom;
  // Numbers outside a setting's range are fitted by settings_read, so the comparison below is
  // between the fitted values and not these raw ones.
  for (size_t i = 0; i < int_keys.size(); ++i) custom.set_int("SETTING", int_keys[i], -100 - i32(i));
  custom.set_int("SETTING", "RAM_SIZE", 10);
  custom.set_string("SETTING", "SASI3", "/images/hd3.hdf");
  custom.set_string("SETTING", "SASI15", "/images/ディスク.hdf");
  custom.set_string("SETTING", "SERIAL_PORT", "tcp:2323");
  custom.set_string("SETTING", "SERIAL_TOKEN", "open sesame");
  custom.set_string("SETTING", "LANGUAGE", "en");
  custom.set_string("SETTING", "AUDIO_DEVICE", "Built-in Audio Analog Stereo");
  custom.set_int("SETTING", "KEY_37", 0x091);  // DEL on Scroll Lock: the later key takes ローマ字's slot
  custom.set_int("SETTING", "KEY_01", 0);
  settings_read(s.get(), custom);
  settings_save(s.get());

  auto back = settings_in(dir.path);
  settings_load(back.get());
  Profile again;
  settings_write(back.get(), &again);
  Profile expected;
  settings_write(s.get(), &expected);
  // Compares the written form of both structs, which covers the written keys without naming each.
  // A key lost on both sides would go unnoticed, so the texts and some others are also checked one
  // by one below.
  EXPECT_EQ(again.lines(), expected.lines());
  EXPECT_EQ(back->title_bar_info, s->title_bar_info);
  EXPECT_EQ(back->ram_size, 10);
  EXPECT_EQ(back->sasi[15], "/images/ディスク.hdf");
  EXPECT_EQ(back->serial_port, "tcp:2323");
  EXPECT_EQ(back->serial_token, "open sesame");
  EXPECT_EQ(back->language, "en");
  EXPECT_EQ(back->audio_device, "Built-in Audio Analog Stereo");
  EXPECT_EQ(back->key_map[0x091], 0x37);
  EXPECT_EQ(back->key_slot[0x5B], 0);
  EXPECT_EQ(back->key_slot[0x01], 0);
  EXPECT_EQ(std::memcmp(back->key_map, s->key_map, sizeof s->key_map), 0);
}

TEST(Settings, ControllerMappingKeepsOlderFilesMeaningAndSurvivesTheFile) {
  TempDir dir;
  // A file from before the directions and key buttons could be mapped: it has a device and one
  // button. The button has to keep its number and the keys that are absent have to take their
  // neutral values.
  std::ofstream(dir.path / "pelkora.ini") << "[SETTING]\nJOYSTICK1_DEV=2\nJOYSTICK1_BTN1=4\n";
  auto s = settings_in(dir.path);
  settings_load(s.get());
  EXPECT_EQ(s->joystick1_btn1, 4);
  for (u32 port = 0; port < 2; ++port)
    for (u32 input = 0; input < 4; ++input)
      EXPECT_EQ(s.get()->*joystick_input_field(port, PortInput(input)), CONTROL_STANDARD);
  for (const auto& port : s->joystick_keys)
    for (i32 code : port) EXPECT_EQ(code, 0);

  Profile custom;
  custom.set_int("SETTING", "JOYSTICK2_LEFT", CONTROL_HAT + 3);
  custom.set_int("SETTING", "JOYSTICK1_BTN2", CONTROL_AXIS + 11);
  // Ports and keys count from 1 in the file and from 0 in the struct, so JOYSTICK2_KEY16 lands in
  // joystick_keys[1][15].
  custom.set_int("SETTING", "JOYSTICK2_KEY16", 0x70);
  custom.set_int("SETTING", "JOYSTICK1_KEY01", 0x80);
  custom.set_int("SETTING", "JOYSTICK1_UP", CONTROL_LAST + 1);
  std::vector<std::string> problems;
  settings_read(s.get(), custom, &problems);
  // 0x80 is no key code and CONTROL_LAST + 1 is one past the last control. Both fall back to their
  // neutral value, and each gives one report.
  EXPECT_EQ(problems.size(), 2u) << "a key code and a control past their ranges";
  EXPECT_EQ(s->joystick_keys[0][0], 0);
  EXPECT_EQ(s->joystick1_up, CONTROL_STANDARD);
  settings_save(s.get());
  auto back = settings_in(dir.path);
  settings_load(back.get());
  EXPECT_EQ(back->joystick2_left, CONTROL_HAT + 3);
  EXPECT_EQ(back->joystick1_btn2, CONTROL_AXIS + 11);
  EXPECT_EQ(back->joystick_keys[1][15], 0x70);
}

TEST(Settings, TheFileHoldsEveryKeyInOrder) {
  TempDir dir;
  auto s = settings_in(dir.path);
  s->sasi[2] = "/hd.hdf";
  settings_save(s.get());
  std::string text = read_text(dir.path / "pelkora.ini");
  // Keys are written as decimal host key numbers: 349 is 0x15D and 16 is 0x10. Unused disk rows
  // are written too, with nothing after the equals sign.
  const char* order[] = {"[SETTING]\r\n", "SCREEN_SIZE=0\r\n", "SCREEN_ASPECT=1\r\n", "ZOOM_IGNORE_CRTC=0\r\n",
                         "HARDWARE_VSYNC=0\r\n", "CPU_CLOCK_IDX=1\r\n", "RAM_SIZE=2\r\n", "VOLUME_ADPCM=0\r\n",
                         "JOYSTICK1_DEV=1\r\n", "JOYKEY2_BTN2=2\r\n", "MOUSE_SPEED=75\r\n", "MIDI_DEVICE_ID=-1\r\n",
                         "TITLE_BAR_INFO=1\r\n", "SASI0=\r\n", "SASI2=/hd.hdf\r\n", "SASI15=\r\n",
                         "SASI_SRAM_UPD=1\r\n", "KEY_61=0\r\n", "KEY_62=349\r\n", "KEY_70=16\r\n", "KEY_0E=220\r\n"};
  size_t at = 0;
  for (const char* line : order) {
    // Each search starts just past the previous hit, so a line that stands too early is not found
    // and fails as if it were missing.
    size_t found = text.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << " missing or out of order";
    at = found + 1;
  }
  EXPECT_EQ(text.find("KEY_70=", text.find("KEY_70=") + 1), std::string::npos) << "KEY_70 is one line";
  EXPECT_EQ(text.find("KEY_1D"), std::string::npos) << "fixed keys are not written";
}

TEST(Settings, SavingKeepsOtherSectionsAndKeys) {
  TempDir dir;
  // FUTURE_KEY is a key the program doesn't know, and [MINE] a section it doesn't use. Both have
  // to survive a save, or a user would lose lines written by hand or by another version.
  std::ofstream(dir.path / "pelkora.ini") << "[MINE]\r\nX=1\r\n[SETTING]\r\nFUTURE_KEY=5\r\nMOUSE_SPEED=10\r\n";
  auto s = settings_in(dir.path);
  settings_load(s.get());
  EXPECT_EQ(s->mouse_speed, 10);
  settings_save(s.get());
  std::string text = read_text(dir.path / "pelkora.ini");
  EXPECT_NE(text.find("[MINE]\r\nX=1\r\n"), std::string::npos);
  EXPECT_NE(text.find("FUTURE_KEY=5\r\n"), std::string::npos);
}

TEST(Settings, ConnectedHardDisksAreThePathsWhoseFilesOpen) {
  TempDir dir;
  std::ofstream(dir.path / "a.hdf") << "x";
  std::ofstream(dir.path / "b.hdf") << "y";
  std::ofstream(dir.path / "pelkora.ini") << "[SETTING]\nSASI0=" << (dir.path / "a.hdf").string()
                                          << "\nSASI1=" << (dir.path / "missing.hdf").string()
                                          << "\nSASI9=" << (dir.path / "b.hdf").string() << "\n";
  auto s = settings_in(dir.path);
  settings_load(s.get());
  // Three rows are filled and the middle file is missing, so the count is 2. The empty rows
  // between 1 and 9 don't end the counting.
  EXPECT_EQ(s->sasi_connected, 2u);
}

TEST(Settings, TheFileLivesInTheUserConfigurationFolderUnlessOneStandsBesideTheProgram) {
  TempDir dir;
  // The environment belongs to the whole process, so what is set here has to be put back at the
  // end of the test or later tests would see it.
  setenv("XDG_CONFIG_HOME", (dir.path / "config").c_str(), 1);
  EXPECT_EQ(settings_file_path(dir.path / "pelkora"), dir.path / "config" / "pelkora" / "pelkora.ini");
  // An empty file is enough: its presence beside the program decides, not its content.
  std::ofstream(dir.path / "pelkora.ini") << "";
  EXPECT_EQ(settings_file_path(dir.path / "pelkora"), dir.path / "pelkora.ini") << "portable use";
  fs::remove(dir.path / "pelkora.ini");
  setenv("XDG_CONFIG_HOME", "relative", 1);
  // HOME has to be read before it is replaced, so that it can be restored below.
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("HOME", (dir.path / "home").c_str(), 1);
  EXPECT_EQ(settings_file_path(dir.path / "pelkora"), dir.path / "home" / ".config" / "pelkora" / "pelkora.ini")
      << "a relative XDG_CONFIG_HOME is ignored";
  setenv("HOME", home.c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
  auto s = settings_in(dir.path);
  s->ini_path = dir.path / "config" / "pelkora" / "pelkora.ini";
  settings_save(s.get());
  EXPECT_TRUE(fs::exists(s->ini_path)) << "the configuration folder is made when it is missing";
}

TEST(Settings, WriteIntChangesOneKeyInTheFile) {
  TempDir dir;
  auto s = settings_in(dir.path);
  settings_save(s.get());
  // The file is saved first, so that there are other keys to lose; MOUSE_SPEED still being 75
  // shows that the rest was kept.
  settings_write_int(s.get(), "FULL_SCREEN", 1);
  Profile p;
  p.load(s->ini_path);
  EXPECT_EQ(p.get_int("SETTING", "FULL_SCREEN", 0), 1);
  EXPECT_EQ(p.get_int("SETTING", "MOUSE_SPEED", 0), 75);
}

TEST(Settings, AboutTextFromTheVersionWithBuiltInLines) {
  VersionInfo v = {"Pelkora", "Sharp X68000 emulator", 1, 2, 3, "Copyright (c) 2026 the Pelkora developers"};
  EXPECT_EQ(settings_about_text(&v),
            "Pelkora\nSharp X68000 emulator\nVersion 1.2.3\nCopyright (c) 2026 the Pelkora developers\n");
  // An empty or null text is replaced by a built-in line, while the numbers are used as they are,
  // giving 0.1.0. Without any version info the number becomes UNKNOWN.
  VersionInfo bare = {"", nullptr, 0, 1, 0, ""};
  EXPECT_EQ(settings_about_text(&bare),
            "Pelkora\nSHARP X68000 emulator\nVersion 0.1.0\nCopyright (C) the Pelkora developers\n");
  EXPECT_EQ(settings_about_text(nullptr),
            "Pelkora\nSHARP X68000 emulator\nVersion UNKNOWN\nCopyright (C) the Pelkora developers\n");
  const std::string own = settings_about_text(program_version());
  EXPECT_EQ(own.rfind("Pelkora\n", 0), 0u);
  // The line breaks on both sides make the whole line match, so 1.2.3 would not be found in a line
  // for 1.2.30.
  EXPECT_NE(own.find("\nVersion " + version_number(program_version()) + "\n"), std::string::npos)
      << "the same version as --version gives";
}

}  // namespace

namespace {

TEST(Settings, BadValuesAreReplacedAndReportedOneLineEach) {
  // Two kinds of fallback appear in the table: amounts such as MOUSE_SPEED go to the nearest end,
  // while choices such as CPU_CLOCK_IDX take their default. Text counts as a number only if all of
  // it is one that fits, so "12x" is not read as 12, and a number of twenty digits is reported as
  // no number, not as out of range.
  const struct {
    const char* line;
    i32 Settings::*field;
    i32 loaded;
    const char* problem;  // nullptr: the value is good
  } cases[] = {
      {"CPU_CLOCK_IDX=2147483647", &Settings::cpu_clock_idx, 1, "CPU_CLOCK_IDX=2147483647 is outside 0..2; 1 is used"},
      {"CPU_CLOCK_IDX=99999999999999999999", &Settings::cpu_clock_idx, 1, "is not a whole number; 1 is used"},
      {"CPU_CLOCK_IDX=2", &Settings::cpu_clock_idx, 2, nullptr},
      {"MOUSE_SPEED=0", &Settings::mouse_speed, 1, "MOUSE_SPEED=0 is outside 1..200; 1 is used"},
      {"MOUSE_SPEED=2147483647", &Settings::mouse_speed, 200, "outside 1..200; 200 is used"},
      {"VOLUME_OPM=-1000", &Settings::volume_opm, -240, "outside -240..100; -240 is used"},
      {"VOLUME_ADPCM=100", &Settings::volume_adpcm, 100, nullptr},
      {"FILTER_ADPCM=3", &Settings::filter_adpcm, 1, "outside 0..2; 1 is used"},
      {"SCREEN_SIZE=fast", &Settings::screen_size, 0, "SCREEN_SIZE=fast is not a whole number; 0 is used"},
      {"TITLE_BAR_INFO=12x", &Settings::title_bar_info, 1, "is not a whole number"},
      {"MIDI_DEVICE_ID=-1", &Settings::midi_device_id, -1, nullptr},
      {"MIDI_DEVICE_ID=-2", &Settings::midi_device_id, -1, "outside -1..255"},
      {"RAM_SIZE=7", &Settings::ram_size, 6, "RAM_SIZE=7 is not an even number of MB; 6 is used"},
      {"RAM_SIZE=100", &Settings::ram_size, 12, "outside 2..12; 12 is used"},
      {"SASI_SRAM_UPD=5", &Settings::sasi_sram_upd, 1, "SASI_SRAM_UPD=5 is outside 0..1"},
  };
  for (const auto& c : cases) {
    Profile p;
    const std::string line = c.line;
    // Splits the line at the equals sign and stores the raw text, so settings_read sees exactly
    // what a file would hold.
    p.set_string("SETTING", line.substr(0, line.find('=')), line.substr(line.find('=') + 1));
    auto s = std::make_unique<Settings>();
    settings_defaults(s.get());
    std::vector<std::string> problems;
    settings_read(s.get(), p, &problems);
    EXPECT_EQ(s.get()->*c.field, c.loaded) << c.line;
    if (!c.problem) {
      EXPECT_TRUE(problems.empty()) << c.line;
      continue;
    }
    // One bad value gives one report, even where it could break two rules. The assertion also
    // guards problems[0] below.
    ASSERT_EQ(problems.size(), 1u) << c.line;
    EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
  }
}

// Tries a number past the table, a negative one, a word and a number too long to hold. None may be
// used as an index into key_map.
TEST(Settings, AKeyEntryThatIsNoHostSlotKeepsTheDefault) {
  for (const char* value : {"9999", "-1", "esc", "99999999999999999999"}) {
    Profile p;
    p.set_string("SETTING", "KEY_01", value);
    auto s = std::make_unique<Settings>();
    settings_defaults(s.get());
    std::vector<std::string> problems;
    settings_read(s.get(), p, &problems);
    EXPECT_EQ(s->key_slot[0x01], 0x01B) << value << ": ESC keeps its key";
    ASSERT_EQ(problems.size(), 1u) << value;
    EXPECT_NE(problems[0].find(std::string("KEY_01=") + value), std::string::npos) << problems[0];
    // Saving afterwards writes the default that is in use, so the bad entry doesn't come back at
    // the next start.
    Profile saved;
    settings_write(s.get(), &saved);
    EXPECT_EQ(saved.get_int("SETTING", "KEY_01", 0), 0x01B) << value;
  }
}

TEST(Settings, ASettingsFileThatCannotBeWrittenSaysWhy) {
  TempDir dir;
  auto s = settings_in(dir.path);
  // A folder with the file's own name makes writing fail whatever rights the test runs with, even
  // for an administrator.
  fs::create_directory(s->ini_path);
  std::string why;
  EXPECT_FALSE(settings_save(s.get(), &why));
  EXPECT_NE(why.find("pelkora.ini"), std::string::npos) << why;
  EXPECT_NE(why.find("folder"), std::string::npos) << why;
  EXPECT_FALSE(settings_write_int(s.get(), "FULL_SCREEN", 1, &why));
  // A failed save must not remove or replace what stands in its place.
  EXPECT_TRUE(fs::is_directory(s->ini_path));
  EXPECT_EQ(unsaved_files_message({}), "");
  const std::string text = unsaved_files_message({why, "cannot write /x/SRAM.DAT: the file is read-only"});
  EXPECT_NE(text.find("保存できませんでした"), std::string::npos);
  EXPECT_NE(text.find(why), std::string::npos);
  EXPECT_NE(text.find("SRAM.DAT"), std::string::npos);
}

// A path holding a line break would become settings of its own at the next start (here one that
// leads the serial line to a victim file): it is not written, the file's old line stays, and
// the failure names the key. A control character found in the file is not used, and said so.
TEST(Settings, ALineBreakInAPathNeverBecomesASettingOfItsOwn) {
  TempDir dir;
  const fs::path victim = dir.path / "victim.txt";
  std::ofstream(victim) << "the user's notes\n";
  auto s = settings_in(dir.path);
  std::ofstream(s->ini_path, std::ios::binary) << "[SETTING]\r\nSASI0=/old.hdf\r\n[Mine]\r\nx=1\r\n";
  settings_init(s.get(), program_version());
  s->sasi[0] = "/tmp/a\nSERIAL_PORT=file:" + victim.string() + "\n.hdf";
  // The length is given because the text holds a zero byte. Without it the string would end after
  // the 8 characters of "/fonts/a", and there would be nothing to refuse.
  s->midi_soundfont = std::string("/fonts/a\0b.sf2", 14);
  s->sasi[1] = "/" + std::string(1000, 'd') + ".hdf";
  std::string why;
  // The save reports failure but is not given up as a whole: the long path in row 1 is written, as
  // the load below shows, and only the refused keys are left out.
  EXPECT_FALSE(settings_save(s.get(), &why));
  EXPECT_NE(why.find("SASI0 holds a line break or another control character; it is not saved"), std::string::npos)
      << why;
  EXPECT_NE(why.find("MIDI_SOUNDFONT holds"), std::string::npos) << why;
  const std::string text = read_text(s->ini_path);
  EXPECT_EQ(text.find("SERIAL_PORT=file:"), std::string::npos) << text;
  EXPECT_NE(text.find("SASI0=/old.hdf\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[Mine]\r\nx=1\r\n"), std::string::npos) << text;

  auto back = settings_in(dir.path);
  std::vector<std::string> problems;
  Profile profile;
  ASSERT_EQ(profile.load(s->ini_path), Profile::Load::read);
  // Reads the result as the next start would. No report may appear, since the refused values did
  // not reach the file and the old SASI0 line is good.
  settings_read(back.get(), profile, &problems);
  EXPECT_TRUE(problems.empty()) << problems.front();
  EXPECT_EQ(back->serial_port, "");
  EXPECT_EQ(back->sasi[0], "/old.hdf");
  EXPECT_EQ(back->sasi[1], s->sasi[1]) << "a long path is kept whole";
  EXPECT_EQ(read_text(victim), "the user's notes\n");

  Profile hostile;
  // The length of 47 carries the text past its zero byte. The single "\r" does not end a line for
  // the parser, so it stays inside the value, where settings_read has to find it.
  hostile.parse(std::string_view("[SETTING]\nSASI2=/a\rb.hdf\nSERIAL_PORT=file:/x\0y\n", 47));
  problems.clear();
  settings_read(back.get(), hostile, &problems);
  EXPECT_EQ(back->sasi[2], "");
  EXPECT_EQ(back->serial_port, "");
  EXPECT_EQ(problems, (std::vector<std::string>{
                          "SASI2 holds a line break or another control character; it is not used",
                          "SERIAL_PORT holds a line break or another control character; it is not used"}));
}

}  // namespace
