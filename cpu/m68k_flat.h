// A flat 16 MB memory as a bus policy for the interpreter: tests, tools and benchmarks.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

namespace pelkora::m68k {

// Bytes in host-order 16-bit words, as the machine stores its memory images: address A at A ^ 1.
struct FlatMemory {
  static constexpr uint32_t kSize = 0x1000000;
  std::unique_ptr<uint8_t[]> bytes{new uint8_t[kSize]()};

  uint8_t peek8(uint32_t a) const { return bytes[(a & 0xFFFFFF) ^ 1]; }
  void poke8(uint32_t a, uint8_t v) { bytes[(a & 0xFFFFFF) ^ 1] = v; }
  uint16_t peek16(uint32_t a) const { return uint16_t(peek8(a) << 8 | peek8(a + 1)); }
  void poke16(uint32_t a, uint16_t v) {
    poke8(a, uint8_t(v >> 8));
    poke8(a + 1, uint8_t(v));
  }
  uint32_t peek32(uint32_t a) const { return uint32_t(peek16(a)) << 16 | peek16(a + 2); }
  void poke32(uint32_t a, uint32_t v) {
    poke16(a, uint16_t(v >> 16));
    poke16(a + 2, uint16_t(v));
  }
  void load(uint32_t a, const void* data, std::size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) poke8(uint32_t(a + i), p[i]);
  }
};

// Bus policy over a FlatMemory given as the context pointer.
struct FlatBus {
  static uint8_t* mem(void* ctx) { return static_cast<FlatMemory*>(ctx)->bytes.get(); }
  static uint32_t read8(void* ctx, uint32_t a) { return mem(ctx)[a ^ 1]; }
  static uint32_t read16(void* ctx, uint32_t a) {
    uint16_t v;
    std::memcpy(&v, mem(ctx) + a, 2);
    return v;
  }
  static uint32_t fetch16(void* ctx, uint32_t a) { return read16(ctx, a); }
  static constexpr int kFetchPageShift = 24;
  static const uint8_t* fetch_page(void* ctx, uint32_t) { return mem(ctx); }
  static uint32_t read32(void* ctx, uint32_t a) { return read16(ctx, a) << 16 | read16(ctx, (a + 2) & 0xFFFFFF); }
  static void write8(void* ctx, uint32_t a, uint32_t v) { mem(ctx)[a ^ 1] = uint8_t(v); }
  static void write16(void* ctx, uint32_t a, uint32_t v) {
    uint16_t w = uint16_t(v);
    std::memcpy(mem(ctx) + a, &w, 2);
  }
  static void write32(void* ctx, uint32_t a, uint32_t v) {
    write16(ctx, a, v >> 16);
    write16(ctx, (a + 2) & 0xFFFFFF, v);
  }
};

}  // namespace pelkora::m68k
