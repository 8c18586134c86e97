// Any bytes as a floppy image, then the floppy controller driven through its ports as X68000
// software would, then an eject that writes the image back.
//
// Input: a flags byte (bit 0 DIM, bit 1 read-only, bit 2 padded to the size of a plain image,
// bit 3 drive 1, bit 4 D88 with bits 5-6 the disk of a multi-disk file), the length of the port
// script in two bytes, the script, then the image. The script is pairs of an operation and a
// value.

#include <cstring>
#include <vector>

#include "core/machine.h"

namespace {

constexpr u32 FDC_STATUS = 0xE94001;
constexpr u32 FDC_DATA = 0xE94003;
constexpr u32 FDC_DRIVE_CONTROL = 0xE94005;
constexpr u32 FDC_SELECT = 0xE94007;
constexpr u8 COMMANDS[] = {FDC_READ_DIAGNOSTIC, FDC_SPECIFY, FDC_SENSE_DEVICE_STATUS, FDC_WRITE_DATA,
                           FDC_READ_DATA, FDC_RECALIBRATE, FDC_SENSE_INTERRUPT_STATUS, FDC_WRITE_DELETED_DATA,
                           FDC_READ_ID, FDC_READ_DELETED_DATA, FDC_WRITE_ID, FDC_SEEK, FDC_SCAN_EQUAL,
                           FDC_SCAN_LOW_OR_EQUAL, FDC_SCAN_HIGH_OR_EQUAL};

// The write-back must hand over an image of a size the formats can have.
void check_write_back(void*, u32 drive, const u8* image, u32 size) {
  if (drive > 1 || !image || size == 0) __builtin_trap();
  volatile u8 last = image[size - 1];
  (void)last;
}

Machine* machine() {
  static Machine* m = [] {
    std::vector<u8> ipl(IPL_SIZE, 0), cgrom(CGROM_SIZE, 0);
    Machine* created = machine_create(ipl.data(), cgrom.data());
    created->fdd->write_back = check_write_back;
    return created;
  }();
  return m;
}

void run_script(Machine* m, const u8* script, size_t size) {
  MemoryBus* bus = m->bus;
  for (size_t i = 0; i + 1 < size; i += 2) {
    const u8 value = script[i + 1];
    switch (script[i] % 8) {
      case 0: bus_write8(bus, FDC_DATA, value); break;
      case 1: bus_read8(bus, FDC_DATA); break;
      case 2: bus_read8(bus, FDC_STATUS); break;
      case 3: bus_write8(bus, FDC_DRIVE_CONTROL, value); break;
      case 4: bus_write8(bus, FDC_SELECT, value); break;
      case 5:  // a whole command: its code, with the MFM and multi-track bits from the value, and 8 parameters
        bus_write8(bus, FDC_DATA, u8(COMMANDS[value % sizeof COMMANDS] | (value & 0xE0)));
        for (int p = 0; p < 8 && i + 3 < size; ++p, i += 1) bus_write8(bus, FDC_DATA, script[i + 2]);
        break;
      case 6:
        for (int n = 0; n < 1024; ++n) bus_read8(bus, FDC_DATA);
        break;
      case 7:
        for (int n = 0; n < 1024; ++n) bus_write8(bus, FDC_DATA, value);
        break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
  if (size < 3) return 0;
  Machine* m = machine();
  // Only the parts the input reaches start afresh: the controller, the DMA and the interrupt lines.
  fdc_reset(m->fdc);
  dmac_reset(m->dmac);
  ioc_reset(m->ioc);
  const u8 flags = data[0];
  size_t script_size = size_t(data[1]) | size_t(data[2]) << 8;
  data += 3;
  size -= 3;
  if (script_size > size) script_size = size;
  const u8* script = data;
  std::vector<u8> image(data + script_size, data + size);
  if (flags & 4) image.resize(FDD_PLAIN_SIZE, 0xE5);
  const i32 drive = (flags >> 3) & 1;
  const u32 format = flags & 0x10 ? FDD_D88 : flags & 1 ? FDD_DIM : FDD_PLAIN;
  fdd_insert(m->fdd, drive, image.data(), u32(image.size()), format, (flags >> 1) & 1, (flags >> 5) & 3);
  run_script(m, script, script_size);
  fdd_eject(m->fdd, drive);
  return 0;
}
