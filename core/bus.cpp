/*
 * Fills ranges of the bus page tables, both end pages included, replacing whatever entries stood
 * there.
 */
#include "bus.h"

void bus_map_read(MemoryBus* bus, u32 first_page, u32 last_page, u8* base, BusReadHandler handler, void* user) {
  for (u32 p = first_page; p <= last_page; ++p) {
    bus->read_pages[p] = {base, handler, user};
    bus->peek_pages[p] = {base, nullptr, nullptr};
  }
}

void bus_map_peek(MemoryBus* bus, u32 first_page, u32 last_page, BusReadHandler handler, void* user) {
  // Call this after bus_map_read for the same pages, which would otherwise overwrite the peek
  // entry.
  for (u32 p = first_page; p <= last_page; ++p) bus->peek_pages[p] = {nullptr, handler, user};
}

void bus_map_write(MemoryBus* bus, u32 first_page, u32 last_page, u8* base, BusWriteHandler handler, void* user) {
  for (u32 p = first_page; p <= last_page; ++p) bus->write_pages[p] = {base, handler, user};
}
