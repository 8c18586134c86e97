#include "file_access.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "core/fdd_d88.h"
#include "state_compression.h"

namespace fs = std::filesystem;

namespace {

// ---- the host's file calls, and nothing else of the host below this section

constexpr int NO_HANDLE = -1;
bool close_handle(int fd);

// Closes the descriptor on every way out of a function, so the early returns below need no
// clean-up of their own.
struct Handle {
  int fd = NO_HANDLE;
  ~Handle() {
    if (fd != NO_HANDLE) close_handle(fd);
  }
};

struct FileStat {
  bool regular = false;
  bool folder = false;
  u64 size = 0;
  u32 mode = 0;  // permission bits
  u32 owner = 0, group = 0;
  i64 modified_ns = 0;
  FileIdentity identity;
};

#ifdef _WIN32
int open_for_reading(const fs::path& p) {
  int fd = NO_HANDLE;
  // _SH_DENYWR keeps others from opening the file for writing while it is being read.
  return _wsopen_s(&fd, p.c_str(), _O_RDONLY | _O_BINARY, _SH_DENYWR, 0) == 0 ? fd : NO_HANDLE;
}

bool stat_handle(int fd, FileStat& st) {
  struct _stat64 s;
  if (_fstat64(fd, &s) != 0) return false;
  st.regular = (s.st_mode & _S_IFMT) == _S_IFREG;
  st.folder = (s.st_mode & _S_IFMT) == _S_IFDIR;
  st.size = u64(s.st_size);
  st.mode = (s.st_mode & _S_IWRITE) ? 0600 : 0400;
  st.modified_ns = i64(s.st_mtime) * 1000000000;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(HANDLE(_get_osfhandle(fd)), &info)) return false;
  st.identity = {info.dwVolumeSerialNumber, u64(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
  return true;
}

i64 read_handle(int fd, void* buffer, size_t size) { return _read(fd, buffer, unsigned(size > 1u << 30 ? 1u << 30 : size)); }
i64 write_handle(int fd, const void* bytes, size_t size) {
  return _write(fd, bytes, unsigned(size > 1u << 30 ? 1u << 30 : size));
}
bool seek_handle(int fd, u64 offset) { return _lseeki64(fd, i64(offset), SEEK_SET) >= 0; }
bool close_handle(int fd) { return _close(fd) == 0; }
bool flush_handle(int fd) { return _commit(fd) == 0; }
bool user_may_write(const fs::path& p) { return _waccess(p.c_str(), 2) == 0; }
int create_exclusive(const fs::path& p) {
  int fd = NO_HANDLE;
  return _wsopen_s(&fd, p.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _SH_DENYRW, _S_IREAD | _S_IWRITE) == 0
             ? fd
             : NO_HANDLE;
}
void copy_owner_and_mode(int, const FileStat&) {}
bool replace_file(const fs::path& from, const fs::path& to) {
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
void remove_file(const fs::path& p) { _wunlink(p.c_str()); }
std::string last_error() { return std::strerror(errno); }
int create_unnamed(const fs::path&) {
  errno = EOPNOTSUPP;
  return NO_HANDLE;
}
bool name_unnamed(int, const fs::path&) { return false; }
// A new file is opened without sharing, so one still being written cannot be removed.
bool hold_new_file(int) { return true; }
bool remove_if_stale(const fs::path& p) { return _wunlink(p.c_str()) == 0; }
u32 process_id() { return u32(GetCurrentProcessId()); }
int open_in_place(const fs::path& p, bool create) {
  int fd = NO_HANDLE;
  const int flags = _O_WRONLY | _O_BINARY | (create ? _O_CREAT | _O_EXCL : 0);
  return _wsopen_s(&fd, p.c_str(), flags, _SH_DENYWR, _S_IREAD | _S_IWRITE) == 0 ? fd : NO_HANDLE;
}
bool empty_handle(int fd) { return _chsize_s(fd, 0) == 0; }
std::FILE* stream_of(int fd) { return _fdopen(fd, "wb"); }
// Other copies are kept off by the share mode instead.
bool lock_handle(int, bool) { return true; }
bool stat_path(const fs::path& p, FileStat& st) {
  const int fd = open_for_reading(p);
  const bool done = fd != NO_HANDLE && stat_handle(fd, st);
  if (fd != NO_HANDLE) close_handle(fd);
  return done;
}
#else
// Non-blocking, so that a named pipe is looked at rather than waited on.
int open_for_reading(const fs::path& p) { return ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); }

void take_stat(const struct stat& s, FileStat& st) {
  st.regular = S_ISREG(s.st_mode);
  st.folder = S_ISDIR(s.st_mode);
  st.size = u64(s.st_size);
  st.mode = u32(s.st_mode & 07777);
  st.owner = s.st_uid;
  st.group = s.st_gid;
  st.modified_ns = i64(s.st_mtim.tv_sec) * 1000000000 + s.st_mtim.tv_nsec;
  st.identity = {u64(s.st_dev), u64(s.st_ino)};
}

bool stat_handle(int fd, FileStat& st) {
  struct stat s;
  if (::fstat(fd, &s) != 0) return false;
  take_stat(s, st);
  return true;
}

i64 read_handle(int fd, void* buffer, size_t size) {
  i64 n;
  do n = ::read(fd, buffer, size);
  while (n < 0 && errno == EINTR);
  return n;
}
i64 write_handle(int fd, const void* bytes, size_t size) {
  i64 n;
  do n = ::write(fd, bytes, size);
  while (n < 0 && errno == EINTR);
  return n;
}
bool seek_handle(int fd, u64 offset) { return ::lseek(fd, off_t(offset), SEEK_SET) >= 0; }
bool close_handle(int fd) { return ::close(fd) == 0; }
bool flush_handle(int fd) { return ::fsync(fd) == 0; }
// The real user's rights, whatever the permission bits say.
bool user_may_write(const fs::path& p) { return ::faccessat(AT_FDCWD, p.c_str(), W_OK, AT_EACCESS) == 0; }
int create_exclusive(const fs::path& p) {
  return ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}
void copy_owner_and_mode(int fd, const FileStat& old) {
  // Only the superuser may give the file back to another owner; anyone else keeps it.
  if (::fchown(fd, old.owner, old.group) != 0) (void)::fchown(fd, ::geteuid(), old.group);
  ::fchmod(fd, mode_t(old.mode));
}
bool replace_file(const fs::path& from, const fs::path& to) { return ::rename(from.c_str(), to.c_str()) == 0; }
void remove_file(const fs::path& p) { ::unlink(p.c_str()); }
std::string last_error() { return std::strerror(errno); }
// A file without a name in `folder`, which no kill can leave behind; where the file system or
// the system has none, or it could not be named later, -1.
int create_unnamed(const fs::path& folder) {
#ifdef O_TMPFILE
  if (::access("/proc/self/fd", X_OK) != 0) return NO_HANDLE;
  return ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#else
  (void)folder;
  errno = EOPNOTSUPP;
  return NO_HANDLE;
#endif
}
// Gives the unnamed file its name, which then takes the target's place.
bool name_unnamed(int fd, const fs::path& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}
// A new file is held locked for as long as it is written, so that no cleaner takes it for stale.
bool hold_new_file(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }
// Removes a leftover new file of ours: a regular file of this user's that nobody holds.
bool remove_if_stale(const fs::path& p) {
  Handle h;
  h.fd = ::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat s;
  if (h.fd == NO_HANDLE || ::fstat(h.fd, &s) != 0 || !S_ISREG(s.st_mode) || s.st_uid != ::geteuid()) return false;
  if (::flock(h.fd, LOCK_EX | LOCK_NB) != 0) return false;
  return ::unlink(p.c_str()) == 0;
}
u32 process_id() { return u32(::getpid()); }
// Opened for writing without emptying it, so that it can be checked first; never through a link,
// never becoming the controlling terminal, and not waiting on a named pipe.
int open_in_place(const fs::path& p, bool create) {
  const int flags = O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | (create ? O_CREAT | O_EXCL : 0);
  return ::open(p.c_str(), flags, 0666);
}
bool empty_handle(int fd) { return ::ftruncate(fd, 0) == 0; }
std::FILE* stream_of(int fd) { return ::fdopen(fd, "wb"); }
bool lock_handle(int fd, bool exclusive) { return ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0; }
// Links followed, without opening the file: cheap enough to ask before each block.
bool stat_path(const fs::path& p, FileStat& st) {
  struct stat s;
  if (::stat(p.c_str(), &s) != 0) return false;
  take_stat(s, st);
  return true;
}
#endif

// ---- built on the calls above

const char* kind_name(FileKind kind) {
  switch (kind) {
    case FileKind::rom: return "a ROM file";
    case FileKind::floppy_image: return "a floppy image";
    case FileKind::sram: return "an SRAM file";
    case FileKind::key_script: return "a key file";
    case FileKind::mouse_script: return "a mouse file";
    case FileKind::joystick_script: return "a joystick file";
    case FileKind::settings: return "a settings file";
    case FileKind::state: return "a state file";
    case FileKind::picture: return "a PNG picture";
    case FileKind::sound: return "a WAV file";
    case FileKind::serial_log: return "a serial output file";
    case FileKind::midi_file: return "a MIDI file";
    case FileKind::screen_text: return "a text screen file";
    case FileKind::input_recording: return "an input recording";
  }
  return "a file";
}

// Why a file cannot be opened, as the end of "<path> ...".
std::string open_failure(int error) {
  // ENOTDIR means that a part of the path is not a folder, so the file cannot exist there either.
  if (error == ENOENT || error == ENOTDIR) return "is missing";
  return "cannot be read (" + std::string(std::strerror(error)) + ")";
}

bool read_only(const fs::path& p, const FileStat& st) {
  return !user_may_write(p) || (st.mode & 0222) == 0;
}

bool is_log_name(const fs::path& path) {
  std::string extension = path.extension().string();
  for (char& c : extension) c = char(std::tolower(u8(c)));
  return extension == LOG_EXTENSION;
}

// Whether the existing target holds what the output writes, so that one output never replaces
// another kind of file (a disk image given as the screenshot's name, say). Empty files are fine.
// Enough of a compressed state file to expand its first chunk's tags.
constexpr size_t STATE_HEAD_READ = 4096;

bool holds_kind(const fs::path& path, int fd, const FileStat& st, FileKind kind) {
  if (st.size == 0) return true;
  // A log holds anything: one of ours is known by its name.
  if (kind == FileKind::serial_log) return is_log_name(path);
  u8 head[12] = {};
  size_t got = 0;
  while (got < sizeof head) {
    const i64 n = read_handle(fd, head + got, sizeof head - got);
    if (n <= 0) break;
    got += size_t(n);
  }
  switch (kind) {
    case FileKind::picture: return got >= 8 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0;
    case FileKind::sound: return got >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
    case FileKind::sram: return st.size == file_size_limit(FileKind::sram);
    case FileKind::midi_file: return got >= 4 && std::memcmp(head, "MThd", 4) == 0;
    // A state file opens with the chunk of its identifier, tagged "WINM" "STID", once expanded
    // when it is compressed.
    case FileKind::state: {
      if (got >= 8 && std::memcmp(head, "WINMSTID", 8) == 0) return true;
      if (!is_zstd_frame({head, got})) return false;
      std::vector<u8> start(head, head + got);
      start.resize(STATE_HEAD_READ);
      while (got < start.size()) {
        const i64 n = read_handle(fd, start.data() + got, start.size() - got);
        if (n <= 0) break;
        got += size_t(n);
      }
      start.resize(got);
      u8 state_head[8];
      return state_expand_head(start, state_head) == sizeof state_head && std::memcmp(state_head, "WINMSTID", 8) == 0;
    }
    case FileKind::input_recording: return got >= 12 && std::memcmp(head, "PELKORA-INPU", 12) == 0;
    default: return true;
  }
}

FileStamp stamp_of(const FileStat& st) { return {st.identity, st.size, st.modified_ns}; }

// An exclusive lock for a file that may be written; when another program holds it, a shared one
// if that can be had, and the file counts as in use.
bool lock_for(int fd, bool exclusive, bool& in_use) {
  in_use = false;
  if (lock_handle(fd, exclusive)) return true;
  in_use = exclusive;
  return exclusive && lock_handle(fd, false);
}

// The file a link names, so that the link stays and its file is replaced.
bool resolve_links(const fs::path& path, fs::path& target, std::string& why) {
  std::error_code ec;
  // symlink_status looks at the link itself. A path that does not exist is no link either and
  // passes through unchanged, so new files can be created.
  const fs::file_status link = fs::symlink_status(path, ec);
  if (!fs::is_symlink(link)) {
    target = path;
    return true;
  }
  // canonical follows a whole chain of links and fails if the end does not exist, so a dangling
  // link is refused.
  target = fs::canonical(path, ec);
  if (ec) why = "it is a link to a file that cannot be found";
  return !ec;
}

}  // namespace

u64 file_size_limit(FileKind kind) {
  switch (kind) {
    case FileKind::rom: return 4u << 20;
    case FileKind::floppy_image: return FDD_D88_LARGEST;  // a D88 file may hold several disks
    case FileKind::sram: return 16384;
    case FileKind::key_script:
    case FileKind::mouse_script:
    case FileKind::joystick_script: return 16u << 20;
    case FileKind::settings: return 1u << 20;
    case FileKind::state: return 64u << 20;
    case FileKind::input_recording: return 256u << 20;
    case FileKind::picture:
    case FileKind::sound:
    case FileKind::serial_log:
    case FileKind::midi_file:
    case FileKind::screen_text: return u64(1) << 32;
  }
  return 0;
}

bool file_read(const fs::path& path, FileKind kind, InputFile& out, std::string& why, FileLock* lock) {
  Handle h;
  h.fd = open_for_reading(path);
  if (h.fd == NO_HANDLE) {
    why = open_failure(errno);
    return false;
  }
  FileStat st;
  if (!stat_handle(h.fd, st)) {
    why = "cannot be read (" + last_error() + ")";
    return false;
  }
  if (st.folder) {
    why = "is a folder";
    return false;
  }
  if (!st.regular) {
    why = "is not a regular file";
    return false;
  }
  const u64 limit = file_size_limit(kind);
  if (st.size > limit) {
    why = "has " + std::to_string(st.size) + " bytes, more than " + kind_name(kind) + " can have";
    return false;
  }
  std::vector<u8> bytes(size_t(st.size));
  size_t got = 0;
  // Up to one byte past the size, so that a file that grew while it was read is noticed.
  u8 extra;
  for (;;) {
    const bool past = got >= bytes.size();
    const i64 n = past ? read_handle(h.fd, &extra, 1) : read_handle(h.fd, bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      why = "cannot be read (" + last_error() + ")";
      return false;
    }
    if (n == 0) break;
    if (past) {
      why = "changed while it was read";
      return false;
    }
    got += size_t(n);
  }
  bytes.resize(got);
  out.path = path;
  out.bytes = std::move(bytes);
  out.identity = st.identity;
  out.stamp = stamp_of(st);
  out.read_only = read_only(path, st);
  out.in_use = false;
  if (lock) {
    lock->release();
    if (lock_for(h.fd, !out.read_only, out.in_use)) std::swap(lock->handle_, h.fd);
    out.read_only = out.read_only || out.in_use;
  }
  return true;
}

bool file_lock(const fs::path& path, bool exclusive, FileLock& lock, FileStamp* stamp, bool* in_use) {
  lock.release();
  Handle h;
  h.fd = open_for_reading(path);
  FileStat st;
  if (h.fd == NO_HANDLE || !stat_handle(h.fd, st)) return false;
  if (stamp) *stamp = stamp_of(st);
  bool busy = false;
  if (lock_for(h.fd, exclusive, busy)) std::swap(lock.handle_, h.fd);
  if (in_use) *in_use = busy;
  return true;
}

bool file_stamp(const fs::path& path, FileStamp& out) {
  FileStat st;
  if (!stat_path(path, st)) return false;
  out = stamp_of(st);
  return true;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    std::swap(handle_, other.handle_);
  }
  return *this;
}

void FileLock::release() {
  if (handle_ != NO_HANDLE) close_handle(handle_);
  handle_ = NO_HANDLE;
}

bool FileLock::stamp(FileStamp& out) const {
  FileStat st;
  if (handle_ == NO_HANDLE || !stat_handle(handle_, st)) return false;
  out = stamp_of(st);
  return true;
}

bool file_identity(const fs::path& path, FileIdentity& out) {
  FileStamp stamp;
  if (!file_stamp(path, stamp)) return false;
  out = stamp.identity;
  return true;
}

bool file_read_only(const fs::path& path) {
  Handle h;
  h.fd = open_for_reading(path);
  FileStat st;
  // When the file cannot be opened, the write test alone decides; a missing path therefore counts
  // as read-only.
  if (h.fd == NO_HANDLE || !stat_handle(h.fd, st)) return !user_may_write(path);
  return read_only(path, st);
}

void ProtectedFiles::add(const fs::path& path, std::string what) {
  FileIdentity id;
  if (file_identity(path, id)) add(id, std::move(what));
}

// After a successful commit there is neither a handle nor a new file's name left, so this does
// nothing.
OutputFile::~OutputFile() { discard(); }

// Returns false in every case, so that callers can end with `return fail(...)`. The reason arrives
// as a finished string because the clean-up in discard may change errno.
bool OutputFile::fail(const std::string& why, std::string& error) {
  error = "cannot write " + target_.string() + ": " + why;
  discard();
  return false;
}

namespace {

struct Target {
  fs::path path;  // links resolved
  bool exists = false;
  FileStat stat;
};

// Every reason not to replace the file at `path`, as a message; the resolved target otherwise.
bool check_target(const fs::path& path, FileKind kind, const ProtectedFiles& protect, const FileIdentity* own,
                  Target& t, std::string& error) {
  const auto cannot = [&](const std::string& why) {
    error = "cannot write " + path.string() + ": " + why;
    return false;
  };
  std::string why;
  if (!resolve_links(path, t.path, why)) return cannot(why);
  Handle h;
  h.fd = open_for_reading(t.path);
  if (h.fd == NO_HANDLE) {
    if (errno == ENOENT) return true;
    return cannot(std::strerror(errno));
  }
  if (!stat_handle(h.fd, t.stat)) return cannot(last_error());
  if (t.stat.folder) return cannot("it is a folder");
  if (!t.stat.regular) return cannot("it is not a regular file");
  if (const ProtectedFiles::Entry* e = protect.find(t.stat.identity); e && !(own && *own == t.stat.identity)) {
    error = "will not write " + path.string() + ": it is " + e->what;
    return false;
  }
  if (read_only(t.path, t.stat)) return cannot("the file is read-only");
  if (!holds_kind(t.path, h.fd, t.stat, kind)) {
    error = "will not write " + path.string() + ": " +
            (kind == FileKind::serial_log ? std::string("it is not empty and its name does not end in ") + LOG_EXTENSION
                                          : "it is not " + std::string(kind_name(kind)));
    return false;
  }
  t.exists = true;
  return true;
}

constexpr const char* NEW_FILE_MARK = ".pelkora-new";

// The new files of earlier writes to `target` that were cut short (a kill, a full disk, a power
// cut), removed unless a write still holds one.
void remove_stale_new_files(const fs::path& target) {
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  const std::string prefix = target.filename().string() + NEW_FILE_MARK;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().starts_with(prefix)) remove_if_stale(it->path());
}

// A name beside the target that no other write takes: the process's number and a count.
fs::path new_file_name(const fs::path& target) {
  static std::atomic<u32> serial{0};
  fs::path name = target;
  name += NEW_FILE_MARK + std::to_string(process_id()) + "-" + std::to_string(serial++);
  return name;
}

}  // namespace

bool file_check_output(const fs::path& path, FileKind kind, const ProtectedFiles& protect, std::string& error,
                       const FileIdentity* own) {
  // The target found here is dropped and no file is created; OutputFile::open makes the checks
  // again.
  Target t;
  return check_target(path, kind, protect, own, t, error);
}

std::FILE* file_open_log(const fs::path& path, const ProtectedFiles& protect, std::string& error) {
  Target t;
  if (!check_target(path, FileKind::serial_log, protect, nullptr, t, error)) return nullptr;
  Handle h;
  h.fd = open_in_place(t.path, !t.exists);
  if (h.fd == NO_HANDLE) {
    error = "cannot write the serial output file " + path.string() + ": " + last_error();
    return nullptr;
  }
  // What was opened must be what was checked: the name may lead elsewhere by now.
  FileStat st;
  if (!stat_handle(h.fd, st) || !st.regular || (t.exists && !(st.identity == t.stat.identity)) ||
      protect.find(st.identity)) {
    error = "will not write " + path.string() + ": it changed while it was checked";
    return nullptr;
  }
  if (!empty_handle(h.fd)) {
    error = "cannot write the serial output file " + path.string() + ": " + last_error();
    return nullptr;
  }
  std::FILE* stream = stream_of(h.fd);
  if (!stream) {
    error = "cannot write the serial output file " + path.string() + ": " + last_error();
    return nullptr;
  }
  h.fd = NO_HANDLE;
  return stream;
}

bool OutputFile::open(const fs::path& path, FileKind kind, const ProtectedFiles& protect, std::string& error,
                      const FileIdentity* own) {
  discard();
  target_ = path;
  refused_ = true;
  Target t;
  if (!check_target(path, kind, protect, own, t, error)) return false;
  const fs::path& target = t.path;
  keep_mode_ = t.exists;
  mode_ = t.stat.mode;
  owner_ = t.stat.owner;
  group_ = t.stat.group;
  refused_ = false;
  const fs::path folder = target.parent_path();
  remove_stale_new_files(target);
  handle_ = create_unnamed(folder);
  unnamed_ = handle_ != NO_HANDLE;
  for (int attempt = 0; attempt < 100 && handle_ == NO_HANDLE; ++attempt) {
    fresh_ = new_file_name(target);
    handle_ = create_exclusive(fresh_);
    if (handle_ == NO_HANDLE && errno != EEXIST) break;
  }
  if (handle_ == NO_HANDLE) {
    const std::string reason = std::strerror(errno);
    fresh_.clear();
    return fail("no new file can be made in " + (folder.empty() ? std::string(".") : folder.string()) + " (" +
                    reason + ")",
                error);
  }
  hold_new_file(handle_);
  target_ = target;
  return true;
}

bool OutputFile::write(const void* bytes, size_t size, std::string& error) {
  const u8* p = static_cast<const u8*>(bytes);
  while (size > 0) {
    const i64 n = write_handle(handle_, p, size);
    // Zero counts as a failure because the loop would otherwise never end. A short write just goes
    // round again with the remaining bytes.
    if (n <= 0) return fail(n < 0 ? last_error() : "nothing was written", error);
    p += n;
    size -= size_t(n);
  }
  return true;
}

bool OutputFile::write_at(u64 offset, const void* bytes, size_t size, std::string& error) {
  // The position stays behind the bytes written here, so a following write continues from that
  // point.
  if (!seek_handle(handle_, offset)) return fail(last_error(), error);
  return write(bytes, size, error);
}

bool OutputFile::commit(std::string& error) {
  if (handle_ == NO_HANDLE) return fail("it was not opened", error);
  if (keep_mode_) {
    FileStat old;
    old.mode = mode_;
    old.owner = owner_;
    old.group = group_;
    copy_owner_and_mode(handle_, old);
  }
  const bool flushed = flush_handle(handle_);
  if (flushed && unnamed_) {
    fresh_ = new_file_name(target_);
    if (!name_unnamed(handle_, fresh_)) {
      const std::string reason = last_error();
      fresh_.clear();
      return fail("the new file could not be given a name (" + reason + ")", error);
    }
  }
  const int fd = handle_;
  handle_ = NO_HANDLE;
  if (!close_handle(fd) || !flushed) return fail(last_error(), error);
  if (!replace_file(fresh_, target_)) return fail(last_error(), error);
  fresh_.clear();
  return true;
}

void OutputFile::discard() {
  // The handle is closed before the file is removed, since Windows does not delete a file held
  // open this way. A second call finds nothing left to do.
  if (handle_ != NO_HANDLE) close_handle(handle_);
  handle_ = NO_HANDLE;
  if (!fresh_.empty()) remove_file(fresh_);
  fresh_.clear();
}

bool file_replace(const fs::path& path, FileKind kind, const void* bytes, size_t size, const ProtectedFiles& protect,
                  std::string& error, const FileIdentity* own) {
  OutputFile out;
  // The chain stops at the first failure with `error` already set, and the destructor of `out`
  // clears up the new file.
  return out.open(path, kind, protect, error, own) && out.write(bytes, size, error) && out.commit(error);
}
