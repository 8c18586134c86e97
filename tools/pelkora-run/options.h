#pragma once
// The runner's command line.

#include <string>
#include <vector>

#include "core/types.h"
#include "host/hdd_image.h"

struct ScreenshotAt {
  u32 frame;  // taken after this many frames; 0 is before the first
  std::string path;
};

struct StateAt {
  u32 frame;  // saved after this many frames; 0 is before the first
  std::string path;
};

struct RunnerOptions {
  std::string rom_dir;  // empty: the program's folder
  std::string ipl_file;
  std::string cgrom_file;
  std::string sram_file;
  bool write_sram = false;
  // Steps of 1/60 s of emulated time.
  u32 frames = 60;
  // When nonzero, the run goes on until this many pictures were delivered instead.
  u32 pictures = 0;
  u32 cpu_clock = 16666667;
  u32 ram_mb = 2;
  bool real_time = false;
  std::string screenshot;
  std::string screen_text;  // the text screen read with the CGROM's glyphs, at the end
  std::vector<ScreenshotAt> screen_texts_at;
  std::vector<ScreenshotAt> screenshots_at;
  std::string wav;
  std::string midi_out;
  bool midi_synth = false;
  std::string midi_soundfont;  // empty: the standard one
  std::vector<std::string> type_texts;
  u32 type_at = 60;
  std::string keys_file;
  std::string mouse_file;
  std::string joystick_file;
  std::string serial_out;  // the RS-232C port's output file, or empty
  i32 serial_tcp = -1;     // the RS-232C port on 127.0.0.1 at this port (0: any free one), or -1
  std::string rtc_time;  // "YYYY-MM-DD HH:MM:SS", or empty for the host's clock
  std::string fdd[2];
  std::string hdd[HDD_UNITS];  // by unit; empty: no disk
  std::string create_hdd;       // a new image to create instead of a run
  HddSize create_hdd_size = HddSize::Mb10;
  std::string save_state;  // at the end of the run
  std::vector<StateAt> states_at;
  std::string load_state;  // before the first frame
  i32 gdb_port = -1;       // a GDB stub on 127.0.0.1 at this port (0: any free one), or -1
  bool gdb_wait = false;
  u64 gdb_catch = 0;       // GDB_CATCH_* bits
  i64 gdb_frame = -1;
  std::string trace;        // the instruction trace's file, or empty
  u32 trace_first = 0, trace_last = 0xFFFFFF;
  u64 trace_first_frame = 0, trace_last_frame = ~u64(0);
  bool trace_exceptions = false;
  std::string log_io;       // the I/O log's file, or empty
  u32 log_io_first = 0, log_io_last = 0;
  std::string symbols;      // an ELF file whose symbols name addresses
  std::string record;      // the inputs of the run written there at its end
  std::string replay;      // the inputs of a recorded run, in place of scripts
  bool help = false;
  bool version = false;
};

// Parses the arguments after the program name. On a bad option returns false with a message.
bool runner_parse_options(const std::vector<std::string>& args, RunnerOptions& options, std::string& error);

const char* runner_usage();
// "pelkora-run 0.1.0" and a line feed.
std::string runner_version();
// The most steps a --pictures run takes: a display that stays off must still end the run.
u32 picture_step_limit(u32 pictures);
