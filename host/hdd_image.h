#pragma once
// SASI hard-disk image files: the controller's block access into them, and creating new empty
// ones.

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/types.h"
#include "file_access.h"

constexpr u32 HDD_UNITS = 16;

// The image files behind the sixteen SASI units, open and locked for the whole time they are
// attached, so that every block goes straight to its file and no other copy writes it meanwhile.
struct HddImages {
  struct Unit {
    std::fstream file;
    std::filesystem::path path;
    // The file when it was attached; every access first checks that its size is unchanged, and
    // every write that the path still names it, so that no write goes to a file renamed away or
    // cut short.
    FileStamp stamp;
    FileLock lock;
    u64 size = 0;
    bool attached = false;
    bool writable = false;
    // Another program holds the image, so it was attached for reading only.
    bool in_use = false;
    // Why the file named for the unit stays detached, completing "<path> ..." ("has 5000 bytes,
    // not a whole number of 256-byte blocks"): the boot code would be told of a disk that does
    // not answer. Empty when attached or when no file was named.
    std::string refused;
  };
  Unit units[HDD_UNITS];
  // Set by the first write a file refused and kept until the images are attached again.
  bool write_failed = false;
  // Each image that went wrong while attached, with the reason, once.
  std::vector<std::string> failures;
};

// Closes every image, then opens the one named by each non-empty path (UTF-8), for reading and
// writing where the file allows it and no other program holds it, else for reading only. Files
// that do not open, that are not a whole number of blocks, that are one of `protect` or the
// image of an earlier unit, stay detached with the reason in `refused`.
void hdd_images_attach(HddImages* images, const std::string (&paths)[HDD_UNITS], const ProtectedFiles& protect = {});
void hdd_images_detach(HddImages* images);
// The units from 0 on that attached without a gap: the count the X68000's boot code is given, so
// that every unit it is told of answers.
u32 hdd_images_answering(const HddImages* images);
// The controller's block access (SasiImageAccess) with the HddImages as user: whether an offset
// lies inside a unit's image, or a whole read or write that lies inside it.
int hdd_image_access(void* images, u32 operation, u32 unit, u64 offset, u8* buffer, u32 length);

enum class HddSize { Mb10, Mb20, Mb40 };

// The size of a new image of the given class: 10,441,728, 20,748,288 or 41,496,576 bytes.
u64 hdd_image_bytes(HddSize size);

// The messages a failed creation gives, each followed by the file and the reason.
constexpr const char* TEXT_HDD_EXISTS =
    "指定されたファイル名のファイルは既に存在しています。\nHDDイメージを作成することができません。";
constexpr const char* TEXT_HDD_CANNOT_CREATE = "ファイルが作成できません。\nHDDイメージの作成に失敗しました。";
constexpr const char* TEXT_HDD_CANNOT_WRITE = "ファイルへの書き込みができません。\nHDDイメージの作成に失敗しました。";

// Creates a new zero-filled image; refuses an existing file name; writes in chunks, calling
// progress(done, total) after each (return false from it to cancel, which removes the partial
// file); on failure returns false and sets *error to a user-facing message naming the file and why.
// A cancelled creation returns false with *error empty.
bool hdd_image_create(const std::filesystem::path& path, HddSize size,
                      const std::function<bool(u64 done, u64 total)>& progress, std::string* error);
