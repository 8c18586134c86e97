#pragma once
// The one way the program and its tools reach the user's files. An input is opened once, must be
// a regular file of a size its kind can have, and is read whole. An output never replaces an
// input, a ROM, a file the user may not write or a file of another kind: it is written to a new
// file beside the target, which takes the target's place only once it is complete. The new file
// has no name until then where the system allows (O_TMPFILE), so that a kill leaves nothing;
// elsewhere it is NAME.pelkora-newPID-N, and such leftovers are removed at the next write to
// NAME. Every failure names the file and says why, and leaves the old file as it was.

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/types.h"

enum class FileKind { rom, floppy_image, sram, key_script, mouse_script, joystick_script, settings, state, picture, sound, serial_log, midi_file, screen_text, input_recording };

// The largest file of a kind that is worth reading: anything longer is not one.
u64 file_size_limit(FileKind kind);

// Which file a name stands for, whatever the name: two paths are the same file when these match.
struct FileIdentity {
  u64 device = 0;
  u64 inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// What a file was when it was read: which file, how long, and when it last changed. A path that
// later gives another stamp names another file, or one someone else has changed.
struct FileStamp {
  FileIdentity identity;
  u64 size = 0;
  i64 modified_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

struct InputFile {
  std::filesystem::path path;
  std::vector<u8> bytes;
  FileIdentity identity;
  FileStamp stamp;
  // Neither this user may write it nor does it carry any write permission; also set when another
  // program holds the file's lock for writing.
  bool read_only = false;
  // Another program holds the file for writing, so it was read for reading only.
  bool in_use = false;
};

// A lock on a file that every copy of the program and its tools respects (flock): exclusive
// while the file may be written, shared while it is only read. Released when destroyed.
class FileLock {
 public:
  FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  FileLock(FileLock&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
  FileLock& operator=(FileLock&& other) noexcept;
  ~FileLock() { release(); }
  bool held() const { return handle_ >= 0; }
  void release();
  // The locked file's stamp now, whatever its name has become; false when none is held.
  bool stamp(FileStamp& out) const;

 private:
  friend bool file_read(const std::filesystem::path&, FileKind, InputFile&, std::string&, FileLock*);
  friend bool file_lock(const std::filesystem::path&, bool, FileLock&, FileStamp*, bool*);
  int handle_ = -1;
};

// Reads the whole file. `why` completes "<path> ...": "is missing", "is a folder", "is not a
// regular file", "has 5000000000 bytes, more than a floppy image can have", "cannot be read (...)".
// With `lock`, the file read is also locked: exclusively when it may be written, shared when it
// is read-only, and not at all when another program holds it (then in_use and read_only are set).
bool file_read(const std::filesystem::path& path, FileKind kind, InputFile& out, std::string& why,
               FileLock* lock = nullptr);

// Locks the existing file at `path` as file_read does, giving its stamp; false when it cannot be
// opened. `in_use` tells that another program holds it, so that no exclusive lock was taken.
bool file_lock(const std::filesystem::path& path, bool exclusive, FileLock& lock, FileStamp* stamp = nullptr,
               bool* in_use = nullptr);

// The stamp of the file at `path` now (links followed); false when there is none.
bool file_stamp(const std::filesystem::path& path, FileStamp& out);

// The identity of an existing file (links followed); false when there is none.
bool file_identity(const std::filesystem::path& path, FileIdentity& out);

// Whether this user may not write the existing file at `path`, or the file carries no write
// permission at all (a file its owner marked read-only stays so even for the superuser).
bool file_read_only(const std::filesystem::path& path);

// The files an output must never replace.
struct ProtectedFiles {
  struct Entry {
    FileIdentity identity;
    std::string what;  // "the ROM file /roms/IPLROM.DAT", "the floppy image game.xdf", ...
  };
  std::vector<Entry> entries;

  void add(const FileIdentity& identity, std::string what) { entries.push_back({identity, std::move(what)}); }
  // The entry of the file with `identity`, or null.
  const Entry* find(const FileIdentity& identity) const {
    for (const Entry& e : entries)
      if (e.identity == identity) return &e;
    return nullptr;
  }
  // Adds the file at `path` when it exists.
  void add(const std::filesystem::path& path, std::string what);
};

// Whether `path` may be written as an output of `kind` (the checks OutputFile::open makes), so
// that a run can refuse a bad output before it starts.
bool file_check_output(const std::filesystem::path& path, FileKind kind, const ProtectedFiles& protect,
                       std::string& error, const FileIdentity* own = nullptr);

// What names a serial log of ours, which a new run may write over: NAME.log in any letter case.
constexpr const char* LOG_EXTENSION = ".log";

// A log written in place from its start as a stream (the serial line's output). The file the name
// leads to is checked as every output is, opened without emptying it, checked again as opened,
// and only then emptied. An existing file must be empty or a log of ours by its name; anything
// else is refused and left as it was. Null, with `error` naming the file and the reason, on refusal.
std::FILE* file_open_log(const std::filesystem::path& path, const ProtectedFiles& protect, std::string& error);

// An output being written: a new file beside the target, which `commit` renames over it.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Removes the new file unless it was committed.
  ~OutputFile();

  // Checks the target and creates the new file. `own` is the target's own input (an SRAM file
  // read and written back), which it may replace; every other protected file is refused.
  bool open(const std::filesystem::path& path, FileKind kind, const ProtectedFiles& protect, std::string& error,
            const FileIdentity* own = nullptr);
  bool write(const void* bytes, size_t size, std::string& error);
  bool write_at(u64 offset, const void* bytes, size_t size, std::string& error);
  // Closes the new file and puts it in the target's place with the target's permissions.
  bool commit(std::string& error);
  // Removes the new file; the target stays as it was.
  void discard();
  bool is_open() const { return handle_ >= 0; }
  // After a failed open: the target was refused (rather than no new file could be made).
  bool refused() const { return refused_; }
  const std::filesystem::path& path() const { return target_; }

 private:
  bool fail(const std::string& why, std::string& error);

  std::filesystem::path target_;
  std::filesystem::path fresh_;
  int handle_ = -1;
  bool keep_mode_ = false;
  bool refused_ = false;
  // The new file has no name yet (fresh_ is empty until commit names it).
  bool unnamed_ = false;
  u32 mode_ = 0;
  u32 owner_ = 0, group_ = 0;
};

// The whole output in one go: open, write, commit.
bool file_replace(const std::filesystem::path& path, FileKind kind, const void* bytes, size_t size,
                  const ProtectedFiles& protect, std::string& error, const FileIdentity* own = nullptr);
