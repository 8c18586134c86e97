/*
 * Turns user-given image names into a file and disk index, builds the bytes a write-back puts in a
 * file, and words the reasons an image was refused. Disk indexes count from 0 inside and from 1 in
 * names and messages, so the conversion happens at each text boundary. The D88 parts rest on
 * fdd_d88_check for the disk count and fdd_d88_disk for one disk's place. Nothing here writes to a
 * file: the merged image goes back to the caller.
 */
#include "disk_image.h"

#include <cctype>

#include "core/fdd_d88.h"
#include "disk_file.h"
#include "file_access.h"

std::optional<DiskImageRef> disk_image_ref(std::string_view name) {
  DiskImageRef ref{std::string(name)};
  const size_t colon = name.rfind(':');
  const size_t dot = name.rfind('.');
  // Only a colon after the last dot can start a disk number, so the colon in "C:\games.d88" stays
  // part of the path.
  if (colon == std::string_view::npos || dot == std::string_view::npos || colon < dot) return ref;
  const std::string_view file = name.substr(0, colon), number = name.substr(colon + 1);
  if (disk_image_format(file) != FDD_D88 || number.empty()) return ref;
  u32 n = 0;
  for (char c : number) {
    // One non-digit makes the whole name, colon included, a plain file name rather than an error.
    if (!std::isdigit(static_cast<unsigned char>(c))) return ref;
    n = n * 10 + u32(c - '0');
  }
  // The length test also covers numbers long enough to wrap n: 4294967297 would come out as 1, but
  // its ten digits are refused here.
  if (n == 0 || number.size() > 4) return std::nullopt;
  return DiskImageRef{std::string(file), n - 1, true};
}

std::string disk_image_numbered(std::string_view file, u32 disk) {
  return std::string(file) + ":" + std::to_string(disk + 1);
}

std::vector<std::string> disk_image_disk_names(u32 format, const std::vector<u8>& image) {
  std::vector<std::string> names;
  if (format != FDD_D88) return names;
  const u32 count = fdd_d88_check(image.data(), u32(image.size()), nullptr);
  FddD88Disk disk;
  for (u32 i = 0; i < count && fdd_d88_disk(image.data(), u32(image.size()), i, &disk); ++i) names.push_back(disk.name);
  return names;
}

// The file is read again at each call, so changes made to its other disks since loading survive.
// If it can't be read, the image is returned whole.
std::vector<u8> disk_image_write_back(const std::filesystem::path& file, const u8* bytes, u32 size, u32 format,
                                      u32 disk) {
  std::vector<u8> image(bytes, bytes + size);
  InputFile now;
  std::string why;
  FddD88Disk own, old;
  if (format != FDD_D88 || !file_read(file, FileKind::floppy_image, now, why)) return image;
  const u32 disks = fdd_d88_check(now.bytes.data(), u32(now.bytes.size()), nullptr);
  // The index means the same disk in both only while the counts agree, and both offsets must be
  // found before splicing.
  if (!disks || disks != fdd_d88_check(image.data(), u32(image.size()), nullptr) ||
      !fdd_d88_disk(image.data(), u32(image.size()), disk, &own) ||
      !fdd_d88_disk(now.bytes.data(), u32(now.bytes.size()), disk, &old))
    return image;
  // The disk's size may have changed, so the parts are joined rather than overwritten: with
  // old.offset 1000, old.size 500 and own.size 600, the tail is taken from byte 1500 and lands at
  // 1600.
  std::vector<u8> merged(now.bytes.begin(), now.bytes.begin() + old.offset);
  merged.insert(merged.end(), image.begin() + own.offset, image.begin() + own.offset + own.size);
  merged.insert(merged.end(), now.bytes.begin() + old.offset + old.size, now.bytes.end());
  return merged;
}

std::vector<u8> disk_image_write_back(const std::filesystem::path& file, const FloppyDrive& drive) {
  return disk_image_write_back(file, drive.image, drive.image_size, drive.format_type, drive.disk);
}

namespace {

std::string where(const FddD88Fault& f, bool sector) {
  // Tracks alternate heads, so track 3 is cylinder 1, head 1.
  std::string s = "disk " + std::to_string(f.disk + 1) + ", track " + std::to_string(f.track) + " (cylinder " +
                  std::to_string(f.track / 2) + ", head " + std::to_string(f.track % 2) + ")";
  if (sector) s += ", sector record " + std::to_string(f.sector + 1);
  return s;
}

std::string d88_fault(const FddD88Fault& f) {
  const std::string value = std::to_string(f.value), limit = std::to_string(f.limit);
  const std::string disk = "disk " + std::to_string(f.disk + 1);
  switch (f.kind) {
    case FDD_D88_HEADER_CUT:
      return disk + ": its header is cut short (" + value + " bytes where a header needs at least " + limit + ")";
    case FDD_D88_DISK_PAST_END:
      return disk + ": its size of " + value + " bytes reaches past the end of the file (" + limit +
             " bytes are left)";
    case FDD_D88_TRACK_PAST_END:
      return where(f, true) + ": reaches byte " + value + ", past the end of the disk at byte " + limit;
    case FDD_D88_SECTOR_SIZE:
      // A sector holds 128 << N bytes, so N = 2 asks for 512; the bound of 8 also keeps the shift
      // within the width of the type.
      return where(f, true) + ": holds " + value + " bytes of data, but its N = " + limit +
             (f.limit <= 8 ? " asks for " + std::to_string(128u << f.limit) : " has no D88 sector size");
    case FDD_D88_TRACK_OVERLAP:
      return where(f, false) + " starts at byte " + value +
             ", inside the header or the track before it (which ends at byte " + limit + ")";
    case FDD_D88_TRACK_ORDER:
      return where(f, false) + " starts at byte " + value + ", before the track listed before it (at byte " + limit +
             "): the track table is out of order";
    case FDD_D88_EMPTY_TRACK: return where(f, false) + ": its sector header counts no sectors";
    case FDD_D88_SOUND: break;
  }
  return "the image is damaged";
}

}  // namespace

std::string disk_image_refusal(FddInsertResult result, const std::vector<u8>& image, u32 disk) {
  switch (result) {
    case FDD_EMPTY_IMAGE: return "is empty";
    case FDD_WRONG_SIZE: return "is not a 2HD image of 1261568 bytes";
    case FDD_BAD_HEADER: return "has a damaged DIM header";
    case FDD_TRUNCATED: return "ends before the last track its DIM header lists";
    case FDD_OUT_OF_MEMORY: return "does not fit in memory";
    case FDD_DAMAGED: {
      // The result code carries no details, so the check runs again to fill them in; `image` must
      // hold the same bytes that were refused.
      FddD88Fault fault{};
      fdd_d88_check(image.data(), u32(image.size()), &fault);
      return "is a damaged D88 image: " + d88_fault(fault);
    }
    case FDD_NO_SUCH_DISK: {
      const u32 count = fdd_d88_check(image.data(), u32(image.size()), nullptr);
      return "holds " + std::to_string(count) + (count == 1 ? " disk" : " disks") + ", so it has no disk " +
             std::to_string(disk + 1);
    }
    default: return "is not a disk image the drive can read";
  }
}
