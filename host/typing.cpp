/*
 * Finds the keys that type a text: utf8_next decodes a character, typing_key looks up its key in
 * one constant table, and typing_keys gives out the same table for lookups by name. Nothing here
 * presses a key or keeps state, and the pointers handed out stay valid for the whole run.
 */
#include "typing.h"

namespace {

// Letters stand in lower case as plain and in upper case as shifted. Keypad keys carry no
// characters, so a typed 7 comes from the top row's 0x08 and not from KP7.
constexpr TypingKey KEYS[] = {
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

}  // namespace

std::span<const TypingKey> typing_keys() { return KEYS; }

// A double quote gives the key named 2 with shift true. When null is returned, shift keeps its
// former value.
const TypingKey* typing_key(char32_t c, bool* shift) {
  if (c == U'\\') c = U'¥';
  // Character 0 is refused because it marks an empty column: it would match ESC, the first entry.
  for (const TypingKey& k : KEYS)
    if (c != 0 && (c == k.plain || c == k.shifted)) {
      *shift = c == k.shifted;
      return &k;
    }
  return nullptr;
}

// i must be below the size of s, as the lead byte is read unchecked. A malformed sequence moves i
// by one byte, so decoding can go on from the next one.
char32_t utf8_next(std::string_view s, size_t& i) {
  const auto byte = [&](size_t k) { return u8(s[k]); };
  const u8 lead = byte(i);
  // Lead bytes 110xxxxx, 1110xxxx and 11110xxx start sequences of 2, 3 and 4 bytes; a stray
  // continuation byte such as 0x80 gets length 0.
  const int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
  if (length == 0 || i + length > s.size()) {
    ++i;
    return 0xFFFFFFFF;
  }
  // The yen sign is C2 A5: 0xC2 & 0x1F leaves 2, and 2 << 6 | 0x25 makes 0xA5.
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
