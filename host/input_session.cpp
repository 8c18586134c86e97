/*
 * Records what a user does to the running machine as a list of inputs stamped with frame numbers,
 * and plays such a list back. A baseline of mouse, joysticks and disks is taken after each frame:
 * recording stores the differences from it before the next frame, while replaying puts mouse and
 * joysticks back to it and applies the listed inputs instead. session_before_frame and
 * session_after_frame must therefore enclose each frame, as the two reset calls enclose a reset.
 * Stopping a recording writes the file.
 */
#include "input_session.h"

#include <algorithm>

#include "core.h"
#include "core/fdd.h"
#include "core/mouse.h"
#include "core/ppi.h"
#include "file_access.h"
#include "paths.h"
#include "protected_files.h"
#include "resources/texts.h"
#include "window.h"

namespace fs = std::filesystem;

namespace {

// What the machine sees now becomes what the next frame's inputs are measured from.
void take_baseline(HostCore* core) {
  InputSession& s = core->input;
  const Machine* m = core->machine;
  s.mouse_dx = m->mouse->dx;
  s.mouse_dy = m->mouse->dy;
  s.mouse_buttons = m->mouse->buttons;
  for (u32 port = 0; port < 2; ++port) s.joystick[port] = m->ppi->joystick[port];
  // Disks are compared by the address of their image, so a write into the same image is no change.
  for (u32 n = 0; n < RECORDING_DRIVES; ++n) s.disk_image[n] = m->fdd->drive[n].image;
}

void add(InputSession& s, RecordedInput in) {
  // Callers pass 0 as a filler; the real number is set here, which also keeps the list in frame
  // order.
  in.frame = s.frame;
  s.recording.inputs.push_back(std::move(in));
}

// The inputs that came since the last frame, in the order the machine takes them.
void take_inputs(HostCore* core) {
  InputSession& s = core->input;
  Machine* m = core->machine;
  for (u32 n = 0; n < RECORDING_DRIVES; ++n) {
    const FloppyDrive& d = m->fdd->drive[n];
    if (d.image == s.disk_image[n]) continue;
    if (!d.image) add(s, {.frame = 0, .kind = InputKind::eject, .unit = n});
    else
      add(s, {.frame = 0, .kind = InputKind::insert, .unit = n, .checksum = crc32_of({d.image, d.image_size}),
              .name = path_to_utf8(core->window->disks.file[n].path)});
  }
  for (const u8 key : s.keys) add(s, {.frame = 0, .kind = InputKind::key, .key = key});
  s.keys.clear();
  const Mouse& mouse = *m->mouse;
  // If the baseline dx is 3 and the mouse now holds 10, 7 is stored. Buttons going from 1 to 2
  // give press 2 and release 1.
  if (mouse.dx != s.mouse_dx || mouse.dy != s.mouse_dy || mouse.buttons != s.mouse_buttons)
    add(s, {.frame = 0, .kind = InputKind::mouse, .dx = mouse.dx - s.mouse_dx, .dy = mouse.dy - s.mouse_dy,
            .press = mouse.buttons & ~s.mouse_buttons, .release = s.mouse_buttons & ~mouse.buttons});
  for (u32 port = 0; port < 2; ++port)
    for (u8 line = 1; line; line = u8(line << 1))
      if ((m->ppi->joystick[port] ^ s.joystick[port]) & line)
        add(s, {.frame = 0, .kind = InputKind::joystick, .line = line, .unit = port,
                .down = !(m->ppi->joystick[port] & line)});
  if (core->interrupt_request) add(s, {.frame = 0, .kind = InputKind::interrupt});
}

// The host's own inputs are undone, and the recording's of this frame given instead.
void give_inputs(HostCore* core) {
  InputSession& s = core->input;
  Machine* m = core->machine;
  // Ending the replay here leaves the host's own inputs in place for this frame, and
  // session_after_frame then finds the session off.
  for (u32 n = 0; n < RECORDING_DRIVES; ++n)
    if (m->fdd->drive[n].image != s.disk_image[n]) {
      session_end_replay(core, TEXT_MESSAGE_REPLAY_DISK_CHANGED);
      return;
    }
  m->mouse->dx = s.mouse_dx;
  m->mouse->dy = s.mouse_dy;
  m->mouse->buttons = s.mouse_buttons;
  for (u32 port = 0; port < 2; ++port) m->ppi->joystick[port] = s.joystick[port];
  core->interrupt_request = false;
  const auto& inputs = s.recording.inputs;
  // `next` only moves forward, so the list must be in frame order; inputs of one frame are given
  // in the order they were stored.
  for (; s.next < inputs.size() && inputs[s.next].frame <= s.frame; ++s.next) {
    const RecordedInput& in = inputs[s.next];
    switch (in.kind) {
      case InputKind::key: core->keyboard.queue.push_back(in.key); break;
      case InputKind::mouse:
        m->mouse->dx = std::clamp(m->mouse->dx + in.dx, -MOUSE_LIMIT, MOUSE_LIMIT);
        m->mouse->dy = std::clamp(m->mouse->dy + in.dy, -MOUSE_LIMIT, MOUSE_LIMIT);
        m->mouse->buttons = (m->mouse->buttons | in.press) & ~in.release;
        break;
      case InputKind::joystick: {
        u8& port = m->ppi->joystick[in.unit];
        port = in.down ? u8(port & ~in.line) : u8(port | in.line);
        break;
      }
      case InputKind::reset: core_reset(core); break;
      case InputKind::interrupt: core->interrupt_request = true; break;
      // Refused before the replay starts.
      case InputKind::insert:
      case InputKind::eject: break;
    }
  }
}

}  // namespace

fs::path session_state_file(const fs::path& recording) {
  fs::path state = recording;
  state += ".state";
  return state;
}

Recording session_start_of(const HostCore* core) {
  Recording r;
  Machine* m = core->machine;
  r.ipl_checksum = crc32_of({machine_ipl_image(m), IPL_SIZE});
  r.cgrom_checksum = crc32_of({machine_cgrom_image(m), CGROM_SIZE});
  const MachineConfig config = machine_config(*core->settings, 0);
  r.cpu_clock = config.cpu_clock;
  r.ram_mb = config.ram_mb;
  r.from_state = true;
  for (u32 n = 0; n < RECORDING_DRIVES; ++n) {
    const FloppyDrive& d = m->fdd->drive[n];
    if (d.image) r.disks[n] = {true, crc32_of({d.image, d.image_size}), path_to_utf8(core->window->disks.file[n].path)};
    if (d.image && r.disks[n].name.empty()) r.disks[n].name = "drive " + std::to_string(n);
  }
  return r;
}

void session_record(HostCore* core, const fs::path& file, u32 state_checksum) {
  InputSession& s = core->input;
  s.mode = SessionMode::recording;
  s.file = file;
  s.recording = session_start_of(core);
  s.recording.state_checksum = state_checksum;
  s.frame = 0;
  // Changes queued before the start that the machine has not taken yet come in its first frame.
  s.keys.assign(core->keyboard.queue.begin() + std::ptrdiff_t(core->keyboard.next), core->keyboard.queue.end());
  core->keyboard.log = &s.keys;
  take_baseline(core);
}

// No state is loaded here: the machine must already be at the recording's starting point, since
// the baseline is taken from what it holds now.
void session_replay(HostCore* core, const fs::path& file, Recording recording) {
  InputSession& s = core->input;
  s.mode = SessionMode::replaying;
  s.file = file;
  s.recording = std::move(recording);
  s.frame = 0;
  s.next = 0;
  core->keyboard.log = nullptr;
  core->keyboard.held = true;
  core->keyboard.queue.clear();
  core->keyboard.next = 0;
  take_baseline(core);
}

// The mode goes off before anything is written, so a failed save still ends the session and a
// second call writes nothing. When no recording runs, it returns true and leaves the file alone.
bool session_stop(HostCore* core, std::string& error) {
  InputSession& s = core->input;
  const SessionMode mode = s.mode;
  s.mode = SessionMode::off;
  core->keyboard.log = nullptr;
  core->keyboard.held = false;
  if (mode != SessionMode::recording) return true;
  s.recording.frames = s.frame;
  const std::string text = recording_text(s.recording);
  return file_replace(s.file, FileKind::input_recording, text.data(), text.size(), program_files(core), error);
}

void session_before_frame(HostCore* core) {
  if (core->input.mode == SessionMode::recording) take_inputs(core);
  else if (core->input.mode == SessionMode::replaying) give_inputs(core);
}

void session_after_frame(HostCore* core) {
  InputSession& s = core->input;
  if (s.mode == SessionMode::off) return;
  take_baseline(core);
  ++s.frame;
  // After frames 0 to 599 the counter is 600, which ends a recording of 600 frames. A reset stored
  // at 600, after the last whole frame, is still pending then, so one more frame runs to give it.
  if (s.mode == SessionMode::replaying && s.next >= s.recording.inputs.size() && s.frame >= s.recording.frames)
    session_end_replay(core, TEXT_MESSAGE_REPLAY_DONE);
}

void session_end_replay(HostCore* core, const char* message) {
  std::string unused;
  session_stop(core, unused);
  menu_show_message(core->window, message);
}

// Inputs still waiting are stored ahead of the reset, so that a replay gives them in that order.
// Outside a recording both reset calls do nothing, so a replayed reset adds nothing to the list.
void session_before_reset(HostCore* core) {
  if (core->input.mode != SessionMode::recording) return;
  take_inputs(core);
  add(core->input, {.frame = 0, .kind = InputKind::reset});
}

void session_after_reset(HostCore* core) {
  // What the reset itself changed becomes the baseline, or it would be recorded as the user's
  // input.
  if (core->input.mode == SessionMode::recording) take_baseline(core);
}
