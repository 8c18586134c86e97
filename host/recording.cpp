/*
 * Turns a Recording into text and back, and tells whether a run matches the start a recording was
 * made from. The writer puts the head lines first and then one line per input, and the parser
 * relies on that order: once an input has been read, no head line is accepted. The small word
 * parsers are strict, so trailing words or values out of range refuse the whole recording. A
 * change to the form of a line has to be made in both the writer and the parser.
 */
#include "recording.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

#include "text_words.h"

namespace {

constexpr std::array<u32, 256> CRC_TABLE = [] {
  std::array<u32, 256> table{};
  for (u32 n = 0; n < 256; ++n) {
    u32 c = n;
    // Eight steps, one per bit of the index, low bit first. For n = 0x80, seven shifts leave 1 and
    // the eighth gives 0xEDB88320, which is the entry for 0x80.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}();

// In the order of InputKind: the writer indexes this with the kind, and the parser casts the index
// found back to a kind.
constexpr const char* KIND_NAMES[] = {"key", "mouse", "joystick", "insert", "eject", "reset", "interrupt"};

// A file name on one line of its own, whatever it holds.
std::string one_line(std::string name) {
  // A line break inside a name would start a new item in the file.
  for (char& c : name)
    if (c == '\n' || c == '\r') c = '?';
  const std::string_view trimmed = text_trim(name);
  // The parser refuses an empty name, so "-" stands in for one.
  return trimmed.empty() ? std::string("-") : std::string(trimmed);
}

std::string hex(u32 value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

// True only when the whole word is a number that fits T. A '-' is taken for signed types only, and
// a leading '+' or "0x" is refused. On false, value may already be changed: "12x" stores 12.
template <typename T>
bool number(std::string_view word, T& value, int base = 10) {
  auto [p, ec] = std::from_chars(word.data(), word.data() + word.size(), value, base);
  return !word.empty() && ec == std::errc() && p == word.data() + word.size();
}

// Exactly eight hex digits, as hex() writes them, so a shortened checksum is refused.
bool checksum(std::string_view word, u32& value) { return word.size() == 8 && number(word, value, 16); }

bool drive(std::string_view word, u32& value) { return number(word, value) && value < RECORDING_DRIVES; }

// One input's words after its frame; false when they are not one.
bool parse_input(std::string_view rest, RecordedInput& in) {
  const std::string_view kind = text_next_word(rest);
  const auto found = std::find(std::begin(KIND_NAMES), std::end(KIND_NAMES), kind);
  if (found == std::end(KIND_NAMES)) return false;
  in.kind = InputKind(found - std::begin(KIND_NAMES));
  switch (in.kind) {
    case InputKind::key: {
      u32 code = 0;
      if (!number(text_next_word(rest), code, 16) || code > 0xFF) return false;
      in.key = u8(code);
      break;
    }
    case InputKind::mouse:
      // The || runs left to right, so the words are taken in the order dx, dy, press, release.
      if (!number(text_next_word(rest), in.dx) || !number(text_next_word(rest), in.dy) || !number(text_next_word(rest), in.press) ||
          !number(text_next_word(rest), in.release))
        return false;
      break;
    case InputKind::joystick: {
      u32 line = 0;
      if (!number(text_next_word(rest), in.unit) || in.unit > 1 || !number(text_next_word(rest), line, 16) || line > 0xFF)
        return false;
      in.line = u8(line);
      const std::string_view how = text_next_word(rest);
      if (how != "down" && how != "up") return false;
      in.down = how == "down";
      break;
    }
    case InputKind::insert:
      if (!drive(text_next_word(rest), in.unit) || !checksum(text_next_word(rest), in.checksum)) return false;
      // The name is the rest of the line, blanks inside it included, which is why it comes last.
      in.name = std::string(text_trim(rest));
      return !in.name.empty();
    case InputKind::eject:
      if (!drive(text_next_word(rest), in.unit)) return false;
      break;
    case InputKind::reset:
    case InputKind::interrupt: break;
  }
  // Words left over after a complete input make the line invalid.
  return text_trim(rest).empty();
}

// One line of the head; false when it is not one.
bool parse_head(std::string_view key, std::string_view rest, Recording& r) {
  const std::string_view word = text_next_word(rest);
  bool ok = false;
  if (key == "ipl") ok = checksum(word, r.ipl_checksum);
  else if (key == "cgrom") ok = checksum(word, r.cgrom_checksum);
  else if (key == "clock") ok = number(word, r.cpu_clock);
  else if (key == "ram") ok = number(word, r.ram_mb);
  else if (key == "frames") ok = number(word, r.frames);
  else if (key == "start" && word == "power-on") ok = !r.from_state;
  else if (key == "start" && word == "state") ok = (r.from_state = true) && checksum(text_next_word(rest), r.state_checksum);
  else if (key == "rtc") {
    // The time holds a blank between date and clock, so the word already taken is joined to the
    // rest again. No blank is added here; the one in rest is kept.
    r.rtc_time = std::string(text_trim(std::string(word) + std::string(rest)));
    return !r.rtc_time.empty();
  } else if (key == "disk") {
    u32 unit = 0;
    // The drive number is checked before it indexes disks, so this order must stay. A second line
    // for the same drive is refused.
    if (!drive(word, unit) || r.disks[unit].present || !checksum(text_next_word(rest), r.disks[unit].checksum)) return false;
    r.disks[unit].present = true;
    r.disks[unit].name = std::string(text_trim(rest));
    return !r.disks[unit].name.empty();
  }
  return ok && text_trim(rest).empty();
}

}  // namespace

u32 crc32_of(std::span<const u8> bytes) {
  // Starts with all bits set and inverts at the end, the usual CRC-32; no bytes at all give 0.
  u32 c = 0xFFFFFFFFu;
  for (const u8 b : bytes) c = CRC_TABLE[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::string recording_text(const Recording& r) {
  std::string text = std::string(RECORDING_MAGIC) + " " + std::to_string(RECORDING_VERSION) + "\n";
  text += "ipl " + hex(r.ipl_checksum) + "\ncgrom " + hex(r.cgrom_checksum) + "\n";
  text += "clock " + std::to_string(r.cpu_clock) + "\nram " + std::to_string(r.ram_mb) + "\n";
  text += "frames " + std::to_string(r.frames) + "\n";
  text += r.from_state ? "start state " + hex(r.state_checksum) + "\n" : std::string("start power-on\n");
  if (!r.rtc_time.empty()) text += "rtc " + r.rtc_time + "\n";
  for (u32 n = 0; n < RECORDING_DRIVES; ++n)
    if (r.disks[n].present) text += "disk " + std::to_string(n) + " " + hex(r.disks[n].checksum) + " " + one_line(r.disks[n].name) + "\n";
  for (const RecordedInput& in : r.inputs) {
    text += std::to_string(in.frame) + " " + KIND_NAMES[u32(in.kind)];
    switch (in.kind) {
      // The last two of eight digits: 0x1E becomes "0000001E" and then "1E".
      case InputKind::key: text += " " + hex(in.key).substr(6); break;
      case InputKind::mouse:
        text += " " + std::to_string(in.dx) + " " + std::to_string(in.dy) + " " + std::to_string(in.press) + " " +
                std::to_string(in.release);
        break;
      case InputKind::joystick:
        text += " " + std::to_string(in.unit) + " " + hex(in.line).substr(6) + (in.down ? " down" : " up");
        break;
      case InputKind::insert: text += " " + std::to_string(in.unit) + " " + hex(in.checksum) + " " + one_line(in.name); break;
      case InputKind::eject: text += " " + std::to_string(in.unit); break;
      case InputKind::reset:
      case InputKind::interrupt: break;
    }
    text += "\n";
  }
  return text;
}

bool recording_parse(std::string_view text, const std::string& file, Recording& recording, std::string& error) {
  // Filled on the side and moved out only at the end, so a refused text leaves the caller's
  // recording as it was.
  Recording r;
  u32 line_number = 0;
  bool head = true;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view rest = text_trim(text.substr(0, end));
    // Clamped because the last line may have no line feed: for "ab", end is 2 and end + 1 would
    // pass the end.
    text.remove_prefix(std::min(end + 1, text.size()));
    ++line_number;
    const std::string_view first = text_next_word(rest);
    const auto refuse = [&](const std::string& why) {
      error = "the input recording " + file + ":" + std::to_string(line_number) + ": " + why;
      return false;
    };
    // The magic must stand on the very first line; blank lines are skipped only after it.
    if (line_number == 1) {
      u32 version = 0;
      if (first != RECORDING_MAGIC) return refuse("not an input recording");
      if (!number(text_trim(rest), version) || version != RECORDING_VERSION)
        return refuse("a recording of another version (this program reads version " +
                      std::to_string(RECORDING_VERSION) + ")");
      continue;
    }
    if (first.empty()) continue;
    RecordedInput in{};
    // A line that starts with a number is an input, any other a head line. A frame number too
    // large for 32 bits is therefore tried as a head line and refused.
    if (number(first, in.frame)) {
      head = false;
      // Equal frames are allowed, as several inputs can come before one frame; their order in the
      // file is kept.
      if (!r.inputs.empty() && in.frame < r.inputs.back().frame) return refuse("the frames go backwards");
      if (!parse_input(rest, in)) return refuse("damaged input line");
      r.inputs.push_back(std::move(in));
    } else if (!head || !parse_head(first, rest, r)) {
      return refuse("damaged line");
    }
  }
  // Reached with no line read only when the text had no bytes.
  if (line_number == 0) {
    error = "the input recording " + file + " is empty";
    return false;
  }
  recording = std::move(r);
  return true;
}

// Reports the first difference found and stops there. The frame count is not compared either, and
// disk names serve only the messages.
std::string recording_mismatch(const Recording& recorded, const Recording& actual, const std::string& file) {
  const std::string head = "the input recording " + file + " was made with ";
  const auto differs = [&](const char* what, u32 was, u32 is) {
    return head + what + " of CRC-32 " + hex(was) + ", this run's has " + hex(is);
  };
  if (recorded.ipl_checksum != actual.ipl_checksum) return differs("an IPL ROM", recorded.ipl_checksum, actual.ipl_checksum);
  if (recorded.cgrom_checksum != actual.cgrom_checksum)
    return differs("a CGROM", recorded.cgrom_checksum, actual.cgrom_checksum);
  if (recorded.cpu_clock != actual.cpu_clock)
    return head + "a CPU clock of " + std::to_string(recorded.cpu_clock) + " Hz, this run's is " +
           std::to_string(actual.cpu_clock) + " Hz";
  if (recorded.ram_mb != actual.ram_mb)
    return head + std::to_string(recorded.ram_mb) + " MB of RAM, this run has " + std::to_string(actual.ram_mb) + " MB";
  if (recorded.from_state != actual.from_state)
    return head + (recorded.from_state ? "a start from a state file, this run starts at power-on"
                                       : "a start at power-on, this run starts from a state file");
  // Both sides start the same way by now, so one from_state test is enough; after a power-on the
  // state checksum means nothing.
  if (recorded.from_state && recorded.state_checksum != actual.state_checksum)
    return differs("a state file", recorded.state_checksum, actual.state_checksum);
  if (recorded.rtc_time != actual.rtc_time)
    return head + (recorded.rtc_time.empty() ? std::string("the host's time on the clock")
                                             : "the clock started at " + recorded.rtc_time) +
           ", this run's " + (actual.rtc_time.empty() ? std::string("shows the host's time") : "starts at " + actual.rtc_time);
  for (u32 n = 0; n < RECORDING_DRIVES; ++n) {
    const RecordedDisk &was = recorded.disks[n], &is = actual.disks[n];
    const std::string drive = "drive " + std::to_string(n);
    if (was.present != is.present)
      return head + (was.present ? "the disk " + was.name + " in " + drive + ", this run has none there"
                                 : "no disk in " + drive + ", this run has " + is.name + " there");
    // A disk is judged by its contents, so a renamed image with the same CRC-32 still matches.
    if (was.present && was.checksum != is.checksum)
      return head + "the disk " + was.name + " of CRC-32 " + hex(was.checksum) + " in " + drive + ", this run's " +
             is.name + " has " + hex(is.checksum);
  }
  return {};
}
