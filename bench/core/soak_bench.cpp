// One hour of emulated time with everything busy, back to back: the processor in a loop, both
// floppy drives reading and writing through DMA channel 0, the OPM keying notes, the ADPCM
// playing through DMA channel 3, the MFP's timer A counting every microsecond, and the host
// taking each frame's sound. The resident memory after the first emulated minute must not grow.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "core/machine.h"
#include "tests/support/program_ipl.h"

namespace {

constexpr u32 FRAMES_PER_MINUTE = 3600;
constexpr u32 SOAK_FRAMES = 60 * FRAMES_PER_MINUTE;
constexpr i32 SOUND_FRAMES = 800;

constexpr u32 FDC_STATUS = 0xE94001;
constexpr u32 FDC_DATA = 0xE94003;
constexpr u32 FDC_SELECT = 0xE94007;
constexpr u32 DMAC_CH0 = 0xE84000;
constexpr u32 DMAC_CH3 = 0xE840C0;
constexpr u32 ADPCM_COMMAND = 0xE92001;
constexpr u32 ADPCM_DATA = 0xE92003;
constexpr u32 OPM_ADDRESS = 0xE90001;
constexpr u32 OPM_DATA = 0xE90003;
constexpr u32 SECTOR_BUFFER = 0x40000;
constexpr u32 ADPCM_STREAM = 0x10000;
constexpr u16 ADPCM_BYTES = 0x8000;

// The resident set in KB, from the kernel's view of this process; 0 where it cannot be had.
u64 resident_kb() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long long pages = 0, resident = 0;
  const int got = std::fscanf(f, "%llu %llu", &pages, &resident);
  std::fclose(f);
  return got == 2 ? resident * 4 : 0;
}

// The processor runs ADDQ.L #1,D0 / BRA.S back to it: always busy.
Machine* busy_machine() {
  const std::vector<u8> ipl = program_ipl({0x52, 0x80, 0x60, 0xFC}), cgrom(CGROM_SIZE, 0x00);
  return machine_create(ipl.data(), cgrom.data());
}

struct Soak {
  Machine* m;
  u32 step = 0;
  u64 sectors = 0, adpcm_runs = 0;

  void w8(u32 a, u8 v) { bus_write8(m->bus, a, v); }
  u8 r8(u32 a) { return bus_read8(m->bus, a); }

  void dma(u32 channel, bool to_memory, u32 memory, u32 device, u16 bytes, u8 ocr) {
    w8(channel + DMAC_CSR, 0xFF);
    w8(channel + DMAC_DCR, 0x80);
    w8(channel + DMAC_OCR, u8(ocr | (to_memory ? 0x80 : 0)));
    w8(channel + DMAC_SCR, 0x04);
    bus_write32(m->bus, channel + DMAC_MAR, memory);
    bus_write32(m->bus, channel + DMAC_DAR, device);
    bus_write16(m->bus, channel + DMAC_MTC, bytes);
    w8(channel + DMAC_CCR, DMAC_STR);
  }

  // One sector at a time, the drives and cylinders in turn, every fourth one written.
  void floppy() {
    for (int i = 0; i < 16 && (r8(FDC_STATUS) & (FDC_RQM | FDC_DIO)) == (FDC_RQM | FDC_DIO); ++i) r8(FDC_DATA);
    if ((r8(FDC_STATUS) & FDC_CB) || !(r8(FDC_STATUS) & FDC_RQM)) return;
    const u8 drive = u8(step & 1), cylinder = u8(step / 2 % 77), head = u8(step / 154 % 2), sector = u8(1 + step % 8);
    const bool write = step % 4 == 3;
    ++step;
    w8(FDC_SELECT, u8(0x80 | drive));
    for (u8 b : {u8(FDC_SEEK), drive, cylinder}) w8(FDC_DATA, b);
    w8(FDC_DATA, u8(FDC_SENSE_INTERRUPT_STATUS));
    r8(FDC_DATA);
    r8(FDC_DATA);
    dma(DMAC_CH0, !write, SECTOR_BUFFER, FDC_DATA, 1024, 0x02);
    const u8 command = u8((write ? FDC_WRITE_DATA : FDC_READ_DATA) | 0x40);
    for (u8 b : {command, u8(head << 2 | drive), cylinder, head, sector, u8(3), sector, u8(0x1B), u8(0xFF)})
      w8(FDC_DATA, b);
    ++sectors;
  }

  void opm(u32 frame) {
    if (frame % 30 != 0) return;
    const u8 channel = u8(frame / 30 % 8);
    const auto reg = [&](u8 r, u8 v) {
      w8(OPM_ADDRESS, r);
      w8(OPM_DATA, v);
    };
    reg(0x20 + channel, 0xC7);            // both outputs, feedback 0, algorithm 7
    reg(0x28 + channel, u8(0x30 + frame % 0x40));  // key code
    for (u8 op = 0; op < 4; ++op) {
      reg(u8(0x60 + op * 8 + channel), 0x10);  // total level
      reg(u8(0x80 + op * 8 + channel), 0x1F);  // attack rate
      reg(u8(0xE0 + op * 8 + channel), 0x0F);  // release rate
    }
    reg(0x08, u8((frame / 30 % 2 ? 0x78 : 0x00) | channel));  // key on, then off
    reg(0x10, 0x80);  // timer A
    reg(0x14, 0x15);  // timers load and run
  }

  void adpcm() {
    if (r8(DMAC_CH3 + DMAC_CSR) & DMAC_ACT) return;
    dma(DMAC_CH3, false, ADPCM_STREAM, ADPCM_DATA, ADPCM_BYTES, 0x32);
    w8(ADPCM_COMMAND, 0x02);
    ++adpcm_runs;
  }
};

void BM_SoakOneHourEverythingBusy(benchmark::State& state) {
  for (auto _ : state) {
    Machine* m = busy_machine();
    if (!m) return state.SkipWithError("machine_create failed");
    std::vector<u8> disk(FDD_PLAIN_SIZE);
    for (u32 i = 0; i < disk.size(); ++i) disk[i] = u8(i * 7 + (i >> 10));
    fdd_insert(m->fdd, 0, disk.data(), u32(disk.size()), FDD_PLAIN, 0);
    fdd_insert(m->fdd, 1, disk.data(), u32(disk.size()), FDD_PLAIN, 0);
    for (u32 i = 0; i < ADPCM_BYTES; ++i) bus_write8(m->bus, ADPCM_STREAM + i, u8(i * 37));
    bus_write8(m->bus, 0xE88017, 0x40);  // MFP: vectors 0x40-0x4F, timer A enabled and unmasked,
    bus_write8(m->bus, 0xE88007, 0x38);
    bus_write8(m->bus, 0xE88013, 0x38);
    bus_write8(m->bus, 0xE8801F, 0x00);  // 256 counts per interrupt,
    bus_write8(m->bus, 0xE88019, 0x01);  // one count per microsecond
    Soak soak{m};
    std::vector<StereoFrame16> sound(SOUND_FRAMES);
    u64 after_minute = 0, highest = 0;
    for (u32 frame = 0; frame < SOAK_FRAMES; ++frame) {
      soak.floppy();
      soak.opm(frame);
      soak.adpcm();
      machine_run_frame(m, 1.0 / 60);
      mixer_pull(m->mixer, SOUND_FRAMES, sound.data());
      if (frame + 1 == FRAMES_PER_MINUTE) after_minute = resident_kb();
      if (frame + 1 >= FRAMES_PER_MINUTE && frame % FRAMES_PER_MINUTE == 0) {
        const u64 now = resident_kb();
        if (now > highest) highest = now;
      }
    }
    const u64 end = resident_kb();
    if (end > highest) highest = end;
    state.counters["rss_after_1min_kb"] = f64(after_minute);
    state.counters["rss_highest_kb"] = f64(highest);
    state.counters["rss_end_kb"] = f64(end);
    state.counters["growth_kb"] = f64(highest > after_minute ? highest - after_minute : 0);
    state.counters["sectors"] = f64(soak.sectors);
    state.counters["adpcm_runs"] = f64(soak.adpcm_runs);
    state.counters["emulated_s"] = f64(SOAK_FRAMES) / 60;
    machine_destroy(m);
    // Page-sized noise from the allocator is not growth; anything past 1 MB is.
    if (highest > after_minute + 1024) state.SkipWithError("the resident memory grew after the first minute");
  }
}

}  // namespace

BENCHMARK(BM_SoakOneHourEverythingBusy)->Iterations(1)->Unit(benchmark::kSecond);
