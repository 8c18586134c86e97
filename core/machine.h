#pragma once
// The emulated X68000: the devices it owns and how they are wired, the Scheduler, the MemoryBus,
// main memory, SRAM and the ROM images.

#include "adpcm.h"
#include "bus.h"
#include "cpu.h"
#include "crtc.h"
#include "dmac.h"
#include "fdc.h"
#include "fdd.h"
#include "framebuffer.h"
#include "ioc.h"
#include "keyboard.h"
#include "mfp.h"
#include "midi.h"
#include "mixer.h"
#include "mouse.h"
#include "opm.h"
#include "render.h"
#include "ppi.h"
#include "rtc.h"
#include "sasi.h"
#include "scc.h"
#include "scheduler.h"
#include "state.h"
#include "sysport.h"
#include "types.h"
#include "video.h"

constexpr u32 IPL_SIZE = 131072;
constexpr u32 CGROM_SIZE = 786432;
constexpr u32 RAM_MAX = 12 * 1024 * 1024;
constexpr u32 SRAM_SIZE = 16384;
constexpr u32 SAMPLE_RATE = 48000;

// Index = the CPU_CLOCK_IDX setting and the order of the clock menu items.
constexpr u32 CPU_CLOCKS[] = {10000000, 16666667, 24000000};

// The host's frame: the emulated time each front end runs between two pictures.
constexpr f64 FRAME_SECONDS = 1.0 / 60;
// The mixer's output gain, and the OPM's and the ADPCM's gain at 0 dB.
constexpr i32 MIXER_GAIN = 204;
constexpr f32 OPM_GAIN = 0.8f;
constexpr f32 ADPCM_GAIN = 1.45f;

// The ADPCM's low-pass filter: off, at 3.7 kHz, or at 16 kHz (the FILTER_ADPCM setting).
enum class AdpcmFilter : u32 { off, narrow, wide };

// What a front end chooses about its machine, built from its settings in one place and applied
// by machine_configure.
struct MachineConfig {
  // Mapped at 2 to 12 MB; the SRAM is told the number as it stands.
  u32 ram_mb = 2;
  // 0 when the settings name no clock there is.
  u32 cpu_clock = CPU_CLOCKS[1];
  bool fast_fdd = false;
  i32 mixer_gain = MIXER_GAIN;
  // Linear factors on the 0 dB gains.
  f32 opm_volume = 1.0f;
  f32 adpcm_volume = 1.0f;
  bool opm_filter = true;
  AdpcmFilter adpcm_filter = AdpcmFilter::narrow;
  // At a reset the SRAM is told the memory size, and the number of hard disks when not negative.
  bool ram_size_to_sram = true;
  i32 hdd_count_to_sram = -1;
};

struct Machine {
  FrameBuffer* frame;
  Scheduler* sched;
  SoundMixer* mixer;
  u32 sample_rate;
  MemoryBus* bus;
  CpuCore* cpu;
  BiquadFilter* adpcm_highpass;
  BiquadFilter* adpcm_lowpass;
  BiquadFilter* opm_lowpass;
  VideoState* video;
  Renderer* renderer;
  Crtc* crtc;
  OpmDevice* opm;
  AdpcmDevice* adpcm;
  SystemPort* sysport;
  Keyboard* keyboard;
  Ioc* ioc;
  Mfp* mfp;
  Dmac* dmac;
  Fdc* fdc;
  FloppyDrives* fdd;
  Rtc* rtc;
  Scc* scc;
  MidiBoard* midi;
  Sasi* sasi;
  Ppi* ppi;
  Mouse* mouse;
  // Byte of emulated address A at index A ^ 1.
  u8 ram[RAM_MAX];
  // Plain byte order.
  u8 sram[SRAM_SIZE];
  u32 ram_size;
  u32 fast_fdd;
  // The real-time clock's source of the local time; the host's clock from creation on.
  RtcClock rtc_clock;
  // The CGROM image and the IPL image right after it, so that one region base serves both;
  // byte-swapped as main memory.
  alignas(16) u8 rom[CGROM_SIZE + IPL_SIZE];
};

inline u8* machine_cgrom_image(Machine* m) { return m->rom; }
inline u8* machine_ipl_image(Machine* m) { return m->rom + CGROM_SIZE; }

// Both images in file byte order; null when either is missing or anything cannot be created.
Machine* machine_create(const u8* ipl, const u8* cgrom);
void machine_destroy(Machine* machine);
void machine_reset(Machine* machine);
void machine_reset_board(Machine* machine);
void machine_init_sram(Machine* machine);
void machine_map_ram(Machine* machine);
void machine_map_io(Machine* machine);
// The MIDI board is fitted while the host has an output for it; null takes it away, and then its
// page raises bus errors.
void machine_set_midi_output(Machine* machine, MidiOut out, void* user);
void machine_set_cpu_clock(Machine* machine, u32 hz);
// Applies what takes effect at once: the floppy speed, the gains and the filters. With `at_reset`
// also the memory size and what the SRAM is told of it. The clock is the front end's to set, with
// machine_set_cpu_clock, at the moments it chooses: a change of clock moves the line timing.
void machine_configure(Machine* machine, const MachineConfig& config, bool at_reset);
// Whether the frames that begin from now on will be shown (the default); the others are timed,
// counted in `delivered` and seen by the emulated program as ever, but never drawn.
void machine_set_frame_wanted(Machine* machine, bool wanted);
u32 machine_run_frame(Machine* machine, f64 seconds);
// Every device's state through the stream, in the order of the machine's parts, between frames.
void machine_save_state(Machine* machine, StateStream* stream);
// Each part's own state list, in the order of the parts; the walk both directions share.
void machine_state_parts(Machine* machine, StateStream* stream, bool saving);
// All or nothing: the load is tried on a scratch Machine first, and only a stream from which
// every item could be taken is applied. Otherwise false, with the stream naming the first item
// refused, and the machine unchanged.
bool machine_load_state(Machine* machine, StateStream* stream);

i32 machine_irq_ack(void* machine, u32 level);
void machine_opm_irq(void* machine, u32 level);
void machine_opm_ct(void* machine, u32 value);
int machine_adpcm_dreq(void* machine);

u8 sram_read(void* machine, u32 address);
void sram_write(void* machine, u32 address, u8 value);
u8 bus_error_read(void* machine, u32 address);
void bus_error_write(void* machine, u32 address, u8 value);
