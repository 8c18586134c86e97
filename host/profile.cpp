/*
 * Keeps a settings text as a list of lines and answers lookups by scanning that list, so there is
 * no index to keep in step. The load and parse calls fill the list, the getters take the first
 * matching key out of it, the setters replace or insert one line, and save writes the whole list
 * back. Lines no setter touches, such as blank or unrecognised ones, keep their text and order.
 */
#include "profile.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "file_access.h"

namespace {

constexpr std::string_view BLANKS = " \t\r";

std::string_view trim(std::string_view s) {
  size_t begin = s.find_first_not_of(BLANKS);
  if (begin == std::string_view::npos) return {};
  size_t end = s.find_last_not_of(BLANKS);
  return s.substr(begin, end - begin + 1);
}

// Folds only ASCII a to z, so bytes of accented or other non-ASCII letters must match exactly.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char(x - 32);
    if (y >= 'a' && y <= 'z') y = char(y - 32);
    if (x != y) return false;
  }
  return true;
}

// The name inside "[name]", or false when the line is not a section header.
bool section_name(std::string_view line, std::string_view* name) {
  line = trim(line);
  if (line.empty() || line.front() != '[') return false;
  // The first ']' ends the name and the text after it is ignored: "[AB] x" has close = 3 and gives
  // the two characters "AB". "[]" is a header too, with an empty name.
  size_t close = line.find(']');
  if (close == std::string_view::npos) return false;
  *name = trim(line.substr(1, close - 1));
  return true;
}

bool key_line(std::string_view line, std::string_view* key, std::string_view* value) {
  // The first '=' splits the line, so a value may hold more of them: "a=b=c" is key "a" with value
  // "b=c".
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  *key = trim(line.substr(0, eq));
  *value = trim(line.substr(eq + 1));
  return true;
}

// The value inside one pair of matching quotes, or the value itself.
std::string_view unquoted(std::string_view value) {
  // The size test keeps a lone quote character from counting as both ends of a pair.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

bool has_control(std::string_view s) {
  // Where char is signed, bytes from 0x80 up are negative and would pass as below 0x20; the cast
  // keeps UTF-8 text from being refused.
  return std::any_of(s.begin(), s.end(), [](char c) { return u8(c) < 0x20 || u8(c) == 0x7F; });
}

}  // namespace

Profile::Load Profile::load(const std::filesystem::path& path, std::string* why) {
  lines_.clear();
  InputFile file;
  std::string reason;
  if (!file_read(path, FileKind::settings, file, reason)) {
    // Only this exact wording from file_read separates a missing file from an unreadable one, so
    // the two must change together. Here `why` is left as it was.
    if (reason == "is missing") return Load::missing;
    if (why) *why = path.string() + " " + reason;
    return Load::unreadable;
  }
  parse(std::string_view(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size()));
  return Load::read;
}

void Profile::parse(std::string_view text) {
  lines_.clear();
  while (!text.empty()) {
    // Without a line feed, find gives npos and the last line runs to the end of the text. A line
    // feed at the very end adds no empty line.
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines_.emplace_back(line);
  }
}

bool Profile::save(const std::filesystem::path& path, std::string* why) const {
  std::string text;
  // Every line gets CR LF, the last one included, whatever line ends the loaded text had.
  for (const std::string& line : lines_) text.append(line).append("\r\n");
  std::string error;
  if (file_replace(path, FileKind::settings, text.data(), text.size(), ProtectedFiles{}, error)) return true;
  if (why) *why = error;
  return false;
}

long Profile::find_section(std::string_view section) const {
  std::string_view name;
  // The first header of that name wins; keys under a later duplicate are not seen.
  for (size_t i = 0; i < lines_.size(); ++i)
    if (section_name(lines_[i], &name) && same_name(name, section)) return long(i);
  return -1;
}

long Profile::find_key(long header, std::string_view key) const {
  std::string_view name, value;
  for (size_t i = size_t(header) + 1; i < lines_.size(); ++i) {
    // Tested before the key, so a line such as "[b]=1" ends the section and is not read as a key.
    if (section_name(lines_[i], &name)) break;
    if (key_line(lines_[i], &name, &value) && same_name(name, key)) return long(i);
  }
  return -1;
}

std::string Profile::get_string(std::string_view section, std::string_view key, std::string_view fallback) const {
  std::string value;
  // A key that is present with nothing after its '=' gives an empty string, not the fallback.
  return get_checked_string(section, key, &value) == StringRead::text ? value : std::string(fallback);
}

Profile::StringRead Profile::get_checked_string(std::string_view section, std::string_view key,
                                                std::string* value) const {
  const long header = find_section(section);
  const long at = header < 0 ? -1 : find_key(header, key);
  if (at < 0) return StringRead::missing;
  std::string_view name, text;
  key_line(lines_[size_t(at)], &name, &text);
  text = unquoted(text);
  if (has_control(text)) return StringRead::bad;
  value->assign(text);
  return StringRead::text;
}

bool Profile::storable(std::string_view value) { return !has_control(value); }

i32 Profile::get_int(std::string_view section, std::string_view key, i32 fallback) const {
  std::string text = get_string(section, key, "");
  if (text.empty()) return fallback;
  size_t i = 0;
  bool negative = false;
  if (text[i] == '-' || text[i] == '+') negative = text[i++] == '-';
  u32 value = 0;
  // Stops at the first character that is no digit: "-12ab" gives -12 and "ab" gives 0. The
  // unsigned arithmetic wraps on large input, so "4294967297" gives 1.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + u32(text[i] - '0');
  // Negating while unsigned lets "-2147483648" through: 0 - 2147483648 wraps to 0x80000000, the
  // lowest i32, with no signed overflow.
  return i32(negative ? 0u - value : value);
}

Profile::IntRead Profile::get_checked_int(std::string_view section, std::string_view key, i32* value) const {
  const std::string text = get_string(section, key, "");
  if (text.empty()) return IntRead::missing;
  // from_chars takes no leading '+', so one is stepped over. It stays in place before a '-' or
  // when alone, which makes "+-5" and "+" come out as bad.
  const char* begin = text.data() + (text[0] == '+' && text.size() > 1 && text[1] != '-' ? 1 : 0);
  const char* end = text.data() + text.size();
  i32 number = 0;
  auto [p, ec] = std::from_chars(begin, end, number);
  if (ec != std::errc() || p != end) return IntRead::bad;
  *value = number;
  return IntRead::number;
}

bool Profile::set_string(std::string_view section, std::string_view key, std::string_view value) {
  if (!storable(value)) return false;
  // A value that has its own quotes, "x", is stored as ""x"" and comes back as "x", since the
  // reader takes off one pair only.
  std::string line(key);
  line.append(1, '=');
  // A value the reader would change (blanks at its ends, a pair of quotes around it) goes in
  // quotes, which the reader takes off again.
  if (value != trim(value) || unquoted(value) != value) line.append(1, '"').append(value).append(1, '"');
  else line.append(value);
  long header = find_section(section);
  if (header < 0) {
    std::string header_line(1, '[');
    header_line.append(section).append(1, ']');
    lines_.push_back(std::move(header_line));
    lines_.push_back(std::move(line));
    return true;
  }
  long at = find_key(header, key);
  if (at >= 0) {
    // The whole line is replaced, so the key takes the caller's spelling and any blanks around the
    // '=' go.
    lines_[size_t(at)] = std::move(line);
    return true;
  }
  // After the section's last key, before any blank lines that separate it from the next one.
  size_t end = size_t(header) + 1;
  // With the lines "[A]", "x=1", "" and "[B]", end starts at 1, moves to 2 after "x=1", and stays
  // there past the blank line, so the new key lands right below "x=1".
  std::string_view name;
  for (size_t i = end; i < lines_.size() && !section_name(lines_[i], &name); ++i)
    if (!trim(lines_[i]).empty()) end = i + 1;
  lines_.insert(lines_.begin() + long(end), std::move(line));
  return true;
}

void Profile::set_int(std::string_view section, std::string_view key, i32 value) {
  char text[16];
  // The longest text, "-2147483648", takes 12 bytes with its NUL. Digits and a minus sign are
  // storable, so the result of set_string needs no look.
  std::snprintf(text, sizeof text, "%d", value);
  set_string(section, key, text);
}
