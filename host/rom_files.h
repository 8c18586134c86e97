#pragma once
// The ROM files the program looks for beside itself, and the exact-size read it finds them with.

#include <cstddef>
#include <filesystem>
#include <string>

#include "core/types.h"

// The user's own IPL ROMs first; our open boot ROM, built into the program folder, last.
inline constexpr const char* IPL_NAMES[] = {"IPLROM.DAT", "IPLROMXV.DAT", "IPLROMCO.DAT", "IPLROM30.DAT",
                                            "OPENIPL.DAT"};
inline constexpr const char* CGROM_NAMES[] = {"CGROM.DAT", "CGROM.TMP"};

// Reads the first `size` bytes of the file into `buffer`; a longer file is fine. On failure the
// buffer may hold part of the file, and `why`, when given, says what is wrong with it ("is
// missing", "is a folder", "has 1000 bytes", ...).
bool read_file_exact(const std::filesystem::path& path, u8* buffer, size_t size, std::string* why = nullptr);
