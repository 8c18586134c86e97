// Human68k installed on a new 40 MB SASI hard disk with its own FORMAT.X, on the open boot ROM
// alone, through the runner: the system floppy boots, FORMAT.X initialises the disk, makes a
// partition and copies the system files onto it; then the machine, with no floppy in, boots
// Human68k from the hard disk to COMMAND.X's prompt, and DIR lists the partition.
//
// The partition is 2 MB: FORMAT.X reads a partition through 1 KB at a time to check it, which
// would take minutes of emulated time for the whole disk.

#include <cstdlib>
#include <sstream>

#include "system_disk.h"

namespace {

// Whether a line of the screen holds `text`; a failure shows the screen.
::testing::AssertionResult shows(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& l : lines)
    if (l.find(text) != std::string::npos) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure() << "the screen shows no \"" << text << "\"; it shows:\n";
  for (const std::string& l : lines) failure << "|" << l << "\n";
  return failure;
}

// A key pressed at `frame` and let go two frames later.
std::string press(int frame, const std::string& key) {
  return std::to_string(frame) + " down " + key + "\n" + std::to_string(frame + 2) + " up " + key + "\n";
}

// FORMAT.X's menus, driven as a user does: Hard Disk; Initialize for 40 MB (the third size), yes;
// Create, a size of 2 MB, system files copied (the default), Start, yes.
std::string install_keys() {
  std::string keys = "1200 type format\n" + press(1230, "ENTER");
  keys += press(1410, "DOWN") + press(1430, "ENTER");
  keys += press(1500, "ENTER") + press(1550, "DOWN") + press(1560, "DOWN") + press(1580, "ENTER") + press(1620, "Y");
  keys += press(1900, "UP") + press(1910, "UP") + press(1920, "UP") + press(1940, "ENTER");
  keys += press(1990, "ENTER") + "2010 type 2\n" + press(2030, "ENTER");
  keys += press(2060, "DOWN") + press(2070, "DOWN") + press(2080, "DOWN") + press(2100, "ENTER") + press(2150, "Y");
  return keys;
}

constexpr int INSTALLED_FRAME = 4200;
constexpr int HDD_PROMPT_FRAME = 700;

struct HddInstall : TempDir {
  fs::path floppy, hard_disk;

  void SetUp() override {
    TempDir::SetUp();
    SKIP_WITHOUT_SYSTEM_DISK();
    floppy = put("system.xdf", contents(SYSTEM_DISK));
    hard_disk = dir / "hd.hdf";
  }

  static std::vector<std::string> screen_lines(const fs::path& file) {
    const std::vector<unsigned char> text = contents(file);
    std::vector<std::string> lines;
    std::istringstream in(std::string(text.begin(), text.end()));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  ProgramRun run(const std::string& disks, const std::string& keys, int frames, const fs::path& screen) {
    const fs::path key_file = dir / "keys.txt";
    std::ofstream(key_file) << keys;
    return run_program(PELKORA_RUN_EXE, "--ipl " + quoted(OPENIPL_FILE) + " --cgrom " + quoted(CGROM_FILE) +
                                            " --ram 4 --clock 24 " + disks + " --keys " + quoted(key_file) +
                                            " --frames " + std::to_string(frames) + " --screen-text " +
                                            quoted(screen));
  }
};

TEST_F(HddInstall, FormatCopiesTheSystemAndTheHardDiskBootsToThePrompt) {
  const ProgramRun created = run_program(PELKORA_RUN_EXE, "--create-hdd 40 " + quoted(hard_disk));
  ASSERT_EQ(created.status, 0) << created.output;

  const fs::path formatted = dir / "formatted.txt";
  const ProgramRun install =
      run("--fdd0 " + quoted(floppy) + " --hdd " + quoted(hard_disk), install_keys(), INSTALLED_FRAME, formatted);
  ASSERT_EQ(install.status, 0) << install.output;
  const auto format_screen = screen_lines(formatted);
  EXPECT_TRUE(shows(format_screen, "Device Capacity           40MByte(s)"));
  EXPECT_TRUE(shows(format_screen, "( 1)Auto.   :Human68k      2MByte(s)")) << "the partition, bootable";
  EXPECT_TRUE(shows(format_screen, "Free Space                38MByte(s)"));

  const fs::path booted = dir / "booted.txt";
  const ProgramRun boot = run("--hdd " + quoted(hard_disk),
                              std::to_string(HDD_PROMPT_FRAME) + " type dir\n" + press(HDD_PROMPT_FRAME + 20, "ENTER"),
                              HDD_PROMPT_FRAME + 200, booted);
  ASSERT_EQ(boot.status, 0) << boot.output;
  const auto boot_screen = screen_lines(booted);
  EXPECT_TRUE(shows(boot_screen, "Copyright 1987,88,89,90,91,92,93 SHARP/Hudson")) << "HUMAN.SYS";
  EXPECT_TRUE(shows(boot_screen, "Command version 3.00"));
  EXPECT_TRUE(shows(boot_screen, "A>dir"));
  EXPECT_TRUE(shows(boot_screen, "COMMAND            X        28382  14-05-21  18:24:16")) << "DIR lists the copy";
  const auto listed = std::find_if(boot_screen.begin(), boot_screen.end(),
                                   [](const std::string& l) { return l.rfind("COMMAND ", 0) == 0; });
  EXPECT_TRUE(std::any_of(listed, boot_screen.end(), [](const std::string& l) { return l.rfind("A>", 0) == 0; }))
      << "the prompt again after DIR";
}

}  // namespace
