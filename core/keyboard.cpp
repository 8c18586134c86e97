#include "keyboard.h"

#include <bit>
#include <cstring>

#include "mfp.h"
#include "scheduler.h"
#include "state.h"

Keyboard* keyboard_create(Scheduler* sched) {
  auto* k = zalloc<Keyboard>();
  if (!k) return nullptr;
  k->sched = sched;
  k->step_event = sched_add_event(sched, 0, SCHED_NEVER, keyboard_step, k, 0, fourcc("KBTM"));
  if (k->step_event) return k;
  zfree(k);
  return nullptr;
}

void keyboard_destroy(Keyboard* keyboard) { zfree(keyboard); }

void keyboard_arm(Keyboard* k) {
  if (k->step_event->due == SCHED_NEVER) sched_set_event(k->sched, k->step_event, KEY_STEP);
}

namespace {

void set_host_key(Keyboard* k, u8 byte) {
  const u32 word = (byte >> 5) & 3;
  const u32 bit = 1u << (byte & 31);
  if (byte & 0x80) k->host[word] &= ~bit;
  else k->host[word] |= bit;
}

}  // namespace

void keyboard_change(Keyboard* k, u8 byte) {
  set_host_key(k, byte);
  const u32 word = (byte >> 5) & 3;
  if (k->host[word] != k->sent[word]) keyboard_arm(k);
}

void keyboard_release_all(Keyboard* k) {
  std::memset(k->host, 0, sizeof k->host);
  keyboard_arm(k);
}

void keyboard_step(void* user, u32) {
  auto* k = static_cast<Keyboard*>(user);
  for (;;) {
    for (u32 word = 0; word < 4; ++word) {
      u32 diff = k->host[word] ^ k->sent[word];
      if (!diff) continue;
      u32 bit = u32(std::countr_zero(diff));
      u32 mask = 1u << bit;
      u8 released = (k->sent[word] & mask) ? 0x80 : 0x00;
      // The keyboard holds a change back until the receiver has room for it.
      if (mfp_receive(k->mfp, u8(word * 32 + bit) | released)) k->sent[word] ^= mask;
      return;
    }
    // All sent: the host's next change, one at a time, so that changes arrive in their order.
    const i32 next = k->feed ? k->feed(k->feed_user) : -1;
    if (next < 0) break;
    set_host_key(k, u8(next));
  }
  sched_set_event(k->sched, k->step_event, SCHED_NEVER);
}

void keyboard_state(Keyboard* k, StateStream* stream, bool saving) {
  // Version 1 did not keep it: the keys it held are then taken as up.
  state_fields(stream, saving, fourcc("XKEY"), {field("SENT", k->sent, 2)});
  if (saving) return;
  // What the host holds now is told from here on.
  if (std::memcmp(k->host, k->sent, sizeof k->sent) != 0) keyboard_arm(k);
}
