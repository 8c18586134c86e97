/*
 * Joins the 68000 interpreter to the machine, carrying bus accesses, cycles and interrupts between
 * them. CoreBus reaches pages of direct memory in place and sends the rest through the MemoryBus
 * functions, noting the kind of access first in case it ends in a bus error. An interrupt goes
 * from cpu_post_irq through its level's scheduler event to cpu_irq_event and on to the line
 * function, while a release skips the event. The functions that take a CpuCore find the processor
 * through its unit pointer. Loaded registers pass through load_checked before the processor takes
 * them.
 */
#include "cpu.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "bus.h"
#include "cpu/m68k.h"
#include "scheduler.h"
#include "state.h"

namespace {

using pelkora::m68k::Access;

// The interpreter's bus: direct pages inline, handler pages through the MemoryBus functions. A
// long that crosses a page also goes through them, since its second word may lie in another
// region. The fast paths are forced inline: left to itself the compiler calls them from the
// larger handlers.
struct CoreBus {
  static MemoryBus* mb(void* ctx) { return static_cast<MemoryBus*>(ctx); }
  // True for the last word of an 8 KB block. A long at 0x3FFE has its second word at 0x4000, which
  // the page entry looked up for the first word does not cover.
  static bool crosses(u32 a) { return (a & 0x1FFE) == 0x1FFE; }

  // base is indexed with the whole address, not with the offset inside the page. Words lie in host
  // order, so the bytes of each pair are swapped: the byte at 0x1000 is read from index 0x1001 and
  // the one at 0x1001 from 0x1000.
  M68K_INLINE static u32 read8(void* ctx, u32 a) {
    const auto& p = mb(ctx)->read_pages[a >> BUS_PAGE_SHIFT];
    if (p.base) [[likely]]
      return p.base[a ^ 1];
    return slow_read8(ctx, a);
  }
  M68K_INLINE static u32 read16(void* ctx, u32 a) {
    const auto& p = mb(ctx)->read_pages[a >> BUS_PAGE_SHIFT];
    if (p.base) [[likely]]
      return bus_host_word(p.base + a);
    return slow_read16(ctx, a, Access::Read);
  }
  M68K_INLINE static u32 fetch16(void* ctx, u32 a) {
    const auto& p = mb(ctx)->read_pages[a >> BUS_PAGE_SHIFT];
    if (p.base) [[likely]]
      return bus_host_word(p.base + a);
    return slow_read16(ctx, a, Access::Fetch);
  }
  static constexpr int kFetchPageShift = BUS_PAGE_SHIFT;
  // Null where the page has no direct memory; fetch16 serves such a page through slow_read16.
  static const u8* fetch_page(void* ctx, u32 a) { return mb(ctx)->read_pages[a >> BUS_PAGE_SHIFT].base; }
  M68K_INLINE static u32 read32(void* ctx, u32 a) {
    const auto& p = mb(ctx)->read_pages[a >> BUS_PAGE_SHIFT];
    if (p.base && !crosses(a)) [[likely]]
      return u32(bus_host_word(p.base + a)) << 16 | bus_host_word(p.base + a + 2);
    return slow_read32(ctx, a);
  }
  M68K_INLINE static void write8(void* ctx, u32 a, u32 v) {
    const auto& p = mb(ctx)->write_pages[a >> BUS_PAGE_SHIFT];
    // A page can have direct memory and a handler at once. The handler then takes the writes,
    // while reads still go straight to the memory.
    if (p.base && !p.handler) [[likely]] {
      // The fast path has to mark the page itself, because no bus function is called on this way.
      mb(ctx)->written[a >> BUS_PAGE_SHIFT] = 1;
      p.base[a ^ 1] = u8(v);
    }
    else
      slow_write8(ctx, a, v);
  }
  M68K_INLINE static void write16(void* ctx, u32 a, u32 v) {
    const auto& p = mb(ctx)->write_pages[a >> BUS_PAGE_SHIFT];
    if (p.base && !p.handler) [[likely]] {
      mb(ctx)->written[a >> BUS_PAGE_SHIFT] = 1;
      bus_store_word(p.base + a, u16(v));
    }
    else
      slow_write16(ctx, a, v);
  }
  M68K_INLINE static void write32(void* ctx, u32 a, u32 v) {
    const auto& p = mb(ctx)->write_pages[a >> BUS_PAGE_SHIFT];
    if (p.base && !p.handler && !crosses(a)) [[likely]] {
      mb(ctx)->written[a >> BUS_PAGE_SHIFT] = 1;
      bus_store_word(p.base + a, u16(v >> 16));
      bus_store_word(p.base + a + 2, u16(v));
    } else {
      slow_write32(ctx, a, v);
    }
  }

  // Must run before the bus function: a bus error raised during the access makes cpu_bus_error
  // read both values, and it has no other source for the kind and width. The fast paths skip this
  // because they never leave the page's memory.
  static void entering(void* ctx, Access kind, bool wide) {
    mb(ctx)->handler_access = u32(kind);
    mb(ctx)->handler_wide = wide;
  }
  M68K_NOINLINE static u32 slow_read8(void* ctx, u32 a) {
    entering(ctx, Access::Read, false);
    return bus_read8(mb(ctx), a);
  }
  M68K_NOINLINE static u32 slow_read16(void* ctx, u32 a, Access kind) {
    entering(ctx, kind, true);
    return bus_read16(mb(ctx), a);
  }
  M68K_NOINLINE static u32 slow_read32(void* ctx, u32 a) {
    entering(ctx, Access::Read, true);
    return bus_read32(mb(ctx), a);
  }
  M68K_NOINLINE static void slow_write8(void* ctx, u32 a, u32 v) {
    entering(ctx, Access::Write, false);
    bus_write8(mb(ctx), a, u8(v));
  }
  M68K_NOINLINE static void slow_write16(void* ctx, u32 a, u32 v) {
    entering(ctx, Access::Write, true);
    bus_write16(mb(ctx), a, u16(v));
  }
  M68K_NOINLINE static void slow_write32(void* ctx, u32 a, u32 v) {
    entering(ctx, Access::Write, true);
    bus_write32(mb(ctx), a, v);
  }
};

using Processor = pelkora::m68k::Cpu<CoreBus>;

// Each Machine's processor sits beside its CpuCore.
struct CpuUnit {
  // Both live in one allocation, so a pointer to core stays valid as long as the processor does.
  CpuCore core;
  Processor m68k;
};

Processor& processor(CpuCore* cpu) { return static_cast<CpuUnit*>(cpu->unit)->m68k; }

// Looks the hook up in the core at every call, so a new cpu->ack takes effect without touching the
// processor's own pointer.
int acknowledge(void* user, int level) {
  auto* cpu = static_cast<CpuCore*>(user);
  return cpu->ack(cpu->ack_user, u32(level));
}

void reset_instruction(void* user) {
  auto* cpu = static_cast<CpuCore*>(user);
  cpu->reset_hook(cpu->reset_user);
}

}  // namespace

CpuCore* cpu_create(Scheduler* sched, MemoryBus* bus, u32 clock_hz) {
  auto* unit = new (std::nothrow) CpuUnit{};
  if (!unit) return nullptr;
  CpuCore& core = unit->core;
  Processor& m68k = unit->m68k;
  // Set before anything calls processor(), which follows this pointer.
  core.unit = unit;
  auto* table = zalloc<IrqTable>();
  if (!table) {
    delete unit;
    return nullptr;
  }
  table->sched = sched;
  for (u32 level = 0; level < CPU_IRQ_LEVELS; ++level) {
    auto* ev = zalloc<SchedEvent>();
    // Levels left without an event are ignored by cpu_post_irq and cpu_release_irq.
    if (!ev) break;
    ev->callback = cpu_irq_event;
    ev->user = &core;
    ev->id = level;
    ev->flags = SCHED_ONESHOT;
    // The event is inserted idle and stays so until cpu_post_irq gives it a time.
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
  Processor::build_tables();
  m68k.bus = bus;
  m68k.ack = acknowledge;
  m68k.ack_user = &core;
  m68k.reset_hook = reset_instruction;
  m68k.reset_user = &core;
  m68k.ctx.callbacks[0] = reinterpret_cast<const void*>(acknowledge);
  m68k.ctx.callbacks[1] = reinterpret_cast<const void*>(reset_instruction);
  // Defaults that can be called as they are, so acknowledge and reset_instruction need no null
  // check.
  core.ack = [](void*, u32) { return -1; };
  core.reset_hook = [](void*) {};
  cpu_reset(&core);
  return &core;
}

// Accepts null. The core is a member of the CpuUnit, so the unit is what gets deleted, and the
// table must go first because cpu is gone afterwards.
void cpu_destroy(CpuCore* cpu) {
  if (!cpu) return;
  zfree(cpu->irq);
  delete static_cast<CpuUnit*>(cpu->unit);
}

void cpu_reset(CpuCore* cpu) { processor(cpu).pulse_reset(); }

i32 cpu_run_slice(CpuCore* cpu, i32 cycles) {
  i32 executed = processor(cpu).execute(cycles);
  // Counts what execute reports, which need not be the number of cycles asked for.
  cpu->frame_cycles += u32(executed);
  return executed;
}

i32 cpu_cycles_in_slice(CpuCore* cpu) { return processor(cpu).cycles_run(); }

void cpu_end_slice(CpuCore* cpu) { processor(cpu).end_slice(); }

void cpu_use_cycles(CpuCore* cpu, i32 cycles) { processor(cpu).use_cycles(cycles); }

// The assert bit is added whether or not the caller gave it. Code 0xA3 yields id 0xA3: level 3,
// assert, and 0x80 in the mode bits, which is not a pulse, so the line stays up until it is
// released. A level has only one event, so a second post before the first falls due replaces its
// id.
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
  // An assertion still waiting in the event is turned into a release, so it cannot raise the line
  // after this call.
  ev->id = level;
  cpu_irq_event(cpu, level);
}

void cpu_irq_event(void* user, u32 id) {
  auto* cpu = static_cast<CpuCore*>(user);
  u32 level = id & 0x1F;
  if (id & CPU_IRQ_ASSERT) {
    cpu->set_line(cpu, level | CPU_IRQ_ASSERT);
    // A pulse raises and drops the line within one event: id 0x66 sends codes 0x26 and then 0x06.
    if ((id & 0xC0) == CPU_IRQ_PULSE) cpu->set_line(cpu, level);
  } else {
    cpu->set_line(cpu, level <= 8 ? level : 31);
  }
}

void cpu_set_line(CpuCore* cpu, u32 code) { processor(cpu).set_irq_line(int(code & 0x1F), (code & CPU_IRQ_ASSERT) != 0); }

// A handler sees the byte it serves; the processor drove the even address of a word or long, or
// of its second word when that is the half that failed.
void cpu_bus_error(CpuCore* cpu, u32 address) {
  const MemoryBus* bus = cpu->bus;
  // With a wide access, a failure reported at 0xE80001 becomes 0xE80000; a byte access keeps the
  // odd address.
  processor(cpu).bus_error(bus->handler_wide ? address & ~1u : address, Access(bus->handler_access));
}

pelkora::m68k::Context cpu_context(CpuCore* cpu) { return processor(cpu).saved_context(); }

void cpu_set_debug_hooks(CpuCore* cpu, pelkora::m68k::DebugHooks* hooks) { processor(cpu).debug = hooks; }

// SR is assembled by get_sr because the flags are kept in separate fields. Any number above 16
// gives the program counter, whereas cpu_set_register ignores those above 17.
u32 cpu_register(CpuCore* cpu, u32 n) {
  Processor& p = processor(cpu);
  if (n < 16) return p.ctx.r[n];
  return n == 16 ? p.get_sr() : p.ctx.pc;
}

void cpu_set_register(CpuCore* cpu, u32 n, u32 value) {
  Processor& p = processor(cpu);
  if (n < 16) {
    p.ctx.r[n] = value;
  } else if (n == 16) {
    p.set_sr(value);
  } else if (n == 17) {
    // An odd address would be fetched from only to fault.
    p.ctx.pc = p.ctx.ppc = value & 0xFFFFFE;
  }
}

bool cpu_debug_write8(CpuCore* cpu, u32 address, u8 value) {
  return processor(cpu).outside_instruction([&] { bus_write8(cpu->bus, address, value); });
}

namespace {

// What no 68000 can hold is put back as a 68000 holds it: the type, the masks, the cycle table,
// no vector base, an even program counter unless halted (a double fault stops on an odd one), at
// most one reset exception's cycles to charge.
void load_checked(Processor& p, pelkora::m68k::Context c) {
  using namespace pelkora::m68k;
  c.cpu_type = p.ctx.cpu_type;
  c.address_mask = kAddressMask;
  c.sr_mask = kSrMask;
  // The table comes from the running processor, never from the loaded data.
  std::memcpy(c.cycle_adjust, p.ctx.cycle_adjust, sizeof c.cycle_adjust);
  std::memset(c.lib_flags, 0, sizeof c.lib_flags);
  c.vbr = 0;
  if (!(c.stopped & kHalted)) {
    c.pc &= ~1u;
    c.ppc &= ~1u;
  }
  c.run_mode = c.run_mode != 0;
  c.reset_cycles = std::min(c.reset_cycles, kResetCycles);
  // Keeps bits 0 to 8, nine in all, as many as CPU_IRQ_LEVELS.
  c.irq_lines &= 0x1FF;
  c.nmi_pending &= 1;
  p.load_context(c);
}

// Version 1 kept the interpreter's whole record as it lay in memory, with what a 68000 does not
// have (the other stack pointers, a vector base, floating-point registers) and its pointers.
const StateRecord RECORDS1[] = {
    {fourcc("CTXT"),
     {gap(4),           piece("REGS", 64), piece("RBEG", 64), piece("PPC_", 4), piece("PC__", 4), piece("USP_", 4),
      gap(12),          piece("SSP_", 4),  gap(8),            gap(4),           gap(16),          piece("IR__", 4),
      gap(128),         gap(12),           piece("TRC1", 4),  gap(4),           piece("SUPV", 4), gap(4),
      piece("XFLG", 4), piece("NFLG", 4),  piece("ZFLG", 4),  piece("VFLG", 4), piece("CFLG", 4), piece("IMSK", 4),
      piece("ILVL", 4), piece("STOP", 4),  gap(8),            gap(8),           gap(4),           piece("RMOD", 4),
      gap(12),          piece("RCYC", 4),  gap(36),           piece("IRQL", 4), piece("NMIP", 4), gap(24),
      gap(96)}},
};

}  // namespace

void cpu_load_context(CpuCore* cpu, const pelkora::m68k::Context& context) { load_checked(processor(cpu), context); }

void cpu_state(CpuCore* cpu, StateStream* stream, bool saving) {
  Processor& p = processor(cpu);
  // Loading works on a copy of the live context, so whatever the stream does not carry keeps its
  // current value.
  pelkora::m68k::Context c = saving ? p.saved_context() : p.ctx;
  state_fields(stream, saving, fourcc("CPU1"),
               {field("REGS", c.r), field("RBEG", c.r_begin), field("PPC_", c.ppc), field("PC__", c.pc),
                field("USP_", c.sp[0]), field("SSP_", c.sp[4]), field("IR__", c.ir), field("TRC1", c.t1),
                field("SUPV", c.s), field("XFLG", c.x), field("NFLG", c.n), field("ZFLG", c.not_z), field("VFLG", c.v),
                field("CFLG", c.c), field("IMSK", c.int_mask), field("ILVL", c.int_level), field("STOP", c.stopped),
                field("RMOD", c.run_mode), field("RCYC", c.reset_cycles), field("IRQL", c.irq_lines),
                field("NMIP", c.nmi_pending)},
               RECORDS1);
  // A refused stream has changed only the copy, and the processor runs on with its old registers.
  if (!saving && !stream->refused) load_checked(p, c);
}
