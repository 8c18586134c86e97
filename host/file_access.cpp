#include "file_access.h"

#include <atomic>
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
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// ---- the host's file calls, and nothing else of the host below this section

struct FileStat {
  bool regular = false;
  bool folder = false;
  u64 size = 0;
  u32 mode = 0;  // permission bits
  u32 owner = 0, group = 0;
  FileIdentity identity;
};

#ifdef _WIN32
constexpr int NO_HANDLE = -1;

int open_for_reading(const fs::path& p) {
  int fd = NO_HANDLE;
  return _wsopen_s(&fd, p.c_str(), _O_RDONLY | _O_BINARY, _SH_DENYWR, 0) == 0 ? fd : NO_HANDLE;
}

bool stat_handle(int fd, FileStat& st) {
  struct _stat64 s;
  if (_fstat64(fd, &s) != 0) return false;
  st.regular = (s.st_mode & _S_IFMT) == _S_IFREG;
  st.folder = (s.st_mode & _S_IFMT) == _S_IFDIR;
  st.size = u64(s.st_size);
  st.mode = (s.st_mode & _S_IWRITE) ? 0600 : 0400;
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
#else
constexpr int NO_HANDLE = -1;

// Non-blocking, so that a named pipe is looked at rather than waited on.
int open_for_reading(const fs::path& p) { return ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); }

bool stat_handle(int fd, FileStat& st) {
  struct stat s;
  if (::fstat(fd, &s) != 0) return false;
  st.regular = S_ISREG(s.st_mode);
  st.folder = S_ISDIR(s.st_mode);
  st.size = u64(s.st_size);
  st.mode = u32(s.st_mode & 07777);
  st.owner = s.st_uid;
  st.group = s.st_gid;
  st.identity = {u64(s.st_dev), u64(s.st_ino)};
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
#endif

// ---- built on the calls above

const char* kind_name(FileKind kind) {
  switch (kind) {
    case FileKind::rom: return "a ROM file";
    case FileKind::floppy_image: return "a floppy image";
    case FileKind::sram: return "an SRAM file";
    case FileKind::key_script: return "a key file";
    case FileKind::mouse_script: return "a mouse file";
    case FileKind::settings: return "a settings file";
    case FileKind::state: return "a state file";
    case FileKind::picture: return "a PNG picture";
    case FileKind::sound: return "a WAV file";
    case FileKind::serial_log: return "a serial output file";
    case FileKind::midi_file: return "a MIDI file";
    case FileKind::screen_text: return "a text screen file";
  }
  return "a file";
}

struct Handle {
  int fd = NO_HANDLE;
  ~Handle() {
    if (fd != NO_HANDLE) close_handle(fd);
  }
};

// Why a file cannot be opened, as the end of "<path> ...".
std::string open_failure(int error) {
  if (error == ENOENT || error == ENOTDIR) return "is missing";
  return "cannot be read (" + std::string(std::strerror(error)) + ")";
}

bool read_only(const fs::path& p, const FileStat& st) {
  return !user_may_write(p) || (st.mode & 0222) == 0;
}

// Whether the existing target holds what the output writes, so that one output never replaces
// another kind of file (a disk image given as the screenshot's name, say). Empty files are fine.
bool holds_kind(int fd, const FileStat& st, FileKind kind) {
  if (st.size == 0) return true;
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
    // A state file opens with the chunk of its identifier, tagged "WINM" "STID".
    case FileKind::state: return got >= 8 && std::memcmp(head, "WINMSTID", 8) == 0;
    default: return true;
  }
}

// The file a link names, so that the link stays and its file is replaced.
bool resolve_links(const fs::path& path, fs::path& target, std::string& why) {
  std::error_code ec;
  const fs::file_status link = fs::symlink_status(path, ec);
  if (!fs::is_symlink(link)) {
    target = path;
    return true;
  }
  target = fs::canonical(path, ec);
  if (ec) why = "it is a link to a file that cannot be found";
  return !ec;
}

}  // namespace

u64 file_size_limit(FileKind kind) {
  switch (kind) {
    case FileKind::rom: return 4u << 20;
    case FileKind::floppy_image: return 4u << 20;  // a DIM image of 170 full tracks is 1.5 MB
    case FileKind::sram: return 16384;
    case FileKind::key_script:
    case FileKind::mouse_script: return 16u << 20;
    case FileKind::settings: return 1u << 20;
    case FileKind::state: return 64u << 20;
    case FileKind::picture:
    case FileKind::sound:
    case FileKind::serial_log:
    case FileKind::midi_file:
    case FileKind::screen_text: return u64(1) << 32;
  }
  return 0;
}

bool file_read(const fs::path& path, FileKind kind, InputFile& out, std::string& why) {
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
  out.read_only = read_only(path, st);
  return true;
}

bool file_identity(const fs::path& path, FileIdentity& out) {
  Handle h;
  h.fd = open_for_reading(path);
  FileStat st;
  if (h.fd == NO_HANDLE || !stat_handle(h.fd, st)) return false;
  out = st.identity;
  return true;
}

bool file_read_only(const fs::path& path) {
  Handle h;
  h.fd = open_for_reading(path);
  FileStat st;
  if (h.fd == NO_HANDLE || !stat_handle(h.fd, st)) return !user_may_write(path);
  return read_only(path, st);
}

void ProtectedFiles::add(const fs::path& path, std::string what) {
  FileIdentity id;
  if (file_identity(path, id)) add(id, std::move(what));
}

OutputFile::~OutputFile() { discard(); }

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
  if (!holds_kind(h.fd, t.stat, kind)) {
    error = "will not write " + path.string() + ": it is not " + kind_name(kind);
    return false;
  }
  t.exists = true;
  return true;
}

}  // namespace

bool file_check_output(const fs::path& path, FileKind kind, const ProtectedFiles& protect, std::string& error,
                       const FileIdentity* own) {
  Target t;
  return check_target(path, kind, protect, own, t, error);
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
  // A name of its own per output, so that a leftover of an earlier run is never taken over.
  static std::atomic<u32> serial{0};
  fs::path folder = target.parent_path();
  for (int attempt = 0; attempt < 100 && handle_ == NO_HANDLE; ++attempt) {
    fresh_ = target;
    fresh_ += ".pelkora-new" + std::to_string(serial++);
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
  target_ = target;
  return true;
}

bool OutputFile::write(const void* bytes, size_t size, std::string& error) {
  const u8* p = static_cast<const u8*>(bytes);
  while (size > 0) {
    const i64 n = write_handle(handle_, p, size);
    if (n <= 0) return fail(n < 0 ? last_error() : "nothing was written", error);
    p += n;
    size -= size_t(n);
  }
  return true;
}

bool OutputFile::write_at(u64 offset, const void* bytes, size_t size, std::string& error) {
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
  const int fd = handle_;
  handle_ = NO_HANDLE;
  if (!close_handle(fd) || !flushed) return fail(last_error(), error);
  if (!replace_file(fresh_, target_)) return fail(last_error(), error);
  fresh_.clear();
  return true;
}

void OutputFile::discard() {
  if (handle_ != NO_HANDLE) close_handle(handle_);
  handle_ = NO_HANDLE;
  if (!fresh_.empty()) remove_file(fresh_);
  fresh_.clear();
}

bool file_replace(const fs::path& path, FileKind kind, const void* bytes, size_t size, const ProtectedFiles& protect,
                  std::string& error, const FileIdentity* own) {
  OutputFile out;
  return out.open(path, kind, protect, error, own) && out.write(bytes, size, error) && out.commit(error);
}
