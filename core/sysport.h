#pragma once
// The system port at 0xE8E000: contrast, 3D scope, image unit, display control, the CPU clock
// report, the SRAM write enable and power control.

#include "types.h"

struct CpuCore;
struct CrtcTiming;
struct Scheduler;
struct SchedEvent;
struct StateStream;
struct VideoState;

enum SysportByte : u32 {
  SYSPORT_CONTRAST = 1,
  SYSPORT_SCOPE = 2,
  SYSPORT_IMAGE_UNIT = 3,
  SYSPORT_CONTROL = 4,
  SYSPORT_SRAM_ENABLE = 5,
  SYSPORT_POWER = 6,
};

// The bits each latch keeps of a write, by SysportByte; a loaded state is held to them too.
constexpr u8 SYSPORT_KEPT_BITS[8] = {0, 0x0F, 0x0B, 0x1F, 0x0E, 0xFF, 0x0F, 0};

constexpr u8 SRAM_UNLOCKED = 0x31;

struct SystemPort {
  CpuCore* cpu;
  VideoState* video;
  CrtcTiming* timing;
  Scheduler* sched;
  // Steps the shown contrast towards the latch's.
  SchedEvent* contrast_event;
  u8 latch[8];
};

// Adds the contrast step's event "CTTM" to the scheduler; null when it cannot be created.
SystemPort* sysport_create(CpuCore* cpu, VideoState* video, CrtcTiming* timing, Scheduler* sched);
void sysport_destroy(SystemPort* port);
void sysport_reset(SystemPort* port);
u8 sysport_read(void* port, u32 address);
void sysport_write(void* port, u32 address, u8 value);
void sysport_contrast_step(void* port, u32 id);
// Saves or loads the board's chunk "DRIV" "SYSP", the latches.
void sysport_state(SystemPort* port, StateStream* stream, bool saving);
