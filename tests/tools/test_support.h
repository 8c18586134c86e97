#pragma once
// A fresh folder per test with small file helpers, and running a tool as a separate program.

#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

using Bytes = std::vector<unsigned char>;

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> serial{0};
    dir = fs::temp_directory_path() / ("pelkora_tools_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  fs::path put(const std::string& name, const std::vector<unsigned char>& bytes) const {
    const fs::path p = dir / name;
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return p;
  }

  // A file of `size` bytes all equal to `fill`.
  fs::path put(const std::string& name, size_t size, unsigned char fill) const {
    return put(name, std::vector<unsigned char>(size, fill));
  }

  static std::vector<unsigned char> contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path dir;
};

struct ProgramRun {
  int status;          // the exit status, -1 if the program did not exit normally
  std::string output;  // what it wrote to stdout and stderr
};

// Runs `program` with `args` (already quoted as the shell needs).
inline ProgramRun run_program(const std::string& program, const std::string& args) {
  static std::atomic<int> serial{0};
  const fs::path log = fs::temp_directory_path() /
                       ("pelkora_tools_" + std::to_string(::getpid()) + "_run" + std::to_string(serial++) + ".log");
  const std::string command = "\"" + program + "\" " + args + " >\"" + log.string() + "\" 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream in(log);
  ProgramRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(std::istreambuf_iterator<char>(in), {})};
  in.close();
  fs::remove(log);
  return run;
}

inline std::string quoted(const fs::path& p) { return "\"" + p.string() + "\""; }

// What a folder holds, to show that a run changed nothing it should not: per entry its type and
// size, and for regular files up to 64 MB a checksum of the bytes (larger ones, sparse test
// files, by their modification time).
struct FolderSnapshot {
  struct Entry {
    fs::file_type type;
    std::uintmax_t size;
    std::uint64_t checksum;
    bool operator==(const Entry&) const = default;
  };
  std::map<std::string, Entry> entries;
  bool operator==(const FolderSnapshot&) const = default;
};

inline std::uint64_t fnv1a(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::uint64_t h = 14695981039346656037ull;
  char buffer[65536];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
    for (std::streamsize i = 0; i < in.gcount(); ++i) h = (h ^ static_cast<unsigned char>(buffer[i])) * 1099511628211ull;
  return h;
}

inline FolderSnapshot snapshot(const fs::path& dir) {
  FolderSnapshot s;
  for (const auto& e : fs::directory_iterator(dir)) {
    const fs::file_type type = e.symlink_status().type();
    FolderSnapshot::Entry entry{type, 0, 0};
    if (type == fs::file_type::regular) {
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

// An 8-bit RGB PNG as the runner writes it; width 0 when the file cannot be read.
struct PngImage {
  png_uint_32 width = 0, height = 0;
  int colour_type = -1, bit_depth = 0;
  std::vector<Bytes> rows;
};

inline PngImage read_png(const fs::path& path) {
  PngImage image;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return image;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    image.width = png_get_image_width(png, info);
    image.height = png_get_image_height(png, info);
    image.colour_type = png_get_color_type(png, info);
    image.bit_depth = png_get_bit_depth(png, info);
    png_bytepp rows = png_get_rows(png, info);
    for (png_uint_32 y = 0; y < image.height; ++y) image.rows.emplace_back(rows[y], rows[y] + image.width * 3);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return image;
}

