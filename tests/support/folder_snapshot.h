#pragma once
// What a folder holds, before and after a run, to show that nothing in it was damaged.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

// What a folder holds, to show that a run changed nothing it should not: per entry its type and
// size, and for regular files up to 64 MB a checksum of the bytes (larger ones, sparse test
// files, by their modification time).
struct FolderSnapshot {
  struct Entry {
    std::filesystem::file_type type;
    std::uintmax_t size;
    std::uint64_t checksum;
    bool operator==(const Entry&) const = default;
  };
  std::map<std::string, Entry> entries;
  bool operator==(const FolderSnapshot&) const = default;
};

inline std::uint64_t fnv1a(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::uint64_t h = 14695981039346656037ull;
  char buffer[65536];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
    for (std::streamsize i = 0; i < in.gcount(); ++i) h = (h ^ static_cast<unsigned char>(buffer[i])) * 1099511628211ull;
  return h;
}

inline FolderSnapshot snapshot(const std::filesystem::path& dir) {
  FolderSnapshot s;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::filesystem::file_type type = e.symlink_status().type();
    FolderSnapshot::Entry entry{type, 0, 0};
    if (type == std::filesystem::file_type::regular) {
      entry.size = e.file_size();
      entry.checksum = entry.size <= (64u << 20) ? fnv1a(e.path())
                                                  : std::uint64_t(e.last_write_time().time_since_epoch().count());
    }
    s.entries[e.path().filename().string()] = entry;
  }
  return s;
}

inline std::string describe(const FolderSnapshot& s) {
  std::string text;
  for (const auto& [name, e] : s.entries)
    text += name + " (" + std::to_string(int(e.type)) + ", " + std::to_string(e.size) + " bytes, " +
            std::to_string(e.checksum) + ")\n";
  return text;
}

