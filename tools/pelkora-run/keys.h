#pragma once
// X68000 key presses and releases at given frames, from typed text and key files.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/types.h"

struct KeyChange {
  u32 frame;  // applied before this frame runs
  u8 byte;    // X68000 key code, bit 7 set for a release
};

// The X68000 key code of a key name ("A", "SHIFT", "KP5", "0x1E", ...); -1 when there is none.
int key_code(std::string_view name);

// Appends the changes that type UTF-8 `text`, one change per frame from `frame` on, and moves
// `frame` past them.
bool keys_type(std::string_view text, u32& frame, std::vector<KeyChange>& changes, std::string& error);

// Appends the changes of a key file's text; `file` names it in messages. The result is in frame
// order, changes of one frame in the order given.
bool keys_parse(std::string_view text, const std::string& file, std::vector<KeyChange>& changes, std::string& error);


// Frame scripts (key and mouse files): one action per line after a frame number; empty lines and
// lines starting with # are skipped. `line` gets the frame and the rest of the line, and sets `why`
// to refuse it; the error then names the file and line.
using ScriptLine = std::function<void(u32 frame, std::string_view rest, std::string& why)>;
bool script_parse(std::string_view text, const std::string& file, const ScriptLine& line, std::string& error);
std::string_view script_trim(std::string_view s);
// The next word of `s`, which moves past it.
std::string_view script_next_word(std::string_view& s);
