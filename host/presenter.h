#pragma once
// The picture in the window: the FrameBuffer copied into a 1024 x 512 texture and drawn as a quad
// placed inside a monitor-shaped area of the chosen aspect ratio. What is drawn where is decided
// here; the GPU work is the PresenterDevice's.

#include <string>

#include "core/types.h"

struct CrtcTiming;
struct FrameBuffer;

constexpr i32 TEXTURE_WIDTH = 1024;
constexpr i32 TEXTURE_HEIGHT = 512;
constexpr u32 TEXTURE_PITCH = TEXTURE_WIDTH * 4;
constexpr f32 VIRTUAL_WIDTH = 768;
constexpr f32 VIRTUAL_HEIGHT = 512;

struct PresenterRect {
  i32 left, top, right, bottom;
};

// The CRTC's view rectangle and the displayed area inside it, x in dots and y in picture lines.
struct PresenterRects {
  PresenterRect view;
  PresenterRect display;
};

static_assert(sizeof(PresenterRects) == 32);

// Position in the 768 x 512 virtual screen and texture coordinate.
struct PresenterVertex {
  f32 x, y, z;
  f32 u, v;
};

static_assert(sizeof(PresenterVertex) == 20);

// What the presenter asks of the GPU.
class PresenterDevice {
 public:
  virtual ~PresenterDevice() = default;
  // Texture memory to write rows into, TEXTURE_PITCH bytes apart; null skips this frame's upload.
  virtual u8* map_texture() = 0;
  // Ends the write: rows 0 .. rows-1 hold the new picture.
  virtual void unmap_texture(i32 rows) = 0;
  virtual void set_vertices(const PresenterVertex (&vertices)[4]) = 0;
  // Clears to black, draws the quad with nearest or linear sampling and presents; `same` says that
  // picture, quad and sampling are those of the last draw, which a window still showing it skips.
  virtual void draw(bool linear, bool vsync, bool same) = 0;
  // The picture area is `width` x `height` above a strip of `status_height` for the status bar.
  virtual void resize(i32 width, i32 height, i32 status_height) = 0;
  // A message drawn over the picture's top-left corner with this opacity (0: none), UTF-8; the
  // device shows each tab-separated part in the window's language, a space between them.
  virtual void set_message(const std::string& text, f32 opacity) = 0;
  // Scanlines and a shadow mask over the picture, for a device that can draw them.
  virtual void set_crt(bool) {}
};

struct Presenter {
  FrameBuffer* frame;
  i32 target_width, target_height;
  i32 client_width, client_height;
  PresenterRects rects;
  i32 status_height;
  i32 aspect;
  i32 interp;
  // Whole multiples of the 1.0x picture only, with black around.
  bool integer_scale;
  // The CRT look: scanlines and a shadow mask.
  bool crt;
  PresenterVertex vertices[4];
  PresenterDevice* device;
  // The last draw showed the picture of this FrameBuffer version, with this layout and sampling.
  u32 uploaded_version;
  i32 drawn_interp;
  bool drawn;
  // The on-screen message and its opacity, as last handed to the device.
  std::string message;
  f32 message_opacity;
};

// The creation values: 768 x 512 target and client, both rectangles (0, 0, 768, 512), the quad
// over the whole virtual screen.
void presenter_init(Presenter* p, FrameBuffer* frame, PresenterDevice* device);
// The quad for the client size, aspect and rectangles, handed to the device.
void presenter_layout_quad(Presenter* p);
void presenter_resize(Presenter* p);
// Draws one frame; with `upload` false the texture and quad keep the last frame's content. A
// picture the texture already holds is not uploaded again.
void presenter_present(Presenter* p, bool vsync, const PresenterRects& rects, bool upload);
// The message over the picture at `opacity`; a change is drawn with the next present.
void presenter_set_message(Presenter* p, const std::string& text, f32 opacity);
// The CRT look on or off; a change is drawn with the next present.
void presenter_set_crt(Presenter* p, bool on);
// Draws the last picture again in full, for a window that lost it while no frame runs.
void presenter_redraw(Presenter* p);

// The vertices of the layout, without a device.
void presenter_quad(const Presenter* p, PresenterVertex (&vertices)[4]);
// Copies the visible picture into texture rows TEXTURE_PITCH bytes apart, each followed by one
// black pixel and the picture by one black row, so linear filtering never reaches stale texels.
// Returns the number of texture rows written.
i32 presenter_copy_rows(const FrameBuffer* frame, u8* texture);
// The rectangles of the frame from the CRTC's timing, or the FrameBuffer's own size when the
// picture is to fill the area regardless of the CRTC (ZOOM_IGNORE_CRTC) or the timing gives no
// view area.
PresenterRects presenter_frame_rects(const CrtcTiming& timing, const FrameBuffer& frame, bool ignore_crtc);
