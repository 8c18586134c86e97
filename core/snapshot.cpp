#include "snapshot.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <new>
#include <vector>

#include "machine.h"
#include "state.h"

namespace {

constexpr u32 PAGE = 1u << BUS_PAGE_SHIFT;
// Fields of at least this size are kept by pages; the others whole in every snapshot.
constexpr u32 PAGED_FIELD = 16 * 1024;
constexpr u32 HEADER = 3 * sizeof(u32);
// Emptied snapshots kept for their buffers, so that taking one rarely allocates.
constexpr size_t SPARE_SNAPSHOTS = 8;

bool is_pixels(u32 device, u32 field) { return device == fourcc("DRIV") && field == fourcc("FRMB"); }

u32 page_count(size_t size) { return u32((size + PAGE - 1) / PAGE); }

// One large field: its shadow holds it as at the newest snapshot.
struct Region {
  u32 device, field;
  bool present;
  bool seen;
  u8* live;
  std::vector<u8> shadow;
  // Pages of the shadow that a step back changed, so that the live field no longer matches them.
  std::vector<u8> stale;
};

// A page as it was at the snapshot before, in `page_bytes` at the entry's place times PAGE.
struct UndoPage {
  u32 region, page;
};

// A region as it was before it appeared, went or changed its size (a disk put in or taken out).
struct UndoRegion {
  u32 region;
  bool present;
  std::vector<u8> shadow;
};

struct Snapshot {
  // The small fields as chunks: device tag, field tag, size, then the bytes.
  std::vector<u8> small;
  std::vector<UndoPage> pages;
  std::vector<u8> page_bytes;
  std::vector<UndoRegion> regions;

  void empty() {
    small.clear();
    pages.clear();
    page_bytes.clear();
    regions.clear();
  }
  size_t held() const {
    size_t n = small.capacity() + page_bytes.capacity() + pages.capacity() * sizeof(UndoPage);
    for (const UndoRegion& r : regions) n += r.shadow.capacity() + sizeof r;
    return n;
  }
};

}  // namespace

struct SnapshotStack {
  Machine* m;
  std::vector<Region> regions;
  std::deque<Snapshot> snapshots;
  std::vector<Snapshot> spare;
  StateStream stream;
  // The snapshot being taken or restored, and where the restore's next small chunk should be.
  Snapshot* current;
  size_t cursor;
};

namespace {

Region* find_region(SnapshotStack* st, u32 device, u32 field) {
  for (Region& r : st->regions)
    if (r.device == device && r.field == field) return &r;
  return nullptr;
}

// Main memory is only written through the bus, whose marks say which of its pages to look at;
// the other fields are compared page by page.
bool page_may_differ(const SnapshotStack* st, const Region& r, u32 page) {
  if (r.live != st->m->ram) return true;
  return st->m->bus->written[page] || r.stale[page];
}

void take_region(SnapshotStack* st, u32 device, u32 field, u8* data, u32 size) {
  Region* r = find_region(st, device, field);
  if (!r) {
    st->regions.push_back({device, field, false, false, nullptr, {}, {}});
    r = &st->regions.back();
  }
  Snapshot& snap = *st->current;
  const u32 index = u32(r - st->regions.data());
  const u32 pages = page_count(size);
  r->seen = true;
  if (!r->present || r->shadow.size() != size) {
    snap.regions.push_back({index, r->present, std::move(r->shadow)});
    r->shadow.assign(data, data + size);
    r->present = true;
  } else {
    for (u32 p = 0; p < pages; ++p) {
      if (!page_may_differ(st, *r, p)) continue;
      const u32 at = p * PAGE, n = std::min(PAGE, size - at);
      u8* shadow = r->shadow.data() + at;
      if (std::memcmp(data + at, shadow, n) == 0) continue;
      const size_t slot = snap.page_bytes.size();
      snap.page_bytes.resize(slot + PAGE);
      std::memcpy(snap.page_bytes.data() + slot, shadow, n);
      std::memcpy(shadow, data + at, n);
      snap.pages.push_back({index, p});
    }
  }
  r->stale.assign(pages, 0);
  r->live = data;
}

void take_chunk(StateStream* stream, u32 device, u32 field, const void* data, u32 size) {
  auto* st = static_cast<SnapshotStack*>(stream->user);
  if (is_pixels(device, field)) return;
  if (size >= PAGED_FIELD) return take_region(st, device, field, static_cast<u8*>(const_cast<void*>(data)), size);
  std::vector<u8>& out = st->current->small;
  const size_t at = out.size();
  const u32 header[3] = {device, field, size};
  out.resize(at + HEADER + size);
  std::memcpy(out.data() + at, header, HEADER);
  if (size) std::memcpy(out.data() + at + HEADER, data, size);
}

// The live field brought back to the shadow: the whole of it where it moved, else the pages
// that may differ.
int give_region(SnapshotStack* st, u32 device, u32 field, u8* buffer, u32 size) {
  Region* r = find_region(st, device, field);
  if (!r || !r->present || r->shadow.size() != size) return 0;
  if (buffer != r->live) {
    std::memcpy(buffer, r->shadow.data(), size);
  } else {
    for (u32 p = 0, pages = page_count(size); p < pages; ++p) {
      if (!page_may_differ(st, *r, p)) continue;
      const u32 at = p * PAGE, n = std::min(PAGE, size - at);
      if (std::memcmp(buffer + at, r->shadow.data() + at, n) != 0) std::memcpy(buffer + at, r->shadow.data() + at, n);
    }
  }
  r->live = buffer;
  std::fill(r->stale.begin(), r->stale.end(), 0);
  return 1;
}

// The loads ask for the chunks in the order the saves wrote them, so the next one is nearly always
// where the last one ended.
bool small_chunk_at(const std::vector<u8>& bytes, size_t at, u32 device, u32 field, u32 size) {
  if (bytes.size() - at < HEADER) return false;
  u32 header[3];
  std::memcpy(header, bytes.data() + at, HEADER);
  return header[0] == device && header[1] == field && header[2] == size;
}

size_t next_chunk(const std::vector<u8>& bytes, size_t at) {
  u32 size;
  std::memcpy(&size, bytes.data() + at + 2 * sizeof(u32), sizeof size);
  return at + HEADER + size;
}

int give_chunk(StateStream* stream, u32 device, u32 field, void* buffer, u32 size) {
  auto* st = static_cast<SnapshotStack*>(stream->user);
  if (is_pixels(device, field)) return 1;
  if (size >= PAGED_FIELD) return give_region(st, device, field, static_cast<u8*>(buffer), size);
  const std::vector<u8>& bytes = st->current->small;
  size_t at = st->cursor;
  if (at >= bytes.size() || !small_chunk_at(bytes, at, device, field, size)) {
    for (at = 0; at < bytes.size() && !small_chunk_at(bytes, at, device, field, size); at = next_chunk(bytes, at)) {
    }
    if (at >= bytes.size()) return 0;
  }
  if (size) std::memcpy(buffer, bytes.data() + at + HEADER, size);
  st->cursor = next_chunk(bytes, at);
  return 1;
}

void recycle(SnapshotStack* st, Snapshot& snap) {
  snap.empty();
  if (st->spare.size() < SPARE_SNAPSHOTS) st->spare.push_back(std::move(snap));
}

void forget_shadow(SnapshotStack* st) {
  for (Region& r : st->regions) {
    r.present = false;
    r.shadow = {};
  }
}

}  // namespace

SnapshotStack* snapshot_stack_create(Machine* m) {
  auto* st = new (std::nothrow) SnapshotStack{};
  if (!st) return nullptr;
  st->m = m;
  st->stream.write_chunk = take_chunk;
  st->stream.read_chunk = give_chunk;
  st->stream.user = st;
  st->stream.version = STATE_VERSION;
  return st;
}

void snapshot_stack_destroy(SnapshotStack* st) { delete st; }

bool snapshot_take(SnapshotStack* st) {
  try {
    if (st->snapshots.empty()) forget_shadow(st);
    if (!st->spare.empty()) {
      st->snapshots.push_back(std::move(st->spare.back()));
      st->spare.pop_back();
    } else {
      st->snapshots.emplace_back();
    }
    st->current = &st->snapshots.back();
    for (Region& r : st->regions) r.seen = false;
    machine_save_state(st->m, &st->stream);
    for (u32 i = 0; i < st->regions.size(); ++i) {
      Region& r = st->regions[i];
      if (r.seen || !r.present) continue;
      st->current->regions.push_back({i, true, std::move(r.shadow)});
      r.shadow = {};
      r.present = false;
    }
  } catch (const std::bad_alloc&) {
    snapshot_clear(st);
    return false;
  }
  std::memset(st->m->bus->written, 0, sizeof st->m->bus->written);
  return true;
}

bool snapshot_restore(SnapshotStack* st) {
  if (st->snapshots.empty()) return false;
  st->current = &st->snapshots.back();
  st->cursor = 0;
  st->stream.refused = 0;
  machine_state_parts(st->m, &st->stream, false);
  frame_buffer_fit(st->m->frame, st->m->video);
  std::memset(st->m->bus->written, 0, sizeof st->m->bus->written);
  return !st->stream.refused;
}

void snapshot_drop_newest(SnapshotStack* st) {
  if (st->snapshots.empty()) return;
  Snapshot& snap = st->snapshots.back();
  for (size_t i = 0; i < snap.pages.size(); ++i) {
    Region& r = st->regions[snap.pages[i].region];
    const u32 at = snap.pages[i].page * PAGE, n = std::min<u32>(PAGE, u32(r.shadow.size()) - at);
    std::memcpy(r.shadow.data() + at, snap.page_bytes.data() + i * PAGE, n);
    r.stale[snap.pages[i].page] = 1;
  }
  for (size_t i = snap.regions.size(); i-- > 0;) {
    UndoRegion& undo = snap.regions[i];
    Region& r = st->regions[undo.region];
    r.shadow = std::move(undo.shadow);
    r.present = undo.present;
    r.stale.assign(page_count(r.shadow.size()), 1);
  }
  recycle(st, snap);
  st->snapshots.pop_back();
}

void snapshot_drop_oldest(SnapshotStack* st) {
  if (st->snapshots.empty()) return;
  recycle(st, st->snapshots.front());
  st->snapshots.pop_front();
  if (st->snapshots.empty()) return;
  // Nothing can step back past the oldest, so what it keeps for that goes.
  Snapshot& oldest = st->snapshots.front();
  oldest.pages = {};
  oldest.page_bytes = {};
  oldest.regions = {};
}

void snapshot_clear(SnapshotStack* st) {
  while (!st->snapshots.empty()) {
    recycle(st, st->snapshots.back());
    st->snapshots.pop_back();
  }
  forget_shadow(st);
}

size_t snapshot_count(const SnapshotStack* st) { return st->snapshots.size(); }

size_t snapshot_bytes(const SnapshotStack* st) {
  size_t n = 0;
  for (const Snapshot& s : st->snapshots) n += s.held() + sizeof s;
  return n;
}

size_t snapshot_shadow_bytes(const SnapshotStack* st) {
  size_t n = 0;
  for (const Region& r : st->regions) n += r.shadow.capacity() + r.stale.capacity();
  return n;
}
