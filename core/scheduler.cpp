/*
 * Advances emulated time by running the CPU in slices that end no later than the next event's due
 * time, counting the sound frames each slice owes, then calling the events that have come due.
 * Devices arm events in one list sorted by due time, with idle ones at the tail. Due times count
 * from the start of the current sched_run, which rebases them before returning. Saving numbers the
 * events by list position; loading checks those numbers and relinks the list by them. The events
 * must already exist when a state is loaded, since no callbacks are saved.
 */
#include "scheduler.h"

#include <algorithm>
#include <vector>

#include "cpu.h"
#include "state.h"

namespace {

// The event must be linked: with both neighbours null it passes for the only entry, and head and
// tail are emptied.
void unlink(Scheduler* s, SchedEvent* ev) {
  if (ev->prev) ev->prev->next = ev->next;
  else s->head = ev->next;
  if (ev->next) ev->next->prev = ev->prev;
  else s->tail = ev->prev;
  ev->prev = ev->next = nullptr;
  ev->linked = 0;
}

void link_before(Scheduler* s, SchedEvent* ev, SchedEvent* at) {
  ev->next = at;
  if (at) {
    ev->prev = at->prev;
    if (at->prev) at->prev->next = ev;
    else s->head = ev;
    at->prev = ev;
  } else {
    ev->prev = s->tail;
    if (s->tail) s->tail->next = ev;
    else s->head = ev;
    s->tail = ev;
  }
  ev->linked = 1;
}

f64 slice_position(const Scheduler* s) {
  if (!s->running) return 0.0;
  CpuCore* cpu = s->cpu;
  return f64(cpu->cycles_in_slice(cpu)) / f64(cpu->clock_hz);
}

}  // namespace

// Restarts from zero with each sched_run, so a device that needs total time keeps its own count,
// as scc_time does with its ticks.
f64 sched_now(const Scheduler* sched) { return sched->elapsed + slice_position(sched); }

namespace {

void render_stream(Scheduler* s, i32 frames) {
  // Frames beyond the budget are dropped, not carried over: with 100 left, a call for 256 renders
  // 100.
  i32 n = frames < s->stream_budget ? frames : s->stream_budget;
  if (n > 0) {
    s->stream_budget -= n;
    s->stream_render(s->stream_user, n);
  }
}

void render_owed(Scheduler* s) {
  const i32 owed = s->stream_owed;
  // Cleared before rendering, so a sync made from inside the renderer cannot render the same
  // frames again.
  s->stream_owed = 0;
  render_stream(s, owed);
}

int arm(Scheduler* s, SchedEvent* ev, f64 delay, f64 period) {
  if (!s || !ev) return 0;
  ev->period = period;
  ev->due = delay;
  // A delay of 5 ms, asked for at 2 ms elapsed and 1 ms into a slice, falls due at 8 ms.
  if (delay != SCHED_NEVER) ev->due = delay + s->elapsed + slice_position(s);
  if (ev->linked) unlink(s, ev);
  sched_insert(s, ev);
  // A new head may be due before the running slice ends, so the CPU is stopped and sched_run
  // measures its next slice from the changed list.
  if (!ev->prev && s->running) s->cpu->end_slice(s->cpu);
  return 1;
}

}  // namespace

SchedEvent* sched_add_event(Scheduler* sched, u32 flags, f64 delay, SchedCallback callback, void* user, u32 id,
                            u32 tag) {
  if (!sched || !callback) return nullptr;
  auto* ev = zalloc<SchedEvent>();
  if (!ev) return nullptr;
  // A repeat period of zero would keep the event due forever and sched_run's firing loop would not
  // end.
  if (delay == 0.0) flags |= SCHED_ONESHOT;
  ev->callback = callback;
  ev->user = user;
  ev->id = id;
  ev->flags = flags;
  ev->period = (flags & SCHED_ONESHOT) ? SCHED_NEVER : delay;
  ev->due = delay;
  ev->tag = tag;
  sched_insert(sched, ev);
  return ev;
}

int sched_set_event(Scheduler* sched, SchedEvent* ev, f64 delay) {
  if (!ev) return 0;
  // For a repeating event the delay also becomes the new period; sched_set_event_period sets the
  // two apart.
  return arm(sched, ev, delay, (ev->flags & SCHED_ONESHOT) ? SCHED_NEVER : delay);
}

int sched_set_event_period(Scheduler* sched, SchedEvent* ev, f64 delay, f64 period) {
  if (!ev) return 0;
  return arm(sched, ev, delay, (ev->flags & SCHED_ONESHOT) ? SCHED_NEVER : period);
}

// Passing over equal due times makes simultaneous events fire in the order they were inserted. A
// linked event is left where it is, so a changed due time needs an unlink first, as in arm.
void sched_insert(Scheduler* sched, SchedEvent* ev) {
  if (!sched || !ev || ev->linked) return;
  SchedEvent* at = nullptr;
  if (ev->due != SCHED_NEVER) {
    at = sched->head;
    while (at && at->due <= ev->due) at = at->next;
  }
  link_before(sched, ev, at);
}

void sched_run(Scheduler* sched, f64 seconds) {
  if (!sched) return;
  f64 left = seconds + sched->remainder;
  sched->elapsed = 0.0;
  while (left > 0.0) {
    f64 b = left;
    if (sched->head) {
      b = sched->head->due - sched->elapsed;
      if (b > left) b = left;
      // An event already overdue gives an empty slice: the CPU is skipped and the event fires at
      // once.
      if (b < 0.0) b = 0.0;
    }
    if (b > 0.0) {
      CpuCore* cpu = sched->cpu;
      sched->slice = b;
      sched->running = &sched->cpu;
      // The debt is time the CPU has run beyond earlier slices. At 8 MHz, a 100 us slice with 1 us
      // of debt asks for about 792 cycles; if 800 run, 1 us is owed again. If the slice is cut
      // after 392, it shrinks to 50 us and the debt is cleared. When no whole cycle fits, the
      // slice is still subtracted, and a negative debt lengthens a later run.
      i32 cycles = cpu ? i32((b - sched->cpu_debt) * f64(cpu->clock_hz)) : 0;
      if (cycles > 0) {
        i32 executed = sched->cpu_run(cpu, cycles);
        f64 t = f64(executed) / f64(cpu->clock_hz) + sched->cpu_debt;
        sched->cpu_debt = t;
        if (t < sched->slice && t >= 0.0) sched->slice = t;
      }
      sched->running = nullptr;
      sched->cpu_debt -= sched->slice;
      b = sched->slice;
    }
    if (sched->stream_render) {
      f64 x = f64(sched->stream_rate) * b + sched->stream_frac;
      // The fraction carries over: at 48000 Hz, slices of 0.1 ms give 4.8 frames, so 4 and then 5.
      i32 n = i32(x);
      sched->stream_frac = x - n;
      sched->stream_owed += n;
      if (sched->stream_owed >= sched->stream_block) render_owed(sched);
    }
    sched->elapsed += b;
    while (sched->head && sched->elapsed >= sched->head->due) {
      SchedEvent* ev = sched->head;
      // Unlinked and given its next due time before the call, so the callback can re-arm it; the
      // insert below then finds it linked and keeps that choice. Counting from the old due time
      // keeps a period from drifting.
      unlink(sched, ev);
      ev->due = ev->period == SCHED_NEVER ? SCHED_NEVER : ev->due + ev->period;
      ev->callback(ev->user, ev->id);
      if (!ev->linked) sched_insert(sched, ev);
    }
    left -= b;
  }
  if (sched->stream_render) render_owed(sched);
  // Idle events sit at the tail, so the first one ends the rebasing.
  for (SchedEvent* ev = sched->head; ev && ev->due != SCHED_NEVER; ev = ev->next) ev->due -= sched->elapsed;
  sched->remainder = left;
  sched->elapsed = 0.0;
}

void sched_sync_stream(Scheduler* sched) {
  if (!sched || !sched->stream_render) return;
  render_owed(sched);
  if (!sched->running) return;
  CpuCore* cpu = sched->cpu;
  i32 c = cpu->cycles_in_slice(cpu);
  if (c < 1) return;
  f64 x = f64(c) / f64(cpu->clock_hz) * f64(sched->stream_rate) + sched->stream_frac;
  i32 n = i32(x);
  // Goes negative on purpose, because sched_run later counts the whole slice. If 24 of a slice's
  // 48 frames are rendered here, the -24 leaves 24 for its end.
  sched->stream_frac -= n;
  render_stream(sched, n);
}

namespace {

// Bounds a loaded state must keep so that no slice, cycle count or frame count overflows and no
// event fires without end; the shortest period the devices arm is a microsecond.
constexpr f64 MAX_CARRY = 1.0;
constexpr f64 MAX_STREAM_FRAC = 48000.0;
constexpr f64 MAX_STREAM_BUDGET = 1 << 24;
constexpr f64 MIN_PERIOD = 1e-7;
constexpr f64 MAX_DUE = 1e6;

// NaN fails each comparison and so is refused too.
bool valid_time(f64 t, f64 low) { return t == SCHED_NEVER || (t >= low && t <= MAX_DUE); }

void check_load(Scheduler* s, StateStream* stream) {
  const u32 timr = fourcc("TIMR");
  state_check_range(stream, timr, fourcc("REMN"), s->remainder, -MAX_CARRY, MAX_CARRY);
  state_check_range(stream, timr, fourcc("STRF"), s->stream_frac, -MAX_STREAM_FRAC, MAX_STREAM_FRAC);
  state_check_range(stream, timr, fourcc("STRR"), s->stream_budget, -MAX_STREAM_BUDGET, MAX_STREAM_BUDGET);
  state_check_range(stream, timr, fourcc("@TD0"), s->cpu_debt, -MAX_CARRY, MAX_CARRY);
  state_check_range(stream, timr, fourcc("SLTM"), s->slice, -MAX_CARRY, MAX_CARRY);
  if (s->cpu && s->cpu->irq)
    for (f64 latency : s->cpu->irq->latency) state_check_range(stream, s->cpu_tag, fourcc("@IDL"), latency, 0.0, 1.0);
  u32 count = 0;
  for (SchedEvent* ev = s->head; ev; ev = ev->next) ++count;
  std::vector<bool> seen(count);
  for (SchedEvent* ev = s->head; ev; ev = ev->next) {
    // With as many numbers as events, all below the count and none repeated, every place from 0 up
    // is taken exactly once, as sched_load's walk needs.
    if (ev->index >= count || seen[ev->index]) state_refuse(stream, ev->tag, fourcc("$IDX"));
    else seen[ev->index] = true;
    if (!valid_time(ev->period, MIN_PERIOD)) state_refuse(stream, ev->tag, fourcc("$PRD"));
    if (!valid_time(ev->due, -MAX_DUE)) state_refuse(stream, ev->tag, fourcc("$CUR"));
    ev->flags &= SCHED_ONESHOT;
  }
}

// The operand of an interrupt event carries its level and action; every other event keeps the
// operand its device gave it, since devices index their tables with it.
bool operand_fits(const SchedEvent* ev, u32 id) {
  // Only bits 5 to 7 may differ: an event created with 0x25 accepts 0x45, but not 0x26 or 0x125.
  if (ev->callback == cpu_irq_event) return id <= 0xFF && (id & 0x1F) == (ev->id & 0x1F);
  return id == ev->id;
}

bool newer_than(const SchedEvent* ev, u32 version) { return std::max(ev->since, 1u) > version; }

// An event newer than the file being loaded was never armed in it: it takes the first place among
// the idle events, as if disarmed before all of them, and the file's later events move up.
void place_newer_events(Scheduler* s, u32 version) {
  u32 newer = 0, first_idle = 0;
  for (SchedEvent* ev = s->head; ev; ev = ev->next)
    if (newer_than(ev, version)) ++newer;
    else if (ev->due != SCHED_NEVER) first_idle = std::max(first_idle, ev->index + 1);
  if (!newer) return;
  // With one armed event at 0, idle ones at 1 and 2 and one newer event, the newer takes 1 and the
  // idle ones become 2 and 3.
  u32 next = first_idle;
  for (SchedEvent* ev = s->head; ev; ev = ev->next)
    if (newer_than(ev, version)) ev->index = next++;
    else if (ev->index >= first_idle) ev->index += newer;
}

void transfer(Scheduler* s, StateStream* stream, bool saving) {
  state_fields(stream, saving, fourcc("TIMR"),
               {field("REMN", s->remainder), field("STRF", s->stream_frac), field("STRR", s->stream_budget),
                field("@TD0", s->cpu_debt), field("SLTM", s->slice)});
  if (s->cpu && s->cpu->irq) state_fields(stream, saving, s->cpu_tag, {field("@IDL", s->cpu->irq->latency)});
  u32 index = 0;
  for (SchedEvent* ev = s->head; ev; ev = ev->next) {
    if (saving) ev->index = index++;
    // Loaded into a copy, so a refused operand never replaces the device's own.
    u32 id = ev->id;
    const u32 since = std::max(ev->since, 1u);
    state_fields(stream, saving, ev->tag,
                 {field("$IDX", ev->index, since), field("$OP1", id, since, ev->id),
                  field("$OP2", ev->op2, since, ev->op2), field("$PRD", ev->period, since, ev->period),
                  field("$CUR", ev->due, since, SCHED_NEVER), field("$FLG", ev->flags, since, ev->flags)});
    if (saving) continue;
    if (operand_fits(ev, id)) ev->id = id;
    else state_refuse(stream, ev->tag, fourcc("$OP1"));
  }
  if (saving) return;
  // Must precede the check, which expects the final numbering.
  place_newer_events(s, stream->version);
  check_load(s, stream);
}

SchedEvent* find_index(Scheduler* s, u32 index) {
  for (SchedEvent* ev = s->head; ev; ev = ev->next)
    if (ev->index == index) return ev;
  return nullptr;
}

}  // namespace

void sched_save(Scheduler* sched, StateStream* stream) {
  if (sched) transfer(sched, stream, true);
}

void sched_load(Scheduler* sched, StateStream* stream) {
  if (!sched) return;
  transfer(sched, stream, false);
  // Each step puts event i behind those already placed, 0 to i-1. Sorting by due time alone would
  // lose the order of events due together.
  for (u32 i = 0;; ++i) {
    SchedEvent* ev = find_index(sched, i);
    if (!ev) break;
    unlink(sched, ev);
    SchedEvent* at = sched->head;
    while (at && at->index <= i) at = at->next;
    link_before(sched, ev, at);
  }
}

void sched_free_events(Scheduler* sched) {
  SchedEvent* ev = sched->head;
  while (ev) {
    // Read before the event is freed; pointers that devices hold to these events dangle
    // afterwards.
    SchedEvent* next = ev->next;
    zfree(ev);
    ev = next;
  }
  sched->head = sched->tail = nullptr;
}
