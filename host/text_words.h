#pragma once
// Lines of words, as the text files of ours (scripts, input recordings) hold them.

#include <string_view>

// Without the spaces, tabs and carriage returns at either end.
std::string_view text_trim(std::string_view s);
// The next word of `s`, which moves past it.
std::string_view text_next_word(std::string_view& s);
