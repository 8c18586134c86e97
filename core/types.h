#pragma once
// Fixed-width names and small helpers shared by the whole emulation core.

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i8 = std::int8_t;
using i16 = std::int16_t;
using i32 = std::int32_t;
using i64 = std::int64_t;
using f32 = float;
using f64 = double;

// Memory images hold host-order 16-bit words so that a word access is one load; that needs a
// little-endian host (x86-64, AArch64).
static_assert(std::endian::native == std::endian::little, "memory images assume a little-endian host");

// Four-character code: the first character in the most significant byte.
constexpr u32 fourcc(const char (&s)[5]) {
  return u32(u8(s[0])) << 24 | u32(u8(s[1])) << 16 | u32(u8(s[2])) << 8 | u32(u8(s[3]));
}

// Device records are plain data created zero-filled; these keep that rule in one place.
template <class T>
T* zalloc() {
  static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);
  return static_cast<T*>(std::calloc(1, sizeof(T)));
}

template <class T>
void zfree(T* p) {
  std::free(p);
}
