// m68k-vectors DIR...: runs every single-instruction test file in the folders on the interpreter.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "vectors.h"

using namespace pelkora::m68k::vectors;

namespace {

const char* const USAGE =
    "usage: m68k-vectors [--failures] DIR...\n"
    "Runs every 68000 single-instruction test file in the folders and prints, per file, its tests,\n"
    "state matches and cycle matches, then \"N passed, N failed\" for the final states.\n"
    "  -f, --failures   also list each test that differs, with what differs\n";

}  // namespace

// The status is 0 when every test matches, 1 on a mismatch or input that cannot be loaded, and 2
// when no folder is named.
int main(int argc, char** argv) {
  bool list_failures = false;
  std::vector<std::string> dirs;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      std::fputs(USAGE, stdout);
      return 0;
    }
    // An argument that is no known option counts as a folder, so a mistyped option is reported
    // below as not a folder.
    if (!std::strcmp(argv[i], "--failures") || !std::strcmp(argv[i], "-f")) list_failures = true;
    else dirs.push_back(argv[i]);
  }
  if (dirs.empty()) {
    std::fputs(USAGE, stderr);
    return 2;
  }
  Runner runner;
  long passed = 0, failed = 0, slow = 0;
  // A bad folder or file only sets this flag, so the remaining ones still run and the exit status
  // tells of it at the end.
  bool broken = false;
  for (const std::string& dir : dirs) {
    if (!std::filesystem::is_directory(dir)) {
      std::fprintf(stderr, "m68k-vectors: %s is not a folder\n", dir.c_str());
      broken = true;
      continue;
    }
    for (const std::string& path : list_files(dir)) {
      std::vector<Test> tests;
      std::string error;
      if (!load_file(path, tests, error)) {
        std::fprintf(stderr, "m68k-vectors: %s\n", error.c_str());
        broken = true;
        continue;
      }
      std::string file = std::filesystem::path(path).filename().string();
      long states = 0, cycles = 0;
      std::vector<std::string> notes;
      for (const Test& t : tests) {
        Outcome o = runner.run(t);
        states += o.state_ok;
        cycles += o.cycles_ok;
        // Notes wait until the file's summary line is out. Each piece of diff begins with its own
        // space, so none follows the colon.
        if (list_failures && !(o.state_ok && o.cycles_ok)) notes.push_back("  " + t.name + ":" + o.diff);
      }
      passed += states;
      // One test can count in both: 100 tests with 98 state and 95 cycle matches add 2 to failed
      // and 5 to slow.
      slow += long(tests.size()) - cycles;
      failed += long(tests.size()) - states;
      std::printf("%s: %zu tests, %ld state matches, %ld cycle matches\n", file.c_str(), tests.size(), states, cycles);
      for (const std::string& n : notes) std::printf("%s\n", n.c_str());
    }
  }
  std::printf("%ld passed, %ld failed\n", passed, failed);
  // Cycle mismatches are not in the totals just printed, yet they alone give status 1.
  return broken || failed || slow ? 1 : 0;
}
