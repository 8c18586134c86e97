/*
 * Owns the two drives' image buffers and routes the controller's calls to the handler that fits
 * each image. fdd_insert empties the drive through fdd_eject, copies the bytes and lets the
 * handler's open accept or refuse them; from then on the drive's format pointer decides whether a
 * call gets through. Each routed call also starts a timer that fdd_update_lamps counts down.
 * Saving and loading share one path, transfer, so both visit the fields in the same order.
 */
#include "fdd.h"

#include <cstdlib>
#include <cstring>

#include "fdd_d88.h"
#include "ioc.h"
#include "state.h"

namespace {

void no_write_back(void*, u32, const u8*, u32) {}

bool valid_drive(i32 drive) { return drive == 0 || drive == 1; }

// Leaves the drive empty without writing anything back.
void release(FloppyDrive& d) {
  // The handler closes first, while the drive still holds its image and state. The reset then
  // clears the freed pointer, so releasing an empty drive again only frees null.
  if (d.format) d.format->close(&d);
  std::free(d.image);
  d = FloppyDrive{};
  d.format_type = FDD_NO_IMAGE;
}

// The drive whose handler a controller call reaches, with its access lamp lit; null when none.
FloppyDrive* accessed(FloppyDrives* f, i32 drive) {
  if (!fdd_has_disk(f, drive)) return nullptr;
  f->access_timer[drive] = FDD_ACCESS_TIME;
  return &f->drive[drive];
}

u32 drive_tag(const char (&name)[5], u32 n) { return fourcc(name) + (n << 16); }

// Gives the drive the loaded type, size, flags and disk; a handler is re-opened whenever its image
// may no longer match its state, and the D88 handler always, as it reads the image itself and
// must find it sound. A drive that cannot take the loaded image is left empty and the load
// refused.
void load_drive(FloppyDrives* f, u32 n, StateStream* stream, u32 type, u32 size, u32 protect, u32 modified,
                u32 disk) {
  FloppyDrive& d = f->drive[n];
  const u32 dev = fourcc("XFDD");
  constexpr u32 LARGEST_IMAGE = FDD_DIM_HEADER + FDD_DIM_TRACKS * FDD_DIM_SLOT;
  const bool known = type == FDD_NO_IMAGE || fdd_format(type);
  // An empty drive must come with size 0 and any other type with a nonzero size. The limit is
  // checked before anything is allocated: 16 MiB for D88, otherwise 256 + 170 * 9216 = 1566976
  // bytes.
  if (!known || (type == FDD_NO_IMAGE) != (size == 0) || size > (type == FDD_D88 ? FDD_D88_LARGEST : LARGEST_IMAGE)) {
    release(d);
    state_refuse(stream, dev, drive_tag(known ? "D0SZ" : "D0TP", n));
    return;
  }
  bool reshaped = type != d.format_type || size != d.image_size || type == FDD_D88;
  // Closing has to come before the fields below change, while the drive still describes the image
  // the handler was opened on.
  if (reshaped && d.format) d.format->close(&d);
  if (size != d.image_size) {
    std::free(d.image);
    d.image = nullptr;
  }
  d.format_type = type;
  d.image_size = size;
  d.write_protect = protect != 0;
  d.modified = modified != 0;
  d.disk = disk;
  d.format = fdd_format(type);
  if (size) {
    if (!d.image) d.image = static_cast<u8*>(std::calloc(1, size));
    if (!d.image) {
      release(d);
      state_refuse(stream, dev, drive_tag("D0IM", n));
      return;
    }
    state_fields(stream, false, dev, {field_bytes(drive_tag("D0IM", n), d.image, size)});
  }
  // The image bytes and the disk index must be in place by now, as d88_open reads both. A handler
  // whose state survived is not opened again.
  if (d.format && !d.format_state && d.format->open(&d) != FDD_INSERTED) {
    release(d);
    state_refuse(stream, dev, drive_tag("D0IM", n));
  }
}

void transfer(FloppyDrives* f, StateStream* stream, bool saving) {
  const u32 dev = fourcc("XFDD");
  for (u32 n = 0; n < 2; ++n) {
    FloppyDrive& d = f->drive[n];
    u32 type = 0, size = 0, protect = 0, modified = 0, disk = 0;
    if (saving) {
      type = d.format_type;
      size = d.image_size;
      protect = d.write_protect;
      modified = d.modified;
      disk = d.disk;
    }
    state_fields(stream, saving, dev,
                 {field(drive_tag("D0TP", n), type), field(drive_tag("D0SZ", n), size),
                  field(drive_tag("D0PR", n), protect), field(drive_tag("D0MD", n), modified)});
    // Only a D88 image can hold more than one disk; files of both versions name it for such a drive.
    if (type == FDD_D88) state_fields(stream, saving, dev, {field(drive_tag("D0DK", n), disk)});
    if (saving && d.image_size)
      state_fields(stream, true, dev, {field_bytes(drive_tag("D0IM", n), d.image, d.image_size)});
    if (!saving) load_drive(f, n, stream, type, size, protect, modified, disk);
    // d88_state works on the state that open allocated, so this follows load_drive; a refused
    // drive has no handler by then and is skipped.
    if (d.format) d.format->state(&d, stream, saving, n);
  }
  // Version 1 kept the lamps and the eject controls as two slices of the record.
  static const StateRecord records[] = {
      {fourcc("LEDS"), {piece("LAMP", 8), piece("EJLP", 8), piece("DPRS", 8)}},
      {fourcc("LEDC"),
       {piece("EINH", 8), piece("BLRQ", 8), piece("ACTM", 16), piece("BLPH", 4), gap(4), piece("BLCK", 8)}},
  };
  // In the LEDC record the gap after the 4-byte BLPH brings the 8-byte BLCK to offset 8 + 8 + 16 +
  // 4 + 4 = 40.
  state_fields(stream, saving, dev,
               {field("LAMP", f->access_lamp), field("EJLP", f->eject_lamp), field("DPRS", f->disk_present),
                field("EINH", f->eject_inhibit), field("BLRQ", f->blink_request), field("ACTM", f->access_timer),
                field("BLPH", f->blink_phase), field("BLCK", f->blink_clock)},
               records);
}

}  // namespace

FloppyDrives* fdd_create(Ioc* ioc) {
  auto* f = zalloc<FloppyDrives>();
  if (!f) return nullptr;
  f->ioc = ioc;
  // Type 0 is FDD_PLAIN, so an empty drive needs its type set explicitly.
  for (FloppyDrive& d : f->drive) d.format_type = FDD_NO_IMAGE;
  f->write_back = no_write_back;
  return f;
}

void fdd_destroy(FloppyDrives* f) {
  if (!f) return;
  for (FloppyDrive& d : f->drive) release(d);
  zfree(f);
}

FddInsertResult fdd_insert(FloppyDrives* f, i32 drive, const u8* bytes, u32 size, u32 format_type, u32 read_only,
                           u32 disk) {
  // The old disk is gone even when the new image is then refused. `bytes` must not point into the
  // drive's own image, which is freed here before the copy.
  if (!fdd_eject(f, drive)) return FDD_NO_SUCH_DRIVE;
  if (!bytes || !size) return FDD_EMPTY_IMAGE;
  const DiskFormat* format = fdd_format(format_type);
  if (!format) return FDD_UNKNOWN_FORMAT;
  FloppyDrive& d = f->drive[drive];
  d.image = static_cast<u8*>(std::malloc(size));
  if (!d.image) {
    release(d);
    return FDD_OUT_OF_MEMORY;
  }
  std::memcpy(d.image, bytes, size);
  d.image_size = size;
  d.format_type = format_type;
  d.format = format;
  d.disk = disk;
  FddInsertResult r = format->open(&d);
  if (r != FDD_INSERTED) {
    release(d);
    return r;
  }
  // A handler may find the disk itself marked write-protected.
  d.write_protect = d.write_protect || read_only != 0;
  ioc_request(f->ioc, IOC_FDD);
  return FDD_INSERTED;
}

int fdd_eject(FloppyDrives* f, i32 drive) {
  if (!valid_drive(drive)) return 0;
  FloppyDrive& d = f->drive[drive];
  if (d.modified) {
    // The handler flushes first so that the callback gets an up-to-date image. The buffer is freed
    // soon after the callback returns, so the receiver must copy what it wants to keep.
    if (d.format) d.format->flush(&d);
    if (d.image) f->write_back(f->write_back_user, u32(drive), d.image, d.image_size);
    d.modified = 0;
  }
  release(d);
  ioc_request(f->ioc, IOC_FDD);
  return 1;
}

void fdd_update_lamps(FloppyDrives* f, f64 seconds) {
  f->blink_clock += seconds;
  // The clock restarts at 0 and drops any excess, so a call flips the phase at most once. With
  // calls 0.1 s apart it flips on every fourth, when 0.4 exceeds 0.375.
  if (f->blink_clock > FDD_BLINK_TIME) {
    f->blink_clock = 0;
    f->blink_phase = !f->blink_phase;
  }
  for (u32 n = 0; n < 2; ++n) {
    // After an access, updates of 0.04 s leave 0.06, then 0.02, then a clamped 0, so the lamp
    // shows 2 twice before it returns to 1.
    if (f->access_timer[n] > 0) {
      f->access_timer[n] -= seconds;
      if (f->access_timer[n] < 0) f->access_timer[n] = 0;
    }
    if (f->drive[n].image) {
      f->access_lamp[n] = f->access_timer[n] > 0 ? 2 : 1;
      f->eject_lamp[n] = !f->eject_inhibit[n];
      f->disk_present[n] = 1;
    } else {
      f->access_lamp[n] = f->blink_request[n] && f->blink_phase == 1;
      f->eject_lamp[n] = 0;
      f->disk_present[n] = 0;
    }
  }
}

u32 fdd_seek(FloppyDrives* f, i32 drive, u32 track) {
  FloppyDrive* d = accessed(f, drive);
  return d ? d->format->seek(d, track) : 0;
}

u32 fdd_read_sector(FloppyDrives* f, i32 drive, const u8* id, u8* buffer, u32 sequential) {
  FloppyDrive* d = accessed(f, drive);
  return d ? d->format->read_sector(d, id, buffer, sequential) : 0;
}

u32 fdd_read_id(FloppyDrives* f, i32 drive, u8* id, u32 peek) {
  FloppyDrive* d = accessed(f, drive);
  return d ? d->format->read_id(d, id, peek) : 0;
}

u32 fdd_write_sector(FloppyDrives* f, i32 drive, const u8* id, const u8* data, u32 deleted) {
  FloppyDrive* d = accessed(f, drive);
  return d ? d->format->write_sector(d, id, data, deleted) : 0;
}

u32 fdd_format_track(FloppyDrives* f, i32 drive, u32 track, const u8* ids, u32 count, u8 fill) {
  FloppyDrive* d = accessed(f, drive);
  return d ? d->format->format_track(d, track, ids, count, fill) : 0;
}

bool fdd_has_disk(const FloppyDrives* f, i32 drive) { return valid_drive(drive) && f->drive[drive].format; }

bool fdd_write_protected(const FloppyDrives* f, i32 drive) {
  return valid_drive(drive) && f->drive[drive].write_protect;
}

void fdd_set_write_protect(FloppyDrives* f, i32 drive, bool on) {
  if (fdd_has_disk(f, drive)) f->drive[drive].write_protect = on ? 1 : 0;
}

// The old record is laid out by position: track at byte 0, index at 4 and the handler's own pieces
// from 8, so `more_pieces` must keep the order and sizes of that layout.
void fdd_handler_fields(StateStream* stream, bool saving, u32 n, u32& track, u32& index,
                        std::span<const StateField> more, std::span<const StatePiece> more_pieces) {
  std::vector<StateField> fields = {field(drive_tag("D0TK", n), track), field(drive_tag("D0IX", n), index)};
  fields.insert(fields.end(), more.begin(), more.end());
  StateRecord record{drive_tag("D0PR", n), {{drive_tag("D0TK", n), 4}, {drive_tag("D0IX", n), 4}}, 3};
  record.pieces.insert(record.pieces.end(), more_pieces.begin(), more_pieces.end());
  state_fields(stream, saving, fourcc("XFDD"), fields, {&record, 1});
}

void fdd_save(FloppyDrives* fdd, StateStream* stream) { transfer(fdd, stream, true); }

// A modified image still in a drive is replaced without a write-back, so a caller who wants it
// kept ejects first.
void fdd_load(FloppyDrives* fdd, StateStream* stream) { transfer(fdd, stream, false); }
