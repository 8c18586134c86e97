#pragma once
// D88 disk images built byte by byte for tests: each sector's data names its track, its place on
// the track and its byte, so that a read shows which sector it came from.

#include <algorithm>
#include <string>
#include <vector>

#include "core/fdd_d88.h"

struct D88TestSector {
  u8 c, h, r, n;
  u8 deleted = 0;
  u8 status = FDD_D88_NORMAL;
  u8 density = 0;
  int size = -1;  // the data size; -1 for 128 << n
};

struct D88TestTrack {
  u32 track;
  std::vector<D88TestSector> sectors;
};

struct D88TestDisk {
  std::string name = "TEST DISK";
  u8 protect = 0;
  u8 media = FDD_D88_MEDIA_2HD;
  std::vector<D88TestTrack> tracks;
};

inline u8 d88_test_byte(u32 track, u32 place, u32 i) { return u8(track * 7 + place * 29 + i * 3 + 1); }

inline void d88_put32(std::vector<u8>& b, size_t at, u32 v) {
  for (int i = 0; i < 4; ++i) b[at + i] = u8(v >> (8 * i));
}

inline u32 d88_get32(const std::vector<u8>& b, size_t at) {
  return u32(b[at]) | u32(b[at + 1]) << 8 | u32(b[at + 2]) << 16 | u32(b[at + 3]) << 24;
}

inline std::vector<u8> d88_test_disk(const D88TestDisk& disk) {
  std::vector<u8> b(FDD_D88_HEADER, 0);
  for (size_t i = 0; i < disk.name.size() && i < 16; ++i) b[i] = u8(disk.name[i]);
  b[FDD_D88_PROTECT_AT] = disk.protect;
  b[FDD_D88_MEDIA_AT] = disk.media;
  for (const D88TestTrack& t : disk.tracks) {
    d88_put32(b, FDD_D88_TABLE_AT + 4 * t.track, u32(b.size()));
    for (u32 place = 0; place < t.sectors.size(); ++place) {
      const D88TestSector& s = t.sectors[place];
      const u32 size = s.size < 0 ? 128u << s.n : u32(s.size);
      const u8 header[16] = {s.c, s.h, s.r, s.n, u8(t.sectors.size()), u8(t.sectors.size() >> 8), s.density,
                             s.deleted, s.status, 0, 0, 0, 0, 0, u8(size), u8(size >> 8)};
      b.insert(b.end(), header, header + 16);
      for (u32 i = 0; i < size; ++i) b.push_back(d88_test_byte(t.track, place, i));
    }
  }
  d88_put32(b, FDD_D88_SIZE_AT, u32(b.size()));
  return b;
}

// Tracks 0 to `tracks - 1` of 8 sectors of 1024 bytes, numbered as a 2HD disk is.
inline D88TestDisk d88_test_2hd(u32 tracks, const std::string& name = "TEST DISK") {
  D88TestDisk disk;
  disk.name = name;
  for (u32 t = 0; t < tracks; ++t) {
    D88TestTrack track{t, {}};
    for (u8 r = 1; r <= 8; ++r) track.sectors.push_back({u8(t / 2), u8(t % 2), r, 3});
    disk.tracks.push_back(track);
  }
  return disk;
}

// A plain 2HD image as a D88 disk of the same sectors: the way X68000 disks are usually kept.
inline std::vector<u8> d88_test_from_plain(const std::vector<u8>& plain, const std::string& name) {
  std::vector<u8> b = d88_test_disk(d88_test_2hd(154, name));
  for (u32 t = 0; t < 154; ++t)
    for (u32 r = 0; r < 8; ++r) {
      const size_t data = d88_get32(b, FDD_D88_TABLE_AT + 4 * t) + r * (16 + 1024) + 16;
      std::copy(plain.begin() + (t * 8 + r) * 1024, plain.begin() + (t * 8 + r + 1) * 1024, b.begin() + data);
    }
  return b;
}

// The data offset in `image` of the sector at `place` on `track` of the disk at `disk_offset`.
inline size_t d88_test_data(const std::vector<u8>& image, size_t disk_offset, u32 track, u32 place) {
  size_t at = disk_offset + d88_get32(image, disk_offset + FDD_D88_TABLE_AT + 4 * track);
  for (u32 j = 0; j < place; ++j) at += 16 + (u32(image[at + 14]) | u32(image[at + 15]) << 8);
  return at + 16;
}
