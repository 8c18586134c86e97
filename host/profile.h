#pragma once
// A settings file in the form of Windows' private-profile files: "[SECTION]" lines and "key=value"
// lines, sections and keys matched without regard to case, read and changed in memory and saved
// whole.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/types.h"

// Values are kept whole, however long. A value holding a line break, a NUL or another control
// character is never written (it would become lines of its own) and never handed out when read.
class Profile {
 public:
  enum class Load { read, missing, unreadable };
  // A missing file gives an empty profile; so does one that cannot be read whole (a folder, a
  // named pipe, one larger than a settings file can be), and then `why` tells why.
  Load load(const std::filesystem::path& path, std::string* why = nullptr);
  // The profile of a file's text: its lines, a carriage return before each line feed dropped.
  void parse(std::string_view text);
  // Writes a new file beside the target and renames it over the target, so a failed write leaves
  // the old file as it was. False when anything failed, with `why` naming the file and the reason.
  bool save(const std::filesystem::path& path, std::string* why = nullptr) const;

  // The value of a missing or empty key is the fallback; otherwise the leading signed decimal
  // number of the value, 0 when it has none.
  i32 get_int(std::string_view section, std::string_view key, i32 fallback) const;
  // Surrounding blanks and one pair of matching quotes are removed. A value with a control
  // character gives the fallback.
  std::string get_string(std::string_view section, std::string_view key, std::string_view fallback) const;
  // A string read with checking: missing, text, or a value holding a control character.
  enum class StringRead { missing, text, bad };
  StringRead get_checked_string(std::string_view section, std::string_view key, std::string* value) const;

  // A value read with checking: missing (or empty), a whole signed decimal number that fits in 32
  // bits, or anything else.
  enum class IntRead { missing, number, bad };
  IntRead get_checked_int(std::string_view section, std::string_view key, i32* value) const;

  void set_int(std::string_view section, std::string_view key, i32 value);
  // False, with the profile unchanged, for a value that is not storable.
  bool set_string(std::string_view section, std::string_view key, std::string_view value);
  // No line break, NUL, tab or other control character (below 0x20, or 0x7F).
  static bool storable(std::string_view value);

  const std::vector<std::string>& lines() const { return lines_; }

 private:
  // Line index of the section header, or -1.
  long find_section(std::string_view section) const;
  // Line index of the key's first line inside the section starting at `header`, or -1.
  long find_key(long header, std::string_view key) const;

  std::vector<std::string> lines_;
};
