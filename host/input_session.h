#pragma once
// The program's input recording and replay (recording.h): the inputs the machine saw between
// frames are taken at the next frame boundary, and given back at the same boundaries. A recording
// starts from a state saved beside it, FILE.state, which its replay loads first.

#include <filesystem>
#include <string>
#include <vector>

#include "recording.h"

struct HostCore;

enum class SessionMode { off, recording, replaying };

struct InputSession {
  SessionMode mode = SessionMode::off;
  std::filesystem::path file;
  Recording recording;
  // Frames run since the start, and in a replay the next input to give.
  u32 frame = 0;
  size_t next = 0;
  // The key changes queued since the last frame, while recording.
  std::vector<u8> keys;
  // The mouse, joystick lines and disks as the machine last saw them: a frame's inputs are what
  // changed since, and in a replay what the host changed is undone.
  i32 mouse_dx = 0, mouse_dy = 0;
  u32 mouse_buttons = 0;
  u8 joystick[2] = {0xFF, 0xFF};
  const u8* disk_image[RECORDING_DRIVES] = {};
};

// The state a recording starts from.
std::filesystem::path session_state_file(const std::filesystem::path& recording);
// What the machine runs with now, as a recording names it.
Recording session_start_of(const HostCore* core);
// Starts recording from the machine as it is, whose state was just saved to the state file.
void session_record(HostCore* core, const std::filesystem::path& file, u32 state_checksum);
// Starts replaying `recording` on the machine just loaded from its state.
void session_replay(HostCore* core, const std::filesystem::path& file, Recording recording);
// Ends the session; a recording is written to its file, false with `error` when it cannot be.
bool session_stop(HostCore* core, std::string& error);
// At each frame boundary of the program, before the machine runs and after.
void session_before_frame(HostCore* core);
void session_after_frame(HostCore* core);
// A replay ends, told by `message`: at its last frame, or when a disk changed under it.
void session_end_replay(HostCore* core, const char* message);
// Around a reset while recording: the inputs before it, the reset, and the machine after it as
// what the next inputs are measured from.
void session_before_reset(HostCore* core);
void session_after_reset(HostCore* core);
