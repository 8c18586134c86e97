#pragma once
// The runner's traces: each instruction with its address, words, disassembly and the registers it
// changed (or only the exceptions and interrupts taken), and every bus access to an I/O range. Neither costs
// anything while it is not asked for.

#include <cstdio>
#include <memory>
#include <string>

#include "core/bus_tap.h"
#include "cpu/m68k.h"
#include "host/symbols.h"

struct Machine;

struct TraceFilter {
  u32 first = 0;                // addresses of the instructions traced
  u32 last = 0xFFFFFF;
  u64 first_frame = 0;          // frames traced, counted from 0
  u64 last_frame = ~u64(0);
  bool exceptions_only = false;
};

struct InstructionTrace {
  Machine* m;
  std::FILE* file;
  TraceFilter filter;
  const SymbolTable* symbols;
  std::unique_ptr<pelkora::m68k::DebugHooks> hooks;
  u64 frame;
  u32 before[18];
  bool pending;
  char line[256];
  u32 used;
};

struct IoLog {
  Machine* m;
  std::FILE* file;
  BusTap tap;
};

// Null with a message when the file cannot be written.
std::unique_ptr<InstructionTrace> trace_open(Machine* m, const std::string& path, const TraceFilter& filter,
                                             const SymbolTable* symbols, std::string& error);
// Before frame `frame`: the processor is watched only in the frames the filter takes.
void trace_frame(InstructionTrace* trace, u64 frame);
// Finishes the last line and closes the file; false with a message when it could not be written.
bool trace_close(InstructionTrace* trace, std::string& error);

std::unique_ptr<IoLog> io_log_open(Machine* m, const std::string& path, u32 first, u32 last, std::string& error);
bool io_log_close(IoLog* log, std::string& error);
