/*
 * Writes two text logs of a running machine: its instructions or exceptions, and its accesses to a
 * range of the bus. After trace_open, trace_frame must be called before a frame to attach or
 * detach the hooks through which the processor reaches trace_step. An instruction's line waits in
 * InstructionTrace until the next stop, when its register changes are known. The I/O log knows no
 * frames and runs from io_log_open to io_log_close. Both close functions still use the machine, so
 * it must outlive them.
 */
#include "trace.h"

#include <cstdarg>
#include <cstring>

#include "core/machine.h"
#include "cpu/disasm.h"

namespace {

constexpr const char* REGISTER_NAMES[18] = {"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "a0",
                                            "a1", "a2", "a3", "a4", "a5", "a6", "a7", "sr", "pc"};

u16 peek_word(void* user, u32 address) { return bus_peek16(static_cast<Machine*>(user)->bus, address); }

const char* name_of(void* user, u32 address) { return symbols_name_at(*static_cast<const SymbolTable*>(user), address); }

void add(InstructionTrace* t, const char* format, ...) __attribute__((format(printf, 2, 3)));
void add(InstructionTrace* t, const char* format, ...) {
  if (t->used >= sizeof t->line) return;
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(t->line + t->used, sizeof t->line - t->used, format, args);
  va_end(args);
  // vsnprintf returns the length it wanted, not what fitted; the clamp keeps used at 255 at most,
  // inside the 256-byte line.
  if (n > 0) t->used = std::min<u32>(t->used + u32(n), sizeof t->line - 1);
}

void read_registers(Machine* m, u32 (&out)[18]) {
  for (u32 n = 0; n < 18; ++n) out[n] = cpu_register(m->cpu, n);
}

// The pending instruction's line with the registers it changed, the program counter aside.
void finish_line(InstructionTrace* t, const u32 (&now)[18]) {
  if (!t->pending) return;
  const char* lead = "  =>";
  for (u32 n = 0; n < 17; ++n) {
    if (now[n] == t->before[n]) continue;
    add(t, "%s %s=%0*x", lead, REGISTER_NAMES[n], n == 16 ? 4 : 8, now[n]);
    lead = "";
  }
  add(t, "\n");
  std::fputs(t->line, t->file);
  t->pending = false;
}

void where(InstructionTrace* t, u32 pc) {
  add(t, "%llu %06x", static_cast<unsigned long long>(t->frame), pc);
  const Symbol* s = t->symbols ? symbols_containing(*t->symbols, pc) : nullptr;
  if (s) add(t, " <%s+%u>", s->name.c_str(), pc - s->address);
}

void trace_step(void* user) {
  auto* t = static_cast<InstructionTrace*>(user);
  u32 now[18];
  read_registers(t->m, now);
  // The same registers end the previous instruction and start the next, so the old line must be
  // finished before they replace before and used is reset.
  finish_line(t, now);
  std::memcpy(t->before, now, sizeof now);
  const u32 pc = now[17];
  t->used = 0;
  if (t->filter.exceptions_only) {
    t->hooks->all = false;
    where(t, pc);
    // An exception's line is complete at once, so pending stays false and the next stop has
    // nothing to finish.
    add(t, " exception %u, sr=%04x a7=%08x\n", t->hooks->vector, now[16], now[15]);
    t->hooks->vector = 0;
    std::fputs(t->line, t->file);
    return;
  }
  if (pc < t->filter.first || pc > t->filter.last) return;
  const pelkora::m68k::Disassembly d =
      pelkora::m68k::disassemble(pc, peek_word, t->m, t->symbols ? name_of : nullptr, const_cast<SymbolTable*>(t->symbols));
  where(t, pc);
  add(t, " ");
  // Five columns cover the longest 68000 instruction, 10 bytes; a 4-byte one prints two words and
  // three blanks of equal width, which keeps the disassembly aligned.
  for (u32 a = pc; a < pc + 10; a += 2) {
    if (a < pc + d.length) add(t, " %04x", bus_peek16(t->m->bus, a));
    else add(t, "     ");
  }
  add(t, "  %s", d.text);
  t->pending = true;
}

bool closed_well(std::FILE* file, const char* what, std::string& error) {
  // The error flag has to be read while the stream is open; fclose then flushes what is buffered
  // and can fail by itself.
  const bool ok = !std::ferror(file);
  if (std::fclose(file) != 0 || !ok) {
    error = std::string("the ") + what + " could not be written: " + std::strerror(errno);
    return false;
  }
  return true;
}

void io_seen(void* user, u32 address, u8 value, bool write) {
  auto* log = static_cast<IoLog*>(user);
  Machine* m = log->m;
  std::fprintf(log->file, "%.9f %06x %c %c %02x %06x\n", sched_now(m->sched), address,
               m->bus->handler_wide ? 'w' : 'b', write ? 'W' : 'R', value, cpu_context(m->cpu).ppc);
}

}  // namespace

std::unique_ptr<InstructionTrace> trace_open(Machine* m, const std::string& path, const TraceFilter& filter,
                                             const SymbolTable* symbols, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (!file) {
    error = "trace file " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  auto t = std::make_unique<InstructionTrace>();
  t->m = m;
  t->file = file;
  t->filter = filter;
  t->symbols = symbols;
  t->hooks = std::make_unique<pelkora::m68k::DebugHooks>();
  t->hooks->stop = trace_step;
  // The hooks point at the heap object, so the address stays valid when the unique_ptr is
  // returned.
  t->hooks->user = t.get();
  t->hooks->all = !filter.exceptions_only;
  std::memset(t->hooks->caught, filter.exceptions_only, sizeof t->hooks->caught);
  t->frame = 0;
  t->pending = false;
  t->used = 0;
  return t;
}

void trace_frame(InstructionTrace* t, u64 frame) {
  t->frame = frame;
  const bool traced = frame >= t->filter.first_frame && frame <= t->filter.last_frame;
  // On leaving the traced frames the last line is finished now; later it would also show registers
  // changed by untraced instructions.
  if (!traced && t->pending) {
    u32 now[18];
    read_registers(t->m, now);
    finish_line(t, now);
  }
  cpu_set_debug_hooks(t->m->cpu, traced ? t->hooks.get() : nullptr);
}

bool trace_close(InstructionTrace* t, std::string& error) {
  u32 now[18];
  read_registers(t->m, now);
  finish_line(t, now);
  // The processor must drop its pointer to the hooks before the caller frees the trace that owns
  // them.
  cpu_set_debug_hooks(t->m->cpu, nullptr);
  return closed_well(t->file, "trace file", error);
}

std::unique_ptr<IoLog> io_log_open(Machine* m, const std::string& path, u32 first, u32 last, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (!file) {
    error = "I/O log " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  auto log = std::make_unique<IoLog>();
  log->m = m;
  log->file = file;
  log->tap = BusTap{m->bus, io_seen, log.get(), {}, 0};
  if (!bus_tap(&log->tap, first, last, true, true)) {
    // The tap lies inside log, which is freed on return, so it is taken off the bus first.
    bus_untap(&log->tap);
    std::fclose(file);
    error = "the I/O log's range is too wide: at most " + std::to_string(BUS_TAP_PAGES * 8) + " KB";
    return nullptr;
  }
  std::fputs("# seconds address b|w R|W value pc\n", file);
  return log;
}

bool io_log_close(IoLog* log, std::string& error) {
  // Untapping comes first, so no later access can reach io_seen with a closed file.
  bus_untap(&log->tap);
  return closed_well(log->file, "I/O log", error);
}
