/*
 * Turns typed text and key scripts into a list of key bytes, each tied to a frame. A single key
 * table serves both directions of lookup: by name for down and up actions, by character for
 * typing. script_parse splits a script into lines, reads the frame number and hands the rest to a
 * callback; the one in keys_parse gathers changes in a local list, which is sorted and appended
 * only after the whole script has parsed.
 */
#include "keys.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "core/machine.h"

namespace {

// The X68000 keyboard: name, key code, and the characters the key types without and with SHIFT.
struct Key {
  const char* name;
  u8 code;
  // 0 in `plain` or `shifted` means the key types no character that way.
  char32_t plain;
  char32_t shifted;
};

// The keypad keys have no characters here, so typed digits and signs use the main keys; a script
// reaches the keypad by name, such as KP5.
constexpr Key KEYS[] = {
    {"ESC", 0x01, 0, 0},       {"1", 0x02, U'1', U'!'},   {"2", 0x03, U'2', U'"'},  {"3", 0x04, U'3', U'#'},
    {"4", 0x05, U'4', U'$'},   {"5", 0x06, U'5', U'%'},   {"6", 0x07, U'6', U'&'},  {"7", 0x08, U'7', U'\''},
    {"8", 0x09, U'8', U'('},   {"9", 0x0A, U'9', U')'},   {"0", 0x0B, U'0', 0},     {"-", 0x0C, U'-', U'='},
    {"^", 0x0D, U'^', U'~'},   {"YEN", 0x0E, U'¥', U'|'}, {"BS", 0x0F, U'\b', 0},   {"TAB", 0x10, U'\t', 0},
    {"Q", 0x11, U'q', U'Q'},   {"W", 0x12, U'w', U'W'},   {"E", 0x13, U'e', U'E'},  {"R", 0x14, U'r', U'R'},
    {"T", 0x15, U't', U'T'},   {"Y", 0x16, U'y', U'Y'},   {"U", 0x17, U'u', U'U'},  {"I", 0x18, U'i', U'I'},
    {"O", 0x19, U'o', U'O'},   {"P", 0x1A, U'p', U'P'},   {"@", 0x1B, U'@', U'`'},  {"[", 0x1C, U'[', U'{'},
    {"ENTER", 0x1D, U'\n', 0}, {"A", 0x1E, U'a', U'A'},   {"S", 0x1F, U's', U'S'},  {"D", 0x20, U'd', U'D'},
    {"F", 0x21, U'f', U'F'},   {"G", 0x22, U'g', U'G'},   {"H", 0x23, U'h', U'H'},  {"J", 0x24, U'j', U'J'},
    {"K", 0x25, U'k', U'K'},   {"L", 0x26, U'l', U'L'},   {";", 0x27, U';', U'+'},  {":", 0x28, U':', U'*'},
    {"]", 0x29, U']', U'}'},   {"Z", 0x2A, U'z', U'Z'},   {"X", 0x2B, U'x', U'X'},  {"C", 0x2C, U'c', U'C'},
    {"V", 0x2D, U'v', U'V'},   {"B", 0x2E, U'b', U'B'},   {"N", 0x2F, U'n', U'N'},  {"M", 0x30, U'm', U'M'},
    {",", 0x31, U',', U'<'},   {".", 0x32, U'.', U'>'},   {"/", 0x33, U'/', U'?'},  {"_", 0x34, U'_', 0},
    {"SPACE", 0x35, U' ', 0},  {"HOME", 0x36, 0, 0},      {"DEL", 0x37, 0, 0},      {"ROLLUP", 0x38, 0, 0},
    {"ROLLDOWN", 0x39, 0, 0},  {"UNDO", 0x3A, 0, 0},      {"LEFT", 0x3B, 0, 0},     {"UP", 0x3C, 0, 0},
    {"RIGHT", 0x3D, 0, 0},     {"DOWN", 0x3E, 0, 0},      {"CLR", 0x3F, 0, 0},      {"KP/", 0x40, 0, 0},
    {"KP*", 0x41, 0, 0},       {"KP-", 0x42, 0, 0},       {"KP7", 0x43, 0, 0},      {"KP8", 0x44, 0, 0},
    {"KP9", 0x45, 0, 0},       {"KP+", 0x46, 0, 0},       {"KP4", 0x47, 0, 0},      {"KP5", 0x48, 0, 0},
    {"KP6", 0x49, 0, 0},       {"KP=", 0x4A, 0, 0},       {"KP1", 0x4B, 0, 0},      {"KP2", 0x4C, 0, 0},
    {"KP3", 0x4D, 0, 0},       {"KPENTER", 0x4E, 0, 0},   {"KP0", 0x4F, 0, 0},      {"KP,", 0x50, 0, 0},
    {"KP.", 0x51, 0, 0},       {"KIGOU", 0x52, 0, 0},     {"TOUROKU", 0x53, 0, 0},  {"HELP", 0x54, 0, 0},
    {"XF1", 0x55, 0, 0},       {"XF2", 0x56, 0, 0},       {"XF3", 0x57, 0, 0},      {"XF4", 0x58, 0, 0},
    {"XF5", 0x59, 0, 0},       {"KANA", 0x5A, 0, 0},      {"ROMAJI", 0x5B, 0, 0},   {"CODE", 0x5C, 0, 0},
    {"CAPS", 0x5D, 0, 0},      {"INS", 0x5E, 0, 0},       {"HIRAGANA", 0x5F, 0, 0}, {"ZENKAKU", 0x60, 0, 0},
    {"BREAK", 0x61, 0, 0},     {"COPY", 0x62, 0, 0},      {"F1", 0x63, 0, 0},       {"F2", 0x64, 0, 0},
    {"F3", 0x65, 0, 0},        {"F4", 0x66, 0, 0},        {"F5", 0x67, 0, 0},       {"F6", 0x68, 0, 0},
    {"F7", 0x69, 0, 0},        {"F8", 0x6A, 0, 0},        {"F9", 0x6B, 0, 0},       {"F10", 0x6C, 0, 0},
    {"SHIFT", 0x70, 0, 0},     {"CTRL", 0x71, 0, 0},      {"OPT1", 0x72, 0, 0},     {"OPT2", 0x73, 0, 0},
};

constexpr u8 SHIFT = 0x70;
constexpr u8 RELEASE = 0x80;

// Decodes one UTF-8 character at `i`; 0xFFFFFFFF for a malformed sequence.
char32_t next_char(std::string_view s, size_t& i) {
  const auto byte = [&](size_t k) { return u8(s[k]); };
  const u8 lead = byte(i);
  // The lead byte's top bits give the length: 110 for two bytes, 1110 for three, 11110 for four. A
  // stray continuation byte gives 0. The caller must pass an `i` inside the text.
  const int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
  if (length == 0 || i + length > s.size()) {
    // Moving on by one byte even on failure gives keys_type a non-empty piece to quote in its
    // message.
    ++i;
    return 0xFFFFFFFF;
  }
  // The mask drops the length bits. For the yen sign, bytes C2 A5, the lead leaves 2, and 2 << 6 |
  // 0x25 gives 0xA5.
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (int k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return 0xFFFFFFFF;
    }
    c = c << 6 | (byte(i + k) & 0x3F);
  }
  i += length;
  return c;
}

}  // namespace

// Removing '\r' as well lets scripts with CRLF line ends parse. The result is a view into the
// caller's text, so that text must outlive it.
std::string_view script_trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string_view script_next_word(std::string_view& s) {
  s = script_trim(s);
  // find_first_of returns npos when no blank follows, and min turns that into the end of the text.
  // An empty result means no word was left.
  const size_t end = std::min(s.find_first_of(" \t"), s.size());
  const std::string_view word = s.substr(0, end);
  s.remove_prefix(end);
  return word;
}

bool script_parse(std::string_view text, const std::string& file, const ScriptLine& line, std::string& error) {
  int line_number = 0;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view rest = script_trim(text.substr(0, end));
    // The last line may lack a newline; without min, end + 1 would then pass the end of the view,
    // which remove_prefix does not allow.
    text.remove_prefix(std::min(end + 1, text.size()));
    // Counted before blank and comment lines are skipped, so that messages give the line's place
    // in the file.
    ++line_number;
    if (rest.empty() || rest.front() == '#') continue;
    std::string why;
    const std::string_view frame_word = script_next_word(rest);
    u32 frame = 0;
    auto [p, ec] = std::from_chars(frame_word.data(), frame_word.data() + frame_word.size(), frame);
    // Checking `p` refuses a number with a tail, such as "12a"; `ec` refuses an empty word, a sign
    // or a value too large for u32.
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

// Ignores case and tries names before hex codes, so "1" is the key with code 0x02, not code 1.
int key_code(std::string_view name) {
  const auto same = [](std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::toupper(u8(x)) == std::toupper(u8(y));
           });
  };
  for (const Key& k : KEYS)
    if (same(name, k.name)) return k.code;
  if (name.size() > 2 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X')) {
    unsigned code = 0;
    const char* end = name.data() + name.size();
    auto [p, ec] = std::from_chars(name.data() + 2, end, code, 16);
    // The range leaves bit 7 free for the release flag. "0x1E" gives 30, the code of A.
    if (ec == std::errc() && p == end && code >= 1 && code <= 0x7F) return int(code);
  }
  return -1;
}

// Stops at the first character no key types. Changes already added for earlier characters stay in
// `changes`, and `frame` stays advanced.
bool keys_type(std::string_view text, u32& frame, std::vector<KeyChange>& changes, std::string& error) {
  for (size_t i = 0; i < text.size();) {
    const size_t at = i;
    char32_t c = next_char(text, i);
    if (c == U'\\') c = U'¥';  // the X68000 shows character 0x5C as a yen sign
    const Key* key = nullptr;
    bool shift = false;
    for (const Key& k : KEYS) {
      // Without the test for 0, a NUL in the text would match the first key that has no character.
      if (c != 0 && (c == k.plain || c == k.shifted)) {
        key = &k;
        shift = c == k.shifted;
        break;
      }
    }
    if (!key) {
      error = "cannot type \"" + std::string(text.substr(at, i - at)) + "\" on the X68000 keyboard";
      return false;
    }
    // One change per frame, so that each reaches the X68000 before the next and SHIFT is down
    // before the key it modifies.
    if (shift) changes.push_back({frame++, SHIFT});
    // An "A" typed from frame 10 gives 0x70 at 10, 0x1E at 11, 0x9E at 12 and 0xF0 at 13, leaving
    // `frame` at 14. An "a" needs just two frames.
    changes.push_back({frame++, key->code});
    changes.push_back({frame++, u8(key->code | RELEASE)});
    if (shift) changes.push_back({frame++, SHIFT | RELEASE});
  }
  return true;
}

bool keys_parse(std::string_view text, const std::string& file, std::vector<KeyChange>& changes, std::string& error) {
  // Collected apart from `changes`, so a script with a bad line adds nothing to the caller's list.
  std::vector<KeyChange> parsed;
  const auto line = [&](u32 frame, std::string_view rest, std::string& why) {
    const std::string_view action = script_next_word(rest);
    if (action == "type") {
      // All the rest of the line is typed, including any '#', so a type action cannot carry a
      // comment. `frame` is the callback's own copy, so advancing it does not move later lines.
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
    // With no '#', `comment` is npos and substr takes the whole rest, so anything but blanks after
    // the key is refused.
    const size_t comment = rest.find('#');
    const int code = key_code(name);
    if (name.empty()) why = std::string(action) + " needs a key";
    else if (!script_trim(rest.substr(0, comment)).empty())
      why = "unexpected \"" + std::string(script_trim(rest)) + "\" after the key";
    else if (code < 0) why = "no X68000 key is called \"" + std::string(name) + "\"";
    else parsed.push_back({frame, u8(code | (action == "up" ? RELEASE : 0))});
  };
  if (!script_parse(text, file, line, error)) return false;
  // Needed because lines may come in any order and typed text can run past the next line's frame:
  // "10 type ab" fills frames 10 to 13, so "12 down X" belongs in between. A stable sort keeps
  // changes of one frame in script order.
  std::stable_sort(parsed.begin(), parsed.end(),
                   [](const KeyChange& a, const KeyChange& b) { return a.frame < b.frame; });
  // Entries already in `changes` stay in front and are not merged by frame.
  changes.insert(changes.end(), parsed.begin(), parsed.end());
  return true;
}
