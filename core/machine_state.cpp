// The whole machine through a StateStream: every device in a fixed order, then what a load
// rebuilds from what it read.

#include <algorithm>
#include <vector>

#include "machine.h"
#include "render.h"
#include "state.h"
#include "sysport.h"

namespace {

// Version 1 kept the CRTC's timing and operation records, the PPI and the mouse as records.
const StateRecord1 BOARD_RECORDS1[] = {
    {fourcc("TING"),
     {piece("LNRT", 4), piece("FRRT", 4), piece("RAST", 4), piece("HSYE", 4), piece("HDSS", 4), piece("HDSE", 4),
      piece("HTOT", 4), piece("VSYE", 4), piece("VDSS", 4), piece("VDSE", 4), piece("VTOT", 4), piece("VPHS", 4),
      piece("RIRQ", 4), piece("VWLF", 4), piece("VWTP", 4), piece("VWRT", 4), piece("VWBT", 4), piece("SCNM", 4),
      piece("TCHG", 4), piece("DWID", 4)}},
    {fourcc("PPII"), {piece("PPIC", 4), piece("PPCT", 4)}},
    {fourcc("FCLR"), {piece("OPLT", 4), gap(4), piece("FAST", 4), piece("RCPY", 4)}},
    {fourcc("MOUS"), {piece("MSDX", 4), piece("MSDY", 4), piece("MSBT", 4)}},
};

// Everything but the devices that keep their own lists: memory, the board's latches and the
// picture on the screen.
void board_state(Machine* m, StateStream* stream, bool saving) {
  FrameBuffer* f = m->frame;
  CrtcTiming& t = m->crtc_timing;
  state_fields(stream, saving, fourcc("DRIV"),
               {field("SRM1", m->sram), field("RAM1", m->ram), field("LNRT", t.line_rate),
                field("FRRT", t.frame_rate), field("RAST", t.raster), field("HSYE", t.hsync_end),
                field("HDSS", t.hdisp_start), field("HDSE", t.hdisp_end), field("HTOT", t.htotal),
                field("VSYE", t.vsync_end), field("VDSS", t.vdisp_start), field("VDSE", t.vdisp_end),
                field("VTOT", t.vtotal), field("VPHS", t.vphase), field("RIRQ", t.raster_irq_line),
                field("VWLF", t.view_left), field("VWTP", t.view_top), field("VWRT", t.view_right),
                field("VWBT", t.view_bottom), field("SCNM", t.scan_mode), field("TCHG", t.timing_changed),
                field("DWID", t.display_widened), field("PPIC", m->ppi_port_c), field("PPCT", m->ppi_control),
                field("OPLT", m->crtc_op.op_latch), field("FAST", m->crtc_op.fast_clear),
                field("RCPY", m->crtc_op.raster_copy_pending), field("SYSP", m->sysport), field("JOYP", m->joy_port),
                field("MSDX", m->mouse_dx), field("MSDY", m->mouse_dy), field("MSBT", m->mouse_buttons),
                field_bytes(fourcc("FRMB"), f->pixels,
                            u32(f->alloc_width) * u32(f->alloc_height) * u32(f->bytes_per_pixel))},
               BOARD_RECORDS1);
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

void sound_filters_state(Machine* m, StateStream* stream, bool saving) {
  filter_state(m->adpcm_highpass, stream, saving, 0);
  filter_state(m->adpcm_lowpass, stream, saving, 1);
  filter_state(m->opm_lowpass, stream, saving, 2);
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
  cpu_state(m->cpu, stream, saving);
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
