#pragma once
// The processor as the rest of the machine sees it: slices for the Scheduler, interrupt lines
// changed through per-level events with a latency, and the acknowledge and RESET hooks.

#include "cpu/m68k_context.h"

namespace pelkora::m68k {
struct DebugHooks;
}
#include "types.h"

struct MemoryBus;
struct Scheduler;
struct SchedEvent;
struct StateStream;

constexpr u32 CPU_IRQ_LEVELS = 9;

struct IrqTable {
  f64 latency[CPU_IRQ_LEVELS];
  Scheduler* sched;
  SchedEvent* events[CPU_IRQ_LEVELS];
};

struct CpuCore {
  u32 clock_hz;
  void (*set_line)(CpuCore* cpu, u32 code);
  IrqTable* irq;
  void (*end_slice)(CpuCore* cpu);
  i32 (*cycles_in_slice)(CpuCore* cpu);
  MemoryBus* bus;
  u32 tag;
  u32 frame_cycles;
  i32 (*ack)(void* user, u32 level);
  void* ack_user;
  void (*reset_hook)(void* user);
  void* reset_user;
  // The processor behind this core, owned by it.
  void* unit;
};

// Interrupt codes: bits 0-4 level, bit 5 assert (else release), bits 6-7 = 01 pulse.
constexpr u32 CPU_IRQ_ASSERT = 0x20;
constexpr u32 CPU_IRQ_PULSE = 0x40;

CpuCore* cpu_create(Scheduler* sched, MemoryBus* bus, u32 clock_hz);
void cpu_destroy(CpuCore* cpu);
void cpu_reset(CpuCore* cpu);
i32 cpu_run_slice(CpuCore* cpu, i32 cycles);
i32 cpu_cycles_in_slice(CpuCore* cpu);
void cpu_end_slice(CpuCore* cpu);
// Wait states of a device access: the cycles come off the running slice's remaining cycles, so
// the instruction in progress takes that much longer.
void cpu_use_cycles(CpuCore* cpu, i32 cycles);
void cpu_post_irq(CpuCore* cpu, u32 code);
void cpu_release_irq(CpuCore* cpu, u32 level);
void cpu_irq_event(void* cpu, u32 id);
void cpu_set_line(CpuCore* cpu, u32 code);
void cpu_bus_error(CpuCore* cpu, u32 address);
// The processor's registers as a state holds them.
pelkora::m68k::Context cpu_context(CpuCore* cpu);
// Takes the registers, held to what a 68000 can hold.
void cpu_load_context(CpuCore* cpu, const pelkora::m68k::Context& context);
// A debugger's hooks on the processor; null takes them away.
void cpu_set_debug_hooks(CpuCore* cpu, pelkora::m68k::DebugHooks* hooks);
// Registers in the debugger's numbering: 0-7 D0-D7, 8-15 A0-A7 (A7 the active stack pointer),
// 16 SR, 17 PC. Exact between instructions, where a debugger looks.
constexpr u32 CPU_DEBUG_REGISTERS = 18;
u32 cpu_register(CpuCore* cpu, u32 n);
void cpu_set_register(CpuCore* cpu, u32 n, u32 value);
// A debugger's write of a byte through the bus, as the processor's but outside any instruction:
// false where the bus answered with a bus error, which then raises no exception.
bool cpu_debug_write8(CpuCore* cpu, u32 address, u8 value);
// Saves or loads the chunks "CPU1": the registers a 68000 has, one a field.
void cpu_state(CpuCore* cpu, StateStream* stream, bool saving);
