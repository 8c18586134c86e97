// The disk-image format handlers: the plain 2HD image and the DIM image (D88 has its own file).
// Both map sector IDs onto tracks of equal-sized sectors and keep a rotation index per drive; they
// differ in where a track's bytes live, in their geometry and in a few ID quirks, which the
// layouts below supply.

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "fdd.h"
#include "fdd_d88.h"

namespace {

struct Geometry {
  u32 cylinders;
  u32 sectors;  // per track; 0 for a DIM type without a geometry
  u32 size;     // bytes per sector, 128 << n
  u32 n;
};

struct PlainLayout {
  using State = PlainState;
  static constexpr u32 LAST_SEEK_TRACK = 153;
  static constexpr u32 LAST_FORMAT_TRACK = 153;
  static constexpr Geometry GEOMETRY = {77, 8, 1024, 3};

  static Geometry geometry(const State&) { return GEOMETRY; }
  static u8* track_data(FloppyDrive* d, State&, u32 track) {
    return track <= LAST_SEEK_TRACK ? d->image + track * GEOMETRY.sectors * GEOMETRY.size : nullptr;
  }
  static u32 head_index(const State&, u32 h) { return h; }
  static u32 sector_number(const State&, u32 r) { return r; }
  static void formatted(State&, u32) {}
};

struct DimType {
  u32 size;
  u32 sectors;
};

// Index = the DIM type byte; a zero size marks a type without a geometry.
constexpr DimType DIM_TYPES[] = {{1024, 8}, {1024, 9}, {512, 15}, {1024, 9}, {}, {}, {}, {}, {}, {512, 18}};
constexpr u32 DIM_SPLIT_SECTORS = 1;  // 9 sectors numbered 1-9 and 11-18
constexpr u32 DIM_ODD_HEADS = 3;      // heads matched by bit 0 only

Geometry dim_geometry(u32 type) {
  if (type >= std::size(DIM_TYPES) || !DIM_TYPES[type].size) return {};
  const DimType& t = DIM_TYPES[type];
  return {FDD_DIM_TRACKS / 2, t.sectors, t.size, t.size == 1024 ? 3u : 2u};
}

// The geometry always comes from the type byte, never from the stored track size, so that no
// loaded state can aim outside the track area.
struct DimLayout {
  using State = DimState;
  // A seek to track 170 succeeds, though no sector is found there.
  static constexpr u32 LAST_SEEK_TRACK = FDD_DIM_TRACKS;
  static constexpr u32 LAST_FORMAT_TRACK = FDD_DIM_TRACKS - 1;

  static Geometry geometry(const State& s) { return dim_geometry(s.type); }
  static u8* track_data(FloppyDrive*, State& s, u32 track) {
    Geometry g = geometry(s);
    if (track >= FDD_DIM_TRACKS || !g.sectors || !s.present[track]) return nullptr;
    return s.tracks + track * g.sectors * g.size;
  }
  static u32 head_index(const State& s, u32 h) { return s.type == DIM_ODD_HEADS ? h & 1 : h; }
  static u32 sector_number(const State& s, u32 r) { return s.type == DIM_SPLIT_SECTORS && r >= 11 ? r - 9 : r; }
  static void formatted(State& s, u32 track) { s.present[track] = 1; }
};

template <class L>
typename L::State& state_of(FloppyDrive* d) {
  return *static_cast<typename L::State*>(d->format_state);
}

// The sector an ID names on the track under the head, or null; r gets its sector number.
template <class L>
u8* find_sector(FloppyDrive* d, const u8* id, u32& r) {
  auto& s = state_of<L>(d);
  Geometry g = L::geometry(s);
  u32 head = L::head_index(s, id[1]);
  r = L::sector_number(s, id[2]);
  if (head > 1 || id[0] >= g.cylinders || r < 1 || r > g.sectors || id[3] != g.n) return nullptr;
  u32 track = id[0] * 2u + head;
  if (track != s.track) return nullptr;
  u8* data = L::track_data(d, s, track);
  return data ? data + (r - 1) * g.size : nullptr;
}

template <class L>
u32 seek(FloppyDrive* d, u32 track) {
  auto& s = state_of<L>(d);
  if (track > L::LAST_SEEK_TRACK) return 0;
  if (track != s.track) s.index = 0;
  s.track = track;
  return 1;
}

template <class L>
u32 read_sector(FloppyDrive* d, const u8* id, u8* buffer, u32 sequential) {
  auto& s = state_of<L>(d);
  Geometry g = L::geometry(s);
  u32 r;
  if (u8* p = find_sector<L>(d, id, r)) {
    std::memcpy(buffer, p, g.size);
    s.index = r % g.sectors;
    return FDD_DONE;
  }
  if (sequential && g.sectors) {
    if (u8* t = L::track_data(d, s, s.track)) {
      u32 index = s.index % g.sectors;
      std::memcpy(buffer, t + index * g.size, g.size);
      s.index = (index + 1) % g.sectors;
      return FDD_DONE;
    }
  }
  return FDD_NOT_FOUND | FDD_NO_DATA_MARK;
}

template <class L>
u32 read_id(FloppyDrive* d, u8* id, u32 peek) {
  auto& s = state_of<L>(d);
  Geometry g = L::geometry(s);
  u32 index = g.sectors ? s.index % g.sectors : 0;
  id[0] = u8(s.track / 2);
  id[1] = u8(s.track % 2);
  id[2] = u8(index + 1);
  id[3] = u8(g.n);
  if (!peek && g.sectors) s.index = (index + 1) % g.sectors;
  return 1;
}

template <class L>
u32 write_sector(FloppyDrive* d, const u8* id, const u8* data, u32) {
  auto& s = state_of<L>(d);
  Geometry g = L::geometry(s);
  u32 r;
  u8* p = find_sector<L>(d, id, r);
  if (!p) return FDD_NO_DATA_MARK;
  std::memcpy(p, data, g.size);
  s.index = r % g.sectors;
  return FDD_DONE;
}

// The image keeps one layout per type, so only IDs that fit it are accepted; every sector of the
// track then holds the filler, as the controller's format writes it.
template <class L>
u32 format_track(FloppyDrive* d, u32 track, const u8* ids, u32 count, u8 fill) {
  auto& s = state_of<L>(d);
  Geometry g = L::geometry(s);
  if (track > L::LAST_FORMAT_TRACK || !g.sectors || count != g.sectors) return 0;
  for (u32 i = 0; i < count; ++i) {
    const u8* e = ids + 4 * i;
    if (e[0] * 2u + e[1] != track || e[2] < 1 || e[2] > count || e[3] != g.n) return 0;
  }
  L::formatted(s, track);
  if (u8* data = L::track_data(d, s, track)) std::memset(data, fill, count * g.size);
  s.track = track;
  return 1;
}

template <class L>
void close(FloppyDrive* d) {
  zfree(static_cast<typename L::State*>(d->format_state));
  d->format_state = nullptr;
}

FddInsertResult plain_open(FloppyDrive* d) {
  if (d->image_size != FDD_PLAIN_SIZE) return FDD_WRONG_SIZE;
  d->format_state = zalloc<PlainState>();
  return d->format_state ? FDD_INSERTED : FDD_OUT_OF_MEMORY;
}

u32 plain_flush(FloppyDrive*) { return 1; }

u32 dim_present_tracks(const u8* flags) {
  u32 n = 0;
  for (u32 t = 0; t < FDD_DIM_TRACKS; ++t) n += flags[t] != 0;
  return n;
}

FddInsertResult dim_open(FloppyDrive* d) {
  if (d->image_size < FDD_DIM_HEADER) return FDD_BAD_HEADER;
  const u8* header = d->image;
  Geometry g = dim_geometry(header[0]);
  if (!g.sectors) return FDD_BAD_HEADER;
  u32 track_size = g.sectors * g.size;
  if (d->image_size - FDD_DIM_HEADER < u64(dim_present_tracks(header + 1)) * track_size) return FDD_TRUNCATED;
  auto* s = zalloc<DimState>();
  if (!s) return FDD_OUT_OF_MEMORY;
  s->type = header[0];
  s->track_size = track_size;
  std::memcpy(s->present, header + 1, FDD_DIM_TRACKS);
  std::memset(s->tracks, 0xE5, sizeof s->tracks);
  const u8* src = d->image + FDD_DIM_HEADER;
  for (u32 t = 0; t < FDD_DIM_TRACKS; ++t) {
    if (!s->present[t]) continue;
    std::memcpy(s->tracks + t * track_size, src, track_size);
    src += track_size;
  }
  d->format_state = s;
  return FDD_INSERTED;
}

// Whatever the image held after its last track (a trailer some tools add) is kept after the
// rebuilt tracks, so that a write-back loses no byte of the user's file.
u32 dim_flush(FloppyDrive* d) {
  auto& s = state_of<DimLayout>(d);
  Geometry g = dim_geometry(s.type);
  u32 track_size = g.sectors * g.size;
  u64 old_end = d->image_size < FDD_DIM_HEADER
                    ? d->image_size
                    : FDD_DIM_HEADER + u64(dim_present_tracks(d->image + 1)) * track_size;
  u32 tail = old_end < d->image_size ? u32(d->image_size - old_end) : 0;
  u32 size = FDD_DIM_HEADER + dim_present_tracks(s.present) * track_size + tail;
  auto* image = static_cast<u8*>(std::malloc(size));
  if (!image) return 0;
  std::memset(image, 0, FDD_DIM_HEADER);
  std::memcpy(image, d->image, d->image_size < FDD_DIM_HEADER ? d->image_size : FDD_DIM_HEADER);
  std::memcpy(image + 1, s.present, FDD_DIM_TRACKS);
  u8* dst = image + FDD_DIM_HEADER;
  for (u32 t = 0; t < FDD_DIM_TRACKS; ++t) {
    if (!s.present[t] || !track_size) continue;
    std::memcpy(dst, s.tracks + t * track_size, track_size);
    dst += track_size;
  }
  std::memcpy(dst, d->image + old_end, tail);
  std::free(d->image);
  d->image = image;
  d->image_size = size;
  return 1;
}

void plain_state(FloppyDrive* d, StateStream* stream, bool saving, u32 n) {
  auto& s = state_of<PlainLayout>(d);
  fdd_handler_fields(stream, saving, n, s.track, s.index);
}

// Beside the head, a DIM handler keeps its type, the tracks present and the whole track area.
void dim_state(FloppyDrive* d, StateStream* stream, bool saving, u32 n) {
  auto& s = state_of<DimLayout>(d);
  const StateField more[] = {field(numbered("D0DT", n), s.type), field(numbered("D0DS", n), s.track_size),
                             field(numbered("D0DP", n), s.present), field(numbered("D0DD", n), s.tracks)};
  // The record ended in two bytes of padding.
  const StatePiece pieces[] = {{more[0].tag, sizeof s.type},
                               {more[1].tag, sizeof s.track_size},
                               {more[2].tag, sizeof s.present},
                               {more[3].tag, sizeof s.tracks},
                               gap(2)};
  fdd_handler_fields(stream, saving, n, s.track, s.index, more, pieces);
}

template <class L>
constexpr DiskFormat handler(FddInsertResult (*open)(FloppyDrive*), u32 (*flush)(FloppyDrive*),
                             void (*state)(FloppyDrive*, StateStream*, bool, u32)) {
  return {open, close<L>, seek<L>, read_sector<L>, read_id<L>, write_sector<L>, format_track<L>, flush, state};
}

constexpr DiskFormat PLAIN_FORMAT = handler<PlainLayout>(plain_open, plain_flush, plain_state);
constexpr DiskFormat DIM_FORMAT = handler<DimLayout>(dim_open, dim_flush, dim_state);

constexpr const DiskFormat* FORMATS[] = {&PLAIN_FORMAT, &DIM_FORMAT, &PLAIN_FORMAT, nullptr, &FDD_D88_FORMAT};

}  // namespace

const DiskFormat* fdd_format(u32 format_type) {
  return format_type < std::size(FORMATS) ? FORMATS[format_type] : nullptr;
}
