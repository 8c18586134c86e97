#include "crtc.h"

#include "machine.h"

u8 crtc_read(void*, u32) { return 0; }

void crtc_write(void*, u32, u8) {}

void crtc_recompute_timing(Machine*) {}

void crtc_line_event(void*, u32) {}
