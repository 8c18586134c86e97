#include "run_ahead.h"

#include <new>

#include "core.h"
#include "core/snapshot.h"

struct RunAhead {
  Machine* machine;
  SnapshotStack* stack;
  // The waiting key changes the frames ahead take, read without being taken from the host.
  const HostKeyboard* keys;
  size_t key_cursor;
};

namespace {

i32 peek_key_change(void* user) {
  auto* r = static_cast<RunAhead*>(user);
  return r->key_cursor < r->keys->queue.size() ? r->keys->queue[r->key_cursor++] : -1;
}

void drop_midi(void*, u32, u8, f64) {}

}  // namespace

RunAhead* run_ahead_create(Machine* m) {
  auto* r = new (std::nothrow) RunAhead{m, snapshot_stack_create(m), nullptr, 0};
  if (r && !r->stack) {
    delete r;
    return nullptr;
  }
  return r;
}

void run_ahead_destroy(RunAhead* r) {
  if (!r) return;
  snapshot_stack_destroy(r->stack);
  delete r;
}

bool run_ahead_frames(RunAhead* r, const HostKeyboard* keys, u32 frames, bool draw) {
  Machine* m = r->machine;
  if (!snapshot_take(r->stack)) return false;
  // One snapshot is all run-ahead needs; the one before it only made this one cheap.
  while (snapshot_count(r->stack) > 1) snapshot_drop_oldest(r->stack);
  Keyboard* kb = m->keyboard;
  const KeyFeed feed = kb->feed;
  void* const feed_user = kb->feed_user;
  r->keys = keys;
  r->key_cursor = keys ? keys->next : 0;
  kb->feed = keys ? peek_key_change : nullptr;
  kb->feed_user = r;
  const MidiOut midi_out = m->midi->out;
  m->midi->out = drop_midi;
  const MixerRingMark ring = mixer_ring_mark(m->mixer);
  // Every frame ahead is drawn: a picture is mostly delivered in the frame after the one its
  // display began in, and a frame drawn after skipped ones does not always come out the same.
  machine_set_frame_wanted(m, draw);
  for (u32 n = 0; n < frames; ++n) machine_run_frame(m, FRAME_SECONDS);
  mixer_ring_restore(m->mixer, ring);
  m->midi->out = midi_out;
  kb->feed = feed;
  kb->feed_user = feed_user;
  if (snapshot_restore(r->stack)) return true;
  snapshot_clear(r->stack);
  return false;
}

u32 run_ahead_wanted(const HostCore* core) {
  const Settings* s = core->settings;
  if (!core->machine || s->rewind || s->run_ahead <= 0) return 0;
  return std::min(u32(s->run_ahead), RUN_AHEAD_MAX);
}

void run_ahead_after_frame(HostCore* core, u32 frames, bool draw) {
  if (!core->run_ahead) core->run_ahead = run_ahead_create(core->machine);
  if (core->run_ahead) run_ahead_frames(core->run_ahead, &core->keyboard, frames, draw);
}

void run_ahead_drop(HostCore* core) {
  run_ahead_destroy(core->run_ahead);
  core->run_ahead = nullptr;
}
