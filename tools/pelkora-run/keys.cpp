/*
 * Reads frame scripts and turns key names and typed text into X68000 key bytes, each tied to a
 * frame. script_parse handles line splitting, comments and frame numbers, and passes the rest of a
 * line to a callback; the joystick parser uses it too. For key files that callback sends text to
 * keys_type and single names through key_code.
 */
#include "keys.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "core/machine.h"
#include "host/text_words.h"
#include "host/typing.h"

namespace {

constexpr u8 SHIFT = TYPING_SHIFT;
constexpr u8 RELEASE = TYPING_RELEASE;

}  // namespace

std::string_view script_trim(std::string_view s) { return text_trim(s); }

std::string_view script_next_word(std::string_view& s) { return text_next_word(s); }

// Stops at the first refused line, but what the callback did for earlier lines stands, so
// callbacks should collect into a list of their own.
bool script_parse(std::string_view text, const std::string& file, const ScriptLine& line, std::string& error) {
  int line_number = 0;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view rest = script_trim(text.substr(0, end));
    // The last line may lack a newline: for a text of 6 bytes `end` is 6, and removing 7 would run
    // past the end.
    text.remove_prefix(std::min(end + 1, text.size()));
    // Counted before the skip below, so blank and comment lines keep the number in messages true
    // to the file.
    ++line_number;
    if (rest.empty() || rest.front() == '#') continue;
    std::string why;
    const std::string_view frame_word = script_next_word(rest);
    u32 frame = 0;
    auto [p, ec] = std::from_chars(frame_word.data(), frame_word.data() + frame_word.size(), frame);
    // The whole word must be a number that fits u32, so "12x", "-1" and 4294967296 are refused.
    if (ec != std::errc() || p != frame_word.data() + frame_word.size())
      why = "a line starts with a frame number, not \"" + std::string(frame_word) + "\"";
    else line(frame, rest, why);
    if (!why.empty()) {
      error = file + ":" + std::to_string(line_number) + ": " + why;
      return false;
    }
  }
  return true;
}

int key_code(std::string_view name) {
  const auto same = [](std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::toupper(u8(x)) == std::toupper(u8(y));
           });
  };
  for (const TypingKey& k : typing_keys())
    if (same(name, k.name)) return k.code;
  if (name.size() > 2 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X')) {
    unsigned code = 0;
    const char* end = name.data() + name.size();
    auto [p, ec] = std::from_chars(name.data() + 2, end, code, 16);
    // Bit 7 marks a release, so a code has to fit the lower seven bits: "0x1E" gives 30, while
    // "0x80" falls through to -1.
    if (ec == std::errc() && p == end && code >= 1 && code <= 0x7F) return int(code);
  }
  return -1;
}

bool keys_type(std::string_view text, u32& frame, std::vector<KeyChange>& changes, std::string& error) {
  for (size_t i = 0; i < text.size();) {
    const size_t at = i;
    bool shift = false;
    const TypingKey* key = typing_key(utf8_next(text, i), &shift);
    if (!key) {
      error = "cannot type \"" + std::string(text.substr(at, i - at)) + "\" on the X68000 keyboard";
      return false;
    }
    // One change per frame, so that each reaches the X68000 before the next and SHIFT is down
    // before the key it modifies.
    if (shift) changes.push_back({frame++, SHIFT});
    // A shifted character starting at frame 10 uses frames 10 to 13 and the next starts at 14; an
    // unshifted one uses two frames.
    changes.push_back({frame++, key->code});
    changes.push_back({frame++, u8(key->code | RELEASE)});
    if (shift) changes.push_back({frame++, SHIFT | RELEASE});
  }
  return true;
}

bool keys_parse(std::string_view text, const std::string& file, std::vector<KeyChange>& changes, std::string& error) {
  std::vector<KeyChange> parsed;
  const auto line = [&](u32 frame, std::string_view rest, std::string& why) {
    const std::string_view action = script_next_word(rest);
    if (action == "type") {
      // No comment is cut off here, so a # is typed like other text.
      const std::string_view typed = script_trim(rest);
      if (typed.empty()) why = "type needs a text";
      else keys_type(typed, frame, parsed, why);
      return;
    }
    if (action != "down" && action != "up") {
      why = "expected down, up or type, not \"" + std::string(action) + "\"";
      return;
    }
    const std::string_view name = script_next_word(rest);
    const size_t comment = rest.find('#');
    // The result may be -1, so it becomes a byte only in the last branch below. There "up 0x1E"
    // gives 0x9E.
    const int code = key_code(name);
    if (name.empty()) why = std::string(action) + " needs a key";
    else if (!script_trim(rest.substr(0, comment)).empty())
      why = "unexpected \"" + std::string(script_trim(rest)) + "\" after the key";
    else if (code < 0) why = "no X68000 key is called \"" + std::string(name) + "\"";
    else parsed.push_back({frame, u8(code | (action == "up" ? RELEASE : 0))});
  };
  if (!script_parse(text, file, line, error)) return false;
  // Typed text runs on past its line's frame, so a later line can fall in its midst and has to be
  // sorted in.
  std::stable_sort(parsed.begin(), parsed.end(),
                   [](const KeyChange& a, const KeyChange& b) { return a.frame < b.frame; });
  changes.insert(changes.end(), parsed.begin(), parsed.end());
  return true;
}
