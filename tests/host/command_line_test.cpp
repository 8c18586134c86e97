/*
 * Checks how an argument list becomes a CommandLine, how that is laid over an Application, and how
 * the interface language is picked. Parsing reports a mistake in the error field instead of
 * stopping, so a test can read the fields of one result side by side. Applying is a separate step
 * that stores the values in the settings and the core. The language choice takes the parsed line,
 * the setting and the system's locale as plain arguments.
 */
#include "host/command_line.h"

#include <gtest/gtest.h>

#include <memory>

#include "host/core.h"

namespace {

// Each row gives the arguments and the fields expected from them. A bare -- ends the options, so
// -odd.xdf after it is an image, while -x without it is an error. A third image is refused, but
// the first two stay in their places.
TEST(CommandLine, ImagesOptionsAndMistakes) {
  struct Case {
    std::vector<std::string> args;
    std::string image0, image1, language, error;
    bool help, version;
  } cases[] = {
      {{}, "", "", "", "", false, false},
      {{"a.xdf"}, "a.xdf", "", "", "", false, false},
      {{"a.xdf", "b.dim"}, "a.xdf", "b.dim", "", "", false, false},
      {{"--lang", "en", "a.xdf"}, "a.xdf", "", "en", "", false, false},
      {{"--lang=ja"}, "", "", "ja", "", false, false},
      {{"--lang", "fr"}, "", "", "", "--lang takes ja or en", false, false},
      {{"--lang"}, "", "", "", "--lang takes ja or en", false, false},
      {{"--help"}, "", "", "", "", true, false},
      {{"--version"}, "", "", "", "", false, true},
      {{"--", "-odd.xdf"}, "-odd.xdf", "", "", "", false, false},
      {{"-x"}, "", "", "", "unknown option -x", false, false},
      {{"a", "b", "c"}, "a", "b", "", "at most two disk images: c", false, false},
  };
  for (const Case& c : cases) {
    const CommandLine line = parse_command_line(c.args);
    const std::string what = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(line.images[0].string(), c.image0) << what;
    EXPECT_EQ(line.images[1].string(), c.image1) << what;
    EXPECT_EQ(line.language, c.language) << what;
    EXPECT_EQ(line.error, c.error) << what;
    EXPECT_EQ(line.help, c.help) << what;
    EXPECT_EQ(line.version, c.version) << what;
  }
}

// As a file manager passes a double-clicked image: a hard disk's name goes to --hdd.
TEST(CommandLine, AHardDiskImageAmongTheImagesIsTakenAsTheHardDisk) {
  // The extension counts in capitals too. System.HDF takes the empty hard disk place and leaves no
  // gap among the images, so other.hdf becomes the second image.
  const CommandLine line = parse_command_line({"game.xdf", "System.HDF", "other.hdf"});
  EXPECT_EQ(line.hdd, "System.HDF");
  EXPECT_EQ(line.images[0], "game.xdf");
  EXPECT_EQ(line.images[1], "other.hdf") << "one hard disk; the next is just a name";
  EXPECT_EQ(parse_command_line({"--hdd", "a.hdf", "b.hdf"}).hdd, "a.hdf") << "the option's first";
  EXPECT_EQ(parse_command_line({".hdf"}).images[0], ".hdf") << "no name before the extension";
}

TEST(CommandLine, TheRunsFilesAndFullScreenReachTheProgram) {
  const CommandLine line = parse_command_line({"--fullscreen", "--load-state", "s.sav", "--hdd", "/disks/a.hdf",
                                               "--config", "/etc/p.ini", "--rom-dir", "roms", "game.xdf"});
  ASSERT_EQ(line.error, "");
  EXPECT_TRUE(line.full_screen);
  EXPECT_EQ(line.images[0], "game.xdf");
  auto app = std::make_unique<Application>();
  // Relative names are resolved against the current folder here: s.sav and roms come out absolute,
  // while /disks/a.hdf and /etc/p.ini go through as given.
  apply_command_line(app.get(), line);
  EXPECT_TRUE(app->start_full_screen);
  EXPECT_EQ(app->start_state, std::filesystem::absolute("s.sav"));
  EXPECT_EQ(app->core.hdd_override, "/disks/a.hdf");
  EXPECT_EQ(app->settings.ini_path, "/etc/p.ini");
  EXPECT_EQ(app->core.directory, std::filesystem::absolute("roms"));
  apply_command_line(app.get(), parse_command_line({"--symbols", "prog.elf"}));
  EXPECT_EQ(app->core.symbols_file, std::filesystem::absolute("prog.elf").string());
  // With nothing after it, each of these options is an error and not an empty path.
  for (const char* option : {"--load-state", "--hdd", "--config", "--rom-dir", "--symbols"})
    EXPECT_EQ(parse_command_line({option}).error, std::string(option) + " needs a value");
}

// The order is command line, setting, locale. A setting that is neither ja nor en is passed over:
// de with ja_JP gives ja.
TEST(CommandLine, TheLanguageIsTheCommandLinesTheSettingsOrTheSystems) {
  CommandLine line;
  EXPECT_EQ(choose_language(line, "", "ja_JP"), "ja");
  EXPECT_EQ(choose_language(line, "", "en_GB"), "en");
  EXPECT_EQ(choose_language(line, "", "C"), "en") << "English unless the locale is Japanese";
  EXPECT_EQ(choose_language(line, "en", "ja_JP"), "en") << "the setting wins over the system";
  EXPECT_EQ(choose_language(line, "ja", "de_DE"), "ja");
  EXPECT_EQ(choose_language(line, "de", "ja_JP"), "ja");
  line.language = "ja";
  EXPECT_EQ(choose_language(line, "en", "en_US"), "ja") << "the command line wins";
}

}  // namespace
