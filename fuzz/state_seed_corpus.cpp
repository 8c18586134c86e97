// Writes the seed corpus of the state reader's fuzz target into a folder: a real state file of
// a machine with a floppy image and running timers, uncompressed as older programs wrote it and
// compressed as state files are written now, and two short files that stop after the header
// chunks.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/machine.h"
#include "host/save_state.h"
#include "host/state_compression.h"
#include "tests/support/program_ipl.h"

namespace {

namespace fs = std::filesystem;

Machine* seed_machine() {
  // MOVE.W #$2000,SR then BRA.S to itself: interrupts open, so the timers' requests are taken.
  const std::vector<u8> ipl = program_ipl({0x46, 0xFC, 0x20, 0x00, 0x60, 0xFE}), cgrom(CGROM_SIZE, 0x00);
  Machine* m = machine_create(ipl.data(), cgrom.data());
  if (!m) return nullptr;
  std::vector<u8> disk(FDD_PLAIN_SIZE);
  for (size_t i = 0; i < disk.size(); ++i) disk[i] = u8(i * 7);
  fdd_insert(m->fdd, 0, disk.data(), u32(disk.size()), FDD_PLAIN, 0);
  bus_write8(m->bus, 0xE88019, 0x01);  // MFP timer A counting
  bus_write8(m->bus, 0xE90001, 0x14);  // OPM timers A and B loaded
  bus_write8(m->bus, 0xE90003, 0x03);
  for (int f = 0; f < 5; ++f) machine_run_frame(m, 1.0 / 60);
  return m;
}

bool write(const fs::path& path, const std::vector<u8>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

// The header chunks: each is 12 bytes of tags and length before its payload.
constexpr size_t HEADER_BYTES = 12 + 19 + 12 + 4 + 2 * (12 + 520);

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: state_seed_corpus FOLDER\n");
    return 2;
  }
  const fs::path dir = argv[1];
  std::error_code ec;
  fs::create_directories(dir, ec);
  Machine* m = seed_machine();
  if (!m) {
    std::fprintf(stderr, "state_seed_corpus: the machine could not be created\n");
    return 1;
  }
  StateDiskPaths paths;
  paths.drive[0] = "disk0.xdf";
  const std::vector<u8> full = state_save_bytes(m, paths);
  machine_destroy(m);
  const std::vector<u8> header(full.begin(), full.begin() + long(HEADER_BYTES));
  const std::vector<u8> cut(full.begin(), full.begin() + long(HEADER_BYTES + 100));
  if (!write(dir / "full.sav", full) || !write(dir / "compressed.sav", state_compress(full)) ||
      !write(dir / "header.sav", header) || !write(dir / "cut.sav", cut)) {
    std::fprintf(stderr, "state_seed_corpus: cannot write into %s\n", dir.string().c_str());
    return 1;
  }
  return 0;
}
