#pragma once
// The Z8530 serial controller at 0xE98000: the mouse on channel B, the RS-232C port on channel A.

#include "types.h"

struct CpuCore;
struct Scheduler;
struct SchedEvent;
struct StateStream;

using SccMouseData = int (*)(void* user, i8* x, i8* y, u8* status);
// A character that has left channel A, at `time` seconds of emulated time since creation.
using SccSerialOut = void (*)(void* user, u8 byte, f64 time);

constexpr u32 SCC_CHANNEL_A = 0;
constexpr u32 SCC_CHANNEL_B = 1;
// The chip's clock; the baud-rate generators divide it.
constexpr f64 SCC_PCLK = 5000000.0;
// Bytes the host may hand in ahead of the line.
constexpr u32 SCC_HOST_QUEUE = 4096;

// Interrupt-pending bits as RR3 shows them.
constexpr u8 SCC_IP_B_RX = 0x04;
constexpr u8 SCC_IP_A_TX = 0x10;
constexpr u8 SCC_IP_A_RX = 0x20;

struct SccChannel {
  u8 wr[16];
  u32 reg_pointer;
  // Received bytes, read from the highest filled index down: each character arrives at index 0,
  // pushing older ones up.
  u8 rx[3];
  // RR0's Tx underrun/EOM latch: set by a reset, cleared by its WR0 command.
  u8 tx_underrun;
  u32 rx_count;
};

// Channel A's transmitter.
struct SccTransmitter {
  u8 buffer;
  u8 shift;
  u8 full;     // a byte waits in the buffer
  u8 sending;  // a byte is on the line
};

// The mouse at the far end of channel B: the packet it latched at RTS, status, X, Y, and how many
// of its bytes are still to come.
struct SccMouse {
  u8 packet[3];
  u8 left;
};

struct Scc {
  CpuCore* cpu;
  Scheduler* sched;
  SchedEvent* tick;
  SchedEvent* tx_done;
  SchedEvent* rx_done;
  SchedEvent* mouse_done;
  SccMouseData mouse_data;
  void* mouse_user;
  // Null: nothing is connected and transmitted characters go nowhere.
  SccSerialOut serial_out;
  void* serial_user;
  SccChannel channel[2];
  u32 irq_active;
  u32 pending;
  SccTransmitter tx;
  // Receive mode "first character": bit n set while channel n's next character interrupts.
  u32 rx_first;
  SccMouse mouse;
  u64 ticks;
  // Bytes from the host, not yet on the line; not part of the machine's state.
  u8 host_queue[SCC_HOST_QUEUE];
  u32 host_head;
  u32 host_count;
};

Scc* scc_create(CpuCore* cpu, Scheduler* sched);
void scc_destroy(Scc* scc);
void scc_reset(Scc* scc);
u8 scc_read(void* scc, u32 address);
// The registers as scc_read shows them, with the register pointer kept and no byte taken.
u8 scc_peek(void* scc, u32 address);
void scc_write(void* scc, u32 address, u8 value);
i32 scc_acknowledge(Scc* scc);
void scc_tick(void* scc, u32 id);
// Hands bytes from the host to channel A's line; returns how many fit in the queue.
u32 scc_serial_receive(Scc* scc, const u8* bytes, u32 count);
// Emulated seconds since creation.
f64 scc_time(const Scc* scc);
// Seconds one character of channel A takes on the line in each direction.
f64 scc_char_time(const Scc* scc, bool transmit);
void scc_state(Scc* scc, StateStream* stream, bool saving);
