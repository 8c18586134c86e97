// The runner's --joystick through the open ROM's _JOYGET: a boot disk of ours shows both ports
// (tests/rom/iocs_joyshow.S) while the script holds and lets go of lines.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/tools/test_support.h"

namespace {

// Runs the emulator once for 90 frames with a script of joystick lines and reads the port values
// off three text dumps, taken at frame 15, at frame 50 and at the end, so that the script's events
// fall between them.
struct JoystickProgram : TempDir {};

std::string line_20(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  // Rows count from 0, so 21 reads leave row 20 in the string; the 11 characters kept are the
  // length of J1=FF J2=FF.
  for (int n = 0; n <= 20 && std::getline(in, line); ++n) continue;
  return line.substr(0, 11);
}

TEST_F(JoystickProgram, ScriptedLinesReachJoyget) {
  const fs::path floppy = put("joy.xdf", contents(IOCS_JOYSHOW_FILE));
  const fs::path script = dir / "joy.txt";
  std::ofstream(script) << "20 down 1 up\n20 down 1 a\n20 down 2 right  # both at once\n60 up 1 up\n70 down 2 b\n";
  const ProgramRun r = run_program(
      PELKORA_RUN_EXE, "--ipl " + quoted(OPENIPL_FILE) + " --cgrom " + quoted(CGROM_FILE) + " --frames 90 --fdd0 " +
                           quoted(floppy) + " --joystick " + quoted(script) + " --screen-text-at 15:" +
                           quoted(dir / "before.txt") + " --screen-text-at 50:" + quoted(dir / "held.txt") +
                           " --screen-text " + quoted(dir / "end.txt"));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(line_20(dir / "before.txt"), "J1=FF J2=FF") << "nothing held";
  // A held line reads as 0: up clears bit 0 and A bit 5, so FF becomes DE, while right clears bit
  // 3 and gives F7.
  EXPECT_EQ(line_20(dir / "held.txt"), "J1=DE J2=F7") << "up and A on port 1, right on port 2";
  EXPECT_EQ(line_20(dir / "end.txt"), "J1=DF J2=B7") << "up let go, B held on port 2";
}

}  // namespace
