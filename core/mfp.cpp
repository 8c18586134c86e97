#include "mfp.h"

#include "state.h"

#include <bit>
#include <cstring>

#include "cpu.h"
#include "scheduler.h"

namespace {

constexpr f64 TIMER_CLOCK = 4000000.0;
constexpr u32 PRESCALE[8] = {0, 4, 10, 16, 50, 64, 100, 200};
constexpr u32 TIMER_CHANNEL[MFP_TIMERS] = {MFP_CH_TIMER_A, MFP_CH_TIMER_B, MFP_CH_TIMER_C, MFP_CH_TIMER_D};
// Input 5 interrupts nothing on this board.
constexpr i32 INPUT_CHANNEL[8] = {0, 1, 2, MFP_CH_OPM, MFP_CH_VDISP, -1, MFP_CH_RASTER, MFP_CH_HBLANK};

// The board's lines at rest: the OPM and raster-match requests released (high), V-DISP high,
// H-SYNC low.
constexpr u8 IDLE_INPUTS = 0x7B;

// Inputs 0, 1 and 5 read high and input 2 low: nothing on the board drives them.
constexpr u8 GPDR_HIGH = 0x23;
constexpr u8 GPDR_LOW = 0x04;

constexpr u8 VR_SOFTWARE_EOI = 0x08;
constexpr u8 RSR_ENABLE = 0x01;
constexpr u8 RSR_FULL = 0x80;
constexpr u8 RSR_OVERRUN = 0x40;
constexpr u8 TSR_WRITABLE = 0x2F;
constexpr u8 TSR_ENABLE = 0x01;
constexpr u8 TSR_EMPTY = 0x80;
constexpr u8 TSR_CLEARED_BY_ENABLE = 0x50;
constexpr u8 TSR_CLEARED_BY_READ = 0x40;
constexpr u8 TACR_EVENT_COUNT = 0x08;
// Timer A's own input, which in event-count and pulse-width modes is V-DISP on input 4.
constexpr u32 TIMER_A_INPUT = 4;

// Relies on each B register directly following its A register in MfpRegister.
u32 channels(const Mfp* m, u32 a_register) { return u32(m->regs[a_register]) << 8 | m->regs[a_register + 1]; }

u8& channel_byte(Mfp* m, u32 a_register, u32 channel) { return m->regs[a_register + (channel < 8 ? 1 : 0)]; }

// A channel in service holds back itself and every channel of lower priority until the program
// ends its service.
u32 requests(const Mfp* m) {
  // The enable registers need no test here: raise checks them, and a write that disables a channel
  // also drops its pending bit.
  u32 waiting = channels(m, MFP_IPRA) & channels(m, MFP_IMRA);
  u32 in_service = channels(m, MFP_ISRA);
  if (!in_service) return waiting;
  u32 highest = 31 - u32(std::countl_zero(in_service));
  // With channel 6 in service, (2 << 6) - 1 is 0x7F, so channels 0-6 are held back and 7-15 may
  // still interrupt.
  return waiting & ~((2u << highest) - 1);
}

// A timer counting time: its event is armed from the last control write.
bool timer_running(const Mfp* m, u32 timer) { return m->timer_events[timer]->due != SCHED_NEVER; }

// An enabled channel becomes pending; a disabled one ignores its source.
void raise(Mfp* m, u32 channel) {
  if (!(channels(m, MFP_IERA) >> channel & 1)) return;
  channel_byte(m, MFP_IPRA, channel) |= u8(1u << (channel & 7));
  mfp_update(m);
}

// One tick of a timer. A counter of 0 wraps to 255 and so lasts 256 ticks; a reload value of 200
// gives a timeout every 200 ticks.
void count(Mfp* m, u32 timer) {
  u8& counter = m->regs[MFP_TADR + timer];
  if (--counter) return;
  counter = m->reload[timer];
  raise(m, TIMER_CHANNEL[timer]);
}

// Mode 0 stops the timer. Otherwise the event's interval is one tick, not one timeout: mode 7
// gives 200 / 4 MHz = 50 us, so a counter of 200 times out after 10 ms. Nothing arms the event
// again after a tick, so the code relies on it repeating.
void arm_timer(Mfp* m, u32 timer, u32 mode) {
  sched_set_event(m->sched, m->timer_events[timer], mode ? PRESCALE[mode] / TIMER_CLOCK : SCHED_NEVER);
}

// The input lines as GPDR shows them.
u8 input_lines(const Mfp* m) { return u8((m->regs[MFP_GPDR] & ~GPDR_LOW) | GPDR_HIGH); }

// An input is active at the level its AER bit names: high for 1, low for 0.
bool input_active(const Mfp* m, u32 bit) { return !((input_lines(m) ^ m->regs[MFP_AER]) >> bit & 1); }

// Delay mode counts time; event-count mode counts edges instead; pulse-width mode counts time
// only while the input is active, so that the count left tells the length of the pulse.
void run_timer_a(Mfp* m) {
  const u8 control = m->regs[MFP_TACR] & 0x0F;
  const bool counts_time = !(control & TACR_EVENT_COUNT) || input_active(m, TIMER_A_INPUT);
  arm_timer(m, 0, counts_time ? control & 7 : 0);
}

bool pulse_width_mode(const Mfp* m) {
  const u8 control = m->regs[MFP_TACR] & 0x0F;
  return (control & TACR_EVENT_COUNT) && (control & 7);
}

// The input has just become active: its channel and, in event-count mode, timer A see an edge.
void input_edge(Mfp* m, u32 bit) {
  if (INPUT_CHANNEL[bit] >= 0) raise(m, u32(INPUT_CHANNEL[bit]));
  if (bit == TIMER_A_INPUT && (m->regs[MFP_TACR] & 0x0F) == TACR_EVENT_COUNT) count(m, 0);
}

void access_wait(Mfp* m) {
  if (!m->sched->running) return;
  // An access costs 2.5 periods of a 4 MHz clock, converted to CPU cycles and truncated: 6 at 10
  // MHz, 15 at 24 MHz.
  cpu_use_cycles(m->cpu, i32(f32(m->cpu->clock_hz) * 2.5f / 4000000.0f));
}

u32 register_of(u32 address) { return (address >> 1) & 0x1F; }

}  // namespace

Mfp* mfp_create(CpuCore* cpu, Scheduler* sched) {
  auto* m = zalloc<Mfp>();
  if (!m) return nullptr;
  m->cpu = cpu;
  m->sched = sched;
  for (u32 t = 0; t < MFP_TIMERS; ++t) {
    m->timer_events[t] = sched_add_event(sched, 0, SCHED_NEVER, mfp_timer_event, m, t, fourcc("MTM0") + t);
    if (!m->timer_events[t]) {
      zfree(m);
      return nullptr;
    }
  }
  m->regs[MFP_GPDR] = IDLE_INPUTS;
  mfp_reset(m);
  return m;
}

void mfp_destroy(Mfp* mfp) { zfree(mfp); }

// Every register reads 0: channels disabled, timers stopped, vector 0. The boot ROM programs the
// chip. GPDR holds the input lines, which a reset of the chip does not move.
void mfp_reset(Mfp* m) {
  for (SchedEvent* ev : m->timer_events) sched_set_event(m->sched, ev, SCHED_NEVER);
  const u8 lines = m->regs[MFP_GPDR];
  std::memset(m->regs, 0, sizeof m->regs);
  m->regs[MFP_GPDR] = lines;
  std::memset(m->spare, 0, sizeof m->spare);
  cpu_release_irq(m->cpu, 6);
}

u8 mfp_read(void* user, u32 address) {
  auto* m = static_cast<Mfp*>(user);
  access_wait(m);
  const u8 v = mfp_peek(m, address);
  if (!(address & 1)) return v;
  const u32 n = register_of(address);
  if (n == MFP_TSR) m->regs[MFP_TSR] &= ~TSR_CLEARED_BY_READ;
  if (n == MFP_UDR && (m->regs[MFP_RSR] & RSR_FULL)) m->regs[MFP_RSR] &= ~(RSR_FULL | RSR_OVERRUN);
  return v;
}

u8 mfp_peek(void* user, u32 address) {
  auto* m = static_cast<Mfp*>(user);
  if (!(address & 1)) return 0xFF;
  u32 n = register_of(address);
  if (n >= MFP_REGISTERS + MFP_TIMERS) return m->spare[n - MFP_REGISTERS - MFP_TIMERS];
  if (n >= MFP_REGISTERS) return m->reload[n - MFP_REGISTERS];
  if (n == MFP_GPDR) return input_lines(m);
  if (n == MFP_UDR && !(m->regs[MFP_RSR] & RSR_FULL)) return 0;
  return m->regs[n];
}

void mfp_write(void* user, u32 address, u8 v) {
  auto* m = static_cast<Mfp*>(user);
  access_wait(m);
  if (!(address & 1)) return;
  u32 n = register_of(address);
  if (n >= MFP_REGISTERS + MFP_TIMERS) {
    m->spare[n - MFP_REGISTERS - MFP_TIMERS] = v;
    return;
  }
  if (n >= MFP_REGISTERS) {
    m->reload[n - MFP_REGISTERS] = v;
    return;
  }
  u8& r = m->regs[n];
  // The request line follows every change of the enable, pending, in-service and mask bits, so
  // an unmasked pending channel interrupts and a masked one stops asking.
  bool requested = requests(m) != 0;
  switch (n) {
    case MFP_GPDR:
    case MFP_UDR: return;
    case MFP_IERA:
    case MFP_IERB:
      r = v;
      m->regs[n + (MFP_IPRA - MFP_IERA)] &= v;
      break;
    case MFP_IPRA:
    case MFP_IPRB:
    case MFP_ISRA:
    case MFP_ISRB: r &= v; break;
    case MFP_AER: {
      // An input already at the level of its new edge makes that edge, as the data sheet warns.
      const u8 edges = u8((r ^ v) & ~(input_lines(m) ^ v));
      const bool timer_a_input_changed = (r ^ v) >> TIMER_A_INPUT & 1;
      r = v;
      for (u32 bit = 0; bit < 8; ++bit)
        if (edges >> bit & 1) input_edge(m, bit);
      if (timer_a_input_changed && pulse_width_mode(m)) run_timer_a(m);
      break;
    }
    case MFP_TACR:
      r = v;
      run_timer_a(m);
      return;
    case MFP_TBCR:
      r = v;
      arm_timer(m, 1, v & 7);
      return;
    case MFP_TCDCR:
      r = v;
      arm_timer(m, 2, (v >> 4) & 7);
      arm_timer(m, 3, v & 7);
      return;
    case MFP_TADR:
    case MFP_TBDR:
    case MFP_TCDR:
    case MFP_TDDR:
      // A running counter takes the new value only at its next timeout.
      if (!timer_running(m, n - MFP_TADR)) r = v;
      m->reload[n - MFP_TADR] = v;
      return;
    case MFP_RSR: r = u8((r & ~RSR_ENABLE) | (v & RSR_ENABLE)); return;
    case MFP_TSR:
      r = u8((r & ~TSR_WRITABLE) | (v & TSR_WRITABLE));
      if (v & TSR_ENABLE) r &= ~TSR_CLEARED_BY_ENABLE;
      r |= TSR_EMPTY;
      return;
    default: r = v; break;
  }
  if ((requests(m) != 0) != requested) mfp_update(m);
}

void mfp_set_input(Mfp* m, u32 bit, u32 level) {
  u8 mask = u8(1u << bit);
  u8 old = m->regs[MFP_GPDR];
  u8 now = level ? u8(old | mask) : u8(old & ~mask);
  if (old == now) return;
  m->regs[MFP_GPDR] = now;
  if (bit == TIMER_A_INPUT && pulse_width_mode(m)) run_timer_a(m);
  if ((old ^ m->regs[MFP_AER]) & mask) input_edge(m, bit);
}

void mfp_update(Mfp* m) {
  if (requests(m)) cpu_post_irq(m->cpu, 0xA6);
  else cpu_release_irq(m->cpu, 6);
}

i32 mfp_acknowledge(Mfp* m) {
  u32 p = requests(m);
  if (!p) return -1;
  u32 c = 31 - u32(std::countl_zero(p));
  u8 bit = u8(1u << (c & 7));
  channel_byte(m, MFP_IPRA, c) &= u8(~bit);
  if (m->regs[MFP_VR] & VR_SOFTWARE_EOI) channel_byte(m, MFP_ISRA, c) |= bit;
  mfp_update(m);
  // The low four bits of the vector are the channel: VR 0x48 and channel 6 give 0x46.
  return i32((m->regs[MFP_VR] & 0xF0) | c);
}

void mfp_timer_event(void* user, u32 timer) { count(static_cast<Mfp*>(user), timer); }

bool mfp_receive(Mfp* m, u8 byte) {
  if (m->regs[MFP_RSR] & RSR_FULL) return false;
  m->regs[MFP_UDR] = byte;
  m->regs[MFP_RSR] |= RSR_FULL;
  raise(m, MFP_CH_RECEIVE);
  return true;
}

void mfp_state(Mfp* mfp, StateStream* stream, bool saving) {
  state_fields(stream, saving, fourcc("XMFP"),
               {field("REGS", mfp->regs), field("RELD", mfp->reload), field("TMIR", mfp->spare)});
}
