/*
 * Derives a host slot from the native codes of a key event.
 */
#include "key_slots.h"

#include "host/keyboard.h"

u32 key_event_slot(const QKeyEvent* e) {
#ifdef Q_OS_WIN
  return (e->nativeVirtualKey() & 0xFF) | (e->nativeScanCode() & KEY_EXTENDED);
#else
  const u32 code = e->nativeScanCode();
  // X11 key codes lie 8 above the kernel's; lower ones give 0.
  return code >= 8 ? key_slot_of_scancode(code - 8) : 0;
#endif
}
