#include "scc.h"

#include "scheduler.h"

namespace {

constexpr f64 TICK = 0.0025;

int no_mouse(void*, i8* x, i8* y, u8* status) {
  *x = *y = 0;
  *status = 0;
  return 0;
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
  *s->tick = SchedEvent{scc_tick, s, 0, 0, TICK, TICK, 0, nullptr, nullptr, 0, fourcc("SCTM"), 0};
  sched_insert(sched, s->tick);
  scc_reset(s);
  return s;
}

void scc_destroy(Scc* scc) { zfree(scc); }

void scc_reset(Scc*) {}

u8 scc_read(void*, u32) { return 0; }

void scc_write(void*, u32, u8) {}

i32 scc_acknowledge(Scc*) { return -1; }

void scc_tick(void*, u32) {}

// The record holds only links so far: nothing to keep.
void scc_state(Scc*, StateStream*, bool) {}
