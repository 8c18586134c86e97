// Any text as the settings file: read with every value checked, written back, read again, and the
// second reading must give the same settings as the first.

#include <cstring>
#include <memory>
#include <string_view>

#include "host/profile.h"
#include "host/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
  Profile profile;
  profile.parse(std::string_view(reinterpret_cast<const char*>(data), size));
  auto first = std::make_unique<Settings>();
  settings_defaults(first.get());
  settings_read(first.get(), profile);
  settings_write(first.get(), &profile);

  std::string text;
  for (const std::string& line : profile.lines()) text.append(line).append("\r\n");
  Profile again;
  again.parse(text);
  auto second = std::make_unique<Settings>();
  settings_defaults(second.get());
  std::vector<std::string> problems;
  settings_read(second.get(), again, &problems);
  if (!problems.empty()) __builtin_trap();  // what was written is read back without complaint
  Profile rewritten;
  settings_write(second.get(), &rewritten);
  Profile expected;
  settings_write(first.get(), &expected);
  if (rewritten.lines() != expected.lines()) __builtin_trap();
  if (std::memcmp(first->key_map, second->key_map, sizeof first->key_map) != 0) __builtin_trap();
  return 0;
}
