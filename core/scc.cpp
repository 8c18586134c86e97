#include "scc.h"

#include <algorithm>
#include <cstring>

#include "cpu.h"
#include "scheduler.h"
#include "state.h"

namespace {

// In seconds, so the tick runs 400 times a second.
constexpr f64 TICK = 0.0025;
constexpr u32 LEVEL = 5;
constexpr u32 IRQ_CODE = 0xA0 | LEVEL;

// WR0 commands, bits 5-3.
enum : u8 { POINT_HIGH = 1, ENABLE_RX_NEXT = 4, RESET_TX_PENDING = 5, RESET_HIGHEST_IUS = 7 };
// WR0 reset codes, bits 7-6.
constexpr u8 RESET_TX_UNDERRUN_LATCH = 3;

// WR9 bits; WR9 is one register reached through either channel.
constexpr u8 WR9_VIS = 0x01;
constexpr u8 WR9_NV = 0x02;
constexpr u8 WR9_MIE = 0x08;
constexpr u8 WR9_STATUS_HIGH = 0x10;
constexpr u8 WR9_RESET_B = 0x40;
constexpr u8 WR9_RESET_A = 0x80;

constexpr u8 WR1_TX_IE = 0x02;
constexpr u8 WR3_RX_ENABLE = 0x01;
constexpr u8 WR5_RTS = 0x02;
constexpr u8 WR5_TX_ENABLE = 0x08;

// The order matches bits 4-3 of WR1, which rx_mode casts straight to this type.
enum RxMode : u8 { RX_OFF, RX_FIRST, RX_EVERY, RX_SPECIAL };

constexpr u8 RR0_RX_AVAILABLE = 0x01;
constexpr u8 RR0_TX_EMPTY = 0x04;
constexpr u8 RR0_DCD = 0x08;
constexpr u8 RR0_CTS = 0x20;
constexpr u8 RR0_TX_UNDERRUN = 0x40;
constexpr u8 RR1_ALL_SENT = 0x01;
// The residue code of SDLC frames, which stays at its reset value outside SDLC mode.
constexpr u8 RR1_RESIDUE = 0x06;
constexpr u8 WR15_RESET = 0xF8;
// RR4-RR7, RR9, RR11 and RR14 have no storage of their own: they show RR0-RR3, RR13, RR15 and
// RR10.
constexpr u32 READ_REGISTER[16] = {0, 1, 2, 3, 0, 1, 2, 3, 8, 13, 10, 15, 12, 13, 10, 15};

constexpr u8 RX_PENDING[2] = {SCC_IP_A_RX, SCC_IP_B_RX};

// Status codes in the vector (V3-V1), one per source, in priority order.
struct Source {
  u8 pending_bit;
  u8 code;
};
// highest_code takes the first match, so the order of the entries is the priority.
constexpr Source SOURCES[] = {{SCC_IP_A_RX, 6}, {SCC_IP_A_TX, 4}, {SCC_IP_B_RX, 2}};
constexpr u8 NO_SOURCE_CODE = 3;

// Stands in until a mouse source is set, so mouse_data can be called without a null check.
int no_mouse(void*, i8* x, i8* y, u8* status) {
  *x = *y = 0;
  *status = 0;
  return 0;
}

SccChannel& channel_a(Scc* s) { return s->channel[SCC_CHANNEL_A]; }
SccChannel& channel_b(Scc* s) { return s->channel[SCC_CHANNEL_B]; }

u8 wr9(Scc* s) { return channel_b(s).wr[9]; }
RxMode rx_mode(u8 wr1) { return RxMode((wr1 >> 3) & 3); }

// The vector with a status code: V3-V1 with status low, V4-V6 (bit-reversed) with status high.
u8 vector_with_status(u8 vector, u8 code, bool high) {
  // Vector 0x50 with code 6 becomes 0x5C here; with status high the code 110 is reversed to 011
  // and gives 0x30.
  if (!high) return u8((vector & 0xF1) | (code << 1));
  const u8 reversed = u8((code & 1) << 2 | (code & 2) | (code >> 2));
  return u8((vector & 0x8F) | (reversed << 4));
}

u8 highest_code(const Scc* s) {
  for (const Source& src : SOURCES)
    if (s->pending & src.pending_bit) return src.code;
  return NO_SOURCE_CODE;
}

// A pending source interrupts unless one is already under service.
void raise(Scc* s) {
  if (s->irq_active || !(wr9(s) & WR9_MIE) || !(s->pending & (SCC_IP_A_RX | SCC_IP_A_TX | SCC_IP_B_RX))) return;
  s->irq_active = 1;
  cpu_post_irq(s->cpu, IRQ_CODE);
}

// The codes are not in order of size: 1 means 7 bits and 2 means 6.
u32 data_bits(u8 code) {
  static constexpr u32 BITS[4] = {5, 7, 6, 8};
  return BITS[code & 3];
}

u8 data_mask(u32 bits) { return u8((1u << bits) - 1); }

u32 tx_bits(const SccChannel& c) { return data_bits(c.wr[5] >> 5); }
u32 rx_bits(const SccChannel& c) { return data_bits(c.wr[3] >> 6); }

// Seconds one character takes on the channel's line at its programmed rate and format.
f64 char_time(const SccChannel& c, bool transmit) {
  static constexpr f64 CLOCK_MULTIPLIER[4] = {1, 16, 32, 64};
  // Stop-bit codes 01, 10, 11 give 1, 1.5 and 2 bits; 00 (synchronous modes) counts as 1.
  static constexpr f64 STOP_BITS[4] = {1, 1, 1.5, 2};
  const u32 time_constant = u32(c.wr[13]) << 8 | c.wr[12];
  const f64 baud = SCC_PCLK / (2.0 * CLOCK_MULTIPLIER[c.wr[4] >> 6] * f64(time_constant + 2));
  const f64 bits = 1 + f64(transmit ? tx_bits(c) : rx_bits(c)) + (c.wr[4] & 1) + STOP_BITS[(c.wr[4] >> 2) & 3];
  return bits / baud;
}

// A character reaches channel `index`'s receiver: into its FIFO, unless the receiver is off or the
// FIFO full, and an interrupt as the receive mode asks.
void receive_char(Scc* s, u32 index, u8 byte) {
  SccChannel& c = s->channel[index];
  if (!(c.wr[3] & WR3_RX_ENABLE) || c.rx_count >= 3) return;
  std::memmove(c.rx + 1, c.rx, c.rx_count);
  c.rx[0] = u8(byte & data_mask(rx_bits(c)));
  ++c.rx_count;
  const u32 first = 1u << index;
  const RxMode mode = rx_mode(c.wr[1]);
  if (mode == RX_EVERY || (mode == RX_FIRST && (s->rx_first & first))) {
    s->rx_first &= ~first;
    s->pending |= RX_PENDING[index];
    raise(s);
  }
}

// The mouse sends its packet one byte a character time apart, at channel B's rate.
void mouse_byte_done(void* user, u32) {
  auto* s = static_cast<Scc*>(user);
  SccMouse& mouse = s->mouse;
  if (!mouse.left) return;
  receive_char(s, SCC_CHANNEL_B, mouse.packet[3 - mouse.left]);
  if (--mouse.left) sched_set_event(s->sched, s->mouse_done, char_time(channel_b(s), false));
}

// A rising RTS asks the mouse for a packet; it latches its movement then and sends it after.
void request_mouse_packet(Scc* s) {
  SccMouse& mouse = s->mouse;
  if (mouse.left) return;
  s->mouse_data(s->mouse_user, reinterpret_cast<i8*>(&mouse.packet[1]), reinterpret_cast<i8*>(&mouse.packet[2]),
                &mouse.packet[0]);
  mouse.left = 3;
  sched_set_event(s->sched, s->mouse_done, char_time(channel_b(s), false));
}
bool receiving(Scc* s) {
  const SccChannel& a = channel_a(s);
  return (a.wr[3] & WR3_RX_ENABLE) && s->host_count > 0 && a.rx_count < 3;
}

void arm_receiver(Scc* s) {
  // A due time other than SCHED_NEVER means a character is already arriving; setting the event
  // again would push its end back.
  if (s->rx_done->due == SCHED_NEVER && receiving(s)) sched_set_event(s->sched, s->rx_done, scc_char_time(s, false));
}

// Moves the buffered byte onto the line when the line is free.
void start_transmit(Scc* s) {
  SccTransmitter& t = s->tx;
  SccChannel& a = channel_a(s);
  if (t.sending || !t.full || !(a.wr[5] & WR5_TX_ENABLE)) return;
  t.shift = u8(t.buffer & data_mask(tx_bits(a)));
  t.full = 0;
  t.sending = 1;
  sched_set_event(s->sched, s->tx_done, scc_char_time(s, true));
  if (a.wr[1] & WR1_TX_IE) {
    s->pending |= SCC_IP_A_TX;
    raise(s);
  }
}

void transmit(Scc* s, u8 v) {
  s->tx.buffer = v;
  s->tx.full = 1;
  // Filling the buffer answers the transmit interrupt. This must come before start_transmit, which
  // may mark it pending again at once.
  s->pending &= ~u32(SCC_IP_A_TX);
  start_transmit(s);
}

// What a channel reset and a hardware reset both set in a channel.
void reset_channel(Scc* s, u32 index) {
  SccChannel& c = s->channel[index];
  c.rx_count = 0;
  c.tx_underrun = 1;
  c.wr[15] = WR15_RESET;
  s->rx_first &= ~(1u << index);
}

void reset_channel_a(Scc* s) {
  reset_channel(s, SCC_CHANNEL_A);
  s->tx = {};
  s->pending &= ~u32(SCC_IP_A_RX | SCC_IP_A_TX);
  sched_set_event(s->sched, s->tx_done, SCHED_NEVER);
  sched_set_event(s->sched, s->rx_done, SCHED_NEVER);
}

void reset_channel_b(Scc* s) {
  reset_channel(s, SCC_CHANNEL_B);
  s->pending &= ~u32(SCC_IP_B_RX);
}

void command_write(Scc* s, u32 index, u8 v) {
  SccChannel& c = s->channel[index];
  const bool is_a = index == SCC_CHANNEL_A;
  const u32 p = c.reg_pointer;
  const u8 old = c.wr[p];
  c.wr[p] = v;
  c.reg_pointer = 0;
  switch (p) {
    case 0:
      c.reg_pointer = v & 7;
      if (v >> 6 == RESET_TX_UNDERRUN_LATCH) c.tx_underrun = 0;
      switch ((v >> 3) & 7) {
        case POINT_HIGH: c.reg_pointer += 8; break;
        case ENABLE_RX_NEXT: s->rx_first |= 1u << index; break;
        case RESET_TX_PENDING:
          if (is_a) s->pending &= ~u32(SCC_IP_A_TX);
          break;
        case RESET_HIGHEST_IUS:
          s->irq_active = 0;
          raise(s);
          break;
      }
      break;
    case 1:
      if (rx_mode(v) == RX_FIRST && rx_mode(old) != RX_FIRST) s->rx_first |= 1u << index;
      break;
    case 2: channel_a(s).wr[2] = v; break;
    case 3:
      if (is_a) arm_receiver(s);
      break;
    case 5:
      if (is_a) start_transmit(s);
      // Without a receiver to take it the mouse keeps its movement for a later packet.
      else if ((v & WR5_RTS) && !(old & WR5_RTS) && (c.wr[3] & WR3_RX_ENABLE)) request_mouse_packet(s);
      break;
    case 8:
      if (is_a) transmit(s, v);
      break;
    case 9:
      channel_a(s).wr[9] = channel_b(s).wr[9] = v;
      if (v & WR9_RESET_A) reset_channel_a(s);
      if (v & WR9_RESET_B) reset_channel_b(s);
      if ((v & (WR9_RESET_A | WR9_RESET_B)) == (WR9_RESET_A | WR9_RESET_B)) {
        s->irq_active = 0;
        cpu_release_irq(s->cpu, LEVEL);
      }
      raise(s);
      break;
  }
}

u8 data_read(Scc* s, u32 index) {
  SccChannel& c = s->channel[index];
  if (c.rx_count == 0) return 0;
  const u8 v = c.rx[--c.rx_count];
  if (c.rx_count == 0) s->pending &= ~u32(RX_PENDING[index]);
  if (index == SCC_CHANNEL_A) arm_receiver(s);
  return v;
}

u8 rr0(Scc* s, u32 index) {
  const SccChannel& c = s->channel[index];
  u8 v = c.rx_count > 0 ? RR0_RX_AVAILABLE : 0;
  if (c.tx_underrun) v |= RR0_TX_UNDERRUN;
  if (index == SCC_CHANNEL_B) return v | RR0_TX_EMPTY;
  // The RS-232C port's handshake inputs read as asserted: a peer that is always ready.
  return u8(v | (s->tx.full ? 0 : RR0_TX_EMPTY) | RR0_DCD | RR0_CTS);
}

// Read register p of a channel as the chip shows it; 8 is the receive buffer's next byte.
u8 register_shown(Scc* s, u32 index, u32 p) {
  const SccChannel& c = s->channel[index];
  const bool is_a = index == SCC_CHANNEL_A;
  switch (p) {
    case 0: return rr0(s, index);
    case 1: return u8(RR1_RESIDUE | ((!is_a || (!s->tx.full && !s->tx.sending)) ? RR1_ALL_SENT : 0));
    case 2: {
      const u8 vector = channel_a(s).wr[2];
      return is_a ? vector : vector_with_status(vector, highest_code(s), wr9(s) & WR9_STATUS_HIGH);
    }
    case 3: return is_a ? u8(s->pending & 0x3F) : 0;
    case 8: return c.rx_count ? c.rx[c.rx_count - 1] : 0;
    case 12: return c.wr[12];
    case 13: return c.wr[13];
    // Bits 0 and 2 of WR15 have no storage in this chip.
    case 15: return c.wr[15] & 0xFA;
    default: return 0;
  }
}

u8 command_read(Scc* s, u32 index) {
  SccChannel& c = s->channel[index];
  const u32 p = READ_REGISTER[c.reg_pointer];
  c.reg_pointer = 0;
  if (p == 8) return data_read(s, index);
  return register_shown(s, index, p);
}

void transmit_done(void* user, u32) {
  auto* s = static_cast<Scc*>(user);
  if (!s->tx.sending) return;
  s->tx.sending = 0;
  // The byte is handed over before the next one starts, since start_transmit overwrites the shift
  // register.
  if (s->serial_out) s->serial_out(s->serial_user, s->tx.shift, scc_time(s));
  start_transmit(s);
}

// The host's bytes wait in its queue while the FIFO is full, as a peer that honours flow control.
void receive_done(void* user, u32) {
  auto* s = static_cast<Scc*>(user);
  if (!receiving(s)) return;
  const u8 v = s->host_queue[s->host_head];
  s->host_head = (s->host_head + 1) % SCC_HOST_QUEUE;
  --s->host_count;
  receive_char(s, SCC_CHANNEL_A, v);
  arm_receiver(s);
}

}  // namespace

Scc* scc_create(CpuCore* cpu, Scheduler* sched) {
  auto* s = zalloc<Scc>();
  if (!s) return nullptr;
  s->cpu = cpu;
  s->sched = sched;
  s->mouse_data = no_mouse;
  s->tick = zalloc<SchedEvent>();
  if (!s->tick) {
    zfree(s);
    return nullptr;
  }
  *s->tick = SchedEvent{scc_tick, s, 0, 0, TICK, TICK, 0, nullptr, nullptr, 0, fourcc("SCTM"), 0, 1};
  sched_insert(sched, s->tick);
  // Both stay in the Scheduler's list, which frees them with the Machine.
  s->tx_done = sched_add_event(sched, SCHED_ONESHOT, SCHED_NEVER, transmit_done, s, 0, fourcc("SCTX"));
  s->rx_done = sched_add_event(sched, SCHED_ONESHOT, SCHED_NEVER, receive_done, s, 0, fourcc("SCRX"));
  s->mouse_done = sched_add_event(sched, SCHED_ONESHOT, SCHED_NEVER, mouse_byte_done, s, 0, fourcc("SCMS"));
  if (!s->tx_done || !s->rx_done || !s->mouse_done) {
    zfree(s);
    return nullptr;
  }
  s->mouse_done->since = 2;
  scc_reset(s);
  return s;
}

void scc_destroy(Scc* scc) { zfree(scc); }

// The mouse is a device of its own: a packet it is sending goes on, to a receiver now off.
void scc_reset(Scc* s) {
  std::memset(s->channel, 0, sizeof s->channel);
  s->irq_active = 0;
  s->pending = 0;
  reset_channel_a(s);
  reset_channel_b(s);
  cpu_release_irq(s->cpu, LEVEL);
}

u8 scc_read(void* user, u32 address) {
  auto* s = static_cast<Scc*>(user);
  switch (address & 7) {
    case 1: return command_read(s, SCC_CHANNEL_B);
    case 3: return data_read(s, SCC_CHANNEL_B);
    case 5: return command_read(s, SCC_CHANNEL_A);
    case 7: return data_read(s, SCC_CHANNEL_A);
    default: return 0xFF;
  }
}

u8 scc_peek(void* user, u32 address) {
  auto* s = static_cast<Scc*>(user);
  switch (address & 7) {
    case 1: return register_shown(s, SCC_CHANNEL_B, READ_REGISTER[s->channel[SCC_CHANNEL_B].reg_pointer]);
    case 3: return register_shown(s, SCC_CHANNEL_B, 8);
    case 5: return register_shown(s, SCC_CHANNEL_A, READ_REGISTER[s->channel[SCC_CHANNEL_A].reg_pointer]);
    case 7: return register_shown(s, SCC_CHANNEL_A, 8);
    default: return 0xFF;
  }
}

void scc_write(void* user, u32 address, u8 v) {
  auto* s = static_cast<Scc*>(user);
  switch (address & 7) {
    case 1: command_write(s, SCC_CHANNEL_B, v); break;
    case 5: command_write(s, SCC_CHANNEL_A, v); break;
    // Channel A's data port goes straight to the transmitter, whatever the register pointer holds.
    // Writes to channel B's data port have no effect.
    case 7: transmit(s, v); break;
  }
}

// A request whose source went away before the processor took it (a program that polled the
// byte in) puts nothing under service, so later interrupts still come.
i32 scc_acknowledge(Scc* s) {
  i32 result = -1;
  if (!(s->pending & (SCC_IP_A_RX | SCC_IP_A_TX | SCC_IP_B_RX))) s->irq_active = 0;
  else if (!(wr9(s) & WR9_NV)) {
    result = channel_a(s).wr[2];
    if (wr9(s) & WR9_VIS) {
      result = vector_with_status(u8(result), highest_code(s), wr9(s) & WR9_STATUS_HIGH);
      channel_b(s).wr[2] = u8(result);
    }
  }
  cpu_release_irq(s->cpu, LEVEL);
  return result;
}

void scc_tick(void* user, u32) { ++static_cast<Scc*>(user)->ticks; }

u32 scc_serial_receive(Scc* s, const u8* bytes, u32 count) {
  // Takes only what fits in the ring; the caller learns from the result how many bytes were
  // accepted.
  const u32 taken = std::min(count, SCC_HOST_QUEUE - s->host_count);
  for (u32 i = 0; i < taken; ++i) s->host_queue[(s->host_head + s->host_count + i) % SCC_HOST_QUEUE] = bytes[i];
  s->host_count += taken;
  arm_receiver(s);
  return taken;
}

f64 scc_time(const Scc* s) {
  // The tick fires every TICK from creation on; its due time is the next one.
  return f64(s->ticks + 1) * TICK + sched_now(s->sched) - s->tick->due;
}

f64 scc_char_time(const Scc* s, bool transmit) { return char_time(s->channel[SCC_CHANNEL_A], transmit); }

void scc_state(Scc* s, StateStream* stream, bool saving) {
  std::vector<StateField> fields;
  // Version 1 kept both channels, and the transmitter, as they lay in memory.
  StateRecord records[] = {{fourcc("SCCC"), {}},
                            {fourcc("TXSR"), {piece("TXBF", 1), piece("TXSH", 1), piece("TXFL", 1), piece("TXSN", 1)}}};
  for (u32 n = 0; n < 2; ++n) {
    SccChannel& c = s->channel[n];
    fields.insert(fields.end(), {field(numbered("C0WR", n), c.wr), field(numbered("C0RP", n), c.reg_pointer),
                                 field(numbered("C0RX", n), c.rx), field(numbered("C0RC", n), c.rx_count),
                                 field(numbered("C0TU", n), c.tx_underrun, 2, u8(1))});
    records[0].pieces.insert(records[0].pieces.end(), {{numbered("C0WR", n), 16}, {numbered("C0RP", n), 4},
                                                       {numbered("C0RX", n), 3}, gap(1), {numbered("C0RC", n), 4}});
  }
  fields.insert(fields.end(), {field("IIRQ", s->irq_active), field("PEND", s->pending), field("TXBF", s->tx.buffer),
                               field("TXSH", s->tx.shift), field("TXFL", s->tx.full), field("TXSN", s->tx.sending),
                               field("RXF1", s->rx_first), field("TICK", s->ticks), field("MPKT", s->mouse.packet, 2),
                               field("MLFT", s->mouse.left, 2)});
  state_fields(stream, saving, fourcc("XSCC"), fields, records);
  if (saving) return;
  for (SccChannel& c : s->channel) {
    c.reg_pointer &= 15;
    c.rx_count = std::min(c.rx_count, 3u);
    c.tx_underrun &= 1;
  }
  s->irq_active &= 1;
  s->pending &= SCC_IP_A_RX | SCC_IP_A_TX | SCC_IP_B_RX;
  s->rx_first &= 3;
  s->mouse.left = std::min<u8>(s->mouse.left, 3);
  if (s->mouse.left && s->mouse_done->due == SCHED_NEVER)
    sched_set_event(s->sched, s->mouse_done, char_time(channel_b(s), false));
  s->tx.full &= 1;
  s->tx.sending &= 1;
  // A character on the line without its end in the loaded events still finishes.
  if (s->tx.sending && s->tx_done->due == SCHED_NEVER) sched_set_event(s->sched, s->tx_done, scc_char_time(s, true));
  arm_receiver(s);
}
