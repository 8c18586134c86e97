/*
 * Turns a joystick script into line changes sorted by frame, and applies one change to a port's
 * byte. Parsing gathers into a local list through a callback that script_parse runs per action
 * line, so a refused script leaves the caller's list untouched.
 */
#include "joystick.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/ppi.h"
#include "keys.h"

namespace {

// Each mask is a single bit, so changing one line leaves the port's others as they were.
constexpr std::array<std::pair<std::string_view, u8>, 6> LINES{
    {{"up", 0x01}, {"down", 0x02}, {"left", 0x04}, {"right", 0x08}, {"a", 0x20}, {"b", 0x40}}};

bool rest_is_empty(std::string_view rest) { return script_trim(rest.substr(0, rest.find('#'))).empty(); }

}  // namespace

bool joystick_parse(std::string_view text, const std::string& file, std::vector<JoystickChange>& changes,
                    std::string& error) {
  std::vector<JoystickChange> parsed;
  const auto line = [&](u32 frame, std::string_view rest, std::string& why) {
    const std::string_view action = script_next_word(rest);
    if (action != "down" && action != "up") {
      why = "expected down or up, not \"" + std::string(action) + "\"";
      return;
    }
    const std::string_view port = script_next_word(rest);
    if (port != "1" && port != "2") {
      why = "the port is 1 or 2, not \"" + std::string(port) + "\"";
      return;
    }
    const std::string_view name = script_next_word(rest);
    const auto found = std::find_if(LINES.begin(), LINES.end(), [&](const auto& l) { return l.first == name; });
    if (found == LINES.end()) {
      why = "expected up, down, left, right, a or b, not \"" + std::string(name) + "\"";
      return;
    }
    if (!rest_is_empty(rest)) {
      why = "unexpected \"" + std::string(script_trim(rest)) + "\" at the end of the line";
      return;
    }
    parsed.push_back({frame, port == "1" ? 0u : 1u, found->second, action == "down"});
  };
  if (!script_parse(text, file, line, error)) return false;
  // Stable, so a down and an up of one line on the same frame keep their order in the file.
  std::stable_sort(parsed.begin(), parsed.end(),
                   [](const JoystickChange& a, const JoystickChange& b) { return a.frame < b.frame; });
  changes.insert(changes.end(), parsed.begin(), parsed.end());
  return true;
}

void joystick_apply(Ppi* ppi, const JoystickChange& c) {
  u8& port = ppi->joystick[c.port];
  // From 0xFF, pressing a (0x20) gives 0xDF, and releasing it gives 0xFF again.
  port = c.down ? u8(port & ~c.line) : u8(port | c.line);
}
