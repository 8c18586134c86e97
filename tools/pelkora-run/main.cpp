// pelkora-run: runs a Machine without a window and reports what it did.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "clock.h"
#include "core/machine.h"
#include "disks.h"
#include "host/disk_file.h"
#include "keys.h"
#include "midi.h"
#include "options.h"
#include "picture.h"
#include "roms.h"

namespace fs = std::filesystem;

namespace {

constexpr f64 FRAME_SECONDS = 1.0 / 60;
constexpr i32 SOUND_FRAMES_PER_FRAME = 800;
constexpr u32 MIXER_GAIN = 204;

int fail(const std::string& message, int status = 1) {
  std::fprintf(stderr, "pelkora-run: %s\n", message.c_str());
  return status;
}

// Every ROM file the run could have found, which no output may replace.
std::vector<fs::path> rom_paths(const fs::path& dir, const RomFiles& roms) {
  std::vector<fs::path> paths = {roms.ipl_path, roms.cgrom_path};
  for (const char* name : IPL_NAMES) paths.push_back(dir / name);
  for (const char* name : CGROM_NAMES) paths.push_back(dir / name);
  return paths;
}

std::string check_outputs(const RunnerOptions& o, const std::vector<fs::path>& roms) {
  std::vector<std::string> outputs = {o.screenshot, o.wav, o.midi_out, o.write_sram ? o.sram_file : std::string()};
  for (const ScreenshotAt& s : o.screenshots_at) outputs.push_back(s.path);
  for (const std::string& out : outputs) {
    if (out.empty()) continue;
    for (const fs::path& rom : roms) {
      std::error_code ec;
      if (fs::equivalent(out, rom, ec)) return "will not write " + out + ": it is the ROM file " + rom.string();
    }
  }
  return {};
}

bool key_changes(const RunnerOptions& o, std::vector<KeyChange>& changes, std::string& error) {
  u32 frame = o.type_at;
  for (const std::string& text : o.type_texts)
    if (!keys_type(text, frame, changes, error)) return false;
  if (!o.keys_file.empty()) {
    std::ifstream in(o.keys_file, std::ios::binary);
    if (!in) {
      error = "cannot read the key file " + o.keys_file;
      return false;
    }
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    if (!keys_parse(text, o.keys_file, changes, error)) return false;
  }
  std::stable_sort(changes.begin(), changes.end(),
                   [](const KeyChange& a, const KeyChange& b) { return a.frame < b.frame; });
  return true;
}

// What the host does after creating the Machine: mixer gain, SRAM file, CPU clock, RAM size, and
// the RAM size written into the SRAM as the default settings ask.
bool apply_settings(Machine* m, const RunnerOptions& o, std::string& error) {
  m->mixer->gain = MIXER_GAIN;
  // A file that is to be written back may be new; the default SRAM contents start it.
  std::error_code ec;
  if (!o.sram_file.empty() && !(o.write_sram && !fs::exists(o.sram_file, ec))) {
    std::vector<u8> sram;
    std::string why;
    if (!read_file_exact(o.sram_file, sram, SRAM_SIZE, why)) {
      error = "SRAM file " + o.sram_file + " " + why + " (the SRAM has " + std::to_string(SRAM_SIZE) + " bytes)";
      return false;
    }
    std::copy(sram.begin(), sram.end(), m->sram);
  }
  machine_set_cpu_clock(m, o.cpu_clock);
  m->ram_size = o.ram_mb * 1048576;
  machine_map_ram(m);
  m->sram[8] = u8(o.ram_mb >> 4);
  m->sram[9] = u8(o.ram_mb * 16);
  m->sram[10] = m->sram[11] = 0;
  return true;
}

bool write_sram(const Machine* m, const std::string& path, std::string& error) {
  if (disk_file_replace(path, m->sram, SRAM_SIZE) == DiskWriteResult::written) return true;
  error = "cannot write the SRAM file " + path + " (the file is unchanged)";
  return false;
}

struct Run {
  Run(Machine* machine, const RunnerOptions& options, std::vector<KeyChange> changes)
      : m(machine), o(options), keys(std::move(changes)) {}

  Machine* m;
  const RunnerOptions& o;
  std::vector<KeyChange> keys;
  WavFile wav;
  RunnerMidi midi;
  std::vector<StereoFrame16> sound = std::vector<StereoFrame16>(SOUND_FRAMES_PER_FRAME);
  u64 cycles = 0;
  u64 delivered = 0;
  u64 frames_run = 0;
  RunnerClock clock{0, &frames_run};

  bool screenshots_at(u32 frame, std::string& error) {
    for (const ScreenshotAt& s : o.screenshots_at)
      if (s.frame == frame && !png_write_frame(s.path, *m->frame, error)) return false;
    return true;
  }

  bool frames(std::string& error) {
    if (!screenshots_at(0, error)) return false;
    size_t next_key = 0;
    const auto period =
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<f64>(FRAME_SECONDS));
    auto due = std::chrono::steady_clock::now();
    for (u32 f = 0; f < o.frames; ++f) {
      if (o.real_time) std::this_thread::sleep_until(due);
      for (; next_key < keys.size() && keys[next_key].frame <= f; ++next_key) machine_key_change(m, keys[next_key].byte);
      const f64 remainder = m->sched->remainder;
      cycles += machine_run_frame(m, FRAME_SECONDS);
      runner_midi_frame_done(midi, FRAME_SECONDS, remainder);
      delivered += u64(m->frame->delivered);
      // Pulled whether or not it is kept: the mixer expects the host to take each frame's sound.
      mixer_pull(m->mixer, SOUND_FRAMES_PER_FRAME, sound.data());
      if (wav.file && !wav_append(wav, sound.data(), sound.size(), error)) return false;
      frames_run = f + 1;
      if (!screenshots_at(f + 1, error)) return false;
      // A late frame is not made up: the next one is due at the next whole period from now.
      if (o.real_time)
        for (const auto now = std::chrono::steady_clock::now(); due <= now;) due += period;
    }
    return true;
  }
};

}  // namespace

int main(int argc, char** argv) {
  RunnerOptions o;
  std::string error;
  if (!runner_parse_options(std::vector<std::string>(argv + 1, argv + argc), o, error))
    return fail(error + " (see --help)", 2);
  if (o.help) {
    std::fputs(runner_usage(), stdout);
    return 0;
  }
  if (const std::string missing = runner_unavailable(o); !missing.empty()) return fail(missing, 2);

  const fs::path dir = o.rom_dir.empty() ? program_folder(argv[0]) : fs::path(o.rom_dir);
  RomFiles roms;
  if (!rom_load(dir, o.ipl_file, o.cgrom_file, roms, error)) return fail(error);
  if (error = check_outputs(o, rom_paths(dir, roms)); !error.empty()) return fail(error);
  std::vector<KeyChange> keys;
  if (!key_changes(o, keys, error)) return fail(error);

  Machine* m = machine_create(roms.ipl.data(), roms.cgrom.data());
  if (!m) return fail("the machine could not be created (out of memory?)");
  Run run(m, o, std::move(keys));
  RunnerDisks disks;
  if (!o.rtc_time.empty() && clock_parse(o.rtc_time, run.clock.start)) m->rtc_clock = {clock_now, &run.clock};
  bool ok = apply_settings(m, o, error) && disks_insert(m, o.fdd, disks, error) &&
            (o.wav.empty() || wav_open(run.wav, o.wav, error)) && runner_midi_start(m, o, run.midi, error);
  const auto start = std::chrono::steady_clock::now();
  ok = ok && run.frames(error);
  const f64 real = std::chrono::duration<f64>(std::chrono::steady_clock::now() - start).count();
  std::string close_error;
  if (!runner_midi_stop(run.midi, close_error) && ok) {
    ok = false;
    error = close_error;
  }
  if (!wav_close(run.wav, close_error) && ok) {
    ok = false;
    error = close_error;
  }
  ok = ok && (o.screenshot.empty() || png_write_frame(o.screenshot, *m->frame, error));
  ok = ok && (!o.write_sram || write_sram(m, o.sram_file, error));
  machine_destroy(m);
  if (!ok) return fail(error);
  if (!disks.error.empty()) return fail(disks.error);

  const f64 emulated = o.frames * FRAME_SECONDS;
  std::printf("%.3f s emulated, %llu frames delivered, %llu CPU cycles, %.3f MHz, %.1fx real time\n", emulated,
              static_cast<unsigned long long>(run.delivered), static_cast<unsigned long long>(run.cycles),
              emulated > 0 ? f64(run.cycles) / emulated / 1e6 : 0.0, real > 0 ? emulated / real : 0.0);
  return 0;
}
