// Fuzz target of the state reader: any bytes are offered to the host's state loader on one
// machine built at the start. A refused input must leave the machine and the paths as they were;
// an accepted one must run a frame and then save a state that loads again. Nothing may crash,
// hang or read outside what it was given.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/machine.h"
#include "host/save_state.h"
#include "tests/support/program_ipl.h"

namespace {

// The processor idles in a BRA.S to itself.
Machine* fuzz_machine() {
  const std::vector<u8> ipl = program_ipl({0x60, 0xFE}), cgrom(CGROM_SIZE, 0x00);
  return machine_create(ipl.data(), cgrom.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Machine* const machine = fuzz_machine();
  if (!machine) return 0;
  const StateDiskPaths no_paths;
  // The machine's own state as it stands, to tell that a refused input changed nothing.
  static std::vector<u8> current = state_save_bytes(machine, no_paths);
  const std::vector<u8> bytes(data, data + size);
  StateDiskPaths paths;
  if (state_load_bytes(machine, bytes, &paths).result != StateResult::done) {
    if (!paths.drive[0].empty() || !paths.drive[1].empty() || state_save_bytes(machine, no_paths) != current)
      __builtin_trap();
    return 0;
  }
  machine_run_frame(machine, 1.0 / 60);
  current = state_save_bytes(machine, no_paths);
  StateDiskPaths again;
  if (state_load_bytes(machine, current, &again).result != StateResult::done) __builtin_trap();
  return 0;
}
