#pragma once
// A tap on pages of the bus, for a debugger's watchpoints and logs: the tapped pages' entries are
// replaced by ones that show each byte access to `seen` and then serve it as the page did. Pages
// that nothing taps keep their entries, so reads there stay a mask, a shift, an index and a load.

#include "bus.h"

constexpr u32 BUS_TAP_PAGES = 128;

struct BusTapPage {
  struct BusTap* tap;
  u32 page;
  BusPage<BusReadHandler> read;
  BusPage<BusWriteHandler> write;
  bool reads;
  bool writes;
};

struct BusTap {
  MemoryBus* bus;
  void (*seen)(void* user, u32 address, u8 value, bool write);
  void* user;
  BusTapPage pages[BUS_TAP_PAGES];
  u32 count;
};

// Taps the pages of first..last (addresses); false when that would pass BUS_TAP_PAGES pages.
bool bus_tap(BusTap* tap, u32 first, u32 last, bool reads, bool writes);
// Gives every tapped page its own entries back.
void bus_untap(BusTap* tap);
