#pragma once
// Runs the program as a child process with extra environment variables, its output in a log file,
// from a folder of its own that the helpers below fill.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/machine.h"

class ProgramRun {
 public:
  ProgramRun(const std::filesystem::path& exe, const std::vector<std::string>& env, const std::filesystem::path& log,
             const std::vector<std::string>& args = {}) {
    pid_ = fork();
    if (pid_ != 0) return;
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    chdir(exe.parent_path().c_str());
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }

  ~ProgramRun() {
    if (running()) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  bool running() {
    if (pid_ <= 0 || done_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    done_ = true;
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
  }

  void signal(int sig) const { kill(pid_, sig); }

  // Waits up to `seconds` for the exit; the exit code, or -1 while it still runs.
  int wait_exit(double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (running() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return running() ? -1 : code_;
  }

 private:
  pid_t pid_ = -1;
  bool done_ = false;
  int code_ = -1;
};

inline std::vector<u8> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<u8>(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const std::filesystem::path& path, const std::vector<u8>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// 0xRRGGBB pixels as a PPM file, for a look at what the test saw.
inline void save_ppm(const std::filesystem::path& path, const std::vector<u32>& pixels, int width, int height) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << width << " " << height << "\n255\n";
  for (u32 p : pixels) out << char(p >> 16) << char(p >> 8) << char(p);
}

// A fresh folder for one test's runs: a copy of the program, which then keeps its files there,
// and a runtime folder of its own.
inline void program_folder(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  fs::remove_all(dir);
  fs::create_directories(dir / "run");
  fs::permissions(dir / "run", fs::perms::owner_all);
  fs::copy_file(fs::path(PELKORA_PROGRAM_DIR) / "pelkora", dir / "pelkora");
}

// Puts the open boot ROM and the generated CGROM the build made into `dir`; the CGROM's bytes
// in `cgrom`, for reading text off the picture.
inline void give_open_roms(const std::filesystem::path& dir, std::vector<u8>* cgrom) {
  const std::filesystem::path program_dir = PELKORA_PROGRAM_DIR;
  const std::vector<u8> ipl = read_file(program_dir / "OPENIPL.DAT");
  ASSERT_EQ(ipl.size(), IPL_SIZE) << "the build places the open boot ROM in the program folder";
  *cgrom = read_file(program_dir / "CGROM.TMP");
  ASSERT_EQ(cgrom->size(), CGROM_SIZE) << "the build places the generated CGROM.TMP in the program folder";
  write_file(dir / "OPENIPL.DAT", ipl);
  write_file(dir / "CGROM.TMP", *cgrom);
}

// The environment of a run in `dir` on the X server `display`. Leaks are looked for in the host
// tests: here the system's GL and D-Bus libraries would report their own.
inline std::vector<std::string> program_environment(const std::string& display, const std::filesystem::path& dir) {
  return {"DISPLAY=" + display, "SDL_AUDIODRIVER=dummy", "XDG_RUNTIME_DIR=" + (dir / "run").string(),
          "QT_QPA_PLATFORM=xcb", "ASAN_OPTIONS=detect_leaks=0", "LC_ALL=", "LC_MESSAGES=", "LANG=ja_JP.UTF-8"};
}
