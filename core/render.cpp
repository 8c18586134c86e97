#include "render.h"

namespace {

u16 picture[COMPOSED_HEIGHT * COMPOSED_WIDTH];

}  // namespace

void render_line(VideoState*, u32) {}

u16* composed_picture() { return picture; }

u16 half_tone(u16 a, u16 b) { return u16((((a & 0xF7BD) + (b & 0xF7BD)) >> 1) + (a & b & 0x0842)); }
