// The runner's joystick script: lines parsed into port lines held and let go, in frame order, and
// what a bad line or a missing file is told.

#include "core/machine.h"
#include "joystick.h"
#include "test_support.h"

namespace {

// Parses short joystick scripts from strings, applies the changes to a Ppi by hand, and lastly
// runs the runner itself with a script that is not there. A script line gives frame, down or up,
// port and line name, so "1 down 1 up" presses the direction up on port 1.
TEST(RunnerJoystick, LinesAreHeldAndLetGoOnTheirPort) {
  std::vector<JoystickChange> changes;
  std::string error;
  ASSERT_TRUE(joystick_parse("3 up 1 a\n1 down 1 up\n1 down 1 a  # fire\n2 down 2 right\n2 down 2 b\n", "j",
                             changes, error))
      << error;
  ASSERT_EQ(changes.size(), 5u);
  EXPECT_EQ(changes[0].frame, 1u) << "frame order";
  Ppi ppi{};
  ppi.joystick[0] = ppi.joystick[1] = 0xFF;
  for (const JoystickChange& c : changes)
    if (c.frame < 3) joystick_apply(&ppi, c);
  // Held lines read 0: 0xFF without bit 0 (up) and bit 5 (A) is 0xDE, and port 2 loses bits 3 and
  // 6, giving 0xB7. The release in frame 3, kept out of the loop, sets bit 5 again: 0xFE.
  EXPECT_EQ(ppi.joystick[0], 0xDE) << "up and A held on port 1";
  EXPECT_EQ(ppi.joystick[1], 0xB7) << "right and B held on port 2";
  joystick_apply(&ppi, changes[4]);
  EXPECT_EQ(ppi.joystick[0], 0xFE) << "A let go";
}

TEST(RunnerJoystick, BadLinesAreRefusedWithTheirReason) {
  const std::pair<const char*, const char*> cases[] = {
      {"1 press 1 a\n", "expected down or up"},
      {"1 down 3 a\n", "the port is 1 or 2"},
      {"1 down 1 c\n", "expected up, down, left, right, a or b"},
      {"1 down 1 a b\n", "unexpected \"b\""},
      {"x down 1 a\n", "j"},
  };
  for (const auto& [text, message] : cases) {
    std::vector<JoystickChange> changes;
    std::string error;
    EXPECT_FALSE(joystick_parse(text, "j", changes, error)) << text;
    EXPECT_NE(error.find(message), std::string::npos) << text << error;
    EXPECT_TRUE(changes.empty()) << text;
  }
}

class RunnerJoystickFile : public TempDir {};

TEST_F(RunnerJoystickFile, AMissingFileIsNamed) {
  // Both ROM images are supplied so that the joystick file is all that is missing.
  put("CGROM.DAT", CGROM_SIZE, 0);
  put("IPLROM.DAT", IPL_SIZE, 0);
  const ProgramRun r = run_program(PELKORA_RUN_EXE, "--rom-dir " + quoted(dir) + " --frames 1 --joystick " +
                                                        quoted(dir / "missing.txt"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("the joystick file " + (dir / "missing.txt").string() + " is missing"), std::string::npos)
      << r.output;
}

}  // namespace
