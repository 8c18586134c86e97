// pelkora-run as a user runs it: ROM files in a folder, options, files written, the closing line.

#include <png.h>

#include <regex>

#include "core/machine.h"
#include "test_support.h"

namespace {

class RunnerProgram : public TempDir {
 protected:
  void SetUp() override {
    TempDir::SetUp();
    ipl = put("IPLROM.DAT", IPL_SIZE, 0x4E);
    cgrom = put("CGROM.DAT", CGROM_SIZE, 0x11);
  }
  ProgramRun run(const std::string& args) const {
    return run_program(PELKORA_RUN_EXE, "--rom-dir " + quoted(dir) + " " + args);
  }
  fs::path ipl, cgrom;
};

TEST_F(RunnerProgram, RunsAndReportsWhatItDid) {
  const ProgramRun r = run("--frames 30 --clock 10");
  ASSERT_EQ(r.status, 0) << r.output;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.output, m,
                                std::regex(R"(^0\.500 s emulated, (\d+) frames delivered, (\d+) CPU cycles, )"
                                           R"(([0-9.]+) MHz, ([0-9.]+)x real time\n$)")))
      << r.output;
  EXPECT_NEAR(std::stod(m[3]), 10.0, 0.1);
  EXPECT_NEAR(std::stod(m[2]), 5e6, 5e4);
}

TEST_F(RunnerProgram, WritesPicturesAndSound) {
  const ProgramRun r =
      run("--frames 10 --screenshot " + quoted(dir / "end.png") + " --screenshot-at 0:" + quoted(dir / "start.png") +
          " --screenshot-at 5:" + quoted(dir / "mid.png") + " --wav " + quoted(dir / "sound.wav"));
  ASSERT_EQ(r.status, 0) << r.output;
  for (const char* name : {"end.png", "start.png", "mid.png"}) {
    const Bytes png = contents(dir / name);
    ASSERT_GT(png.size(), 24u) << name;
    EXPECT_EQ(png_sig_cmp(png.data(), 0, 8), 0) << name;
    const u32 width = u32(png[16]) << 24 | u32(png[17]) << 16 | u32(png[18]) << 8 | png[19];
    const u32 height = u32(png[20]) << 24 | u32(png[21]) << 16 | u32(png[22]) << 8 | png[23];
    EXPECT_TRUE(width >= 1 && width <= 768 && height >= 1 && height <= 512) << width << "x" << height;
  }
  EXPECT_EQ(fs::file_size(dir / "sound.wav"), 44u + 10 * 800 * 4);
}

TEST_F(RunnerProgram, ExplainsMissingAndShortRoms) {
  fs::remove(ipl);
  ProgramRun r = run("");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("IPLROM.DAT is missing"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("131072"), std::string::npos) << r.output;

  put("IPLROM30.DAT", IPL_SIZE, 0);
  fs::resize_file(cgrom, 4096);
  r = run("");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("CGROM.DAT has 4096 bytes"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("786432"), std::string::npos) << r.output;

  r = run("--cgrom " + quoted(dir / "nothing.dat"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("nothing.dat is missing"), std::string::npos) << r.output;
}

TEST_F(RunnerProgram, RefusesBadInput) {
  const std::pair<std::string, const char*> cases[] = {
      {"--frames ten", "--frames ten"},
      {"--bogus", "unknown option --bogus"},
      {"--hdd disk.hdf", "--hdd: not available"},
  };
  for (const auto& [args, message] : cases) {
    const ProgramRun r = run(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.output.find(message), std::string::npos) << r.output;
  }
  std::ofstream(dir / "keys.txt") << "10 down A\n20 push A\n";
  const ProgramRun r = run("--keys " + quoted(dir / "keys.txt"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("keys.txt:2:"), std::string::npos) << r.output;
  EXPECT_EQ(run("--keys " + quoted(dir / "none.txt")).status, 1);
  EXPECT_EQ(run("--type ü").status, 1);
  const ProgramRun unreadable = run("--frames 1 --fdd0 " + quoted(dir / "none.xdf"));
  EXPECT_EQ(unreadable.status, 1);
  EXPECT_NE(unreadable.output.find("none.xdf: cannot read the file"), std::string::npos) << unreadable.output;
}

TEST_F(RunnerProgram, SavesAStateAndStartsFromIt) {
  ProgramRun r = run("--frames 20 --save-state-at 10:" + quoted(dir / "ten.sav") + " --save-state " +
                     quoted(dir / "end.sav") + " --screenshot " + quoted(dir / "through.png"));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(fs::exists(dir / "end.sav"));
  r = run("--frames 10 --load-state " + quoted(dir / "ten.sav") + " --screenshot " + quoted(dir / "resumed.png"));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(contents(dir / "resumed.png"), contents(dir / "through.png"));

  std::ofstream(dir / "junk.sav") << "no state";
  r = run("--load-state " + quoted(dir / "junk.sav"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("junk.sav: it is damaged"), std::string::npos) << r.output;
  r = run("--load-state " + quoted(dir / "none.sav"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("none.sav: cannot read it"), std::string::npos) << r.output;
  r = run("--frames 2 --save-state-at 3:" + quoted(dir / "late.sav"));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.output.find("the run has only 2 frames"), std::string::npos) << r.output;
}

TEST_F(RunnerProgram, NeverWritesToARomFile) {
  put("IPLROMXV.DAT", IPL_SIZE, 0x22);
  const Bytes before = contents(ipl);
  for (const std::string& args :
       {"--screenshot " + quoted(ipl), "--wav " + quoted(cgrom), "--screenshot-at 1:" + quoted(dir / "IPLROMXV.DAT"),
        "--save-state " + quoted(ipl), "--save-state-at 1:" + quoted(cgrom),
        "--sram " + quoted(cgrom) + " --write-sram"}) {
    const ProgramRun r = run("--frames 2 " + args);
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_NE(r.output.find("will not write"), std::string::npos) << r.output;
  }
  EXPECT_EQ(contents(ipl), before);
  EXPECT_EQ(contents(cgrom), Bytes(CGROM_SIZE, 0x11));
  EXPECT_EQ(contents(dir / "IPLROMXV.DAT"), Bytes(IPL_SIZE, 0x22));
}

TEST_F(RunnerProgram, SramIsReadAndWrittenBackOnlyWhenAsked) {
  const fs::path sram = dir / "SRAM.DAT";
  EXPECT_EQ(run("--frames 1 --sram " + quoted(sram)).status, 1) << "a missing SRAM file without --write-sram";

  ProgramRun r = run("--frames 1 --ram 4 --sram " + quoted(sram) + " --write-sram");
  ASSERT_EQ(r.status, 0) << r.output;
  Bytes written = contents(sram);
  ASSERT_EQ(written.size(), 16384u);
  EXPECT_EQ(Bytes(written.begin(), written.begin() + 12),
            (Bytes{0x82, 'w', '6', '8', '0', '0', '0', 'W', 0x00, 0x40, 0x00, 0x00}));

  written[0x100] = 0x5A;
  put("SRAM.DAT", written);
  r = run("--frames 1 --sram " + quoted(sram));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(contents(sram), written) << "written back without --write-sram";
  r = run("--frames 1 --sram " + quoted(sram) + " --write-sram");
  ASSERT_EQ(r.status, 0) << r.output;
  const Bytes again = contents(sram);
  EXPECT_EQ(again[0x100], 0x5A) << "the file's contents were not loaded";
  EXPECT_EQ(again[9], 0x20) << "the RAM size (2 MB) goes into the SRAM";

  fs::resize_file(sram, 100);
  r = run("--frames 1 --sram " + quoted(sram) + " --write-sram");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("has 100 bytes"), std::string::npos) << r.output;
}

TEST_F(RunnerProgram, HelpNamesWhatIsNotThereYet) {
  const ProgramRun r = run_program(PELKORA_RUN_EXE, "--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("Not available in this build yet: --hdd"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("--fdd0 IMAGE, --fdd1 IMAGE"), std::string::npos) << r.output;
}

}  // namespace
