/*
 * Keeps a stack of machine snapshots, one taken before each forward frame, and pops it to play
 * backwards. rewind_before_frame drives it once per frame: it creates the stack when needed,
 * applies the budget, then either steps back or records.
 */
#include "rewind.h"

#include <new>

#include "core.h"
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
  // The newest snapshot was taken before the frame last shown. With 8, 9 and 10 held, 10 goes and
  // 9 is restored, so the next frame run is 9 again.
  snapshot_drop_newest(r->stack);
  if (snapshot_restore(r->stack)) return true;
  snapshot_clear(r->stack);
  return false;
}

void rewind_forget(Rewind* r) { snapshot_clear(r->stack); }

u32 rewind_frames(const Rewind* r) { return u32(snapshot_count(r->stack)); }

size_t rewind_bytes(const Rewind* r) { return snapshot_bytes(r->stack); }

bool rewind_hold(Rewind* r) { return snapshot_restore(r->stack); }

bool rewind_before_frame(HostCore* core) {
  const Settings* s = core->settings;
  if (!s->rewind || !core->machine) {
    rewind_drop(core);
    return false;
  }
  // Widened before the shift, so megabytes become bytes in size_t: 256 gives 268435456.
  const size_t budget = size_t(s->rewind_budget_mb) << 20;
  if (!core->rewind) core->rewind = rewind_create(core->machine, budget);
  if (!core->rewind) return false;
  rewind_set_budget(core->rewind, budget);
  // A frame played backwards is not recorded.
  if (core->rewinding && (rewind_step_back(core->rewind) || rewind_hold(core->rewind))) return true;
  rewind_record(core->rewind);
  return false;
}

void rewind_drop(HostCore* core) {
  rewind_destroy(core->rewind);
  core->rewind = nullptr;
}
