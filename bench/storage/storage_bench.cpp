#include <benchmark/benchmark.h>

#include <vector>

#include "core/machine.h"
#include "tests/support/d88_image.h"

namespace {

constexpr u32 DMAC = 0xE84000;
constexpr u32 FDC_DATA = 0xE94003;

struct Board {
  std::vector<u8> ipl = std::vector<u8>(IPL_SIZE);
  std::vector<u8> cgrom = std::vector<u8>(CGROM_SIZE);
  Machine* m = machine_create(ipl.data(), cgrom.data());
  ~Board() { machine_destroy(m); }

  void reg(u32 channel, u32 r, u8 v) { bus_write8(m->bus, DMAC + channel * 0x40 + r, v); }
  void program(u32 channel, u8 dcr, u8 ocr, u8 scr, u32 mar, u32 dar, u16 mtc) {
    reg(channel, DMAC_CSR, 0xFF);
    reg(channel, DMAC_DCR, dcr);
    reg(channel, DMAC_OCR, ocr);
    reg(channel, DMAC_SCR, scr);
    bus_write32(m->bus, DMAC + channel * 0x40 + DMAC_MAR, mar);
    bus_write32(m->bus, DMAC + channel * 0x40 + DMAC_DAR, dar);
    bus_write16(m->bus, DMAC + channel * 0x40 + DMAC_MTC, mtc);
  }
};

// A whole track (8 sectors, 8 KB) read through DMA channel 0 as the fast-floppy line event
// drives it: the channel is served until it has nothing more. The argument is the image's
// format: a plain image, or D88, whose handler finds each sector by walking its track.
void BM_FloppyTrackFast(benchmark::State& state) {
  Board b;
  const u32 format = u32(state.range(0));
  const std::vector<u8> disk =
      format == FDD_D88 ? d88_test_disk(d88_test_2hd(154)) : std::vector<u8>(FDD_PLAIN_SIZE, 0x5A);
  fdd_insert(b.m->fdd, 0, disk.data(), u32(disk.size()), format, 0);
  bus_write8(b.m->bus, 0xE94007, 0x80);
  for (auto _ : state) {
    b.program(0, 0x80, 0x82, 0x04, 0x40000, FDC_DATA, 8192);
    b.reg(0, DMAC_CCR, DMAC_STR);
    for (u8 v : {u8(FDC_READ_DATA), u8(0), u8(0), u8(0), u8(1), u8(3), u8(8), u8(0x1B), u8(0xFF)})
      bus_write8(b.m->bus, FDC_DATA, v);
    while (dmac_service(b.m->dmac, 0)) {
    }
    for (int i = 0; i < 7; ++i) benchmark::DoNotOptimize(bus_read8(b.m->bus, FDC_DATA));
  }
  state.SetBytesProcessed(i64(state.iterations()) * 8192);
}
BENCHMARK(BM_FloppyTrackFast)->Arg(FDD_PLAIN)->Arg(FDD_D88);

// 64 KB copied RAM to RAM in words at the maximum rate, inside the one CCR write.
void BM_DmaWordCopy(benchmark::State& state) {
  Board b;
  for (auto _ : state) {
    b.program(2, 0x08, 0x11, 0x05, 0x10000, 0x80000, 32768);
    b.reg(2, DMAC_CCR, DMAC_STR);
  }
  state.SetBytesProcessed(i64(state.iterations()) * 65536);
}
BENCHMARK(BM_DmaWordCopy);

}  // namespace
