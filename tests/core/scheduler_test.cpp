/*
 * Checks the event scheduler by arming events, running it for a span of seconds and comparing what
 * fired, and when, with worked times. The fixture owns one scheduler and hands its events a shared
 * callback that logs id and time, so the log and the list order are the usual evidence. Where
 * processor timing matters, a fake processor is attached and the lengths of its slices are
 * checked; the audio stream tests install a render callback instead. Due times count from the
 * start of a run and are rebased when it ends. The last tests pass the state through a memory
 * stream.
 */
#include "core/scheduler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/state.h"
#include "fake_cpu.h"

namespace {

struct Fired {
  std::vector<std::pair<u32, f64>> log;  // (id, base + elapsed when fired)
  Scheduler* sched = nullptr;
  // Each run starts elapsed again from 0, so a test that compares times across several runs must
  // set this before each one; with a single run it stays 0.
  f64 base = 0.0;  // start of the current run in absolute time, kept by the test
};

void record(void* user, u32 id) {
  auto* f = static_cast<Fired*>(user);
  f->log.emplace_back(id, f->base + f->sched->elapsed);
}

struct SchedulerTest : ::testing::Test {
  Scheduler s{};
  Fired fired;
  std::vector<SchedEvent*> events;

  // The callback reads the time through this pointer, so it must be set before the first run.
  SchedulerTest() { fired.sched = &s; }
  ~SchedulerTest() override { sched_free_events(&s); }

  // The event starts idle and repeating unless flags say otherwise. The id is added to the tag so
  // that events with different ids have different tags.
  SchedEvent* add(u32 id, u32 flags = 0) {
    SchedEvent* ev = sched_add_event(&s, flags, SCHED_NEVER, record, &fired, id, fourcc("TEST") + id);
    events.push_back(ev);
    return ev;
  }

  // Walks the scheduler's own list, which holds idle events too, behind the armed ones.
  std::vector<u32> order() const {
    std::vector<u32> ids;
    for (SchedEvent* ev = s.head; ev; ev = ev->next) ids.push_back(ev->id);
    return ids;
  }
};

TEST_F(SchedulerTest, AddEventStartsDisarmedAtTheTail) {
  SchedEvent* a = add(1);
  SchedEvent* b = add(2);
  EXPECT_EQ(a->due, SCHED_NEVER);
  EXPECT_EQ(a->period, SCHED_NEVER);
  EXPECT_EQ(order(), (std::vector<u32>{1, 2}));
  EXPECT_TRUE(a->linked && b->linked);
  // An event without a callback, or without a scheduler to hold it, is not created.
  EXPECT_EQ(sched_add_event(&s, 0, SCHED_NEVER, nullptr, nullptr, 0, 0), nullptr);
  EXPECT_EQ(sched_add_event(nullptr, 0, SCHED_NEVER, record, nullptr, 0, 0), nullptr);
}

TEST_F(SchedulerTest, ZeroDelayMakesAnEventOneShot) {
  // A repeating event with period 0 would never let time advance; a delay of 0 therefore sets the
  // one-shot flag and leaves the period at SCHED_NEVER.
  SchedEvent* ev = sched_add_event(&s, 0, 0.0, record, &fired, 7, fourcc("ZERO"));
  EXPECT_EQ(ev->flags & SCHED_ONESHOT, SCHED_ONESHOT);
  EXPECT_EQ(ev->period, SCHED_NEVER);
}

TEST_F(SchedulerTest, EventsFireInDueOrderAndTiesInArmingOrder) {
  SchedEvent* a = add(1);
  SchedEvent* b = add(2);
  SchedEvent* c = add(3);
  SchedEvent* d = add(4, SCHED_ONESHOT);
  // Set before arming, so that these three fire once like d.
  for (SchedEvent* ev : {a, b, c}) ev->flags |= SCHED_ONESHOT;
  sched_set_event(&s, c, 0.004);
  sched_set_event(&s, a, 0.002);
  // b and c are both due at 4 ms. c was armed first, so it stays ahead of b although b was added
  // earlier.
  sched_set_event(&s, b, 0.004);
  sched_set_event(&s, d, 0.001);
  EXPECT_EQ(order(), (std::vector<u32>{4, 1, 3, 2}));
  sched_run(&s, 0.01);
  ASSERT_EQ(fired.log.size(), 4u);
  EXPECT_EQ(fired.log[0].first, 4u);
  EXPECT_EQ(fired.log[1].first, 1u);
  EXPECT_EQ(fired.log[2].first, 3u);
  EXPECT_EQ(fired.log[3].first, 2u);
  EXPECT_DOUBLE_EQ(fired.log[2].second, 0.004);
  for (SchedEvent* ev : events) EXPECT_EQ(ev->due, SCHED_NEVER);
}

TEST_F(SchedulerTest, RepeatingEventKeepsExactCadenceAcrossRuns) {
  SchedEvent* ev = add(1);
  const f64 p = 0.0007;
  sched_set_event(&s, ev, p);
  for (int frame = 0; frame < 5; ++frame) {
    fired.base = frame / 60.0;
    sched_run(&s, 1.0 / 60);
    EXPECT_EQ(s.elapsed, 0.0);
    EXPECT_GT(ev->due, 0.0) << "due times are relative to the next run";
    EXPECT_LE(ev->due, p);
  }
  // Five frames are 83.33 ms, and 83.33 / 0.7 gives 119 whole periods.
  ASSERT_EQ(fired.log.size(), size_t(5.0 / 60 / p));
  // Firing k belongs at (k + 1) * p, so the last is due at 83.3 ms. The tight tolerance would
  // expose a period restarted at a frame boundary or an error that grows with each rebase.
  for (size_t k = 0; k < fired.log.size(); ++k) EXPECT_NEAR(fired.log[k].second, (k + 1) * p, 1e-12);
}

TEST_F(SchedulerTest, RearmingFromTheCallbackCountsFromTheEndOfTheSlice) {
  struct Ctx {
    Scheduler* s;
    SchedEvent* ev;
    std::vector<f64> at;
  } ctx{&s, nullptr, {}};
  // The callback arms its own event through ctx, so the pointer is stored there before anything
  // can fire.
  ctx.ev = sched_add_event(
      &s, SCHED_ONESHOT, SCHED_NEVER,
      [](void* u, u32) {
        auto* c = static_cast<Ctx*>(u);
        c->at.push_back(c->s->elapsed);
        // The one-shot event has to be disarmed before its callback is called; disarming it
        // afterwards would wipe out this new due time.
        sched_set_event(c->s, c->ev, 0.003);
      },
      &ctx, 0, fourcc("REAR"));
  sched_set_event(&s, ctx.ev, 0.003);
  sched_run(&s, 0.01);
  ASSERT_EQ(ctx.at.size(), 3u);
  EXPECT_NEAR(ctx.at[2], 0.009, 1e-15);
  // It fires at 3, 6 and 9 ms and is armed again for 12 ms, which is 2 ms into the next run.
  EXPECT_NEAR(ctx.ev->due, 0.002, 1e-15);
}

TEST_F(SchedulerTest, DisarmingMovesToTheTail) {
  SchedEvent* a = add(1);
  SchedEvent* b = add(2);
  sched_set_event(&s, a, 0.001);
  sched_set_event(&s, b, 0.002);
  sched_set_event(&s, a, SCHED_NEVER);
  EXPECT_EQ(order(), (std::vector<u32>{2, 1}));
  sched_run(&s, 0.01);
  // The fifth firing falls on the very end of the 10 ms run and still belongs to it.
  EXPECT_EQ(fired.log.size(), 5u) << "b repeats every 2 ms, a never fires";
  for (auto& f : fired.log) EXPECT_EQ(f.first, 2u);
}

TEST_F(SchedulerTest, NullArgumentsAreIgnored) {
  EXPECT_EQ(sched_set_event(&s, nullptr, 0.1), 0);
  EXPECT_EQ(sched_set_event(nullptr, add(1), 0.1), 0);
  EXPECT_EQ(sched_set_event_period(&s, nullptr, 0.1, 0.2), 0);
  SchedEvent loose{};
  sched_insert(nullptr, &loose);
  sched_insert(&s, nullptr);
  EXPECT_FALSE(loose.linked);
  sched_run(nullptr, 0.01);
  sched_sync_stream(nullptr);
  MemoryStateStream stream;
  memory_state_stream_init(&stream);
  sched_save(nullptr, &stream.stream);
  sched_load(nullptr, &stream.stream);
  // Saving without a scheduler writes no chunk at all.
  EXPECT_TRUE(stream.bytes.empty());
}

TEST_F(SchedulerTest, SeparatePeriodAppliesAfterTheFirstWait) {
  SchedEvent* ev = add(1);
  sched_set_event_period(&s, ev, 0.001, 0.004);
  // Firings fall at 1 ms, then 4 ms apart at 5 and 9 ms; the next, at 13 ms, lies beyond the run.
  sched_run(&s, 0.0100001);
  ASSERT_EQ(fired.log.size(), 3u);
  EXPECT_NEAR(fired.log[0].second, 0.001, 1e-15);
  EXPECT_NEAR(fired.log[1].second, 0.005, 1e-15);
  EXPECT_NEAR(fired.log[2].second, 0.009, 1e-15);
}

TEST_F(SchedulerTest, OneShotEventIgnoresASeparatePeriod) {
  SchedEvent* ev = add(1, SCHED_ONESHOT);
  sched_set_event_period(&s, ev, 0.001, 0.002);
  EXPECT_EQ(ev->period, SCHED_NEVER);
  sched_run(&s, 0.01);
  EXPECT_EQ(fired.log.size(), 1u);
  EXPECT_EQ(ev->due, SCHED_NEVER) << "disarmed once it has fired";
}

TEST_F(SchedulerTest, WithoutEventsTheCpuRunsOneSliceOfTheWholeFrame) {
  FakeCpu cpu(10000000);
  cpu.instruction_cycles = 7;
  cpu.attach(s);
  sched_run(&s, 1.0 / 60);
  ASSERT_EQ(cpu.slices.size(), 1u);
  // A sixtieth of a second is 166666.67 cycles, cut to 166666. Instructions of 7 cycles cannot end
  // there: 23810 of them take 166670.
  EXPECT_EQ(cpu.slices[0], i32((1.0 / 60) * 10000000));
  // The last instruction overshoots; the overshoot is carried as debt into the next frame.
  const f64 debt = s.cpu_debt;
  EXPECT_GT(debt, 0.0);
  EXPECT_LT(debt, 7 / 10000000.0);
  sched_run(&s, 1.0 / 60);
  ASSERT_EQ(cpu.slices.size(), 2u);
  EXPECT_EQ(cpu.slices[1], i32((1.0 / 60 - debt) * 10000000));
}

TEST_F(SchedulerTest, SlicesEndExactlyAtEachDueTime) {
  FakeCpu cpu(10000000);
  cpu.instruction_cycles = 1;
  cpu.attach(s);
  SchedEvent* ev = add(1);
  sched_set_event(&s, ev, 0.001);
  sched_run(&s, 0.0035);
  // 1 ms is 10000 cycles, so 3.5 ms splits into three full waits and 5000 cycles. One-cycle
  // instructions never overshoot, which keeps the numbers exact.
  EXPECT_EQ(cpu.slices, (std::vector<i32>{10000, 10000, 10000, 5000}));
  EXPECT_EQ(fired.log.size(), 3u);
}

TEST_F(SchedulerTest, EventArmedInsideASliceEndsItAndFiresAtTheCpuPosition) {
  FakeCpu cpu(10000000);
  cpu.attach(s);
  SchedEvent* ev = add(1, SCHED_ONESHOT);
  int count = 0;
  cpu.on_instruction = [&](FakeCpu& c) {
    // Arming with delay 0 here means due at once, so the running slice has to be cut short.
    if (++count == 250) sched_set_event(&s, ev, 0.0);
    (void)c;
  };
  sched_run(&s, 1.0 / 60);
  ASSERT_GE(cpu.slices.size(), 2u);
  ASSERT_EQ(fired.log.size(), 1u);
  EXPECT_NEAR(fired.log[0].second, 1000 / 10000000.0, 1e-12) << "250 instructions of 4 cycles";
  // The first slice was shortened to the cycles executed; the rest of the frame still runs.
  EXPECT_EQ(cpu.executed[0], 1000);
  f64 total = 0;
  for (i32 c : cpu.executed) total += c;
  // The tolerance equals 20 cycles, room for a fraction of a cycle and the overshoot of the last
  // instruction.
  EXPECT_NEAR(total / 10000000.0, 1.0 / 60, 2e-6);
}

TEST_F(SchedulerTest, DelayCountsFromTheCpuPositionInsideTheSlice) {
  FakeCpu cpu(1000000);
  cpu.instruction_cycles = 10;
  cpu.attach(s);
  SchedEvent* ev = add(1, SCHED_ONESHOT);
  int count = 0;
  cpu.on_instruction = [&](FakeCpu&) {
    if (++count == 100) sched_set_event(&s, ev, 0.002);
  };
  sched_run(&s, 0.01);
  ASSERT_EQ(fired.log.size(), 1u);
  // 100 instructions of 10 cycles at 1 MHz put the processor at 1 ms. Counting from the start of
  // the slice would give 2 ms, and from its end would miss this run.
  EXPECT_NEAR(fired.log[0].second, 0.001 + 0.002, 1e-12);
}

struct StreamLog {
  std::vector<i32> renders;
  i32 total() const {
    i32 t = 0;
    for (i32 r : renders) t += r;
    return t;
  }
};

void log_render(void* user, i32 frames) { static_cast<StreamLog*>(user)->renders.push_back(frames); }

TEST_F(SchedulerTest, StreamRendersInProportionAndStopsAtTheBudget) {
  StreamLog log;
  s.stream_render = log_render;
  s.stream_user = &log;
  s.stream_rate = 48000;
  s.stream_budget = 792;
  sched_run(&s, 1.0 / 60);
  // A 60th of a second asks for 800 frames, 8 more than the budget.
  EXPECT_EQ(log.total(), 792) << "frames beyond the budget are dropped";
  EXPECT_EQ(s.stream_budget, 0);
  s.stream_budget = 10000;
  sched_run(&s, 0.01);
  // 10 ms give exactly 480 frames; the 8 dropped before are not made up.
  EXPECT_EQ(log.total(), 792 + 480);
}

TEST_F(SchedulerTest, SyncStreamComposesWithTheEndOfSliceRender) {
  StreamLog log;
  s.stream_render = log_render;
  s.stream_user = &log;
  s.stream_rate = 48000;
  s.stream_budget = 100000;
  FakeCpu cpu(10000000);
  cpu.attach(s);
  int count = 0;
  cpu.on_instruction = [&](FakeCpu&) {
    // The left side counts on every call and the right side only reads, so each instruction counts
    // once.
    if (++count == 10000 || count == 20000) sched_sync_stream(&s);
  };
  sched_run(&s, 0.01);
  ASSERT_EQ(log.renders.size(), 3u);
  EXPECT_EQ(log.renders[0], 192) << "40000 cycles = 4 ms";
  EXPECT_EQ(log.renders[1], 192);
  // The 10 ms run is 25000 instructions; the last 5000 are 2 ms, or 96 frames.
  EXPECT_EQ(log.renders[2], 96) << "the end of the slice renders only the rest";
  EXPECT_EQ(log.total(), 480);
  sched_sync_stream(&s);
  EXPECT_EQ(log.renders.size(), 3u) << "outside a slice nothing is rendered";
}

TEST_F(SchedulerTest, RunRebasesEveryArmedDueTime) {
  SchedEvent* a = add(1, SCHED_ONESHOT);
  SchedEvent* b = add(2, SCHED_ONESHOT);
  sched_set_event(&s, a, 0.05);
  sched_set_event(&s, b, 0.03);
  // Neither event is due within 20 ms, so both only move closer by that much.
  sched_run(&s, 0.02);
  EXPECT_NEAR(b->due, 0.01, 1e-15);
  EXPECT_NEAR(a->due, 0.03, 1e-15);
  EXPECT_EQ(s.elapsed, 0.0);
}

TEST_F(SchedulerTest, SaveAndLoadRestoreOrderDueTimesAndPeriods) {
  SchedEvent* a = add(1);
  SchedEvent* b = add(2);
  SchedEvent* c = add(3, SCHED_ONESHOT);
  sched_set_event(&s, a, 0.004);
  sched_set_event_period(&s, b, 0.001, 0.002);
  sched_set_event(&s, c, 0.003);
  // Planted directly, each with a value of its own and one negative, so that a swapped, lost or
  // unsigned field shows after the load.
  s.remainder = 1e-9;
  s.stream_frac = 0.25;
  s.stream_budget = -3;
  s.cpu_debt = 2e-7;
  s.slice = 0.5;
  MemoryStateStream saved;
  memory_state_stream_init(&saved);
  sched_save(&s, &saved.stream);
  const std::vector<u32> saved_order = order();

  // Scramble the live state, then load it back.
  sched_set_event(&s, b, SCHED_NEVER);
  // Together with disarming b this turns the order 2, 3, 1 into 1, 3, 2, so the load has to move
  // events as well as set their times.
  sched_set_event(&s, a, 0.0001);
  s.remainder = s.stream_frac = s.cpu_debt = s.slice = 0;
  s.stream_budget = 0;
  sched_load(&s, &saved.stream);
  EXPECT_EQ(order(), saved_order);
  EXPECT_DOUBLE_EQ(b->due, 0.001);
  EXPECT_DOUBLE_EQ(b->period, 0.002);
  EXPECT_DOUBLE_EQ(a->due, 0.004);
  EXPECT_EQ(c->period, SCHED_NEVER);
  EXPECT_EQ(s.remainder, 1e-9);
  EXPECT_EQ(s.stream_frac, 0.25);
  EXPECT_EQ(s.stream_budget, -3);
  EXPECT_EQ(s.cpu_debt, 2e-7);
  EXPECT_EQ(s.slice, 0.5);
}

TEST_F(SchedulerTest, LoadKeepsFieldsOfMissingChunks) {
  SchedEvent* a = add(1);
  sched_set_event(&s, a, 0.004);
  s.remainder = 0.125;
  MemoryStateStream empty;
  memory_state_stream_init(&empty);
  sched_load(&s, &empty.stream);
  EXPECT_EQ(s.remainder, 0.125);
  // A stream without chunks leaves the live values alone instead of zeroing them.
  EXPECT_DOUBLE_EQ(a->due, 0.004);
}

// A file older than an event lacks it: the load leaves that event idle, first among the idle ones
// as if disarmed before them, and refuses nothing.
TEST_F(SchedulerTest, AnEventNewerThanTheFileLoadsIdleAtTheHeadOfTheIdleOnes) {
  SchedEvent* a = add(1);
  add(2);
  add(3);
  sched_set_event(&s, a, 0.004);
  MemoryStateStream older;
  memory_state_stream_init(&older);
  sched_save(&s, &older.stream);
  // Only the label changes; the chunks of the three events stay as saved.
  older.stream.version = 1;
  SchedEvent* newer = add(4);
  // Tells the load that files before version 2 have no chunks for this event.
  newer->since = 2;
  // Armed on purpose, so that ending up idle is the work of the load.
  sched_set_event(&s, newer, 0.001);
  sched_set_event(&s, a, SCHED_NEVER);
  sched_load(&s, &older.stream);
  EXPECT_EQ(older.stream.refused, 0u);
  EXPECT_EQ(newer->due, SCHED_NEVER);
  EXPECT_DOUBLE_EQ(a->due, 0.004);
  // Before the load the list was 4, 2, 3, 1.
  EXPECT_EQ(order(), (std::vector<u32>{1, 4, 2, 3}));
}

}  // namespace
