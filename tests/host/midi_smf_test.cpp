// The Standard MIDI File writer: the exact bytes of a short file, and a path it cannot write.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "host/smf_writer.h"
#include "temp_dir.h"

namespace {

using Bytes = std::vector<u8>;

// Each add takes a time in seconds, an event and its size. The writer turns times into ticks,
// stores the gap since the previous event as a variable-length delta, and the finished file must
// match byte for byte.
TEST(SmfWriter, WritesFormatZeroWithDeltaTimesAndExclusiveLengths) {
  TempDir dir;
  const auto path = dir.path / "out.mid";
  SmfWriter smf;
  std::string error;
  ASSERT_TRUE(smf.open(path.string(), error)) << error;
  const u8 on[] = {0x90, 0x3C, 0x64}, off[] = {0x80, 0x3C, 0x00}, change[] = {0xC1, 0x05};
  const u8 gs[] = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
  smf.add(0.0, on, 3);
  smf.add(1.0, off, 3);        // 960 ticks: two bytes of delta
  smf.add(0.5, change, 2);     // back in time: taken as the last time
  smf.add(1.0 + 1.0 / 960, gs, sizeof gs);
  smf.add(20000.0, on, 3);     // 19199039 ticks later: four bytes of delta
  ASSERT_TRUE(smf.close(error)) << error;

  // Tempo 0x07A120 is 500000 microseconds per quarter note and the header's division 0x01E0 is
  // 480, so one second is 960 ticks. The delta 0x87 0x40 reads as 7 * 128 + 64 = 960. The
  // exclusive message has 11 bytes, but its length is 0x0A because the leading 0xF0 is not counted
  // while the closing 0xF7 is.
  const Bytes track = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,
                       0x00, 0x90, 0x3C, 0x64,
                       0x87, 0x40, 0x80, 0x3C, 0x00,
                       0x00, 0xC1, 0x05,
                       0x01, 0xF0, 0x0A, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7,
                       0x89, 0x93, 0xE8, 0x3F, 0x90, 0x3C, 0x64,
                       0x00, 0xFF, 0x2F, 0x00};
  // The track length is built from its lowest byte only, which holds as long as the track stays
  // under 256 bytes; here it is 43.
  Bytes expected = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0, u8(track.size())};
  expected.insert(expected.end(), track.begin(), track.end());
  std::ifstream in(path, std::ios::binary);
  const Bytes written{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(written, expected);
}

TEST(SmfWriter, APathThatCannotBeWrittenIsNamed) {
  TempDir dir;
  SmfWriter smf;
  std::string error;
  const auto path = dir.path / "missing" / "out.mid";
  EXPECT_FALSE(smf.open(path.string(), error));
  EXPECT_NE(error.find(path.string()), std::string::npos) << error;
  const u8 on[] = {0x90, 0x3C, 0x64};
  // After a failed open, add must be harmless and must not create the file later.
  smf.add(0.0, on, 3);
  EXPECT_TRUE(smf.close(error)) << "nothing open, nothing to fail";
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
