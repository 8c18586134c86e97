/*
 * Stops and steps the emulated CPU at chosen instructions, and reads disassembly, registers,
 * memory and device registers out as text or lists for display. The commands set a mode and
 * install hooks in the CPU; the CPU then calls back before an instruction, and the callback
 * decides whether to hold. A hold is a loop inside that callback, so the machine stands still
 * until a command, typically given from the idle callback, lets it go. Mode, run target,
 * breakpoints and hook marks are shared without a lock, so commands belong on the thread that runs
 * the machine.
 */
#include "debugger.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "core/bus.h"
#include "core/cpu.h"
#include "core/machine.h"
#include "cpu/disasm.h"
#include "cpu/m68k.h"
#include "symbols.h"

using pelkora::m68k::debug_mark;
using pelkora::m68k::DebugHooks;

namespace {

// Step and Break both stop at the next instruction reported. RunTo stops at the target address,
// but a breakpoint met earlier ends it too.
enum class Mode { Running, Held, Step, Break, RunTo };

// Indexes for cpu_register, which numbers D0 to D7 as 0 to 7 and A0 to A7 as 8 to 15.
constexpr u32 REG_A7 = 15, REG_SR = 16, REG_PC = 17;

}  // namespace

// The CPU is given the address of `hooks`, and `hooks.user` points back to the object, so it must
// stay at one address while hooks are installed.
struct Debugger {
  Machine* m;
  DebuggerOptions options;
  DebugHooks hooks;
  Mode mode;
  bool holding;
  // Meaningful only in RunTo mode; even and within 24 bits, like the breakpoints.
  u32 target;
  // A step over stops at its target only once the call has returned to this stack depth.
  bool target_needs_stack;
  u32 target_stack;
  // Holds no address twice, because toggling one that is present removes it.
  std::vector<u32> breakpoints;
};

namespace {

bool is_breakpoint(const Debugger* d, u32 address) {
  return std::find(d->breakpoints.begin(), d->breakpoints.end(), address) != d->breakpoints.end();
}

// Must follow a change of mode or of the breakpoint list. With nothing to stop for, the CPU gets a
// null pointer instead of the hooks.
void update_hooks(Debugger* d) {
  d->hooks.all = d->mode == Mode::Step || d->mode == Mode::Break;
  const bool needed = d->hooks.all || d->mode == Mode::RunTo || !d->breakpoints.empty();
  cpu_set_debug_hooks(d->m->cpu, needed ? &d->hooks : nullptr);
}

// A breakpoint and the run target share one mark per address, so the mark stays if a breakpoint is
// there. It tests the old mode and target, so it has to run before either is changed.
void forget_target(Debugger* d) {
  if (d->mode == Mode::RunTo && !is_breakpoint(d, d->target)) debug_mark(d->hooks, d->target, false);
}

// Clearing `holding` is what ends the loop in hold, once the idle callback that led here returns.
void let_go(Debugger* d, Mode mode) {
  forget_target(d);
  d->mode = mode;
  d->holding = false;
  update_hooks(d);
}

// Any stop ends a pending run: halting at a breakpoint short of the target drops the target as
// well.
void hold(Debugger* d) {
  forget_target(d);
  d->mode = Mode::Held;
  d->holding = true;
  update_hooks(d);
  while (d->holding) {
    // Without an idle callback nothing could ever give a command, so the machine runs on instead
    // of hanging. An idle callback returning false has the same effect.
    if (!d->options.idle || !d->options.idle(d->options.idle_user)) {
      let_go(d, Mode::Running);
      break;
    }
    // Tested again because idle may just have let the machine go, which should not cost another 20
    // ms.
    if (d->holding) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Runs before the instruction at `pc` executes. When hold returns, that instruction is executed
// without a second check, so continuing from a breakpoint does not stop on it again, and a step
// halts at the following one.
void before_instruction(void* user) {
  auto* d = static_cast<Debugger*>(user);
  if (d->holding) return;
  const u32 pc = cpu_register(d->m->cpu, REG_PC);
  if (d->mode == Mode::Step || d->mode == Mode::Break) return hold(d);
  // A target reached too deep in the stack falls through to the breakpoint test, so a breakpoint
  // at the same address still stops.
  if (d->mode == Mode::RunTo && pc == d->target &&
      (!d->target_needs_stack || cpu_register(d->m->cpu, REG_A7) >= d->target_stack))
    return hold(d);
  if (is_breakpoint(d, pc)) hold(d);
}

u16 peek_word(void* user, u32 address) { return bus_peek16(static_cast<const Machine*>(user)->bus, address); }

const char* symbol_name(void* user, u32 address) {
  return symbols_name_at(*static_cast<const SymbolTable*>(user), address);
}

// The disassembler takes a plain void pointer, hence the const_cast; symbol_name casts back to
// const. Without a table no name callback is passed, since symbol_name dereferences its argument.
pelkora::m68k::Disassembly decode(const Debugger* d, u32 address) {
  void* names = const_cast<SymbolTable*>(d->options.symbols);
  return pelkora::m68k::disassemble(address, peek_word, d->m, names ? symbol_name : nullptr, names);
}

// Matches JSR, BSR and TRAP, the masks removing the operand bits: 0x4EB9 & 0xFFC0 is 0x4E80, a JSR
// to an absolute address.
bool is_call(u16 opcode) {
  return (opcode & 0xFFC0) == 0x4E80 || (opcode & 0xFF00) == 0x6100 || (opcode & 0xFFF0) == 0x4E40;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Accepts quoted text, ignoring what follows the closing quote, or hex digits. Digits pair up
// across spaces and commas, so "4E 75" and "4 E7,5" both give the bytes 4E 75.
bool parse_pattern(const std::string& text, std::vector<u8>& bytes, std::string& error) {
  bytes.clear();
  if (!text.empty() && text[0] == '"') {
    const size_t end = text.find('"', 1);
    if (end == std::string::npos) {
      error = "the text has no closing quote";
      return false;
    }
    bytes.assign(text.begin() + 1, text.begin() + long(end));
  } else {
    int high = -1;
    for (char c : text) {
      if (c == ' ' || c == ',') continue;
      const int v = hex_digit(c);
      if (v < 0) {
        error = std::string("not a hex digit: ") + c;
        return false;
      }
      if (high < 0) {
        high = v;
      } else {
        bytes.push_back(u8(high << 4 | v));
        high = -1;
      }
    }
    if (high >= 0) {
      error = "an odd number of hex digits";
      return false;
    }
  }
  if (bytes.empty()) error = "nothing to find";
  return !bytes.empty();
}

struct DeviceRegister {
  const char* name;
  u32 offset;
  // Selects the width of the read and also the digits printed, two per byte.
  u32 size;  // bytes: 1, 2 or 4
};

constexpr DeviceRegister CRTC_REGISTERS[] = {
    {"R00 htotal", 0x00, 2},     {"R01 hsync end", 0x02, 2}, {"R02 hdisp start", 0x04, 2},
    {"R03 hdisp end", 0x06, 2},  {"R04 vtotal", 0x08, 2},    {"R05 vsync end", 0x0A, 2},
    {"R06 vdisp start", 0x0C, 2}, {"R07 vdisp end", 0x0E, 2}, {"R08 adjust", 0x10, 2},
    {"R09 raster", 0x12, 2},     {"R10 text x", 0x14, 2},    {"R11 text y", 0x16, 2},
    {"R12 gr0 x", 0x18, 2},      {"R13 gr0 y", 0x1A, 2},     {"R14 gr1 x", 0x1C, 2},
    {"R15 gr1 y", 0x1E, 2},      {"R16 gr2 x", 0x20, 2},     {"R17 gr2 y", 0x22, 2},
    {"R18 gr3 x", 0x24, 2},      {"R19 gr3 y", 0x26, 2},     {"R20 mode", 0x28, 2},
    {"R21 access", 0x2A, 2},     {"R22 raster copy", 0x2C, 2}, {"R23 mask", 0x2E, 2},
    {"operation", 0x480, 2},
};
constexpr DeviceRegister VIDEO_REGISTERS[] = {{"R0 mode", 0x400, 2}, {"R1 priority", 0x500, 2}, {"R2 on/off", 0x600, 2}};
constexpr DeviceRegister SPRITE_REGISTERS[] = {
    {"BG0 x", 0x800, 2}, {"BG0 y", 0x802, 2}, {"BG1 x", 0x804, 2}, {"BG1 y", 0x806, 2}, {"BG control", 0x808, 2},
    {"htotal", 0x80A, 2}, {"hdisp", 0x80C, 2}, {"vdisp", 0x80E, 2}, {"resolution", 0x810, 2},
};
constexpr DeviceRegister MFP_REGISTERS[] = {
    {"GPDR", 0x01, 1}, {"AER", 0x03, 1},  {"DDR", 0x05, 1},   {"IERA", 0x07, 1}, {"IERB", 0x09, 1}, {"IPRA", 0x0B, 1},
    {"IPRB", 0x0D, 1}, {"ISRA", 0x0F, 1}, {"ISRB", 0x11, 1},  {"IMRA", 0x13, 1}, {"IMRB", 0x15, 1}, {"VR", 0x17, 1},
    {"TACR", 0x19, 1}, {"TBCR", 0x1B, 1}, {"TCDCR", 0x1D, 1}, {"TADR", 0x1F, 1}, {"TBDR", 0x21, 1}, {"TCDR", 0x23, 1},
    {"TDDR", 0x25, 1}, {"SCR", 0x27, 1},  {"UCR", 0x29, 1},   {"RSR", 0x2B, 1},  {"TSR", 0x2D, 1},  {"UDR", 0x2F, 1},
};
// One channel's layout, used for four channels 0x40 apart: MAR of channel 3 is at 0xE840C0 + 0x0C
// = 0xE840CC.
constexpr DeviceRegister DMAC_REGISTERS[] = {
    {"CSR", 0x00, 1}, {"CER", 0x01, 1}, {"DCR", 0x04, 1}, {"OCR", 0x05, 1}, {"SCR", 0x06, 1}, {"CCR", 0x07, 1},
    {"MTC", 0x0A, 2}, {"MAR", 0x0C, 4}, {"DAR", 0x14, 4}, {"BTC", 0x1A, 2}, {"BAR", 0x1C, 4}, {"NIV", 0x25, 1},
    {"EIV", 0x27, 1}, {"MFC", 0x29, 1}, {"CPR", 0x2D, 1}, {"DFC", 0x31, 1}, {"BFC", 0x39, 1},
};
constexpr DeviceRegister FDC_REGISTERS[] = {
    {"status", 0x01, 1}, {"data", 0x03, 1}, {"drive status", 0x05, 1}, {"drive select", 0x07, 1}};
constexpr DeviceRegister OPM_REGISTERS[] = {{"status", 0x03, 1}};

struct DeviceTable {
  const char* name;
  u32 base;
  const DeviceRegister* registers;
  size_t count;
};

// Takes the count from the array's type, so it follows when a register is added.
template <size_t N>
constexpr DeviceTable device(const char* name, u32 base, const DeviceRegister (&registers)[N]) {
  return {name, base, registers, N};
}

// The names are the lookup keys of debugger_device_registers and must differ: two equal ones would
// be printed together.
constexpr DeviceTable DEVICES[] = {
    device("CRTC", 0xE80000, CRTC_REGISTERS),     device("Video", 0xE82000, VIDEO_REGISTERS),
    device("Sprites", 0xEB0000, SPRITE_REGISTERS), device("MFP", 0xE88000, MFP_REGISTERS),
    device("DMAC 0", 0xE84000, DMAC_REGISTERS),   device("DMAC 1", 0xE84040, DMAC_REGISTERS),
    device("DMAC 2", 0xE84080, DMAC_REGISTERS),   device("DMAC 3", 0xE840C0, DMAC_REGISTERS),
    device("FDC", 0xE94000, FDC_REGISTERS),       device("OPM", 0xE90000, OPM_REGISTERS),
};

u32 peek_sized(const MemoryBus* bus, u32 address, u32 size) {
  return size == 4 ? bus_peek32(bus, address) : size == 2 ? bus_peek16(bus, address) : bus_peek8(bus, address);
}

}  // namespace

// Starts in Break mode, so the machine is held at the first instruction reported. The caller ends
// it with debugger_close.
Debugger* debugger_open(Machine* m, const DebuggerOptions& options) {
  auto* d = new Debugger{};
  d->m = m;
  d->options = options;
  d->hooks.stop = before_instruction;
  d->hooks.user = d;
  d->mode = Mode::Break;
  update_hooks(d);
  return d;
}

// The hooks are detached first because they live inside the object. Not to be called from the idle
// callback, as hold reads the object again afterwards.
void debugger_close(Debugger* d) {
  if (!d) return;
  cpu_set_debug_hooks(d->m->cpu, nullptr);
  delete d;
}

bool debugger_holding(const Debugger* d) { return d->holding; }

void debugger_step(Debugger* d) { let_go(d, Mode::Step); }

// Anything but a call is a plain step. A call runs to the instruction behind it, with A7 from
// before the call as the limit: from 0x8000, a recursive call returning to the same address at
// 0x7FF0 does not stop, the outer return at 0x8000 does.
void debugger_step_over(Debugger* d) {
  const u32 pc = cpu_register(d->m->cpu, REG_PC);
  if (!is_call(bus_peek16(d->m->bus, pc))) return debugger_step(d);
  debugger_run_to(d, pc + decode(d, pc).length);
  // Set after debugger_run_to, which clears it.
  d->target_needs_stack = true;
  d->target_stack = cpu_register(d->m->cpu, REG_A7);
}

void debugger_run_to(Debugger* d, u32 address) {
  // Comes before the new target is stored, since it unmarks the old one.
  let_go(d, Mode::RunTo);
  d->target = address & 0xFFFFFE;
  d->target_needs_stack = false;
  debug_mark(d->hooks, d->target, true);
}

void debugger_continue(Debugger* d) { let_go(d, Mode::Running); }

void debugger_break(Debugger* d) {
  // While held, letting go would execute one instruction, so a break then does nothing.
  if (!d->holding) let_go(d, Mode::Break);
}

bool debugger_toggle_breakpoint(Debugger* d, u32 address) {
  address &= 0xFFFFFE;
  const auto at = std::find(d->breakpoints.begin(), d->breakpoints.end(), address);
  const bool on = at == d->breakpoints.end();
  if (on)
    d->breakpoints.push_back(address);
  else
    d->breakpoints.erase(at);
  // Removing a breakpoint leaves the mark if a run is heading for that address.
  debug_mark(d->hooks, address, on || (d->mode == Mode::RunTo && d->target == address));
  update_hooks(d);
  return on;
}

bool debugger_has_breakpoint(const Debugger* d, u32 address) { return is_breakpoint(d, address & 0xFFFFFE); }

std::vector<DisassemblyLine> debugger_disassemble(const Debugger* d, u32 address, u32 count) {
  std::vector<DisassemblyLine> lines;
  address &= 0xFFFFFE;
  for (u32 i = 0; i < count; ++i) {
    const pelkora::m68k::Disassembly one = decode(d, address);
    const char* label = d->options.symbols ? symbols_name_at(*d->options.symbols, address) : nullptr;
    lines.push_back({address, one.length, one.text, label ? label : ""});
    address = (address + one.length) & 0xFFFFFF;
  }
  return lines;
}

// Instructions vary in length and cannot be decoded backwards, so starts from 2 to 10 bytes per
// wanted line are tried, nearest first, until one decodes to exactly `before` lines ending at
// `pc`. For 4 lines that is 8 to 40 bytes back. If none fits, the listing starts at `pc` itself.
u32 debugger_listing_start(const Debugger* d, u32 pc, u32 before) {
  pc &= 0xFFFFFE;
  for (u32 back = 2 * before; back <= 10 * before && back <= pc; back += 2) {
    u32 a = pc - back, lines = 0;
    while (a < pc) {
      a += decode(d, a).length;
      ++lines;
    }
    if (a == pc && lines == before) return pc - back;
  }
  return pc;
}

std::vector<RegisterLine> debugger_registers(const Debugger* d) {
  static constexpr const char* NAMES[] = {"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7",
                                          "a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7"};
  std::vector<RegisterLine> lines;
  CpuCore* cpu = d->m->cpu;
  for (u32 n = 0; n < 16; ++n) lines.push_back({NAMES[n], cpu_register(cpu, n)});
  const u32 sr = cpu_register(cpu, REG_SR);
  lines.push_back({"sr", sr});
  lines.push_back({"pc", cpu_register(cpu, REG_PC)});
  // A7 is the active stack pointer; the other one is kept in the context.
  const pelkora::m68k::Context c = cpu_context(cpu);
  // Bit 13 of SR is the supervisor bit: 0x2700 has it set, 0x0004 does not.
  const bool supervisor = sr & 0x2000;
  lines.push_back({"usp", supervisor ? c.sp[0] : cpu_register(cpu, REG_A7)});
  lines.push_back({"ssp", supervisor ? cpu_register(cpu, REG_A7) : c.sp[4]});
  return lines;
}

std::string debugger_memory_dump(const Debugger* d, u32 address, u32 size) {
  std::string out;
  char cell[16];
  // A size of 20 gives one line of 16 bytes and one of 4; addresses wrap at 24 bits.
  for (u32 line = 0; line < size; line += 16) {
    const u32 start = (address + line) & 0xFFFFFF;
    std::snprintf(cell, sizeof cell, "%06X ", start);
    out += cell;
    std::string text;
    for (u32 i = 0; i < 16 && line + i < size; ++i) {
      const u32 a = (start + i) & 0xFFFFFF;
      if (!bus_peek_answers(d->m->bus, a)) {
        out += " --";
        text += ' ';
        continue;
      }
      const u8 v = bus_peek8(d->m->bus, a);
      std::snprintf(cell, sizeof cell, " %02X", v);
      out += cell;
      text += v >= 0x20 && v < 0x7F ? char(v) : '.';
    }
    out += "  " + text + "\n";
  }
  return out;
}

bool debugger_find(const Debugger* d, const std::string& pattern, u32 from, u32& found, std::string& error) {
  std::vector<u8> bytes;
  if (!parse_pattern(pattern, bytes, error)) return false;
  const MemoryBus* bus = d->m->bus;
  // Searches upwards without wrapping, at odd addresses too. The bound keeps the match below 16
  // MB: two bytes are last tried at 0xFFFFFE. To find the next match, pass `found` + 1.
  for (u32 a = from & 0xFFFFFF; a + bytes.size() <= 0x1000000; ++a) {
    if (!bus_peek_answers(bus, a)) continue;
    size_t i = 0;
    while (i < bytes.size() && bus_peek_answers(bus, a + u32(i)) && bus_peek8(bus, a + u32(i)) == bytes[i]) ++i;
    if (i == bytes.size()) {
      found = a;
      return true;
    }
  }
  error = "not found";
  return false;
}

const std::vector<DeviceView>& debugger_devices() {
  static const std::vector<DeviceView> views = [] {
    std::vector<DeviceView> v;
    for (const DeviceTable& t : DEVICES) v.push_back({t.name});
    return v;
  }();
  return views;
}

// An unknown name gives an empty string.
std::string debugger_device_registers(const Debugger* d, const std::string& name) {
  std::string out;
  char line[64];
  for (const DeviceTable& t : DEVICES) {
    if (name != t.name) continue;
    for (size_t i = 0; i < t.count; ++i) {
      const DeviceRegister& r = t.registers[i];
      const u32 a = t.base + r.offset;
      std::snprintf(line, sizeof line, "%-16s %06X  %0*X\n", r.name, a, int(r.size * 2), peek_sized(d->m->bus, a, r.size));
      out += line;
    }
  }
  return out;
}
