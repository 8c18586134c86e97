#pragma once
// The X68000 keyboard's keys by name and by the characters they type, for typing text on it.

#include <span>
#include <string_view>

#include "core/types.h"

// A key: its name, its X68000 key code, and the characters it types without and with SHIFT
// (0: none).
struct TypingKey {
  const char* name;
  u8 code;
  char32_t plain;
  char32_t shifted;
};

constexpr u8 TYPING_SHIFT = 0x70;
constexpr u8 TYPING_CTRL = 0x71;
constexpr u8 TYPING_OPT1 = 0x72;
constexpr u8 TYPING_OPT2 = 0x73;
constexpr u8 TYPING_RELEASE = 0x80;

std::span<const TypingKey> typing_keys();
// The key that types `c`, with `shift` telling whether SHIFT goes with it; null when none does.
// A backslash is typed as the yen sign, which the X68000 shows for character 0x5C.
const TypingKey* typing_key(char32_t c, bool* shift);
// Decodes one UTF-8 character at `i` and moves past it; 0xFFFFFFFF for a malformed sequence.
char32_t utf8_next(std::string_view s, size_t& i);
