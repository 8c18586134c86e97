#include "blank_floppy.h"

#include <cstring>

namespace {

void le16(std::vector<u8>& b, size_t at, u32 v) {
  b[at] = u8(v);
  b[at + 1] = u8(v >> 8);
}

// Ours, not the maker's: a disk without a system says so and restarts the machine at a key.
//   lea message(pc),a1 / moveq #_B_PRINT,d0 / trap #15 / moveq #_B_KEYINP,d0 / trap #15 /
//   move.l #'X68k',d0 / trap #10 / bra.s *
constexpr u8 BOOT_CODE[] = {0x43, 0xFA, 0x00, 0x14, 0x70, 0x21, 0x4E, 0x4F, 0x70, 0x00, 0x4E, 0x4F,
                            0x20, 0x3C, 0x58, 0x36, 0x38, 0x6B, 0x4E, 0x4A, 0x60, 0xFE};
constexpr char BOOT_MESSAGE[] = "No system on this disk: press a key to restart.\r\n";
constexpr size_t BOOT_CODE_AT = 0x3E;

}  // namespace

std::vector<u8> blank_2hd_image() {
  std::vector<u8> image(size_t(BLANK_SECTORS) * BLANK_SECTOR_BYTES, BLANK_FILL);
  const size_t fat_at = size_t(BLANK_RESERVED_SECTORS) * BLANK_SECTOR_BYTES;
  const size_t root_at = fat_at + size_t(BLANK_FATS) * BLANK_FAT_SECTORS * BLANK_SECTOR_BYTES;
  std::memset(image.data(), 0, root_at + size_t(BLANK_ROOT_ENTRIES) * 32);
  // BRA.S over the BPB to the code, the name Human68k gives its disks, then the BPB.
  image[0] = 0x60;
  image[1] = u8(BOOT_CODE_AT - 2);
  std::memcpy(&image[2], "\x90X68IPL30", 9);
  le16(image, 0x0B, BLANK_SECTOR_BYTES);
  image[0x0D] = 1;  // sectors a cluster
  le16(image, 0x0E, BLANK_RESERVED_SECTORS);
  image[0x10] = BLANK_FATS;
  le16(image, 0x11, BLANK_ROOT_ENTRIES);
  le16(image, 0x13, BLANK_SECTORS);
  image[0x15] = BLANK_MEDIA;
  le16(image, 0x16, BLANK_FAT_SECTORS);
  le16(image, 0x18, 8);  // sectors a track
  le16(image, 0x1A, 2);  // heads
  std::memset(&image[0x2B], ' ', 11);
  std::memcpy(&image[0x36], "FAT12   ", 8);
  std::memcpy(&image[BOOT_CODE_AT], BOOT_CODE, sizeof BOOT_CODE);
  std::memcpy(&image[BOOT_CODE_AT + sizeof BOOT_CODE], BOOT_MESSAGE, sizeof BOOT_MESSAGE);
  // Each FAT begins with the media byte and the two reserved entries' ends.
  for (u32 fat = 0; fat < BLANK_FATS; ++fat) {
    u8* entries = &image[fat_at + size_t(fat) * BLANK_FAT_SECTORS * BLANK_SECTOR_BYTES];
    entries[0] = BLANK_MEDIA;
    entries[1] = 0xFF;
    entries[2] = 0xFF;
  }
  return image;
}
