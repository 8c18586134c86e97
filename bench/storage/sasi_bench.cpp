// 1 MB read from a SASI hard disk through DMA channel 1 in 32 READ commands of 128 blocks.

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/machine.h"
#include "host/hdd_image.h"
#include "tests/support/program_ipl.h"

namespace {

constexpr u32 CHANNEL_1 = 0xE84040;
constexpr u32 SASI_DATA = 0xE96001;
constexpr u32 BUFFER = 0x40000;
constexpr u32 CHUNK_BLOCKS = 128;
constexpr u32 CHUNK_BYTES = CHUNK_BLOCKS * SASI_BLOCK;
constexpr u32 CHUNKS = (1 << 20) / CHUNK_BYTES;

struct Board {
  // A processor that sleeps in STOP #$2700, so that the line events set the pace.
  std::vector<u8> ipl = program_ipl({0x4E, 0x72, 0x27, 0x00});
  std::vector<u8> cgrom = std::vector<u8>(CGROM_SIZE);
  std::vector<u8> image = std::vector<u8>((CHUNKS + 1) * CHUNK_BYTES, 0x6B);
  Machine* m = machine_create(ipl.data(), cgrom.data());
  ~Board() { machine_destroy(m); }

  static int memory_access(void* user, u32 operation, u32 unit, u64 offset, u8* buffer, u32 length) {
    const auto& image = static_cast<Board*>(user)->image;
    if (unit != 0) return 0;
    if (operation == SASI_IMAGE_CONTAINS) return offset < image.size();
    if (operation != SASI_IMAGE_READ || offset + length > image.size()) return 0;
    std::memcpy(buffer, image.data() + offset, length);
    return 1;
  }
  void start_chunk(u32 chunk) {
    bus_write8(m->bus, CHANNEL_1 + DMAC_CSR, 0xFF);
    bus_write8(m->bus, CHANNEL_1 + DMAC_OCR, 0x82);
    bus_write8(m->bus, CHANNEL_1 + DMAC_SCR, 0x04);
    bus_write32(m->bus, CHANNEL_1 + DMAC_MAR, BUFFER);
    bus_write32(m->bus, CHANNEL_1 + DMAC_DAR, SASI_DATA);
    bus_write16(m->bus, CHANNEL_1 + DMAC_MTC, u16(CHUNK_BYTES));
    bus_write8(m->bus, CHANNEL_1 + DMAC_CCR, DMAC_STR);
    const u32 block = chunk * CHUNK_BLOCKS;
    bus_write8(m->bus, 0xE96007, 0x01);
    bus_write8(m->bus, 0xE96003, 0);
    for (u8 b : {SASI_READ, u8(block >> 16), u8(block >> 8), u8(block), u8(CHUNK_BLOCKS), u8(0)})
      bus_write8(m->bus, SASI_DATA, b);
  }
  bool end_chunk() {
    const u8 status = bus_read8(m->bus, SASI_DATA);
    bus_read8(m->bus, SASI_DATA);
    return status == 0;
  }
};

// The whole machine runs frame after frame while the line events give channel 1 its three turns
// a raster line: the time this takes on the host for the megabyte, and the emulated seconds.
void BM_SasiDmaRead1MbMachinePaced(benchmark::State& state) {
  Board b;
  b.m->sasi->image_access = Board::memory_access;
  b.m->sasi->image_access_user = &b;
  f64 emulated = 0;
  for (auto _ : state) {
    u32 frames = 0;
    for (u32 chunk = 0; chunk < CHUNKS; ++chunk) {
      b.start_chunk(chunk);
      while (b.m->sasi->phase == SASI_DATA_IN) {
        machine_run_frame(b.m, 1.0 / 60);
        ++frames;
      }
      if (!b.end_chunk()) state.SkipWithError("a chunk failed");
    }
    emulated = frames / 60.0;
  }
  state.counters["emulated_s"] = emulated;
  state.SetBytesProcessed(i64(state.iterations()) << 20);
}
BENCHMARK(BM_SasiDmaRead1MbMachinePaced)->Unit(benchmark::kMillisecond);

// The controller and the channel alone, one turn after another, against the image in memory and
// against an image file through the host's block access.
void BM_SasiDmaRead1MbTurns(benchmark::State& state) {
  Board b;
  HddImages files;
  const std::filesystem::path path = std::filesystem::temp_directory_path() / "pelkora-sasi-bench.hdf";
  if (state.range(0)) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.image.data()), i64(b.image.size()));
    const std::u8string name = path.u8string();
    std::string paths[HDD_UNITS];
    paths[0].assign(name.begin(), name.end());
    hdd_images_attach(&files, paths);
    b.m->sasi->image_access = hdd_image_access;
    b.m->sasi->image_access_user = &files;
  } else {
    b.m->sasi->image_access = Board::memory_access;
    b.m->sasi->image_access_user = &b;
  }
  for (auto _ : state) {
    for (u32 chunk = 0; chunk < CHUNKS; ++chunk) {
      b.start_chunk(chunk);
      while (dmac_service(b.m->dmac, 1)) {
      }
      if (!b.end_chunk()) state.SkipWithError("a chunk failed");
    }
  }
  state.SetBytesProcessed(i64(state.iterations()) << 20);
  hdd_images_detach(&files);
  std::error_code ec;
  std::filesystem::remove(path, ec);
}
BENCHMARK(BM_SasiDmaRead1MbTurns)->Arg(0)->Arg(1)->ArgName("file")->Unit(benchmark::kMillisecond);

}  // namespace
