/*
 * Turns a text script of mouse moves and button changes into a list sorted by frame, and applies
 * one such change to the emulated mouse. Parsing and applying share the same movement limit.
 */
#include "mouse.h"

#include <algorithm>
#include <charconv>

#include "core/machine.h"
#include "keys.h"

namespace {

bool parse_i32(std::string_view word, i32& value) {
  // from_chars takes a minus sign but no plus, so "+12" is cut to "12" first.
  if (!word.empty() && word.front() == '+') word.remove_prefix(1);
  auto [p, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  return !word.empty() && ec == std::errc() && p == word.data() + word.size() && value >= -MOUSE_LIMIT &&
         value <= MOUSE_LIMIT;
}

// What follows a # is a comment, so "  # note" counts as empty.
bool rest_is_empty(std::string_view rest) { return script_trim(rest.substr(0, rest.find('#'))).empty(); }

}  // namespace

bool mouse_parse(std::string_view text, const std::string& file, std::vector<MouseChange>& changes, std::string& error) {
  // Collected apart, so a bad line leaves the caller's list untouched.
  std::vector<MouseChange> parsed;
  const auto line = [&](u32 frame, std::string_view rest, std::string& why) {
    const std::string_view action = script_next_word(rest);
    MouseChange change{frame, 0, 0, 0, 0};
    if (action == "move") {
      const std::string_view x = script_next_word(rest), y = script_next_word(rest);
      if (!parse_i32(x, change.dx) || !parse_i32(y, change.dy)) {
        why = "move needs two whole numbers of counts within ±65535, not \"" + std::string(x) + " " +
              std::string(y) + "\"";
        return;
      }
    } else if (action == "down" || action == "up") {
      const std::string_view button = script_next_word(rest);
      const u32 bit = button == "left" ? 1 : button == "right" ? 2 : 0;
      if (!bit) {
        why = std::string(action) + " needs left or right, not \"" + std::string(button) + "\"";
        return;
      }
      (action == "down" ? change.press : change.release) = bit;
    } else {
      why = "expected move, down or up, not \"" + std::string(action) + "\"";
      return;
    }
    if (!rest_is_empty(rest)) {
      why = "unexpected \"" + std::string(script_trim(rest)) + "\" at the end of the line";
      return;
    }
    parsed.push_back(change);
  };
  if (!script_parse(text, file, line, error)) return false;
  // Stable, so changes of one frame keep their order in the file: a down and then an up in frame 5
  // must not swap. Entries already in changes are not re-sorted.
  std::stable_sort(parsed.begin(), parsed.end(),
                   [](const MouseChange& a, const MouseChange& b) { return a.frame < b.frame; });
  changes.insert(changes.end(), parsed.begin(), parsed.end());
  return true;
}

void mouse_apply(Mouse* mouse, const MouseChange& c) {
  // Moves add up until the limit: 65000 plus 1000 stays at 65535.
  mouse->dx = std::clamp(mouse->dx + c.dx, -MOUSE_LIMIT, MOUSE_LIMIT);
  mouse->dy = std::clamp(mouse->dy + c.dy, -MOUSE_LIMIT, MOUSE_LIMIT);
  // A bit in both masks ends up released.
  mouse->buttons = (mouse->buttons | c.press) & ~c.release;
}
