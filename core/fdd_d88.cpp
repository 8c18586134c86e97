// The D88 format handler. The drive's image is the whole file and stays the truth: sector reads
// and writes go to its bytes in place and formatting a track splices the new track in, so a
// write-back rebuilds nothing and keeps every byte no command changed. The image is checked
// whole when it is opened, and every change keeps it sound, so the handler walks it unchecked.

#include "fdd_d88.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "fdd.h"

namespace {

u32 le16(const u8* p) { return u32(p[0]) | u32(p[1]) << 8; }
u32 le32(const u8* p) { return le16(p) | le16(p + 2) << 16; }
void put16(u8* p, u32 v) {
  p[0] = u8(v);
  p[1] = u8(v >> 8);
}
void put32(u8* p, u32 v) {
  put16(p, v);
  put16(p + 2, v >> 16);
}

// The largest N whose 128 << N bytes a sector header's 16-bit data size can hold.
constexpr u32 LARGEST_N = 8;

u32 data_size(const u8* header) { return le16(header + FDD_D88_DATA_SIZE_AT); }
u8 status_of(const u8* header) { return header[FDD_D88_STATUS_AT]; }
u8* next_header(u8* header) { return header + FDD_D88_SECTOR_HEADER + data_size(header); }

// A sector recorded without a data field may store no data.
bool size_matches(const u8* header) {
  const u8 status = status_of(header);
  if (data_size(header) == 0 && (status == FDD_D88_NO_DATA_MARK || status == FDD_D88_NO_ADDRESS_MARK)) return true;
  return header[3] <= LARGEST_N && data_size(header) == 128u << header[3];
}

u32 table_offset(u32 track) { return FDD_D88_TABLE_AT + 4 * track; }

// 164 entries, or as many as fit before the first track where it starts earlier (the older
// layout with 160 tracks).
u32 table_entries(const u8* disk, u64 size) {
  u64 end = std::min<u64>(FDD_D88_HEADER, size);
  u32 n = 0;
  while (n < FDD_D88_TRACKS && table_offset(n + 1) <= end) {
    const u32 o = le32(disk + table_offset(n++));
    if (o && o < end) end = o;
  }
  return n;
}

bool fail(FddD88Fault& fault, FddD88FaultKind kind, u32 track, u32 sector, u64 value, u64 limit) {
  fault = {kind, 0, track, sector, value, limit};
  return false;
}

// Checks the disk at `disk`, with `avail` bytes of the file from there on; `size` gets its size.
bool check_disk(const u8* disk, u64 avail, u32& size, FddD88Fault& fault) {
  if (avail < FDD_D88_TABLE_AT) return fail(fault, FDD_D88_HEADER_CUT, 0, 0, avail, FDD_D88_TABLE_AT);
  const u64 disk_size = le32(disk + FDD_D88_SIZE_AT);
  if (disk_size > avail) return fail(fault, FDD_D88_DISK_PAST_END, 0, 0, disk_size, avail);
  if (disk_size < FDD_D88_TABLE_AT) return fail(fault, FDD_D88_HEADER_CUT, 0, 0, disk_size, FDD_D88_TABLE_AT);
  const u32 tracks = table_entries(disk, disk_size);
  u64 previous_start = 0, previous_end = table_offset(tracks);
  for (u32 t = 0; t < tracks; ++t) {
    const u64 start = le32(disk + table_offset(t));
    if (!start) continue;
    if (start < previous_start) return fail(fault, FDD_D88_TRACK_ORDER, t, 0, start, previous_start);
    if (start < previous_end) return fail(fault, FDD_D88_TRACK_OVERLAP, t, 0, start, previous_end);
    if (start + FDD_D88_SECTOR_HEADER > disk_size)
      return fail(fault, FDD_D88_TRACK_PAST_END, t, 0, start + FDD_D88_SECTOR_HEADER, disk_size);
    const u32 count = le16(disk + start + FDD_D88_COUNT_AT);
    if (!count) return fail(fault, FDD_D88_EMPTY_TRACK, t, 0, 0, 1);
    u64 at = start;
    for (u32 j = 0; j < count; ++j) {
      if (at + FDD_D88_SECTOR_HEADER > disk_size)
        return fail(fault, FDD_D88_TRACK_PAST_END, t, j, at + FDD_D88_SECTOR_HEADER, disk_size);
      const u8* header = disk + at;
      if (!size_matches(header)) return fail(fault, FDD_D88_SECTOR_SIZE, t, j, data_size(header), header[3]);
      at += FDD_D88_SECTOR_HEADER + data_size(header);
      if (at > disk_size) return fail(fault, FDD_D88_TRACK_PAST_END, t, j, at, disk_size);
    }
    previous_start = start;
    previous_end = at;
  }
  size = u32(disk_size);
  return true;
}

// Only the head is saved in state files; the rest is found again from the image.
struct D88State {
  u32 track;
  u32 index;  // the place on the track of the sector under the head
  u32 disk_offset;
  u32 tracks;
};

D88State& state_of(FloppyDrive* d) { return *static_cast<D88State*>(d->format_state); }

u8* disk_of(FloppyDrive* d) { return d->image + state_of(d).disk_offset; }

struct Track {
  u8* first;
  u32 count;
};

// The track's sectors; false for a track the table does not list.
bool track_at(FloppyDrive* d, u32 track, Track& out) {
  const D88State& s = state_of(d);
  if (track >= s.tracks) return false;
  u8* disk = disk_of(d);
  const u32 start = le32(disk + table_offset(track));
  if (!start) return false;
  out = {disk + start, le16(disk + start + FDD_D88_COUNT_AT)};
  return true;
}

u8* sector_at(const Track& t, u32 place) {
  u8* header = t.first;
  for (u32 j = 0; j < place; ++j) header = next_header(header);
  return header;
}

// The first sector passing under the head from place `from` on for which `wanted` holds, or null;
// `place` gets where it lies.
template <class Wanted>
u8* first_from(const Track& t, u32 from, Wanted wanted, u32& place) {
  u8* earlier = nullptr;
  u32 earlier_place = 0;
  u8* header = t.first;
  for (u32 j = 0; j < t.count; ++j, header = next_header(header)) {
    if (!wanted(header)) continue;
    if (j >= from) {
      place = j;
      return header;
    }
    if (!earlier) {
      earlier = header;
      earlier_place = j;
    }
  }
  place = earlier_place;
  return earlier;
}

// The controller compares all four ID bytes, whatever track the head is on.
bool id_readable(const u8* header) { return status_of(header) != FDD_D88_NO_ADDRESS_MARK; }

bool id_matches(const u8* header, const u8* id) { return id_readable(header) && std::memcmp(header, id, 4) == 0; }

u32 sector_status(const u8* header) {
  u32 status = FDD_DONE;
  if (header[FDD_D88_DELETED_AT] || status_of(header) == FDD_D88_DELETED_DATA) status |= FDD_DELETED_MARK;
  switch (status_of(header)) {
    case FDD_D88_ID_CRC_ERROR: status |= FDD_ID_CRC_ERROR; break;
    case FDD_D88_DATA_CRC_ERROR: status |= FDD_DATA_CRC_ERROR; break;
    case FDD_D88_NO_DATA_MARK: status |= FDD_NO_DATA_MARK; break;
    default: break;
  }
  return status;
}

void turn_past(D88State& s, const Track& t, u32 place) { s.index = (place + 1) % t.count; }

u32 d88_seek(FloppyDrive* d, u32 track) {
  D88State& s = state_of(d);
  if (track >= FDD_D88_TRACKS) return 0;
  if (track != s.track) s.index = 0;
  s.track = track;
  return 1;
}

u32 d88_read_sector(FloppyDrive* d, const u8* id, u8* buffer, u32 sequential) {
  D88State& s = state_of(d);
  Track t;
  if (!track_at(d, s.track, t)) return FDD_NOT_FOUND | FDD_NO_DATA_MARK;
  const u32 from = s.index % t.count;
  u32 place;
  u8* header = first_from(t, from, [id](const u8* h) { return id_matches(h, id); }, place);
  if (!header && sequential) header = sector_at(t, place = from);
  if (!header) return FDD_NOT_FOUND | FDD_NO_DATA_MARK;
  std::memcpy(buffer, header + FDD_D88_SECTOR_HEADER, data_size(header));
  turn_past(s, t, place);
  return sector_status(header);
}

u32 d88_read_id(FloppyDrive* d, u8* id, u32 peek) {
  D88State& s = state_of(d);
  Track t;
  if (!track_at(d, s.track, t)) return 0;
  u32 place;
  const u8* header = first_from(t, s.index % t.count, id_readable, place);
  if (!header) return 0;
  std::memcpy(id, header, 4);
  if (!peek) turn_past(s, t, place);
  return 1;
}

// A sector whose ID cannot be read, or that has no data field to rewrite, takes no data.
u32 d88_write_sector(FloppyDrive* d, const u8* id, const u8* data, u32 deleted) {
  D88State& s = state_of(d);
  Track t;
  if (!track_at(d, s.track, t)) return FDD_NO_DATA_MARK;
  u32 place;
  u8* header = first_from(
      t, s.index % t.count,
      [id](const u8* h) { return id_matches(h, id) && status_of(h) != FDD_D88_ID_CRC_ERROR && data_size(h); },
      place);
  if (!header) return FDD_NO_DATA_MARK;
  std::memcpy(header + FDD_D88_SECTOR_HEADER, data, data_size(header));
  header[FDD_D88_DELETED_AT] = deleted ? FDD_D88_DELETED : 0;
  header[FDD_D88_STATUS_AT] = deleted ? FDD_D88_DELETED_DATA : FDD_D88_NORMAL;
  turn_past(s, t, place);
  return FDD_DONE;
}

// Where the track's bytes lie in its disk, or would go when the table does not list it: before
// the next listed track, else after the last one.
void track_span(FloppyDrive* d, u32 track, u32& start, u32& length) {
  const D88State& s = state_of(d);
  const u8* disk = disk_of(d);
  Track t;
  if (track_at(d, track, t)) {
    start = u32(t.first - disk);
    length = u32(next_header(sector_at(t, t.count - 1)) - t.first);
    return;
  }
  length = 0;
  start = table_offset(s.tracks);
  for (u32 u = 0; u < s.tracks; ++u) {
    if (!track_at(d, u, t)) continue;
    start = u32(u < track ? next_header(sector_at(t, t.count - 1)) - disk : t.first - disk);
    if (u > track) return;
  }
}

// Moves the bytes after the track by `delta` and every offset that points past it; false when
// memory runs out or the image would grow beyond any disk file.
bool resize_track(FloppyDrive* d, u32 track, u32 start, u32 old_length, i64 delta) {
  if (!delta) return true;
  const D88State& s = state_of(d);
  const u64 size = u64(i64(d->image_size) + delta);
  if (size > FDD_D88_LARGEST) return false;
  auto* image = static_cast<u8*>(std::malloc(size));
  if (!image) return false;
  const u64 cut = u64(s.disk_offset) + start;
  const u64 rest = cut + old_length;
  std::memcpy(image, d->image, cut);
  std::memcpy(image + rest + delta, d->image + rest, d->image_size - rest);
  std::free(d->image);
  d->image = image;
  d->image_size = u32(size);
  u8* disk = disk_of(d);
  for (u32 u = 0; u < s.tracks; ++u) {
    u8* entry = disk + table_offset(u);
    if (u != track && le32(entry) >= start) put32(entry, u32(i64(le32(entry)) + delta));
  }
  put32(disk + FDD_D88_SIZE_AT, u32(i64(le32(disk + FDD_D88_SIZE_AT)) + delta));
  return true;
}

// The track is rewritten with the listed IDs, in double density, each sector of its own N.
u32 d88_format_track(FloppyDrive* d, u32 track, const u8* ids, u32 count, u8 fill) {
  D88State& s = state_of(d);
  if (track >= s.tracks || !count) return 0;
  u64 length = 0;
  for (u32 i = 0; i < count; ++i) {
    if (ids[4 * i + 3] > LARGEST_N) return 0;
    length += FDD_D88_SECTOR_HEADER + (128u << ids[4 * i + 3]);
  }
  u32 start, old_length;
  track_span(d, track, start, old_length);
  if (!resize_track(d, track, start, old_length, i64(length) - i64(old_length))) return 0;
  u8* disk = disk_of(d);
  put32(disk + table_offset(track), start);
  u8* header = disk + start;
  for (u32 i = 0; i < count; ++i) {
    const u32 size = 128u << ids[4 * i + 3];
    std::memset(header, 0, FDD_D88_SECTOR_HEADER);
    std::memcpy(header, ids + 4 * i, 4);
    put16(header + FDD_D88_COUNT_AT, count);
    put16(header + FDD_D88_DATA_SIZE_AT, size);
    std::memset(header + FDD_D88_SECTOR_HEADER, fill, size);
    header = next_header(header);
  }
  s.track = track;
  s.index = 0;
  return 1;
}

FddInsertResult d88_open(FloppyDrive* d) {
  if (d->image_size > FDD_D88_LARGEST) return FDD_WRONG_SIZE;
  if (!fdd_d88_check(d->image, d->image_size, nullptr)) return FDD_DAMAGED;
  FddD88Disk disk;
  if (!fdd_d88_disk(d->image, d->image_size, d->disk, &disk)) return FDD_NO_SUCH_DISK;
  auto* s = zalloc<D88State>();
  if (!s) return FDD_OUT_OF_MEMORY;
  s->disk_offset = disk.offset;
  s->tracks = disk.tracks;
  if (disk.write_protect) d->write_protect = 1;
  d->format_state = s;
  return FDD_INSERTED;
}

void d88_close(FloppyDrive* d) {
  zfree(static_cast<D88State*>(d->format_state));
  d->format_state = nullptr;
}

u32 d88_flush(FloppyDrive*) { return 1; }

void d88_state(FloppyDrive* d, StateStream* stream, bool saving, u32 n) {
  D88State& s = state_of(d);
  fdd_handler_fields(stream, saving, n, s.track, s.index);
}

}  // namespace

u32 fdd_d88_check(const u8* bytes, u32 size, FddD88Fault* fault) {
  FddD88Fault found{};
  u32 disks = 0;
  if (!size) fail(found, FDD_D88_HEADER_CUT, 0, 0, 0, FDD_D88_TABLE_AT);
  for (u64 at = 0; at < size; ++disks) {
    u32 disk_size;
    if (!check_disk(bytes + at, size - at, disk_size, found)) {
      found.disk = disks;
      break;
    }
    at += disk_size;
  }
  if (fault) *fault = found;
  return found.kind == FDD_D88_SOUND ? disks : 0;
}

bool fdd_d88_disk(const u8* bytes, u32 size, u32 index, FddD88Disk* disk) {
  u64 at = 0;
  for (u32 i = 0;; ++i) {
    if (at + FDD_D88_TABLE_AT > size) return false;
    const u32 disk_size = le32(bytes + at + FDD_D88_SIZE_AT);
    if (disk_size < FDD_D88_TABLE_AT || at + disk_size > size) return false;
    if (i == index) break;
    at += disk_size;
  }
  const u8* p = bytes + at;
  *disk = FddD88Disk{};
  disk->offset = u32(at);
  disk->size = le32(p + FDD_D88_SIZE_AT);
  disk->tracks = table_entries(p, disk->size);
  std::memcpy(disk->name, p, FDD_D88_NAME);
  disk->write_protect = p[FDD_D88_PROTECT_AT];
  disk->media = p[FDD_D88_MEDIA_AT];
  return true;
}

const DiskFormat FDD_D88_FORMAT = {d88_open,         d88_close,         d88_seek,   d88_read_sector,
                                   d88_read_id,      d88_write_sector,  d88_format_track, d88_flush,
                                   d88_state};
