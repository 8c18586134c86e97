#include "gl_presenter.h"

#include <QOpenGLPaintDevice>
#include <QPainter>
#include <algorithm>

#include "ui_text.h"

#include <QtGui/qguiapplication_platform.h>
#include <QtGui/qopenglcontext_platform.h>

#include <QGuiApplication>

namespace {

// OpenGL ES 2 headers do not define these two; init() uses them only with a desktop context.
constexpr GLenum CLAMP_TO_BORDER = 0x812D;
constexpr GLenum TEXTURE_BORDER_COLOR = 0x1004;

// The texture holds the FrameBuffer's bytes (blue, green, red, alpha) as RGBA, so the pixel
// shader swaps them back.
const char* const VERTEX_SHADER = R"(
attribute highp vec3 position;
attribute highp vec2 texcoord;
uniform highp mat4 projection;
varying highp vec2 uv;
void main() {
  gl_Position = projection * vec4(position, 1.0);
  uv = texcoord;
}
)";

// Alpha is forced to 1, so the picture's fourth byte cannot make the window translucent.
const char* const PIXEL_SHADER = R"(
uniform sampler2D picture;
varying highp vec2 uv;
void main() {
  gl_FragColor = vec4(texture2D(picture, uv).bgr, 1.0);
}
)";

// Every other line of the picture dimmed, and each column of three lit a little more in its own
// colour, as an aperture grille does; `lines_per_pixel` is the inverse of a picture line's height
// in window pixels. Steps, not branches: the software renderer runs them on many pixels at once.
const char* const CRT_PIXEL_SHADER = R"(
uniform sampler2D picture;
uniform highp float lines_per_pixel;
varying highp vec2 uv;
void main() {
  highp vec3 colour = texture2D(picture, uv).bgr;
  highp float scan = 1.0 - 0.4 * step(0.5, fract(gl_FragCoord.y * lines_per_pixel));
  highp float column = fract(gl_FragCoord.x * (1.0 / 3.0));
  highp vec3 lit = vec3(step(column, 1.0 / 3.0), step(1.0 / 3.0, column) * step(column, 2.0 / 3.0), step(2.0 / 3.0, column));
  gl_FragColor = vec4(colour * (scan * (vec3(0.85) + 0.15 * lit)), 1.0);
}
)";

// The virtual screen 0..768 x 0..512 onto clip space, y downwards; column-major.
const GLfloat PROJECTION[16] = {
    2.0f / VIRTUAL_WIDTH, 0, 0, 0, 0, -2.0f / VIRTUAL_HEIGHT, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1,
};

// The triangles share the edge between vertices 1 and 2, so the four vertices must come in zigzag
// order.
const GLushort QUAD_INDICES[6] = {0, 1, 2, 2, 1, 3};

}  // namespace

std::unique_ptr<GlPresenterDevice> GlPresenterDevice::create(QWindow* window, bool vsync) {
  // The constructor is private, out of reach of make_unique. After a failed init() the destructor
  // runs on a half-built device.
  std::unique_ptr<GlPresenterDevice> device(new GlPresenterDevice(window));
  if (!device->init(vsync)) return nullptr;
  return device;
}

GlPresenterDevice::~GlPresenterDevice() {
  if (!make_current()) return;
  if (texture_) gl_.glDeleteTextures(1, &texture_);
  vertices_.destroy();
  indices_.destroy();
  program_.removeAllShaders();
  crt_program_.removeAllShaders();
  context_.doneCurrent();
}

bool GlPresenterDevice::init(bool vsync) {
  context_.setFormat(window_->requestedFormat());
  if (!context_.create() || !make_current()) return false;
  swap_interval_ = context_.format().swapInterval();
  gl_.initializeOpenGLFunctions();
  if (!link_program(program_, PIXEL_SHADER)) return false;
  // Without the CRT look's shader the picture is still shown, only plain.
  crt_available_ = link_program(crt_program_, CRT_PIXEL_SHADER);
  if (crt_available_) crt_lines_per_pixel_ = crt_program_.uniformLocation("lines_per_pixel");
  program_.bind();

  if (!vertices_.create() || !vertices_.bind()) return false;
  vertices_.setUsagePattern(QOpenGLBuffer::DynamicDraw);
  vertices_.allocate(4 * sizeof(PresenterVertex));
  if (!indices_.create() || !indices_.bind()) return false;
  indices_.allocate(QUAD_INDICES, sizeof QUAD_INDICES);

  gl_.glGenTextures(1, &texture_);
  if (!texture_) return false;
  gl_.glBindTexture(GL_TEXTURE_2D, texture_);
  staging_.assign(size_t(TEXTURE_PITCH) * TEXTURE_HEIGHT, 0);
  gl_.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  gl_.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, TEXTURE_WIDTH, TEXTURE_HEIGHT, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   staging_.data());
  const bool border = !context_.isOpenGLES();
  gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, border ? CLAMP_TO_BORDER : GL_CLAMP_TO_EDGE);
  gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, border ? CLAMP_TO_BORDER : GL_CLAMP_TO_EDGE);
  if (border) {
    const GLfloat black[4] = {0, 0, 0, 1};
    gl_.glTexParameterfv(GL_TEXTURE_2D, TEXTURE_BORDER_COLOR, black);
  }
  set_swap_interval(vsync ? 1 : 0);
  return gl_.glGetError() == GL_NO_ERROR;
}

bool GlPresenterDevice::link_program(QOpenGLShaderProgram& program, const char* pixel_shader) {
  if (!program.addShaderFromSourceCode(QOpenGLShader::Vertex, VERTEX_SHADER) ||
      !program.addShaderFromSourceCode(QOpenGLShader::Fragment, pixel_shader)) {
    return false;
  }
  program.bindAttributeLocation("position", 0);
  program.bindAttributeLocation("texcoord", 1);
  if (!program.link() || !program.bind()) return false;
  program.setUniformValue("picture", 0);
  gl_.glUniformMatrix4fv(program.uniformLocation("projection"), 1, GL_FALSE, PROJECTION);
  return true;
}

bool GlPresenterDevice::make_current() { return window_->handle() && context_.makeCurrent(window_); }

// Qt fixes a window's swap interval when the window is made; changing it afterwards takes the
// window system's own call.
void GlPresenterDevice::set_swap_interval(int interval) {
  if (interval == swap_interval_) return;
  // Recorded before the attempt, so a missing function is not looked up again on each draw.
  swap_interval_ = interval;
#if QT_CONFIG(xcb_glx_plugin)
  if (context_.nativeInterface<QNativeInterface::QGLXContext>()) {
    using SwapExt = void (*)(void* display, unsigned long drawable, int interval);
    using SwapMesa = int (*)(unsigned interval);
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // The EXT function names its drawable and needs the X display; the MESA one acts on the
    // current context.
    if (auto ext = reinterpret_cast<SwapExt>(context_.getProcAddress("glXSwapIntervalEXT")); ext && x11)
      ext(x11->display(), static_cast<unsigned long>(window_->winId()), interval);
    else if (auto mesa = reinterpret_cast<SwapMesa>(context_.getProcAddress("glXSwapIntervalMESA")))
      mesa(unsigned(interval));
    return;
  }
#endif
#if QT_CONFIG(egl)
  if (auto* egl = context_.nativeInterface<QNativeInterface::QEGLContext>()) {
    using SwapEgl = unsigned (*)(void* display, int interval);
    if (auto swap = reinterpret_cast<SwapEgl>(context_.getProcAddress("eglSwapInterval")))
      swap(egl->display(), interval);
    return;
  }
#endif
  using SwapWgl = int (*)(int interval);
  if (auto swap = reinterpret_cast<SwapWgl>(context_.getProcAddress("wglSwapIntervalEXT"))) swap(interval);
}

u8* GlPresenterDevice::map_texture() { return staging_.data(); }

void GlPresenterDevice::unmap_texture(i32 rows) {
  // Rows 0 to rows - 1 are uploaded, so 256 moves half of a 512-row texture. More than
  // TEXTURE_HEIGHT would read past staging_.
  if (rows <= 0 || !make_current()) return;
  gl_.glBindTexture(GL_TEXTURE_2D, texture_);
  gl_.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, TEXTURE_WIDTH, rows, GL_RGBA, GL_UNSIGNED_BYTE, staging_.data());
}

void GlPresenterDevice::set_vertices(const PresenterVertex (&v)[4]) {
  if (!make_current()) return;
  vertices_.bind();
  vertices_.write(0, v, sizeof v);
}

void GlPresenterDevice::set_crt(bool on) { crt_ = on && crt_available_; }

// Only the strip's height is kept, because draw() asks the window for its size each time.
void GlPresenterDevice::resize(i32, i32, i32 status_height) { status_height_ = status_height; }

void GlPresenterDevice::set_message(const std::string& text, f32 opacity) {
  message_ = ui_text(text.c_str()).replace('\t', ' ');
  message_opacity_ = opacity;
}

void GlPresenterDevice::draw_message(int width, int height, qreal ratio) {
  gl_.glViewport(0, 0, width, height);
  QOpenGLPaintDevice device(QSize(width, height));
  device.setDevicePixelRatio(ratio);
  QPainter painter(&device);
  painter.setOpacity(message_opacity_);
  QFont font = painter.font();
  font.setPixelSize(16);
  painter.setFont(font);
  const QRect box(12, 12, painter.fontMetrics().horizontalAdvance(message_) + 20, painter.fontMetrics().height() + 10);
  painter.fillRect(box, QColor(0, 0, 0, 180));
  painter.setPen(Qt::white);
  painter.drawText(box, Qt::AlignCenter, message_);
}

// Drawn at the window's own size: the picture area above the status strip, which is what a
// back buffer of the target size stretched over the window shows.
// A picture the window still shows is not drawn again: a still screen costs no GPU work.
void GlPresenterDevice::draw(bool linear, bool vsync, bool same) {
  if (same && shown_) return;
  shown_ = false;
  if (!window_->isExposed() || !make_current()) return;
  set_swap_interval(vsync ? 1 : 0);
  const qreal ratio = window_->devicePixelRatio();
  const int width = int(window_->width() * ratio), height = int(window_->height() * ratio);
  const int status = int(status_height_ * ratio);
  // The message's painter leaves its own state behind.
  gl_.glDisable(GL_BLEND);
  gl_.glDisable(GL_SCISSOR_TEST);
  gl_.glDisable(GL_STENCIL_TEST);
  gl_.glDisable(GL_DEPTH_TEST);
  gl_.glViewport(0, 0, width, height);
  gl_.glClearColor(0, 0, 0, 1);
  gl_.glClear(GL_COLOR_BUFFER_BIT);
  gl_.glViewport(0, status, width, height - status);
  if (crt_) {
    crt_program_.bind();
    // A line of the picture is two rows of the virtual screen.
    crt_program_.setUniformValue(crt_lines_per_pixel_, GLfloat(VIRTUAL_HEIGHT / (2.0 * std::max(1, height - status))));
  } else {
    program_.bind();
  }
  gl_.glActiveTexture(GL_TEXTURE0);
  gl_.glBindTexture(GL_TEXTURE_2D, texture_);
  const int filter = linear ? GL_LINEAR : GL_NEAREST;
  if (filter != filter_) {
    filter_ = filter;
    gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  }
  vertices_.bind();
  indices_.bind();
  gl_.glEnableVertexAttribArray(0);
  gl_.glEnableVertexAttribArray(1);
  gl_.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(PresenterVertex), nullptr);
  gl_.glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(PresenterVertex),
                            reinterpret_cast<const void*>(offsetof(PresenterVertex, u)));
  gl_.glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
  if (message_opacity_ > 0 && !message_.isEmpty()) draw_message(width, height, ratio);
  context_.swapBuffers(window_);
  shown_ = true;
}
