#include "core.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>

#include "core/framebuffer.h"
#include "disk_image.h"
#include "file_access.h"
#include "frame_sync.h"
#include "gdb_stub.h"
#include "host_platform.h"
#include "machine_restart.h"
#include "paths.h"
#include "presenter.h"
#include "profile.h"
#include "protected_files.h"
#include "rewind.h"
#include "rom_files.h"
#include "run_ahead.h"
#include "settings_pages.h"
#include "resources/texts.h"

namespace fs = std::filesystem;

namespace {

// Tenths of a decibel to an amplitude factor: 0 gives 1.0, -60 (-6 dB) gives 10^-0.3, about 0.5.
f32 decibels(i32 tenths) { return f32(std::pow(10.0, tenths / 200.0)); }

void load_recent(Application* app) {
  Profile profile;
  profile.load(app->settings.ini_path);
  recent_load(&app->window.disks, profile);
}

void save_recent(Application* app) {
  settings_file_update(&app->settings, [app](Profile* profile) { recent_save(&app->window.disks, profile); });
}

}  // namespace

// The files the program reads or writes whole, which the serial output, written in place, must
// never truncate: the ROMs, SRAM.DAT, the settings file and the state slots, the SoundFont and the
// disk images in use or waiting to go in.
ProtectedFiles program_files(const HostCore* core) {
  const Settings* s = core->settings;
  RunFiles files;
  files.rom_folder = core->directory;
  files.sram = core->data_directory / "SRAM.DAT";
  files.settings = s->ini_path;
  files.soundfont = path_from_utf8(s->midi_soundfont.empty() ? SOUNDFONT_DEFAULT : s->midi_soundfont);
  for (const std::string& path : core_hard_disks(core))
    if (!path.empty()) files.hard_disks.push_back(path_from_utf8(path));
  const DiskDrives& disks = core->window->disks;
  for (const DiskFile& disk : disks.file) files.floppies.push_back(disk.path);
  // A queued name may number one disk of a D88 file: the file is what must not be replaced.
  for (const DiskEvent& e : disks.events) {
    const std::optional<DiskImageRef> ref = disk_image_ref(path_to_utf8(e.path));
    files.floppies.push_back(ref ? path_from_utf8(ref->file) : e.path);
  }
  return protected_files(files);
}

void app_construct(Application* app, HostPlatform* platform, const fs::path& program_path) {
  app->settings.program_path = program_path;
  app->settings.ini_path = settings_file_path(program_path);
  settings_defaults(&app->settings);
  HostCore* core = &app->core;
  core->platform = platform;
  core->settings = &app->settings;
  core->window = &app->window;
  core->directory = program_path.parent_path();
  core->data_directory = user_data_folder(core->directory);
  core->base_name = program_path.stem().string();
  core->keyboard.settings = &app->settings;
  core->joystick.settings = &app->settings;
  core->joystick.keyboard = &core->keyboard;
  core->joystick.read = [](void* user, u32 n, JoystickReading* out) {
    return static_cast<HostPlatform*>(user)->read_controller(n, out);
  };
  core->joystick.read_user = platform;
  app->window.core = core;
  app->window.settings = &app->settings;
}

bool core_load_roms(HostCore* core) {
  core->roms_loaded = false;
  std::string report;
  if (!rom_find(core->directory, IPL_NAMES, core->ipl_file, IPL_SIZE, &report)) {
    if (core->built_in_ipl.size() != IPL_SIZE) {
      core->platform->error_box((TEXT_IPL_MISSING + report).c_str());
      return false;
    }
    std::copy(core->built_in_ipl.begin(), core->built_in_ipl.end(), core->ipl_file);
    core->platform->error_box((TEXT_IPL_MISSING + report + "\n" + TEXT_OPEN_IPL_INSTEAD).c_str());
    report.clear();
  }
  // The built-in font is the CGROM.TMP the build places beside the program: taken as silently
  // when there is no file, and with the message when a file is there but would not do.
  bool refused = false;
  if (!rom_find(core->directory, CGROM_NAMES, core->cgrom_file, CGROM_SIZE, &report, &refused)) {
    if (core->built_in_cgrom.size() != CGROM_SIZE) {
      core->platform->error_box((TEXT_CGROM_MISSING + report).c_str());
      return false;
    }
    std::copy(core->built_in_cgrom.begin(), core->built_in_cgrom.end(), core->cgrom_file);
    if (refused) core->platform->error_box((TEXT_CGROM_MISSING + report + "\n" + TEXT_BUILT_IN_CGROM_INSTEAD).c_str());
  }
  core->roms_loaded = true;
  return true;
}

namespace {

// The machine's last picture, with the status message over it.
void present(HostCore* core) {
  Machine* m = core->machine;
  const Settings* s = core->settings;
  const MainWindow* window = core->window;
  const i64 now = core->platform->clock_ns();
  presenter_set_message(core->presenter, window->message,
                        message_opacity(f64(now - window->message_since) / f64(NS_PER_SECOND)));
  presenter_present(core->presenter, s->hardware_vsync && !core->no_wait,
                    presenter_frame_rects(m->crtc->timing, *m->frame, s->zoom_ignore_crtc != 0),
                    !m->crtc->timing.display_widened);
}

// While a debugger holds the machine: the window answers and shows the frozen picture, and the
// sound thread is not kept waiting for the frame's lock.
// Once the program is to end, the machine goes on without the debugger.
bool debugger_idle(void* user) {
  auto* core = static_cast<HostCore*>(user);
  if (core->frame_locked) core->sound->lock.unlock();
  core->platform->dispatch_messages();
  if (!core->quit) present(core);
  if (core->frame_locked) core->sound->lock.lock();
  return !core->quit;
}

void open_debugger(HostCore* core) {
  const i32 port = core->gdb_port >= 0 ? core->gdb_port : core->settings->gdb_port;
  if (port < 0) return;
  GdbStubOptions options;
  options.port = port;
  options.idle = debugger_idle;
  options.idle_user = core;
  std::string error;
  core->gdb = gdb_stub_open(core->machine, options, error);
  if (!core->gdb) return core->platform->error_box((TEXT_GDB_FAILED + error).c_str());
  std::printf("gdb: listening on 127.0.0.1:%d\n", gdb_stub_port(core->gdb));
  std::fflush(stdout);
}

}  // namespace

bool core_create(HostCore* core) {
  if (!core->roms_loaded) return false;
  HostPlatform* pf = core->platform;
  Machine* m = core->machine = machine_create(core->ipl_file, core->cgrom_file);
  if (!m) {
    pf->error_box(TEXT_CORE_FAILED);
    return false;
  }
  read_file_exact(core->data_directory / "SRAM.DAT", m->sram, SRAM_SIZE, nullptr, FileKind::sram);
  DiskDrives& disks = core->window->disks;
  disk_drives_attach(&disks, m);
  disks.platform = pf;
  disks.protected_files = [core] { return program_files(core); };
  m->sasi->image_access = hdd_image_access;
  m->sasi->image_access_user = &core->hdd;
  core_open_sound(core);
  core->presenter = pf->presenter_create(m->frame);
  if (!core->presenter) {
    pf->error_box(TEXT_VIDEO_FAILED);
    return false;
  }
  core->joystick.machine = core->keyboard.machine = m;
  std::string serial_error;
  core->serial =
      serial_open_setting(core->settings->serial_port, serial_error, program_files(core), core->settings->serial_token);
  if (core->serial) serial_attach(&core->serial_link, m->scc, core->serial.get());
  else if (!serial_error.empty())
    pf->error_box((TEXT_SERIAL_FAILED + core->settings->serial_port + "\n" + serial_error).c_str());
  open_debugger(core);
  core_apply_cpu_clock(core);
  core_apply_settings(core);
  return true;
}

void core_apply_settings(HostCore* core) {
  core_apply_reset_settings(core);
  core_apply_running_settings(core);
}

MachineConfig machine_config(const Settings& s, u32 answering_hdds) {
  MachineConfig c;
  c.ram_mb = u32(std::max(s.ram_size, 0));
  const i32 idx = s.cpu_clock_idx;
  c.cpu_clock = settings_in_range(&Settings::cpu_clock_idx, idx) ? CPU_CLOCKS[idx] : 0;
  c.fast_fdd = s.fast_fdd != 0;
  c.opm_volume = decibels(s.volume_opm);
  c.adpcm_volume = decibels(s.volume_adpcm);
  c.opm_filter = s.filter_opm != 0;
  c.adpcm_filter = s.filter_adpcm == 0 ? AdpcmFilter::off : s.filter_adpcm == 2 ? AdpcmFilter::wide : AdpcmFilter::narrow;
  c.ram_size_to_sram = s.ram_size_update != 0;
  c.hdd_count_to_sram = s.sasi_sram_upd ? i32(answering_hdds) : -1;
  return c;
}

void core_apply_reset_settings(HostCore* core) {
  Machine* m = core->machine;
  if (!m) return;
  // The hard disks change with a reset only; the SRAM is told of those that really answer, not of
  // the paths configured. No image may be one of the program's other files.
  // What went wrong with the images before is kept for the message at exit.
  core->unsaved.insert(core->unsaved.end(), core->hdd.failures.begin(), core->hdd.failures.end());
  const Settings* s = core->settings;
  ProtectedFiles all = program_files(core), others;
  for (ProtectedFiles::Entry& e : all.entries)
    if (e.what.rfind("the hard-disk image ", 0) != 0) others.entries.push_back(std::move(e));
  const std::array<std::string, SASI_UNITS> disks = core_hard_disks(core);
  std::string paths[SASI_UNITS];
  std::copy(disks.begin(), disks.end(), paths);
  hdd_images_attach(&core->hdd, paths, others);
  std::string refused;
  for (u32 n = 0; n < SASI_UNITS; ++n) {
    const HddImages::Unit& u = core->hdd.units[n];
    const std::string unit = "\nSASI" + std::to_string(n) + ": " + paths[n];
    if (u.refused == "is missing") refused += unit + "\n" + TEXT_IMAGE_MISSING;
    else if (!u.refused.empty()) refused += unit + " " + u.refused;
    if (u.in_use) refused += unit + " is held by another program, so it is read-only";
  }
  if (!refused.empty()) core->platform->error_box((TEXT_SASI_NOT_ATTACHED + refused).c_str());
  machine_configure(m, machine_config(*s, hdd_images_answering(&core->hdd)), true);
}

std::array<std::string, SASI_UNITS> core_hard_disks(const HostCore* core) {
  std::array<std::string, SASI_UNITS> paths;
  std::copy(std::begin(core->settings->sasi), std::end(core->settings->sasi), paths.begin());
  if (!core->hdd_override.empty()) paths[0] = core->hdd_override;
  return paths;
}

void core_apply_running_settings(HostCore* core) {
  Machine* m = core->machine;
  if (!m) return;
  machine_configure(m, machine_config(*core->settings, 0), false);
  if (core->midi_ports) midi_apply_settings(m, *core->settings, *core->midi_ports, core->midi);
}

void core_open_sound(HostCore* core) {
  core_close_sound(core);
  const Settings* s = core->settings;
  const u32 period = sound_period_frames(s->audio_latency);
  core->sound = core->platform->sound_output_open(s->audio_device, period);
  const bool silent = !core->sound;
  if (silent) {
    sound_output_init(&core->silence);
    core->sound = &core->silence;
  }
  host_ring_set_period(&core->ring, period);
  sound_output_set_fill(core->sound, fill_from_host_ring, &core->ring);
  StatusBar& bar = core->window->statbar;
  bar.notice = silent ? TEXT_NO_SOUND : "";
  core->platform->show_status_bar(bar);
}

void core_close_sound(HostCore* core) {
  if (core->sound && core->sound != &core->silence) core->platform->sound_output_close(core->sound);
  core->sound = nullptr;
}

void core_apply_cpu_clock(HostCore* core) {
  const u32 clock = machine_config(*core->settings, 0).cpu_clock;
  if (core->machine && clock) machine_set_cpu_clock(core->machine, clock);
}

namespace {

// The machine time of the coming step, locked to the display where the settings and the rates
// allow it; fast forward and slow motion keep the clock's own pace.
f64 frame_step_seconds(HostCore* core) {
  const bool at_true_speed = !core->no_wait && !core->slow_motion;
  const FrameSync sync = frame_sync_choose(core->settings->sync_to_display && at_true_speed,
                                           core->platform->display_refresh_hz(),
                                           f64(core->machine->crtc->timing.frame_rate));
  core->pacer.period_us = sync.period_us;
  core->ring.base_step = sync.ratio;
  return sync.step_seconds;
}

}  // namespace

void core_run_frame(HostCore* core) {
  Machine* m = core->machine;
  if (core->gdb && !gdb_stub_holding(core->gdb) && (!core->paused || core->step_request))
    gdb_stub_frame(core->gdb, core->gdb_frame++);
  if ((!core->paused || core->step_request) && !(core->gdb && gdb_stub_holding(core->gdb))) {
    poll_joysticks(&core->joystick);
    session_before_frame(core);
    flush_keys(&core->keyboard);
    if (core->serial) serial_pump(&core->serial_link, m->scc);
    {
      std::lock_guard<std::mutex> hold(core->sound->lock);
      core->frame_locked = true;
      // The switch is held for one frame: the change of the line to level 7 latches one NMI.
      if (core->interrupt_request) cpu_set_line(m->cpu, CPU_IRQ_ASSERT | 7);
      // A recorded or replayed run only goes forward.
      const bool backwards = core->input.mode == SessionMode::off && rewind_before_frame(core);
      // Fast forward draws no more pictures than the display can show: one per refresh.
      const i64 now = core->platform->clock_ns();
      // Held for over a second (paused, a modal dialog, the menu): the host's time went on. Steps
      // while paused keep the machine's time.
      if (!core->paused && core->last_run && now - core->last_run > NS_PER_SECOND)
        core_sync_clock(core);
      core->last_run = now;
      const i64 refresh = NS_PER_SECOND / 60;
      const bool draw = !core->no_wait || now - core->last_shown >= refresh;
      const u32 ahead = backwards ? 0 : run_ahead_wanted(core);
      if (!ahead) run_ahead_drop(core);
      machine_set_frame_wanted(m, draw);
      const f64 step_seconds = frame_step_seconds(core);
      core->cycle_count += machine_run_frame(m, step_seconds);
      if (core->interrupt_request) cpu_set_line(m->cpu, 7);
      core->interrupt_request = false;
      session_after_frame(core);
      core->frame_count += u32(m->frame->delivered);
      const FrameSound how = core->settings->rewind_sound ? FrameSound::reversed : FrameSound::silent;
      push_frame_audio(&core->ring, m->mixer, step_seconds, backwards ? how : FrameSound::played);
      // The picture shown is then the last frame ahead's; those frames' sound is dropped.
      if (ahead) run_ahead_after_frame(core, ahead, draw);
      if (m->frame->shown) core->last_shown = now;
      core->frame_locked = false;
    }
    core->step_request = false;
  }
  present(core);
  core->frame_done = true;
}

void core_reset(HostCore* core) {
  Machine* m = core->machine;
  if (!m) return;
  session_before_reset(core);
  core_apply_reset_settings(core);
  machine_restart(m, core->ipl_file);
  session_after_reset(core);
  if (core->midi && core->settings->midi_send_reset) core->midi->request_reset();
}

void core_sync_clock(HostCore* core) {
  // The clock of a recorded run counts machine time only, so that its replay sees the same.
  if (core->machine && core->input.mode == SessionMode::off) rtc_take_time(core->machine->rtc);
}

u32 fast_forward_times(const Settings* s) {
  return s->fast_forward_limit >= 1 && s->fast_forward_limit <= 3 ? 1u << s->fast_forward_limit : 0;
}

void core_apply_speed(HostCore* core) {
  const u32 times = fast_forward_times(core->settings);
  core->pacer.speed = core->no_wait ? (times ? f64(times) : 1) : core->slow_motion ? 0.5 : 1;
}

void core_reset_timing(HostCore* core) {
  host_ring_clear(&core->ring);
  pacer_restart(&core->pacer, core->platform->clock_ns());
}

fs::path core_screenshot(HostCore* core) {
  if (!core->machine) return {};
  const FrameBuffer* f = core->machine->frame;
  std::error_code ec;
  fs::create_directories(core->data_directory, ec);
  fs::path path;
  for (u32 n = 1; n < 10000; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "pelkora_%04u.png", n);
    path = core->data_directory / name;
    if (!fs::exists(path, ec)) break;
  }
  // Through the file layer, as every output: never over a link to nowhere or a file of another kind.
  std::vector<u8> png;
  std::string why = path_to_utf8(path) + ": the picture could not be encoded";
  if (core->platform->encode_png(f->origin, f->width, f->height, f->stride, png) &&
      file_replace(path, FileKind::picture, png.data(), png.size(), program_files(core), why))
    return path;
  core->platform->error_box((std::string(TEXT_SCREENSHOT_FAILED) + "\n" + why).c_str());
  return {};
}

void core_destroy(HostCore* core) {
  HostPlatform* pf = core->platform;
  midi_stop(core->machine, core->midi);
  core_close_sound(core);
  if (core->presenter) pf->presenter_release(core->presenter);
  core->presenter = nullptr;
  if (core->machine) {
    // An input recording still running is kept, as if stopped.
    if (std::string why; !session_stop(core, why)) core->unsaved.push_back(path_to_utf8(core->input.file) + ": " + why);
    // Replaced whole, so that a failed write never leaves a damaged SRAM.DAT behind.
    std::error_code ec;
    fs::create_directories(core->data_directory, ec);
    std::string why;
    if (!file_replace(core->data_directory / "SRAM.DAT", FileKind::sram, core->machine->sram, SRAM_SIZE, {}, why))
      core->unsaved.push_back(why);
    rewind_drop(core);
    gdb_stub_close(core->gdb);
    core->gdb = nullptr;
    run_ahead_drop(core);
    // Ejects both drives, writing changed disks back.
    machine_destroy(core->machine);
    DiskDrives& disks = core->window->disks;
    if (!disks.error.empty()) core->unsaved.push_back(disks.error);
    disks.error.clear();
    for (DiskFile& disk : disks.file) disk_file_close(disk);
  }
  core->unsaved.insert(core->unsaved.end(), core->hdd.failures.begin(), core->hdd.failures.end());
  hdd_images_detach(&core->hdd);
  core->machine = nullptr;
  core->serial.reset();
  core->joystick.machine = core->keyboard.machine = nullptr;
}

void core_post_quit(HostCore* core, int code) {
  core->quit = true;
  core->exit_code = code;
}

void main_loop_iteration(HostCore* core) {
  HostPlatform* pf = core->platform;
  f64 wait = 0;
  u32 sleep_ms = 0;
  if (pf->dispatch_messages()) {
    if (core->quit) return;
  } else {
    core_take_controller_changes(core);
    if (core->no_wait && !fast_forward_times(core->settings)) {
      core_run_frame(core);
      pacer_restart(&core->pacer, pf->clock_ns());
    } else if (pacer_frame_due(&core->pacer, pf->clock_ns(), &wait)) {
      core_run_frame(core);
    }
    if (core->frame_done) {
      core->frame_done = false;
      menu_after_frame(core->window);
    }
    // Until the next frame is due, counted after the frame that may just have run, in whole
    // milliseconds; short yields for the fraction left.
    if (wait > 0) sleep_ms = u32(pacer_wait_us(&core->pacer, pf->clock_ns()) / 1000);
  }
  pf->sleep(sleep_ms);
}

// cycles and frames are counts over ms milliseconds, and ms must not be 0. With a 10 MHz clock,
// 10000000 cycles and 55 frames in 1000 ms give 10.00MHz, 100.0% or 55.00fps.
std::string title_text(i32 info, u32 cycles, u32 frames, u32 ms, u32 clock_hz) {
  char text[64];
  const f32 t = f32(ms);
  switch (info) {
    case 1: std::snprintf(text, sizeof text, "Pelkora / %.02fMHz", f32(cycles) / t / 1000.0f); break;
    case 2:
      std::snprintf(text, sizeof text, "Pelkora / %.01f%%", f32(cycles) * 1000.0f * 100.0f / t / f32(clock_hz));
      break;
    case 3: std::snprintf(text, sizeof text, "Pelkora / %.02ffps", f32(frames) * 1000.0f / t); break;
    default: return "Pelkora";
  }
  return text;
}

void title_timer(HostCore* core, u32 time_ms) {
  const u32 cycles = core->cycle_count, frames = core->frame_count;
  core->cycle_count = core->frame_count = 0;
  const i32 t = i32(time_ms - core->title_last_ms);
  if (core->title_ticked && t > 0) {
    const i32 idx = core->settings->cpu_clock_idx;
    const u32 clock = settings_in_range(&Settings::cpu_clock_idx, idx) ? CPU_CLOCKS[idx]
                      : core->machine                                  ? core->machine->cpu->clock_hz
                                                                       : CPU_CLOCKS[1];
    core->platform->set_title(title_text(core->settings->title_bar_info, cycles, frames, u32(t), clock));
  }
  core->title_ticked = true;
  core->title_last_ms = time_ms;
}

int app_main(Application* app) {
  HostCore* core = &app->core;
  HostPlatform* pf = core->platform;
  InstanceRequest request;
  for (i32 drive = 0; drive < 2; ++drive) request.images[drive] = app->start_images[drive];
  request.state = app->start_state;
  request.full_screen = app->start_full_screen;
  if (pf->activate_running_copy(request)) {
    if (!core->hdd_override.empty() || core->directory != app->settings.program_path.parent_path())
      std::fputs("pelkora: --hdd and --rom-dir were not handed over: the running copy keeps its own machine\n",
                 stderr);
    return 0;
  }
  if (!pf->create_window()) return 1;
  settings_init(&app->settings, program_version());
  if (!app->settings.unreadable.empty())
    pf->error_box((std::string(TEXT_SETTINGS_UNREADABLE) + "\n" + app->settings.unreadable).c_str());
  load_recent(app);
  // The command line's --rom-dir comes before the settings' folder.
  if (!app->settings.rom_dir.empty() && core->directory == app->settings.program_path.parent_path())
    core->directory = path_from_utf8(app->settings.rom_dir);
  pacer_restart(&core->pacer, pf->clock_ns());
  std::memset(core->ipl_file, 0, IPL_SIZE);
  std::memset(core->cgrom_file, 0, CGROM_SIZE);
  int code = 1;
  // Queued before the machine is made, so that the serial output is never one of these images.
  for (i32 drive = 0; drive < 2; ++drive)
    if (!app->start_images[drive].empty()) queue_disk_change(&app->window.disks, drive, app->start_images[drive]);
  if (core_load_roms(core) && core_create(core)) {
    menu_init_state(&app->window);
    pf->show_window();
    if (app->settings.full_screen) menu_set_full_screen(&app->window, true);
    // The command line acts as a second copy's would; its images were queued only to keep the
    // serial output off them while the machine was made.
    app->window.disks.events.clear();
    instance_request_apply(&app->window, request);
    pf->start_title_timer(TITLE_INTERVAL_MS);
    pacer_restart(&core->pacer, pf->clock_ns());
    while (!core->quit) main_loop_iteration(core);
    pf->stop_title_timer();
    code = core->exit_code;
  }
  core_destroy(core);
  std::string why;
  if (!settings_save(&app->settings, &why)) core->unsaved.push_back(why);
  save_recent(app);
  if (const std::string text = unsaved_files_message(core->unsaved); !text.empty()) pf->error_box(text.c_str());
  return code;
}
