#pragma once
// The host key slot of a Qt key event.

#include <QKeyEvent>

#include "core/types.h"

// Windows reports the virtual-key code and the extended-key flag; elsewhere the physical key
// (the X11 or Wayland key code) is looked up in the Japanese 106/109-key table.
u32 key_event_slot(const QKeyEvent* event);
