#include "rewind.h"

#include <algorithm>
#include <new>

#include "core/snapshot.h"

struct Rewind {
  SnapshotStack* stack;
  size_t budget;
};

namespace {

void keep_to_budget(Rewind* r) {
  while (snapshot_count(r->stack) > 1 && snapshot_bytes(r->stack) > r->budget) snapshot_drop_oldest(r->stack);
}

}  // namespace

Rewind* rewind_create(Machine* m, size_t budget) {
  auto* r = new (std::nothrow) Rewind{snapshot_stack_create(m), budget};
  if (r && !r->stack) {
    delete r;
    return nullptr;
  }
  return r;
}

void rewind_destroy(Rewind* r) {
  if (!r) return;
  snapshot_stack_destroy(r->stack);
  delete r;
}

void rewind_set_budget(Rewind* r, size_t budget) {
  r->budget = budget;
  keep_to_budget(r);
}

void rewind_record(Rewind* r) {
  if (snapshot_take(r->stack)) keep_to_budget(r);
}

bool rewind_step_back(Rewind* r) {
  if (snapshot_count(r->stack) < 2) return false;
  snapshot_drop_newest(r->stack);
  if (snapshot_restore(r->stack)) return true;
  snapshot_clear(r->stack);
  return false;
}

void rewind_forget(Rewind* r) { snapshot_clear(r->stack); }

u32 rewind_frames(const Rewind* r) { return u32(snapshot_count(r->stack)); }

size_t rewind_bytes(const Rewind* r) { return snapshot_bytes(r->stack); }

void rewind_reverse_sound(StereoFrame16* frames, u32 count) { std::reverse(frames, frames + count); }
