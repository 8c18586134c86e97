#include "window.h"

#include <algorithm>

#include "core.h"
#include "host_platform.h"
#include "presenter.h"

namespace {

constexpr u32 VK_SHIFT = 0x10;
constexpr u32 VK_ESCAPE = 0x1B;
constexpr i32 MOUSE_LIMIT = 65535;

void key_down(MainWindow* menu, u32 slot) {
  HostCore* core = menu->core;
  if ((slot & 0xFF) == VK_SHIFT) menu->mouse.shift_down = true;
  if ((slot & 0xFF) == VK_ESCAPE && menu->mouse.shift_down && menu->mouse.mouse_on) {
    toggle_mouse(menu);
    return;
  }
  if ((slot & 0xFF) == VK_SPACE && core->paused) {
    core->step_request = true;
    return;
  }
  keyboard_key_down(&core->keyboard, slot);
  joystick_key(&core->joystick, slot, true);
}

void key_up(MainWindow* menu, u32 slot) {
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
      }
      break;
    case WindowMessageKind::KeyDown: key_down(menu, msg.slot); break;
    case WindowMessageKind::KeyUp: key_up(menu, msg.slot); break;
    case WindowMessageKind::MouseMove:
    case WindowMessageKind::LeftButtonDown:
    case WindowMessageKind::LeftButtonUp:
    case WindowMessageKind::RightButtonDown:
    case WindowMessageKind::RightButtonUp:
      if (menu->mouse.mouse_on) mouse_captured_input(menu, msg.buttons, msg.x, msg.y);
      break;
    case WindowMessageKind::MiddleButtonDown: toggle_mouse(menu); break;
  }
}

void menu_init_state(MainWindow* menu) {
  Presenter* p = menu->core->presenter;
  if (!p) return;
  const Settings* s = menu->settings;
  p->interp = s->screen_interp != 0;
  if (s->screen_aspect >= 0 && s->screen_aspect <= 2 && s->screen_aspect != p->aspect) {
    p->aspect = s->screen_aspect;
    presenter_layout_quad(p);
  }
}

void toggle_mouse(MainWindow* menu) {
  MouseCapture& mouse = menu->mouse;
  mouse.mouse_on = !mouse.mouse_on;
  HostPlatform* pf = menu->core->platform;
  pf->capture_mouse(mouse.mouse_on);
  if (mouse.mouse_on) pf->move_cursor(MOUSE_CENTRE_X, MOUSE_CENTRE_Y);
}

void mouse_captured_input(MainWindow* menu, u32 w, i32 x, i32 y) {
  MouseCapture& mouse = menu->mouse;
  const u32 buttons = (w & MK_LBUTTON ? 1 : 0) | (w & MK_RBUTTON ? 2 : 0);
  const i32 dx = x - MOUSE_CENTRE_X, dy = y - MOUSE_CENTRE_Y;
  if (dx != 0 || dy != 0) menu->core->platform->move_cursor(MOUSE_CENTRE_X, MOUSE_CENTRE_Y);
  // In 64 bits any MOUSE_SPEED the settings file holds times any move stays exact.
  const i64 speed = menu->settings->mouse_speed;
  const i64 scaled_x = mouse.rem_x + dx * speed, scaled_y = mouse.rem_y + dy * speed;
  if (Machine* m = menu->core->machine) {
    const auto add = [](i32 counts, i64 more) { return i32(std::clamp<i64>(counts + more, -MOUSE_LIMIT, MOUSE_LIMIT)); };
    m->mouse_buttons = buttons;
    m->mouse_dx = add(m->mouse_dx, scaled_x / 100);
    m->mouse_dy = add(m->mouse_dy, scaled_y / 100);
  }
  mouse.rem_x = i32(scaled_x % 100);
  mouse.rem_y = i32(scaled_y % 100);
}
