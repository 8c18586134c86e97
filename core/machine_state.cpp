// The whole machine through a StateStream: every device in a fixed order, then what a load
// rebuilds from what it read.

#include <algorithm>
#include <vector>

#include "machine.h"
#include "render.h"
#include "state.h"
#include "sysport.h"

namespace {

// Everything but the devices that keep their own lists: memory, the board's latches, the
// processor and the picture on the screen.
void board_state(Machine* m, StateStream* stream, bool saving) {
  const u32 driv = fourcc("DRIV");
  FrameBuffer* f = m->frame;
  const StateItem items[] = {
      {driv, fourcc("SRM1"), m->sram, SRAM_SIZE},
      {driv, fourcc("RAM1"), m->ram, RAM_MAX},
      {driv, fourcc("TING"), &m->crtc_timing, sizeof m->crtc_timing},
  };
  state_transfer(stream, saving, items);
  const StateField ppi[] = {{&m->ppi_port_c, 4}, {&m->ppi_control, 4}};
  state_transfer_record(stream, saving, driv, fourcc("PPII"), ppi);
  const StateItem latches[] = {
      {driv, fourcc("FCLR"), &m->crtc_op, sizeof m->crtc_op},
      {driv, fourcc("SYSP"), m->sysport, sizeof m->sysport},
      {driv, fourcc("JOYP"), m->joy_port, sizeof m->joy_port},
  };
  state_transfer(stream, saving, latches);
  const StateField mouse[] = {{&m->mouse_dx, 4}, {&m->mouse_dy, 4}, {&m->mouse_buttons, 4}};
  state_transfer_record(stream, saving, driv, fourcc("MOUS"), mouse);
  const StateItem screen[] = {
      {driv, fourcc("FRMB"), f->pixels, u32(f->alloc_width) * u32(f->alloc_height) * u32(f->bytes_per_pixel)}};
  state_transfer(stream, saving, screen);
  if (saving) return;
  frame_buffer_forget(f);
  m->ppi_port_c &= 0xFF;
  m->ppi_control &= 0xFF;
  for (u32 i = 0; i < 8; ++i) m->sysport[i] &= SYSPORT_KEPT_BITS[i];
  constexpr i32 MOUSE_LIMIT = 65535;
  m->mouse_dx = std::clamp(m->mouse_dx, -MOUSE_LIMIT, MOUSE_LIMIT);
  m->mouse_dy = std::clamp(m->mouse_dy, -MOUSE_LIMIT, MOUSE_LIMIT);
  m->mouse_buttons &= 3;
}

void processor_state(Machine* m, StateStream* stream, bool saving) {
  u8 context[CPU_CONTEXT_SIZE] = {};
  if (saving) cpu_save_context(m->cpu, context);
  const StateItem items[] = {{fourcc("CPU1"), fourcc("CTXT"), context, CPU_CONTEXT_SIZE}};
  state_transfer(stream, saving, items);
  if (!saving && !stream->refused) cpu_load_context(m->cpu, context);
}

void sound_filters_state(Machine* m, StateStream* stream, bool saving) {
  filter_state(m->adpcm_highpass, stream, saving, fourcc("FLT0"));
  filter_state(m->adpcm_lowpass, stream, saving, fourcc("FLT1"));
  filter_state(m->opm_lowpass, stream, saving, fourcc("FLT2"));
}

// One walk for both directions, in the order of the file.
void walk(Machine* m, StateStream* stream, bool saving) {
  render_select_picture(m->composed);
  if (saving) sched_save(m->sched, stream);
  else sched_load(m->sched, stream);
  video_state(m->video, stream, saving);
  ioc_state(m->ioc, stream, saving);
  mfp_state(m->mfp, stream, saving);
  if (saving) dmac_save(m->dmac, stream);
  else dmac_load(m->dmac, stream);
  if (saving) fdc_save(m->fdc, stream);
  else fdc_load(m->fdc, stream);
  if (saving) fdd_save(m->fdd, stream);
  else fdd_load(m->fdd, stream);
  rtc_state(m->rtc, stream, saving);
  scc_state(m->scc, stream, saving);
  midi_state(m->midi, stream, saving);
  sasi_state(m->sasi, stream, saving);
  board_state(m, stream, saving);
  processor_state(m, stream, saving);
  opm_state(m->opm, stream, saving);
  adpcm_state(m->adpcm, stream, saving);
  sound_filters_state(m, stream, saving);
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
  return true;
}
