// The SASI controller on real image files: any bytes as an image file of unit 0, then the
// controller driven through its ports as X68000 software would. What moves goes through the
// host's block access into the file; no write may reach past the image's end, so the file never
// grows.
//
// Input: the image's length in two bytes (in blocks of 256, at most 64), the port script, then
// the image's bytes (cut or padded to the length). The script is pairs of an operation and a
// value; a whole command takes six more bytes.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/machine.h"
#include "host/hdd_image.h"

namespace fs = std::filesystem;

namespace {

constexpr u32 SASI_DATA = 0xE96001;
constexpr u32 SASI_STATUS_PORT = 0xE96003;
constexpr u32 SASI_RESET_PORT = 0xE96005;
constexpr u32 SASI_SELECT = 0xE96007;
constexpr u8 COMMANDS[] = {SASI_TEST_UNIT_READY, SASI_REZERO_UNIT, SASI_REQUEST_SENSE, SASI_FORMAT_UNIT,
                           SASI_READ, SASI_WRITE, SASI_SEEK, SASI_SET_DRIVE_PARAMETERS};

struct Fixture {
  Machine* m;
  HddImages images;
  fs::path folder;
  std::string paths[HDD_UNITS];
};

Fixture& fixture() {
  static Fixture* f = [] {
    auto* made = new Fixture;
    std::vector<u8> ipl(IPL_SIZE, 0), cgrom(CGROM_SIZE, 0);
    made->m = machine_create(ipl.data(), cgrom.data());
    made->m->sasi->image_access = hdd_image_access;
    made->m->sasi->image_access_user = &made->images;
    char name[] = "/tmp/sasi_image_fuzz_XXXXXX";
    made->folder = ::mkdtemp(name);
    made->paths[0] = (made->folder / "hd0.hdf").string();
    // Unit 2 is configured but its file is missing: it must answer as absent.
    made->paths[2] = (made->folder / "missing.hdf").string();
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(fixture().folder, ec);
    });
    return made;
  }();
  return *f;
}

void run_script(MemoryBus* bus, const u8* script, size_t size) {
  for (size_t i = 0; i + 1 < size; i += 2) {
    const u8 value = script[i + 1];
    switch (script[i] % 8) {
      case 0: bus_write8(bus, SASI_DATA, value); break;
      case 1: bus_read8(bus, SASI_DATA); break;
      case 2: bus_read8(bus, SASI_STATUS_PORT); break;
      case 3: bus_write8(bus, SASI_RESET_PORT, value); break;
      case 4:  // selection as the X68000's routines make it
        bus_write8(bus, SASI_SELECT, value);
        bus_write8(bus, SASI_STATUS_PORT, 0);
        break;
      case 5:  // a whole command: its code from the value, then five bytes of the script
        bus_write8(bus, SASI_DATA, COMMANDS[value % sizeof COMMANDS]);
        for (int p = 0; p < 5 && i + 3 < size; ++p, ++i) bus_write8(bus, SASI_DATA, script[i + 2]);
        break;
      case 6:
        for (u32 n = 0; n < SASI_BLOCK; ++n) bus_read8(bus, SASI_DATA);
        break;
      case 7:
        for (u32 n = 0; n < SASI_BLOCK; ++n) bus_write8(bus, SASI_DATA, value);
        break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
  if (size < 2) return 0;
  Fixture& f = fixture();
  const size_t blocks = (size_t(data[0]) | size_t(data[1]) << 8) % 65;
  data += 2;
  size -= 2;
  const size_t image_size = blocks * SASI_BLOCK + (size & 0xFF);
  const size_t script_size = size > image_size ? size - image_size : 0;
  std::vector<u8> image(data + script_size, data + size);
  image.resize(image_size, 0);
  std::ofstream(f.paths[0], std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  hdd_images_attach(&f.images, f.paths);
  sasi_reset(f.m->sasi);
  ioc_reset(f.m->ioc);
  run_script(f.m->bus, data, script_size);
  hdd_images_detach(&f.images);
  if (fs::file_size(f.paths[0]) != image_size) __builtin_trap();
  return 0;
}
