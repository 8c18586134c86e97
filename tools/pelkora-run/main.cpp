// pelkora-run: runs a Machine without a window and reports what it did.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <ctime>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "built_in_cgrom.h"
#include "clock.h"
#include "core/machine.h"
#include "disks.h"
#include "host/file_access.h"
#include "host/paths.h"
#include "host/protected_files.h"
#include "host/gdb_stub.h"
#include "host/recording.h"
#include "host/save_state.h"
#include "host/symbols.h"
#include "host/serial_port.h"
#include "keys.h"
#include "midi.h"
#include "joystick.h"
#include "mouse.h"
#include "options.h"
#include "synth/fluid_synth.h"
#include "picture.h"
#include "screen_text.h"
#include "trace.h"
#include "roms.h"

namespace fs = std::filesystem;

namespace {

constexpr i32 SOUND_FRAMES_PER_FRAME = 800;

// Hands the status back so that main can write `return fail(...)`: 1 for a failed run, 2 for bad
// options, 128 + the signal's number for a stopped run.
int fail(const std::string& message, int status = 1) {
  std::fprintf(stderr, "pelkora-run: %s\n", message.c_str());
  return status;
}

// A request to stop (SIGINT, SIGTERM): the run ends after the frame it is in, as if it had run
// its frames, and then exits with 128 + the signal's number.
volatile std::sig_atomic_t stop_signal = 0;

// Only stores the number, one of the few things a signal handler may do. Run::frames tests it
// between frames and main tests it again after the run.
void request_stop(int signal) { stop_signal = signal; }

// The files the run reads, which no output may replace: every ROM file it could have found, the
// state it starts from and the SoundFont.
ProtectedFiles run_inputs(const fs::path& dir, const RomFiles& roms, const RunnerOptions& o) {
  RunFiles files;
  files.rom_folder = dir;
  files.roms = {roms.ipl_path, roms.cgrom_path};
  if (!o.load_state.empty()) files.states.push_back(o.load_state);
  files.soundfont = o.midi_soundfont.empty() ? fs::path(DEFAULT_SOUNDFONT) : fs::path(o.midi_soundfont);
  return protected_files(files);
}

// The outputs are checked before the run, so that a long run is not wasted on an output that
// will be refused at its end.
// A state saved may replace the state loaded, as the SRAM written back replaces the SRAM read.
std::string check_outputs(const RunnerOptions& o, const ProtectedFiles& protect, const FileIdentity* sram,
                          const FileIdentity* state) {
  std::vector<std::pair<std::string, FileKind>> outputs = {{o.screenshot, FileKind::picture},
                                                           {o.wav, FileKind::sound},
                                                           {o.screen_text, FileKind::screen_text}};
  for (const ScreenshotAt& s : o.screenshots_at) outputs.push_back({s.path, FileKind::picture});
  for (const ScreenshotAt& s : o.screen_texts_at) outputs.push_back({s.path, FileKind::screen_text});
  if (o.write_sram) outputs.push_back({o.sram_file, FileKind::sram});
  outputs.push_back({o.save_state, FileKind::state});
  for (const StateAt& s : o.states_at) outputs.push_back({s.path, FileKind::state});
  outputs.push_back({o.serial_out, FileKind::serial_log});
  outputs.push_back({o.midi_out, FileKind::midi_file});
  outputs.push_back({o.trace, FileKind::serial_log});
  outputs.push_back({o.log_io, FileKind::serial_log});
  outputs.push_back({o.record, FileKind::input_recording});
  std::string error;
  for (const auto& [out, kind] : outputs)
    if (!out.empty() && !file_check_output(out, kind, protect, error,
                                           kind == FileKind::sram ? sram : kind == FileKind::state ? state : nullptr))
      return error;
  return {};
}

// A key or mouse file's text, which no output may then replace; `what` names it in messages.
bool read_script(const std::string& path, FileKind kind, const std::string& what, ProtectedFiles& protect,
                 std::string& text, std::string& error) {
  InputFile file;
  std::string why;
  if (!file_read(path, kind, file, why)) {
    error = what + " " + path + " " + why;
    return false;
  }
  // Registered by the identity that came with the bytes, so the protection belongs to the file
  // that was read.
  protect.add(file.identity, what + " " + path);
  text.assign(file.bytes.begin(), file.bytes.end());
  return true;
}

// Collects the presses and releases of --type and --keys into one list. Either source may be
// absent, and with neither the list stays empty.
bool key_changes(const RunnerOptions& o, std::vector<KeyChange>& changes, ProtectedFiles& protect,
                 std::string& error) {
  // The same variable goes through each keys_type call, so that one text is typed after another
  // from --type-at on.
  u32 frame = o.type_at;
  for (const std::string& text : o.type_texts)
    if (!keys_type(text, frame, changes, error)) return false;
  if (!o.keys_file.empty()) {
    std::string text;
    if (!read_script(o.keys_file, FileKind::key_script, "the key file", protect, text, error) ||
        !keys_parse(text, o.keys_file, changes, error))
      return false;
  }
  // Run::frames walks the list once with an index, so it must be in frame order: typed changes at
  // 60 and 62 and a file's change at 61 become 60, 61, 62. The sort is stable because a press and
  // a release in the same frame must keep their order.
  std::stable_sort(changes.begin(), changes.end(),
                   [](const KeyChange& a, const KeyChange& b) { return a.frame < b.frame; });
  return true;
}

// No sort is needed here, as mouse_parse appends its changes in frame order already.
bool mouse_changes(const RunnerOptions& o, std::vector<MouseChange>& changes, ProtectedFiles& protect,
                   std::string& error) {
  if (o.mouse_file.empty()) return true;
  std::string text;
  return read_script(o.mouse_file, FileKind::mouse_script, "the mouse file", protect, text, error) &&
         mouse_parse(text, o.mouse_file, changes, error);
}

bool joystick_changes(const RunnerOptions& o, std::vector<JoystickChange>& changes, ProtectedFiles& protect,
                      std::string& error) {
  if (o.joystick_file.empty()) return true;
  std::string text;
  return read_script(o.joystick_file, FileKind::joystick_script, "the joystick file", protect, text, error) &&
         joystick_parse(text, o.joystick_file, changes, error);
}

// The scripts' changes as the inputs of a recording, in frame order; those of one frame keys first,
// then the mouse, then the joysticks.
std::vector<RecordedInput> script_inputs(const std::vector<KeyChange>& keys, const std::vector<MouseChange>& mouse,
                                         const std::vector<JoystickChange>& joystick) {
  std::vector<RecordedInput> inputs;
  for (const KeyChange& k : keys) inputs.push_back({.frame = k.frame, .kind = InputKind::key, .key = k.byte});
  for (const MouseChange& c : mouse)
    inputs.push_back(
        {.frame = c.frame, .kind = InputKind::mouse, .dx = c.dx, .dy = c.dy, .press = c.press, .release = c.release});
  for (const JoystickChange& c : joystick)
    inputs.push_back({.frame = c.frame, .kind = InputKind::joystick, .line = c.line, .unit = c.port, .down = c.down});
  std::stable_sort(inputs.begin(), inputs.end(),
                   [](const RecordedInput& a, const RecordedInput& b) { return a.frame < b.frame; });
  return inputs;
}

bool read_recording(const RunnerOptions& o, Recording& recording, ProtectedFiles& protect, std::string& error) {
  if (o.replay.empty()) return true;
  std::string text;
  if (!read_script(o.replay, FileKind::input_recording, "the input recording", protect, text, error) ||
      !recording_parse(text, o.replay, recording, error))
    return false;
  i64 seconds = 0;
  if (!recording.rtc_time.empty() && !clock_parse(recording.rtc_time, seconds)) {
    error = "the input recording " + o.replay + ": the clock's start \"" + recording.rtc_time + "\" is not a time";
    return false;
  }
  for (const RecordedInput& in : recording.inputs)
    if (in.kind == InputKind::insert || in.kind == InputKind::eject) {
      error = "the input recording " + o.replay + " changes a disk at frame " + std::to_string(in.frame) +
              ", which the runner does not replay";
      return false;
    }
  return true;
}

// What this run starts from, as a recording names it.
// A recorded run's clock starts at a time of its own, so that its replay shows the same time: the
// one given, else the recording's, else the host's time now when recording.
std::string run_clock_start(const RunnerOptions& o, const Recording& replayed) {
  if (!o.rtc_time.empty() || !o.replay.empty()) return o.rtc_time.empty() ? replayed.rtc_time : o.rtc_time;
  if (o.record.empty()) return {};
  const std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  char text[32];
  if (!local || !std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", local)) return {};
  i64 seconds = 0;
  return clock_parse(text, seconds) ? text : std::string();
}

bool run_start(Machine* m, const RunnerOptions& o, const RunnerDisks& disks, const std::string& rtc_time,
               Recording& start, std::string& error) {
  start.rtc_time = rtc_time;
  start.ipl_checksum = crc32_of({machine_ipl_image(m), IPL_SIZE});
  start.cgrom_checksum = crc32_of({machine_cgrom_image(m), CGROM_SIZE});
  start.cpu_clock = o.cpu_clock;
  start.ram_mb = o.ram_mb;
  if (!o.load_state.empty()) {
    InputFile state;
    std::string why;
    if (!file_read(o.load_state, FileKind::state, state, why)) {
      error = "state file " + o.load_state + " " + why;
      return false;
    }
    start.from_state = true;
    start.state_checksum = crc32_of(state.bytes);
  }
  for (u32 n = 0; n < RECORDING_DRIVES; ++n) {
    const FloppyDrive& d = m->fdd->drive[n];
    if (!d.image) continue;
    start.disks[n] = {true, crc32_of({d.image, d.image_size}),
                      disks.file[n].path.empty() ? o.fdd[n] : path_to_utf8(disks.file[n].path)};
  }
  return true;
}

// A null result has two meanings: no port was asked for, or opening failed. Only a non-empty
// `error` tells the failure, so the caller must test that and not the pointer.
std::unique_ptr<SerialPort> open_serial(const RunnerOptions& o, const ProtectedFiles& protect, std::string& error) {
  if (!o.serial_out.empty()) return serial_open_file(o.serial_out, error, protect);
  // Negative means that --serial-tcp was not given; 0 is a valid request for a free port.
  if (o.serial_tcp < 0) return nullptr;
  std::unique_ptr<SerialPort> port = serial_open_tcp(u16(o.serial_tcp), error);
  if (port) {
    std::printf("serial: listening on %s\n", port->where().c_str());
    // Standard output to a pipe is buffered, so without the flush a program waiting for this line
    // to learn the port could see it only at the end of the run.
    std::fflush(stdout);
  }
  return port;
}

// The SRAM file's contents, exactly 16384 bytes; a file that is to be written back may be new,
// and the default SRAM contents start it.
bool read_sram(const RunnerOptions& o, std::vector<u8>& sram, FileIdentity& identity, ProtectedFiles& protect,
               std::string& error) {
  // Without a file `sram` stays empty and `identity` keeps its default value. apply_settings then
  // copies nothing, and main passes no identity to check_outputs.
  if (o.sram_file.empty()) return true;
  InputFile file;
  std::string why;
  if (!file_read(o.sram_file, FileKind::sram, file, why)) {
    // Depends on the exact words file_read gives for a missing file. If they change there,
    // --write-sram can no longer start a new file.
    if (o.write_sram && why == "is missing") return true;
    error = "SRAM file " + o.sram_file + " " + why + " (the SRAM has " + std::to_string(SRAM_SIZE) + " bytes)";
    return false;
  }
  // apply_settings copies these bytes into the Machine without a bounds check of its own, so only
  // the exact size may pass.
  if (file.bytes.size() != SRAM_SIZE) {
    error = "SRAM file " + o.sram_file + " has " + std::to_string(file.bytes.size()) + " bytes (the SRAM has " +
            std::to_string(SRAM_SIZE) + " bytes)";
    return false;
  }
  sram = std::move(file.bytes);
  identity = file.identity;
  protect.add(identity, "the SRAM file " + o.sram_file);
  return true;
}

// What the host does after creating the Machine: the SRAM contents, then the program's default
// configuration with the options' CPU clock and RAM size, which the SRAM is told of.
void apply_settings(Machine* m, const RunnerOptions& o, const std::vector<u8>& sram) {
  std::copy(sram.begin(), sram.end(), m->sram);
  MachineConfig config;
  config.cpu_clock = o.cpu_clock;
  config.ram_mb = o.ram_mb;
  machine_configure(m, config, true);
  machine_set_cpu_clock(m, config.cpu_clock);
}

bool write_sram(const Machine* m, const std::string& path, const ProtectedFiles& protect, const FileIdentity* own,
                std::string& error) {
  if (file_replace(path, FileKind::sram, m->sram, SRAM_SIZE, protect, error, own)) return true;
  error += " (the file is unchanged)";
  return false;
}

// The state files name the files the drives' disks go back to.
StateDiskPaths disk_paths(const RunnerDisks& disks) {
  StateDiskPaths paths;
  for (int n = 0; n < 2; ++n) paths.drive[n] = disks.file[n].path;
  return paths;
}

std::string state_failure(const StateOutcome& r) {
  const std::string because = r.reason.empty() ? std::string() : " (" + r.reason + ")";
  switch (r.result) {
    case StateResult::done: return {};
    case StateResult::cannot_read: return "cannot read it" + because;
    case StateResult::wrong_id: return "not a state file";
    case StateResult::wrong_version: return "it is of another version";
    case StateResult::damaged: return r.detail.empty() ? "it is damaged" : "it is damaged at chunk " + r.detail;
    case StateResult::cannot_write:
    case StateResult::path_too_long: return "cannot write it" + because + "; any old file is unchanged";
  }
  return {};
}

bool save_state(Machine* m, const RunnerDisks& disks, const std::string& path, std::string& error) {
  const StateOutcome r = state_save_file(m, path, disk_paths(disks));
  if (r.result == StateResult::done) return true;
  error = "state file " + path + ": " + state_failure(r);
  return false;
}

// The state's disks replace those given: they go back to the files the state names, if those are
// safe to replace (`protect` are the run's other files).
bool load_state(Machine* m, const RunnerOptions& o, const ProtectedFiles& protect, RunnerDisks& disks,
                std::vector<std::string>& notes, std::string& error) {
  if (o.load_state.empty()) return true;
  StateDiskPaths paths;
  const StateOutcome r = state_load_file(m, o.load_state, &paths);
  if (r.result != StateResult::done) {
    error = "state file " + o.load_state + ": " + state_failure(r);
    return false;
  }
  return disks_adopt_state(m, o.fdd, paths.drive, protect, disks, notes, error);
}

void tell(const std::vector<std::string>& notes) {
  for (const std::string& note : notes) std::fprintf(stderr, "pelkora-run: %s\n", note.c_str());
}

struct Run {
  Run(Machine* machine, const RunnerOptions& options, const ProtectedFiles& protected_files,
      const RunnerDisks& run_disks, std::vector<RecordedInput> input_list)
      : m(machine), o(options), protect(protected_files), disks(run_disks), inputs(std::move(input_list)) {}

  Machine* m;
  const RunnerOptions& o;
  const ProtectedFiles& protect;
  const RunnerDisks& disks;
  std::vector<RecordedInput> inputs;
  // The inputs given to the machine so far, when the run is recorded.
  Recording* recording = nullptr;
  SerialPort* serial = nullptr;
  GdbStub* gdb = nullptr;
  InstructionTrace* trace = nullptr;
  SerialLink link{};
  WavFile wav;
  RunnerMidi midi;
  // One step's sound, overwritten by each step.
  std::vector<StereoFrame16> sound = std::vector<StereoFrame16>(SOUND_FRAMES_PER_FRAME);
  u64 cycles = 0;
  // Display frames delivered by the Machine, added up over the run. The display has its own rate,
  // so this can differ from `frames_run`.
  u64 delivered = 0;
  // Steps of 1/60 s completed so far. The --rtc clock reads it too, so it moves only when a step
  // has ended.
  u64 frames_run = 0;
  // Starts at 0 until main parses --rtc into it. Through the pointer it follows emulated time and
  // not the host's.
  RunnerClock clock{0, &frames_run};

  bool outputs_at(u32 frame, std::string& error) {
    for (const ScreenshotAt& s : o.screenshots_at)
      if (s.frame == frame && !png_write_frame(s.path, *m->frame, protect, error)) return false;
    for (const ScreenshotAt& s : o.screen_texts_at)
      if (s.frame == frame && !screen_text_write(s.path, m, protect, error)) return false;
    for (const StateAt& s : o.states_at)
      if (s.frame == frame && !save_state(m, disks, s.path, error)) return false;
    return true;
  }

  // Frames are drawn only where a picture is kept: before each screenshot and saved state, and
  // before the end. Drawing starts two display frames ahead, so that the last frame to end
  // before the picture is taken began while drawing was on.
  bool drawn_before(u32 frame, u32 target) const {
    if (frame > target) return false;
    const f64 rate = f64(m->crtc->timing.frame_rate);
    const f64 slices_per_frame = rate > 0 ? 1 / (FRAME_SECONDS * rate) : f64(o.frames);
    return target - frame <= std::min(2 * std::ceil(slices_per_frame) + 1, f64(o.frames));
  }

  bool frame_wanted(u32 frame) const {
    // Any picture may be the last.
    if (o.pictures) return true;
    if (!o.screenshot.empty() || !o.save_state.empty())
      if (drawn_before(frame, o.frames)) return true;
    for (const ScreenshotAt& s : o.screenshots_at)
      if (drawn_before(frame, s.frame)) return true;
    for (const StateAt& s : o.states_at)
      if (drawn_before(frame, s.frame)) return true;
    return false;
  }

  // Applied before a frame; an interrupt switch is held down for that frame.
  void apply(const RecordedInput& in, bool& interrupt) {
    switch (in.kind) {
      case InputKind::key: keyboard_change(m->keyboard, in.key); break;
      case InputKind::mouse: mouse_apply(m->mouse, {in.frame, in.dx, in.dy, in.press, in.release}); break;
      case InputKind::joystick: joystick_apply(m->ppi, {in.frame, in.unit, in.line, in.down}); break;
      case InputKind::reset: machine_reset(m); break;
      case InputKind::interrupt: interrupt = true; break;
      case InputKind::insert:
      case InputKind::eject: break;
    }
    if (recording) recording->inputs.push_back(in);
  }

  bool frames(std::string& error) {
    if (!outputs_at(0, error)) return false;
    size_t next_input = 0;
    const auto period =
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<f64>(FRAME_SECONDS));
    auto due = std::chrono::steady_clock::now();
    const u32 steps = o.pictures ? picture_step_limit(o.pictures) : o.frames;
    for (u32 f = 0; f < steps && !stop_signal && (!o.pictures || delivered < o.pictures); ++f) {
      if (gdb) {
        gdb_stub_frame(gdb, f);
        if (gdb_stub_killed(gdb)) break;
      }
      if (trace) trace_frame(trace, f);
      if (o.real_time) std::this_thread::sleep_until(due);
      bool interrupt = false;
      for (; next_input < inputs.size() && inputs[next_input].frame <= f; ++next_input) apply(inputs[next_input], interrupt);
      // The change of the line to level 7 latches one NMI.
      if (interrupt) cpu_set_line(m->cpu, CPU_IRQ_ASSERT | 7);
      if (serial) serial_pump(&link, m->scc);
      const f64 remainder = m->sched->remainder;
      machine_set_frame_wanted(m, frame_wanted(f + 1));
      cycles += machine_run_frame(m, FRAME_SECONDS);
      if (interrupt) cpu_set_line(m->cpu, 7);
      runner_midi_frame_done(midi, FRAME_SECONDS, remainder);
      delivered += u64(m->frame->delivered);
      // Pulled whether or not it is kept: the mixer expects the host to take each frame's sound.
      mixer_pull(m->mixer, SOUND_FRAMES_PER_FRAME, sound.data());
      if (wav.file.is_open() && !wav_append(wav, sound.data(), sound.size(), error)) return false;
      frames_run = f + 1;
      if (!outputs_at(f + 1, error)) return false;
      // A late frame is not made up: the next one is due at the next whole period from now.
      if (o.real_time)
        for (const auto now = std::chrono::steady_clock::now(); due <= now;) due += period;
    }
    if (o.pictures && delivered < o.pictures && !stop_signal) {
      error = "only " + std::to_string(delivered) + " of " + std::to_string(o.pictures) + " pictures came in " +
              std::to_string(frames_run) + " steps: the X68000's display stayed off";
      return false;
    }
    return true;
  }
};

}  // namespace

int main(int argc, char** argv) {
  // A write past a file-size limit then fails with EFBIG, as a full disk does, and goes the way
  // of every failed write: reported, with the old file unchanged.
  std::signal(SIGXFSZ, SIG_IGN);
  RunnerOptions o;
  std::string error;
  if (!runner_parse_options(std::vector<std::string>(argv + 1, argv + argc), o, error))
    return fail(error + " (see --help)", 2);
  if (o.help) {
    std::fputs(runner_usage(), stdout);
    return 0;
  }
  if (o.version) {
    std::fputs(runner_version().c_str(), stdout);
    return 0;
  }
  if (!o.create_hdd.empty()) {
    if (!hdd_image_create(o.create_hdd, o.create_hdd_size, [](u64, u64) { return true; }, &error)) return fail(error);
    std::printf("created %s, %llu bytes\n", o.create_hdd.c_str(),
                static_cast<unsigned long long>(hdd_image_bytes(o.create_hdd_size)));
    return 0;
  }

  const fs::path dir = o.rom_dir.empty() ? program_folder(argv[0]) : fs::path(o.rom_dir);
  RomFiles roms;
  if (!rom_load(dir, o.ipl_file, o.cgrom_file, roms, error, {BUILT_IN_CGROM, BUILT_IN_CGROM_SIZE}))
    return fail(error);
  ProtectedFiles protect = run_inputs(dir, roms, o);
  std::vector<KeyChange> keys;
  if (!key_changes(o, keys, protect, error)) return fail(error);
  std::vector<MouseChange> mouse;
  if (!mouse_changes(o, mouse, protect, error)) return fail(error);
  std::vector<JoystickChange> joystick;
  if (!joystick_changes(o, joystick, protect, error)) return fail(error);
  Recording replayed;
  if (!read_recording(o, replayed, protect, error)) return fail(error);
  std::vector<u8> sram;
  FileIdentity sram_identity;
  if (!read_sram(o, sram, sram_identity, protect, error)) return fail(error);
  // The disks are inputs too: no output may replace them, though their own write-back does, and
  // no disk may be another's file or a file of the other inputs (the state file among them).
  ProtectedFiles inputs = protect, floppies = protect, hard_disks = protect;
  for (const std::string& name : o.fdd) {
    const std::string file = disks_file(name);
    inputs.add(fs::path(file), "the floppy image " + file);
    hard_disks.add(fs::path(file), "the floppy image " + file);
  }
  for (const std::string& path : o.hdd)
    if (!path.empty()) {
      inputs.add(fs::path(path), "the hard-disk image " + path);
      floppies.add(fs::path(path), "the hard-disk image " + path);
    }
  RunnerDisks disks;
  disks.protect = &floppies;
  FileIdentity state_identity;
  const bool state_read = !o.load_state.empty() && file_identity(o.load_state, state_identity);
  if (error = check_outputs(o, inputs, sram_identity == FileIdentity{} ? nullptr : &sram_identity,
                            state_read ? &state_identity : nullptr);
      !error.empty())
    return fail(error);
  const std::unique_ptr<SerialPort> serial = open_serial(o, inputs, error);
  if (!error.empty()) return fail(error);

  Machine* m = machine_create(roms.ipl.data(), roms.cgrom.data());
  if (!m) return fail("the machine could not be created (out of memory?)");
  Run run(m, o, inputs, disks, o.replay.empty() ? script_inputs(keys, mouse, joystick) : std::move(replayed.inputs));
  Recording recording;
  std::unique_ptr<GdbStub, void (*)(GdbStub*)> gdb(nullptr, gdb_stub_close);
  if (o.gdb_port >= 0) {
    GdbStubOptions stub;
    stub.port = o.gdb_port;
    stub.wait = o.gdb_wait;
    stub.caught = o.gdb_catch;
    stub.stop_frame = o.gdb_frame;
    gdb.reset(gdb_stub_open(m, stub, error));
    if (!gdb) {
      machine_destroy(m);
      return fail(error);
    }
    std::printf("gdb: listening on 127.0.0.1:%d\n", gdb_stub_port(gdb.get()));
    std::fflush(stdout);
    run.gdb = gdb.get();
  }
  SymbolTable symbols;
  if (!o.symbols.empty() && !symbols_load(o.symbols, symbols, error)) {
    machine_destroy(m);
    return fail(error);
  }
  std::unique_ptr<InstructionTrace> trace;
  std::unique_ptr<IoLog> io_log;
  if (!o.trace.empty()) {
    const TraceFilter filter{o.trace_first, o.trace_last, o.trace_first_frame, o.trace_last_frame, o.trace_exceptions};
    trace = trace_open(m, o.trace, filter, o.symbols.empty() ? nullptr : &symbols, error);
  }
  if (error.empty() && !o.log_io.empty()) io_log = io_log_open(m, o.log_io, o.log_io_first, o.log_io_last, error);
  if (!error.empty()) {
    if (trace) trace_close(trace.get(), error);
    machine_destroy(m);
    return fail(error);
  }
  run.trace = trace.get();
  if (serial) {
    run.serial = serial.get();
    serial_attach(&run.link, m->scc, serial.get());
  }
  HddImages hdd;
  const std::string rtc_time = run_clock_start(o, replayed);
  if (!rtc_time.empty() && clock_parse(rtc_time, run.clock.start)) m->rtc_clock = {clock_now, &run.clock};
  apply_settings(m, o, sram);
  std::vector<std::string> notes;
  // A state brings its own disks, so those given only name where they go back to.
  bool ok = (!o.load_state.empty() || disks_insert(m, o.fdd, disks, notes, error)) &&
            hdd_attach(m, o.hdd, hard_disks, hdd, notes, error) && load_state(m, o, floppies, disks, notes, error) &&
            (o.wav.empty() || wav_open(run.wav, o.wav, inputs, error)) && runner_midi_start(m, o, run.midi, error);
  if (ok && (!o.record.empty() || !o.replay.empty())) {
    ok = run_start(m, o, disks, rtc_time, recording, error);
    if (ok && !o.replay.empty()) {
      error = recording_mismatch(replayed, recording, o.replay);
      ok = error.empty();
    }
    if (ok && !o.record.empty()) run.recording = &recording;
  }
  tell(notes);
  std::signal(SIGINT, request_stop);
  std::signal(SIGTERM, request_stop);
  std::vector<std::string> failures_early;
  const auto start = std::chrono::steady_clock::now();
  ok = ok && run.frames(error);
  const f64 real = std::chrono::duration<f64>(std::chrono::steady_clock::now() - start).count();
  if (gdb) {
    gdb_stub_exit(gdb.get(), ok ? 0 : 1);
    gdb.reset();
  }
  std::string trace_error;
  if (trace && !trace_close(trace.get(), trace_error)) failures_early.push_back(trace_error);
  if (io_log && !io_log_close(io_log.get(), trace_error)) failures_early.push_back(trace_error);
  // Every file that could not be written is told, each with its reason.
  std::vector<std::string> failures = std::move(failures_early);
  if (!ok) failures.push_back(error);
  std::string close_error;
  if (!runner_midi_stop(run.midi, close_error)) failures.push_back(close_error);
  if (!wav_close(run.wav, close_error)) failures.push_back(close_error);
  if (ok) {
    std::string why;
    if (!stop_signal && !o.screenshot.empty() && !png_write_frame(o.screenshot, *m->frame, inputs, why))
      failures.push_back(why);
    if (!stop_signal && !o.screen_text.empty() && !screen_text_write(o.screen_text, m, inputs, why))
      failures.push_back(why);
    if (!o.save_state.empty() && !save_state(m, disks, o.save_state, why)) failures.push_back(why);
    if (o.write_sram && !write_sram(m, o.sram_file, inputs, &sram_identity, why)) failures.push_back(why);
  }
  if (run.recording) {
    recording.frames = u32(run.frames_run);
    const std::string text = recording_text(recording);
    std::string why;
    if (!file_replace(o.record, FileKind::input_recording, text.data(), text.size(), inputs, why))
      failures.push_back("input recording " + o.record + ": " + why + " (any old file is unchanged)");
  }
  // Ejects both drives, so that changed disks go back to their files.
  machine_destroy(m);
  failures.insert(failures.end(), disks.errors.begin(), disks.errors.end());
  failures.insert(failures.end(), hdd.failures.begin(), hdd.failures.end());
  if (!failures.empty()) {
    tell(failures);
    return 1;
  }
  if (stop_signal)
    return fail(std::string("stopped by ") + (stop_signal == SIGINT ? "SIGINT" : "SIGTERM") + " after " +
                    std::to_string(run.frames_run) + " frames; changed disks and the sound were saved",
                128 + stop_signal);

  const f64 emulated = f64(run.frames_run) * FRAME_SECONDS;
  std::printf("%.3f s emulated, %llu frames delivered, %llu CPU cycles, %.3f MHz, %.1fx real time\n", emulated,
              static_cast<unsigned long long>(run.delivered), static_cast<unsigned long long>(run.cycles),
              emulated > 0 ? f64(run.cycles) / emulated / 1e6 : 0.0, real > 0 ? emulated / real : 0.0);
  if (serial)
    std::printf("serial: %llu bytes sent to %s, the first at %.6f s, the last at %.6f s\n",
                static_cast<unsigned long long>(run.link.sent), serial->where().c_str(), run.link.first_time,
                run.link.last_time);
  return 0;
}
