// The floppy drives and their image formats: insertion and refusal, sector mapping, rotation,
// write-back on eject, lamps and save states.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/state.h"
#include "floppy_fixture.h"
#include "state_support.h"

namespace {

// This mask picks the drives' pending request out of irq_bits, so the media-change test can look
// at it without regard to other requests.
constexpr u32 FDD_REQUEST = 1u << (IOC_FDD + IOC_PENDING_SHIFT);

// Sector k starts with byte 3k mod 256 and each following byte is 7 higher, so neighbouring
// sectors differ at every offset. Sector 47 starts with 141, then 148. The pattern repeats after
// 256 sectors, so a comparison cannot tell sector 0 from sector 256.
std::vector<u8> plain_image() {
  std::vector<u8> img(FDD_PLAIN_SIZE);
  for (u32 o = 0; o < img.size(); ++o) img[o] = u8((o >> 10) * 3 + (o & 1023) * 7);
  return img;
}

// The size and n fields must agree, because n is the length code in a sector ID: 128 << 3 is 1024
// and 128 << 2 is 512. The type field goes into header byte 0, and sectors counts one track.
struct DimGeometry {
  u8 type;
  u32 size;
  u32 sectors;
  u8 n;
};

// Tests pick entries by position, not by type, so the order matters: index 4 is type 9. Types 1
// and 3 share a geometry but differ in how they match IDs, which DimTypeQuirks checks.
constexpr DimGeometry DIM_GEOMETRIES[] = {
    {0, 1024, 8, 3}, {1, 1024, 9, 3}, {2, 512, 15, 2}, {3, 1024, 9, 3}, {9, 512, 18, 2},
};

// A DIM image with the given tracks present; every sector's bytes name its track and sector.
std::vector<u8> dim_image(const DimGeometry& g, const std::vector<u32>& tracks) {
  // Byte 0 holds the type and byte 1 + t the presence flag of track t. Absent tracks take no
  // space, so with tracks 0, 1 and 5 present, track 5 is the third block after the header.
  std::vector<u8> img(FDD_DIM_HEADER, 0);
  img[0] = g.type;
  for (u32 i = 171; i < 256; ++i) img[i] = u8(i);  // further header bytes, kept as read
  for (u32 t : tracks) img[1 + t] = 1;
  // Walking the flags rather than the argument stores the tracks in ascending order, whatever
  // order the caller listed them in. The sector number s counts from 0 here, so sector 5 of track
  // 2 starts with 2 * 5 + 4 * 11 = 54.
  for (u32 t = 0; t < FDD_DIM_TRACKS; ++t) {
    if (!img[1 + t]) continue;
    for (u32 s = 0; s < g.sectors; ++s)
      for (u32 i = 0; i < g.size; ++i) img.push_back(u8(t * 5 + s * 11 + i));
  }
  return img;
}

std::vector<u32> all_tracks(u32 count) {
  std::vector<u32> t;
  for (u32 i = 0; i < count; ++i) t.push_back(i);
  return t;
}

struct FddTest : FloppyTest {
  // Several tests pass a temporary image and go on using the drive after it is gone, so they rely
  // on the drive not holding on to this pointer.
  FddInsertResult insert(i32 drive, const std::vector<u8>& img, u32 type, u32 read_only = 0) {
    return fdd_insert(f, drive, img.data(), u32(img.size()), type, read_only);
  }
  // The buffer is 1024 bytes long even for 512-byte sectors, and bytes the read leaves alone stay
  // 0xCC. The status is dropped unless the caller passes a pointer for it.
  std::vector<u8> read(i32 drive, u8 c, u8 h, u8 r, u8 n, u32 sequential = 0, u32* status = nullptr) {
    std::vector<u8> buf(1024, 0xCC);
    const u8 id[4] = {c, h, r, n};
    u32 st = fdd_read_sector(f, drive, id, buf.data(), sequential);
    if (status) *status = st;
    return buf;
  }
  // The bytes come back as C, H, R, N. With peek 1 the rotation stays where it is; with 0 the next
  // sector moves under the head. The call's own result is not passed on.
  std::vector<u8> read_id(i32 drive, u32 peek) {
    std::vector<u8> id(4);
    fdd_read_id(f, drive, id.data(), peek);
    return id;
  }
  // Each of these fields has to be cleared, so a refusal that left even the handler or its state
  // behind counts as half-inserted. The modified flag is not looked at.
  bool empty(i32 drive) const {
    const FloppyDrive& d = f->drive[drive];
    return !d.image && !d.image_size && d.format_type == FDD_NO_IMAGE && !d.format && !d.format_state &&
           !d.write_protect;
  }
};

TEST_F(FddTest, PlainImagesOfAnyOtherSizeAreRefused) {
  struct Case {
    u32 size;
    FddInsertResult result;
  };
  const Case cases[] = {
      {FDD_PLAIN_SIZE - 1, FDD_WRONG_SIZE},
      {FDD_PLAIN_SIZE + 1, FDD_WRONG_SIZE},
      {FDD_PLAIN_SIZE * 2, FDD_WRONG_SIZE},
      {1024, FDD_WRONG_SIZE},
  };
  // The port is written once, before the loop. The reads after it expect 0 as long as drive 0 is
  // empty and 0x80 once the final insertion succeeds, which shows that the zeros were not a port
  // stuck at 0.
  bus_write8(m->bus, 0xE94005, 0x01);
  for (const Case& c : cases) {
    std::vector<u8> img(c.size, 0x11);
    EXPECT_EQ(insert(0, img, FDD_PLAIN), c.result) << c.size;
    EXPECT_TRUE(empty(0)) << c.size << " is never half-inserted";
    EXPECT_EQ(bus_read8(m->bus, 0xE94005), 0) << "the drive-status port shows no disk";
  }
  EXPECT_EQ(insert(0, plain_image(), FDD_PLAIN), FDD_INSERTED);
  EXPECT_EQ(bus_read8(m->bus, 0xE94005), 0x80);
}

TEST_F(FddTest, DimHeadersAndLengthsAreChecked) {
  const DimGeometry& g0 = DIM_GEOMETRIES[0];
  // Three tracks of 8 * 1024 bytes make 24576 bytes after the header. The cases below are cut from
  // this image or extend it, so each differs from an accepted one in a single respect.
  std::vector<u8> good = dim_image(g0, {0, 1, 5});
  std::vector<u8> truncated(good.begin(), good.end() - 1);
  std::vector<u8> oversized = good;
  oversized.resize(good.size() + 100, 0x42);
  std::vector<u8> short_header(good.begin(), good.begin() + 255);
  struct Case {
    const char* what;
    std::vector<u8> img;
    FddInsertResult result;
  };
  std::vector<Case> cases = {
      {"exact", good, FDD_INSERTED},
      {"one byte short of the last track", truncated, FDD_TRUNCATED},
      {"shorter than the header", short_header, FDD_BAD_HEADER},
      {"longer than its tracks", oversized, FDD_INSERTED},
  };
  // These values surround the valid types 0 to 3 and 9. Only byte 0 changes, so the length cannot
  // be the reason for the refusal.
  for (u8 type : {4, 5, 6, 7, 8, 10, 255}) {
    std::vector<u8> bad = good;
    bad[0] = type;
    cases.push_back({"invalid type", bad, FDD_BAD_HEADER});
  }
  for (const Case& c : cases) {
    EXPECT_EQ(insert(1, c.img, FDD_DIM), c.result) << c.what << " " << int(c.img[0]);
    // Comparing the two booleans checks both directions: an accepted image fills the drive and a
    // refused one leaves it empty. The eject at the end of each round is needed for that, or a
    // disk from the round before would still be there.
    EXPECT_EQ(c.result == FDD_INSERTED, !empty(1)) << c.what;
    fdd_eject(f, 1);
  }
}

TEST_F(FddTest, CallsThatNameNoDriveOrFormatAreRefused) {
  std::vector<u8> img = plain_image();
  EXPECT_EQ(insert(2, img, FDD_PLAIN), FDD_NO_SUCH_DRIVE);
  EXPECT_EQ(insert(-1, img, FDD_PLAIN), FDD_NO_SUCH_DRIVE);
  EXPECT_EQ(insert(0, img, FDD_NO_IMAGE), FDD_UNKNOWN_FORMAT);
  EXPECT_EQ(insert(0, img, 77), FDD_UNKNOWN_FORMAT);
  // This goes past the helper, which takes the size from the vector, to pair a valid pointer with
  // size 0. An empty image has its own result, distinct from a wrong size.
  EXPECT_EQ(fdd_insert(f, 0, img.data(), 0, FDD_PLAIN, 0), FDD_EMPTY_IMAGE);
  EXPECT_TRUE(empty(0));
  EXPECT_EQ(fdd_eject(f, 2), 0);
  const u8 id[4] = {0, 0, 1, 3};
  u8 buf[1024];
  EXPECT_EQ(fdd_seek(f, 0, 0), 0u) << "an empty drive";
  EXPECT_EQ(fdd_read_sector(f, 3, id, buf, 0), 0u);
}

TEST_F(FddTest, PlainSectorsAndRotation) {
  std::vector<u8> img = plain_image();
  ASSERT_EQ(insert(0, img, FDD_PLAIN), FDD_INSERTED);
  // Track 5 is cylinder 2, head 1: the cylinder is the track halved and the head its lowest bit.
  // Sector 8 is then sector 5 * 8 + 7 = 47 of the image, at byte 48128.
  EXPECT_EQ(fdd_seek(f, 0, 5), 1u);
  EXPECT_EQ(read_id(0, 1), (std::vector<u8>{2, 1, 1, 3})) << "a seek to another track restarts the rotation";
  u32 st;
  auto s8 = read(0, 2, 1, 8, 3, 0, &st);
  EXPECT_EQ(st, FDD_DONE);
  EXPECT_EQ(s8, std::vector<u8>(img.begin() + (5 * 8 + 7) * 1024, img.begin() + (5 * 8 + 8) * 1024));
  EXPECT_EQ(read_id(0, 1), (std::vector<u8>{2, 1, 1, 3})) << "after sector 8 comes sector 1";
  // The first call reports sector 1 and moves on, the second reports 2 and moves on, so sector 3
  // is waiting when the seek to the same track is checked.
  EXPECT_EQ(read_id(0, 0)[2], 1);
  EXPECT_EQ(read_id(0, 0)[2], 2) << "a read without peeking turns the disk";
  EXPECT_EQ(fdd_seek(f, 0, 5), 1u);
  EXPECT_EQ(read_id(0, 1)[2], 3) << "a seek to the same track keeps the rotation";
  // Tracks run from 0 to 153, so 153 is the last one accepted.
  EXPECT_EQ(fdd_seek(f, 0, 153), 1u);
  EXPECT_EQ(fdd_seek(f, 0, 154), 0u);
}

TEST_F(FddTest, PlainReadsThatMissTheSector) {
  ASSERT_EQ(insert(0, plain_image(), FDD_PLAIN), FDD_INSERTED);
  // Track 2 is cylinder 1, head 0, so {1, 0, 1, 3} would be found. Each ID below changes one field
  // of it. A write that misses reports just the missing data mark, while a read also reports not
  // found.
  fdd_seek(f, 0, 2);
  const u8 misses[][4] = {
      {1, 0, 1, 2},  // N other than 3
      {1, 0, 0, 3},  // R 0
      {1, 0, 9, 3},  // R 9
      {1, 2, 1, 3},  // H 2
      {2, 0, 1, 3},  // not the track under the head
      {77, 0, 1, 3},
  };
  u8 buf[1024];
  for (const auto& id : misses) {
    EXPECT_EQ(fdd_read_sector(f, 0, id, buf, 0), FDD_NOT_FOUND | FDD_NO_DATA_MARK) << int(id[0]) << int(id[2]);
    EXPECT_EQ(fdd_write_sector(f, 0, id, buf, 0), FDD_NO_DATA_MARK);
  }
}

TEST_F(FddTest, SequentialReadTakesTheNextPhysicalSector) {
  std::vector<u8> img = plain_image();
  ASSERT_EQ(insert(0, img, FDD_PLAIN), FDD_INSERTED);
  fdd_seek(f, 0, 3);
  // After the seek sector 1 is under the head, and each call without peeking moves on by one. The
  // ID of nines below matches no sector, so a finished read shows that a sequential read ignores
  // it.
  read_id(0, 0);
  read_id(0, 0);  // sector 3 is now under the head
  u32 st;
  auto got = read(0, 9, 9, 9, 9, 1, &st);
  EXPECT_EQ(st, FDD_DONE);
  EXPECT_EQ(got, std::vector<u8>(img.begin() + (3 * 8 + 2) * 1024, img.begin() + (3 * 8 + 3) * 1024));
  EXPECT_EQ(read_id(0, 1)[2], 4);
}

TEST_F(FddTest, DimTypesMapTheirSectors) {
  for (const DimGeometry& g : DIM_GEOMETRIES) {
    std::vector<u8> img = dim_image(g, all_tracks(FDD_DIM_TRACKS));
    ASSERT_EQ(insert(0, img, FDD_DIM), FDD_INSERTED) << int(g.type);
    // Track 169 is cylinder 84, head 1, the highest this image holds.
    const u32 track = 2 * 84 + 1;
    ASSERT_EQ(fdd_seek(f, 0, track), 1u);
    EXPECT_EQ(read_id(0, 1), (std::vector<u8>{84, 1, 1, g.n})) << int(g.type);
    std::vector<u8> buf(1024, 0xCC);
    const u8 last[4] = {84, 1, u8(g.sectors), g.n};
    EXPECT_EQ(fdd_read_sector(f, 0, last, buf.data(), 0), FDD_DONE) << int(g.type);
    // With every track present a track's slot equals its number, so no flags need counting. For
    // type 2 this is sector 169 * 15 + 14 = 2549, which is 1305088 bytes after the header.
    u32 offset = FDD_DIM_HEADER + (track * g.sectors + g.sectors - 1) * g.size;
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + g.size, img.begin() + offset)) << int(g.type);
    if (g.size == 512) {
      EXPECT_EQ(buf[512], 0xCC) << "a 512-byte sector copies 512 bytes";
    }
    EXPECT_EQ(read_id(0, 1)[2], 1) << int(g.type) << ": the rotation wraps after the last sector";
    const u8 beyond[4] = {84, 1, u8(g.sectors + 1), g.n};
    // Flipping the lowest bit turns 3 into 2 and 2 into 3, so the wrong code is one that another
    // type does use.
    const u8 wrong_n[4] = {84, 1, 1, u8(g.n ^ 1)};
    EXPECT_EQ(fdd_read_sector(f, 0, beyond, buf.data(), 0), 0x50u) << int(g.type);
    EXPECT_EQ(fdd_read_sector(f, 0, wrong_n, buf.data(), 0), 0x50u) << int(g.type);
    fdd_eject(f, 0);
  }
}

TEST_F(FddTest, DimTypeQuirks) {
  std::vector<u8> img1 = dim_image(DIM_GEOMETRIES[1], {0});
  ASSERT_EQ(insert(0, img1, FDD_DIM), FDD_INSERTED);
  std::vector<u8> a(1024), b(1024);
  // The second numbering is 9 higher: 11 names sector 2 and 18 names sector 9. Sector 1 has no
  // second number, which is why 10 is refused. Reading 11 also turns the disk as reading 2 does,
  // leaving sector 3 next.
  const u8 r2[4] = {0, 0, 2, 3}, r11[4] = {0, 0, 11, 3}, r18[4] = {0, 0, 18, 3}, r10[4] = {0, 0, 10, 3};
  EXPECT_EQ(fdd_read_sector(f, 0, r2, a.data(), 0), FDD_DONE);
  EXPECT_EQ(fdd_read_sector(f, 0, r11, b.data(), 0), FDD_DONE);
  EXPECT_EQ(a, b) << "type 1 numbers sectors 2-9 also as 11-18";
  EXPECT_EQ(read_id(0, 1)[2], 3);
  EXPECT_EQ(fdd_read_sector(f, 0, r18, b.data(), 0), FDD_DONE);
  EXPECT_EQ(fdd_read_sector(f, 0, r10, b.data(), 0), 0x50u) << "10 names no sector";

  std::vector<u8> img3 = dim_image(DIM_GEOMETRIES[3], {0, 1});
  ASSERT_EQ(insert(0, img3, FDD_DIM), FDD_INSERTED);
  fdd_seek(f, 0, 1);
  // Head 3 has bit 0 set just like head 1, so both IDs name sector 4 of track 1.
  const u8 h1[4] = {0, 1, 4, 3}, h3[4] = {0, 3, 4, 3};
  EXPECT_EQ(fdd_read_sector(f, 0, h1, a.data(), 0), FDD_DONE);
  EXPECT_EQ(fdd_read_sector(f, 0, h3, b.data(), 0), FDD_DONE);
  EXPECT_EQ(a, b) << "type 3 matches the head by bit 0";
}

TEST_F(FddTest, FormattingAnAbsentDimTrackPutsItInPlaceOnWriteBack) {
  const DimGeometry& g = DIM_GEOMETRIES[0];
  std::vector<u8> img = dim_image(g, {0, 1, 2, 4});
  ASSERT_EQ(insert(0, img, FDD_DIM), FDD_INSERTED);
  ASSERT_EQ(fdd_seek(f, 0, 3), 1u);
  u32 st;
  read(0, 1, 1, 1, 3, 0, &st);
  EXPECT_EQ(st, 0x50u) << "track 3 is absent";
  read(0, 1, 1, 1, 3, 1, &st);
  EXPECT_EQ(st, 0x50u) << "even read sequentially";
  // Track 3 is cylinder 1, head 1. An ID takes four bytes, so bad[6] is the R of the second one.
  // The three refused calls each break one condition that the accepted call meets.
  std::vector<u8> ids;
  for (u8 r = 1; r <= 8; ++r) ids.insert(ids.end(), {1, 1, r, 3});
  std::vector<u8> bad = ids;
  bad[6] = 9;  // R out of range
  EXPECT_EQ(fdd_format_track(f, 0, 3, bad.data(), 8, 0xE5), 0u);
  EXPECT_EQ(fdd_format_track(f, 0, 3, ids.data(), 7, 0xE5), 0u) << "the count must be the type's";
  EXPECT_EQ(fdd_format_track(f, 0, 2, ids.data(), 8, 0xE5), 0u) << "IDs of another track";
  EXPECT_EQ(fdd_format_track(f, 0, 3, ids.data(), 8, 0xE5), 1u);
  auto sector = read(0, 1, 1, 5, 3, 0, &st);
  EXPECT_EQ(st, FDD_DONE);
  EXPECT_EQ(sector, std::vector<u8>(1024, 0xE5));
  // The flag is raised by hand, so the test does not depend on formatting to raise it.
  f->drive[0].modified = 1;
  fdd_eject(f, 0);
  ASSERT_EQ(written.calls, 1u);
  // Five tracks of 8 * 1024 bytes are expected, one more than was inserted.
  ASSERT_EQ(written.image.size(), FDD_DIM_HEADER + 5 * 8192u);
  EXPECT_EQ(written.image[1 + 3], 1);
  EXPECT_TRUE(std::equal(written.image.begin() + 171, written.image.begin() + 256, img.begin() + 171))
      << "the rest of the header is kept";
  // Slots count the tracks present. Track 4 was in slot 3 of the inserted image, and formatting
  // track 3 pushes it to slot 4, hence the different slot numbers on the two sides below.
  auto track_at = [&](u32 slot) { return written.image.begin() + FDD_DIM_HEADER + slot * 8192; };
  EXPECT_TRUE(std::equal(track_at(2), track_at(3), img.begin() + FDD_DIM_HEADER + 2 * 8192));
  EXPECT_TRUE(std::all_of(track_at(3), track_at(4), [](u8 v) { return v == 0xE5; })) << "track 3 in track order";
  EXPECT_TRUE(std::equal(track_at(4), track_at(5), img.begin() + FDD_DIM_HEADER + 3 * 8192)) << "then track 4";
}

TEST_F(FddTest, FormattingATrackLeavesOnlyTheFillerInItsSectors) {
  std::vector<u8> img = plain_image();
  // One value everywhere, different from the filler 0xF6, makes both leftover data in track 5 and
  // filler spilled into its neighbours visible.
  std::fill(img.begin(), img.end(), 0x77);
  ASSERT_EQ(insert(0, img, FDD_PLAIN), FDD_INSERTED);
  std::vector<u8> ids;
  for (u8 r = 1; r <= 8; ++r) ids.insert(ids.end(), {2, 1, r, 3});
  ASSERT_EQ(fdd_seek(f, 0, 5), 1u);
  ASSERT_EQ(fdd_format_track(f, 0, 5, ids.data(), 8, 0xF6), 1u);
  u32 st;
  for (u8 r = 1; r <= 8; ++r) EXPECT_EQ(read(0, 2, 1, r, 3, 0, &st), std::vector<u8>(1024, 0xF6)) << "sector " << int(r);
  ASSERT_EQ(fdd_seek(f, 0, 4), 1u);
  EXPECT_EQ(read(0, 2, 0, 1, 3, 0, &st), std::vector<u8>(1024, 0x77)) << "the track before is untouched";
  ASSERT_EQ(fdd_seek(f, 0, 6), 1u);
  EXPECT_EQ(read(0, 3, 0, 1, 3, 0, &st), std::vector<u8>(1024, 0x77)) << "and the one after";
}

TEST_F(FddTest, BytesAfterTheLastDimTrackSurviveAWriteBack) {
  const DimGeometry& g = DIM_GEOMETRIES[2];
  const std::vector<u8> trailer = {'T', 'R', 'A', 'I', 'L', 0, 0xFF};
  for (const bool add_track : {false, true}) {
    SCOPED_TRACE(add_track ? "a track formatted" : "a sector written");
    // Track 1 falls between the two present tracks, so formatting it has to move both track 3 and
    // the trailer. A track is 15 * 512 = 7680 bytes: the trailer starts 15360 bytes after the
    // header, or 23040 once the track is added.
    std::vector<u8> img = dim_image(g, {0, 3});
    img.insert(img.end(), trailer.begin(), trailer.end());
    ASSERT_EQ(insert(0, img, FDD_DIM), FDD_INSERTED);
    std::vector<u8> ids;
    for (u8 r = 1; r <= g.sectors; ++r) ids.insert(ids.end(), {0, 1, r, g.n});
    if (add_track) {
      ASSERT_EQ(fdd_format_track(f, 0, 1, ids.data(), g.sectors, 0xE5), 1u);
    }
    const std::vector<u8> data(g.size, 0x3C);
    const u8 id[4] = {0, 0, 2, g.n};
    fdd_seek(f, 0, 0);
    ASSERT_EQ(fdd_write_sector(f, 0, id, data.data(), 0), FDD_DONE);
    f->drive[0].modified = 1;
    // The record is cleared for each round. Assigning to it keeps its address, which the drives
    // hold as the callback's user data.
    written = {};
    fdd_eject(f, 0);
    ASSERT_EQ(written.calls, 1u);
    const u32 tracks = add_track ? 3 : 2;
    ASSERT_EQ(written.image.size(), FDD_DIM_HEADER + tracks * g.size * g.sectors + trailer.size());
    EXPECT_TRUE(std::equal(trailer.begin(), trailer.end(), written.image.end() - long(trailer.size())));
    // Sector 2 of track 0 starts one sector after the header in both rounds, since the added track
    // lies behind it.
    EXPECT_EQ(written.image[FDD_DIM_HEADER + g.size], 0x3C);
  }
}

TEST_F(FddTest, OnlyAChangedImageIsWrittenBack) {
  std::vector<u8> img = plain_image();
  ASSERT_EQ(insert(1, img, FDD_PLAIN), FDD_INSERTED);
  fdd_eject(f, 1);
  EXPECT_EQ(written.calls, 0u) << "a disk that was never written";
  ASSERT_EQ(insert(1, img, FDD_PLAIN), FDD_INSERTED);
  fdd_seek(f, 1, 9);
  std::vector<u8> data(1024, 0x5A);
  // Track 9 is cylinder 4, head 1, and R 6 is its sixth sector, so the data belongs at sector 9 *
  // 8 + 5 = 77, byte 78848.
  const u8 id[4] = {4, 1, 6, 3};
  EXPECT_EQ(fdd_write_sector(f, 1, id, data.data(), 0), FDD_DONE);
  f->drive[1].modified = 1;
  ASSERT_EQ(insert(1, img, FDD_PLAIN), FDD_INSERTED) << "inserting another disk ejects the changed one";
  ASSERT_EQ(written.calls, 1u);
  EXPECT_EQ(written.drive, 1u);
  std::vector<u8> expected = img;
  std::copy(data.begin(), data.end(), expected.begin() + (9 * 8 + 5) * 1024);
  EXPECT_EQ(written.image, expected);
  EXPECT_EQ(f->drive[1].modified, 0u);
  // The disk now in the drive is unmodified, so this eject must leave the count at 1.
  fdd_eject(f, 1);
  EXPECT_EQ(written.calls, 1u);
}

// Its own test without the fixture: the core runs one Machine at a time.
TEST(FddMachine, DestroyingTheMachineWritesBackChangedDisks) {
  std::vector<u8> ipl = make_ipl(), cgrom = make_cgrom();
  // The record has to outlive the machine, because the callback fills it during machine_destroy.
  // After that call the test reads only the record, no longer m.
  WriteBack late;
  Machine* m = machine_create(ipl.data(), cgrom.data());
  ASSERT_NE(m, nullptr);
  m->fdd->write_back = WriteBack::capture;
  m->fdd->write_back_user = &late;
  std::vector<u8> img = dim_image(DIM_GEOMETRIES[2], {0});
  ASSERT_EQ(fdd_insert(m->fdd, 1, img.data(), u32(img.size()), FDD_DIM, 0), FDD_INSERTED);
  m->fdd->drive[1].modified = 1;
  machine_destroy(m);
  EXPECT_EQ(late.calls, 1u);
  EXPECT_EQ(late.drive, 1u);
  EXPECT_EQ(late.image, img);
}

TEST_F(FddTest, InsertAndEjectRaiseTheMediaChangeEvenForAnEmptyDrive) {
  bus_write8(m->bus, 0xE9C001, 0x02);
  EXPECT_EQ(m->ioc->irq_bits & FDD_REQUEST, 0u);
  fdd_eject(f, 1);
  EXPECT_NE(m->ioc->irq_bits & FDD_REQUEST, 0u);
  // A request still pending from the eject would satisfy the next check without any insertion, so
  // it is acknowledged first.
  EXPECT_EQ(ioc_acknowledge(m->ioc), 1);
  ASSERT_EQ(insert(0, plain_image(), FDD_PLAIN, 1), FDD_INSERTED);
  EXPECT_NE(m->ioc->irq_bits & FDD_REQUEST, 0u);
  EXPECT_EQ(f->drive[0].write_protect, 1u) << "a read-only image is write-protected";
  EXPECT_TRUE(fdd_write_protected(f, 0));
}

TEST_F(FddTest, AccessLampStaysLitForATenthOfASecond) {
  ASSERT_EQ(insert(0, plain_image(), FDD_PLAIN), FDD_INSERTED);
  fdd_update_lamps(f, 0.01);
  EXPECT_EQ(f->access_lamp[0], 1);
  EXPECT_EQ(f->eject_lamp[0], 1);
  EXPECT_EQ(f->disk_present[0], 1);
  EXPECT_EQ(f->disk_present[1], 0);
  fdd_seek(f, 0, 0);
  // The seek starts the timer at 0.1 s. One step of 0.0625 leaves 0.0375, so the lamp stays at 2;
  // the next would go below zero, so the timer stops at exactly 0 and the lamp falls back to 1.
  EXPECT_EQ(f->access_timer[0], 0.1);
  fdd_update_lamps(f, 0.0625);
  EXPECT_EQ(f->access_lamp[0], 2);
  fdd_update_lamps(f, 0.0625);
  EXPECT_EQ(f->access_lamp[0], 1);
  EXPECT_EQ(f->access_timer[0], 0.0);
  f->eject_inhibit[0] = 1;
  fdd_update_lamps(f, 0.0625);
  EXPECT_EQ(f->eject_lamp[0], 0);
}

TEST_F(FddTest, AnEmptyDriveBlinksEvery23FramesWhenAsked) {
  f->blink_request[1] = 1;
  std::vector<int> lamp;
  for (int frame = 0; frame < 70; ++frame) {
    fdd_update_lamps(f, 1.0 / 60);
    lamp.push_back(f->access_lamp[1]);
  }
  // Index 21 is the 22nd frame, at 22 / 60 = 0.367 s, and index 22 is at 0.383 s. The lamp goes
  // out 23 frames later, at index 45. It is still lit at index 44, 0.75 s from the start, so the
  // second interval counts from the switch.
  EXPECT_EQ(lamp[21], 0);
  EXPECT_EQ(lamp[22], 1) << "the 23rd frame passes 0.375 s";
  EXPECT_EQ(lamp[44], 1);
  EXPECT_EQ(lamp[45], 0);
  EXPECT_EQ(f->access_lamp[0], 0) << "no request, no blink";
}

struct FddStateTest : FddTest {
  MemoryStateStream s;
  void SetUp() override {
    FddTest::SetUp();
    memory_state_stream_init(&s);
  }
};

TEST_F(FddStateTest, DrivesComeBackWithImageHandlerStateAndFlags) {
  std::vector<u8> plain = plain_image();
  std::vector<u8> dim = dim_image(DIM_GEOMETRIES[4], {0, 1, 6});
  ASSERT_EQ(insert(0, plain, FDD_PLAIN, 1), FDD_INSERTED);
  ASSERT_EQ(insert(1, dim, FDD_DIM), FDD_INSERTED);
  fdd_seek(f, 0, 7);
  // This moves sector 2 under the head, a position that differs from the one a fresh seek gives,
  // so the check after loading proves that the rotation was restored.
  read_id(0, 0);
  fdd_seek(f, 1, 6);
  std::vector<u8> data(512, 0x3C);
  const u8 id[4] = {3, 0, 4, 2};
  ASSERT_EQ(fdd_write_sector(f, 1, id, data.data(), 0), FDD_DONE);
  f->drive[1].modified = 1;
  fdd_update_lamps(f, 0.01);
  fdd_save(f, &s.stream);
  // Swap the disks around so that loading has to change both drives' types.
  f->write_back = [](void*, u32, const u8*, u32) {};
  // Drive 1 is still marked modified, so its eject hands over an image; the empty callback keeps
  // that out of the count. The lamp update afterwards clears disk_present[1], so only loading can
  // set it again.
  ASSERT_EQ(insert(0, dim, FDD_DIM), FDD_INSERTED);
  fdd_eject(f, 1);
  fdd_update_lamps(f, 0.01);
  f->write_back = WriteBack::capture;
  fdd_load(f, &s.stream);
  EXPECT_EQ(f->drive[0].format_type, FDD_PLAIN);
  EXPECT_EQ(f->drive[0].write_protect, 1u);
  EXPECT_EQ(read_id(0, 1), (std::vector<u8>{3, 1, 2, 3})) << "the rotation comes back";
  EXPECT_EQ(f->drive[1].format_type, FDD_DIM);
  EXPECT_EQ(f->disk_present[1], 1) << "the lamps come back";
  std::vector<u8> buf(1024);
  ASSERT_EQ(fdd_read_sector(f, 1, id, buf.data(), 0), FDD_DONE);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), buf.begin())) << "the DIM slots come from the handler state";
  fdd_eject(f, 1);
  ASSERT_EQ(written.calls, 1u) << "the modified flag survives";
  // Track 6 is the third track present, slot 2, and a track is 18 * 512 = 9216 bytes. Sector 4
  // starts 3 * 512 bytes into it, 19968 bytes after the header.
  EXPECT_EQ(written.image[FDD_DIM_HEADER + 2 * 9216 + 3 * 512], 0x3C);
}

TEST_F(FddStateTest, AStateWhoseImageNoHandlerCanOpenLeavesTheDriveEmpty) {
  ASSERT_EQ(insert(0, plain_image(), FDD_PLAIN), FDD_INSERTED);
  const u32 dev = fourcc("XFDD");
  u32 type = FDD_PLAIN, size = 4096, zero = 0;
  std::vector<u8> image(size, 1);
  // The chunks are written by hand and agree with each other: D0IM is as long as D0SZ says. What
  // rules the image out is its size, which is not that of a plain image. Drive 1 gets no chunks at
  // all.
  s.stream.write_chunk(&s.stream, dev, fourcc("D0TP"), &type, 4);
  s.stream.write_chunk(&s.stream, dev, fourcc("D0SZ"), &size, 4);
  s.stream.write_chunk(&s.stream, dev, fourcc("D0PR"), &zero, 4);
  s.stream.write_chunk(&s.stream, dev, fourcc("D0MD"), &zero, 4);
  s.stream.write_chunk(&s.stream, dev, fourcc("D0IM"), image.data(), size);
  fdd_load(f, &s.stream);
  EXPECT_TRUE(empty(0)) << "a plain handler is never left over a 4096-byte image";
  EXPECT_TRUE(empty(1)) << "absent items count as 0: no image";
}

// A file before version 3 held each handler's state as the bytes of its record.
struct FddOlderStateTest : FddStateTest {
  MemoryStateStream old;
  void SetUp() override {
    FddStateTest::SetUp();
    memory_state_stream_init(&old);
    old.stream.version = 2;
  }
};

TEST_F(FddOlderStateTest, AHandlerRecordLoadsIntoItsFields) {
  const std::vector<u8> dim = dim_image(DIM_GEOMETRIES[4], {0, 1, 6});
  ASSERT_EQ(insert(0, plain_image(), FDD_PLAIN), FDD_INSERTED);
  ASSERT_EQ(insert(1, dim, FDD_DIM), FDD_INSERTED);
  fdd_seek(f, 0, 7);
  read_id(0, 0);
  fdd_seek(f, 1, 6);
  const std::vector<u8> data(512, 0x5A);
  const u8 id[4] = {3, 0, 4, 2};
  ASSERT_EQ(fdd_write_sector(f, 1, id, data.data(), 0), FDD_DONE);
  fdd_save(f, &s.stream);
  old.bytes = with_handler_records(s.bytes);
  // If the conversion changed nothing, the rest would pass without loading a single old record.
  ASSERT_NE(old.bytes.size(), s.bytes.size());
  f->write_back = [](void*, u32, const u8*, u32) {};
  ASSERT_EQ(insert(0, dim, FDD_DIM), FDD_INSERTED);
  fdd_eject(f, 1);
  fdd_load(f, &old.stream);
  ASSERT_EQ(state_refused_name(&old.stream), "");
  MemoryStateStream again;
  memory_state_stream_init(&again);
  // Saving again in the current format lets the two states be compared byte for byte, which covers
  // the saved fields without naming them.
  fdd_save(f, &again.stream);
  EXPECT_EQ(first_difference(again.bytes, s.bytes), "") << "the drives are as they were saved";
}

TEST_F(FddOlderStateTest, AHandlerRecordOfAnotherSizeIsNotRead) {
  ASSERT_EQ(insert(0, plain_image(), FDD_PLAIN), FDD_INSERTED);
  fdd_seek(f, 0, 11);
  fdd_save(f, &s.stream);
  std::vector<Chunk> chunks = split_chunks(with_handler_records(s.bytes));
  Chunk* record = find_chunk(chunks, "XFDD", "D0PR", sizeof(PlainState));
  ASSERT_NE(record, nullptr);
  record->payload.resize(12, 0xFF);
  old.bytes = join_chunks(chunks);
  // The saved track is 11 and the current one 20, so the final check tells a record that was read
  // from one that was left out.
  fdd_seek(f, 0, 20);
  fdd_load(f, &old.stream);
  EXPECT_EQ(state_refused_name(&old.stream), "XFDD/D0PR");
  EXPECT_EQ(static_cast<PlainState*>(f->drive[0].format_state)->track, 20u) << "the state kept its value";
}

}  // namespace
