#include "mfp.h"

#include "scheduler.h"

Mfp* mfp_create(CpuCore* cpu, Scheduler* sched) {
  auto* m = zalloc<Mfp>();
  if (!m) return nullptr;
  m->cpu = cpu;
  m->sched = sched;
  for (u32 i = 0; i < 4; ++i) {
    m->timers[i] = sched_add_event(sched, 0, SCHED_NEVER, mfp_timer_event, m, i, fourcc("MTM0") + i);
    if (!m->timers[i]) {
      zfree(m);
      return nullptr;
    }
  }
  mfp_reset(m);
  return m;
}

void mfp_destroy(Mfp* mfp) { zfree(mfp); }

void mfp_reset(Mfp*) {}

u8 mfp_read(void*, u32) { return 0; }

void mfp_write(void*, u32, u8) {}

void mfp_set_input(Mfp*, u32, u32) {}

void mfp_update(Mfp*) {}

i32 mfp_acknowledge(Mfp*) { return -1; }

void mfp_timer_event(void*, u32) {}

void machine_key_step(void*, u32) {}
