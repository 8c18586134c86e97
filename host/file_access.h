#pragma once
// The one way the program and its tools reach the user's files. An input is opened once, must be
// a regular file of a size its kind can have, and is read whole. An output never replaces an
// input, a ROM, a file the user may not write or a file of another kind: it is written to a new
// file beside the target, which takes the target's place only once it is complete. Every failure
// names the file and says why, and leaves the old file as it was.

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/types.h"

enum class FileKind { rom, floppy_image, sram, key_script, mouse_script, settings, state, picture, sound, serial_log, midi_file, screen_text };

// The largest file of a kind that is worth reading: anything longer is not one.
u64 file_size_limit(FileKind kind);

// Which file a name stands for, whatever the name: two paths are the same file when these match.
struct FileIdentity {
  u64 device = 0;
  u64 inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct InputFile {
  std::filesystem::path path;
  std::vector<u8> bytes;
  FileIdentity identity;
  // Neither this user may write it nor does it carry any write permission.
  bool read_only = false;
};

// Reads the whole file. `why` completes "<path> ...": "is missing", "is a folder", "is not a
// regular file", "has 5000000000 bytes, more than a floppy image can have", "cannot be read (...)".
bool file_read(const std::filesystem::path& path, FileKind kind, InputFile& out, std::string& why);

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
  u32 mode_ = 0;
  u32 owner_ = 0, group_ = 0;
};

// The whole output in one go: open, write, commit.
bool file_replace(const std::filesystem::path& path, FileKind kind, const void* bytes, size_t size,
                  const ProtectedFiles& protect, std::string& error, const FileIdentity* own = nullptr);
