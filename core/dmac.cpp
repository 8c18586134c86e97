#include "dmac.h"

#include <cstring>

#include "bus.h"
#include "cpu.h"
#include "state.h"

namespace {

int no_request(void*, u32) { return 0; }

void no_device(void*, u32) {}

constexpr u32 LEVEL = 3;
constexpr u32 IRQ_CODE = 0xA3;

// OCR fields.
constexpr u8 OCR_DEVICE_TO_MEMORY = 0x80;
constexpr u32 CHAIN_UNDEFINED = 1;
constexpr u32 CHAIN_ARRAY = 2;
constexpr u32 CHAIN_LINKED = 3;
constexpr u32 REQG_MAX_RATE = 1;
constexpr u32 REQG_EXTERNAL = 2;
// Auto-request for the first unit of an operation, the device's request for every later one.
constexpr u32 REQG_AUTO_FIRST = 3;

// One transfer unit by device port size (DCR.DPS) and operand size (OCR.SIZE): how many bus
// accesses of which width, and how far MAR and DAR move per access for a count step of 1.
struct UnitShape {
  u32 accesses;
  u32 width;
  i32 mar_scale;
  i32 dar_scale;
};

// Unpacked bytes (SIZE 3) exist only for an 8-bit port: with a 16-bit port the combination is
// undefined and the channel refuses it as a configuration error.
constexpr UnitShape UNIT_SHAPES[2][4] = {
    {{1, 1, 1, 2}, {2, 1, 1, 2}, {4, 1, 1, 2}, {1, 1, 1, 2}},
    {{1, 1, 1, 1}, {1, 2, 2, 2}, {1, 4, 4, 4}, {0, 0, 0, 0}},
};

const UnitShape& unit_shape(const DmacChannel& c) {
  return UNIT_SHAPES[c.reg[DMAC_DCR] >> 3 & 1][c.reg[DMAC_OCR] >> 4 & 3];
}

u32 chain_mode(const DmacChannel& c) { return c.reg[DMAC_OCR] >> 2 & 3; }

constexpr u8 DCR_PORT_16 = 0x08;

// A word or long operand needs an even address: in memory always, at the device when its port is
// 16 bits wide (an 8-bit port takes it byte by byte). 0 when the addresses are fine.
u8 address_error(const DmacChannel& c) {
  const u32 size = c.reg[DMAC_OCR] >> 4 & 3;
  if (size != 1 && size != 2) return 0;
  if (c.mar & 1) return DMAC_MEMORY_ADDRESS_ERROR;
  if ((c.reg[DMAC_DCR] & DCR_PORT_16) && (c.dar & 1)) return DMAC_DEVICE_ADDRESS_ERROR;
  return 0;
}

bool runnable(const DmacChannel& c) {
  return (c.reg[DMAC_CSR] & DMAC_ACT) && !(c.reg[DMAC_CSR] & DMAC_COC) && !(c.reg[DMAC_CCR] & DMAC_HLT) && c.mtc;
}

void raise_interrupt(Dmac* d, u32 n) {
  d->irq_pending |= 1u << n;
  cpu_post_irq(d->cpu, IRQ_CODE);
}

void raise_if_enabled(Dmac* d, u32 n) {
  if (d->channel[n].reg[DMAC_CCR] & DMAC_INT) raise_interrupt(d, n);
}

// An error ends the operation as completion does, so COC rises with ERR.
void end_with_error(Dmac* d, u32 n, u8 code) {
  DmacChannel& c = d->channel[n];
  c.reg[DMAC_CER] = code;
  c.reg[DMAC_CSR] = u8((c.reg[DMAC_CSR] & ~DMAC_ACT) | DMAC_COC | DMAC_ERR);
  c.reg[DMAC_CCR] &= u8(~DMAC_STR);
  raise_if_enabled(d, n);
}

void complete(Dmac* d, u32 n) {
  DmacChannel& c = d->channel[n];
  c.reg[DMAC_CSR] = u8((c.reg[DMAC_CSR] & ~DMAC_ACT) | DMAC_COC);
  d->done[n](d->done_user[n], n);
  raise_if_enabled(d, n);
}

// A chain entry: long address, word count, and for linked chains the long address of the next.
// The reads are the channel's own, so a bus error ends the channel and never reaches the
// processor. False when the channel ended.
bool load_entry(Dmac* d, u32 n, u32 chain) {
  DmacChannel& c = d->channel[n];
  if (c.bar & 1) {
    end_with_error(d, n, DMAC_BASE_ADDRESS_ERROR);
    return false;
  }
  const u32 at = c.bar;
  const u32 busy = d->busy;
  d->busy = 1;
  d->bus_error = 0;
  c.mar = bus_read32(d->bus, at);
  c.mtc = bus_read16(d->bus, at + 4);
  c.bar = chain == CHAIN_LINKED ? bus_read32(d->bus, at + 6) : at + 6;
  d->busy = busy;
  if (!d->bus_error) return true;
  end_with_error(d, n, DMAC_BASE_BUS_ERROR);
  return false;
}

u32 read_unit(MemoryBus* bus, u32 address, u32 width) {
  if (width == 1) return bus_read8(bus, address);
  if (width == 2) return bus_read16(bus, address);
  return bus_read32(bus, address);
}

void write_unit(MemoryBus* bus, u32 address, u32 width, u32 v) {
  if (width == 1) bus_write8(bus, address, u8(v));
  else if (width == 2) bus_write16(bus, address, u16(v));
  else bus_write32(bus, address, v);
}

i32 count_step(u32 up, u32 down) { return up ? 1 : down ? -1 : 0; }

// Moves one unit. A failed read is not passed on to the destination, so a device never receives
// a byte that memory did not supply. MAR and DAR end past the unit either way.
void move_unit(Dmac* d, DmacChannel& c) {
  const UnitShape& u = unit_shape(c);
  u8 scr = c.reg[DMAC_SCR];
  i32 mar_step = count_step(scr & 4, scr & 8) * u.mar_scale;
  i32 dar_step = count_step(scr & 1, scr & 2) * u.dar_scale;
  bool to_memory = c.reg[DMAC_OCR] & OCR_DEVICE_TO_MEMORY;
  for (u32 k = 0; k < u.accesses && !d->bus_error; ++k) {
    u32 mar = c.mar + u32(i32(k) * mar_step);
    u32 dar = c.dar + u32(i32(k) * dar_step);
    u32 src = to_memory ? dar : mar;
    u32 dst = to_memory ? mar : dar;
    u32 v = read_unit(d->bus, src, u.width);
    if (d->bus_error) break;
    write_unit(d->bus, dst, u.width, v);
  }
  c.mar += u32(i32(u.accesses) * mar_step);
  c.dar += u32(i32(u.accesses) * dar_step);
}

u8 bus_error_code(const Dmac* d, const DmacChannel& c) {
  bool to_memory = c.reg[DMAC_OCR] & OCR_DEVICE_TO_MEMORY;
  bool read_failed = d->bus_error & 1;
  // The source is DAR when moving to memory, MAR otherwise.
  bool memory_side = read_failed != to_memory;
  return memory_side ? DMAC_MEMORY_BUS_ERROR : DMAC_DEVICE_BUS_ERROR;
}

// The block just finished (MTC reached 0); false when the channel stopped.
bool next_block(Dmac* d, u32 n) {
  DmacChannel& c = d->channel[n];
  u32 chain = chain_mode(c);
  if (chain == CHAIN_ARRAY || chain == CHAIN_LINKED) {
    if (chain == CHAIN_ARRAY ? --c.btc == 0 : c.bar == 0) {
      complete(d, n);
      return false;
    }
    if (!load_entry(d, n, chain)) return false;
  } else if (c.reg[DMAC_CCR] & DMAC_CNT) {
    c.reg[DMAC_CSR] |= DMAC_BLOCK_DONE;
    raise_if_enabled(d, n);
    if (!c.bar) {
      complete(d, n);
      return false;
    }
    c.mar = c.bar;
    c.mtc = c.btc;
    c.bar = 0;
    c.btc = 0;
    if (c.mtc) c.reg[DMAC_CCR] &= u8(~DMAC_CNT);
  } else {
    complete(d, n);
    return false;
  }
  if (!c.mtc) {
    end_with_error(d, n, DMAC_MTC_COUNT_ERROR);
    return false;
  }
  return true;
}

// `starting`: the call made by the start itself, whose first unit REQG 3 moves unasked.
int service(Dmac* d, u32 n, bool starting) {
  DmacChannel& c = d->channel[n];
  if (!runnable(c)) return 0;
  if (!unit_shape(c).accesses) {
    end_with_error(d, n, DMAC_CONFIGURATION_ERROR);
    return 0;
  }
  u32 reqg = c.reg[DMAC_OCR] & 3;
  bool asks = reqg == REQG_EXTERNAL || (reqg == REQG_AUTO_FIRST && !starting);
  if (asks && !d->request[n](d->request_user[n], n)) return 0;
  d->busy = 1;
  d->bus_error = 0;
  int counted = 0;
  do {
    if (const u8 code = address_error(c)) {
      end_with_error(d, n, code);
      break;
    }
    move_unit(d, c);
    if (d->bus_error) {
      end_with_error(d, n, bus_error_code(d, c));
      break;
    }
    counted = 1;
    if (--c.mtc == 0 && !next_block(d, n)) break;
  } while (reqg == REQG_MAX_RATE && runnable(c));
  d->busy = 0;
  return counted;
}

void write_ccr(Dmac* d, u32 n, u8 v) {
  DmacChannel& c = d->channel[n];
  u8 old = c.reg[DMAC_CCR];
  c.reg[DMAC_CCR] = u8((v & ~DMAC_SAB) | (old & DMAC_STR));
  if (v & DMAC_SAB) {
    if (c.reg[DMAC_CSR] & DMAC_ACT) {
      c.reg[DMAC_CER] = DMAC_SOFTWARE_ABORT;
      c.reg[DMAC_CSR] = u8((c.reg[DMAC_CSR] & ~DMAC_ACT) | DMAC_COC | DMAC_ERR);
      c.reg[DMAC_CCR] &= u8(~DMAC_STR);
      raise_if_enabled(d, n);
      return;
    }
    c.reg[DMAC_CSR] &= u8(~DMAC_COC);
  }
  if (v & DMAC_HLT) return;
  bool started = false;
  if (v & DMAC_STR) {
    if (old & DMAC_HLT) {
      c.reg[DMAC_CSR] |= DMAC_ACT;
    } else {
      if (c.reg[DMAC_CSR] & 0xF8) {
        end_with_error(d, n, DMAC_TIMING_ERROR);
        return;
      }
      u32 chain = chain_mode(c);
      if (!unit_shape(c).accesses || chain == CHAIN_UNDEFINED) {
        end_with_error(d, n, DMAC_CONFIGURATION_ERROR);
        return;
      }
      if (chain == CHAIN_ARRAY || chain == CHAIN_LINKED) {
        if (!load_entry(d, n, chain)) return;
        c.mar &= BUS_ADDRESS_MASK;
        if (chain == CHAIN_ARRAY && c.btc == 0) {
          end_with_error(d, n, DMAC_BTC_COUNT_ERROR);
          return;
        }
      }
      if (!c.mtc) {
        end_with_error(d, n, DMAC_MTC_COUNT_ERROR);
        return;
      }
      c.reg[DMAC_CER] = 0;
      c.reg[DMAC_CCR] &= u8(~DMAC_STR);
      c.reg[DMAC_CSR] |= DMAC_ACT;
    }
    started = true;
    service(d, n, !(old & DMAC_HLT));
  }
  // A start has just checked its count, so a continue given with it is never a timing error,
  // even when the start's own service ran the whole transfer.
  if ((v & DMAC_CNT) && !started && !c.mtc) end_with_error(d, n, DMAC_TIMING_ERROR);
}

// The byte of a multi-byte register field; index 0 is the most significant byte.
template <class T>
u8 field_byte(T field, u32 index) {
  return u8(field >> (8 * (sizeof(T) - 1 - index)));
}

template <class T>
void set_field_byte(T& field, u32 index, u8 v) {
  u32 shift = 8 * (sizeof(T) - 1 - index);
  field = T((field & ~(T(0xFF) << shift)) | T(v) << shift);
}

// Calls f with the counter or address field that register offset r belongs to and the byte's
// index within it; false when r is a plain register byte.
template <class F>
bool with_field(DmacChannel& c, u32 r, F f) {
  if (r >= DMAC_MTC && r < DMAC_MTC + 2) f(c.mtc, r - DMAC_MTC);
  else if (r >= DMAC_MAR && r < DMAC_MAR + 4) f(c.mar, r - DMAC_MAR);
  else if (r >= DMAC_DAR && r < DMAC_DAR + 4) f(c.dar, r - DMAC_DAR);
  else if (r >= DMAC_BTC && r < DMAC_BTC + 2) f(c.btc, r - DMAC_BTC);
  else if (r >= DMAC_BAR && r < DMAC_BAR + 4) f(c.bar, r - DMAC_BAR);
  else return false;
  return true;
}

void transfer(Dmac* d, StateStream* stream, bool saving) {
  std::vector<StateField> fields;
  StateRecord channels{fourcc("DMAC"), {}};
  for (u32 n = 0; n < 4; ++n) {
    DmacChannel& c = d->channel[n];
    fields.insert(fields.end(), {field(numbered("C0RG", n), c.reg), field(numbered("C0MA", n), c.mar),
                                 field(numbered("C0DA", n), c.dar), field(numbered("C0BA", n), c.bar),
                                 field(numbered("C0MT", n), c.mtc), field(numbered("C0BT", n), c.btc)});
    channels.pieces.insert(channels.pieces.end(), {{numbered("C0RG", n), 64}, {numbered("C0MA", n), 4},
                                                   {numbered("C0DA", n), 4}, {numbered("C0BA", n), 4},
                                                   {numbered("C0MT", n), 2}, {numbered("C0BT", n), 2}});
  }
  fields.insert(fields.end(), {field("IRQF", d->irq_pending), field("LIRQ", d->irq_next)});
  const StateRecord records[] = {channels};
  state_fields(stream, saving, fourcc("XDMA"), fields, records);
  if (saving) return;
  d->irq_pending &= 0x0F;
  d->irq_next &= 3;
}

}  // namespace

Dmac* dmac_create(CpuCore* cpu, MemoryBus* bus) {
  auto* d = zalloc<Dmac>();
  if (!d) return nullptr;
  d->cpu = cpu;
  d->bus = bus;
  for (auto& r : d->request) r = no_request;
  for (auto& done : d->done) done = no_device;
  dmac_reset(d);
  return d;
}

void dmac_destroy(Dmac* dmac) { zfree(dmac); }

void dmac_reset(Dmac* d) {
  std::memset(d->channel, 0, sizeof d->channel);
  d->irq_pending = 0;
  d->irq_next = 0;
  cpu_release_irq(d->cpu, LEVEL);
}

u8 dmac_read(void* user, u32 address) {
  auto* d = static_cast<Dmac*>(user);
  DmacChannel& c = d->channel[address >> 6 & 3];
  u32 r = address & 0x3F;
  u8 v = c.reg[r];
  with_field(c, r, [&v](auto& field, u32 index) { v = field_byte(field, index); });
  return v;
}

void dmac_write(void* user, u32 address, u8 v) {
  auto* d = static_cast<Dmac*>(user);
  u32 n = address >> 6 & 3;
  DmacChannel& c = d->channel[n];
  u32 r = address & 0x3F;
  if (with_field(c, r, [v](auto& field, u32 index) { set_field_byte(field, index, v); })) return;
  switch (r) {
    case DMAC_CSR: c.reg[r] &= u8(~(v & ~(DMAC_ACT | DMAC_PCS))); break;
    case DMAC_CER: break;
    case DMAC_CCR: write_ccr(d, n, v); break;
    case DMAC_GCR:
      if (n == 3) c.reg[r] = v;
      break;
    default: c.reg[r] = v; break;
  }
}

int dmac_service(Dmac* d, u32 n) { return service(d, n, false); }

i32 dmac_acknowledge(Dmac* d) {
  i32 vector = -1;
  for (u32 i = 0; i < 4; ++i) {
    u32 n = (d->irq_next + i) & 3;
    if (!(d->irq_pending & 1u << n)) continue;
    const DmacChannel& c = d->channel[n];
    vector = (c.reg[DMAC_CSR] & DMAC_ERR) ? c.reg[DMAC_EIV] : c.reg[DMAC_NIV];
    d->irq_pending &= ~(1u << n);
    d->irq_next = n;
    break;
  }
  if (d->irq_pending) cpu_post_irq(d->cpu, IRQ_CODE);
  else cpu_release_irq(d->cpu, LEVEL);
  return vector;
}

int dmac_bus_error(Dmac* dmac, u32, int is_read) {
  if (!dmac->busy) return 0;
  dmac->bus_error |= is_read ? 1 : 2;
  return 1;
}

void dmac_save(Dmac* dmac, StateStream* stream) { transfer(dmac, stream, true); }

void dmac_load(Dmac* dmac, StateStream* stream) { transfer(dmac, stream, false); }
