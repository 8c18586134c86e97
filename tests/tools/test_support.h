#pragma once
// A fresh folder per test with small file helpers, and running a tool as a separate program.

#include <gtest/gtest.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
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

#include "tests/support/folder_snapshot.h"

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
    fs::path p = dir / name;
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

// The runner as a child process with its standard output on a pipe.
struct Child {
  pid_t pid = -1;
  int out = -1;
  // Starts args[0] with the rest as its arguments.
  bool start(const std::vector<std::string>& args) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return false;
    pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      dup2(pipe_fds[1], 1);
      close(pipe_fds[0]);
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(pipe_fds[1]);
    out = pipe_fds[0];
    return true;
  }
  // The exit status, -1 if it did not exit normally.
  int wait() {
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ~Child() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    if (out >= 0) close(out);
  }
};

// Reads from `fd` until `done` says so or the deadline passes.
template <class Done>
std::string read_until(int fd, std::chrono::steady_clock::time_point deadline, Done done) {
  std::string got;
  while (!done(got)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, int(left.count())) <= 0) break;
    char buffer[256];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, size_t(n));
  }
  return got;
}
