#pragma once
// A GDB remote serial protocol stub for the emulated 68000, on 127.0.0.1 only. The front end
// calls gdb_stub_frame() between frames; the stub holds the machine inside that call, or inside
// the processor's loop at a breakpoint, a watchpoint, a step or a caught exception, until the
// debugger lets it go. While held no emulated time passes; `idle` keeps a window alive.

#include <string>

#include "core/types.h"

struct GdbStub;
struct Machine;

// Exceptions a debugger may be stopped at, as bits of their vectors.
constexpr u64 GDB_CATCH_BUS_ERROR = 1ull << 2;
constexpr u64 GDB_CATCH_ADDRESS_ERROR = 1ull << 3;
constexpr u64 GDB_CATCH_ILLEGAL = 1ull << 4;
constexpr u64 GDB_CATCH_TRAPS = 0xFFFFull << 32;

struct GdbStubOptions {
  i32 port = 0;             // 0: a free port, told by gdb_stub_port()
  bool wait = false;        // hold before the first instruction until a debugger lets it run
  u64 caught = 0;           // GDB_CATCH_* bits
  i64 stop_frame = -1;      // hold before this frame (counted from 0) when not negative
  // Called about every 20 ms while held; false lets the machine go and forgets the debugger.
  bool (*idle)(void* user) = nullptr;
  void* idle_user = nullptr;
};

// Null with a message when the port cannot be had.
GdbStub* gdb_stub_open(Machine* machine, const GdbStubOptions& options, std::string& error);
void gdb_stub_close(GdbStub* stub);
i32 gdb_stub_port(const GdbStub* stub);
// Before frame `frame` (from 0): takes a connection, a Ctrl-C or the frame to stop at.
void gdb_stub_frame(GdbStub* stub, u64 frame);
// The run is over: a debugger is told the program exited.
void gdb_stub_exit(GdbStub* stub, i32 code);
// Whether the debugger asked to kill the machine; the front end then ends the run.
bool gdb_stub_killed(const GdbStub* stub);
// Whether the machine is held at the moment (while `idle` runs).
bool gdb_stub_holding(const GdbStub* stub);

// Frames a packet: $data#checksum. For tests and the stub alike.
std::string gdb_packet(const std::string& data);
