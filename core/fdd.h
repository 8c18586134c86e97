#pragma once
// The two floppy drives: whole disk images in memory, their format handlers, write protection,
// the media-change request and the front-panel lamps.

#include <span>

#include "state.h"
#include "types.h"

struct Ioc;
struct FloppyDrive;

constexpr u32 FDD_PLAIN_SIZE = 1261568;
constexpr u32 FDD_DIM_HEADER = 256;
constexpr u32 FDD_DIM_TRACKS = 170;
constexpr u32 FDD_DIM_SLOT = 9216;

// Format types: what the host passes to fdd_insert, and what a drive records. Type 2 is a second
// entry of the plain handler, reached only through saved states; type 3 is an empty drive.
constexpr u32 FDD_PLAIN = 0;
constexpr u32 FDD_DIM = 1;
constexpr u32 FDD_NO_IMAGE = 3;
constexpr u32 FDD_D88 = 4;

// Sector status answered by the format handlers.
constexpr u32 FDD_DONE = 0x01;
constexpr u32 FDD_DELETED_MARK = 0x02;
constexpr u32 FDD_ID_CRC_ERROR = 0x04;
constexpr u32 FDD_DATA_CRC_ERROR = 0x08;
constexpr u32 FDD_NO_DATA_MARK = 0x10;
constexpr u32 FDD_NOT_FOUND = 0x40;

// The outcome of inserting an image, for the host to turn into a message. Every outcome but
// FDD_INSERTED leaves the drive empty.
enum FddInsertResult : u32 {
  FDD_INSERTED,
  FDD_NO_SUCH_DRIVE,
  FDD_EMPTY_IMAGE,
  FDD_UNKNOWN_FORMAT,  // a format type no handler serves
  FDD_WRONG_SIZE,      // a plain image of any size but FDD_PLAIN_SIZE, a D88 one above FDD_D88_LARGEST
  FDD_BAD_HEADER,      // a DIM image shorter than its header, or of a type without a geometry
  FDD_TRUNCATED,       // a DIM image that ends before the last track its header lists
  FDD_OUT_OF_MEMORY,
  FDD_DAMAGED,         // a D88 image whose layout does not hold together (fdd_d88_check says where)
  FDD_NO_SUCH_DISK,    // a disk index past the last disk of a D88 image
};

// A format handler's operations; each receives the drive. ID bytes are C, H, R, N.
struct DiskFormat {
  FddInsertResult (*open)(FloppyDrive* drive);
  void (*close)(FloppyDrive* drive);
  u32 (*seek)(FloppyDrive* drive, u32 track);
  u32 (*read_sector)(FloppyDrive* drive, const u8* id, u8* buffer, u32 sequential);
  u32 (*read_id)(FloppyDrive* drive, u8* id, u32 peek);
  u32 (*write_sector)(FloppyDrive* drive, const u8* id, const u8* data, u32 deleted);
  // `fill` is the byte a new sector's data is written with.
  u32 (*format_track)(FloppyDrive* drive, u32 track, const u8* ids, u32 count, u8 fill);
  // Brings the image up to date with the handler's state; 0 when memory runs out.
  u32 (*flush)(FloppyDrive* drive);
  // Saves or loads the handler's state of drive n, after the drive's image.
  void (*state)(FloppyDrive* drive, StateStream* stream, bool saving, u32 n);
};

struct PlainState {
  u32 track;
  u32 index;  // the sector under the head is index + 1
};

// Slot t of the track area starts at t * track_size.
struct DimState {
  u32 track;
  u32 index;
  u32 type;
  u32 track_size;
  u8 present[FDD_DIM_TRACKS];
  u8 tracks[FDD_DIM_TRACKS * FDD_DIM_SLOT];
};

struct FloppyDrive {
  u8* image;
  u32 image_size;
  u32 format_type;
  u32 write_protect;
  u32 modified;
  const DiskFormat* format;
  void* format_state;
  // Which disk of a multi-disk image (D88), counted from 0; the image holds them all.
  u32 disk;
};

using FddWriteBack = void (*)(void* user, u32 drive, const u8* image, u32 size);

struct FloppyDrives {
  Ioc* ioc;
  FloppyDrive drive[2];
  i32 access_lamp[2];  // 0 off, 1 lit, 2 access
  i32 eject_lamp[2];
  i32 disk_present[2];
  i32 eject_inhibit[2];
  i32 blink_request[2];
  f64 access_timer[2];
  i32 blink_phase;
  f64 blink_clock;
  FddWriteBack write_back;
  void* write_back_user;
};

constexpr f64 FDD_ACCESS_TIME = 0.1;
constexpr f64 FDD_BLINK_TIME = 0.375;

FloppyDrives* fdd_create(Ioc* ioc);
// Frees both images without writing them back (the Machine ejects first).
void fdd_destroy(FloppyDrives* fdd);
// Takes a copy of the bytes. Ejects the drive first, writing back a modified image. `disk` picks
// one disk of a multi-disk image; the write-back hands over the whole image with all its disks.
FddInsertResult fdd_insert(FloppyDrives* fdd, i32 drive, const u8* bytes, u32 size, u32 format_type, u32 read_only,
                           u32 disk = 0);
int fdd_eject(FloppyDrives* fdd, i32 drive);
void fdd_update_lamps(FloppyDrives* fdd, f64 seconds);

// The controller's way to the disk: 0 for a drive other than 0 and 1 or without a handler;
// otherwise each lights the drive's access lamp and passes the call to the handler.
u32 fdd_seek(FloppyDrives* fdd, i32 drive, u32 track);
u32 fdd_read_sector(FloppyDrives* fdd, i32 drive, const u8* id, u8* buffer, u32 sequential);
u32 fdd_read_id(FloppyDrives* fdd, i32 drive, u8* id, u32 peek);
u32 fdd_write_sector(FloppyDrives* fdd, i32 drive, const u8* id, const u8* data, u32 deleted);
u32 fdd_format_track(FloppyDrives* fdd, i32 drive, u32 track, const u8* ids, u32 count, u8 fill);

// The handler table entry of a format type; null for a type without a handler.
const DiskFormat* fdd_format(u32 format_type);

// A drive whose image has a format handler.
bool fdd_has_disk(const FloppyDrives* fdd, i32 drive);
bool fdd_write_protected(const FloppyDrives* fdd, i32 drive);
// The write-protect tab of the disk in the drive, moved by the user; nothing without a disk.
void fdd_set_write_protect(FloppyDrives* fdd, i32 drive, bool on);

// A handler's state fields of drive n: the head's track and rotation index, which every handler
// keeps, then its own `more`. Files before version 3 held them all as the bytes of one record,
// chunk D0PR, laid out as the pieces for track and index and then `more_pieces`.
void fdd_handler_fields(StateStream* stream, bool saving, u32 n, u32& track, u32& index,
                        std::span<const StateField> more = {}, std::span<const StatePiece> more_pieces = {});

void fdd_save(FloppyDrives* fdd, StateStream* stream);
void fdd_load(FloppyDrives* fdd, StateStream* stream);
