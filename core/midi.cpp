/*
 * Turns bus accesses at odd addresses into register operations, and Scheduler events into timer
 * interrupts and outgoing MIDI bytes. A write to register 1 picks the group that decides what
 * registers 4-7 mean, so programs write it first. Data bytes queue in a ring that midi_tx_tick
 * empties one per tick through send. The timers, the transmitter and the register writes share
 * `pending` and `enable`, and update_irq derives both the vector and the CPU request from the two.
 * Connecting an output is what makes the window answer; otherwise accesses go to the fault
 * handlers.
 */
#include "midi.h"

#include <bit>
#include <initializer_list>

#include "cpu.h"
#include "scheduler.h"
#include "state.h"

namespace {

// Seconds per timer count: the largest count, 0x3FFF or 16383, gives about 131 ms.
constexpr f64 TIMER_UNIT = 8e-6;
// The bits each register keeps; a state file's values are held to the same.
constexpr u32 COUNT_MASK = 0x3FFF;
constexpr u32 GROUP_MASK = 0x0F;
constexpr u32 MODE_MASK = 0x0F;
constexpr u32 VECTOR_BASE_MASK = 0xE0;
constexpr u32 CLOCK_DIV_MASK = 0x0F;
constexpr u32 WINDOW_MASK = 0x1FF0;
// The window is compared on the low 13 address bits only: 0xEAFA00 becomes 0x1A00, and WINDOW_MASK
// drops the low four bits, leaving 16 bytes.
constexpr u32 WINDOW = 0xEAFA00 & 0x1FFF;
constexpr u32 IRQ_CODE = 0x80 | CPU_IRQ_ASSERT | MIDI_IRQ_LEVEL;
constexpr u32 PENDING_BITS = MIDI_IRQ_GENERAL_TIMER | MIDI_IRQ_TX_EMPTY | MIDI_IRQ_CLOCK_TIMER;

enum TimerId : u32 { GENERAL_TIMER = 0, CLOCK_TIMER = 1, TRANSMITTER = 2 };

void no_output(void*, u32, u8, f64) {}
u8 no_fault_read(void*, u32) { return 0xFF; }
void no_fault_write(void*, u32, u8) {}

// A synthesiser in the mixer plays the byte at once, so the sound before it is rendered first.
void send(MidiBoard* b, u32 kind, u8 byte) {
  sched_sync_stream(b->sched);
  b->out(b->out_user, kind, byte, sched_now(b->sched));
}

// Equal indices mean empty, so one slot stays unused and the ring holds at most 15 bytes: with
// tx_read 0, tx_write 15 is already full.
bool fifo_empty(const MidiBoard* b) { return b->tx_write == b->tx_read; }
bool fifo_full(const MidiBoard* b) { return (b->tx_write + 1) % MIDI_FIFO_SIZE == b->tx_read; }

// The highest active bit wins, and its number times two fills the low bits that the base leaves
// clear. With base 0x80 and active 0x42, bit 6 gives 0x8C; with nothing active the result is 0x90.
u32 vector_for(const MidiBoard* b, u32 active) {
  if (!active) return b->vector_base | 0x10;
  return b->vector_base | (2 * u32(std::bit_width(active) - 1));
}

void update_irq(MidiBoard* b) {
  const u32 active = b->pending & b->enable;
  b->vector = vector_for(b, active);
  if (active) cpu_post_irq(b->cpu, IRQ_CODE);
  else cpu_release_irq(b->cpu, MIDI_IRQ_LEVEL);
}

void set_pending(MidiBoard* b, u32 bits) {
  if ((b->pending & bits) == bits) return;
  b->pending |= bits;
  update_irq(b);
}

void clear_pending(MidiBoard* b, u32 bits) {
  if (!(b->pending & bits)) return;
  b->pending &= ~bits;
  update_irq(b);
}

// A zero period stops the event instead of arming it. An armed event repeats at this period until
// it is set again, so the handlers of the two timers do not rearm it.
void arm_timer(MidiBoard* b, SchedEvent* ev, bool runs, f64 period) {
  sched_set_event(b->sched, ev, runs && period != 0.0 ? period : SCHED_NEVER);
}

void rearm_general_timer(MidiBoard* b) {
  arm_timer(b, b->gen_timer, b->enable & MIDI_IRQ_GENERAL_TIMER, f64(b->gen_count) * TIMER_UNIT);
}

// The divider multiplies the period: count 125 with divider 4 gives 4 ms. Mode bit 3 or a divider
// of 0 stops the timer.
void rearm_clock_timer(MidiBoard* b) {
  const bool runs = (b->enable & MIDI_IRQ_CLOCK_TIMER) && !(b->mode & 0x08) && b->clock_div != 0;
  arm_timer(b, b->clock_timer, runs, f64(b->clock_count) * TIMER_UNIT * f64(b->clock_div));
}

bool tx_armed(const MidiBoard* b) { return b->tx_event->due != SCHED_NEVER; }

void transmit_data(MidiBoard* b, u8 v) {
  // This must be tested before the byte is stored: only the first byte into an empty ring starts
  // the transmit clock, and later ones join the running one.
  if (fifo_empty(b)) {
    sched_set_event(b->sched, b->tx_event, MIDI_BYTE_TIME);
    clear_pending(b, MIDI_IRQ_TX_EMPTY);
  }
  // A byte written to a full ring is dropped.
  if (fifo_full(b)) return;
  b->tx_fifo[b->tx_write] = v;
  b->tx_write = (b->tx_write + 1) % MIDI_FIFO_SIZE;
}

void transmit_control(MidiBoard* b, u8 v) {
  b->tx_control = v;
  // Bit 7 discards the queued bytes, and the ring, now empty, makes the test below stop the
  // transmit event.
  if (v & 0x80) {
    b->tx_write = b->tx_read = 0;
    set_pending(b, MIDI_IRQ_TX_EMPTY);
  }
  if (!fifo_empty(b) && (v & 0x01)) {
    // An event already armed is left alone, since setting it again would postpone the byte being
    // sent.
    if (!tx_armed(b)) sched_set_event(b->sched, b->tx_event, MIDI_BYTE_TIME);
  } else {
    sched_set_event(b->sched, b->tx_event, SCHED_NEVER);
  }
}

void set_count_low(u32& count, u8 v) { count = (count & 0x3F00) | v; }
// Only the low six bits of the byte survive: 0x81 becomes 0x0100.
void set_count_high(u32& count, u8 v) { count = (count & 0xFF) | (u32(v) << 8 & COUNT_MASK); }

// Registers 4-7 by group; `group` is 0..15.
void write_group_register(MidiBoard* b, u32 reg, u8 v) {
  // The key's high digit is the group and its low digit the register, so 0x56 is register 6 of
  // group 5.
  switch (b->group << 4 | reg) {
    case 0x04:
      b->vector_base = v & VECTOR_BASE_MASK;
      // The base changes only the vector, not whether an interrupt is requested, so the CPU line
      // is left as it is.
      b->vector = vector_for(b, b->pending & b->enable);
      break;
    case 0x05: {
      const u32 before = b->mode;
      b->mode = v & MODE_MASK;
      if ((before ^ b->mode) & 0x08) rearm_clock_timer(b);
      break;
    }
    case 0x06: {
      const u32 changed = b->enable ^ v;
      b->enable = v;
      if (changed) update_irq(b);
      if (changed & MIDI_IRQ_CLOCK_TIMER) rearm_clock_timer(b);
      // Each timer restarts only when its own enable bit changes; other writes here do not disturb
      // its countdown.
      if (changed & MIDI_IRQ_GENERAL_TIMER) rearm_general_timer(b);
      break;
    }
    case 0x55: transmit_control(b, v); break;
    case 0x56: transmit_data(b, v); break;
    case 0x75:
      // Writing the same divider again does not restart the period.
      if (b->clock_div != (v & CLOCK_DIV_MASK)) {
        b->clock_div = v & CLOCK_DIV_MASK;
        rearm_clock_timer(b);
      }
      break;
    case 0x84:
      // Either half of a count restarts its timer at once, with the other half as it stands.
      set_count_low(b->gen_count, v);
      rearm_general_timer(b);
      break;
    case 0x85:
      set_count_high(b->gen_count, v);
      rearm_general_timer(b);
      break;
    case 0x86:
      set_count_low(b->clock_count, v);
      rearm_clock_timer(b);
      break;
    case 0x87:
      set_count_high(b->clock_count, v);
      rearm_clock_timer(b);
      break;
    default: break;
  }
}

bool served(const MidiBoard* b, u32 address) { return b->enabled && (address & WINDOW_MASK) == WINDOW; }

}  // namespace

MidiBoard* midi_create(CpuCore* cpu, Scheduler* sched) {
  auto* b = zalloc<MidiBoard>();
  if (!b) return nullptr;
  b->cpu = cpu;
  b->sched = sched;
  b->out = no_output;
  b->fault_read = no_fault_read;
  b->fault_write = no_fault_write;
  b->gen_timer = sched_add_event(sched, 0, SCHED_NEVER, midi_timer_fire, b, GENERAL_TIMER, fourcc("MDT0"));
  b->clock_timer =
      b->gen_timer ? sched_add_event(sched, 0, SCHED_NEVER, midi_timer_fire, b, CLOCK_TIMER, fourcc("MDT1")) : nullptr;
  b->tx_event =
      b->clock_timer ? sched_add_event(sched, 0, SCHED_NEVER, midi_tx_tick, b, TRANSMITTER, fourcc("MDT2")) : nullptr;
  // Each event is created only if the one before it was, so testing the last covers all three.
  if (!b->tx_event) {
    // Events already linked belong to the Scheduler, which frees its whole list.
    zfree(b);
    return nullptr;
  }
  // Reset needs the events and the output callback in place, because it disarms the former and
  // calls the latter.
  midi_reset(b);
  return b;
}

void midi_destroy(MidiBoard* board) { zfree(board); }

void midi_reset(MidiBoard* b) {
  b->group = b->gen_count = b->clock_count = b->mode = b->pending = b->enable = 0;
  b->vector_base = b->vector = b->clock_div = b->tx_control = 0;
  b->tx_write = b->tx_read = 0;
  for (SchedEvent* ev : {b->gen_timer, b->clock_timer, b->tx_event}) sched_set_event(b->sched, ev, SCHED_NEVER);
  cpu_release_irq(b->cpu, MIDI_IRQ_LEVEL);
  // The connection and the fault handlers survive a reset, so a connected host receives this
  // notice.
  send(b, MIDI_OUT_RESET, 0);
}

u8 midi_read(void* user, u32 address) {
  auto* b = static_cast<MidiBoard*>(user);
  if (!served(b, address)) return b->fault_read(b->fault_user, address);
  return midi_peek(b, address);
}

u8 midi_peek(void* user, u32 address) {
  const auto* b = static_cast<const MidiBoard*>(user);
  if (!served(b, address) || !(address & 1)) return 0xFF;
  switch ((address & 0x0F) >> 1) {
    case 0: return u8(b->vector);
    case 2: return u8(b->pending);
    case 4:
      if (b->group != 5) return 0;
      // Bit 7 reports an empty ring and bit 6 room for another byte.
      if (fifo_empty(b)) return 0xC0;
      return fifo_full(b) ? 0x00 : 0x40;
    default: return 0;
  }
}

void midi_write(void* user, u32 address, u8 v) {
  auto* b = static_cast<MidiBoard*>(user);
  if (!served(b, address)) {
    b->fault_write(b->fault_user, address, v);
    return;
  }
  if (!(address & 1)) return;
  const u32 reg = (address & 0x0F) >> 1;
  switch (reg) {
    case 1:
      b->group = v & GROUP_MASK;
      // This bit only notifies the host; the timers and the ring keep their contents.
      if (v & 0x80) send(b, MIDI_OUT_RESET, 0);
      break;
    // Bits written as 1 are cleared from `pending`, which is how a program ends a timer's request.
    case 3: clear_pending(b, v); break;
    case 0:
    case 2: break;
    default: write_group_register(b, reg, v); break;
  }
}

// Taking the vector clears nothing, so the source stays pending afterwards.
i32 midi_vector(MidiBoard* b) { return i32(vector_for(b, b->pending & b->enable)); }

void midi_connect(MidiBoard* b, MidiOut out, void* user) {
  b->out = out ? out : no_output;
  b->out_user = out ? user : nullptr;
  b->enabled = out ? 1 : 0;
}

void midi_disconnect(MidiBoard* b) { midi_connect(b, nullptr, nullptr); }

void midi_timer_fire(void* user, u32 id) {
  auto* b = static_cast<MidiBoard*>(user);
  b->pending |= id == CLOCK_TIMER ? MIDI_IRQ_CLOCK_TIMER : MIDI_IRQ_GENERAL_TIMER;
  update_irq(b);
}

void midi_tx_tick(void* user, u32) {
  auto* b = static_cast<MidiBoard*>(user);
  if (!fifo_empty(b)) {
    const u8 byte = b->tx_fifo[b->tx_read];
    b->tx_read = (b->tx_read + 1) % MIDI_FIFO_SIZE;
    send(b, MIDI_OUT_BYTE, byte);
    // With bytes left, the event stays armed for the next tick. Three queued bytes leave at 0.32,
    // 0.64 and 0.96 ms, and the third tick also raises the empty interrupt.
    if (!fifo_empty(b)) return;
  }
  sched_set_event(b->sched, b->tx_event, SCHED_NEVER);
  b->pending |= MIDI_IRQ_TX_EMPTY;
  update_irq(b);
}

void midi_state(MidiBoard* b, StateStream* stream, bool saving) {
  // Version 1 kept the registers and the FIFO as one block with 4 bytes of padding.
  static const StateRecord records[] = {
      {fourcc("INFO"),
       {piece("GRUP", 4), piece("GCNT", 4), piece("CCNT", 4), piece("MODE", 4), piece("PEND", 4), piece("ENAB", 4),
        piece("VBAS", 4), piece("VECT", 4), piece("CDIV", 4), piece("TXCT", 4), piece("TXFF", MIDI_FIFO_SIZE),
        piece("TXWR", 4), piece("TXRD", 4), gap(4)}},
  };
  state_fields(stream, saving, fourcc("XMID"),
               {field("GRUP", b->group), field("GCNT", b->gen_count), field("CCNT", b->clock_count),
                field("MODE", b->mode), field("PEND", b->pending), field("ENAB", b->enable),
                field("VBAS", b->vector_base), field("VECT", b->vector), field("CDIV", b->clock_div),
                field("TXCT", b->tx_control), field("TXFF", b->tx_fifo), field("TXWR", b->tx_write),
                field("TXRD", b->tx_read)},
               records);
  if (saving) return;
  b->group &= GROUP_MASK;
  b->gen_count &= COUNT_MASK;
  b->clock_count &= COUNT_MASK;
  b->mode &= MODE_MASK;
  b->pending &= PENDING_BITS;
  b->enable &= 0xFF;
  b->vector_base &= VECTOR_BASE_MASK;
  b->vector &= 0xFF;
  b->clock_div &= CLOCK_DIV_MASK;
  b->tx_control &= 0xFF;
  // The indices must stay below MIDI_FIFO_SIZE, because midi_tx_tick and transmit_data index the
  // ring without checking.
  b->tx_write %= MIDI_FIFO_SIZE;
  b->tx_read %= MIDI_FIFO_SIZE;
}
