/*
 * Builds an X68000 from parts, connects them and runs it a frame at a time. The PARTS table gives
 * the order in which parts are made, reset, saved and loaded, and its reverse is the order in
 * which they are let go. Once all parts exist, wire hands the devices their callbacks and
 * machine_map_io hands the bus its address ranges. While the scheduler runs a frame, control comes
 * back here through those callbacks and handlers: interrupt acknowledges, DMA requests, bus errors
 * and SRAM accesses.
 */
#include "machine.h"

#include <algorithm>
#include <cstring>

#include "ppi.h"
#include "render.h"
#include "sysport.h"

namespace {

constexpr u8 DEFAULT_SRAM[128] = {
    0x82, 0x77, 0x36, 0x38, 0x30, 0x30, 0x30, 0x57, 0x00, 0x20, 0x00, 0x00, 0x00, 0xBF, 0xFF, 0xFC,
    0x00, 0xED, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x4E, 0x07, 0x00, 0x10, 0x00, 0x00,
    0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x07, 0x00, 0x0E, 0x00, 0x0D, 0x00, 0x00, 0x00, 0x00, 0x00,
    0xF8, 0x3E, 0xFF, 0xC0, 0xFF, 0xFE, 0xDE, 0x6C, 0x40, 0x22, 0x03, 0x02, 0x00, 0x08, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xDC, 0x00, 0x04, 0x00, 0x01, 0x01,
    0x00, 0x00, 0x00, 0x20, 0x00, 0x09, 0xF9, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x56,
    0x0F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

constexpr u16 CRTC_RESET[24] = {0x0089, 0x000E, 0x001C, 0x007C, 0x0237, 0x0005, 0x0028, 0x0228,
                                0x001B, 0,      0,      0,      0,      0,      0,      0,
                                0,      0,      0,      0,      0x0016, 0,      0,      0};

constexpr u32 page_of(u32 address) { return address >> BUS_PAGE_SHIFT; }

void copy_swapped(u8* dst, const u8* src, u32 size) {
  // The bytes of each 16-bit word change places, so the byte for offset 4 lies at 5 and the one
  // for 5 at 4. Main memory, the ROM images and the sprite memory are all indexed this way. The
  // size must be even, or the last byte would land one past the end.
  for (u32 i = 0; i < size; ++i) dst[i ^ 1] = src[i];
}

u8 printer_read(void*, u32) { return 0xFF; }

void ignore_write(void*, u32, u8) {}

// Takes a bus address, not an offset, and swaps within the word as copy_swapped does: 0xEB0400 is
// stored at index 0x401.
void sprite_area_store(VideoState* v, u32 address, u8 value) { v->sprite_mem[(address - 0xEB0000) ^ 1] = value; }

// Main memory and SRAM, whatever the size of the memory in use.
void memory_state(Machine* m, StateStream* stream, bool saving) {
  state_fields(stream, saving, fourcc("DRIV"), {field("SRM1", m->sram), field("RAM1", m->ram)});
}

void screen_state(Machine* m, StateStream* stream, bool saving) { frame_buffer_state(m->frame, stream, saving); }

void connect_processor(Machine* m) {
  // The scheduler was made before the processor, so it learns only here what to run. In return the
  // CPU gets its two ways back into the machine: machine_irq_ack for interrupt vectors and
  // machine_reset for its reset hook.
  m->sched->cpu = m->cpu;
  m->sched->cpu_run = cpu_run_slice;
  m->sched->cpu_debt = 0.0;
  m->sched->cpu_tag = fourcc("CPU1");
  m->cpu->ack = machine_irq_ack;
  m->cpu->ack_user = m;
  m->cpu->reset_hook = [](void* user) { machine_reset(static_cast<Machine*>(user)); };
  m->cpu->reset_user = m;
  m->cpu->irq->latency[6] = 5e-7;
}

// Cut-off frequency and Q of each filter of the sound chain.
struct FilterShape {
  f32 hz;
  f32 q;
};
constexpr FilterShape ADPCM_HIGHPASS = {115.0f, 0.7f};
constexpr FilterShape ADPCM_LOWPASS[] = {{3700.0f, 0.7f}, {16000.0f, 0.7f}};
constexpr FilterShape OPM_LOWPASS = {16000.0f, 0.6f};

// The sound chain: the ADPCM through a high-pass and a low-pass filter, the OPM through a low-pass.
bool create_filters(Machine* m) {
  m->adpcm_highpass = filter_create(m->mixer);
  m->adpcm_lowpass = filter_create(m->mixer);
  m->opm_lowpass = filter_create(m->mixer);
  // Checked only after all three attempts. On failure machine_destroy still runs destroy_filters,
  // which passes on whatever was made and null for the rest.
  if (!m->adpcm_highpass || !m->adpcm_lowpass || !m->opm_lowpass) return false;
  filter_set_highpass(m->adpcm_highpass, ADPCM_HIGHPASS.hz, ADPCM_HIGHPASS.q);
  filter_set_lowpass(m->adpcm_lowpass, ADPCM_LOWPASS[0].hz, ADPCM_LOWPASS[0].q);
  filter_set_lowpass(m->opm_lowpass, OPM_LOWPASS.hz, OPM_LOWPASS.q);
  // The high-pass is attached ahead of the low-pass. machine_configure later takes off and puts
  // back only the low-pass, which keeps this order.
  mixer_attach_filter(m->mixer, m->adpcm_highpass, m->adpcm);
  mixer_attach_filter(m->mixer, m->adpcm_lowpass, m->adpcm);
  mixer_attach_filter(m->mixer, m->opm_lowpass, m->opm);
  return true;
}

void destroy_filters(Machine* m) {
  filter_destroy(m->adpcm_highpass);
  filter_destroy(m->adpcm_lowpass);
  filter_destroy(m->opm_lowpass);
}

void filters_state(Machine* m, StateStream* stream, bool saving) {
  // The last argument tells the three filters apart, so saving and loading must use the same
  // numbers.
  filter_state(m->adpcm_highpass, stream, saving, 0);
  filter_state(m->adpcm_lowpass, stream, saving, 1);
  filter_state(m->opm_lowpass, stream, saving, 2);
}

// The CRTC with its three events a line, which drive the whole machine's picture.
bool create_crtc(Machine* m) {
  // Stored in the machine before the events are added, so that the CRTC is still freed when one of
  // them cannot be made.
  Crtc* c = m->crtc = zalloc<Crtc>();
  if (!c) return false;
  // All three events share one handler, which gets 1, 2 or 3 to know which of them came due. They
  // are added parked at SCHED_NEVER.
  c->hdisp_start_event = sched_add_event(m->sched, 0, SCHED_NEVER, crtc_line_event, m, 1, fourcc("STM1"));
  c->hdisp_end_event = sched_add_event(m->sched, 0, SCHED_NEVER, crtc_line_event, m, 2, fourcc("STM2"));
  c->line_end_event = sched_add_event(m->sched, 0, SCHED_NEVER, crtc_line_event, m, 3, fourcc("STM3"));
  return c->hdisp_start_event && c->hdisp_end_event && c->line_end_event;
}

// Everything the devices tell one another, once all of them exist.
void wire(Machine* m) {
  // The keyboard is made before the MFP and so cannot be given it at creation. Its key step hands
  // codes to this pointer, so it must be set before the scheduler first runs.
  m->keyboard->mfp = m->mfp;
  // MIDI accesses that fault go through the same handlers as unmapped addresses, and these expect
  // the machine as their user pointer, not the MIDI board.
  m->midi->fault_read = bus_error_read;
  m->midi->fault_write = bus_error_write;
  m->midi->fault_user = m;
  m->scc->mouse_data = mouse_data;
  m->scc->mouse_user = m->mouse;
  m->opm->irq = machine_opm_irq;
  m->opm->irq_user = m;
  m->opm->ct = machine_opm_ct;
  m->opm->ct_user = m;
  m->adpcm->request = machine_adpcm_dreq;
  m->adpcm->request_user = m;
  // DMA channels by number: 0 serves the floppy controller, 1 the hard disk and 3 the ADPCM.
  // Channel 0 alone also gets a callback for the end of a transfer. machine_adpcm_dreq names
  // channel 3 too, so the two have to agree.
  m->dmac->request[0] = fdc_dma_request;
  m->dmac->request_user[0] = m->fdc;
  m->dmac->done[0] = fdc_terminal_count;
  m->dmac->done_user[0] = m->fdc;
  m->dmac->request[1] = sasi_dma_request;
  m->dmac->request_user[1] = m->sasi;
  m->dmac->request[3] = adpcm_dma_ready;
  m->dmac->request_user[3] = m->adpcm;
}

// Lets a create function assign the new part to its member and report success in a single
// expression.
template <class T>
bool made(T* part) {
  return part != nullptr;
}

// One part of the machine: made (false when it cannot be), reset by a RESET after the board,
// saved and loaded, let go. Parts are made in this order, which is also that of the events they
// add to the scheduler and of their chunks in a state file, and let go in the reverse one.
struct Part {
  // May fail halfway, as long as what it did make is stored in the machine, where destroy can find
  // it.
  bool (*create)(Machine* m);
  // Also runs for parts that were never reached when creation failed, so it has to cope with a
  // null member.
  void (*destroy)(Machine* m);
  // Null for a part that needs none here. The system port and the PPI have null too, because
  // machine_reset_board resets them.
  void (*reset)(Machine* m);
  // Null when the part writes no chunk. The same function serves both directions.
  void (*state)(Machine* m, StateStream* stream, bool saving);
};

// The order also carries dependencies: a create function may use only members set by the entries
// above it. The scheduler comes first because other parts add events to it, the CRTC comes before
// the system port, which takes the address of its timing, and the I/O controller comes before the
// floppy and hard disk parts, which are created with it. Moving an entry changes the layout of a
// saved state as well.
const Part PARTS[] = {
    {[](Machine* m) { return made(m->sched = zalloc<Scheduler>()); },
     [](Machine* m) {
       if (m->sched) sched_free_events(m->sched);
       zfree(m->sched);
     },
     nullptr,
     [](Machine* m, StateStream* s, bool saving) { saving ? sched_save(m->sched, s) : sched_load(m->sched, s); }},
    {[](Machine* m) {
       m->mixer = mixer_create();
       if (!m->mixer) return false;
       m->sample_rate = SAMPLE_RATE;
       // Sound is pulled by the scheduler: it gets the mixer's render function with the rate and
       // block size to call it by.
       m->sched->stream_render = mixer_render;
       m->sched->stream_user = m->mixer;
       m->sched->stream_rate = SAMPLE_RATE;
       m->sched->stream_block = SCHED_STREAM_BLOCK;
       return true;
     },
     [](Machine* m) { mixer_destroy(m->mixer); }, nullptr, nullptr},
    {[](Machine* m) {
       m->video = video_create();
       if (!m->video) return false;
       m->video->max_width = 768;
       m->video->max_height = 512;
       return true;
     },
     [](Machine* m) { video_destroy(m->video); }, nullptr, nullptr},
    {[](Machine* m) {
       m->renderer = renderer_create();
       if (!m->renderer) return false;
       // The video part was made one entry earlier and gets its renderer here. Its state is also
       // saved by this entry, its own having none.
       m->video->renderer = m->renderer;
       return true;
     },
     [](Machine* m) { renderer_destroy(m->renderer); }, nullptr,
     [](Machine* m, StateStream* s, bool saving) { video_state(m->video, s, saving); }},
    {[](Machine* m) {
       m->bus = zalloc<MemoryBus>();
       if (!m->bus) return false;
       // Must be set before machine_map_ram, which copies these handlers into the pages above the
       // fitted memory.
       m->bus->default_read = bus_error_read;
       m->bus->default_write = bus_error_write;
       m->bus->default_user = m;
       machine_map_ram(m);
       // A 68000 starts by reading its stack pointer and program counter from addresses 0 to 7.
       // These eight bytes are copied from 0xFF0000, which is offset 0x10000 in the IPL image,
       // before the processor is made in the next entry. Both sides use the swapped index.
       for (u32 a = 0; a < 8; ++a) m->ram[a ^ 1] = machine_ipl_image(m)[(0xFF0000 - 0xFE0000 + a) ^ 1];
       return true;
     },
     [](Machine* m) { zfree(m->bus); }, nullptr, memory_state},
    {[](Machine* m) {
       m->cpu = cpu_create(m->sched, m->bus, CPU_CLOCKS[1]);
       // A processor without a clock counts as a failure too. It is already in m->cpu, so
       // machine_destroy lets it go.
       if (!m->cpu || !m->cpu->clock_hz) return false;
       connect_processor(m);
       return true;
     },
     [](Machine* m) { cpu_destroy(m->cpu); }, nullptr,
     [](Machine* m, StateStream* s, bool saving) { cpu_state(m->cpu, s, saving); }},
    {[](Machine* m) { return made(m->opm = opm_create(m->sched, m->mixer, OPM_GAIN)); },
     [](Machine* m) {
       if (m->opm) opm_destroy(m->opm);
     },
     [](Machine* m) { opm_reset(m->opm); }, [](Machine* m, StateStream* s, bool saving) { opm_state(m->opm, s, saving); }},
    {[](Machine* m) { return made(m->adpcm = adpcm_create(m->sched, m->mixer, ADPCM_GAIN)); },
     [](Machine* m) {
       if (m->adpcm) adpcm_destroy(m->adpcm);
     },
     [](Machine* m) { adpcm_reset(m->adpcm); },
     [](Machine* m, StateStream* s, bool saving) { adpcm_state(m->adpcm, s, saving); }},
    {create_filters, destroy_filters, nullptr, filters_state},
    {[](Machine* m) { return made(m->frame = frame_buffer_create(768)); },
     [](Machine* m) { frame_buffer_destroy(m->frame); }, nullptr, screen_state},
    {create_crtc, [](Machine* m) { zfree(m->crtc); }, nullptr, crtc_state},
    {[](Machine* m) { return made(m->sysport = sysport_create(m->cpu, m->video, &m->crtc->timing, m->sched)); },
     [](Machine* m) { sysport_destroy(m->sysport); }, nullptr,
     [](Machine* m, StateStream* s, bool saving) { sysport_state(m->sysport, s, saving); }},
    {[](Machine* m) { return made(m->keyboard = keyboard_create(m->sched)); },
     [](Machine* m) { keyboard_destroy(m->keyboard); }, nullptr,
     [](Machine* m, StateStream* s, bool saving) { keyboard_state(m->keyboard, s, saving); }},
    {[](Machine* m) { return made(m->mfp = mfp_create(m->cpu, m->sched)); },
     [](Machine* m) { mfp_destroy(m->mfp); }, [](Machine* m) { mfp_reset(m->mfp); },
     [](Machine* m, StateStream* s, bool saving) { mfp_state(m->mfp, s, saving); }},
    {[](Machine* m) { return made(m->dmac = dmac_create(m->cpu, m->bus)); },
     [](Machine* m) { dmac_destroy(m->dmac); }, [](Machine* m) { dmac_reset(m->dmac); },
     [](Machine* m, StateStream* s, bool saving) { saving ? dmac_save(m->dmac, s) : dmac_load(m->dmac, s); }},
    {[](Machine* m) { return made(m->ioc = ioc_create(m->cpu)); }, [](Machine* m) { ioc_destroy(m->ioc); },
     [](Machine* m) { ioc_reset(m->ioc); }, [](Machine* m, StateStream* s, bool saving) { ioc_state(m->ioc, s, saving); }},
    {[](Machine* m) { return made(m->fdd = fdd_create(m->ioc)); },
     [](Machine* m) {
       // Both disks are ejected while the drives, and the I/O controller they were created with,
       // still exist: later parts go first, and the controller stands earlier in the table.
       if (m->fdd) {
         fdd_eject(m->fdd, 0);
         fdd_eject(m->fdd, 1);
       }
       fdd_destroy(m->fdd);
     },
     nullptr, [](Machine* m, StateStream* s, bool saving) { saving ? fdd_save(m->fdd, s) : fdd_load(m->fdd, s); }},
    {[](Machine* m) { return made(m->fdc = fdc_create(m->ioc, m->fdd)); },
     [](Machine* m) { fdc_destroy(m->fdc); }, [](Machine* m) { fdc_reset(m->fdc); },
     [](Machine* m, StateStream* s, bool saving) { saving ? fdc_save(m->fdc, s) : fdc_load(m->fdc, s); }},
    {[](Machine* m) {
       // The real-time clock is given a pointer to this member, so it is filled in first and lives
       // as long as the machine.
       m->rtc_clock = {rtc_local_time, nullptr};
       return made(m->rtc = rtc_create(&m->rtc_clock, m->sched));
     },
     [](Machine* m) { rtc_destroy(m->rtc); }, nullptr,
     [](Machine* m, StateStream* s, bool saving) { rtc_state(m->rtc, s, saving); }},
    {[](Machine* m) { return made(m->scc = scc_create(m->cpu, m->sched)); },
     [](Machine* m) { scc_destroy(m->scc); }, [](Machine* m) { scc_reset(m->scc); },
     [](Machine* m, StateStream* s, bool saving) { scc_state(m->scc, s, saving); }},
    {[](Machine* m) { return made(m->midi = midi_create(m->cpu, m->sched)); },
     [](Machine* m) { midi_destroy(m->midi); }, [](Machine* m) { midi_reset(m->midi); },
     [](Machine* m, StateStream* s, bool saving) { midi_state(m->midi, s, saving); }},
    {[](Machine* m) { return made(m->sasi = sasi_create(m->ioc)); },
     [](Machine* m) { sasi_destroy(m->sasi); }, [](Machine* m) { sasi_reset(m->sasi); },
     [](Machine* m, StateStream* s, bool saving) { sasi_state(m->sasi, s, saving); }},
    {[](Machine* m) { return made(m->ppi = ppi_create(m->adpcm)); },
     [](Machine* m) { ppi_destroy(m->ppi); }, nullptr,
     [](Machine* m, StateStream* s, bool saving) { ppi_state(m->ppi, s, saving); }},
    {[](Machine* m) { return made(m->mouse = mouse_create()); },
     [](Machine* m) { mouse_destroy(m->mouse); }, nullptr,
     [](Machine* m, StateStream* s, bool saving) { mouse_state(m->mouse, s, saving); }},
};

}  // namespace

Machine* machine_create(const u8* ipl, const u8* cgrom) {
  if (!ipl || !cgrom) return nullptr;
  Machine* m = zalloc<Machine>();
  if (!m) return nullptr;
  // The memory size and both ROM images have to be in place before the loop, since the bus entry
  // maps the memory and copies the start vectors out of the IPL image.
  m->ram_size = 0x200000;
  copy_swapped(machine_ipl_image(m), ipl, IPL_SIZE);
  copy_swapped(machine_cgrom_image(m), cgrom, CGROM_SIZE);
  for (const Part& part : PARTS) {
    if (part.create(m)) continue;
    // Works on a half-built machine because zalloc left the members of parts not yet made at null.
    machine_destroy(m);
    return nullptr;
  }
  // From here each step relies on the finished parts: callbacks first, then the address map, the
  // board's reset values and the default SRAM. The reset functions in PARTS are not run at
  // creation.
  wire(m);
  machine_map_io(m);
  machine_reset_board(m);
  machine_init_sram(m);
  return m;
}

void machine_destroy(Machine* m) {
  if (!m) return;
  // The index is tested before it is decremented, so the unsigned count ends after entry 0 instead
  // of wrapping round.
  for (size_t i = std::size(PARTS); i-- > 0;)
    if (PARTS[i].destroy) PARTS[i].destroy(m);
  zfree(m);
}

void machine_reset(Machine* m) {
  // Sound up to this moment is brought up to date first, while the chips still hold their old
  // registers.
  sched_sync_stream(m->sched);
  machine_reset_board(m);
  for (const Part& part : PARTS)
    if (part.reset) part.reset(m);
}

void machine_state_parts(Machine* m, StateStream* stream, bool saving) {
  // Saving and loading walk the same table, so chunks are asked for in the order in which they
  // were written.
  for (const Part& part : PARTS)
    if (part.state) part.state(m, stream, saving);
}

void machine_reset_board(Machine* m) {
  VideoState* v = m->video;
  for (u32 n = 0; n < 24; ++n) {
    // Registers are kept high byte first: entry 4, 0x0237, puts 0x02 at index 8 and 0x37 at index
    // 9.
    v->crtc_regs[2 * n] = u8(CRTC_RESET[n] >> 8);
    v->crtc_regs[2 * n + 1] = u8(CRTC_RESET[n]);
  }
  // Sprite memory from 0xEB0400 to 0xEB0FFF is filled with 0xFF, except for the 18 bytes from
  // 0xEB0800, which become 0. What lies below 0xEB0400 and from 0xEB1000 up keeps its contents
  // over a reset.
  for (u32 a = 0xEB0400; a < 0xEB0800; ++a) sprite_area_store(v, a, 0xFF);
  for (u32 a = 0xEB0800; a < 0xEB0812; ++a) sprite_area_store(v, a, 0x00);
  for (u32 a = 0xEB0812; a < 0xEB1000; ++a) sprite_area_store(v, a, 0xFF);
  v->sprite_x_offset = 0;
  v->sprite_y_offset = 0;
  sysport_reset(m->sysport);
  ppi_reset(m->ppi);
  // Parks the processor's interrupt events, so that a request made before the reset does not
  // arrive after it.
  for (SchedEvent* ev : m->cpu->irq->events) sched_set_event(m->sched, ev, SCHED_NEVER);
  // Comes after the register loop because the timing depends on the CRTC values just written.
  crtc_recompute_timing(m);
}

// Overwrites the first 128 bytes and leaves the rest as they are. SRAM is kept in plain byte
// order, as sram_read indexes it without the swap used for main memory.
void machine_init_sram(Machine* m) { std::memcpy(m->sram, DEFAULT_SRAM, sizeof DEFAULT_SRAM); }

void machine_map_ram(Machine* m) {
  // Rounds up to whole pages by way of the last address in use, 0x1FFFFF for 2 MB. The map calls
  // take the last page inclusively, hence the pages - 1.
  u32 pages = ((m->ram_size - 1) >> BUS_PAGE_SHIFT) + 1;
  bus_map_read(m->bus, 0, pages - 1, m->ram, nullptr, nullptr);
  bus_map_write(m->bus, 0, pages - 1, m->ram, nullptr, nullptr);
  if (m->ram_size < RAM_MAX) {
    // The pages from the end of memory to 0xBFFFFF are mapped as well, not just left alone: after
    // a change to a smaller size they would otherwise still reach the old memory.
    u32 first = m->ram_size >> BUS_PAGE_SHIFT;
    u32 last = page_of(0xBFFFFF);
    bus_map_read(m->bus, first, last, nullptr, m->bus->default_read, m->bus->default_user);
    bus_map_write(m->bus, first, last, nullptr, m->bus->default_write, m->bus->default_user);
  }
}

void machine_map_io(Machine* m) {
  MemoryBus* bus = m->bus;
  struct Device {
    // Both addresses belong to the range, and they are turned into whole pages below.
    u32 first, last;
    BusReadHandler read;
    BusWriteHandler write;
    // Null where every read is a bus error.
    BusReadHandler peek;
    // Has to be the type that the handlers cast it to: ioc_read takes the I/O controller, while
    // sram_read takes the whole machine.
    void* user;
  };
  const Device devices[] = {
      {0xC00000, 0xDFFFFF, gvram_read, gvram_write, gvram_read, m},
      {0xE80000, 0xE81FFF, crtc_read, crtc_write, crtc_read, m},
      {0xE82000, 0xE83FFF, vc_read, vc_write, vc_read, m},
      {0xE84000, 0xE85FFF, dmac_read, dmac_write, dmac_read, m->dmac},
      {0xE86000, 0xE87FFF, bus_error_read, ignore_write, nullptr, m},
      {0xE88000, 0xE89FFF, mfp_read, mfp_write, mfp_peek, m->mfp},
      {0xE8A000, 0xE8BFFF, rtc_read, rtc_write, rtc_peek, m->rtc},
      {0xE8C000, 0xE8DFFF, printer_read, ignore_write, printer_read, m},
      {0xE8E000, 0xE8FFFF, sysport_read, sysport_write, sysport_read, m->sysport},
      {0xE90000, 0xE91FFF, opm_read, opm_write, opm_read, m->opm},
      {0xE92000, 0xE93FFF, adpcm_read, adpcm_write, adpcm_read, m->adpcm},
      {0xE94000, 0xE95FFF, fdc_read, fdc_write, fdc_peek, m->fdc},
      {0xE96000, 0xE97FFF, sasi_read, sasi_write, sasi_peek, m->sasi},
      {0xE98000, 0xE99FFF, scc_read, scc_write, scc_peek, m->scc},
      {0xE9A000, 0xE9BFFF, ppi_read, ppi_write, ppi_read, m->ppi},
      {0xE9C000, 0xE9DFFF, ioc_read, ioc_write, ioc_read, m->ioc},
      {0xEAE000, 0xEAFFFF, midi_read, midi_write, midi_peek, m->midi},
      {0xED0000, 0xED3FFF, sram_read, sram_write, sram_read, m},
  };
  for (const Device& d : devices) {
    bus_map_read(bus, page_of(d.first), page_of(d.last), nullptr, d.read, d.user);
    bus_map_write(bus, page_of(d.first), page_of(d.last), nullptr, d.write, d.user);
    // Peeks have a map of their own. Some devices name a separate function for it, while the
    // others use their read handler for both.
    if (d.peek) bus_map_peek(bus, page_of(d.first), page_of(d.last), d.peek, d.user);
  }
  // Nothing answers in these areas (no coprocessor, SCSI or user I/O board), so the access times
  // out as a bus error, which is how software finds out that a board is missing.
  const u32 unfitted[][2] = {{0xE9E000, 0xEADFFF}, {0xEC0000, 0xECFFFF}, {0xED4000, 0xEFFFFF}};
  for (const auto& area : unfitted) {
    bus_map_read(bus, page_of(area[0]), page_of(area[1]), nullptr, bus->default_read, bus->default_user);
    bus_map_write(bus, page_of(area[0]), page_of(area[1]), nullptr, bus->default_write, bus->default_user);
  }
  // Memory that does not begin at address 0 goes through bus_region_base with its start address,
  // whereas main memory is passed as it is.
  u8* tvram = bus_region_base(m->video->tvram, 0xE00000);
  bus_map_read(bus, page_of(0xE00000), page_of(0xE7FFFF), tvram, nullptr, nullptr);
  // Text memory is read straight from the array, but each write goes through tvram_write.
  bus_map_write(bus, page_of(0xE00000), page_of(0xE7FFFF), nullptr, tvram_write, m);
  u8* sprites = bus_region_base(m->video->sprite_mem, 0xEB0000);
  bus_map_read(bus, page_of(0xEB0000), page_of(0xEBFFFF), sprites, nullptr, nullptr);
  // Here the write map gets both the array and a hook, unlike text memory, which gives only a
  // handler.
  bus_map_write(bus, page_of(0xEB0000), page_of(0xEBFFFF), sprites, sprite_write_hook, m);
  // 0xFC0000-0xFDFFFF runs past the CGROM into the IPL image that follows it.
  bus_map_read(bus, page_of(0xF00000), page_of(0xFDFFFF), bus_region_base(machine_cgrom_image(m), 0xF00000), nullptr, nullptr);
  bus_map_read(bus, page_of(0xFE0000), page_of(0xFFFFFF), bus_region_base(machine_ipl_image(m), 0xFE0000), nullptr, nullptr);
  // One range covers both ROMs: reads come from the images, and writes end as bus errors.
  bus_map_write(bus, page_of(0xF00000), page_of(0xFFFFFF), nullptr, bus_error_write, m);
}

void machine_set_midi_output(Machine* m, MidiOut out, void* user) {
  // A null output means that MIDI is to be disconnected.
  if (out) midi_connect(m->midi, out, user);
  else midi_disconnect(m->midi);
}

void machine_set_cpu_clock(Machine* m, u32 hz) {
  // Just stores the clock and raises the CRTC's timing flag; no timing is worked out here.
  m->cpu->clock_hz = hz;
  m->crtc->timing.timing_changed = 1;
}

void machine_configure(Machine* m, const MachineConfig& c, bool at_reset) {
  m->fast_fdd = c.fast_fdd;
  m->mixer->gain = c.mixer_gain;
  opm_set_volume(m->opm, c.opm_volume * OPM_GAIN);
  const f32 adpcm = c.adpcm_volume * ADPCM_GAIN;
  // Samples up to now are rendered at the old volume before the new one is stored. An unchanged
  // volume skips the sync.
  if (adpcm != m->adpcm->volume) {
    sched_sync_stream(m->sched);
    m->adpcm->volume = adpcm;
  }
  // Detached in every case and attached again only when wanted, so repeated calls never attach the
  // filter twice.
  mixer_detach_filter(m->mixer, m->opm_lowpass, m->opm);
  if (c.opm_filter) {
    filter_set_lowpass(m->opm_lowpass, OPM_LOWPASS.hz, OPM_LOWPASS.q);
    mixer_attach_filter(m->mixer, m->opm_lowpass, m->opm);
  }
  mixer_detach_filter(m->mixer, m->adpcm_lowpass, m->adpcm);
  if (c.adpcm_filter != AdpcmFilter::off) {
    // The comparison serves as the index: wide gives 1, the 16000 Hz shape, and any other setting
    // but off gives 0, the 3700 Hz one.
    const FilterShape& shape = ADPCM_LOWPASS[c.adpcm_filter == AdpcmFilter::wide];
    filter_set_lowpass(m->adpcm_lowpass, shape.hz, shape.q);
    mixer_attach_filter(m->mixer, m->adpcm_lowpass, m->adpcm);
  }
  // What follows changes the memory map and SRAM under the running software, so it is left for a
  // reset.
  if (!at_reset) return;
  // Limits the size to between 2 MB and RAM_MAX, then turns it into bytes: a setting of 1 gives
  // 0x200000.
  m->ram_size = std::clamp(c.ram_mb, 2u, RAM_MAX >> 20) << 20;
  machine_map_ram(m);
  if (c.ram_size_to_sram) {
    // Writes the size in bytes as a big-endian 32-bit number: 12 MB is 0x00C00000, stored as 00 C0
    // 00 00.
    m->sram[8] = u8(c.ram_mb >> 4);
    m->sram[9] = u8(c.ram_mb * 16);
    m->sram[10] = m->sram[11] = 0;
  }
  // A negative count leaves the stored value alone.
  if (c.hdd_count_to_sram >= 0) m->sram[0x5A] = u8(c.hdd_count_to_sram);
}

void machine_set_frame_wanted(Machine* m, bool wanted) { m->frame->wanted = wanted; }

u32 machine_run_frame(Machine* m, f64 seconds) {
  Scheduler* s = m->sched;
  // Allows slightly fewer samples than the time calls for: at 48000 Hz, 0.01 s gives 475 instead
  // of 480.
  i32 budget = i32(i64(f64(m->sample_rate) * (seconds * 0.99)));
  // An overdrawn budget is carried over as a debt, so -20 plus 475 leaves 455. Anything left
  // unused is dropped, so it cannot pile up over frames.
  if (s->stream_budget < 0) s->stream_budget += budget;
  else s->stream_budget = budget;
  // Cleared before the run, so that afterwards both tell about this call alone.
  m->frame->delivered = 0;
  m->frame->shown = 0;
  sched_run(s, seconds);
  fdd_update_lamps(m->fdd, seconds);
  // Taken and cleared together, so each call returns only the cycles counted since the last one.
  u32 cycles = m->cpu->frame_cycles;
  m->cpu->frame_cycles = 0;
  return cycles;
}

i32 machine_irq_ack(void* user, u32 level) {
  auto* m = static_cast<Machine*>(user);
  // Returns the vector of the device that owns the level. The MIDI board answers on both 2 and 4.
  // Levels without a device give -1, as ioc_acknowledge does when no enabled request is pending.
  switch (level) {
    case 1: return ioc_acknowledge(m->ioc);
    case 2:
    case 4: return midi_vector(m->midi);
    case 3: return dmac_acknowledge(m->dmac);
    case 5: return scc_acknowledge(m->scc);
    case 6: return mfp_acknowledge(m->mfp);
    default: return -1;
  }
}

void machine_opm_irq(void* user, u32 level) {
  auto* m = static_cast<Machine*>(user);
  // The MFP input is active low: a raised OPM interrupt pulls input 3 to 0.
  mfp_set_input(m->mfp, 3, level ? 0 : 1);
}

void machine_opm_ct(void* user, u32 value) {
  auto* m = static_cast<Machine*>(user);
  // Bit 1 of the OPM's output picks the ADPCM clock and bit 0 forces the floppy drives ready, so 3
  // means 4 MHz with ready forced.
  u32 clock = (value & 2) ? 4000000 : 8000000;
  if (clock != m->adpcm->clock) {
    // Samples due so far are rendered at the old clock before it changes.
    sched_sync_stream(m->sched);
    adpcm_set_clock(m->adpcm, clock);
  }
  m->fdc->force_ready = value & 1;
}

int machine_adpcm_dreq(void* user) {
  auto* m = static_cast<Machine*>(user);
  return dmac_service(m->dmac, 3);
}

// The mask turns the bus address into an offset: 0xED0010 reads byte 0x10.
u8 sram_read(void* user, u32 address) { return static_cast<Machine*>(user)->sram[address & 0x3FFF]; }

void sram_write(void* user, u32 address, u8 value) {
  auto* m = static_cast<Machine*>(user);
  // While the system port's latch holds any other value, the write is dropped without a bus error.
  if (m->sysport->latch[SYSPORT_SRAM_ENABLE] == SRAM_UNLOCKED) m->sram[address & 0x3FFF] = value;
}

u8 bus_error_read(void* user, u32 address) {
  auto* m = static_cast<Machine*>(user);
  // The DMA controller is asked first, with 1 for a read and 0 for a write. Only when it does not
  // take the fault as its own does the processor get the bus error.
  if (!dmac_bus_error(m->dmac, address, 1)) cpu_bus_error(m->cpu, address);
  return 0xFF;
}

void bus_error_write(void* user, u32 address, u8) {
  auto* m = static_cast<Machine*>(user);
  if (!dmac_bus_error(m->dmac, address, 0)) cpu_bus_error(m->cpu, address);
}
