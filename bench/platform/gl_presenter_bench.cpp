// The OpenGL presenter drawing and presenting a frame, plain and with the CRT look, in a window of
// 1.0x (768 x 512) and of 2.0x: the CRT look's cost is the difference. Run it under an X server;
// under Xvfb that is Mesa's llvmpipe, the renderer of the window tests
// (xvfb-run -s "-screen 0 1920x1200x24" build/release/bin/gl_presenter_bench).
// The goal is less than 1 ms more a frame.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>

#include "core/framebuffer.h"
#include "platform/gl_presenter.h"

namespace {

void draw_frame(benchmark::State& state) {
  const bool crt = state.range(0) != 0;
  const i32 scale = i32(state.range(1));
  QWindow window;
  window.setSurfaceType(QSurface::OpenGLSurface);
  window.setFlags(Qt::FramelessWindowHint);
  window.resize(768 * scale, 512 * scale);
  window.show();
  while (!window.isExposed()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  std::unique_ptr<GlPresenterDevice> device = GlPresenterDevice::create(&window, false);
  if (!device) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  FrameBuffer* frame = frame_buffer_create(768);
  frame->width = 768;
  frame->height = 512;
  std::mt19937 rng(68000);
  for (i32 y = 0; y < 512; ++y)
    for (i32 x = 0; x < 768; ++x) reinterpret_cast<u32*>(frame->pixels + size_t(y) * frame->stride)[x] = rng() | 0xFF000000u;
  Presenter p{};
  presenter_init(&p, frame, device.get());
  p.aspect = 0;
  p.client_width = 768 * scale;
  p.client_height = 512 * scale;
  presenter_layout_quad(&p);
  presenter_set_crt(&p, crt);
  presenter_present(&p, false, p.rects, true);
  for (auto _ : state) device->draw(false, false, false);
  device.reset();
  frame_buffer_destroy(frame);
}

BENCHMARK(draw_frame)->ArgNames({"crt", "scale"})->ArgsProduct({{0, 1}, {1, 2}})->Unit(benchmark::kMillisecond);

}  // namespace

// The application outlives every benchmark and ends before Qt's own statics do.
int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "gl_presenter_bench: no X server (DISPLAY is not set)\n");
    return 1;
  }
  QGuiApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
