// Any text as the runner's mouse file, each change then applied to the mouse accumulators.

#include <string>
#include <string_view>
#include <vector>

#include "core/machine.h"
#include "mouse.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<MouseChange> changes;
  std::string error;
  if (!mouse_parse(text, "mouse.txt", changes, error)) {
    if (error.empty()) __builtin_trap();  // a refusal says why
    return 0;
  }
  // Only the accumulators are touched; the whole record is too big for the stack.
  static Machine machine;
  machine.mouse_dx = machine.mouse_dy = 0;
  machine.mouse_buttons = 0;
  for (size_t i = 0; i < changes.size(); ++i) {
    const MouseChange& c = changes[i];
    if (i > 0 && c.frame < changes[i - 1].frame) __builtin_trap();  // in frame order
    if ((c.press | c.release) > 3) __builtin_trap();                 // left and right only
    mouse_apply(&machine, c);
    if (machine.mouse_dx < -65535 || machine.mouse_dx > 65535 || machine.mouse_dy < -65535 ||
        machine.mouse_dy > 65535 || machine.mouse_buttons > 3)
      __builtin_trap();
  }
  return 0;
}
