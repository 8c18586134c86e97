/*
 * Maps register accesses onto the Machine's joystick bytes and port C. Both ways of writing port
 * C, whole or one bit at a time, end in pass_on, which hands its low four bits to the ADPCM.
 */
#include "ppi.h"

#include "adpcm.h"
#include "machine.h"

namespace {

void pass_on(Machine* m) {
  u32 c = m->ppi_port_c;
  adpcm_set_pan(m->adpcm, (c & 2) ? 0.0f : 1.0f, (c & 1) ? 0.0f : 1.0f);
  adpcm_set_divider(m->adpcm, (c >> 2) & 3);
}

}  // namespace

u8 ppi_read(void* user, u32 address) {
  auto* m = static_cast<Machine*>(user);
  switch (address & 7) {
    case 1: return m->joy_port[0];
    case 3: return m->joy_port[1];
    case 5: return u8(m->ppi_port_c);
    default: return 0xFF;
  }
}

void ppi_write(void* user, u32 address, u8 value) {
  auto* m = static_cast<Machine*>(user);
  switch (address & 7) {
    case 5:
      m->ppi_port_c = value;
      pass_on(m);
      break;
    case 7:
      m->ppi_control = value;
      if (value & 0x80) break;
      {
        // Value 0x05 names bit 2 and sets it; from an empty port C this selects divider 1.
        u32 bit = 1u << ((value >> 1) & 7);
        m->ppi_port_c = (value & 1) ? (m->ppi_port_c | bit) : (m->ppi_port_c & ~bit);
      }
      pass_on(m);
      break;
  }
}
