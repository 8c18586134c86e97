#pragma once
// The YM3802 MIDI interface board at 0xEAFA00: the transmitter with its 16-byte FIFO drained at
// MIDI's wire speed, the general and clock timers, and the level-4 interrupt. Receiving is not
// emulated.

#include "bus.h"
#include "types.h"

struct CpuCore;
struct Scheduler;
struct SchedEvent;
struct StateStream;

enum MidiOutKind : u32 {
  MIDI_OUT_RESET = 0,
  MIDI_OUT_BYTE = 1,
};

// What the board hands the host: a byte that left the FIFO or a reset notice, with the emulated
// time in seconds since the current run of the Scheduler began (its `elapsed` plus the running
// slice's share; between runs 0, the start of the next one).
using MidiOut = void (*)(void* user, u32 kind, u8 byte, f64 time);

constexpr u32 MIDI_FIFO_SIZE = 16;
constexpr f64 MIDI_BYTE_TIME = 0.00032;
constexpr u32 MIDI_IRQ_LEVEL = 4;

// Interrupt status bits of `pending` and `enable`.
constexpr u32 MIDI_IRQ_GENERAL_TIMER = 0x80;
constexpr u32 MIDI_IRQ_TX_EMPTY = 0x40;
constexpr u32 MIDI_IRQ_CLOCK_TIMER = 0x02;

struct MidiBoard {
  CpuCore* cpu;
  Scheduler* sched;
  SchedEvent* gen_timer;
  SchedEvent* clock_timer;
  SchedEvent* tx_event;
  MidiOut out;
  void* out_user;
  // Where an access to an absent board or outside the register window goes: the Machine's
  // bus-error path.
  BusReadHandler fault_read;
  BusWriteHandler fault_write;
  void* fault_user;
  u32 enabled;
  u32 group;
  u32 gen_count;
  u32 clock_count;
  u32 mode;
  u32 pending;
  u32 enable;
  u32 vector_base;
  u32 vector;
  u32 clock_div;
  u32 tx_control;
  u8 tx_fifo[MIDI_FIFO_SIZE];
  u32 tx_write;
  u32 tx_read;
};

MidiBoard* midi_create(CpuCore* cpu, Scheduler* sched);
void midi_destroy(MidiBoard* board);
void midi_reset(MidiBoard* board);
u8 midi_read(void* board, u32 address);
// The registers as midi_read shows them; 0xFF where a read would be a bus error.
u8 midi_peek(void* board, u32 address);
void midi_write(void* board, u32 address, u8 value);
// The vector for an acknowledge of the board's interrupt.
i32 midi_vector(MidiBoard* board);
// The host's MIDI output starts: the board appears on the bus and sends to `out`.
void midi_connect(MidiBoard* board, MidiOut out, void* user);
// The board leaves the bus; what it would send goes nowhere.
void midi_disconnect(MidiBoard* board);
void midi_timer_fire(void* board, u32 id);
void midi_tx_tick(void* board, u32 id);
// Saves or loads the chunks "XMID"; loaded values are masked as the register writes mask them.
void midi_state(MidiBoard* board, StateStream* stream, bool saving);
