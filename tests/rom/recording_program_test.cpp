// Recorded runs of the open ROM with boot disks of ours, replayed: the joystick display
// (tests/rom/iocs_joyshow.S) and the OPM tone and ADPCM sample (tests/rom/iocs_tune.S) come
// again bit for bit.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/tools/test_support.h"

namespace {

// Runs the emulator twice per test, first with given input and --record, then with --replay and
// the file the first run wrote, and demands that the picture, text and sound files match byte for
// byte. The name passed to run keeps the two runs' outputs and floppy copies apart. Before
// replaying, the tests make sure the recorded run showed or played something worth comparing.
struct RecordingProgram : TempDir {
  // A run of the open ROM from a fresh copy of `disk`, its outputs named after `name`.
  ProgramRun run(const char* disk, const std::string& name, const std::string& args) const {
    const fs::path floppy = put(name + ".xdf", contents(disk));
    return run_program(PELKORA_RUN_EXE, "--ipl " + quoted(OPENIPL_FILE) + " --cgrom " + quoted(CGROM_FILE) +
                                            " --fdd0 " + quoted(floppy) + " --screenshot " +
                                            quoted(dir / (name + ".png")) + " --screen-text " +
                                            quoted(dir / (name + ".txt")) + " --wav " + quoted(dir / (name + ".wav")) +
                                            " " + args);
  }
  void expect_same(const std::string& a, const std::string& b) const {
    for (const char* ext : {".png", ".txt", ".wav"}) {
      const Bytes x = contents(dir / (a + ext)), y = contents(dir / (b + ext));
      // Two empty outputs would compare equal, so an empty one has to fail first.
      ASSERT_FALSE(x.empty()) << a << ext;
      EXPECT_TRUE(x == y) << a << ext << " and " << b << ext << " differ";
    }
  }
};

TEST_F(RecordingProgram, AJoystickRunReplaysToTheSameScreen) {
  std::ofstream(dir / "joy.txt") << "20 down 1 up\n20 down 1 a\n20 down 2 right\n60 up 1 up\n70 down 2 b\n";
  std::ofstream(dir / "keys.txt") << "30 type x\n";
  const std::string rec = quoted(dir / "rec.txt");
  ProgramRun r = run(IOCS_JOYSHOW_FILE, "recorded",
                     "--frames 90 --joystick " + quoted(dir / "joy.txt") + " --keys " + quoted(dir / "keys.txt") +
                         " --record " + rec);
  ASSERT_EQ(r.status, 0) << r.output;
  const Bytes screen = contents(dir / "recorded.txt");
  ASSERT_NE(std::string(screen.begin(), screen.end()).find("J1=DF J2=B7"), std::string::npos) << "the lines held";
  // The replay gets neither --joystick nor --keys, so the lines and the typed x can only come from
  // the recording.
  r = run(IOCS_JOYSHOW_FILE, "replayed", "--frames 90 --replay " + rec);
  ASSERT_EQ(r.status, 0) << r.output;
  expect_same("recorded", "replayed");
}

TEST_F(RecordingProgram, TheTuneReplaysToTheSameSound) {
  const std::string rec = quoted(dir / "rec.txt");
  ProgramRun r = run(IOCS_TUNE_FILE, "recorded", "--seconds 2 --type ab --record " + rec);
  ASSERT_EQ(r.status, 0) << r.output;
  const Bytes wav = contents(dir / "recorded.wav");
  bool sound = false;
  // Samples are 16-bit with the low byte first: the bytes 00 FF make 0xFF00, which the cast to
  // short turns into -256, loud enough to pass 200. Silence would replay as silence and prove
  // nothing about the tune.
  for (size_t i = 44; i + 1 < wav.size() && !sound; i += 2) sound = std::abs(short(wav[i] | wav[i + 1] << 8)) > 200;
  ASSERT_TRUE(sound) << "the tune played";
  r = run(IOCS_TUNE_FILE, "replayed", "--seconds 2 --replay " + rec);
  ASSERT_EQ(r.status, 0) << r.output;
  expect_same("recorded", "replayed");
}

}  // namespace
