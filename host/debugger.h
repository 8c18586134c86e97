#pragma once
// The program's own debugger, behind its debugger window: holds the machine before an
// instruction, steps, steps over calls, runs to an address or a breakpoint, and reads the
// devices' registers without touching them. While held no emulated time passes; `idle` keeps the
// window alive and is where the window's commands arrive.

#include <string>
#include <vector>

#include "core/types.h"

struct Machine;
struct SymbolTable;
struct Debugger;

struct DebuggerOptions {
  // Called about every 20 ms while held, until a command lets the machine go; false lets it go
  // as by debugger_continue.
  bool (*idle)(void* user) = nullptr;
  void* idle_user = nullptr;
  const SymbolTable* symbols = nullptr;  // names in the disassembly, when given
};

// The machine is held before the next instruction it runs.
Debugger* debugger_open(Machine* machine, const DebuggerOptions& options);
// Forgets the breakpoints and lets the machine run as before; never from within `idle`.
void debugger_close(Debugger* debugger);

bool debugger_holding(const Debugger* debugger);
// Commands, given while held; each lets the machine go until its next stop.
void debugger_step(Debugger* debugger);
// As a step, but a JSR, BSR or TRAP runs until the instruction after it.
void debugger_step_over(Debugger* debugger);
void debugger_run_to(Debugger* debugger, u32 address);
void debugger_continue(Debugger* debugger);
// Holds the machine before its next instruction.
void debugger_break(Debugger* debugger);

// Returns whether a breakpoint is now at the address. Breakpoints are kept outside memory.
bool debugger_toggle_breakpoint(Debugger* debugger, u32 address);
bool debugger_has_breakpoint(const Debugger* debugger, u32 address);

struct DisassemblyLine {
  u32 address;
  u32 length;
  std::string text;  // with "; name" when a symbol is at a target
  std::string label;  // the symbol at the address, or empty
};
// `count` lines from `address`; reads through the side-effect-free peek.
std::vector<DisassemblyLine> debugger_disassemble(const Debugger* debugger, u32 address, u32 count);
// Where a listing that shows `pc` on its `before`-th line may start: a start from which the
// instructions decode onto pc.
u32 debugger_listing_start(const Debugger* debugger, u32 pc, u32 before);

// The processor's registers in this order: d0-d7, a0-a7 (a7 the active stack), sr, pc, usp, ssp.
struct RegisterLine {
  const char* name;
  u32 value;
};
std::vector<RegisterLine> debugger_registers(const Debugger* debugger);

// `size` bytes from `address` as hex lines of 16 with their text; unanswered bytes show "--".
std::string debugger_memory_dump(const Debugger* debugger, u32 address, u32 size);
// Finds `pattern` ("4e 75" as bytes, or "text" in quotes) from `from` on, up to the end of the
// 16 MB space; false when nothing or when the pattern cannot be read, with a message.
bool debugger_find(const Debugger* debugger, const std::string& pattern, u32 from, u32& found, std::string& error);

// A device's registers, read through the peek: one line each, "name  address  value".
struct DeviceView {
  const char* name;
};
const std::vector<DeviceView>& debugger_devices();
std::string debugger_device_registers(const Debugger* debugger, const std::string& device);
