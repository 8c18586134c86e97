// Any bytes as an input recording: refused with a reason, or read in frame order and written back
// to text that reads the same.

#include <string>
#include <string_view>

#include "host/recording.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Recording recording;
  std::string error;
  if (!recording_parse(text, "rec.txt", recording, error)) {
    if (error.empty()) __builtin_trap();  // a refusal says why
    return 0;
  }
  for (size_t i = 1; i < recording.inputs.size(); ++i)
    if (recording.inputs[i].frame < recording.inputs[i - 1].frame) __builtin_trap();  // in frame order
  const std::string written = recording_text(recording);
  Recording again;
  if (!recording_parse(written, "rec.txt", again, error) || recording_text(again) != written) __builtin_trap();
  return 0;
}
