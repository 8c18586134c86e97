#include "cpu.h"

#include <cstring>

#include "bus.h"
#include "scheduler.h"

// Stands in for the processor until the interpreter is attached (issue 3): a slice consumes its
// whole budget without executing instructions.
namespace {

CpuCore core;
IrqTable* table;
u32 active_lines;
u8 context[CPU_CONTEXT_SIZE];

}  // namespace

CpuCore* cpu_create(Scheduler* sched, MemoryBus* bus, u32 clock_hz) {
  std::memset(&core, 0, sizeof core);
  table = zalloc<IrqTable>();
  if (!table) return nullptr;
  table->sched = sched;
  for (u32 level = 0; level < CPU_IRQ_LEVELS; ++level) {
    auto* ev = zalloc<SchedEvent>();
    if (!ev) break;
    ev->callback = cpu_irq_event;
    ev->user = &core;
    ev->id = level;
    ev->flags = SCHED_ONESHOT;
    ev->period = ev->due = SCHED_NEVER;
    ev->tag = fourcc("#I1A") + level;
    sched_insert(sched, ev);
    table->events[level] = ev;
  }
  core.irq = table;
  core.set_line = cpu_set_line;
  core.cycles_in_slice = cpu_cycles_in_slice;
  core.end_slice = cpu_end_slice;
  core.bus = bus;
  core.clock_hz = clock_hz;
  core.tag = fourcc("CPU1");
  core.ack = [](void*, u32) { return -1; };
  core.reset_hook = [](void*) {};
  cpu_reset(&core);
  return &core;
}

void cpu_destroy(CpuCore* cpu) {
  if (!cpu) return;
  zfree(cpu->irq);
  cpu->irq = nullptr;
  table = nullptr;
}

void cpu_reset(CpuCore*) { active_lines = 0; }

i32 cpu_run_slice(CpuCore* cpu, i32 cycles) {
  cpu->frame_cycles += u32(cycles);
  return cycles;
}

i32 cpu_cycles_in_slice(CpuCore*) { return 0; }

void cpu_end_slice(CpuCore*) {}

void cpu_post_irq(CpuCore* cpu, u32 code) {
  u32 level = code & 0x1F;
  if (level >= CPU_IRQ_LEVELS || !cpu->irq) return;
  SchedEvent* ev = cpu->irq->events[level];
  if (!ev) return;
  ev->op2 = 0;
  ev->id = (code & 0xC0) | level | CPU_IRQ_ASSERT;
  sched_set_event(cpu->irq->sched, ev, cpu->irq->latency[level]);
}

void cpu_release_irq(CpuCore* cpu, u32 level) {
  if (level >= CPU_IRQ_LEVELS || !cpu->irq) return;
  SchedEvent* ev = cpu->irq->events[level];
  if (!ev) return;
  ev->id = level;
  cpu_irq_event(cpu, level);
}

void cpu_irq_event(void* user, u32 id) {
  auto* cpu = static_cast<CpuCore*>(user);
  u32 level = id & 0x1F;
  if (id & CPU_IRQ_ASSERT) {
    cpu->set_line(cpu, level | CPU_IRQ_ASSERT);
    if ((id & 0xC0) == CPU_IRQ_PULSE) cpu->set_line(cpu, level);
  } else {
    cpu->set_line(cpu, level <= 8 ? level : 31);
  }
}

void cpu_set_line(CpuCore*, u32 code) {
  u32 m = 1u << (code & 0x1F);
  if (code & CPU_IRQ_ASSERT) active_lines |= m;
  else active_lines &= ~m;
}

void cpu_bus_error(u32) {}

void cpu_save_context(u8* buffer) { std::memcpy(buffer, context, CPU_CONTEXT_SIZE); }

void cpu_load_context(const u8* buffer) { std::memcpy(context, buffer, CPU_CONTEXT_LOAD_SIZE); }
