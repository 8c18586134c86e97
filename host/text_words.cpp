/*
 * Cuts words off the front of a line as views into the caller's text, which must therefore outlive
 * them.
 */
#include "text_words.h"

#include <algorithm>

std::string_view text_trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string_view text_next_word(std::string_view& s) {
  s = text_trim(s);
  // With no blank left the word runs to the end; an empty word means none remained.
  const size_t end = std::min(s.find_first_of(" \t"), s.size());
  const std::string_view word = s.substr(0, end);
  s.remove_prefix(end);
  return word;
}
