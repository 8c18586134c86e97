/*
 * Puts handlers in place of chosen pages' bus entries, reports each byte to `seen`, and passes the
 * access on to the saved entry. bus_tap saves and replaces; bus_untap restores. The installed
 * entries point into tap->pages, so the BusTap must stay at its address until bus_untap has run.
 */
#include "bus_tap.h"

namespace {

u8 tapped_read(void* user, u32 address) {
  auto* p = static_cast<BusTapPage*>(user);
  u8 value = 0;
  if (p->read.base) value = p->read.base[(address & BUS_ADDRESS_MASK) ^ 1];
  else if (p->read.handler) value = p->read.handler(p->read.user, address);
  p->tap->seen(p->tap->user, address & BUS_ADDRESS_MASK, value, false);
  return value;
}

void tapped_write(void* user, u32 address, u8 value) {
  auto* p = static_cast<BusTapPage*>(user);
  // Reported before the store, so `seen` can still find the old value in memory.
  p->tap->seen(p->tap->user, address & BUS_ADDRESS_MASK, value, true);
  if (p->write.base) p->write.base[(address & BUS_ADDRESS_MASK) ^ 1] = value;
  if (p->write.handler) p->write.handler(p->write.user, address, value);
}

}  // namespace

bool bus_tap(BusTap* tap, u32 first, u32 last, bool reads, bool writes) {
  MemoryBus* bus = tap->bus;
  for (u32 page = (first & BUS_ADDRESS_MASK) >> BUS_PAGE_SHIFT; page <= (last & BUS_ADDRESS_MASK) >> BUS_PAGE_SHIFT;
       ++page) {
    BusTapPage* p = nullptr;
    // Reusing a page's record keeps its original entries; saving again would capture the tap's own
    // handler and make it call itself.
    for (u32 i = 0; i < tap->count; ++i)
      if (tap->pages[i].page == page) p = &tap->pages[i];
    if (!p) {
      // Pages tapped before the limit was met stay tapped.
      if (tap->count == BUS_TAP_PAGES) return false;
      p = &tap->pages[tap->count++];
      *p = BusTapPage{tap, page, bus->read_pages[page], bus->write_pages[page], false, false};
    }
    if (reads && !p->reads) {
      p->reads = true;
      // The null base forces accesses through the handler.
      bus->read_pages[page] = {nullptr, tapped_read, p};
    }
    if (writes && !p->writes) {
      p->writes = true;
      bus->write_pages[page] = {nullptr, tapped_write, p};
    }
  }
  return true;
}

void bus_untap(BusTap* tap) {
  MemoryBus* bus = tap->bus;
  for (u32 i = tap->count; i-- > 0;) {
    const BusTapPage& p = tap->pages[i];
    if (p.reads) bus->read_pages[p.page] = p.read;
    if (p.writes) bus->write_pages[p.page] = p.write;
  }
  tap->count = 0;
}
