#pragma once
// Helpers of the save-state tests: hashes of what a machine shows and plays, and state files
// taken apart into chunks and put together again.

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/machine.h"

constexpr i32 SOUND_FRAMES = 800;

struct Fnv {
  u64 h = 0xCBF29CE484222325ull;
  void add(const void* data, size_t size) {
    const u8* p = static_cast<const u8*>(data);
    for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
  }
};

// The visible picture of the frame buffer.
inline u64 picture_hash(const FrameBuffer* f) {
  Fnv fnv;
  fnv.add(&f->width, sizeof f->width);
  fnv.add(&f->height, sizeof f->height);
  for (i32 y = 0; y < f->height; ++y) fnv.add(f->origin + size_t(y) * f->stride, size_t(f->width) * 4);
  return fnv.h;
}

// What a run of frames showed, frame by frame, and played.
struct RunRecord {
  std::vector<u64> pictures;
  u64 sound = 0;
};

// Runs host frames as the program does: one frame of emulation, then its 800 sound frames.
inline RunRecord run_frames(Machine* m, int frames) {
  RunRecord r;
  Fnv sound;
  std::vector<StereoFrame16> out(SOUND_FRAMES);
  for (int i = 0; i < frames; ++i) {
    machine_run_frame(m, 1.0 / 60);
    mixer_pull(m->mixer, SOUND_FRAMES, out.data());
    sound.add(out.data(), out.size() * sizeof(StereoFrame16));
    r.pictures.push_back(picture_hash(m->frame));
  }
  r.sound = sound.h;
  return r;
}

inline std::vector<u8> machine_state_bytes(Machine* m) {
  MemoryStateStream s;
  memory_state_stream_init(&s);
  machine_save_state(m, &s.stream);
  return std::move(s.bytes);
}

// Loads saved bytes into `m`; a refusal names the chunk it refused.
inline ::testing::AssertionResult machine_load_bytes(Machine* m, const std::vector<u8>& bytes) {
  MemoryStateStream s;
  memory_state_stream_init(&s);
  s.bytes = bytes;
  if (machine_load_state(m, &s.stream)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "refused at " << state_refused_name(&s.stream);
}

// A parameterised case's test name: the letters and digits of its `what`.
template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char* c = info.param.what; *c; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  return name;
}

struct Chunk {
  std::string device;
  std::string field;
  std::vector<u8> payload;
};

inline u32 be32(const u8* p) { return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3]; }

inline std::vector<Chunk> split_chunks(const std::vector<u8>& bytes) {
  std::vector<Chunk> chunks;
  for (size_t pos = 0; pos + 12 <= bytes.size();) {
    const u32 size = be32(&bytes[pos + 8]);
    Chunk c{std::string(reinterpret_cast<const char*>(&bytes[pos]), 4),
            std::string(reinterpret_cast<const char*>(&bytes[pos + 4]), 4),
            std::vector<u8>(bytes.begin() + long(pos + 12), bytes.begin() + long(pos + 12 + size))};
    chunks.push_back(std::move(c));
    pos += 12 + size;
  }
  return chunks;
}

inline std::vector<u8> join_chunks(const std::vector<Chunk>& chunks) {
  std::vector<u8> bytes;
  for (const Chunk& c : chunks) {
    const u32 size = u32(c.payload.size());
    bytes.insert(bytes.end(), c.device.begin(), c.device.end());
    bytes.insert(bytes.end(), c.field.begin(), c.field.end());
    const u8 length[4] = {u8(size >> 24), u8(size >> 16), u8(size >> 8), u8(size)};
    bytes.insert(bytes.end(), length, length + 4);
    bytes.insert(bytes.end(), c.payload.begin(), c.payload.end());
  }
  return bytes;
}

// The first chunk with these tags (and this size, when one is given).
inline Chunk* find_chunk(std::vector<Chunk>& chunks, const std::string& device, const std::string& field,
                         size_t size = 0) {
  for (Chunk& c : chunks)
    if (c.device == device && c.field == field && (!size || c.payload.size() == size)) return &c;
  return nullptr;
}

// The floppy handlers' fields of each drive gathered into the one record that files before
// version 3 held, D0PR: the head's track and index, then a DIM handler's own fields and the two
// bytes of padding that ended its record.
inline std::vector<u8> with_handler_records(const std::vector<u8>& bytes) {
  std::vector<Chunk> chunks = split_chunks(bytes);
  for (const std::string drive : {"D0", "D1"}) {
    Chunk record{"XFDD", drive + "PR", {}};
    for (const char* name : {"TK", "IX", "DT", "DS", "DP", "DD"}) {
      if (Chunk* c = find_chunk(chunks, "XFDD", drive + name)) {
        record.payload.insert(record.payload.end(), c->payload.begin(), c->payload.end());
        c->field.clear();
      }
    }
    if (record.payload.size() > 2 * sizeof(u32)) record.payload.resize(record.payload.size() + 2);
    if (!record.payload.empty()) chunks.push_back(record);
  }
  std::erase_if(chunks, [](const Chunk& c) { return c.field.empty(); });
  return join_chunks(chunks);
}

// The first chunk in which two states differ, "" when they are the same.
inline std::string first_difference(const std::vector<u8>& a, const std::vector<u8>& b) {
  const std::vector<Chunk> x = split_chunks(a), y = split_chunks(b);
  for (size_t i = 0; i < x.size() && i < y.size(); ++i)
    if (x[i].device != y[i].device || x[i].field != y[i].field || x[i].payload != y[i].payload)
      return x[i].device + "/" + x[i].field;
  return x.size() == y.size() ? "" : "(chunk count)";
}

inline std::vector<u8> file_bytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Noon on 1 January 2026, so that the clock shows the same on every run.
inline void fixed_time(void*, std::tm* out) {
  *out = std::tm{};
  out->tm_year = 126;
  out->tm_mday = 1;
  out->tm_hour = 12;
}

// A machine set up as the runner sets one up, its clock fixed; `owner` destroys it.
inline Machine* runner_machine(const std::vector<u8>& ipl, const std::vector<u8>& cgrom, std::vector<Machine*>& owner) {
  Machine* m = machine_create(ipl.data(), cgrom.data());
  EXPECT_NE(m, nullptr);
  if (!m) return nullptr;
  owner.push_back(m);
  m->mixer->gain = MIXER_GAIN;
  m->rtc_clock = {fixed_time, nullptr};
  return m;
}

#ifdef OPENIPL_FILE
// Machines on the open boot ROM, set up as the runner sets one up, with or without our test disk
// in drive 0; destroyed with the test.
struct OpenRomMachines : ::testing::Test {
  const std::vector<u8> ipl = file_bytes(OPENIPL_FILE);
  const std::vector<u8> cgrom = file_bytes(CGROM_FILE);
  const std::vector<u8> disk = file_bytes(BOOTDISK_FILE);
  std::vector<Machine*> machines;

  void SetUp() override {
    ASSERT_EQ(ipl.size(), IPL_SIZE);
    ASSERT_EQ(cgrom.size(), CGROM_SIZE);
    ASSERT_EQ(disk.size(), FDD_PLAIN_SIZE);
  }
  void TearDown() override {
    for (Machine* m : machines) machine_destroy(m);
  }

  Machine* open_rom_machine(bool with_disk) {
    Machine* m = runner_machine(ipl, cgrom, machines);
    if (!m) return nullptr;
    if (with_disk) {
      EXPECT_EQ(fdd_insert(m->fdd, 0, disk.data(), u32(disk.size()), FDD_PLAIN, 0), FDD_INSERTED);
    }
    return m;
  }
};
#endif
