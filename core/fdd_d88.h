#pragma once
// D88 disk images. A disk is a header (its name, write protection, media type, size and the
// offsets of its tracks) followed by the tracks, each a run of sectors: a 16-byte sector header
// (C, H, R, N, the track's sector count, density, deleted mark, status, data size) and the data.
// A file may hold several disks one after another; each keeps its IDs, sizes and marks exactly,
// so that copy-protected disks survive a read and a write-back.

#include "types.h"

struct DiskFormat;

constexpr u32 FDD_D88_HEADER = 0x2B0;
constexpr u32 FDD_D88_TRACKS = 164;
constexpr u32 FDD_D88_SECTOR_HEADER = 16;
constexpr u32 FDD_D88_NAME = 17;
// No disk file is larger; it bounds both the images read and those a format can grow.
constexpr u32 FDD_D88_LARGEST = 16u << 20;

// Header bytes.
constexpr u32 FDD_D88_PROTECT_AT = 0x1A;
constexpr u32 FDD_D88_MEDIA_AT = 0x1B;
constexpr u32 FDD_D88_SIZE_AT = 0x1C;
constexpr u32 FDD_D88_TABLE_AT = 0x20;
constexpr u8 FDD_D88_PROTECTED = 0x10;
constexpr u8 FDD_D88_MEDIA_2D = 0x00;
constexpr u8 FDD_D88_MEDIA_2DD = 0x10;
constexpr u8 FDD_D88_MEDIA_2HD = 0x20;

// Sector header bytes.
constexpr u32 FDD_D88_COUNT_AT = 4;
constexpr u32 FDD_D88_DENSITY_AT = 6;
constexpr u32 FDD_D88_DELETED_AT = 7;
constexpr u32 FDD_D88_STATUS_AT = 8;
constexpr u32 FDD_D88_DATA_SIZE_AT = 14;
constexpr u8 FDD_D88_DELETED = 0x10;
constexpr u8 FDD_D88_SINGLE_DENSITY = 0x40;
// Sector status: the controller's result as the disk was read.
constexpr u8 FDD_D88_NORMAL = 0x00;
constexpr u8 FDD_D88_DELETED_DATA = 0x10;
constexpr u8 FDD_D88_ID_CRC_ERROR = 0xA0;
constexpr u8 FDD_D88_DATA_CRC_ERROR = 0xB0;
constexpr u8 FDD_D88_NO_ADDRESS_MARK = 0xE0;
constexpr u8 FDD_D88_NO_DATA_MARK = 0xF0;

enum FddD88FaultKind : u32 {
  FDD_D88_SOUND,
  FDD_D88_HEADER_CUT,        // the file, or the disk's size, ends inside a disk header
  FDD_D88_DISK_PAST_END,     // a disk's size reaches past the end of the file
  FDD_D88_TRACK_PAST_END,    // a track or one of its sectors reaches past the end of its disk
  FDD_D88_SECTOR_SIZE,       // a sector's data size is not the 128 << N its ID asks for
  FDD_D88_TRACK_OVERLAP,     // a track starts inside the header or inside the track before it
  FDD_D88_TRACK_ORDER,       // a track starts before the one the table lists before it
  FDD_D88_EMPTY_TRACK,       // a track's sector header counts no sectors
};

// Where a D88 file is damaged: the disk (from 0), the track, the sector (its place on the track,
// from 0), the value found and the bound it breaks.
struct FddD88Fault {
  FddD88FaultKind kind;
  u32 disk;
  u32 track;
  u32 sector;
  u64 value;
  u64 limit;
};

struct FddD88Disk {
  u32 offset;  // in the file
  u32 size;
  u32 tracks;  // entries in the track table: 164, fewer when the first track starts earlier
  char name[FDD_D88_NAME + 1];
  u8 write_protect;
  u8 media;
};

// Checks every disk of a D88 file: the number of disks, or 0 with `fault` set.
u32 fdd_d88_check(const u8* bytes, u32 size, FddD88Fault* fault);
// Describes disk `index` of a file that passed the check; false when there is no such disk.
bool fdd_d88_disk(const u8* bytes, u32 size, u32 index, FddD88Disk* disk);

extern const DiskFormat FDD_D88_FORMAT;
