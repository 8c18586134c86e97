#pragma once
// The ROM files the program looks for beside itself, and the fixed-size read it finds them with.

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>

#include "core/types.h"
#include "file_access.h"

// The user's own IPL ROMs first; our open boot ROM, built into the program folder, last.
inline constexpr const char* IPL_NAMES[] = {"IPLROM.DAT", "IPLROMXV.DAT", "IPLROMCO.DAT", "IPLROM30.DAT",
                                            "OPENIPL.DAT"};
inline constexpr const char* CGROM_NAMES[] = {"CGROM.DAT", "CGROM.TMP"};

// Reads the file into `buffer`: a ROM file's first `size` bytes (a longer ROM file is fine), any
// other kind's file only when it has exactly `size` bytes. On failure the buffer is unchanged and
// `why`, when given, says what is wrong with the file ("is missing", "is a folder", "has 1000
// bytes", ...).
bool read_file_exact(const std::filesystem::path& path, u8* buffer, size_t size, std::string* why = nullptr,
                     FileKind kind = FileKind::rom);

// Reads the first of `names` found in `folder`, in any letter case, that has `size` bytes;
// otherwise adds each file looked for, and why it would not do, to `report` ("\nPATH (is
// missing)"), and sets `refused`, when given, if any of them was there but would not do.
bool rom_find(const std::filesystem::path& folder, std::span<const char* const> names, u8* buffer, size_t size,
              std::string* report, bool* refused = nullptr);
