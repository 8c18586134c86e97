// Any text as the runner's key file and as typed text.

#include <string>
#include <string_view>
#include <vector>

#include "keys.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<KeyChange> changes;
  std::string error;
  if (keys_parse(text, "keys.txt", changes, error)) {
    for (size_t i = 1; i < changes.size(); ++i)
      if (changes[i].frame < changes[i - 1].frame) __builtin_trap();  // in frame order
  } else if (error.empty()) {
    __builtin_trap();  // a refusal says why
  }
  u32 frame = 0;
  changes.clear();
  keys_type(text, frame, changes, error);
  return 0;
}
