#pragma once
// The program around the emulation core: start-up, the main loop that runs one emulated frame per
// 1/60 s of real time, the title-bar speed display and the orderly shutdown.

#include <array>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "controller_hotplug.h"
#include "core/machine.h"
#include "hdd_image.h"
#include "input_session.h"
#include "joystick.h"
#include "keyboard.h"
#include "pacing.h"
#include "serial_port.h"
#include "midi_output.h"
#include "settings.h"
#include "sound.h"
#include "window.h"

class HostPlatform;
struct Presenter;

constexpr u32 TITLE_INTERVAL_MS = 3000;

struct GdbStub;

struct HostCore {
  HostPlatform* platform;
  Settings* settings;
  MainWindow* window;
  std::filesystem::path directory;
  // Where SRAM.DAT, save states and screenshots go (paths.h).
  std::filesystem::path data_directory;
  std::string base_name;
  // The program's own open boot ROM, started on when no IPL file will do; empty without it.
  std::span<const u8> built_in_ipl;
  // The program's own font ROM, taken when no CGROM file will do; empty without it.
  std::span<const u8> built_in_cgrom;
  u8 ipl_file[IPL_SIZE];
  u8 cgrom_file[CGROM_SIZE];
  bool roms_loaded;
  Machine* machine;
  HddImages hdd;
  // Unit 0's image for this run from the command line (UTF-8), in place of SASI0; empty: none.
  std::string hdd_override;
  Presenter* presenter;
  // The platform's audio output, or `silence` while none could be opened.
  SoundOutput* sound;
  SoundOutput silence;
  HostRing ring;
  HostKeyboard keyboard;
  HostJoystick joystick;
  ControllerRoster controllers;
  // The RS-232C port's host end from SERIAL_PORT; null when it leads nowhere.
  std::unique_ptr<SerialPort> serial;
  SerialLink serial_link;
  // The platform's MIDI outputs (null: none) and the one the settings chose.
  MidiPorts* midi_ports;
  std::unique_ptr<MidiOutput> midi;
  bool paused;
  bool no_wait;
  // Half speed, while not in fast forward.
  bool slow_motion;
  bool step_request;
  // The frames kept for rewind while REWIND is on (host/rewind.h), and whether its key is held.
  struct Rewind* rewind;
  bool rewinding;
  // The snapshot the frames run ahead from while RUN_AHEAD is on (host/run_ahead.h).
  struct RunAhead* run_ahead;
  // The interrupt switch, pressed for the next frame.
  bool interrupt_request;
  // The input recording or replay under way (input_session.h).
  InputSession input;
  bool frame_done;
  // The clock (nanoseconds) when the last picture was drawn.
  i64 last_shown = 0;
  // The clock (nanoseconds) when the machine last ran a frame; 0 before the first.
  i64 last_run = 0;
  u32 cycle_count;
  u32 frame_count;
  FramePacer pacer;
  bool title_ticked;
  u32 title_last_ms;
  bool quit;
  int exit_code;
  // Files that could not be written at exit, each with its reason, for one message.
  std::vector<std::string> unsaved;
  // The command line's GDB stub port for this run, else -1 and the GDB_PORT setting's.
  i32 gdb_port = -1;
  GdbStub* gdb = nullptr;
  u64 gdb_frame = 0;
  // The command line's ELF file for the debugger window's names; empty when not given.
  std::string symbols_file;
  // Whether the running frame holds the sound lock, which a debugger's hold lets go of.
  bool frame_locked = false;
};

// The objects that live for the whole run.
struct Application {
  Settings settings;
  HostCore core;
  MainWindow window;
  // Images named on the command line, inserted at start.
  std::filesystem::path start_images[2];
  // The command line's: full screen from the start, and a state file to start from.
  bool start_full_screen = false;
  std::filesystem::path start_state;
};

// Builds the objects for the program at `program_path`: the settings file's path, the program's
// folder and base name, the core with nothing created.
void app_construct(Application* app, HostPlatform* platform, const std::filesystem::path& program_path);
// The program's run; returns its exit code.
int app_main(Application* app);

// The files the program reads or writes whole, which no output and no write-back may replace.
ProtectedFiles program_files(const HostCore* core);

bool core_load_roms(HostCore* core);
bool core_create(HostCore* core);
void core_run_frame(HostCore* core);
// The machine's configuration as the settings choose it, the SRAM told of `answering_hdds` hard
// disks when the settings ask for it.
MachineConfig machine_config(const Settings& settings, u32 answering_hdds);
void core_apply_settings(HostCore* core);
// What takes effect at a reset: the RAM size and the SRAM's memory size and hard-disk count.
void core_apply_reset_settings(HostCore* core);
// The hard-disk images of the run: the settings', with the command line's as unit 0.
std::array<std::string, SASI_UNITS> core_hard_disks(const HostCore* core);
// What takes effect at once: volumes, filters and the floppy speed.
void core_apply_running_settings(HostCore* core);
// The CPU clock the settings choose, when they choose one there is.
void core_apply_cpu_clock(HostCore* core);
// The audio output the settings name, tried again; without one the machine runs silent and the
// status bar says so.
void core_open_sound(HostCore* core);
void core_close_sound(HostCore* core);
void core_reset(HostCore* core);
void core_reset_timing(HostCore* core);
// The pace of the frames from fast forward, its limit and slow motion.
void core_apply_speed(HostCore* core);
// Frames per 1/60 s in fast forward at FAST_FORWARD_LIMIT; 0 without a limit.
u32 fast_forward_times(const Settings* settings);
// The machine's clock set to the host's time: after the machine was held (a pause, a modal
// dialog) or ran fast, and after a state load. The machine's clock itself counts machine time.
void core_sync_clock(HostCore* core);
// Saves the emulated picture at its own size as a PNG in the data folder; the file, or empty
// when none was written.
std::filesystem::path core_screenshot(HostCore* core);
void core_destroy(HostCore* core);
// One turn of the main loop: waiting messages first, else a frame when one is due, then a sleep.
void main_loop_iteration(HostCore* core);
// Asks the main loop to end with `code`.
void core_post_quit(HostCore* core, int code);
void title_timer(HostCore* core, u32 time_ms);
// The title for TITLE_BAR_INFO after `ms` milliseconds with these counts.
std::string title_text(i32 info, u32 cycles, u32 frames, u32 ms, u32 clock_hz);
