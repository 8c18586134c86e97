#pragma once
// A .m3u list of a multi-disk game's images.

#include <filesystem>
#include <string>
#include <vector>

// The images the list names, one a line, relative names from the list's folder; blank lines and
// lines starting with '#' are passed over. Empty when the list cannot be read.
std::vector<std::string> m3u_images(const std::filesystem::path& list);
