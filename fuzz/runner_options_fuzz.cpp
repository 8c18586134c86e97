// Any command line for the runner: the arguments are the input split at zero bytes.

#include <string>
#include <vector>

#include "options.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) args.emplace_back();
    else args.back().push_back(char(data[i]));
  }
  RunnerOptions options;
  std::string error;
  if (runner_parse_options(args, options, error)) {
    if (options.ram_mb < 2 || options.ram_mb > 12) __builtin_trap();
    if (!options.help) {
      for (const ScreenshotAt& shot : options.screenshots_at)
        if (shot.frame > options.frames) __builtin_trap();  // within the run
      for (const StateAt& state : options.states_at)
        if (state.frame > options.frames) __builtin_trap();
    }
  } else if (error.empty()) {
    __builtin_trap();  // a refusal says why
  }
  return 0;
}
