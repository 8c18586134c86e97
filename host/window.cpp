/*
 * Turns host events and menu commands into actions on the machine, the settings and the platform's
 * window. window_handle_event sorts the events; menu choices end in menu_command, which the step
 * key and the middle button use too, so one place checks whether a command is available.
 * MainWindow holds the shared state: mouse capture, status bar, message, disks and the state kept
 * for undoing a load. Disk changes are queued by the commands and processed in menu_after_frame.
 * Loading a state drops the rewind history and the queued disk changes, since both belong to the
 * former run.
 */
#include "window.h"

#include <algorithm>

#include "blank_floppy.h"
#include "core.h"
#include "file_access.h"
#include "host_platform.h"
#include "input_session.h"
#include "mouse_motion.h"
#include "paths.h"
#include "presenter.h"
#include "rewind.h"
#include "run_ahead.h"
#include "save_state.h"
#include "settings_pages.h"
#include "resources/texts.h"

namespace {

// Widths of the windowed picture by screen_size. The index is checked with settings_in_range, so
// that range and this list must agree.
constexpr i32 SIZE_WIDTHS[] = {768, 1152, 1536, 1920};
constexpr i32 MENU_REVEAL_HEIGHT = 16;

void fast_forward(MainWindow* window, bool on);

// A key the key map gives an X68000 key stays that key.
bool fast_forward_key(const MainWindow* window, u32 slot) {
  const Settings* s = window->settings;
  // Choice 0 stands for no key, and the upper bound keeps an odd setting from reading past the
  // slot list. The mask below brings the slot into key_map's range.
  const i32 choice = s->fast_forward_key;
  return choice > 0 && choice < i32(std::size(FAST_FORWARD_KEY_SLOTS)) && FAST_FORWARD_KEY_SLOTS[choice] == slot &&
         !s->key_map[slot & (KEY_SLOTS - 1)];
}

// While rewind is on its key is never the X68000's, whatever the key map gives it.
bool rewind_key(const MainWindow* window, u32 slot) {
  const Settings* s = window->settings;
  const i32 choice = s->rewind_key;
  return s->rewind && choice > 0 && choice < i32(std::size(REWIND_KEY_SLOTS)) && REWIND_KEY_SLOTS[choice] == slot;
}

// The machine played backwards while the key is held, and the status bar says so meanwhile.
void hold_rewind(MainWindow* window, bool held) {
  HostCore* core = window->core;
  // Auto-repeat calls this again with held true. Without this return the second call would store
  // the rewinding text as the notice to go back to.
  if (core->rewinding == held) return;
  core->rewinding = held;
  if (held) {
    window->notice_before_rewind = window->statbar.notice;
    window->statbar.notice = TEXT_STATUS_REWINDING;
  } else {
    window->statbar.notice = window->notice_before_rewind;
  }
  menu_show_status_bar(window);
}

// The host's own uses are tried first: rewind, fast forward, giving back the mouse, single step.
// Each returns at once, so the machine's keyboard and the joystick get just the keys that are
// left.
void key_down(MainWindow* window, u32 slot) {
  HostCore* core = window->core;
  if (rewind_key(window, slot)) return hold_rewind(window, true);
  // Held for fast forward, and never the X68000's; its auto-repeat changes nothing.
  if (fast_forward_key(window, slot)) {
    // With no-wait already on from the menu, the key starts nothing, and fast_forward_held stays
    // false so that key_up does not end what the menu began.
    if (!window->fast_forward_held && !core->no_wait) {
      window->fast_forward_held = true;
      fast_forward(window, true);
    }
    return;
  }
  // SHIFT is noted and still passed on to the machine. The note serves SHIFT with ESC, which gives
  // back a captured mouse.
  if ((slot & 0xFF) == HOST_KEY_SHIFT) window->mouse.shift_down = true;
  if ((slot & 0xFF) == HOST_KEY_ESCAPE && window->mouse.shift_down && window->mouse.mouse_on) {
    toggle_mouse(window);
    return;
  }
  if ((slot & 0xFF) == HOST_KEY_SPACE && core->paused) {
    menu_command(window, CMD_STEP);
    return;
  }
  keyboard_key_down(&core->keyboard, slot);
  joystick_key(&core->joystick, slot, true);
}

void key_up(MainWindow* window, u32 slot) {
  if (rewind_key(window, slot)) return hold_rewind(window, false);
  if (fast_forward_key(window, slot)) {
    // Ends fast forward only if this key began it.
    if (window->fast_forward_held) fast_forward(window, false);
    window->fast_forward_held = false;
    return;
  }
  if ((slot & 0xFF) == HOST_KEY_SHIFT) window->mouse.shift_down = false;
  keyboard_key_up(&window->core->keyboard, slot);
  joystick_key(&window->core->joystick, slot, false);
}

void resize(MainWindow* window, i32 width, i32 height) {
  Presenter* p = window->core->presenter;
  // A window without area has nothing to lay out, so the last layout stays until a real size
  // arrives.
  if (!p || width == 0 || height == 0) return;
  if (width == p->client_width && height == p->client_height) return;
  p->client_width = width;
  p->client_height = height;
  presenter_layout_quad(p);
}

// Unlike a new client size, a new target size also needs presenter_resize, which comes before the
// layout.
void set_target(MainWindow* window, i32 width, i32 height) {
  Presenter* p = window->core->presenter;
  if (!p || (p->target_width == width && p->target_height == height)) return;
  p->target_width = width;
  p->target_height = height;
  presenter_resize(p);
  presenter_layout_quad(p);
}

// The unchanged size is selected again at the end because the window's height follows from the
// aspect: a width of 768 gives 512 at aspect 0 and 576 at aspect 1.
void set_aspect(MainWindow* window, i32 aspect) {
  window->settings->screen_aspect = aspect;
  Presenter* p = window->core->presenter;
  if (p && p->aspect != aspect) {
    p->aspect = aspect;
    presenter_layout_quad(p);
  }
  menu_select_size(window, window->settings->screen_size);
}

void toggle(i32* setting) { *setting = *setting ? 0 : 1; }

// A tab parts the fixed text from the detail, so slot 3 gives the text, a tab and "3".
std::string with_detail(const char* text, const std::string& detail) { return std::string(text) + "\t" + detail; }

// Leaving no-wait sets the machine's clock again, as emulated time has not kept pace with the
// host's; the old flag must be read before it is overwritten. Entering it ends a pause and drops a
// step still waiting.
void set_no_wait(HostCore* core, bool on) {
  if (core->no_wait && !on) core_sync_clock(core);
  core->no_wait = on;
  if (on) {
    core->paused = false;
    core->step_request = false;
  } else {
    core_reset_timing(core);
  }
  core_apply_speed(core);
}

// The counterpart of set_no_wait: pausing ends no-wait, as no-wait ends a pause. On resuming, the
// timing starts afresh, so that the time spent paused does not count as lateness.
void set_paused(HostCore* core, bool on) {
  core->paused = on;
  if (on) {
    core->no_wait = false;
    core->step_request = false;
  } else {
    core_reset_timing(core);
  }
  core_apply_speed(core);
}

// Fast forward on or off, told with its speed.
void fast_forward(MainWindow* window, bool on) {
  HostCore* core = window->core;
  set_no_wait(core, on);
  // 0 means there is no fixed multiple to name, and the message then goes without a speed.
  const u32 times = fast_forward_times(window->settings);
  if (!on) menu_show_message(window, TEXT_MESSAGE_NORMAL_SPEED);
  else menu_show_message(window, times ? with_detail(TEXT_MESSAGE_FAST, std::to_string(times) + "x") : TEXT_MESSAGE_FAST);
}

// The status bar's lamps and tabs follow the machine; true when anything shown changed.
bool machine_status_changed(MainWindow* window) {
  // More than a test: the call also copies the new values into window->statbar, so a second call
  // right after it finds no change. Without a machine the bar stays as it is.
  const HostCore* core = window->core;
  return core->machine &&
         statbar_update(&window->statbar, core->machine, core->settings->sasi_connected != 0, core->hdd.write_failed);
}

// In full screen the top 16 rows bring up the menu bar: y = 15 shows it, y = 16 hides it again.
// The platform is called when that changes and not at each move.
void mouse_moved(MainWindow* window, i32 y) {
  if (!window->full_screen || !window->settings->full_screen) return;
  const bool reveal = y < MENU_REVEAL_HEIGHT;
  if (reveal == window->full_screen_menu) return;
  window->full_screen_menu = reveal;
  window->core->platform->show_menu_bar(reveal);
}

}  // namespace

void window_handle_event(MainWindow* window, const HostEvent& msg) {
  HostCore* core = window->core;
  switch (msg.kind) {
    case HostEventKind::Destroy: core_post_quit(core, 0); break;
    // Closing takes two steps: Close has the window destroyed, and the Destroy event then ends the
    // program.
    case HostEventKind::Close: core->platform->destroy_window(); break;
    case HostEventKind::Size: resize(window, msg.x, msg.y); break;
    case HostEventKind::Activate:
      window->active = msg.active;
      // Once the window is inactive, the release of a key may go to another window, and the key
      // would stay down in the machine. So the keyboard's and joystick's keys are let go here, and
      // the mouse and a held fast forward are given up.
      if (!msg.active) {
        release_all_keys(&core->keyboard);
        joystick_release_keys(&core->joystick);
        window->mouse.shift_down = false;
        if (window->mouse.mouse_on) toggle_mouse(window);
        if (window->fast_forward_held) fast_forward(window, false);
        window->fast_forward_held = false;
      }
      break;
    case HostEventKind::KeyDown: key_down(window, msg.slot); break;
    case HostEventKind::KeyUp: key_up(window, msg.slot); break;
    case HostEventKind::MouseMove:
      // A captured mouse moves the machine's mouse; a free one just decides whether the
      // full-screen menu bar shows.
      if (window->mouse.mouse_on) mouse_captured_input(window, msg.buttons, msg.x, msg.y);
      else mouse_moved(window, msg.y);
      break;
    case HostEventKind::LeftButtonDown:
    case HostEventKind::LeftButtonUp:
    case HostEventKind::RightButtonDown:
    case HostEventKind::RightButtonUp:
      if (window->mouse.mouse_on) mouse_captured_input(window, msg.buttons, msg.x, msg.y);
      break;
    case HostEventKind::MiddleButtonDown: menu_command(window, CMD_MOUSE); break;
    case HostEventKind::Command: menu_command(window, msg.slot); break;
    case HostEventKind::DropFiles:
      if (msg.files) drop_disk_images(&window->disks, *msg.files, msg.x, msg.y);
      break;
  }
}

// Brings the presenter in line with the settings. It does nothing until there is a presenter, and
// it can be called again: the integer-scale and CRT commands do so to apply their change.
void menu_init_state(MainWindow* window) {
  Presenter* p = window->core->presenter;
  if (!p) return;
  const Settings* s = window->settings;
  p->interp = s->screen_interp != 0;
  presenter_set_crt(p, s->crt_shader != 0);
  if (p->integer_scale != (s->integer_scale != 0)) {
    p->integer_scale = s->integer_scale != 0;
    presenter_layout_quad(p);
  }
  window->statbar.scheme = 0;
  menu_show_status_bar(window);
  if (!settings_in_range(&Settings::screen_aspect, s->screen_aspect)) return;
  if (s->screen_aspect != p->aspect) {
    p->aspect = s->screen_aspect;
    presenter_layout_quad(p);
  }
  menu_select_size(window, s->screen_size);
}

// An index out of range changes nothing. Index 1 is 1152 wide, which gives a height of 768 at
// aspect 0 and 864 otherwise.
void menu_select_size(MainWindow* window, i32 index) {
  if (!settings_in_range(&Settings::screen_size, index)) return;
  Settings* s = window->settings;
  s->screen_size = index;
  const i32 width = SIZE_WIDTHS[index];
  if (!settings_in_range(&Settings::screen_aspect, s->screen_aspect)) return;
  const i32 height = s->screen_aspect == 0 ? width * 2 / 3 : width * 3 / 4;
  // The size is noted even in full screen, where the window itself is left alone, so that
  // menu_set_full_screen can go back to it.
  window->windowed_width = width;
  window->windowed_height = height;
  if (window->full_screen) return;
  set_target(window, width, height);
  window->core->platform->fit_window(width, height);
}

// Each mode has its own setting for showing the bar and its own colours, so window->full_screen
// must be up to date before this is called.
void menu_show_status_bar(MainWindow* window) {
  const Settings* s = window->settings;
  window->statbar.shown = window->full_screen ? s->show_fs_stat != 0 : s->show_statbar != 0;
  window->statbar.scheme = window->full_screen ? 1 : 0;
  window->core->platform->show_status_bar(window->statbar);
}

// The flag changes before the status bar is shown, which picks setting and colours by it. The menu
// bar starts out hidden, and mouse_moved reveals it.
void menu_set_full_screen(MainWindow* window, bool on) {
  HostPlatform* pf = window->core->platform;
  window->full_screen = on;
  window->full_screen_menu = false;
  pf->set_full_screen(on);
  menu_show_status_bar(window);
  // Back in a window, the platform puts it where and as large as it was.
  if (!on) set_target(window, window->windowed_width, window->windowed_height);
}

// Disk changes come first, since they alter the names and lamps compared below. The changes are
// gathered in one flag, so the status bar goes to the platform at most once here.
void menu_after_frame(MainWindow* window) {
  HostCore* core = window->core;
  const bool disk_changed = process_disk_event(&window->disks, core->machine);
  // A step back past a disk change would put a disk in the drive whose file the host no longer
  // keeps for it.
  if (disk_changed) {
    rewind_drop(core);
    run_ahead_drop(core);
  }
  bool changed = disk_changed;
  for (int d = 0; d < 2; ++d) {
    const std::string name = disk_drive_name(&window->disks, d);
    if (name != window->statbar.image_name[d]) {
      window->statbar.image_name[d] = name;
      changed = true;
    }
  }
  // Called on its own and not behind an "or" with changed, which would skip copying the lamps in a
  // frame where a name had changed.
  if (machine_status_changed(window)) changed = true;
  if (changed) core->platform->show_status_bar(window->statbar);
  // The recent images may have changed.
  if (disk_changed) core->platform->menu_changed();
  if (!window->disks.error.empty()) {
    const std::string text = window->disks.error;
    // Cleared before the box opens, so that one failure is told once.
    window->disks.error.clear();
    core->platform->error_box(text.c_str());
  }
}

namespace {

StateDiskPaths state_disks(const MainWindow* window) {
  StateDiskPaths paths;
  for (int d = 0; d < 2; ++d) paths.drive[d] = window->disks.file[d].path;
  return paths;
}

// A loaded state brings its own disks: their write-back goes to the files it names where those
// are safe to replace, and disk changes queued before the load would act on the old ones. Its
// clock is set to the host's time unless the settings keep the saved one.
void adopt_state_disks(MainWindow* window, const StateDiskPaths& paths, bool sync_clock = true) {
  if (sync_clock && window->settings->clock_sync_on_load) core_sync_clock(window->core);
  rewind_drop(window->core);
  run_ahead_drop(window->core);
  // The queue must be empty before the drives take over the state's disks, or an old insert would
  // replace one of them at the next frame.
  window->disks.events.clear();
  disk_drives_adopt_state(&window->disks, window->core->machine, paths.drive);
}

bool load_state(MainWindow* window, i32 slot, const std::filesystem::path& file, bool sync_clock = true);

void refuse_recording(MainWindow* window, const std::filesystem::path& file, const std::string& why) {
  window->core->platform->error_box((std::string(TEXT_RECORDING_REFUSED) + "\n" + path_to_utf8(file) + "\n" + why).c_str());
}

void stop_input_session(MainWindow* window) {
  HostCore* core = window->core;
  // Mode and file are copied before the stop, so that the messages below speak of the session that
  // was ended.
  const bool recording = core->input.mode == SessionMode::recording;
  const std::filesystem::path file = core->input.file;
  std::string error;
  if (!session_stop(core, error)) refuse_recording(window, file, error);
  else if (recording) menu_show_message(window, with_detail(TEXT_MESSAGE_RECORDING_SAVED, path_to_utf8(file.filename())));
}

// The recording starts from the machine as it is, whose state goes beside it.
void record_input(MainWindow* window, const std::filesystem::path& file) {
  HostCore* core = window->core;
  std::string error;
  if (!core->machine) return;
  // The output path is checked before the state is written, so a refused recording leaves no state
  // file behind.
  if (!file_check_output(file, FileKind::input_recording, program_files(core), error))
    return refuse_recording(window, file, error);
  const std::filesystem::path state = session_state_file(file);
  if (!core_save_state_file(core, state, state_disks(window))) return;
  InputFile saved;
  // The state is read back so that the checksum covers the bytes in the file, the same ones
  // replay_input will check.
  if (!file_read(state, FileKind::state, saved, error)) return refuse_recording(window, state, error);
  // A step back to before the start would leave the run being recorded.
  rewind_drop(core);
  session_record(core, file, crc32_of(saved.bytes));
  menu_show_message(window, with_detail(TEXT_MESSAGE_RECORDING_STARTED, path_to_utf8(file.filename())));
}

// The recording's state is loaded, with the clock it holds, and must give the machine the
// recording names.
void replay_input(MainWindow* window, const std::filesystem::path& file) {
  // What the files alone can show is checked before load_state, so a refusal up to that point
  // leaves the machine and a running session as they were.
  HostCore* core = window->core;
  if (!core->machine) return;
  InputFile read;
  std::string error;
  Recording recording;
  if (!file_read(file, FileKind::input_recording, read, error))
    return refuse_recording(window, file, error);
  if (!recording_parse(std::string_view(reinterpret_cast<const char*>(read.bytes.data()), read.bytes.size()),
                       path_to_utf8(file), recording, error))
    return refuse_recording(window, file, error);
  // One disk change anywhere refuses the whole recording at the start, rather than letting the
  // replay go astray at that frame.
  for (const RecordedInput& in : recording.inputs)
    if (in.kind == InputKind::insert || in.kind == InputKind::eject)
      return refuse_recording(window, file, "it changes a disk at frame " + std::to_string(in.frame) +
                                              ", which a replay does not do");
  const std::filesystem::path state = session_state_file(file);
  InputFile state_bytes;
  // When the recording names no state, the read is skipped and error stays empty, which picks the
  // "is not named" text.
  if (!recording.from_state || !file_read(state, FileKind::state, state_bytes, error))
    return refuse_recording(window, file, "its state " + path_to_utf8(state) + " " + (error.empty() ? "is not named" : error));
  if (crc32_of(state_bytes.bytes) != recording.state_checksum)
    return refuse_recording(window, file, "its state " + path_to_utf8(state) + " is not the one it was made from");
  // The saved clock is kept, because a program reading the host's time would not run as it did
  // when recorded.
  if (!load_state(window, 0, state, false)) return;
  Recording start = session_start_of(core);
  // The checksum was matched against the file above. It is copied so that the comparison of the
  // two starts does not trip over it.
  start.state_checksum = recording.state_checksum;
  // A mismatch found here comes after the load, so the machine stays in the recording's state;
  // undo_load can bring back the former one.
  if (error = recording_mismatch(recording, start, path_to_utf8(file)); !error.empty())
    return refuse_recording(window, file, error);
  session_replay(core, file, std::move(recording));
  menu_show_message(window, with_detail(TEXT_MESSAGE_REPLAY_STARTED, path_to_utf8(file.filename())));
}

// Slot 0: the file chosen. The changed disks in the drives are saved first, as the state's
// disks take their place.
// A state loaded ends an input recording or replay, whose run it breaks.
bool load_state(MainWindow* window, i32 slot, const std::filesystem::path& file, bool sync_clock) {
  HostCore* core = window->core;
  if (!core->machine) return false;
  stop_input_session(window);
  disk_drives_save_changes(&window->disks, core->machine);
  // Taken before the load overwrites the machine, but made the undo state only once the load has
  // succeeded. A failed load thus keeps the undo state of an earlier one.
  std::vector<u8> before = state_save_bytes(core->machine, state_disks(window));
  StateDiskPaths paths;
  // The load fills paths with the disks the state names, which adopt_state_disks then needs.
  if (!(slot ? core_load_state_slot(core, slot, &paths) : core_load_state_file(core, file, &paths))) return false;
  window->state_before_load = std::move(before);
  adopt_state_disks(window, paths, sync_clock);
  menu_show_message(window, slot ? with_detail(TEXT_MESSAGE_STATE_LOADED, std::to_string(slot))
                               : with_detail(TEXT_MESSAGE_STATE_LOADED_FILE, path_to_utf8(file.filename())));
  return true;
}

// A new formatted image, saved where the user says and put in the drive.
void new_blank_floppy(MainWindow* window, i32 drive) {
  HostCore* core = window->core;
  std::filesystem::path chosen;
  if (!core->platform->choose_new_disk_image(drive, "blank.xdf", &chosen)) return;
  const std::vector<u8> image = blank_2hd_image();
  std::string why;
  // The image is written before the change is queued, so on failure the drive keeps the disk it
  // has.
  if (!file_replace(chosen, FileKind::floppy_image, image.data(), image.size(), program_files(core), why)) {
    core->platform->error_box((std::string(TEXT_NEW_FLOPPY_FAILED) + "\n" + why).c_str());
    return;
  }
  queue_disk_change(&window->disks, drive, chosen);
}

// Once: the machine goes back to where the last load found it, with that moment's disks.
void undo_load(MainWindow* window) {
  HostCore* core = window->core;
  if (!core->machine || window->state_before_load.empty()) return;
  disk_drives_save_changes(&window->disks, core->machine);
  StateDiskPaths paths;
  const StateOutcome o = state_load_bytes(core->machine, window->state_before_load, &paths);
  // Cleared whether or not the load worked, so an undo can be neither repeated nor undone; the
  // next load_state fills it again.
  window->state_before_load.clear();
  if (o.result != StateResult::done) {
    core->platform->error_box(state_message(o).c_str());
    return;
  }
  adopt_state_disks(window, paths);
  menu_show_message(window, TEXT_MESSAGE_LOAD_UNDONE);
}

// As the settings' hard-disk page would: SASI unit 0 takes the image at the next reset.
void attach_recent_hard_disk(MainWindow* window, u32 n) {
  const std::vector<std::filesystem::path>& list = window->disks.recent[RECENT_HARD_DISKS];
  // A menu entry past the end of the list does nothing.
  if (n >= list.size()) return;
  // The change is made on a copy and handed to settings_commit, and the reset notice follows what
  // that reports as changed.
  Settings next = *window->settings;
  next.sasi[0] = path_to_utf8(list[n]);
  SettingsApplied applied;
  settings_commit(window, next, &applied);
  if (applied.changed[size_t(SettingItem::SasiDisks)])
    menu_show_message(window, with_detail(RESET_NOTICE, setting_item_name(SettingItem::SasiDisks)));
}

}  // namespace

void menu_command(MainWindow* window, u32 id) {
  HostCore* core = window->core;
  Settings* s = window->settings;
  HostPlatform* pf = core->platform;
  const MenuEntry* entry = menu_entry(id);
  // The recent-image commands skip the availability check; their places in the lists are checked
  // further down instead.
  const bool recent = (id >= CMD_RECENT_FDD0 && id < CMD_RECENT_FDD0 + RECENT_FILES) ||
                      (id >= CMD_RECENT_FDD1 && id < CMD_RECENT_FDD1 + RECENT_FILES) ||
                      (id >= CMD_RECENT_HDD && id < CMD_RECENT_HDD + RECENT_FILES);
  if (!recent && (!entry || !entry->available)) return;
  switch (id) {
    case CMD_RESET:
      // A reset ends a replay, but a recording goes on through it.
      if (core->input.mode == SessionMode::replaying) stop_input_session(window);
      core_reset(core);
      break;
    case CMD_RECORD_INPUT: {
      std::filesystem::path chosen;
      if (pf->choose_recording_file(true, &chosen)) record_input(window, chosen);
      break;
    }
    case CMD_STOP_RECORDING: stop_input_session(window); break;
    case CMD_REPLAY_INPUT: {
      std::filesystem::path chosen;
      if (pf->choose_recording_file(false, &chosen)) replay_input(window, chosen);
      break;
    }
    case CMD_INTERRUPT: core->interrupt_request = true; break;
    case CMD_PASTE: keyboard_type_text(&core->keyboard, pf->clipboard_text()); break;
    case CMD_EXIT: pf->destroy_window(); break;
    case CMD_SCREENSHOT:
      if (const std::filesystem::path shot = core_screenshot(core); !shot.empty())
        menu_show_message(window, with_detail(TEXT_MESSAGE_SCREENSHOT, path_to_utf8(shot.filename())));
      break;
    case CMD_OPEN_FDD0:
    case CMD_OPEN_FDD1: {
      const i32 drive = id == CMD_OPEN_FDD0 ? 0 : 1;
      std::filesystem::path chosen;
      if (pf->choose_disk_image(drive, &chosen)) queue_disk_change(&window->disks, drive, chosen);
      break;
    }
    case CMD_NEW_FDD0: new_blank_floppy(window, 0); break;
    case CMD_NEW_FDD1: new_blank_floppy(window, 1); break;
    case CMD_EJECT_FDD0: queue_disk_eject(&window->disks, 0); break;
    case CMD_EJECT_FDD1: queue_disk_eject(&window->disks, 1); break;
    case CMD_PROTECT_FDD0:
    case CMD_PROTECT_FDD1: {
      const i32 drive = id == CMD_PROTECT_FDD0 ? 0 : 1;
      // Protection that comes from a read-only file cannot be lifted here.
      if (!core->machine || window->disks.file[drive].read_only) break;
      fdd_set_write_protect(core->machine->fdd, drive, !fdd_write_protected(core->machine->fdd, drive));
      if (machine_status_changed(window)) pf->show_status_bar(window->statbar);
      break;
    }
    case CMD_SIZE_10: menu_select_size(window, 0); break;
    case CMD_SIZE_15: menu_select_size(window, 1); break;
    case CMD_SIZE_20: menu_select_size(window, 2); break;
    case CMD_SIZE_25: menu_select_size(window, 3); break;
    case CMD_ASPECT_3_2: set_aspect(window, 0); break;
    case CMD_ASPECT_4_3: set_aspect(window, 1); break;
    case CMD_ZOOM_IGNORE_CRTC: toggle(&s->zoom_ignore_crtc); break;
    case CMD_INTERP:
      toggle(&s->screen_interp);
      if (core->presenter) core->presenter->interp = s->screen_interp;
      break;
    case CMD_INTEGER_SCALE:
    case CMD_CRT_SHADER:
      // menu_init_state hands both settings to the presenter, so either command can share this
      // path.
      toggle(id == CMD_CRT_SHADER ? &s->crt_shader : &s->integer_scale);
      menu_init_state(window);
      break;
    case CMD_VSYNC:
      toggle(&s->hardware_vsync);
      // Without the display's vsync the timing paces the frames, so it starts afresh from now.
      if (!s->hardware_vsync) core_reset_timing(core);
      break;
    case CMD_FULL_SCREEN:
      // From the window's own state, which the command line may have set apart from the setting.
      s->full_screen = window->full_screen ? 0 : 1;
      menu_set_full_screen(window, s->full_screen != 0);
      break;
    case CMD_STATUS_BAR:
      toggle(window->full_screen ? &s->show_fs_stat : &s->show_statbar);
      menu_show_status_bar(window);
      // The window is fitted again so that the picture keeps its size with the bar there or gone.
      // Full screen has no window size to adjust.
      if (!window->full_screen) pf->fit_window(window->windowed_width, window->windowed_height);
      break;
    case CMD_CLOCK_10:
    case CMD_CLOCK_16:
    case CMD_CLOCK_24:
      // The index is the distance from CMD_CLOCK_10, so the three clock commands must stay
      // consecutive and in the order of the indices.
      s->cpu_clock_idx = i32(id - CMD_CLOCK_10);
      core_apply_cpu_clock(core);
      break;
    case CMD_NO_WAIT: fast_forward(window, !core->no_wait); break;
    case CMD_REWIND:
      s->rewind = !s->rewind;
      // With the setting off, rewind_key no longer knows the key and its release would go
      // unnoticed, so a rewind under way is ended here.
      if (!s->rewind) hold_rewind(window, false);
      break;
    case CMD_SLOW_MOTION:
      core->slow_motion = !core->slow_motion;
      core_apply_speed(core);
      menu_show_message(window, core->slow_motion ? TEXT_MESSAGE_SLOW : TEXT_MESSAGE_NORMAL_SPEED);
      break;
    case CMD_FAST_LIMIT_NONE:
    case CMD_FAST_LIMIT_NONE + 1:
    case CMD_FAST_LIMIT_NONE + 2:
    case CMD_FAST_LIMIT_NONE + 3:
      s->fast_forward_limit = i32(id - CMD_FAST_LIMIT_NONE);
      core_apply_speed(core);
      break;
    case CMD_PAUSE:
      set_paused(core, !core->paused);
      menu_show_message(window, core->paused ? TEXT_MESSAGE_PAUSED : TEXT_MESSAGE_RESUMED);
      break;
    case CMD_STEP:
      // A step makes sense in a pause only; running on drops the request.
      if (core->paused) core->step_request = true;
      break;
    case CMD_MOUSE: toggle_mouse(window); break;
    case CMD_SETTINGS: core->platform->settings_sheet(); break;
    case CMD_SAVE_FILE: {
      std::filesystem::path chosen;
      if (pf->choose_state_file(true, &chosen) && core_save_state_file(core, chosen, state_disks(window)))
        menu_show_message(window, with_detail(TEXT_MESSAGE_STATE_SAVED_FILE, path_to_utf8(chosen.filename())));
      break;
    }
    case CMD_LOAD_FILE: {
      std::filesystem::path chosen;
      if (pf->choose_state_file(false, &chosen)) load_state(window, 0, chosen);
      break;
    }
    case CMD_UNDO_LOAD: undo_load(window); break;
    default:
      if (id >= CMD_SAVE_SLOT_1 && id < CMD_SAVE_SLOT_1 + SAVE_SLOTS) {
        // Slots count from 1: CMD_SAVE_SLOT_1 + 2 is slot 3. Slot 0 is left free, as load_state
        // takes it to mean a chosen file.
        const i32 slot = i32(id - CMD_SAVE_SLOT_1) + 1;
        if (core_save_state_slot(core, slot, state_disks(window)))
          menu_show_message(window, with_detail(TEXT_MESSAGE_STATE_SAVED, std::to_string(slot)));
        break;
      }
      if (id >= CMD_LOAD_SLOT_1 && id < CMD_LOAD_SLOT_1 + SAVE_SLOTS) {
        load_state(window, i32(id - CMD_LOAD_SLOT_1) + 1, {});
        break;
      }
      // The range spans both drives' lists, and the id tells the drive and then the place in its
      // list. A place beyond the list's end is ignored.
      if (id >= CMD_RECENT_FDD0 && id < CMD_RECENT_FDD1 + RECENT_FILES) {
        const i32 drive = id >= CMD_RECENT_FDD1 ? 1 : 0;
        const u32 n = id - (drive ? CMD_RECENT_FDD1 : CMD_RECENT_FDD0);
        if (n < window->disks.recent[drive].size()) queue_disk_change(&window->disks, drive, window->disks.recent[drive][n]);
      }
      if (id >= CMD_RECENT_HDD && id < CMD_RECENT_HDD + RECENT_FILES) attach_recent_hard_disk(window, id - CMD_RECENT_HDD);
      break;
  }
  // Reached after each command that passed the check at the top, since ticks and available entries
  // may depend on what it did.
  pf->menu_changed();
}

// For loads that do not come through menu_command, which would refresh the menu itself. A failed
// load leaves the menu alone.
bool menu_load_state_file(MainWindow* window, const std::filesystem::path& file) {
  if (!load_state(window, 0, file)) return false;
  window->core->platform->menu_changed();
  return true;
}

void toggle_mouse(MainWindow* window) {
  MouseCapture& mouse = window->mouse;
  mouse.mouse_on = !mouse.mouse_on;
  HostPlatform* pf = window->core->platform;
  pf->capture_mouse(mouse.mouse_on);
  // Motion is measured from the centre, so the cursor must start there or the first move would
  // count the whole way from where it was.
  if (mouse.mouse_on) pf->move_cursor(MOUSE_CENTRE_X, MOUSE_CENTRE_Y);
  menu_show_message(window, mouse.mouse_on ? TEXT_MESSAGE_MOUSE_ON : TEXT_MESSAGE_MOUSE_OFF);
}

// A new message replaces the one showing and starts its time again; message_opacity turns the age
// in seconds into how strongly it shows.
void menu_show_message(MainWindow* window, std::string text) {
  window->message = std::move(text);
  window->message_since = window->core->platform->clock_ns();
}

// Full strength up to and including MESSAGE_SECONDS, then a straight fall to 0 over
// MESSAGE_FADE_SECONDS: halfway through the fade it is 0.5. The max keeps later times at 0.
f32 message_opacity(f64 seconds) {
  if (seconds < 0) return 0;
  if (seconds <= MESSAGE_SECONDS) return 1;
  return f32(std::max(0.0, 1 - (seconds - MESSAGE_SECONDS) / MESSAGE_FADE_SECONDS));
}

void mouse_captured_input(MainWindow* window, u32 w, i32 x, i32 y) {
  MouseCapture& mouse = window->mouse;
  const u32 buttons = (w & MOUSE_BUTTON_LEFT ? 1 : 0) | (w & MOUSE_BUTTON_RIGHT ? 2 : 0);
  const i32 dx = x - MOUSE_CENTRE_X, dy = y - MOUSE_CENTRE_Y;
  // The cursor goes back to the centre after each move, so it cannot run into the screen's edge.
  // An event at the centre itself moves nothing, so putting it back does not set off another
  // round.
  if (dx != 0 || dy != 0) window->core->platform->move_cursor(MOUSE_CENTRE_X, MOUSE_CENTRE_Y);
  Machine* m = window->core->machine;
  // Sent even without motion, as a press or release comes this way too: left is bit 0 and right
  // bit 1, so both held give 3. rem_x and rem_y live in MouseCapture and so last from one event to
  // the next.
  mouse_add_motion(m ? m->mouse : nullptr, mouse.rem_x, mouse.rem_y, dx, dy, buttons, window->settings->mouse_speed);
}
