// The whole machine on any code: the input becomes the low memory, vectors first, the 68000
// starts from it and runs a few frames, and then the state must survive a round trip exactly:
// saved, loaded into a fresh machine and saved again, the two files are the same bytes.
//
// Input: a frame count byte (1 to 3 frames), then up to 64 KB for memory from address 0 (the
// initial stack pointer and program counter are its first eight bytes).

#include <ctime>
#include <memory>
#include <vector>

#include "core/machine.h"
#include "host/save_state.h"

namespace {

constexpr size_t MEMORY_MAX = 65536;

struct MachineDeleter {
  void operator()(Machine* m) const { machine_destroy(m); }
};
using MachinePtr = std::unique_ptr<Machine, MachineDeleter>;

MachinePtr fresh_machine() {
  static const std::vector<u8> ipl(IPL_SIZE, 0), cgrom(CGROM_SIZE, 0);
  return MachinePtr(machine_create(ipl.data(), cgrom.data()));
}

// The clock stands still, so that the two machines see one time.
void fixed_time(void*, std::tm* out) {
  *out = {};
  out->tm_year = 93;
  out->tm_mday = 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
  if (size < 9) return 0;
  const u32 frames = 1 + data[0] % 3;
  ++data;
  --size;
  MachinePtr m = fresh_machine();
  m->rtc_clock = {fixed_time, nullptr};
  machine_reset(m.get());
  for (size_t i = 0; i < size && i < MEMORY_MAX; ++i) bus_write8(m->bus, u32(i), data[i]);
  cpu_reset(m->cpu);
  for (u32 f = 0; f < frames; ++f) {
    machine_set_frame_wanted(m.get(), f + 1 == frames);
    machine_run_frame(m.get(), FRAME_SECONDS);
  }
  const StateDiskPaths none;
  const std::vector<u8> saved = state_save_bytes(m.get(), none);
  MachinePtr again = fresh_machine();
  again->rtc_clock = {fixed_time, nullptr};
  StateDiskPaths paths;
  if (state_load_bytes(again.get(), saved, &paths).result != StateResult::done) __builtin_trap();
  if (state_save_bytes(again.get(), none) != saved) __builtin_trap();
  return 0;
}
