// Human68k 3.02 from the maker's freely distributed system disk, on the open boot ROM alone,
// through the runner: it boots to COMMAND.X's prompt with its CONFIG.SYS drivers, DIR lists the
// disk, a program of ours runs from the prompt, and COPY and TYPE work between two floppies. The
// screen is read back as text with the CGROM's glyphs.

#include <cstdlib>
#include <sstream>

#include "system_disk.h"

namespace {

// The prompt is up by frame 1150 (about 19 emulated seconds, the disk's own loading time), by
// when the first lines Human68k printed have scrolled away.
constexpr int PROMPT_FRAME = 1200;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Whether the screen shows `line`; a failure shows the screen.
::testing::AssertionResult has_line(const std::vector<std::string>& lines, const std::string& line) {
  if (std::find(lines.begin(), lines.end(), line) != lines.end()) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure() << "the screen shows no line \"" << line << "\"; it shows:\n";
  for (const std::string& l : lines) failure << "|" << l << "\n";
  return failure;
}

// The last console line (above the function-key line) is the prompt, the cursor after it.
bool prompt(const std::vector<std::string>& lines) {
  return lines.size() >= 2 && lines[lines.size() - 2].rfind("A>", 0) == 0 && lines[lines.size() - 2].size() <= 3;
}

struct Human68k : TempDir {
  fs::path disk_a, disk_b;

  void SetUp() override {
    TempDir::SetUp();
    SKIP_WITHOUT_SYSTEM_DISK();
    disk_a = put("system.xdf", contents(SYSTEM_DISK));
    disk_b = put("second.xdf", contents(SYSTEM_DISK));
  }

  // Runs the mtools command `tool` with `args`; its exit status.
  static int mtools(const std::string& tool, const std::string& args) {
    const fs::path mcopy = MCOPY_EXE;
    const std::string command =
        "MTOOLS_SKIP_CHECK=1 \"" + (mcopy.parent_path() / tool).string() + "\" " + args + " >/dev/null 2>&1";
    return std::system(command.c_str());
  }

  // Boots drive A (and B) and types the key file's lines; the text screen after each of
  // `frames` is returned in order.
  std::vector<std::vector<std::string>> run(const std::string& keys, const std::vector<int>& frames) {
    const fs::path key_file = dir / "keys.txt";
    std::ofstream(key_file) << keys;
    std::string args = "--ipl " + quoted(OPENIPL_FILE) + " --cgrom " + quoted(CGROM_FILE) + " --ram 4 --fdd0 " +
                       quoted(disk_a) + " --fdd1 " + quoted(disk_b) + " --keys " + quoted(key_file) + " --frames " +
                       std::to_string(frames.back());
    for (size_t n = 0; n < frames.size(); ++n)
      args += " --screen-text-at " + std::to_string(frames[n]) + ":" + quoted(dir / ("screen" + std::to_string(n) + ".txt"));
    const ProgramRun r = run_program(PELKORA_RUN_EXE, args);
    EXPECT_EQ(r.status, 0) << r.output;
    std::vector<std::vector<std::string>> screens;
    for (size_t n = 0; n < frames.size(); ++n) {
      const Bytes text = contents(dir / ("screen" + std::to_string(n) + ".txt"));
      screens.push_back(lines_of(std::string(text.begin(), text.end())));
    }
    return screens;
  }

  // A command typed at `frame`, then ENTER once every key (with SHIFT, four changes) is in.
  static std::string command(int frame, const std::string& text) {
    const int enter = frame + 4 * int(text.size()) + 5;
    return std::to_string(frame) + " type " + text + "\n" + std::to_string(enter) + " down ENTER\n" +
           std::to_string(enter + 2) + " up ENTER\n";
  }
};

TEST_F(Human68k, BootsToThePromptWithItsDriversAndDirListsTheDisk) {
  const auto screens = run(command(PROMPT_FRAME, "dir"), {PROMPT_FRAME, PROMPT_FRAME + 300});
  const auto& boot = screens[0];
  EXPECT_TRUE(has_line(boot, "SCSI compatible IOCS for X68000 with SASI port.")) << "SASIIOCS.SYS found SCSI IOCS free";
  EXPECT_TRUE(has_line(boot, "PRINTER DRIVER for X68000 version 1.00"));
  EXPECT_TRUE(has_line(boot, "RS-232C DRIVER for X68000 version 2.02"));
  EXPECT_TRUE(has_line(boot, "Copyright 1987-94 SHARP Corp./ACCESS CO.,LTD.")) << "ASK68K.SYS";
  EXPECT_TRUE(has_line(boot, "X68k FD driver extention version 1.00 Copyright 1993 SHARP/Hudson"));
  EXPECT_TRUE(has_line(boot, "Console/Graphic IOCS Version 1.50 Copyright 1990,91,92,93 SHARP"));
  // Two drivers stay out, for reasons of the disk: no SCSI disk hangs on the SASI port, and
  // OPMDRV3.X is not on it.
  std::vector<std::string> refused;
  for (const std::string& line : boot)
    if (const size_t at = line.find("could not register"); at != std::string::npos)
      refused.push_back(line.substr(line.rfind(' ', at - 2) + 1));
  EXPECT_EQ(refused, (std::vector<std::string>{"\\SXSI\\SCSIHD.SYS could not register", "\\SYS\\OPMDRV3.X could not register"}));
  EXPECT_TRUE(has_line(boot, "Command version 3.00"));
  EXPECT_TRUE(prompt(boot)) << "COMMAND.X's prompt";

  const auto& listing = screens[1];
  for (const char* entry : {"COMMAND            X        28382  14-05-21  18:24:16",
                            "CONFIG             SYS        610  14-05-22  17:18:18",
                            "SYS                    <dir>       14-10-08  15:03:56",
                            "HELLOC             X          128  26-02-19  18:56:46"})
    EXPECT_TRUE(has_line(listing, entry)) << entry;
  EXPECT_TRUE(prompt(listing));
}

TEST_F(Human68k, OurProgramRunsAndCopyAndTypeWorkBetweenTwoFloppies) {
  ASSERT_EQ(mtools("mcopy", "-i " + quoted(disk_a) + " " + quoted(HELLOPK_FILE) + " ::"), 0) << "mcopy from mtools";
  const int copy = PROMPT_FRAME + 120, type = copy + 240;
  const auto screens = run(command(PROMPT_FRAME, "hellopk") + command(copy, "copy autoexec.bat b:copied.bat") +
                               command(type, "type b:copied.bat"),
                           {copy - 10, type - 10, type + 120});
  EXPECT_TRUE(has_line(screens[0], "Pelkora program: printed through DOS"));
  EXPECT_TRUE(has_line(screens[0], "Pelkora program: printed through the IOCS on a 68000"));
  EXPECT_TRUE(has_line(screens[1], "AUTOEXEC          .BAT")) << "COPY names the file";
  EXPECT_TRUE(has_line(screens[1], "         1 selected files were copied"));
  EXPECT_TRUE(has_line(screens[2], "PATH A:\\;A:\\SYS;A:\\BIN;A:\\BASIC2;A:\\ETC;")) << "TYPE shows the copy";
  EXPECT_TRUE(has_line(screens[2], "A:PROGRAM.X"));

  ASSERT_EQ(mtools("mcopy", "-i " + quoted(disk_b) + " ::COPIED.BAT " + quoted(dir / "copied.bat")), 0);
  ASSERT_EQ(mtools("mcopy", "-i " + quoted(disk_a) + " ::AUTOEXEC.BAT " + quoted(dir / "original.bat")), 0);
  EXPECT_EQ(contents(dir / "copied.bat"), contents(dir / "original.bat")) << "the copy on drive B holds the same bytes";
}

}  // namespace
