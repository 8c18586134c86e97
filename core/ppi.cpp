/*
 * Answers the joystick ports and keeps port C, whose low four bits are passed to the ADPCM on a
 * reset and after each write that can change them.
 */
#include "ppi.h"

#include "adpcm.h"
#include "state.h"

namespace {

void pass_on(Ppi* p) {
  u32 c = p->port_c;
  // A set bit silences its side: bit 1 zeroes the first pan value, bit 0 the second.
  adpcm_set_pan(p->adpcm, (c & 2) ? 0.0f : 1.0f, (c & 1) ? 0.0f : 1.0f);
  adpcm_set_divider(p->adpcm, (c >> 2) & 3);
}

}  // namespace

Ppi* ppi_create(AdpcmDevice* adpcm) {
  auto* p = zalloc<Ppi>();
  if (!p) return nullptr;
  p->adpcm = adpcm;
  // A port with nothing plugged in reads every line released.
  p->joystick[0] = p->joystick[1] = 0xFF;
  return p;
}

void ppi_destroy(Ppi* ppi) { zfree(ppi); }

void ppi_reset(Ppi* p) {
  // Bits 0 and 1 are set, so both pans are 0, and bits 2-3 select divider 2.
  p->port_c = 0x0B;
  pass_on(p);
}

u8 ppi_read(void* user, u32 address) {
  auto* p = static_cast<Ppi*>(user);
  switch (address & 7) {
    case 1: return p->joystick[0];
    case 3: return p->joystick[1];
    case 5: return u8(p->port_c);
    default: return 0xFF;
  }
}

void ppi_write(void* user, u32 address, u8 value) {
  auto* p = static_cast<Ppi*>(user);
  switch (address & 7) {
    case 5:
      p->port_c = value;
      pass_on(p);
      break;
    case 7:
      p->control = value;
      // With bit 7 clear the value changes one bit of port C, numbered by bits 1-3: 0x05 sets bit
      // 2 and 0x04 clears it.
      if (value & 0x80) break;
      {
        u32 bit = 1u << ((value >> 1) & 7);
        p->port_c = (value & 1) ? (p->port_c | bit) : (p->port_c & ~bit);
      }
      pass_on(p);
      break;
  }
}

void ppi_state(Ppi* p, StateStream* stream, bool saving) {
  // Version 1 kept port C and the control word as one record.
  static const StateRecord records[] = {{fourcc("PPII"), {piece("PPIC", 4), piece("PPCT", 4)}}};
  state_fields(stream, saving, fourcc("DRIV"),
               {field("PPIC", p->port_c), field("PPCT", p->control), field("JOYP", p->joystick)}, records);
  if (saving) return;
  p->port_c &= 0xFF;
  p->control &= 0xFF;
}
