// The runner's traces: instructions with names from the program's ELF file and the registers
// they changed, only where and when asked; exceptions alone; and the bus accesses to a device.

#include <regex>
#include <sstream>

#include "options.h"
#include "test_support.h"

namespace {

// Runs the runner as a separate program on small ROM images and checks the text files its trace
// options write. Each test gets its own temporary folder, which serves as the ROM folder and
// receives the logs. A test starts the program, checks its exit status, then reads a log back line
// by line and compares it with exact text or a pattern. The last test also calls the option parser
// directly.
class RunnerTrace : public TempDir {
 protected:
  void SetUp() override {
    // This must come first, since it creates the folder that put() writes into.
    TempDir::SetUp();
    put("CGROM.DAT", 786432, 0);
  }
  ProgramRun run(const std::string& ipl, const std::string& args) const {
    // Only the ROM folder and IPL paths are quoted here; args reaches the shell as is, so callers
    // quote their own paths.
    return run_program(PELKORA_RUN_EXE, "--rom-dir " + quoted(dir) + " --ipl " + quoted(fs::path(ipl)) + " " + args);
  }
  // A file that cannot be opened yields an empty vector, which the callers' size or count checks
  // then catch.
  std::vector<std::string> lines(const std::string& name) const {
    std::ifstream in(dir / name);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
};

TEST_F(RunnerTrace, InstructionsShowNamesAndTheRegistersTheyChanged) {
  // Three frames run but only frame 0 is traced, so a line from frame 1 or 2 would expose a broken
  // filter.
  const ProgramRun r = run(GDB_TARGET_IPL, "--frames 3 --trace-frames 0-0 --trace-range ff0000-ff004d --symbols " +
                                               quoted(fs::path(GDB_TARGET_ELF)) + " --trace " + quoted(dir / "t.log"));
  ASSERT_EQ(r.status, 0) << r.output;
  const std::vector<std::string> trace = lines("t.log");
  ASSERT_GT(trace.size(), 20u);
  EXPECT_EQ(trace[0], "0 ff0008 <bump+0>  4e56 0000                 link.w %a6,#0  => a6=00007ff4 a7=00007ff4");
  // Symbol offsets are decimal: ff0008 + 10 = ff0012.
  EXPECT_EQ(trace[2], "0 ff0012 <bump+10>  5280                      addq.l #1,%d0  => d0=00000001 sr=2700");
  for (const std::string& line : trace) {
    EXPECT_EQ(line.rfind("0 ff00", 0), 0u) << "frame 0 and the range only: " << line;
    EXPECT_EQ(line.find("<start"), std::string::npos) << line;
  }
  EXPECT_NE(std::find_if(trace.begin(), trace.end(),
                         [](const std::string& l) { return l.find("<add_up+36>  63ea") != l.npos; }),
            trace.end());
}

TEST_F(RunnerTrace, TheDevicesAccesses) {
  const ProgramRun r = run(SERIAL_ECHO_IPL, "--frames 20 --log-io " + quoted(dir / "io.log") + " e98000-e99fff");
  ASSERT_EQ(r.status, 0) << r.output;
  const std::vector<std::string> io = lines("io.log");
  ASSERT_GT(io.size(), 2u);
  const std::regex access(R"(\d+\.\d{9} e9800[0-7] [bw] [RW] [0-9a-f]{2} [0-9a-f]{6})");
  // Starts at 1 because the first line is not held to the access pattern.
  for (size_t i = 1; i < io.size(); ++i) EXPECT_TRUE(std::regex_match(io[i], access)) << io[i];
  EXPECT_NE(std::find_if(io.begin(), io.end(), [](const std::string& l) { return l.find(" W ") != l.npos; }), io.end());
}

// The open boot ROM probes for boards with bus errors and runs on the MFP's interrupts.
TEST_F(RunnerTrace, ExceptionsAndInterruptsAlone) {
  if (!*OPENIPL_FILE) GTEST_SKIP() << "the open boot ROM was not built";
  // A copy, since the boot disk writes a sector of itself.
  fs::copy_file(BOOTDISK_FILE, dir / "boot.xdf");
  const ProgramRun r = run(OPENIPL_FILE, "--frames 120 --fdd0 " + quoted(dir / "boot.xdf") +
                                             " --trace-exceptions --trace " + quoted(dir / "e.log"));
  ASSERT_EQ(r.status, 0) << r.output;
  std::map<u32, int> vectors;
  const std::regex taken(R"(\d+ [0-9a-f]{6} exception (\d+), sr=[0-9a-f]{4} a7=[0-9a-f]{8})");
  for (const std::string& line : lines("e.log")) {
    std::smatch m;
    // The whole line must match, so a single instruction line in the log fails the test.
    ASSERT_TRUE(std::regex_match(line, m, taken)) << line;
    ++vectors[u32(std::stoul(m[1]))];
  }
  EXPECT_GT(vectors[2], 0) << "a bus error";
  // The lookup of vectors[2] above inserts that key even when absent, so a size over 2 means at
  // least two other vectors.
  EXPECT_GT(vectors.size(), 2u) << "and interrupts";
}

TEST_F(RunnerTrace, BadTraceOptionsAreRefused) {
  RunnerOptions o;
  std::string error;
  EXPECT_FALSE(runner_parse_options({"--trace-range", "ff0000"}, o, error));
  EXPECT_FALSE(runner_parse_options({"--trace-range", "2000-1000"}, o, error));
  EXPECT_FALSE(runner_parse_options({"--log-io", "f.log", "e80000"}, o, error));
  EXPECT_FALSE(runner_parse_options({"--trace", "t.log", "--gdb", "0"}, o, error));
  // The zero-filled CGROM.DAT exists but lacks the ELF signature, so the refusal comes from its
  // contents.
  const ProgramRun r = run(GDB_TARGET_IPL, "--frames 1 --symbols " + quoted(dir / "CGROM.DAT"));
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.output.find("is no ELF file"), std::string::npos) << r.output;
}

}  // namespace
