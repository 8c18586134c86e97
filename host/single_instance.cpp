#include "single_instance.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "disk_events.h"
#include "window.h"
#include "paths.h"

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

constexpr std::string_view REQUEST_MAGIC = "PELKORA2";

// A folder only this user may enter: its own, not a link, no rights for group or others.
bool private_folder(const fs::path& folder, u32 uid, std::string& why) {
#ifdef _WIN32
  (void)uid;
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return true;
  why = folder.string() + " is not a folder";
  return false;
#else
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) {
    why = folder.string() + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) why = folder.string() + " is not a folder";
  else if (st.st_uid != uid) why = folder.string() + " belongs to another user";
  else if ((st.st_mode & 077) != 0) why = folder.string() + " is open to other users";
  else return true;
  return false;
#endif
}

// A socket's address holds a path of 107 bytes at most.
bool fits_socket_address(const fs::path& p) {
#ifdef _WIN32
  (void)p;
  return true;
#else
  return p.native().size() < sizeof(sockaddr_un{}.sun_path);
#endif
}

std::string hex64(u64 v) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

// The settings file in a few characters: a copy with another settings file is another program.
u64 path_hash(const fs::path& p) {
  u64 h = 14695981039346656037ull;
  for (const char c : path_to_utf8(fs::absolute(p).lexically_normal())) h = (h ^ u8(c)) * 1099511628211ull;
  return h;
}

void put_u32(std::string& out, u32 v) {
  for (int i = 0; i < 4; ++i) out.push_back(char(v >> (8 * i)));
}

}  // namespace

InstanceEnvironment instance_environment() {
  InstanceEnvironment env;
  const auto var = [](const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
  };
  env.runtime_dir = var("XDG_RUNTIME_DIR");
  env.display = var("DISPLAY");
  env.wayland_display = var("WAYLAND_DISPLAY");
#ifndef _WIN32
  env.uid = u32(::geteuid());
#endif
  return env;
}

std::string instance_display_name(const InstanceEnvironment& env) {
  std::string name = env.display;
  if (name.empty()) return env.wayland_display;
  if (name.starts_with("unix:")) name.erase(0, 4);
  // The screen number after the display's does not make another display.
  const size_t colon = name.rfind(':');
  if (colon != std::string::npos) {
    const size_t dot = name.find('.', colon);
    if (dot != std::string::npos) name.erase(dot);
  }
  return name;
}

fs::path instance_socket_path(const InstanceEnvironment& env, const fs::path& settings_file, std::string& why) {
  std::string display = instance_display_name(env);
  for (char& c : display)
    if (!std::isalnum(u8(c)) && c != '-') c = '_';
  const std::string name = "pelkora-" + display + "-" + hex64(path_hash(settings_file)) + ".sock";
  std::string runtime_why;
  if (!env.runtime_dir.empty() && fs::path(env.runtime_dir).is_absolute() &&
      fits_socket_address(fs::path(env.runtime_dir) / name) && private_folder(env.runtime_dir, env.uid, runtime_why))
    return fs::path(env.runtime_dir) / name;
  // Made closed from the start; one already there is only checked, never changed, as it may be a
  // link another user left to a folder of ours.
  const fs::path own = env.fallback_root / ("pelkora-" + std::to_string(env.uid));
#ifdef _WIN32
  std::error_code ec;
  fs::create_directory(own, ec);
#else
  ::mkdir(own.c_str(), 0700);
#endif
  if (!private_folder(own, env.uid, why)) return {};
  if (fits_socket_address(own / name)) return own / name;
  why = (own / name).string() + " is too long for a socket's address";
  return {};
}

std::string instance_request_bytes(const InstanceRequest& request) {
  std::string out(REQUEST_MAGIC);
  for (const fs::path* p : {&request.images[0], &request.images[1], &request.state}) {
    const std::string path = path_to_utf8(*p);
    put_u32(out, u32(path.size()));
    out += path;
  }
  out += request.full_screen ? '\1' : '\0';
  return out;
}

bool instance_request_parse(std::string_view bytes, InstanceRequest& request) {
  if (!bytes.starts_with(REQUEST_MAGIC)) return false;
  bytes.remove_prefix(REQUEST_MAGIC.size());
  InstanceRequest parsed;
  for (fs::path* p : {&parsed.images[0], &parsed.images[1], &parsed.state}) {
    if (bytes.size() < 4) return false;
    u32 size = 0;
    for (int i = 0; i < 4; ++i) size |= u32(u8(bytes[size_t(i)])) << (8 * i);
    bytes.remove_prefix(4);
    if (size > 65536 || bytes.size() < size) return false;
    *p = path_from_utf8(std::string(bytes.substr(0, size)));
    bytes.remove_prefix(size);
  }
  if (bytes.size() != 1 || u8(bytes[0]) > 1) return false;
  parsed.full_screen = bytes[0] == '\1';
  request = parsed;
  return true;
}

void instance_request_apply(MainWindow* window, const InstanceRequest& request) {
  // The state first: its load drops the disk changes queued before it.
  if (!request.state.empty()) menu_load_state_file(window, request.state);
  for (i32 drive = 0; drive < 2; ++drive)
    if (!request.images[drive].empty()) queue_disk_change(&window->disks, drive, request.images[drive]);
  if (request.full_screen && !window->full_screen) menu_set_full_screen(window, true);
}

bool socket_peer_is_this_user(int fd) {
#if defined(_WIN32)
  // A local server's pipe there admits this user only, as it is made.
  (void)fd;
  return true;
#elif defined(SO_PEERCRED)
  ucred peer{};
  socklen_t length = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::geteuid();
#else
  uid_t uid = 0;
  gid_t gid = 0;
  return ::getpeereid(fd, &uid, &gid) == 0 && uid == ::geteuid();
#endif
}
