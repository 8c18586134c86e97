#pragma once
// The MC68901 MFP at 0xE88000: GPIP inputs, timers A-D, the keyboard receiver and the vectored
// level-6 interrupts.

#include "types.h"

struct CpuCore;
struct Scheduler;
struct SchedEvent;
struct StateStream;

// Register n sits at 0xE88001 + 2n.
enum MfpRegister : u32 {
  MFP_GPDR,
  MFP_AER,
  MFP_DDR,
  MFP_IERA,
  MFP_IERB,
  MFP_IPRA,
  MFP_IPRB,
  MFP_ISRA,
  MFP_ISRB,
  MFP_IMRA,
  MFP_IMRB,
  MFP_VR,
  MFP_TACR,
  MFP_TBCR,
  MFP_TCDCR,
  MFP_TADR,
  MFP_TBDR,
  MFP_TCDR,
  MFP_TDDR,
  MFP_SCR,
  MFP_UCR,
  MFP_RSR,
  MFP_TSR,
  MFP_UDR,
  MFP_REGISTERS
};

// Interrupt channels: bit c of (A register << 8) | B register.
enum MfpChannel : u32 {
  MFP_CH_OPM = 3,
  MFP_CH_TIMER_D = 4,
  MFP_CH_TIMER_C = 5,
  MFP_CH_VDISP = 6,
  MFP_CH_TIMER_B = 8,
  MFP_CH_RECEIVE = 12,
  MFP_CH_TIMER_A = 13,
  MFP_CH_RASTER = 14,
  MFP_CH_HBLANK = 15,
};

constexpr u32 MFP_TIMERS = 4;

struct Mfp {
  CpuCore* cpu;
  u8 regs[MFP_REGISTERS];
  // The counters of timers A-D reload from here.
  u8 reload[MFP_TIMERS];
  u8 spare[16];
  Scheduler* sched;
  SchedEvent* timer_events[MFP_TIMERS];
};

Mfp* mfp_create(CpuCore* cpu, Scheduler* sched);
void mfp_destroy(Mfp* mfp);
void mfp_reset(Mfp* mfp);
u8 mfp_read(void* mfp, u32 address);
// As mfp_read, with no wait and nothing cleared.
u8 mfp_peek(void* mfp, u32 address);
void mfp_write(void* mfp, u32 address, u8 value);
// A board signal drives general-purpose input `bit` (0-7) to `level` (0 or 1).
void mfp_set_input(Mfp* mfp, u32 bit, u32 level);
void mfp_update(Mfp* mfp);
// The vector for a level-6 acknowledge, or -1 (autovector) when nothing is pending.
i32 mfp_acknowledge(Mfp* mfp);
void mfp_timer_event(void* mfp, u32 timer);
// One byte arrives at the receiver; false, and nothing changes, while the previous one has not
// been read.
bool mfp_receive(Mfp* mfp, u8 byte);
// Saves or loads chunks "XMFP": the registers, the timer reloads and the spare block.
void mfp_state(Mfp* mfp, StateStream* stream, bool saving);
