// pelkora-run: runs a Machine without a window and reports what it did.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/machine.h"

namespace fs = std::filesystem;

namespace {

// The user's own IPL ROMs first; our open boot ROM, built into the program folder, last.
const char* const IPL_NAMES[] = {"IPLROM.DAT", "IPLROMXV.DAT", "IPLROMCO.DAT", "IPLROM30.DAT", "OPENIPL.DAT"};
const char* const CGROM_NAMES[] = {"CGROM.DAT", "CGROM.TMP"};

fs::path program_dir(const char* argv0) {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) self = fs::absolute(argv0, ec);
  return self.parent_path();
}

// Reads a file that must have exactly `size` bytes.
bool read_exact(const fs::path& path, std::vector<u8>& out, size_t size) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(size, 0);
  in.read(reinterpret_cast<char*>(out.data()), std::streamsize(size));
  return size_t(in.gcount()) == size && in.peek() == std::char_traits<char>::eof();
}

template <size_t N>
bool find_rom(const fs::path& dir, const char* const (&names)[N], size_t size, std::vector<u8>& out) {
  for (const char* name : names)
    if (read_exact(dir / name, out, size)) return true;
  std::fprintf(stderr, "pelkora-run: none of");
  for (const char* name : names) std::fprintf(stderr, " %s", name);
  std::fprintf(stderr, " in %s is a readable file of %zu bytes\n", dir.string().c_str(), size);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path rom_dir = program_dir(argv[0]);
  double seconds = 1.0;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--rom-dir") && i + 1 < argc) rom_dir = argv[++i];
    else if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) seconds = std::atof(argv[++i]);
    else {
      std::fprintf(stderr, "usage: pelkora-run [--rom-dir DIR] [--seconds S]\n");
      return 2;
    }
  }
  std::vector<u8> ipl, cgrom;
  if (!find_rom(rom_dir, IPL_NAMES, IPL_SIZE, ipl) || !find_rom(rom_dir, CGROM_NAMES, CGROM_SIZE, cgrom)) return 1;
  Machine* m = machine_create(ipl.data(), cgrom.data());
  if (!m) {
    std::fprintf(stderr, "pelkora-run: the machine could not be created\n");
    return 1;
  }
  const int frames = int(seconds * 60 + 0.5);
  u64 cycles = 0;
  int delivered = 0;
  auto start = std::chrono::steady_clock::now();
  for (int f = 0; f < frames; ++f) {
    cycles += machine_run_frame(m, 1.0 / 60);
    delivered += m->frame->delivered;
  }
  double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double emulated = frames / 60.0;
  std::printf("%.3f s emulated, %d frames delivered, %llu CPU cycles, %.3f MHz, %.1fx real time\n", emulated,
              delivered, static_cast<unsigned long long>(cycles), emulated > 0 ? cycles / emulated / 1e6 : 0.0,
              real > 0 ? emulated / real : 0.0);
  machine_destroy(m);
  return 0;
}
