/*
 * Attaches hard-disk image files to SASI units, serves the controller's block reads and writes
 * from them, and creates new zero-filled images. Attaching checks, opens and locks each named file
 * and keeps its size and stamp in the unit; each later transfer is measured against those two
 * before any data moves. What goes wrong while attached gathers in the failures list and
 * write_failed, which stay until the next detach. Creation uses none of that state and works on a
 * path alone.
 */
#include "hdd_image.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "core/sasi.h"
#include "paths.h"

namespace fs = std::filesystem;

namespace {

constexpr u64 CREATE_CHUNK = 1 << 20;

// An error number of 0 would read as success, so EIO stands in when errno was left unset.
std::string failure(const char* text, const fs::path& path, int error_number) {
  return std::string(text) + "\n\n" + path_to_utf8(path) + ": " +
         std::generic_category().message(error_number ? error_number : EIO);
}

// Exclusive creation, so that an existing file is never truncated even if it appears meanwhile.
std::FILE* create_new(const fs::path& path) {
#ifdef _WIN32
  return _wfopen(path.c_str(), L"wbx");
#else
  return std::fopen(path.c_str(), "wbx");
#endif
}

// Subtracting from the size, not adding to the offset, keeps a huge offset from wrapping around.
// With a size of 1024 and offset 768, length 256 passes and 512 fails, as only 256 bytes are left.
bool inside(const HddImages::Unit& u, u64 offset, u32 length) { return offset <= u.size && length <= u.size - offset; }

// Why the file attached no longer has the size attached, or before a write, why the unit's path
// no longer names it (a write to a file renamed away would be lost); empty while all holds.
std::string changed_under_us(const HddImages::Unit& u, bool writing) {
  FileStamp held, named;
  if (u.lock.held() ? !u.lock.stamp(held) : !file_stamp(u.path, held)) return "can no longer be read";
  // Without a lock the stamp above was read through the path, so even a read must check that the
  // path still leads to the same file. With a lock only a write needs the name checked.
  if ((writing || !u.lock.held()) && (!file_stamp(u.path, named) || named.identity != u.stamp.identity))
    return "was renamed, replaced or removed while attached";
  if (held.size != u.size) return "changed its size to " + std::to_string(held.size) + " bytes while attached";
  return {};
}

// Why a file cannot be a unit's image, or empty.
std::string image_refusal(const fs::path& path, u64& size) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (!fs::exists(status)) return "is missing";
  if (!fs::is_regular_file(status)) return "is not a regular file";
  size = fs::file_size(path, ec);
  if (ec) return "cannot be read (" + ec.message() + ")";
  if (size < SASI_BLOCK)
    return "has " + std::to_string(size) + " bytes, shorter than one block of " + std::to_string(SASI_BLOCK) + " bytes";
  if (size % SASI_BLOCK)
    return "has " + std::to_string(size) + " bytes, not a whole number of " + std::to_string(SASI_BLOCK) +
           "-byte blocks, so it is no hard-disk image";
  return {};
}

}  // namespace

void hdd_images_detach(HddImages* images) {
  for (HddImages::Unit& u : images->units) {
    u.file.close();
    // Closing a stream that is not open sets its failbit, which must not stay for the next use.
    u.file.clear();
    u.size = 0;
    u.attached = u.writable = u.in_use = false;
    u.refused.clear();
    u.path.clear();
    u.stamp = {};
    u.lock.release();
  }
  images->write_failed = false;
  images->failures.clear();
}

void hdd_images_attach(HddImages* images, const std::string (&paths)[HDD_UNITS], const ProtectedFiles& protect) {
  hdd_images_detach(images);
  for (u32 n = 0; n < HDD_UNITS; ++n) {
    if (paths[n].empty()) continue;
    const fs::path path = path_from_utf8(paths[n]);
    HddImages::Unit& u = images->units[n];
    u64 size = 0;
    u.refused = image_refusal(path, size);
    if (!u.refused.empty()) continue;
    FileIdentity identity;
    if (file_identity(path, identity)) {
      if (const ProtectedFiles::Entry* e = protect.find(identity)) {
        u.refused = "is " + e->what + ", which the X68000's writes would change";
        continue;
      }
      // Only units that did attach count, compared by identity and not by path text. One file
      // named for units 0 and 1 attaches to unit 0 and is refused for unit 1.
      for (u32 earlier = 0; earlier < n && u.refused.empty(); ++earlier)
        if (images->units[earlier].attached && images->units[earlier].stamp.identity == identity)
          u.refused = "is the image of unit " + std::to_string(earlier) + " already";
      if (!u.refused.empty()) continue;
    }
    // Opening for in and out without trunc neither creates nor empties the file, and fails where
    // writing is not allowed; the read-only open below then takes over.
    u.file.open(path, std::ios::in | std::ios::out | std::ios::binary);
    u.writable = u.file.is_open();
    if (!u.writable) {
      u.file.clear();
      u.file.open(path, std::ios::in | std::ios::binary);
    }
    if (!u.file.is_open()) {
      u.file.clear();
      u.refused = "cannot be opened";
      continue;
    }
    // The size was measured before the file was opened and locked, so it is compared with the
    // locked file's stamp to catch a change in between.
    if (!file_lock(path, u.writable, u.lock, &u.stamp, &u.in_use) || u.stamp.size != size) {
      u.file.close();
      u.file.clear();
      u.refused = "changed while it was attached";
      continue;
    }
    u.writable = u.writable && !u.in_use;
    u.path = path;
    u.size = size;
    u.attached = true;
  }
}

// With units 0, 1 and 3 attached this gives 2.
u32 hdd_images_answering(const HddImages* images) {
  u32 n = 0;
  while (n < HDD_UNITS && images->units[n].attached) ++n;
  return n;
}

int hdd_image_access(void* user, u32 operation, u32 unit, u64 offset, u8* buffer, u32 length) {
  auto* images = static_cast<HddImages*>(user);
  if (unit >= HDD_UNITS || !images->units[unit].attached) return 0;
  HddImages::Unit& u = images->units[unit];
  if (operation == SASI_IMAGE_CONTAINS) return offset < u.size;
  if (!inside(u, offset, length)) return 0;
  if (const std::string why = changed_under_us(u, operation == SASI_IMAGE_WRITE); !why.empty()) {
    // The unit answers no more: the X68000 sees a disk error, and the file is left alone.
    images->failures.push_back("the hard-disk image " + path_to_utf8(u.path) + " " + why);
    images->write_failed = true;
    u.attached = false;
    u.file.close();
    u.lock.release();
    return 0;
  }
  // Error bits left by an earlier failed transfer would make the seek and the transfer below fail
  // too.
  u.file.clear();
  if (operation == SASI_IMAGE_READ) {
    u.file.seekg(std::streamoff(offset));
    u.file.read(reinterpret_cast<char*>(buffer), std::streamsize(length));
    return u.file.good() && u.file.gcount() == std::streamsize(length);
  }
  if (operation != SASI_IMAGE_WRITE) return 0;
  if (u.writable) {
    u.file.seekp(std::streamoff(offset));
    u.file.write(reinterpret_cast<const char*>(buffer), std::streamsize(length));
    // Flushing here lets a full disk show in this call's result, not in a later one.
    u.file.flush();
    if (u.file.good()) return 1;
  }
  const std::string failure = "a write to the hard-disk image " + path_to_utf8(u.path) + " failed (" +
                              (u.writable ? "the file took no more"
                               : u.in_use ? "another program holds it"
                                          : "the file is read-only") +
                              "); the X68000 was told so";
  // Repeated writes to a read-only image give the same text, so it is listed once and not once per
  // block. The unit stays attached and can still be read.
  if (std::find(images->failures.begin(), images->failures.end(), failure) == images->failures.end())
    images->failures.push_back(failure);
  images->write_failed = true;
  return 0;
}

u64 hdd_image_bytes(HddSize size) {
  switch (size) {
    case HddSize::Mb10: return 10441728;
    case HddSize::Mb20: return 20748288;
    case HddSize::Mb40: return 41496576;
  }
  return 0;
}

bool hdd_image_create(const fs::path& path, HddSize size, const std::function<bool(u64 done, u64 total)>& progress,
                      std::string* error) {
  error->clear();
  std::error_code ec;
  // symlink_status does not follow a link, so a link whose target is missing also counts as an
  // existing name.
  if (fs::symlink_status(path, ec).type() != fs::file_type::not_found) {
    *error = failure(TEXT_HDD_EXISTS, path, EEXIST);
    return false;
  }
  std::FILE* file = create_new(path);
  if (!file) {
    *error = failure(errno == EEXIST ? TEXT_HDD_EXISTS : TEXT_HDD_CANNOT_CREATE, path, errno);
    return false;
  }
  static const char zeros[CREATE_CHUNK] = {};
  const u64 total = hdd_image_bytes(size);
  u64 done = 0;
  bool complete = true;
  while (done < total) {
    // The Mb10 size takes nine full chunks of 1048576 bytes and a last one of 1004544.
    const u64 chunk = std::min(total - done, CREATE_CHUNK);
    if (std::fwrite(zeros, 1, chunk, file) != chunk || std::fflush(file) != 0) {
      *error = failure(TEXT_HDD_CANNOT_WRITE, path, errno);
      complete = false;
      break;
    }
    done += chunk;
    if (!progress(done, total)) {
      complete = false;
      break;
    }
  }
  // The close stands first in the condition so that it runs after an error or a cancellation too;
  // the message already set, or left empty, is then kept.
  if (std::fclose(file) != 0 && complete) {
    *error = failure(TEXT_HDD_CANNOT_WRITE, path, errno);
    complete = false;
  }
  // Only a file this call created can get here, and it must be closed by now, as Windows would not
  // delete it while open.
  if (!complete) fs::remove(path, ec);
  return complete;
}
