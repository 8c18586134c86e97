// Any text as the runner's mouse file, each change then applied to the mouse accumulators.

#include <string>
#include <string_view>
#include <vector>

#include "core/mouse.h"
#include "mouse.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<MouseChange> changes;
  std::string error;
  if (!mouse_parse(text, "mouse.txt", changes, error)) {
    if (error.empty()) __builtin_trap();  // a refusal says why
    return 0;
  }
  Mouse mouse{};
  for (size_t i = 0; i < changes.size(); ++i) {
    const MouseChange& c = changes[i];
    if (i > 0 && c.frame < changes[i - 1].frame) __builtin_trap();  // in frame order
    if ((c.press | c.release) > 3) __builtin_trap();                 // left and right only
    mouse_apply(&mouse, c);
    if (mouse.dx < -MOUSE_LIMIT || mouse.dx > MOUSE_LIMIT || mouse.dy < -MOUSE_LIMIT || mouse.dy > MOUSE_LIMIT ||
        mouse.buttons > 3)
      __builtin_trap();
  }
  return 0;
}
