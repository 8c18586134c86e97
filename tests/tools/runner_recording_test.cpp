// Input recordings: the file read back as written, damaged files refused with the line named, and
// the runner's --record and --replay giving the same pictures and sound, refusing a run whose ROM,
// disk or start differs.

#include "core/machine.h"
#include "host/recording.h"
#include "test_support.h"

namespace {

// A recording with its header filled in and one input each of key, mouse, joystick, insert, eject,
// reset and interrupt. The mismatch test quotes these values in its expected messages, 0x12345678
// as "12345678" for one, so a change here has to be made there too.
Recording sample_recording() {
  Recording r;
  r.ipl_checksum = 0x12345678;
  r.cgrom_checksum = 0x9ABCDEF0;
  r.cpu_clock = 16666667;
  r.ram_mb = 2;
  r.from_state = true;
  r.state_checksum = 0x0BADF00D;
  r.rtc_time = "2026-12-31 00:00:00";
  // Only drive 1 gets a disk; the mismatch test counts on drive 0 being empty. The space in the
  // name shows that a name is read to the end of its line, not to the next blank.
  r.disks[1] = {true, 0xCAFEBABE, "/disks/game disk.xdf"};
  // Frames may repeat, as 3 and 9 do, but may not go down, or the parser would refuse the text.
  // The round-trip test reads inputs 1 and 3 by index, so new inputs belong at the end.
  r.inputs = {{.frame = 0, .kind = InputKind::key, .key = 0x9E},
              {.frame = 3, .kind = InputKind::mouse, .dx = -65535, .dy = 12, .press = 1, .release = 2},
              {.frame = 3, .kind = InputKind::joystick, .line = 0x40, .unit = 1, .down = true},
              {.frame = 7, .kind = InputKind::insert, .unit = 0, .checksum = 0xFFFFFFFF, .name = "new\ndisk.d88"},
              {.frame = 8, .kind = InputKind::eject, .unit = 1},
              {.frame = 9, .kind = InputKind::reset},
              {.frame = 9, .kind = InputKind::interrupt}};
  return r;
}

TEST(Recording, TheFileReadsBackAsWritten) {
  const Recording r = sample_recording();
  Recording back;
  std::string error;
  ASSERT_TRUE(recording_parse(recording_text(r), "rec", back, error)) << error;
  // The texts are compared, not the structures, since writing alters the disk name with a newline
  // in it. Writing the parsed recording once more must change nothing further.
  EXPECT_EQ(recording_text(back), recording_text(r));
  // An empty string means that the two agree. They still differ in the name of input 3 here, so
  // the name of an inserted disk is no reason to refuse a replay.
  EXPECT_EQ(recording_mismatch(r, back, "rec"), "");
  ASSERT_EQ(back.inputs.size(), r.inputs.size());
  // -65535 does not fit in 16 bits, so a narrower field on the way through the text would show
  // here.
  EXPECT_EQ(back.inputs[1].dx, -65535);
  EXPECT_EQ(back.disks[1].name, "/disks/game disk.xdf");
  EXPECT_EQ(back.inputs[3].name, "new?disk.d88") << "a name stays on its line";
  // CBF43926 is the published check value of CRC-32 over the digits 1 to 9. It ties the checksums
  // in recordings to the common CRC-32, so other tools give the same numbers.
  EXPECT_EQ(crc32_of(std::span<const u8>(reinterpret_cast<const u8*>("123456789"), 9)), 0xCBF43926u);
}

TEST(Recording, DamagedFilesAreRefusedWithTheLine) {
  const std::string good = recording_text(sample_recording());
  const std::pair<std::string, const char*> cases[] = {
      {"", "rec is empty"},
      {"WINMSTID\n", "rec:1: not an input recording"},
      {"PELKORA-INPUT 2\n", "rec:1: a recording of another version"},
      {"PELKORA-INPUT 1\nipl 123\n", "rec:2: damaged line"},
      {"PELKORA-INPUT 1\ndisk 2 00000000 a\n", "rec:2: damaged line"},
      {"PELKORA-INPUT 1\ndisk 0 00000000\n", "rec:2: damaged line"},
      {"PELKORA-INPUT 1\n5 key 1E\n4 key 9E\n", "rec:3: the frames go backwards"},
      {"PELKORA-INPUT 1\n5 key 100\n", "rec:2: damaged input line"},
      {"PELKORA-INPUT 1\n5 mouse 1 2 3\n", "rec:2: damaged input line"},
      {"PELKORA-INPUT 1\n5 joystick 2 01 up\n", "rec:2: damaged input line"},
      {"PELKORA-INPUT 1\n5 reset now\n", "rec:2: damaged input line"},
      {"PELKORA-INPUT 1\n5 key 1E\nipl 00000000\n", "rec:3: damaged line"},
      {good.substr(0, good.size() - 4), "damaged input line"},
  };
  for (const auto& [text, message] : cases) {
    Recording r;
    // A mark that no text here sets. It must still stand after the refusal: a failed parse leaves
    // the caller's recording as it was.
    r.ram_mb = 99;
    std::string error;
    EXPECT_FALSE(recording_parse(text, "rec", r, error)) << text;
    EXPECT_NE(error.find(message), std::string::npos) << text << "\n" << error;
    EXPECT_EQ(r.ram_mb, 99u) << "untouched: " << text;
  }
}

TEST(Recording, AMismatchNamesTheFileAndWhatDiffers) {
  const Recording r = sample_recording();
  // Applies one change to a copy of the sample and returns the message for it. The order of the
  // arguments matters: the first recording is the one that was made, the second is this run, so
  // the message gives 12345678 as recorded and 00000001 as this run's.
  const auto changed = [&](auto change) {
    Recording other = r;
    change(other);
    return recording_mismatch(r, other, "rec.txt");
  };
  // Each case changes one thing only, so the expected words can come from nothing else. An emptied
  // rtc_time stands for a clock that shows the host's time.
  const std::pair<std::string, const char*> cases[] = {
      {changed([](Recording& o) { o.ipl_checksum = 1; }), "an IPL ROM of CRC-32 12345678, this run's has 00000001"},
      {changed([](Recording& o) { o.cgrom_checksum = 1; }), "a CGROM of CRC-32 9ABCDEF0"},
      {changed([](Recording& o) { o.cpu_clock = 10000000; }), "a CPU clock of 16666667 Hz"},
      {changed([](Recording& o) { o.ram_mb = 4; }), "2 MB of RAM, this run has 4 MB"},
      {changed([](Recording& o) { o.from_state = false; }), "a start from a state file"},
      {changed([](Recording& o) { o.state_checksum = 1; }), "a state file of CRC-32 0BADF00D"},
      {changed([](Recording& o) { o.rtc_time.clear(); }),
       "the clock started at 2026-12-31 00:00:00, this run's shows the host's time"},
      {changed([](Recording& o) { o.disks[1].checksum = 1; }),
       "the disk /disks/game disk.xdf of CRC-32 CAFEBABE in drive 1"},
      {changed([](Recording& o) { o.disks[0] = {true, 1, "x.xdf"}; }), "no disk in drive 0, this run has x.xdf"},
  };
  for (const auto& [message, expected] : cases) {
    EXPECT_NE(message.find("the input recording rec.txt was made with "), std::string::npos) << message;
    EXPECT_NE(message.find(expected), std::string::npos) << message;
  }
}

// Runs the real runner as a program of its own, with the ROM folder, scripts and results all in
// the test's temporary folder. Tests record a run, replay it and compare the files that both left
// behind.
class RunnerRecording : public TempDir {
 protected:
  void SetUp() override {
    TempDir::SetUp();
    put("CGROM.DAT", CGROM_SIZE, 0);
    put("disk.xdf", 1261568, 0xE5);
    // Same bytes, other name: a replay has to accept this one, as disks are told apart by
    // checksum.
    fs::copy_file(dir / "disk.xdf", dir / "copy.xdf");
    // The scripts end before frame 40, where each run stops. Typing "ab" takes one change per
    // frame, frames 2 to 5, so it is over well before SHIFT goes down at 20.
    put_text("keys.txt", "2 type ab\n20 down SHIFT\n30 up SHIFT\n");
    // The replay test looks for the release at frame 25 in the recording. The moves add up to -50,
    // 30 and not to zero, as the pointer has to end elsewhere than in a run without inputs.
    put_text("mouse.txt", "5 move 40 -20\n12 down left\n18 move -100 40\n25 up left\n30 move 10 10\n");
    put_text("joystick.txt", "4 down 1 up\n9 down 2 a\n14 up 1 up\n");
  }
  void put_text(const std::string& name, const std::string& text) const { put(name, Bytes(text.begin(), text.end())); }
  // The fixed 40 frames give a recording and its replay the same length, without which their
  // pictures and sound could not be compared. CGROM.DAT comes from the folder, the IPL from the
  // path given.
  ProgramRun run(const std::string& ipl, const std::string& args) const {
    return run_program(PELKORA_RUN_EXE, "--rom-dir " + quoted(dir) + " --ipl " + quoted(fs::path(ipl)) +
                                            " --frames 40 " + args);
  }
  // A run's picture and sound under `name`.
  std::string outputs(const std::string& name) const {
    // Begins with a space so that it can be added straight after other arguments.
    return " --screenshot " + quoted(dir / (name + ".png")) + " --wav " + quoted(dir / (name + ".wav"));
  }
  void expect_same(const std::string& a, const std::string& b) const {
    for (const char* ext : {".png", ".wav"}) {
      const Bytes x = contents(dir / (a + ext)), y = contents(dir / (b + ext));
      // Two empty results would count as equal, so the first must hold something. A failed
      // assertion leaves only this helper; the calling test goes on.
      ASSERT_FALSE(x.empty()) << a << ext;
      // Comparing inside EXPECT_TRUE keeps a failure from printing the bytes of both files.
      EXPECT_TRUE(x == y) << a << ext << " and " << b << ext << " differ";
    }
  }
};

TEST_F(RunnerRecording, AReplayGivesTheSameFramesAndSound) {
  const std::string scripts = " --keys " + quoted(dir / "keys.txt") + " --mouse " + quoted(dir / "mouse.txt") +
                              " --joystick " + quoted(dir / "joystick.txt");
  ProgramRun r = run(MOUSE_POINTER_IPL, "--fdd0 " + quoted(dir / "disk.xdf") + scripts + " --record " +
                                            quoted(dir / "rec.txt") + outputs("recorded"));
  ASSERT_EQ(r.status, 0) << r.output;
  const Bytes text = contents(dir / "rec.txt");
  // The four numbers are dx, dy, buttons pressed and buttons released: "25 up left" becomes no
  // movement, no press and release 1. The leading newline keeps a frame such as 125 from matching.
  EXPECT_NE(std::string(text.begin(), text.end()).find("\n25 mouse 0 0 0 1\n"), std::string::npos);
  // Recorded without --rtc, the clock started at the time of the recording, which the replay takes.
  EXPECT_NE(std::string(text.begin(), text.end()).find("\nrtc 20"), std::string::npos);
  // The copy holds the same bytes under another name.
  r = run(MOUSE_POINTER_IPL, "--fdd0 " + quoted(dir / "copy.xdf") + " --replay " + quoted(dir / "rec.txt") +
                                 outputs("replayed"));
  ASSERT_EQ(r.status, 0) << r.output;
  // The replay was given no scripts, so its inputs can have come only from the recording.
  expect_same("recorded", "replayed");
  // A run without inputs as a control. If the scripts had no effect on the picture, the comparison
  // above would pass without proving anything.
  r = run(MOUSE_POINTER_IPL, "--fdd0 " + quoted(dir / "disk.xdf") + outputs("still"));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_FALSE(contents(dir / "still.png") == contents(dir / "recorded.png")) << "the inputs moved the pointer";
}

// A reset in a recording restarts the machine at its frame, so the run ends on another picture.
TEST_F(RunnerRecording, AReplayedResetRestartsTheMachineAtItsFrame) {
  const fs::path rec = dir / "rec.txt";
  ProgramRun r = run(MOUSE_POINTER_IPL, "--mouse " + quoted(dir / "mouse.txt") + " --record " + quoted(rec) +
                                            outputs("recorded"));
  ASSERT_EQ(r.status, 0) << r.output;
  Bytes text = contents(rec);
  // Frame 32 comes after the last mouse line at 30, so the frames still go forwards, and before
  // the end at 40, so the reset takes place within the run.
  const std::string reset = "32 reset\n";
  text.insert(text.end(), reset.begin(), reset.end());
  put("reset.txt", text);
  r = run(MOUSE_POINTER_IPL, "--replay " + quoted(dir / "reset.txt") + outputs("reset"));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_FALSE(contents(dir / "reset.png") == contents(dir / "recorded.png")) << "the reset took the pointer back";
}

TEST_F(RunnerRecording, AReplayFromAStateMatchesTheRecordedRun) {
  ProgramRun r = run(MOUSE_POINTER_IPL, "--save-state " + quoted(dir / "start.state"));
  ASSERT_EQ(r.status, 0) << r.output;
  // The recording keeps the checksum of the state file it started from, so the replay below has to
  // load the same file.
  r = run(MOUSE_POINTER_IPL, "--load-state " + quoted(dir / "start.state") + " --mouse " + quoted(dir / "mouse.txt") +
                                 " --record " + quoted(dir / "rec.txt") + outputs("recorded"));
  ASSERT_EQ(r.status, 0) << r.output;
  r = run(MOUSE_POINTER_IPL, "--load-state " + quoted(dir / "start.state") + " --replay " + quoted(dir / "rec.txt") +
                                 outputs("replayed"));
  ASSERT_EQ(r.status, 0) << r.output;
  expect_same("recorded", "replayed");
  // Without the state the inputs would meet a machine that has just been switched on, so the run
  // is refused.
  r = run(MOUSE_POINTER_IPL, "--replay " + quoted(dir / "rec.txt"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("a start from a state file, this run starts at power-on"), std::string::npos) << r.output;
}

TEST_F(RunnerRecording, AReplayOnAnotherRomOrDiskIsRefusedNamingTheFile) {
  const fs::path rec = dir / "rec.txt";
  ProgramRun r = run(MOUSE_POINTER_IPL, "--fdd0 " + quoted(dir / "disk.xdf") + " --mouse " +
                                            quoted(dir / "mouse.txt") + " --record " + quoted(rec));
  ASSERT_EQ(r.status, 0) << r.output;
  // The start of each refusal, with the full path of the recording; the checks below add what
  // differs.
  const std::string named = "the input recording " + rec.string() + " was made with ";
  r = run(SERIAL_ECHO_IPL, "--fdd0 " + quoted(dir / "disk.xdf") + " --replay " + quoted(rec));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find(named + "an IPL ROM of CRC-32"), std::string::npos) << r.output;
  // As large as disk.xdf but filled with other bytes, so only the checksum can tell them apart.
  put("other.xdf", 1261568, 0x00);
  r = run(MOUSE_POINTER_IPL, "--fdd0 " + quoted(dir / "other.xdf") + " --replay " + quoted(rec));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find(named + "the disk " + (dir / "disk.xdf").string()), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("this run's " + (dir / "other.xdf").string()), std::string::npos) << r.output;
  // An empty drive is refused too, not only a wrong disk.
  r = run(MOUSE_POINTER_IPL, "--replay " + quoted(rec));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find(named + "the disk"), std::string::npos) << r.output;
  // The disk matches here and only the clock differs. Without --rtc a replay takes the recorded
  // start; a different one asked for is refused, not quietly replaced.
  r = run(MOUSE_POINTER_IPL,
          "--fdd0 " + quoted(dir / "disk.xdf") + " --rtc \"1999-01-01 00:00:00\" --replay " + quoted(rec));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find(", this run's starts at 1999-01-01 00:00:00"), std::string::npos) << r.output;
}

TEST_F(RunnerRecording, BadRecordingsAndOutputsAreRefusedCleanly) {
  const fs::path rec = dir / "rec.txt";
  put_text("rec.txt", "PELKORA-INPUT 1\n3 key zz\n");
  ProgramRun r = run(MOUSE_POINTER_IPL, "--replay " + quoted(rec));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("the input recording " + rec.string() + ":2: damaged input line"), std::string::npos)
      << r.output;
  // This text has no ROM checksums either, yet the clock's start is what the message names.
  put_text("rec.txt", "PELKORA-INPUT 1\nrtc tomorrow\n");
  r = run(MOUSE_POINTER_IPL, "--replay " + quoted(rec));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("the clock's start \"tomorrow\" is not a time"), std::string::npos) << r.output;
  r = run(MOUSE_POINTER_IPL, "--replay " + quoted(dir / "missing.txt"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("the input recording " + (dir / "missing.txt").string() + " is missing"), std::string::npos)
      << r.output;
  // Status 2 is for options that do not go together, 1 for files that cannot be used. The
  // recording still has its bad clock start, which gave 1 above, so the options are judged first.
  r = run(MOUSE_POINTER_IPL, "--replay " + quoted(rec) + " --keys " + quoted(dir / "keys.txt"));
  EXPECT_EQ(r.status, 2) << r.output;
  // A disk image given as the recording's name is never replaced.
  const Bytes disk = contents(dir / "disk.xdf");
  // First an image that is in no drive, then the same one in drive 0. The bytes are compared after
  // each run, as the status alone would not show a file already cut short.
  r = run(MOUSE_POINTER_IPL, "--record " + quoted(dir / "disk.xdf"));
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_TRUE(contents(dir / "disk.xdf") == disk);
  r = run(MOUSE_POINTER_IPL, "--fdd0 " + quoted(dir / "disk.xdf") + " --record " + quoted(dir / "disk.xdf"));
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_TRUE(contents(dir / "disk.xdf") == disk);
}

}  // namespace
