/*
 * Turns the FrameBuffer's picture into a texture upload, a quad and a draw on the device. In
 * presenter_present, changed rectangles rebuild the quad and a changed version copies the rows
 * before the draw. The drawn flag ties the functions together: changes to layout, message or look
 * clear it and a draw sets it, which tells the device when a draw would only repeat the last.
 */
#include "presenter.h"

#include <cmath>
#include <cstring>

#include "core/crtc.h"
#include "core/framebuffer.h"

// Leaves aspect and interp untouched, so the caller sets them.
void presenter_init(Presenter* p, FrameBuffer* frame, PresenterDevice* device) {
  p->frame = frame;
  p->device = device;
  p->target_width = p->client_width = 768;
  p->target_height = p->client_height = 512;
  p->rects = {{0, 0, 768, 512}, {0, 0, 768, 512}};
  p->status_height = 0;
  p->integer_scale = false;
  p->crt = false;
  p->message.clear();
  p->message_opacity = 0;
  p->vertices[0] = {0, 0, 0, 0, 0};
  // The picture fills 768 of the texture's 1024 columns, hence 0.75.
  p->vertices[1] = {768, 0, 0, 0.75f, 0};
  p->vertices[2] = {0, 512, 0, 0, 1};
  p->vertices[3] = {768, 512, 0, 0.75f, 1};
  p->uploaded_version = frame ? frame->version - 1 : 0;  // the texture holds no picture yet
  p->drawn_interp = 0;
  p->drawn = false;
}

void presenter_quad(const Presenter* p, PresenterVertex (&out)[4]) {
  const f32 W = f32(p->client_width), H = f32(p->client_height - p->status_height);
  f32 w = W, h = H;
  if (p->aspect == 0 || p->aspect == 1) {
    f32 h0, w0;
    if (p->aspect == 0) {
      h0 = W * 2 / 3;
      w0 = H * 3 * 0.5f;
    } else {
      h0 = W * 3 * 0.25f;
      w0 = H * 4 / 3;
    }
    // Fits the shape inside the area: 1000 x 600 at 4:3 gives w0 = 800 and h0 = 750, so the height
    // limits and the quad is 800 x 600.
    if (W < w0) {
      w = W;
      h = h0;
    } else if (H < h0) {
      w = w0;
      h = H;
    } else {
      w = w0;
      h = h0;
    }
    // The largest whole multiple of the 1.0x picture that fits; below 1.0x the fit as it is.
    if (p->integer_scale && w >= VIRTUAL_WIDTH) {
      const f32 times = std::floor(w / VIRTUAL_WIDTH);
      // The height must be scaled before w is overwritten: 1920 x 1440 gives times = 2, then 1536
      // x 1152.
      h = h * times * VIRTUAL_WIDTH / w;
      w = times * VIRTUAL_WIDTH;
    }
  }
  // From client pixels to virtual units: 800 of 1000 pixels become 614.4 of 768, with 76.8 left on
  // each side.
  const f32 fw = w * VIRTUAL_WIDTH / W, fh = h * VIRTUAL_HEIGHT / H;
  const f32 ax = (VIRTUAL_WIDTH - fw) * 0.5f, ay = (VIRTUAL_HEIGHT - fh) * 0.5f;
  const PresenterRect& view = p->rects.view;
  const PresenterRect& disp = p->rects.display;
  auto x = [&](i32 px) { return fw * f32(px - view.left) / f32(view.right - view.left) + ax; };
  auto y = [&](i32 q) { return fh * f32(q - view.top) / f32(view.bottom - view.top) + ay; };
  const f32 u = f32(disp.right - disp.left) / TEXTURE_WIDTH, v = f32(disp.bottom - disp.top) / TEXTURE_HEIGHT;
  out[0] = {x(disp.left), y(disp.top), 0, 0, 0};
  out[1] = {x(disp.right), y(disp.top), 0, u, 0};
  out[2] = {x(disp.left), y(disp.bottom), 0, 0, v};
  out[3] = {x(disp.right), y(disp.bottom), 0, u, v};
}

// presenter_present calls this only for changed rectangles; a new client size, aspect or
// integer_scale needs its own call.
void presenter_layout_quad(Presenter* p) {
  presenter_quad(p, p->vertices);
  p->device->set_vertices(p->vertices);
  p->drawn = false;
}

void presenter_resize(Presenter* p) {
  p->device->resize(p->target_width, p->target_height, p->status_height);
  p->drawn = false;
}

i32 presenter_copy_rows(const FrameBuffer* f, u8* texture) {
  const bool full = f->width >= TEXTURE_WIDTH;
  // The extra 4 bytes are the black pixel: 3076 for 768 dots.
  const size_t row_bytes = full ? TEXTURE_PITCH : size_t(f->width) * 4 + 4;
  for (i32 y = 0; y < f->height; ++y) {
    u8* dst = texture + size_t(y) * TEXTURE_PITCH;
    const u8* src = f->origin + size_t(y) * f->stride;
    if (full) {
      std::memcpy(dst, src, TEXTURE_PITCH);
    } else {
      std::memcpy(dst, src, size_t(f->width) * 4);
      std::memset(dst + size_t(f->width) * 4, 0, 4);
    }
  }
  // A picture of full texture height has no room for the black row.
  if (f->height >= TEXTURE_HEIGHT) return f->height;
  std::memset(texture + size_t(f->height) * TEXTURE_PITCH, 0, row_bytes);
  return f->height + 1;
}

void presenter_set_message(Presenter* p, const std::string& text, f32 opacity) {
  // While no message shows, a new text at zero opacity is ignored.
  if (opacity <= 0 && p->message_opacity <= 0) return;
  if (text == p->message && opacity == p->message_opacity) return;
  p->message = opacity > 0 ? text : std::string();
  p->message_opacity = opacity > 0 ? opacity : 0;
  p->device->set_message(p->message, p->message_opacity);
  p->drawn = false;
}

void presenter_set_crt(Presenter* p, bool on) {
  if (on == p->crt) return;
  p->crt = on;
  p->device->set_crt(on);
  p->drawn = false;
}

void presenter_redraw(Presenter* p) {
  p->device->draw(p->interp != 0, false, false);
  p->drawn = true;
  p->drawn_interp = p->interp;
}

void presenter_present(Presenter* p, bool vsync, const PresenterRects& rects, bool upload) {
  if (upload) {
    // Comparing bytes works because the struct is eight i32 without padding.
    if (std::memcmp(&rects, &p->rects, sizeof rects) != 0) {
      p->rects = rects;
      presenter_layout_quad(p);
    }
    if (p->frame->version != p->uploaded_version) {
      if (u8* texture = p->device->map_texture()) p->device->unmap_texture(presenter_copy_rows(p->frame, texture));
      p->uploaded_version = p->frame->version;
      p->drawn = false;
    }
  }
  // Sampling is compared here because changing interp does not clear drawn.
  p->device->draw(p->interp != 0, vsync, p->drawn && p->interp == p->drawn_interp);
  p->drawn = true;
  p->drawn_interp = p->interp;
}

PresenterRects presenter_frame_rects(const CrtcTiming& t, const FrameBuffer& f, bool ignore_crtc) {
  const PresenterRect whole = {0, 0, f.width, f.height};
  auto line = [&](i32 raster) { return (raster * 2) >> t.scan_mode; };
  const PresenterRects crtc = {
      {t.view_left, line(t.view_top), t.view_right, line(t.view_bottom)},
      {i32(t.hdisp_start), line(i32(t.vdisp_start)), i32(t.hdisp_end), line(i32(t.vdisp_end))}};
  // An empty view would make presenter_quad divide by zero.
  if (ignore_crtc || crtc.view.right <= crtc.view.left || crtc.view.bottom <= crtc.view.top) return {whole, whole};
  return crtc;
}
