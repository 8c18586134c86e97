// The single-instance meeting point: one socket per user, display and settings file, in a folder
// no other user can enter, and the request a second copy hands over.

#include "host/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "host/disk_events.h"
#include "host/window.h"
#include "temp_dir.h"
#include "tests/support/folder_snapshot.h"

namespace fs = std::filesystem;

namespace {

// A folder with a short name: a socket's address holds 107 bytes.
struct ShortDir {
  // mkdtemp writes the chosen name over the X's, so the template must be a writable array and not
  // a literal. The result is 15 bytes long, which leaves 92 of the 107 for what a test adds below
  // it.
  ShortDir() {
    char name[] = "/tmp/pksiXXXXXX";
    path = ::mkdtemp(name);
  }
  ~ShortDir() { fs::remove_all(path); }
  fs::path path;
};

// The screen after the dot and a leading "unix" are dropped, while a real host name stays:
// "unix:74.1" gives ":74" and "host:10.0" gives "host:10". The Wayland name counts only when the X
// display is empty, so ":0" wins over "wayland-0".
TEST(SingleInstance, OneDisplayHasOneName) {
  const struct {
    const char* display;
    const char* wayland;
    const char* name;
  } cases[] = {{":74", "", ":74"},          {":74.0", "", ":74"},  {"unix:74.1", "", ":74"},
               {"host:10.0", "", "host:10"}, {"", "wayland-1", "wayland-1"}, {":0", "wayland-0", ":0"}};
  for (const auto& c : cases) {
    InstanceEnvironment env;
    env.display = c.display;
    env.wayland_display = c.wayland;
    EXPECT_EQ(instance_display_name(env), c.name) << c.display;
  }
}

// The runtime folder when it is this user's and closed to others, else a folder of this user's
// own that is made or checked; never a folder another user holds or could enter, and no user
// name from the environment.
TEST(SingleInstance, TheSocketLivesInAFolderOnlyThisUserMayEnter) {
  ShortDir dir;
  InstanceEnvironment env;
  env.uid = u32(geteuid());
  env.display = ":74";
  // The fallback folder is kept inside the test's own directory, so the cases below can open,
  // replace and give away folders without touching a real one.
  env.fallback_root = dir.path / "tmp";
  fs::create_directories(env.fallback_root);
  fs::create_directory(dir.path / "run");
  // The mode is set outright because the one create_directory gives depends on the umask.
  fs::permissions(dir.path / "run", fs::perms::owner_all);
  env.runtime_dir = (dir.path / "run").string();
  const fs::path ini = dir.path / "pelkora.ini";
  std::string why;
  const fs::path socket = instance_socket_path(env, ini, why);
  EXPECT_EQ(socket.parent_path(), dir.path / "run") << why;
  // rfind from position 0 is a starts-with test. The colon of ":74" becomes an underscore in the
  // file name, and the name goes on after the second dash.
  EXPECT_EQ(socket.filename().string().rfind("pelkora-_74-", 0), 0u) << socket;

  env.display = ":74.0";
  EXPECT_EQ(instance_socket_path(env, ini, why), socket) << "the screen does not make another display";
  const char* user = std::getenv("USER");
  // The value is copied before unsetenv, since the pointer from getenv need not stay valid after
  // it. It is put back below so later tests see the same environment.
  const std::string saved_user = user ? user : "";
  unsetenv("USER");
  InstanceEnvironment own = instance_environment();
  // Only the runtime folder and the display are overridden; the user's id stays as
  // instance_environment found it, so an equal path shows it came without USER.
  own.runtime_dir = env.runtime_dir;
  own.display = env.display;
  EXPECT_EQ(instance_socket_path(own, ini, why), socket) << "no user name is looked for";
  if (user) setenv("USER", saved_user.c_str(), 1);
  EXPECT_NE(instance_socket_path(env, dir.path / "portable" / "pelkora.ini", why), socket)
      << "another settings file is another program";

  // A runtime folder others may enter, or none: the per-user folder, made closed.
  const fs::path own_folder = env.fallback_root / ("pelkora-" + std::to_string(env.uid));
  // The per-user folder does not exist yet, so this call has to make it, and the lstat below sees
  // the mode it was made with. lstat also would not follow a link put in its place.
  fs::permissions(dir.path / "run", fs::perms::all);
  EXPECT_EQ(instance_socket_path(env, ini, why).parent_path(), own_folder) << why;
  struct stat st {};
  ASSERT_EQ(lstat(own_folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  env.runtime_dir.clear();
  EXPECT_EQ(instance_socket_path(env, ini, why).parent_path(), own_folder);
  // This folder is closed and this user's own, so length is the only ground for passing it over:
  // 15 bytes of test directory, a slash and 100 letters make 116, past 107 before any file name.
  const fs::path deep = dir.path / std::string(100, 'r');
  fs::create_directory(deep);
  fs::permissions(deep, fs::perms::owner_all);
  env.runtime_dir = deep.string();
  EXPECT_EQ(instance_socket_path(env, ini, why).parent_path(), own_folder) << "too long for a socket's address";
  env.runtime_dir.clear();

  // A per-user folder that is a link (here to an open folder of this user's), or one open to
  // others, or another user's: no socket, and nothing is changed, not even the folder's mode.
  fs::remove(own_folder);
  fs::create_directory(dir.path / "elsewhere");
  fs::permissions(dir.path / "elsewhere", fs::perms::all);
  fs::create_directory_symlink(dir.path / "elsewhere", own_folder);
  // The link's target lies beside the fallback root and not in it, so its mode is checked
  // separately from the snapshot.
  const FolderSnapshot before = snapshot(env.fallback_root);
  // Cleared so that the text found below can only come from this call.
  why.clear();
  EXPECT_TRUE(instance_socket_path(env, ini, why).empty());
  EXPECT_NE(why.find("is not a folder"), std::string::npos) << why;
  EXPECT_EQ(snapshot(env.fallback_root), before);
  EXPECT_EQ(fs::status(dir.path / "elsewhere").permissions(), fs::perms::all);
  // Removes the link itself and leaves its target, which frees the name for a real folder.
  fs::remove(own_folder);
  fs::create_directory(own_folder);
  fs::permissions(own_folder, fs::perms::all);
  EXPECT_TRUE(instance_socket_path(env, ini, why).empty());
  EXPECT_NE(why.find("is open to other users"), std::string::npos) << why;
  EXPECT_EQ(fs::status(own_folder).permissions(), fs::perms::all);
  // Only the superuser can give a folder to another user, so this part is left out in an ordinary
  // run.
  if (geteuid() == 0) {
    fs::remove(own_folder);
    fs::create_directory(own_folder);
    ASSERT_EQ(chown(own_folder.c_str(), 65534, 65534), 0);
    EXPECT_TRUE(instance_socket_path(env, ini, why).empty());
    EXPECT_NE(why.find("belongs to another user"), std::string::npos) << why;
    // Both candidates are now the same foreign folder, so refusing the first leaves nothing to
    // fall back to and the path is empty.
    env.runtime_dir = own_folder.string();
    EXPECT_EQ(instance_socket_path(env, ini, why), fs::path()) << "another user's runtime folder is not used either";
  }
}

TEST(SingleInstance, ARequestCarriesTheImagesTheStateAndFullScreenWhole) {
  InstanceRequest request;
  request.images[0] = "/home/u/ゲーム.xdf";
  // At 3011 bytes this path is far longer than a single length byte could describe, and the other
  // names hold bytes outside ASCII.
  request.images[1] = "/disks/" + std::string(3000, 'p') + ".xdf";
  request.state = "/home/u/セーブ.sav";
  request.full_screen = true;
  const std::string bytes = instance_request_bytes(request);
  InstanceRequest back;
  ASSERT_TRUE(instance_request_parse(bytes, back));
  EXPECT_EQ(back.images[0], request.images[0]);
  EXPECT_EQ(back.images[1], request.images[1]);
  EXPECT_EQ(back.state, request.state);
  EXPECT_TRUE(back.full_screen);
  // The full-screen flag is the last byte, and a value other than the two it can have is refused,
  // not read as true.
  std::string odd_flag = bytes;
  odd_flag.back() = '\2';
  EXPECT_FALSE(instance_request_parse(odd_flag, back));
  // The cuts start at 0, so the empty request is tried too. Extra bytes at the end are refused as
  // well: a request must fill its bytes exactly.
  for (size_t cut = 0; cut < bytes.size(); cut += 97)
    EXPECT_FALSE(instance_request_parse(std::string_view(bytes).substr(0, cut), back)) << cut;
  EXPECT_FALSE(instance_request_parse(bytes + "x", back));
  EXPECT_FALSE(instance_request_parse("anything else", back));

  MainWindow window;
  InstanceRequest one;
  // Only the second drive is named. The empty first path must cause no event, so the two events
  // counted below both come from this image.
  one.images[1] = "/b.xdf";
  instance_request_apply(&window, one);
  const DiskDrives& drives = window.disks;
  ASSERT_EQ(drives.events.size(), 2u) << "an eject and the insert, as at start";
  EXPECT_EQ(drives.events[1].drive, 1);
  EXPECT_EQ(drives.events[1].path, fs::path("/b.xdf"));
}

TEST(SingleInstance, APeerOfAnotherUserIsKnown) {
  // Both ends of the pair are made by this process, so the peer has this user's id.
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  EXPECT_TRUE(socket_peer_is_this_user(pair[0]));
  close(pair[0]);
  close(pair[1]);
  if (geteuid() != 0) GTEST_SKIP() << "another user's peer needs the superuser to make";
  TempDir dir;
  // The child gives up its rights before it connects, so the folder must let another user through
  // to the socket.
  fs::permissions(dir.path, fs::perms::all);
  const fs::path path = dir.path / "s.sock";
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // copy adds no terminator; the zeroed address and the byte held back supply it.
  path.string().copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Connecting needs write permission on the socket file, and bind leaves that to the umask.
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  // Listening starts before the fork, so the child's connect cannot come too early; it waits in
  // the queue until accept.
  ASSERT_EQ(listen(listener, 1), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    // The user is changed before connect, because the peer's identity is recorded when the
    // connection is made. The child leaves through _exit, so it runs none of the parent's cleanup,
    // such as removing the folder.
    if (setuid(65534) != 0 || connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(1);
    char c;
    // This read blocks until the parent closes its end, which keeps the child alive while its
    // identity is checked.
    _exit(read(s, &c, 1) >= 0 ? 0 : 0);
  }
  const int peer = accept(listener, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  EXPECT_FALSE(socket_peer_is_this_user(peer));
  // Must come before waitpid: the child sits in read until this end closes, and the two would
  // otherwise wait for each other.
  close(peer);
  close(listener);
  int status = 0;
  waitpid(child, &status, 0);
}

}  // namespace
