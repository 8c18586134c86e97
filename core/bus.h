#pragma once
// The 24-bit address space as 2048 pages of 8 KB. A page is either direct (a region base into a
// host array of 16-bit words, the byte of address A at base[A ^ 1]) or served by byte handlers.

#include <cstring>

#include "types.h"

using BusReadHandler = u8 (*)(void* user, u32 address);
using BusWriteHandler = void (*)(void* user, u32 address, u8 value);

template <class Handler>
struct BusPage {
  u8* base;
  Handler handler;
  void* user;
};

constexpr u32 BUS_PAGE_SHIFT = 13;
constexpr u32 BUS_PAGE_COUNT = 2048;
constexpr u32 BUS_PAGE_MASK = (1u << BUS_PAGE_SHIFT) - 1;
constexpr u32 BUS_ADDRESS_MASK = 0xFFFFFF;

struct MemoryBus {
  BusPage<BusReadHandler> read_pages[BUS_PAGE_COUNT];
  BusPage<BusWriteHandler> write_pages[BUS_PAGE_COUNT];
  // A debugger's view of each page: what a read would give, without acknowledging or clearing
  // anything in a device; neither base nor handler where nothing answers.
  BusPage<BusReadHandler> peek_pages[BUS_PAGE_COUNT];
  BusReadHandler default_read;
  BusWriteHandler default_write;
  void* default_user;
  // The processor's access that reached a handler page, for the frame of a bus error raised
  // there: its kind (the processor's own code, 0 a read) and whether it was a word or long.
  u32 handler_access;
  u32 handler_wide;
  // Pages written since the snapshots last looked (core/snapshot.cpp), marked by every write path
  // so that a snapshot copies only what changed.
  u8 written[BUS_PAGE_COUNT];
};

inline void bus_mark_written(MemoryBus* bus, u32 a) { bus->written[(a & BUS_ADDRESS_MASK) >> BUS_PAGE_SHIFT] = 1; }

// The region base for a host array that holds emulated addresses from `first` on.
inline u8* bus_region_base(void* array, u32 first) {
  return reinterpret_cast<u8*>(reinterpret_cast<uintptr_t>(array) - first);
}

inline u16 bus_host_word(const u8* p) {
  u16 v;
  std::memcpy(&v, p, 2);
  return v;
}

inline void bus_store_word(u8* p, u16 v) { std::memcpy(p, &v, 2); }

// Whether the second word of a long at a lies in the next page and that page belongs to another
// region: past the end of a region's array there is none of its memory, so that word goes through
// the next page's own entry, as the 68000's second bus cycle would.
template <class Handler>
inline bool bus_long_leaves_region(const BusPage<Handler>* pages, u32 a) {
  if ((a & BUS_PAGE_MASK & ~1u) != BUS_PAGE_MASK - 1) return false;
  u32 page = (a & BUS_ADDRESS_MASK) >> BUS_PAGE_SHIFT;
  return pages[(page + 1) % BUS_PAGE_COUNT].base != pages[page].base;
}

inline u8 bus_read8(MemoryBus* bus, u32 a) {
  const auto& p = bus->read_pages[(a & BUS_ADDRESS_MASK) >> BUS_PAGE_SHIFT];
  if (p.base) return p.base[(a & BUS_ADDRESS_MASK) ^ 1];
  if (p.handler) return p.handler(p.user, a);
  return 0;
}

inline u16 bus_read16(MemoryBus* bus, u32 a) {
  const auto& p = bus->read_pages[(a & BUS_ADDRESS_MASK) >> BUS_PAGE_SHIFT];
  if (p.base) return bus_host_word(p.base + (a & BUS_ADDRESS_MASK & ~1u));
  if (p.handler) {
    u32 even = a & ~1u;
    u8 lo = p.handler(p.user, even + 1);
    u8 hi = p.handler(p.user, even);
    return u16(hi << 8 | lo);
  }
  return 0;
}

inline u32 bus_read32(MemoryBus* bus, u32 a) {
  const auto& p = bus->read_pages[(a & BUS_ADDRESS_MASK) >> BUS_PAGE_SHIFT];
  if (p.base) {
    const u8* w = p.base + (a & BUS_ADDRESS_MASK & ~1u);
    if (bus_long_leaves_region(bus->read_pages, a)) return u32(bus_host_word(w)) << 16 | bus_read16(bus, (a & ~1u) + 2);
    return u32(bus_host_word(w)) << 16 | bus_host_word(w + 2);
  }
  if (p.handler) {
    u32 even = a & ~1u;
    u8 b1 = p.handler(p.user, even + 1);
    u8 b0 = p.handler(p.user, even);
    u8 b2 = p.handler(p.user, even + 2);
    u8 b3 = p.handler(p.user, even + 3);
    return u32(b0) << 24 | u32(b1) << 16 | u32(b2) << 8 | b3;
  }
  return 0;
}

inline void bus_write8(MemoryBus* bus, u32 a, u8 v) {
  bus_mark_written(bus, a);
  const auto& p = bus->write_pages[(a & BUS_ADDRESS_MASK) >> BUS_PAGE_SHIFT];
  if (p.base) p.base[(a & BUS_ADDRESS_MASK) ^ 1] = v;
  if (p.handler) p.handler(p.user, a, v);
}

inline void bus_write16(MemoryBus* bus, u32 a, u16 v) {
  bus_mark_written(bus, a);
  const auto& p = bus->write_pages[(a & BUS_ADDRESS_MASK) >> BUS_PAGE_SHIFT];
  if (p.base) bus_store_word(p.base + (a & BUS_ADDRESS_MASK & ~1u), v);
  if (p.handler) {
    u32 even = a & ~1u;
    p.handler(p.user, even, u8(v >> 8));
    p.handler(p.user, even + 1, u8(v));
  }
}

inline void bus_write32(MemoryBus* bus, u32 a, u32 v) {
  bus_mark_written(bus, a);
  const auto& p = bus->write_pages[(a & BUS_ADDRESS_MASK) >> BUS_PAGE_SHIFT];
  if (p.base) {
    if (bus_long_leaves_region(bus->write_pages, a)) {
      bus_write16(bus, a, u16(v >> 16));
      bus_write16(bus, (a & ~1u) + 2, u16(v));
      return;
    }
    u8* w = p.base + (a & BUS_ADDRESS_MASK & ~1u);
    bus_store_word(w, u16(v >> 16));
    bus_store_word(w + 2, u16(v));
  }
  if (p.handler) {
    u32 even = a & ~1u;
    p.handler(p.user, even, u8(v >> 24));
    p.handler(p.user, even + 1, u8(v >> 16));
    p.handler(p.user, even + 2, u8(v >> 8));
    p.handler(p.user, even + 3, u8(v));
  }
}

inline bool bus_peek_answers(const MemoryBus* bus, u32 a) {
  const auto& p = bus->peek_pages[(a & BUS_ADDRESS_MASK) >> BUS_PAGE_SHIFT];
  return p.base || p.handler;
}

// 0xFF where nothing answers.
inline u8 bus_peek8(const MemoryBus* bus, u32 a) {
  const auto& p = bus->peek_pages[(a & BUS_ADDRESS_MASK) >> BUS_PAGE_SHIFT];
  if (p.base) return p.base[(a & BUS_ADDRESS_MASK) ^ 1];
  if (p.handler) return p.handler(p.user, a & BUS_ADDRESS_MASK);
  return 0xFF;
}

inline u16 bus_peek16(const MemoryBus* bus, u32 a) { return u16(bus_peek8(bus, a) << 8 | bus_peek8(bus, a + 1)); }

inline u32 bus_peek32(const MemoryBus* bus, u32 a) { return u32(bus_peek16(bus, a)) << 16 | bus_peek16(bus, a + 2); }

// Page-table setup used by the Machine's mapping steps; a page may have both a base and a handler.
// The processor keeps the direct page it runs in for a whole slice, so the table changes only
// between slices.
// A direct read page peeks as it reads; a handler page answers no peek until bus_map_peek names
// one that changes nothing.
void bus_map_read(MemoryBus* bus, u32 first_page, u32 last_page, u8* base, BusReadHandler handler, void* user);
void bus_map_peek(MemoryBus* bus, u32 first_page, u32 last_page, BusReadHandler handler, void* user);
void bus_map_write(MemoryBus* bus, u32 first_page, u32 last_page, u8* base, BusWriteHandler handler, void* user);
