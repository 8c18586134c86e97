#pragma once
// Input recordings: every input the machine saw, each with the frame it came before, and what the
// run started from, so that a replay gives the same frames and sound bit for bit. Inputs are
// applied at frame boundaries, while recording and while replaying.
//
// The file is text, one item a line:
//   PELKORA-INPUT 1
//   ipl CRC           cgrom CRC            the ROMs' CRC-32s, eight hex digits
//   clock HZ          ram MB               the machine's CPU clock and RAM
//   frames N                                how many frames the recorded run ran
//   start power-on    | start state CRC    the state file's CRC-32
//   rtc YYYY-MM-DD HH:MM:SS                 the real-time clock's start (none: the host's time)
//   disk DRIVE CRC NAME                     a floppy in the drive at the start (NAME for messages)
//   FRAME key XX                            an X68000 key code, bit 7 set for a release
//   FRAME mouse DX DY PRESS RELEASE         a move and the button bits pressed and released
//   FRAME joystick PORT LINE down|up        port 0 or 1, the line's bit
//   FRAME insert DRIVE CRC NAME | FRAME eject DRIVE | FRAME reset | FRAME interrupt
// Inputs come in frame order; those of one frame in the order they were applied.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/types.h"

constexpr const char* RECORDING_MAGIC = "PELKORA-INPUT";
constexpr u32 RECORDING_VERSION = 1;
constexpr u32 RECORDING_DRIVES = 2;

u32 crc32_of(std::span<const u8> bytes);

enum class InputKind : u8 { key, mouse, joystick, insert, eject, reset, interrupt };

struct RecordedInput {
  u32 frame;  // applied before this frame runs
  InputKind kind;
  u8 key = 0;         // key: the code, bit 7 set for a release
  u8 line = 0;        // joystick: the port's bit
  u32 unit = 0;       // joystick: the port; insert and eject: the drive
  bool down = false;  // joystick
  i32 dx = 0, dy = 0;
  u32 press = 0, release = 0;  // mouse: button bits
  u32 checksum = 0;            // insert: the disk's CRC-32
  std::string name{};          // insert: the disk's file, for messages
};

struct RecordedDisk {
  bool present = false;
  u32 checksum = 0;
  std::string name;
};

struct Recording {
  u32 ipl_checksum = 0;
  u32 cgrom_checksum = 0;
  u32 cpu_clock = 0;
  u32 ram_mb = 0;
  u32 frames = 0;
  bool from_state = false;
  u32 state_checksum = 0;
  std::string rtc_time;  // empty: the clock showed the host's time
  RecordedDisk disks[RECORDING_DRIVES];
  std::vector<RecordedInput> inputs;
};

std::string recording_text(const Recording& recording);
// False with a message naming `file` and the line for anything that is not a recording of this
// version.
bool recording_parse(std::string_view text, const std::string& file, Recording& recording, std::string& error);

// Why a replay of `recorded` cannot start on `actual`, naming `file` and what differs; empty when
// they agree. The inputs are not compared.
std::string recording_mismatch(const Recording& recorded, const Recording& actual, const std::string& file);
