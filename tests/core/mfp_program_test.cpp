// 68000 programs driving the MFP: vectored level-6 interrupts from timer C and the keyboard
// receiver with their latency, timer A every 256 counts, and the access wait.

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "machine_fixture.h"

namespace {

constexpr u32 PROGRAM = ProgramTest::PROGRAM_START;
constexpr u32 KEY_BUFFER = 0x3000;

struct MfpProgramTest : ProgramTest {
  f64 cycle() { return 1.0 / m->cpu->clock_hz; }
};

// Watches timer C's requests and the processor's acknowledges, in emulated seconds from the
// start of the current frame.
struct Probe {
  struct Ack {
    f64 time;
    i32 vector;
    u32 in_service;  // ISRA:ISRB right after the acknowledge
  };
  Machine* m;
  std::vector<f64> requests;
  std::vector<Ack> acks;

  explicit Probe(Machine* machine) : m(machine) {}

  void attach() {
    m->mfp->timer_events[2]->callback = timer;
    m->mfp->timer_events[2]->user = this;
    m->cpu->ack = ack;
    m->cpu->ack_user = this;
  }
  void clear() {
    requests.clear();
    acks.clear();
  }
  static void timer(void* user, u32 id) {
    auto* p = static_cast<Probe*>(user);
    u8 before = p->m->mfp->regs[MFP_IPRB];
    mfp_timer_event(p->m->mfp, id);
    if (p->m->mfp->regs[MFP_IPRB] & ~before & 0x20) p->requests.push_back(p->m->sched->elapsed);
  }
  // The processor's own position: the slice start, what it ran ahead, and the slice so far.
  static i32 ack(void* user, u32 level) {
    auto* p = static_cast<Probe*>(user);
    const Scheduler* s = p->m->sched;
    f64 now = s->elapsed + s->cpu_debt + f64(cpu_cycles_in_slice(p->m->cpu)) / p->m->cpu->clock_hz;
    i32 v = machine_irq_ack(p->m, level);
    const u8* r = p->m->mfp->regs;
    p->acks.push_back({now, v, u32(r[MFP_ISRA]) << 8 | r[MFP_ISRB]});
    return v;
  }
};

// VR 0x58: vectors 0x50-0x5F with software end of interrupt. Timer C counts every microsecond
// and interrupts every 100 counts; the handlers end their service by clearing their ISR bit.
void load_timer_c_and_keyboard(MfpProgramTest& t) {
  t.load(PROGRAM, {
                      0x13FC, 0x0058, 0x00E8, 0x8017,  // move.b #$58,VR
                      0x13FC, 0x0064, 0x00E8, 0x8023,  // move.b #100,TCDR
                      0x13FC, 0x0010, 0x00E8, 0x801D,  // move.b #$10,TCDCR: timer C prescale 4
                      0x13FC, 0x0020, 0x00E8, 0x8009,  // move.b #$20,IERB: timer C
                      0x13FC, 0x0020, 0x00E8, 0x8015,  // move.b #$20,IMRB
                      0x13FC, 0x0010, 0x00E8, 0x8007,  // move.b #$10,IERA: receive buffer full
                      0x13FC, 0x0010, 0x00E8, 0x8013,  // move.b #$10,IMRA
                      0x13FC, 0x0001, 0x00E8, 0x802B,  // move.b #1,RSR: receiver on
                      0x43F8, 0x3000,                  // lea $3000.w,a1
                      0x46FC, 0x2500,                  // move.w #$2500,sr
                      0x4E71, 0x4E71, 0x4E71,          // loop: nop, nop, nop
                      0x60F8,                          // bra.s loop
                      0x5286,                          // timer_c ($1050): addq.l #1,d6
                      0x08B9, 0x0005, 0x00E8, 0x8011,  // bclr #5,ISRB
                      0x4E73,                          // rte
                      0x12F9, 0x00E8, 0x802F,          // key ($105C): move.b UDR,(a1)+
                      0x08B9, 0x0004, 0x00E8, 0x800F,  // bclr #4,ISRA
                      0x4E73,                          // rte
                  });
  t.vector(0x55, 0x1050);
  t.vector(0x5C, 0x105C);
}

TEST_F(MfpProgramTest, TimerCInterruptIsTakenHalfAMicrosecondAfterItsRequest) {
  load_timer_c_and_keyboard(*this);
  Probe probe{m};
  probe.attach();
  machine_run_frame(m, 1.0 / 60);
  for (int frame = 0; frame < 3; ++frame) {
    probe.clear();
    u32 before = d(6);
    machine_run_frame(m, 1.0 / 60);
    ASSERT_GE(probe.requests.size(), 166u);
    EXPECT_EQ(d(6) - before, probe.acks.size()) << "the handler ran for each interrupt";
    // A request in the last half microsecond of a frame is taken in the next one.
    size_t first = 0;
    while (first < probe.acks.size() && probe.acks[first].time < probe.requests[0]) ++first;
    ASSERT_GE(probe.acks.size() - first + 1, probe.requests.size()) << "one interrupt per request";
    for (size_t i = 0; i < probe.requests.size() && first + i < probe.acks.size(); ++i) {
      EXPECT_EQ(probe.acks[first + i].vector, 0x55);
      EXPECT_EQ(probe.acks[first + i].in_service, 0x0020u) << "in service, and the previous service ended";
      f64 delay = probe.acks[first + i].time - probe.requests[i];
      // The first instruction boundary at or after the line change; BRA.S is the longest
      // instruction of the loop, and a slice may end a fraction of a cycle early.
      EXPECT_GE(delay, 5e-7 - cycle()) << "frame " << frame << " interrupt " << i;
      EXPECT_LT(delay, 5e-7 + 10 * cycle()) << "frame " << frame << " interrupt " << i;
    }
  }
  EXPECT_EQ(m->mfp->regs[MFP_ISRB], 0) << "every service ended";
}

TEST_F(MfpProgramTest, KeyboardBytesArriveThroughTheirOwnVector) {
  load_timer_c_and_keyboard(*this);
  Probe probe{m};
  probe.attach();
  machine_run_frame(m, 1.0 / 60);
  auto change = [&](u32 code, bool down) {
    if (down) m->keyboard->host[code >> 5] |= 1u << (code & 31);
    else m->keyboard->host[code >> 5] &= ~(1u << (code & 31));
    if (m->keyboard->step_event->due == SCHED_NEVER) sched_set_event(m->sched, m->keyboard->step_event, 1.0 / 240);
  };
  change(0x35, true);
  change(0x21, true);
  machine_run_frame(m, 1.0 / 60);
  change(0x35, false);
  change(0x21, false);
  u32 timer_c = d(6);
  probe.clear();
  machine_run_frame(m, 1.0 / 60);
  machine_run_frame(m, 1.0 / 60);
  const u8 expected[] = {0x21, 0x35, 0xA1, 0xB5};
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(bus_read8(m->bus, KEY_BUFFER + i), expected[i]) << i;
  EXPECT_EQ(bus_read8(m->bus, KEY_BUFFER + 4), 0);
  size_t keys = 0;
  for (const Probe::Ack& a : probe.acks) {
    EXPECT_TRUE(a.vector == 0x55 || a.vector == 0x5C) << a.vector;
    keys += a.vector == 0x5C;
  }
  EXPECT_EQ(keys, 2u) << "the two releases";
  EXPECT_GE(d(6) - timer_c, 332u) << "timer C kept interrupting next to the keyboard";
  EXPECT_EQ(m->mfp->regs[MFP_RSR] & 0x80, 0) << "every byte was read";
}

TEST_F(MfpProgramTest, TimerAWithDataRegisterZeroInterruptsEvery256Counts) {
  load(PROGRAM, {
                    0x13FC, 0x0040, 0x00E8, 0x8017,  // move.b #$40,VR: automatic end of interrupt
                    0x13FC, 0x0000, 0x00E8, 0x801F,  // move.b #0,TADR
                    0x13FC, 0x0020, 0x00E8, 0x8007,  // move.b #$20,IERA: timer A
                    0x13FC, 0x0020, 0x00E8, 0x8013,  // move.b #$20,IMRA
                    0x13FC, 0x0001, 0x00E8, 0x8019,  // move.b #1,TACR: prescale 4
                    0x46FC, 0x2000,                  // move.w #$2000,sr
                    0x4E71,                          // loop: nop
                    0x60FC,                          // bra.s loop
                    0x5285,                          // timer_a ($1030): addq.l #1,d5
                    0x4E73,                          // rte
                });
  vector(0x4D, 0x1030);
  Probe probe{m};
  probe.attach();
  machine_run_frame(m, 1.0 / 60);
  ASSERT_GE(probe.acks.size(), 2u);
  probe.clear();
  machine_run_frame(m, 1.0 / 60);
  ASSERT_GE(probe.acks.size(), 65u);
  ASSERT_LE(probe.acks.size(), 66u);
  for (size_t i = 1; i < probe.acks.size(); ++i) {
    EXPECT_EQ(probe.acks[i].vector, 0x4D);
    f64 interval = probe.acks[i].time - probe.acks[i - 1].time;
    EXPECT_NEAR(interval, 256e-6, 10 * cycle()) << i;
  }
  EXPECT_EQ(d(5), 130u) << "the first interrupt 256 us after the timer started, then every 256 us";
}

TEST_F(MfpProgramTest, EveryMfpAccessWaitsForTheChip) {
  struct Case {
    u32 clock;
    u32 address;
    u32 loop_cycles;  // move.b (a0),d0 + addq.l #1,d7 + bra.s = 26, plus the wait
  };
  const Case cases[] = {
      {16666667, 0x003000, 26}, {16666667, 0xE88001, 36}, {16666667, 0xE89FFE, 36},
      {10000000, 0xE88001, 32}, {24000000, 0xE88001, 41},
  };
  for (const Case& c : cases) {
    machine_set_cpu_clock(m, c.clock);
    load(PROGRAM, {
                      0x207C, u16(c.address >> 16), u16(c.address),  // movea.l #address,a0
                      0x1010,                                        // loop: move.b (a0),d0
                      0x5287,                                        // addq.l #1,d7
                      0x60FA,                                        // bra.s loop
                  });
    machine_run_frame(m, 1.0 / 60);
    u32 before = d(7);
    u32 cycles = machine_run_frame(m, 1.0 / 60);
    f64 iterations = f64(d(7) - before);
    EXPECT_NEAR(iterations, f64(cycles) / c.loop_cycles, 1.0) << c.clock << " Hz at " << std::hex << c.address;
    machine_destroy(m);
    m = machine_create(ipl.data(), cgrom.data());
    ASSERT_NE(m, nullptr);
  }
}

}  // namespace
