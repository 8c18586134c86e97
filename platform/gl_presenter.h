#pragma once
// The presenter's GPU work on OpenGL through Qt: a 1024 x 512 texture, one textured quad drawn
// plain or with the CRT look, and presentation with or without the display's vertical sync.

#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QWindow>
#include <memory>
#include <vector>

#include "host/presenter.h"

class GlPresenterDevice : public PresenterDevice {
 public:
  // Null when no context, shader, buffer or texture can be made for the window.
  static std::unique_ptr<GlPresenterDevice> create(QWindow* window, bool vsync);
  ~GlPresenterDevice() override;

  u8* map_texture() override;
  void unmap_texture(i32 rows) override;
  void set_vertices(const PresenterVertex (&vertices)[4]) override;
  void draw(bool linear, bool vsync, bool same) override;
  void resize(i32 width, i32 height, i32 status_height) override;
  void set_message(const std::string& text, f32 opacity) override;
  void set_crt(bool on) override;
  // The window lost what it showed (uncovered, mapped again): the next draw is made in full.
  void forget_shown() { shown_ = false; }

 private:
  explicit GlPresenterDevice(QWindow* window) : window_(window) {}
  bool init(bool vsync);
  // The picture's shaders with `pixel_shader`, its uniforms set; left bound.
  bool link_program(QOpenGLShaderProgram& program, const char* pixel_shader);
  bool make_current();
  void set_swap_interval(int interval);
  // The on-screen message over the picture just drawn, `width` x `height` device pixels.
  void draw_message(int width, int height, qreal ratio);

  QWindow* window_;
  QOpenGLContext context_;
  QOpenGLFunctions gl_;
  QOpenGLShaderProgram program_;
  QOpenGLShaderProgram crt_program_;
  bool crt_available_ = false;
  bool crt_ = false;
  int crt_lines_per_pixel_ = -1;
  QOpenGLBuffer vertices_{QOpenGLBuffer::VertexBuffer};
  QOpenGLBuffer indices_{QOpenGLBuffer::IndexBuffer};
  GLuint texture_ = 0;
  std::vector<u8> staging_;
  int swap_interval_ = 1;
  int filter_ = -1;
  i32 status_height_ = 0;
  // The window shows the last draw.
  bool shown_ = false;
  QString message_;
  f32 message_opacity_ = 0;
};
