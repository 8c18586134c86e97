/*
 * Turns the command line into a RunnerOptions and holds the usage and version texts. One loop
 * matches each argument, takes its values through small lambdas and stores them, stopping with a
 * message at the first bad one. Checks between options follow the loop, because they need the
 * final settings whatever the order of the arguments. The helpers before it demand that a whole
 * string parses, so trailing characters are refused rather than ignored.
 */
#include "options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "clock.h"
#include "core/machine.h"
#include "host/gdb_stub.h"
#include "host/settings.h"

namespace {

// Plain decimal digits that fill the whole string: "60" passes, while "60x", "-1", " 60" and
// "4294967296" (past 32 bits) fail. The value may have been written even when the result is false,
// as with "60x", so callers must look at the result first.
bool parse_u32(const std::string& text, u32& value) {
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && p == end && !text.empty();
}

// Exception names, separated by commas, as GDB_CATCH_* bits.
bool parse_catch(const std::string& text, u64& bits) {
  // A new name here also needs adding to the message for --gdb-catch and to the usage text, which
  // spell the list out.
  static constexpr struct {
    const char* name;
    u64 bits;
  } NAMES[] = {{"bus", GDB_CATCH_BUS_ERROR}, {"address", GDB_CATCH_ADDRESS_ERROR}, {"illegal", GDB_CATCH_ILLEGAL},
               {"trap", GDB_CATCH_TRAPS}};
  // Starts afresh, so a second list replaces the first instead of adding to it.
  bits = 0;
  size_t start = 0;
  // The <= lets an empty name after the last comma be looked up and refused: in "bus," start
  // becomes 4, equal to the size, and the name is "". For "bus,trap" start ends at 9, past the
  // size of 8, and the loop stops. An empty text fails the same way.
  while (start <= text.size()) {
    // Without a further comma find gives npos, which min turns into the end of the text.
    const size_t end = std::min(text.find(',', start), text.size());
    const std::string name = text.substr(start, end - start);
    const auto* known = std::find_if(std::begin(NAMES), std::end(NAMES), [&](const auto& n) { return name == n.name; });
    if (known == std::end(NAMES)) return false;
    bits |= known->bits;
    start = end + 1;
  }
  return true;
}

// FIRST-LAST in hexadecimal (addresses) or decimal (frames), FIRST at most LAST.
template <class Number>
bool parse_range(const std::string& text, int base, Number& first, Number& last) {
  // The first dash separates the numbers, so a text that starts with one has an empty FIRST and
  // fails on dash > 0.
  const size_t dash = text.find('-');
  if (dash == std::string::npos) return false;
  const char* end = text.data() + text.size();
  // Each half must be used up exactly. In base 16 "E80000-E81FFF" passes, but from_chars knows no
  // 0x prefix: "0x10-0x20" stops at the x and is refused. Both outputs may be changed even when
  // the range is refused.
  auto a = std::from_chars(text.data(), text.data() + dash, first, base);
  auto b = std::from_chars(text.data() + dash + 1, end, last, base);
  return a.ec == std::errc() && a.ptr == text.data() + dash && dash > 0 && b.ec == std::errc() && b.ptr == end &&
         dash + 1 < text.size() && first <= last;
}

bool parse_seconds(const std::string& text, double& value) {
  char* end = nullptr;
  // strtod also accepts "inf" and "nan" and returns infinity for a number too large, hence the
  // isfinite test. Negative numbers pass here and are refused by the caller.
  value = std::strtod(text.c_str(), &end);
  return !text.empty() && end == text.c_str() + text.size() && std::isfinite(value);
}

// An output due after a frame the run does not reach.
template <typename At>
bool within_run(const std::vector<At>& outputs, const char* option, u32 frames, std::string& error) {
  // An output at exactly the last frame is allowed, as it is taken after that many frames: with 60
  // frames, 60:a.png is fine and 61:a.png is an error.
  for (const At& at : outputs)
    if (at.frame > frames) {
      error = std::string(option) + " " + std::to_string(at.frame) + ":" + at.path + ": the run has only " +
              std::to_string(frames) + " frames";
      return false;
    }
  return true;
}

// "IMAGE" takes the unit after the last one given, "N:IMAGE" unit N (0-15).
bool take_hdd(const std::string& value, RunnerOptions& o, u32& next_unit, std::string& error) {
  u32 unit = next_unit;
  std::string path = value;
  const size_t colon = value.find(':');
  // Only a number before the first colon is a unit. In "a:b.hdf" the colon belongs to the path,
  // which is kept whole.
  if (colon != std::string::npos && parse_u32(value.substr(0, colon), unit)) path = value.substr(colon + 1);
  // Once the last unit has been given, next_unit equals HDD_UNITS, so a further plain IMAGE is
  // refused here too and never indexes past the array.
  if (unit >= HDD_UNITS || path.empty()) {
    error = "--hdd " + value + ": give IMAGE or UNIT:IMAGE with a unit of 0 to 15";
    return false;
  }
  // An image is never replaced by a later one, unlike most single-valued options, where the last
  // one given counts.
  if (!o.hdd[unit].empty()) {
    error = "--hdd " + value + ": unit " + std::to_string(unit) + " has the image " + o.hdd[unit] + " already";
    return false;
  }
  o.hdd[unit] = path;
  // Counts on from the unit just filled, not from the lowest free one: after "5:a.hdf" a plain
  // "b.hdf" becomes unit 6, and units 0 to 4 stay empty.
  next_unit = unit + 1;
  return true;
}

}  // namespace

bool runner_parse_options(const std::vector<std::string>& args, RunnerOptions& o, std::string& error) {
  // Remember which length options appeared. The values in o cannot tell, since a default number of
  // frames looks the same as one that was typed.
  bool frames_given = false, seconds_given = false, pictures_given = false;
  u32 next_hdd = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      // Parsing goes on, so a bad argument after --help is still reported as an error.
      o.help = true;
      continue;
    }
    if (arg == "--version") {
      o.version = true;
      continue;
    }
    if (arg == "--no-wait" || arg == "--real-time") {
      // The two options set one field, so the later of them decides.
      o.real_time = arg == "--real-time";
      continue;
    }
    if (arg == "--write-sram") {
      o.write_sram = true;
      continue;
    }
    if (arg == "--midi-synth") {
      o.midi_synth = true;
      // The SoundFont is optional: the next argument is taken as its path unless it starts with a
      // dash. "--midi-synth a.sf2" uses up two arguments, "--midi-synth --wav" only one, which
      // leaves --wav to the next turn of the loop.
      if (i + 1 < args.size() && args[i + 1].rfind('-', 0) != 0) o.midi_soundfont = args[++i];
      continue;
    }
    // Values are consumed together with their option, so a bare word that arrives here belongs to
    // none. A single dash, as in "-x", is refused as well.
    if (arg.rfind("--", 0) != 0) {
      error = "unexpected argument " + arg;
      return false;
    }
    std::string value;
    // Advances i past the value, so the loop does not see it as an option. The value is not
    // inspected, and one that begins with a dash is taken as it stands.
    const auto take = [&] {
      if (i + 1 >= args.size()) {
        error = arg + " needs a value";
        return false;
      }
      value = args[++i];
      return true;
    };
    // Overwrites the field, so the last use of a repeated option counts.
    const auto text = [&](std::string& field) {
      if (!take()) return false;
      field = value;
      return true;
    };
    // Always returns false, which lets it end a chain such as "test || bad(...)": the message is
    // built only when the test fails, and ok becomes false in the same expression.
    const auto bad = [&](const char* why) {
      error = arg + " " + value + ": " + why;
      return false;
    };
    // Scratch number shared by frame_file and the branches below; it starts at 0 for each
    // argument.
    u32 n = 0;
    const auto frame_file = [&](auto& list, const char* usage) {
      if (!take()) return false;
      // Splits at the first colon, so later ones stay in the path: "60:a:b.png" is frame 60 and
      // file "a:b.png". "60:" is refused because no path is left.
      const size_t colon = value.find(':');
      if (colon == std::string::npos || !parse_u32(value.substr(0, colon), n) || colon + 1 == value.size())
        return bad(usage);
      list.push_back({n, value.substr(colon + 1)});
      return true;
    };
    bool ok = true;
    if (arg == "--rom-dir") ok = text(o.rom_dir);
    else if (arg == "--ipl") ok = text(o.ipl_file);
    else if (arg == "--cgrom") ok = text(o.cgrom_file);
    else if (arg == "--sram") ok = text(o.sram_file);
    else if (arg == "--screenshot") ok = text(o.screenshot);
    else if (arg == "--screen-text") ok = text(o.screen_text);
    else if (arg == "--wav") ok = text(o.wav);
    else if (arg == "--midi-out") ok = text(o.midi_out);
    else if (arg == "--rtc") {
      i64 seconds;
      // clock_parse only validates here: the text itself is stored, not the seconds. The comma
      // expression stores it and yields true.
      ok = take() && (clock_parse(value, seconds) ? (o.rtc_time = value, true)
                                                  : bad("is not a date and time YYYY-MM-DD HH:MM:SS of 1980-2079"));
    }
    else if (arg == "--keys") ok = text(o.keys_file);
    else if (arg == "--mouse") ok = text(o.mouse_file);
    else if (arg == "--joystick") ok = text(o.joystick_file);
    else if (arg == "--serial-out") ok = text(o.serial_out);
    else if (arg == "--serial-tcp") {
      // The parentheses matter: if take fails, bad is not called, and the message "needs a value"
      // survives.
      ok = take() && ((parse_u32(value, n) && n <= 65535) || bad("a TCP port is 0 to 65535"));
      // Stored as signed because a negative number stands for no port given, while 0 is a valid
      // request.
      if (ok) o.serial_tcp = i32(n);
    }
    else if (arg == "--gdb") {
      ok = take() && ((parse_u32(value, n) && n <= 65535) || bad("a TCP port is 0 to 65535"));
      if (ok) o.gdb_port = i32(n);
    }
    else if (arg == "--gdb-wait") o.gdb_wait = true;
    else if (arg == "--gdb-catch") ok = take() && (parse_catch(value, o.gdb_catch) || bad("names bus, address, illegal or trap, separated by commas"));
    else if (arg == "--gdb-frame") {
      ok = take() && (parse_u32(value, n) || bad("is not a frame number"));
      // 64 bits hold each u32 frame number and still leave negative values to mean that no frame
      // was asked for.
      if (ok) o.gdb_frame = i64(n);
    }
    else if (arg == "--trace") ok = text(o.trace);
    else if (arg == "--trace-range")
      ok = take() && ((parse_range(value, 16, o.trace_first, o.trace_last) && o.trace_last <= 0xFFFFFF) ||
                      bad("is no range of addresses FIRST-LAST in hexadecimal"));
    else if (arg == "--trace-frames")
      ok = take() && (parse_range(value, 10, o.trace_first_frame, o.trace_last_frame) || bad("is no range of frames FIRST-LAST"));
    else if (arg == "--trace-exceptions") o.trace_exceptions = true;
    else if (arg == "--log-io") {
      // Takes two arguments. text stores the file name, then the second take puts the range into
      // value, so an error message quotes the range and not the file.
      ok = text(o.log_io) && take() &&
           ((parse_range(value, 16, o.log_io_first, o.log_io_last) && o.log_io_last <= 0xFFFFFF) ||
            bad("is no range of addresses FIRST-LAST in hexadecimal"));
    }
    else if (arg == "--symbols") ok = text(o.symbols);
    else if (arg == "--fdd0") ok = text(o.fdd[0]);
    else if (arg == "--fdd1") ok = text(o.fdd[1]);
    else if (arg == "--hdd") ok = take() && take_hdd(value, o, next_hdd, error);
    else if (arg == "--create-hdd") {
      // Also takes two arguments, the size and then the file. The last else keeps "ok &&" in front
      // of bad so that a missing size is reported as missing and not as a wrong size.
      ok = take();
      if (ok && value == "10") o.create_hdd_size = HddSize::Mb10;
      else if (ok && value == "20") o.create_hdd_size = HddSize::Mb20;
      else if (ok && value == "40") o.create_hdd_size = HddSize::Mb40;
      else ok = ok && bad("the size is 10, 20 or 40 (MB)");
      // Reached with ok false after a bad size, when the file name must not be taken and the
      // message must stay.
      ok = ok && text(o.create_hdd);
    }
    else if (arg == "--save-state") ok = text(o.save_state);
    else if (arg == "--load-state") ok = text(o.load_state);
    else if (arg == "--record") ok = text(o.record);
    else if (arg == "--replay") ok = text(o.replay);
    else if (arg == "--type") {
      ok = take();
      // Each use adds a text, in the order given.
      if (ok) o.type_texts.push_back(value);
    } else if (arg == "--frames") {
      // 0 is accepted here, whereas --pictures demands at least 1.
      ok = take() && (parse_u32(value, o.frames) || bad("not a whole number of frames"));
      frames_given = true;
    } else if (arg == "--pictures") {
      ok = take() && ((parse_u32(value, o.pictures) && o.pictures > 0) || bad("not a whole number of pictures above 0"));
      pictures_given = true;
    } else if (arg == "--seconds") {
      double s = 0;
      // The limit is tested before the conversion below, because casting a double beyond the range
      // of u32 is undefined. It allows about 71.5 million seconds.
      ok = take() && ((parse_seconds(value, s) && s >= 0) || bad("not a number of seconds")) &&
           (std::round(s * 60) <= 4294967295.0 || bad("too long"));
      // Seconds become steps of 1/60 s, rounded to the nearest: 1.5 gives 90, 0.01 gives 1 (from
      // 0.6) and 0.008 gives 0 (from 0.48).
      if (ok) o.frames = u32(std::round(s * 60));
      seconds_given = true;
    } else if (arg == "--clock") {
      // As with --create-hdd, the closing "ok &&" keeps the message of a missing value from being
      // overwritten.
      ok = take();
      if (ok && value == "10") o.cpu_clock = CPU_CLOCKS[0];
      else if (ok && value == "16") o.cpu_clock = CPU_CLOCKS[1];
      else if (ok && value == "24") o.cpu_clock = CPU_CLOCKS[2];
      else ok = ok && bad("the clock is 10, 16 or 24 (MHz)");
    } else if (arg == "--ram") {
      ok = take() && ((parse_u32(value, n) && n >= 2 && n <= 12) || bad("main memory is 2 to 12 (MB)"));
      if (ok) o.ram_mb = n;
    } else if (arg == "--type-at") {
      ok = take() && (parse_u32(value, o.type_at) || bad("not a frame number"));
    } else if (arg == "--screenshot-at") ok = frame_file(o.screenshots_at, "give FRAME:FILE.png");
    else if (arg == "--save-state-at") ok = frame_file(o.states_at, "give FRAME:FILE");
    else if (arg == "--screen-text-at") ok = frame_file(o.screen_texts_at, "give FRAME:FILE");
    else {
      error = "unknown option " + arg;
      return false;
    }
    // Each failed branch has already set error. What earlier arguments stored stays in o, so a
    // caller must not use it after a false result.
    if (!ok) return false;
  }
  // With help or version asked for, the combinations below do not matter: "--help --write-sram"
  // succeeds without an --sram file.
  if (o.help || o.version) return true;
  // The option, its size and its file make exactly three arguments, so a larger number means that
  // something else was given too.
  if (!o.create_hdd.empty() && args.size() != 3) {
    error = "--create-hdd makes an image and runs nothing: give it alone";
    return false;
  }
  // Adds the flags as numbers: two or more mean that the length of the run was set in more than
  // one way. None at all is fine and leaves the default.
  if (int(frames_given) + int(seconds_given) + int(pictures_given) > 1) {
    error = "give one of --frames, --seconds and --pictures";
    return false;
  }
  // With --pictures the number of steps is not known beforehand, so a step number could not be
  // checked against the end of the run.
  if (pictures_given && (!o.screenshots_at.empty() || !o.states_at.empty())) {
    error = "--screenshot-at and --save-state-at count steps: give --frames or --seconds with them";
    return false;
  }
  if (!o.serial_out.empty() && o.serial_tcp >= 0) {
    error = "give either --serial-out or --serial-tcp, not both";
    return false;
  }
  // A gdb_catch of 0 can stand for not given, as parse_catch refuses an empty list. A port of 0
  // counts as given, so the test is for below 0.
  if ((o.gdb_wait || o.gdb_catch || o.gdb_frame >= 0) && o.gdb_port < 0) {
    error = "--gdb-wait, --gdb-catch and --gdb-frame need --gdb PORT";
    return false;
  }
  if (!o.trace.empty() && o.gdb_port >= 0) {
    error = "give either --trace or --gdb, not both";
    return false;
  }
  // Typed text, key, mouse and joystick files would add inputs to those of the recording, so any
  // one of them is refused.
  if (!o.replay.empty() &&
      (!o.type_texts.empty() || !o.keys_file.empty() || !o.mouse_file.empty() || !o.joystick_file.empty())) {
    error = "--replay brings its own inputs: give no --type, --keys, --mouse or --joystick with it";
    return false;
  }
  if (o.write_sram && o.sram_file.empty()) {
    error = "--write-sram needs --sram FILE";
    return false;
  }
  // Done last because --frames or --seconds may follow the outputs on the command line. The &&
  // stops at the first failure, so error names the first output found to be too late.
  return within_run(o.screenshots_at, "--screenshot-at", o.frames, error) &&
         within_run(o.screen_texts_at, "--screen-text-at", o.frames, error) &&
         within_run(o.states_at, "--save-state-at", o.frames, error);
}

// One string literal joined from its lines. Defaults and limits are written out by hand and must
// follow the code: the 2 to 12 MB of --ram, for instance, or the 4 x N + 600 steps that
// picture_step_limit computes.
const char* runner_usage() {
  return "usage: pelkora-run [options]\n"
         "Runs the emulated X68000 without a window and reports what it did.\n"
         "\n"
         "ROM files:\n"
         "  --rom-dir DIR        where to look for the ROM files (default: the program's folder):\n"
         "                       IPLROM.DAT, IPLROMXV.DAT, IPLROMCO.DAT, IPLROM30.DAT, then the open boot\n"
         "                       ROM OPENIPL.DAT (131072 bytes), and CGROM.DAT, CGROM.TMP (786432 bytes);\n"
         "                       the first good one of each is used; with neither CGROM file there, the\n"
         "                       font ROM built into the runner\n"
         "  --ipl FILE           use this IPL ROM instead\n"
         "  --cgrom FILE         use this CGROM instead\n"
         "  --sram FILE          load the 16384-byte SRAM from FILE (it must exist unless --write-sram)\n"
         "  --write-sram         write the SRAM back to the --sram file at the end\n"
         "\n"
         "Running:\n"
         "  --frames N           run N steps of 1/60 s of emulated time (default 60); a step is not a\n"
         "                       picture: the X68000 draws at its own frame rate, and none while its\n"
         "                       display is off\n"
         "  --seconds S          run S seconds of emulated time\n"
         "  --pictures N         run until the X68000 has delivered N pictures (at most\n"
         "                       4 x N + 600 steps)\n"
         "  --clock 10|16|24     CPU clock in MHz (default 16)\n"
         "  --ram MB             main memory, 2 to 12 MB (default 2); written into the SRAM as well,\n"
         "                       as the program's default settings do\n"
         "  --no-wait            run frames back to back (default)\n"
         "  --real-time          pace at 60 frames per second\n"
         "\n"
         "  --rtc \"YYYY-MM-DD HH:MM:SS\" start the real-time clock at this time (it then runs with\n"
         "                       emulated time) instead of the host's clock\n"
         "\n"
         "Output:\n"
         "  --screenshot FILE.png          the visible picture at the end\n"
         "  --screenshot-at FRAME:FILE.png the visible picture after FRAME frames (repeatable)\n"
         "  --screen-text FILE             the text screen at the end as text: 32 lines of 96\n"
         "                                 cells read with the CGROM's 8 x 16 glyphs, ? for a\n"
         "                                 cell that shows none of them\n"
         "  --screen-text-at FRAME:FILE    the text screen after FRAME frames (repeatable)\n"
         "  --wav FILE.wav                 the sound, 48000 Hz 16-bit stereo\n"
         "  --midi-out FILE.mid            what the MIDI board sends, as a Standard MIDI File (format 0,\n"
         "                                 timed by emulated time); fits the MIDI board\n"
         "  --midi-synth [FILE.sf2]        play what the MIDI board sends on the built-in General MIDI\n"
         "                                 synthesiser, heard in --wav (default SoundFont\n"
         "                                 /usr/share/sounds/sf2/TimGM6mb.sf2); fits the MIDI board\n"
         "\n"
         "Keyboard:\n"
         "  --type TEXT          type TEXT on the X68000 keyboard (repeatable; one text after another)\n"
         "  --type-at FRAME      frame at which typing starts (default 60)\n"
         "  --keys FILE          key presses and releases from FILE, one per line:\n"
         "                         FRAME down KEY | FRAME up KEY | FRAME type TEXT\n"
         "                       KEY is a key name (A, 1, SHIFT, CTRL, ENTER, SPACE, ESC, F1, UP, KP5, ...)\n"
         "                       or an X68000 key code such as 0x1E; TEXT runs to the end of the line;\n"
         "                       a line starting with # is a comment, and so is # after a KEY\n"
         "\n"
         "Mouse:\n"
         "  --mouse FILE         mouse moves and buttons from FILE, one per line:\n"
         "                         FRAME move DX DY | FRAME down left|right | FRAME up left|right\n"
         "                       DX and DY are counts (right and down are positive) added to what the\n"
         "                       X68000 reads next; # starts a comment\n"
         "\n"
         "Joysticks:\n"
         "  --joystick FILE      levers and buttons held and let go from FILE, one per line:\n"
         "                         FRAME down PORT LINE | FRAME up PORT LINE\n"
         "                       PORT is 1 or 2 (JOYSTICK 1, JOYSTICK 2), LINE one of up, down, left,\n"
         "                       right, a, b; # starts a comment\n"
         "\n"
         "RS-232C port (nothing is sent anywhere unless one of these is given):\n"
         "  --serial-out FILE    write what the X68000 sends to FILE; an existing FILE only when it\n"
         "                       is empty or its name ends in .log, and never one of the run's inputs\n"
         "  --serial-tcp PORT    one client on 127.0.0.1:PORT (0: a free port) sends and receives;\n"
         "                       the port is named on a line \"serial: listening on ...\" at the start\n"
         "  At the end a line \"serial: N bytes sent\" gives the emulated seconds of the first and last.\n"
         "\n"
         "Debugging with gdb (the stub answers on 127.0.0.1 only):\n"
         "  --gdb PORT           a GDB remote stub on 127.0.0.1:PORT (0: a free port), named on a line\n"
         "                       \"gdb: listening on ...\" at the start\n"
         "  --gdb-wait           hold the machine before its first instruction until gdb continues\n"
         "  --gdb-catch LIST     stop at these exceptions: bus, address, illegal, trap (commas between)\n"
         "  --gdb-frame N        stop before frame N\n"
         "\n"
         "Traces (off unless asked for):\n"
         "  --trace FILE         each instruction: frame, address, words, disassembly and the registers\n"
         "                       it changed\n"
         "  --trace-range A-B    only instructions at hexadecimal addresses A to B\n"
         "  --trace-frames A-B   only in frames A to B (from 0)\n"
         "  --trace-exceptions   only the exceptions taken, at their handlers\n"
         "  --log-io FILE A-B    every bus access to the hexadecimal addresses A to B: seconds, address,\n"
         "                       byte or word lane, read or write, value and the instruction's address\n"
         "  --symbols ELF        name addresses in the trace by the symbols of an ELF file\n"
         "\n"
         "Floppy drives:\n"
         "  --fdd0 IMAGE, --fdd1 IMAGE     insert a disk image (.xdf, .hdm, .dup, .img, .2hd, .dim, .d88\n"
         "                                 or .88d) before the start; a disk the X68000 changed is\n"
         "                                 written back to its file at the end, unless the file is\n"
         "                                 read-only, or another program holds it (it then goes in\n"
         "                                 write-protected); if the file was replaced or changed\n"
         "                                 meanwhile, the disk is saved beside it as\n"
         "                                 IMAGE.pelkora-saved instead. IMAGE:N takes disk N (from 1)\n"
         "                                 of a D88 file holding several disks; without it, the first.\n"
         "                                 Two disks of one D88 file may go in the two drives\n"
         "\n"
         "State files:\n"
         "  --load-state FILE              start from the saved state in FILE, with the disks it holds;\n"
         "                                 a changed disk goes back only to the file the state names\n"
         "                                 for it, and only if that is a writable floppy image of the\n"
         "                                 disk's size and format and none of the run's other files;\n"
         "                                 else the run says so and the change is not saved. With a\n"
         "                                 state, --fdd0 and --fdd1 must name the state's own files (a\n"
         "                                 different file is refused, never replaced)\n"
         "  --save-state FILE              save the whole machine to FILE at the end\n"
         "  --save-state-at FRAME:FILE     save it after FRAME frames (repeatable)\n"
         "\n"
         "Input recordings:\n"
         "  --record FILE        write every input the run gave the X68000 (keys, mouse, joysticks),\n"
         "                       each with its frame, to FILE at the end, with the CRC-32s of the\n"
         "                       ROMs, the disks and any state it started from; an existing FILE only\n"
         "                       when it is an input recording, and never one of the run's inputs\n"
         "  --replay FILE        give the X68000 the inputs recorded in FILE at their frames, so that\n"
         "                       the same frames and sound come; refused, naming what differs, unless\n"
         "                       the ROMs, disks, state, CPU clock and RAM are those of the recording\n"
         "\n"
         "Hard disks:\n"
         "  --hdd IMAGE          attach a SASI hard-disk image (.hdf) as the next unit, from unit 0 on\n"
         "                       (repeatable); the X68000's writes go straight to the file. An image\n"
         "                       holds a whole number of 256-byte blocks, at least one, and is none\n"
         "                       of the run's other files; another program's image is read-only\n"
         "  --hdd N:IMAGE        attach it as unit N (0-15: target N / 2, LUN N % 2)\n"
         "  --create-hdd 10|20|40 FILE  create a new empty image of 10, 20 or 40 MB and end; FILE must\n"
         "                       not exist yet\n"
         "\n"
         "  --help               show this text and end\n"
         "  --version            show the version and end\n"
         "\n"
         "At the end one line gives the emulated seconds, the frames (pictures) delivered, the CPU cycles, the\n"
         "emulated MHz and the speed as a multiple of real time. SIGINT or SIGTERM ends the run after\n"
         "its frame: changed disks, the sound and the SRAM are saved, and the exit status is 128 + the\n"
         "signal's number. No output ever replaces a ROM file, one of the run's inputs, a read-only file\n"
         "or a file of another kind; each is written whole beside its target and then takes its place.\n";
}

// Ends with a newline, like the usage text, so it can be printed as it is.
std::string runner_version() {
  return "pelkora-run " + version_number(program_version()) + "\n";
}

// Bounds a --pictures run, which might otherwise never end if the display stays off. 1 picture
// allows 604 steps and 100 allow 1000. The product is formed in 64 bits, as it would wrap in 32:
// from 1073741674 pictures on, the result is held at 4294967295.
u32 picture_step_limit(u32 pictures) { return u32(std::min<u64>(u64(pictures) * 4 + 600, 0xFFFFFFFFu)); }
