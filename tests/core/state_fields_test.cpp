// The named-field form of the state lists: what a save writes, and what a load takes from files of
// this version and of version 1.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/state.h"

namespace {

constexpr u32 DEVICE = fourcc("TEST");

// added_later plays a field that version 1 did not have. Its default of 0 differs from the
// fallback of -7, so a load that skips the field is noticed.
struct Record {
  u32 count = 0;
  u16 words[2] = {};
  f32 level = 0.0f;
  i32 added_later = 0;
};

// Saving and loading share this one list, so the two directions cannot drift apart.
void transfer(Record& r, StateStream* stream, bool saving) {
  // Version 1 kept count and words in one chunk, two bytes of padding after the words.
  static const StateRecord records[] = {{fourcc("BLOK"), {piece("CONT", 4), piece("WORD", 4), gap(2)}}};
  // LEVL had its own chunk in version 1 already, so no record covers it. LATE exists from version
  // 2 on and otherwise takes -7.
  state_fields(stream, saving, DEVICE,
               {field("CONT", r.count), field("WORD", r.words), field("LEVL", r.level),
                field("LATE", r.added_later, 2, -7)},
               records);
}

// The array type admits only tags of four characters and their terminator.
void put(MemoryStateStream& s, const char (&tag)[5], const void* data, u32 size) {
  s.stream.write_chunk(&s.stream, DEVICE, fourcc(tag), data, size);
}

TEST(StateFields, EachFieldIsAChunkOfItsOwnThatLoadsBack) {
  Record saved{5, {0x1234, 0xBEEF}, 0.5f, 9};
  MemoryStateStream s;
  memory_state_stream_init(&s);
  transfer(saved, &s.stream, true);
  // Four chunks, each a 12-byte header and 4 bytes of data: 64 bytes.
  ASSERT_EQ(s.bytes.size(), 4 * 12 + 4 + 4 + 4 + 4u);
  // The length in the header has its high byte first, while the value 5 has its low byte first.
  EXPECT_EQ(std::memcmp(s.bytes.data(), "TESTCONT\0\0\0\4\5\0\0\0", 16), 0);
  Record loaded;
  transfer(loaded, &s.stream, false);
  EXPECT_FALSE(s.stream.refused);
  EXPECT_EQ(loaded.words[1], 0xBEEF);
  EXPECT_EQ(loaded.level, 0.5f);
  EXPECT_EQ(loaded.added_later, 9);
}

TEST(StateFields, AVersion1FileGivesItsRecordsPiecesAndTheLaterFieldsTheirFallback) {
  MemoryStateStream s;
  memory_state_stream_init(&s);
  s.stream.version = 1;
  // count is 3, the words are stored low byte first, and the 0xEE bytes fill the gap, where they
  // must reach no field.
  const u8 block[10] = {3, 0, 0, 0, 0x22, 0x11, 0x44, 0x33, 0xEE, 0xEE};
  const f32 level = 0.25f;
  put(s, "BLOK", block, sizeof block);
  put(s, "LEVL", &level, 4);
  Record r;
  transfer(r, &s.stream, false);
  EXPECT_FALSE(s.stream.refused) << state_refused_name(&s.stream);
  EXPECT_EQ(r.count, 3u);
  EXPECT_EQ(r.words[0], 0x1122);
  EXPECT_EQ(r.words[1], 0x3344);
  EXPECT_EQ(r.level, 0.25f);
  EXPECT_EQ(r.added_later, -7);
}

TEST(StateFields, AMissingOrMisSizedChunkIsRefusedByName) {
  // In the first case the record has its proper 10 bytes, but version 2 does not look at records,
  // so the first field is reported missing. In the second, 12 bytes do not match the pieces and
  // the record itself is named.
  const struct {
    const char* what;
    u32 version;
    u32 block_size;
    const char* refused;
  } cases[] = {
      {"a version 2 file without its fields", 2, 10, "TEST/CONT"},
      {"a version 1 record of another size", 1, 12, "TEST/BLOK"},
  };
  for (const auto& c : cases) {
    MemoryStateStream s;
    memory_state_stream_init(&s);
    s.stream.version = c.version;
    const std::vector<u8> block(c.block_size);
    put(s, "BLOK", block.data(), c.block_size);
    Record r;
    transfer(r, &s.stream, false);
    EXPECT_EQ(state_refused_name(&s.stream), c.refused) << c.what;
  }
}

TEST(StateFields, NumberedTagsCountInTheirDigit) {
  EXPECT_EQ(numbered("C0RG", 3), fourcc("C3RG"));
  // Only the 0 gives way to the number; the 1 stays.
  EXPECT_EQ(numbered("L0X1", 2), fourcc("L2X1"));
}

}  // namespace
