// Single-instruction 68000 test vectors: the loader for their binary format and a runner that
// executes one test on the interpreter and compares the final state and the cycle count.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pelkora::m68k::vectors {

struct State {
  uint32_t regs[19];  // d0-d7, a0-a6, usp, ssp, sr, pc (the prefetch address)
  uint32_t prefetch[2];
  std::vector<std::pair<uint32_t, uint16_t>> ram;  // words at even addresses
};

struct Test {
  std::string name;
  State initial;
  State final;
  uint32_t cycles;
};

// Reads a whole file; on failure returns false with a message.
bool load_file(const std::string& path, std::vector<Test>& tests, std::string& error);

struct Outcome {
  bool state_ok;
  bool cycles_ok;
  uint32_t cycles;
  std::string diff;  // what differed, for failure reports
};

// A processor and a clean 16 MB memory reused from test to test.
class Runner {
 public:
  Runner();
  ~Runner();
  Outcome run(const Test& test);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The vector files of a folder, sorted by name.
std::vector<std::string> list_files(const std::string& dir);

}  // namespace pelkora::m68k::vectors
