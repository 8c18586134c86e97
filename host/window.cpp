#include "window.h"

#include <algorithm>

#include "core.h"
#include "host_platform.h"
#include "mouse_motion.h"
#include "paths.h"
#include "presenter.h"
#include "rewind.h"
#include "run_ahead.h"
#include "save_state.h"
#include "resources/texts.h"

namespace {

constexpr i32 SIZE_WIDTHS[] = {768, 1152, 1536, 1920};
constexpr i32 MENU_REVEAL_HEIGHT = 16;
constexpr u32 VK_SHIFT = 0x10;
constexpr u32 VK_ESCAPE = 0x1B;

void fast_forward(MainWindow* menu, bool on);

// A key the key map gives an X68000 key stays that key.
bool fast_forward_key(const MainWindow* menu, u32 slot) {
  const Settings* s = menu->settings;
  const i32 choice = s->fast_forward_key;
  return choice > 0 && choice < i32(std::size(FAST_FORWARD_KEY_SLOTS)) && FAST_FORWARD_KEY_SLOTS[choice] == slot &&
         !s->key_map[slot & (KEY_SLOTS - 1)];
}

// While rewind is on its key is never the X68000's, whatever the key map gives it.
bool rewind_key(const MainWindow* menu, u32 slot) {
  const Settings* s = menu->settings;
  const i32 choice = s->rewind_key;
  return s->rewind && choice > 0 && choice < i32(std::size(REWIND_KEY_SLOTS)) && REWIND_KEY_SLOTS[choice] == slot;
}

// The machine played backwards while the key is held, and the status bar says so meanwhile.
void hold_rewind(MainWindow* menu, bool held) {
  HostCore* core = menu->core;
  if (core->rewinding == held) return;
  core->rewinding = held;
  if (held) {
    menu->notice_before_rewind = menu->statbar.notice;
    menu->statbar.notice = TEXT_STATUS_REWINDING;
  } else {
    menu->statbar.notice = menu->notice_before_rewind;
  }
  menu_show_status_bar(menu);
}

void key_down(MainWindow* menu, u32 slot) {
  HostCore* core = menu->core;
  if (rewind_key(menu, slot)) return hold_rewind(menu, true);
  // Held for fast forward, and never the X68000's; its auto-repeat changes nothing.
  if (fast_forward_key(menu, slot)) {
    if (!menu->fast_forward_held && !core->no_wait) {
      menu->fast_forward_held = true;
      fast_forward(menu, true);
    }
    return;
  }
  if ((slot & 0xFF) == VK_SHIFT) menu->mouse.shift_down = true;
  if ((slot & 0xFF) == VK_ESCAPE && menu->mouse.shift_down && menu->mouse.mouse_on) {
    toggle_mouse(menu);
    return;
  }
  if ((slot & 0xFF) == VK_SPACE && core->paused) {
    menu_command(menu, CMD_STEP);
    return;
  }
  keyboard_key_down(&core->keyboard, slot);
  joystick_key(&core->joystick, slot, true);
}

void key_up(MainWindow* menu, u32 slot) {
  if (rewind_key(menu, slot)) return hold_rewind(menu, false);
  if (fast_forward_key(menu, slot)) {
    if (menu->fast_forward_held) fast_forward(menu, false);
    menu->fast_forward_held = false;
    return;
  }
  if ((slot & 0xFF) == VK_SHIFT) menu->mouse.shift_down = false;
  keyboard_key_up(&menu->core->keyboard, slot);
  joystick_key(&menu->core->joystick, slot, false);
}

void resize(MainWindow* menu, i32 width, i32 height) {
  Presenter* p = menu->core->presenter;
  if (!p || width == 0 || height == 0) return;
  if (width == p->client_width && height == p->client_height) return;
  p->client_width = width;
  p->client_height = height;
  presenter_layout_quad(p);
}

void set_target(MainWindow* menu, i32 width, i32 height) {
  Presenter* p = menu->core->presenter;
  if (!p || (p->target_width == width && p->target_height == height)) return;
  p->target_width = width;
  p->target_height = height;
  presenter_resize(p);
  presenter_layout_quad(p);
}

void set_aspect(MainWindow* menu, i32 aspect) {
  menu->settings->screen_aspect = aspect;
  Presenter* p = menu->core->presenter;
  if (p && p->aspect != aspect) {
    p->aspect = aspect;
    presenter_layout_quad(p);
  }
  menu_select_size(menu, menu->settings->screen_size);
}

void toggle(i32* setting) { *setting = *setting ? 0 : 1; }

std::string with_detail(const char* text, const std::string& detail) { return std::string(text) + "\t" + detail; }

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
void fast_forward(MainWindow* menu, bool on) {
  HostCore* core = menu->core;
  set_no_wait(core, on);
  const u32 times = fast_forward_times(menu->settings);
  if (!on) menu_show_message(menu, TEXT_MESSAGE_NORMAL_SPEED);
  else menu_show_message(menu, times ? with_detail(TEXT_MESSAGE_FAST, std::to_string(times) + "x") : TEXT_MESSAGE_FAST);
}

// The status bar's lamps and tabs follow the machine; true when anything shown changed.
bool machine_status_changed(MainWindow* menu) {
  const HostCore* core = menu->core;
  return core->machine &&
         statbar_update(&menu->statbar, core->machine, core->settings->sasi_connected != 0, core->hdd.write_failed);
}

void mouse_moved(MainWindow* menu, i32 y) {
  if (!menu->full_screen || !menu->settings->full_screen) return;
  const bool reveal = y < MENU_REVEAL_HEIGHT;
  if (reveal == menu->full_screen_menu) return;
  menu->full_screen_menu = reveal;
  menu->core->platform->show_menu_bar(reveal);
}

}  // namespace

void window_procedure(MainWindow* menu, const WindowMessage& msg) {
  HostCore* core = menu->core;
  switch (msg.kind) {
    case WindowMessageKind::Destroy: core_post_quit(core, 0); break;
    case WindowMessageKind::Close: core->platform->destroy_window(); break;
    case WindowMessageKind::Size: resize(menu, msg.x, msg.y); break;
    case WindowMessageKind::Activate:
      menu->active = msg.active;
      if (!msg.active) {
        release_all_keys(&core->keyboard);
        joystick_release_keys(&core->joystick);
        menu->mouse.shift_down = false;
        if (menu->mouse.mouse_on) toggle_mouse(menu);
        if (menu->fast_forward_held) fast_forward(menu, false);
        menu->fast_forward_held = false;
      }
      break;
    case WindowMessageKind::KeyDown: key_down(menu, msg.slot); break;
    case WindowMessageKind::KeyUp: key_up(menu, msg.slot); break;
    case WindowMessageKind::MouseMove:
      if (menu->mouse.mouse_on) mouse_captured_input(menu, msg.buttons, msg.x, msg.y);
      else mouse_moved(menu, msg.y);
      break;
    case WindowMessageKind::LeftButtonDown:
    case WindowMessageKind::LeftButtonUp:
    case WindowMessageKind::RightButtonDown:
    case WindowMessageKind::RightButtonUp:
      if (menu->mouse.mouse_on) mouse_captured_input(menu, msg.buttons, msg.x, msg.y);
      break;
    case WindowMessageKind::MiddleButtonDown: menu_command(menu, CMD_MOUSE); break;
    case WindowMessageKind::Command: menu_command(menu, msg.slot); break;
    case WindowMessageKind::DropFiles:
      if (msg.files) drop_disk_images(&menu->disks, *msg.files, msg.x, msg.y);
      break;
  }
}

void menu_init_state(MainWindow* menu) {
  Presenter* p = menu->core->presenter;
  if (!p) return;
  const Settings* s = menu->settings;
  p->interp = s->screen_interp != 0;
  if (p->integer_scale != (s->integer_scale != 0)) {
    p->integer_scale = s->integer_scale != 0;
    presenter_layout_quad(p);
  }
  menu->statbar.scheme = 0;
  menu_show_status_bar(menu);
  if (s->screen_aspect < 0 || s->screen_aspect > 2) return;
  if (s->screen_aspect != p->aspect) {
    p->aspect = s->screen_aspect;
    presenter_layout_quad(p);
  }
  menu_select_size(menu, s->screen_size);
}

void menu_select_size(MainWindow* menu, i32 index) {
  if (index < 0 || index > 3) return;
  Settings* s = menu->settings;
  s->screen_size = index;
  const i32 width = SIZE_WIDTHS[index];
  if (s->screen_aspect != 0 && s->screen_aspect != 1) return;
  const i32 height = s->screen_aspect == 0 ? width * 2 / 3 : width * 3 / 4;
  menu->windowed_width = width;
  menu->windowed_height = height;
  if (menu->full_screen) return;
  set_target(menu, width, height);
  menu->core->platform->fit_window(width, height);
}

void menu_show_status_bar(MainWindow* menu) {
  const Settings* s = menu->settings;
  menu->statbar.shown = menu->full_screen ? s->show_fs_stat != 0 : s->show_statbar != 0;
  menu->statbar.scheme = menu->full_screen ? 1 : 0;
  menu->core->platform->show_status_bar(menu->statbar);
}

void menu_set_full_screen(MainWindow* menu, bool on) {
  HostPlatform* pf = menu->core->platform;
  menu->full_screen = on;
  menu->full_screen_menu = false;
  pf->set_full_screen(on);
  menu_show_status_bar(menu);
  // Back in a window, the platform puts it where and as large as it was.
  if (!on) set_target(menu, menu->windowed_width, menu->windowed_height);
}

void menu_after_frame(MainWindow* menu) {
  HostCore* core = menu->core;
  const bool disk_changed = process_disk_event(&menu->disks, core->machine);
  // A step back past a disk change would put a disk in the drive whose file the host no longer
  // keeps for it.
  if (disk_changed) {
    rewind_drop(core);
    run_ahead_drop(core);
  }
  bool changed = disk_changed;
  for (int d = 0; d < 2; ++d) {
    const std::string name = disk_drive_name(&menu->disks, d);
    if (name != menu->statbar.image_name[d]) {
      menu->statbar.image_name[d] = name;
      changed = true;
    }
  }
  if (machine_status_changed(menu)) changed = true;
  if (changed) core->platform->show_status_bar(menu->statbar);
  // The recent images may have changed.
  if (disk_changed) core->platform->menu_changed();
  if (!menu->disks.error.empty()) {
    const std::string text = menu->disks.error;
    menu->disks.error.clear();
    core->platform->error_box(text.c_str());
  }
}

namespace {

StateDiskPaths state_disks(const MainWindow* menu) {
  StateDiskPaths paths;
  for (int d = 0; d < 2; ++d) paths.drive[d] = menu->disks.file[d].path;
  return paths;
}

// A loaded state brings its own disks: their write-back goes to the files it names where those
// are safe to replace, and disk changes queued before the load would act on the old ones. Its
// clock is set to the host's time unless the settings keep the saved one.
void adopt_state_disks(MainWindow* menu, const StateDiskPaths& paths) {
  if (menu->settings->clock_sync_on_load) core_sync_clock(menu->core);
  rewind_drop(menu->core);
  run_ahead_drop(menu->core);
  menu->disks.events.clear();
  disk_drives_adopt_state(&menu->disks, menu->core->machine, paths.drive);
}

// Slot 0: the file chosen. The changed disks in the drives are saved first, as the state's
// disks take their place.
bool load_state(MainWindow* menu, i32 slot, const std::filesystem::path& file) {
  HostCore* core = menu->core;
  if (!core->machine) return false;
  disk_drives_save_changes(&menu->disks, core->machine);
  StateDiskPaths paths;
  if (!(slot ? core_load_state_slot(core, slot, &paths) : core_load_state_file(core, file, &paths))) return false;
  adopt_state_disks(menu, paths);
  menu_show_message(menu, slot ? with_detail(TEXT_MESSAGE_STATE_LOADED, std::to_string(slot))
                               : with_detail(TEXT_MESSAGE_STATE_LOADED_FILE, path_to_utf8(file.filename())));
  return true;
}

}  // namespace

void menu_command(MainWindow* menu, u32 id) {
  HostCore* core = menu->core;
  Settings* s = menu->settings;
  HostPlatform* pf = core->platform;
  const MenuEntry* entry = menu_entry(id);
  const bool recent = (id >= CMD_RECENT_FDD0 && id < CMD_RECENT_FDD0 + RECENT_FILES) ||
                      (id >= CMD_RECENT_FDD1 && id < CMD_RECENT_FDD1 + RECENT_FILES);
  if (!recent && (!entry || !entry->available)) return;
  switch (id) {
    case CMD_RESET: core_reset(core); break;
    case CMD_INTERRUPT: core->interrupt_request = true; break;
    case CMD_PASTE: keyboard_type_text(&core->keyboard, pf->clipboard_text()); break;
    case CMD_EXIT: pf->destroy_window(); break;
    case CMD_SCREENSHOT:
      if (const std::filesystem::path shot = core_screenshot(core); !shot.empty())
        menu_show_message(menu, with_detail(TEXT_MESSAGE_SCREENSHOT, path_to_utf8(shot.filename())));
      break;
    case CMD_OPEN_FDD0:
    case CMD_OPEN_FDD1: {
      const i32 drive = id == CMD_OPEN_FDD0 ? 0 : 1;
      std::filesystem::path chosen;
      if (pf->choose_disk_image(drive, &chosen)) queue_disk_change(&menu->disks, drive, chosen);
      break;
    }
    case CMD_EJECT_FDD0: queue_disk_eject(&menu->disks, 0); break;
    case CMD_EJECT_FDD1: queue_disk_eject(&menu->disks, 1); break;
    case CMD_PROTECT_FDD0:
    case CMD_PROTECT_FDD1: {
      const i32 drive = id == CMD_PROTECT_FDD0 ? 0 : 1;
      if (!core->machine || menu->disks.file[drive].read_only) break;
      fdd_set_write_protect(core->machine->fdd, drive, !fdd_write_protected(core->machine->fdd, drive));
      if (machine_status_changed(menu)) pf->show_status_bar(menu->statbar);
      break;
    }
    case CMD_SIZE_10: menu_select_size(menu, 0); break;
    case CMD_SIZE_15: menu_select_size(menu, 1); break;
    case CMD_SIZE_20: menu_select_size(menu, 2); break;
    case CMD_SIZE_25: menu_select_size(menu, 3); break;
    case CMD_ASPECT_3_2: set_aspect(menu, 0); break;
    case CMD_ASPECT_4_3: set_aspect(menu, 1); break;
    case CMD_ZOOM_IGNORE_CRTC: toggle(&s->zoom_ignore_crtc); break;
    case CMD_INTERP:
      toggle(&s->screen_interp);
      if (core->presenter) core->presenter->interp = s->screen_interp;
      break;
    case CMD_INTEGER_SCALE:
      toggle(&s->integer_scale);
      menu_init_state(menu);
      break;
    case CMD_VSYNC:
      toggle(&s->hardware_vsync);
      if (!s->hardware_vsync) core_reset_timing(core);
      break;
    case CMD_FULL_SCREEN:
      // From the window's own state, which the command line may have set apart from the setting.
      s->full_screen = menu->full_screen ? 0 : 1;
      menu_set_full_screen(menu, s->full_screen != 0);
      break;
    case CMD_STATUS_BAR:
      toggle(menu->full_screen ? &s->show_fs_stat : &s->show_statbar);
      menu_show_status_bar(menu);
      if (!menu->full_screen) pf->fit_window(menu->windowed_width, menu->windowed_height);
      break;
    case CMD_CLOCK_10:
    case CMD_CLOCK_16:
    case CMD_CLOCK_24:
      s->cpu_clock_idx = i32(id - CMD_CLOCK_10);
      core_apply_cpu_clock(core);
      break;
    case CMD_NO_WAIT: fast_forward(menu, !core->no_wait); break;
    case CMD_REWIND:
      s->rewind = !s->rewind;
      if (!s->rewind) hold_rewind(menu, false);
      break;
    case CMD_SLOW_MOTION:
      core->slow_motion = !core->slow_motion;
      core_apply_speed(core);
      menu_show_message(menu, core->slow_motion ? TEXT_MESSAGE_SLOW : TEXT_MESSAGE_NORMAL_SPEED);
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
      menu_show_message(menu, core->paused ? TEXT_MESSAGE_PAUSED : TEXT_MESSAGE_RESUMED);
      break;
    case CMD_STEP:
      if (core->paused) core->step_request = true;
      break;
    case CMD_MOUSE: toggle_mouse(menu); break;
    case CMD_SETTINGS: core->platform->settings_sheet(); break;
    case CMD_SAVE_FILE: {
      std::filesystem::path chosen;
      if (pf->choose_state_file(true, &chosen) && core_save_state_file(core, chosen, state_disks(menu)))
        menu_show_message(menu, with_detail(TEXT_MESSAGE_STATE_SAVED_FILE, path_to_utf8(chosen.filename())));
      break;
    }
    case CMD_LOAD_FILE: {
      std::filesystem::path chosen;
      if (pf->choose_state_file(false, &chosen)) load_state(menu, 0, chosen);
      break;
    }
    default:
      if (id >= CMD_SAVE_SLOT_1 && id < CMD_SAVE_SLOT_1 + SAVE_SLOTS) {
        const i32 slot = i32(id - CMD_SAVE_SLOT_1) + 1;
        if (core_save_state_slot(core, slot, state_disks(menu)))
          menu_show_message(menu, with_detail(TEXT_MESSAGE_STATE_SAVED, std::to_string(slot)));
        break;
      }
      if (id >= CMD_LOAD_SLOT_1 && id < CMD_LOAD_SLOT_1 + SAVE_SLOTS) {
        load_state(menu, i32(id - CMD_LOAD_SLOT_1) + 1, {});
        break;
      }
      if (id >= CMD_RECENT_FDD0 && id < CMD_RECENT_FDD1 + RECENT_FILES) {
        const i32 drive = id >= CMD_RECENT_FDD1 ? 1 : 0;
        const u32 n = id - (drive ? CMD_RECENT_FDD1 : CMD_RECENT_FDD0);
        if (n < menu->disks.recent[drive].size()) queue_disk_change(&menu->disks, drive, menu->disks.recent[drive][n]);
      }
      break;
  }
  pf->menu_changed();
}

bool menu_load_state_file(MainWindow* menu, const std::filesystem::path& file) {
  if (!load_state(menu, 0, file)) return false;
  menu->core->platform->menu_changed();
  return true;
}

void toggle_mouse(MainWindow* menu) {
  MouseCapture& mouse = menu->mouse;
  mouse.mouse_on = !mouse.mouse_on;
  HostPlatform* pf = menu->core->platform;
  pf->capture_mouse(mouse.mouse_on);
  if (mouse.mouse_on) pf->move_cursor(MOUSE_CENTRE_X, MOUSE_CENTRE_Y);
  menu_show_message(menu, mouse.mouse_on ? TEXT_MESSAGE_MOUSE_ON : TEXT_MESSAGE_MOUSE_OFF);
}

void menu_show_message(MainWindow* menu, std::string text) {
  menu->message = std::move(text);
  menu->message_since = menu->core->platform->counter();
}

f32 message_opacity(f64 seconds) {
  if (seconds < 0) return 0;
  if (seconds <= MESSAGE_SECONDS) return 1;
  return f32(std::max(0.0, 1 - (seconds - MESSAGE_SECONDS) / MESSAGE_FADE_SECONDS));
}

void mouse_captured_input(MainWindow* menu, u32 w, i32 x, i32 y) {
  MouseCapture& mouse = menu->mouse;
  const u32 buttons = (w & MK_LBUTTON ? 1 : 0) | (w & MK_RBUTTON ? 2 : 0);
  const i32 dx = x - MOUSE_CENTRE_X, dy = y - MOUSE_CENTRE_Y;
  if (dx != 0 || dy != 0) menu->core->platform->move_cursor(MOUSE_CENTRE_X, MOUSE_CENTRE_Y);
  Machine* m = menu->core->machine;
  mouse_add_motion(m ? m->mouse : nullptr, mouse.rem_x, mouse.rem_y, dx, dy, buttons, menu->settings->mouse_speed);
}
