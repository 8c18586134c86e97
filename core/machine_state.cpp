// The whole machine through a StateStream: every part in the order of the machine's parts, then
// what a load rebuilds from what it read.

#include <cstring>
#include <vector>

#include "machine.h"
#include "state.h"

namespace {

// One walk for both directions.
void walk(Machine* m, StateStream* stream, bool saving) {
  machine_state_parts(m, stream, saving);
  if (!saving) frame_buffer_fit(m->frame, m->video);
}

// A Machine of the same ROMs on which a load can be tried without touching the real one.
Machine* scratch_machine(Machine* m) {
  std::vector<u8> ipl(IPL_SIZE), cgrom(CGROM_SIZE);
  for (u32 i = 0; i < IPL_SIZE; ++i) ipl[i] = machine_ipl_image(m)[i ^ 1];
  for (u32 i = 0; i < CGROM_SIZE; ++i) cgrom[i] = machine_cgrom_image(m)[i ^ 1];
  return machine_create(ipl.data(), cgrom.data());
}

}  // namespace

void machine_save_state(Machine* m, StateStream* stream) { walk(m, stream, true); }

bool machine_load_state(Machine* m, StateStream* stream) {
  Machine* trial = scratch_machine(m);
  if (!trial) {
    state_refuse(stream, fourcc("DRIV"), fourcc("RAM1"));
    return false;
  }
  walk(trial, stream, false);
  machine_destroy(trial);
  if (stream->refused) return false;
  // The disks in the drives leave as at an eject, so that changes not yet written back reach
  // their files before the state's images take their place.
  fdd_eject(m->fdd, 0);
  fdd_eject(m->fdd, 1);
  walk(m, stream, false);
  // Main memory changed outside the bus: every page counts as written for the next snapshot.
  std::memset(m->bus->written, 1, sizeof m->bus->written);
  return true;
}
