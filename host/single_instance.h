#pragma once
// One running copy per user, display and settings file: a second start hands its images to the
// copy already running, which inserts them as its own command line would. A portable copy, with a
// settings file of its own, is another program and runs beside it. The meeting point is a Unix
// socket in a folder only this user may enter, and each side checks the other's user.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/types.h"

struct MainWindow;

struct InstanceEnvironment {
  std::string runtime_dir;      // XDG_RUNTIME_DIR
  std::string display;          // DISPLAY
  std::string wayland_display;  // WAYLAND_DISPLAY
  u32 uid = 0;                  // the effective user
  // Where the per-user folder is made when the runtime folder will not do.
  std::filesystem::path fallback_root = "/tmp";
};

// The environment of this process.
InstanceEnvironment instance_environment();

// The display the window opens on, one name for one display: ":74", ":74.0" and "unix:74" are
// ":74"; a Wayland display stands as it is.
std::string instance_display_name(const InstanceEnvironment& env);

// The socket of the copy for `settings_file` on this display: in XDG_RUNTIME_DIR when it is a
// folder of this user's that no one else may enter (and short enough for a socket's address),
// else in fallback_root/pelkora-UID, made so or checked to be so. Empty, with `why`, when neither will do: then the program runs on its own.
std::filesystem::path instance_socket_path(const InstanceEnvironment& env, const std::filesystem::path& settings_file,
                                           std::string& why);

// What a second copy sends: the images of its command line, for drives 0 and 1 (empty: none),
// the state it was to start from (empty: none) and whether in full screen. A hard disk or ROM
// folder of its own would be another machine, which the running copy does not become under its
// user's hands: those stay out.
struct InstanceRequest {
  std::filesystem::path images[2];
  std::filesystem::path state;
  bool full_screen = false;
};
std::string instance_request_bytes(const InstanceRequest& request);
// False when the bytes are not a whole request.
bool instance_request_parse(std::string_view bytes, InstanceRequest& request);
// The state is loaded, the images go in and full screen comes on as the command line's do at start.
void instance_request_apply(MainWindow* window, const InstanceRequest& request);
// The longest request there is, so that a reader knows when to give up.
constexpr size_t INSTANCE_REQUEST_MAX = 3 * (4 + 65536) + 8 + 1;

// Whether the peer of a connected Unix socket runs as this process's effective user (on Windows,
// where the local server's pipe admits this user only, always).
bool socket_peer_is_this_user(int fd);
