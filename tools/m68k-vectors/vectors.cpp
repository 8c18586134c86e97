/*
 * Turns binary test files into Test records, replays each on an emulated 68000 and reports how the
 * result differs. load_file walks the bytes through Reader, while read_test and read_state check
 * magics and sizes as they fill a record. Runner::run places a test's words and registers,
 * executes, then compares registers, memory and cycles. One processor and one memory serve all
 * tests of a Runner, so run and VectorBus log the addresses they write, and Memory::clean zeroes
 * those places, or the whole memory once the log has overflowed.
 */
#include "vectors.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "m68k.h"
#include "m68k_flat.h"

namespace pelkora::m68k::vectors {
namespace {

constexpr uint32_t kFileMagic = 0x1A3F5D71;
constexpr uint32_t kTestMagic = 0xABC12367;
constexpr uint32_t kNameMagic = 0x89ABCDEF;
constexpr uint32_t kStateMagic = 0x01234567;
constexpr uint32_t kTransactionMagic = 0x456789AB;

// A cursor over bytes it does not own. A read that would pass the end fails and moves nothing. The
// checks subtract pos_ from n_, so pos_ must not exceed n_; seek does not test this, and its
// caller has to.
class Reader {
 public:
  Reader(const uint8_t* p, std::size_t n) : p_(p), n_(n) {}
  bool u32(uint32_t& v) { return bytes(&v, 4); }
  bool u16(uint16_t& v) { return bytes(&v, 2); }
  bool u8(uint8_t& v) { return bytes(&v, 1); }
  bool skip(std::size_t k) {
    if (n_ - pos_ < k) return false;
    pos_ += k;
    return true;
  }
  bool bytes(void* out, std::size_t k) {
    if (n_ - pos_ < k) return false;
    std::memcpy(out, p_ + pos_, k);  // the format is little-endian, as the hosts we build for
    pos_ += k;
    return true;
  }
  std::size_t pos() const { return pos_; }
  void seek(std::size_t p) { pos_ = p; }
  std::size_t size() const { return n_; }

 private:
  const uint8_t* p_;
  std::size_t n_;
  std::size_t pos_ = 0;
};

bool read_state(Reader& r, State& s) {
  uint32_t size, magic, count;
  if (!r.u32(size) || !r.u32(magic) || magic != kStateMagic) return false;
  for (uint32_t& v : s.regs)
    if (!r.u32(v)) return false;
  if (!r.u32(s.prefetch[0]) || !r.u32(s.prefetch[1]) || !r.u32(count)) return false;
  // An entry takes 6 bytes, a 4-byte address and a 2-byte word, so 60 bytes left allow at most 10.
  // Checking before the resize keeps a damaged count from asking for a huge allocation.
  if (count > (r.size() - r.pos()) / 6) return false;
  s.ram.resize(count);
  for (auto& [address, word] : s.ram)
    if (!r.u32(address) || !r.u16(word)) return false;
  return true;
}

bool read_test(Reader& r, Test& t) {
  uint32_t size, magic, name_size, length;
  std::size_t start = r.pos();
  // The size counts from the start of the record and includes its own field and the magic, hence
  // the minimum of 8.
  if (!r.u32(size) || !r.u32(magic) || magic != kTestMagic || size < 8 || size > r.size() - start) return false;
  if (!r.u32(name_size) || !r.u32(magic) || magic != kNameMagic || !r.u32(length)) return false;
  if (length > r.size() - r.pos()) return false;
  t.name.resize(length);
  if (!r.bytes(t.name.data(), length)) return false;
  if (!read_state(r, t.initial) || !read_state(r, t.final)) return false;
  uint32_t tsize, count;
  if (!r.u32(tsize) || !r.u32(magic) || magic != kTransactionMagic || !r.u32(t.cycles) || !r.u32(count)) return false;
  // The sections must end within the record's stated size. The seek then passes over the
  // transactions, of which only the cycle total is kept, and lands on the next test.
  if (r.pos() > start + size) return false;
  r.seek(start + size);
  return true;
}

// The vector memory: a flat bus that remembers where it wrote, so the next test starts clean.
struct Memory {
  FlatMemory flat;
  static constexpr std::size_t kLog = 512;
  uint32_t log[kLog];
  std::size_t logged = 0;
  bool overflow = false;

  // Every write to flat needs a note, or its value leaks into the next test. When the log is full,
  // the flag makes clean wipe everything instead.
  void note(uint32_t a) {
    if (logged < kLog) log[logged++] = a;
    else overflow = true;
  }
  // An entry clears the word holding its address and the word after it: 0x1001 clears 0x1000 and
  // 0x1002. One note therefore covers a byte, a word or two adjacent words.
  void clean() {
    if (overflow) std::memset(flat.bytes.get(), 0, FlatMemory::kSize);
    else
      for (std::size_t i = 0; i < logged; ++i) flat.poke16(log[i] & ~1u, 0), flat.poke16((log[i] + 2) & ~1u, 0);
    logged = 0;
    overflow = false;
  }
};

// Wraps the flat bus so that ctx is a Memory: reads pass straight through, and writes are noted
// first.
struct VectorBus : FlatBus {
  static Memory& m(void* ctx) { return *static_cast<Memory*>(ctx); }
  static uint32_t read8(void* ctx, uint32_t a) { return FlatBus::read8(&m(ctx).flat, a); }
  static uint32_t read16(void* ctx, uint32_t a) { return FlatBus::read16(&m(ctx).flat, a); }
  static uint32_t fetch16(void* ctx, uint32_t a) { return FlatBus::read16(&m(ctx).flat, a); }
  static const uint8_t* fetch_page(void* ctx, uint32_t a) { return FlatBus::fetch_page(&m(ctx).flat, a); }
  static uint32_t read32(void* ctx, uint32_t a) { return FlatBus::read32(&m(ctx).flat, a); }
  static void write8(void* ctx, uint32_t a, uint32_t v) {
    m(ctx).note(a);
    FlatBus::write8(&m(ctx).flat, a, v);
  }
  static void write16(void* ctx, uint32_t a, uint32_t v) {
    m(ctx).note(a);
    FlatBus::write16(&m(ctx).flat, a, v);
  }
  static void write32(void* ctx, uint32_t a, uint32_t v) {
    m(ctx).note(a);
    m(ctx).note(a + 2);
    FlatBus::write32(&m(ctx).flat, a, v);
  }
};

// In the order of State::regs, since run uses one index for both.
const char* const kRegNames[19] = {"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "a0", "a1",
                                   "a2", "a3", "a4", "a5", "a6", "usp", "ssp", "sr", "pc"};

}  // namespace

bool load_file(const std::string& path, std::vector<Test>& tests, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Reader r(data.data(), data.size());
  uint32_t magic, count;
  if (!r.u32(magic) || magic != kFileMagic || !r.u32(count)) {
    error = path + ": not a test-vector file";
    return false;
  }
  tests.clear();
  // The header's count is only a hint for the reservation, capped so that a damaged one cannot
  // claim gigabytes; larger files still load as the vector grows.
  tests.reserve(std::min<uint32_t>(count, 100000));
  for (uint32_t i = 0; i < count; ++i) {
    Test t;
    if (!read_test(r, t)) {
      error = path + ": test " + std::to_string(i) + " is damaged";
      return false;
    }
    tests.push_back(std::move(t));
  }
  return true;
}

struct Runner::Impl {
  Memory memory;
  Cpu<VectorBus> cpu;
};

Runner::Runner() : impl_(new Impl) {
  impl_->cpu.bus = &impl_->memory;
  impl_->cpu.trace_exceptions = false;
}

// Defined here because unique_ptr needs the complete Impl to delete it.
Runner::~Runner() = default;

Outcome Runner::run(const Test& test) {
  Memory& mem = impl_->memory;
  Cpu<VectorBus>& cpu = impl_->cpu;
  const State& in = test.initial;
  for (auto& [address, word] : in.ram) {
    // poke16 bypasses the bus and its logging, so the address is noted by hand.
    mem.note(address);
    mem.flat.poke16(address, word);
  }
  // The vector's pc is the prefetch address, 4 bytes past the instruction: pc 0x1004 puts the two
  // prefetch words at 0x1000 and 0x1002. They go in after the ram list and win where both name an
  // address.
  const uint32_t start = in.regs[18] - 4;
  mem.note(start);
  mem.flat.poke16(start, uint16_t(in.prefetch[0]));
  mem.flat.poke16(start + 2, uint16_t(in.prefetch[1]));

  Context& c = cpu.ctx;
  std::memcpy(c.r, in.regs, 15 * 4);
  // Bit 13 of the 68000 status register means supervisor mode and decides whether ssp or usp is
  // loaded as the active stack pointer.
  c.s = (in.regs[17] & 0x2000) ? 4 : 0;
  c.r[15] = c.s ? in.regs[16] : in.regs[15];
  c.sp[0] = in.regs[15];
  c.sp[4] = in.regs[16];
  cpu.set_sr(in.regs[17]);
  c.pc = start;
  // The processor is reused, so a stop left by the previous test must not carry over.
  c.stopped = 0;
  c.run_mode = 0;
  c.reset_cycles = 0;
  Outcome out{};
  out.cycles = uint32_t(cpu.execute(1));

  uint32_t got[19];
  std::memcpy(got, c.r, 15 * 4);
  // Goes by the mode after the instruction, which may have switched it.
  got[15] = c.s ? c.sp[0] : c.r[15];
  got[16] = c.s ? c.r[15] : c.sp[4];
  got[17] = cpu.get_sr();
  // The final pc is the prefetch address, two words on; a stopped processor prefetches nothing.
  got[18] = (c.stopped & kStopped) ? c.pc : c.pc + 4;
  out.state_ok = true;
  // Room for the longest piece, the cycle text, at 35 characters.
  char buf[96];
  for (int i = 0; i < 19; ++i) {
    if (got[i] != test.final.regs[i]) {
      out.state_ok = false;
      std::snprintf(buf, sizeof buf, " %s=%08X(want %08X)", kRegNames[i], got[i], test.final.regs[i]);
      out.diff += buf;
    }
  }
  // Only the words listed in the final state are compared.
  for (auto& [address, word] : test.final.ram) {
    uint16_t have = mem.flat.peek16(address);
    if (have != word) {
      out.state_ok = false;
      std::snprintf(buf, sizeof buf, " [%06X]=%04X(want %04X)", address, have, word);
      out.diff += buf;
    }
  }
  out.cycles_ok = out.cycles == test.cycles;
  if (!out.cycles_ok) {
    std::snprintf(buf, sizeof buf, " cycles=%u(want %u)", out.cycles, test.cycles);
    out.diff += buf;
  }
  // Must follow the comparison, which still reads this memory.
  mem.clean();
  return out;
}

// With the error code, a folder that cannot be opened gives an empty list instead of an exception.
// Sorting is needed because directory order is unspecified.
std::vector<std::string> list_files(const std::string& dir) {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace pelkora::m68k::vectors
