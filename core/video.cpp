/*
 * Carries out byte accesses to graphic and text video memory, the palette and the video control
 * registers, works out the sprite offsets, and saves or loads the whole record. Memory images hold
 * host-order words, so the byte at an emulated address sits at that index with its lowest bit
 * flipped. CRTC register R20 decides how a graphic address maps to memory, and R21 how a text
 * write spreads over planes. Writes don't draw: they mark the picture, the text rows or the text
 * palette as changed.
 */
#include "video.h"

#include <cstring>

#include "machine.h"
#include "render.h"
#include "state.h"

namespace {

// CRTC register n takes bytes 2n and 2n + 1, high byte first, so R20 lies at 0x28 and 0x29.
constexpr u32 R20_HIGH = 0x28;
constexpr u32 R20_LOW = 0x29;

VideoState* video_of(void* machine) { return static_cast<Machine*>(machine)->video; }

// The emulated big-endian word at an even offset of a memory image stored as host words.
u16 image_word(const u8* image, u32 offset) {
  // memcpy makes the read valid at any alignment of the byte array.
  u16 w;
  std::memcpy(&w, image + offset, 2);
  return w;
}

// Where a graphic VRAM window byte lives: a nibble, a byte or a whole word of one gvram word.
struct GvramCell {
  u16* word;
  u32 shift;
  u32 mask;
};

// Null word when the offset has no function in the current access mode.
GvramCell gvram_cell(VideoState* v, u32 address) {
  u32 off = address & 0x1FFFFF;
  u32 a = v->crtc_regs[R20_HIGH];
  // Bit 2 is left out of the mask because it only matters in case 0, where it chooses between four
  // pages and one large plane.
  switch (a & 0x0B) {
    case 0: {
      // A nibble is reached through the odd byte of each emulated word; the even byte has no
      // function.
      if (!(off & 1)) return {};
      if (!(a & 0x04)) {
        // Each 512 KB page is one nibble of the same words: offset 0x80003 is page 1, word 1, bits
        // 4 to 7.
        u32 page = off >> 19;
        return {v->gvram + ((off & 0x7FFFE) >> 1), 4 * page, 0x0F};
      }
      u32 x = (off >> 1) & 0x3FF;
      u32 y = off >> 11;
      // The 1024 by 1024 plane is four 512 by 512 quarters, one nibble each: x 600, y 700 is
      // quarter 3, so bits 12 to 15 of the word at column 88, row 188.
      u32 quarter = (x >= 512 ? 1 : 0) + (y >= 512 ? 2 : 0);
      return {v->gvram + (y & 511) * 512 + (x & 511), 4 * quarter, 0x0F};
    }
    case 1:
    case 2:
      if (!(off & 1) || off >= 0x100000) return {};
      return {v->gvram + ((off & 0x7FFFE) >> 1), 8 * ((off >> 19) & 1), 0xFF};
    default:
      if (off >= 0x80000) return {};
      // The even address is the high byte of the big-endian word, hence the shift of 8.
      return {v->gvram + (off >> 1), (off & 1) ? 0u : 8u, 0xFF};
  }
}

// One bit a row, 32 to a word: row 70 is bit 6 of word 2.
void mark_text_row(VideoState* v, u32 row) { v->text_row_dirty[row >> 5] |= 1u << (row & 31); }

}  // namespace

VideoState* video_create() {
  VideoState* v = zalloc<VideoState>();
  if (!v) return nullptr;
  video_select_mixer(v);
  video_mark_picture(v);
  return v;
}

void video_destroy(VideoState* video) { zfree(video); }

u8 gvram_read(void* machine, u32 address) {
  GvramCell c = gvram_cell(video_of(machine), address);
  return c.word ? u8((*c.word >> c.shift) & c.mask) : 0;
}

void gvram_write(void* machine, u32 address, u8 value) {
  GvramCell c = gvram_cell(video_of(machine), address);
  // An offset without a function changes nothing, so the picture is not marked either.
  if (!c.word) return;
  *c.word = u16((*c.word & ~(c.mask << c.shift)) | ((value & c.mask) << c.shift));
  video_mark_picture(video_of(machine));
}

void tvram_write(void* machine, u32 address, u8 value) {
  VideoState* v = video_of(machine);
  u32 r21 = crtc_reg(v, 21);
  // Set mask bits protect the old bits, and only while R21 bit 9 enables the mask.
  u8 keep = (r21 & 0x200) ? v->crtc_regs[(address & 1) ? 0x2F : 0x2E] : 0;
  // With old 0x35, keep 0x0F and value 0xAA the result is 0xA5.
  auto merge = [&](u8 old) { return u8((old & keep) | (value & ~keep)); };
  // R21 bit 8 writes the byte to each plane that bits 4 to 7 select, at the same offset within its
  // 128 KB.
  if (r21 & 0x100) {
    u32 o = address & 0x1FFFF;
    bool changed = false;
    for (u32 k = 0; k < 4; ++k) {
      if (!(r21 & (0x10u << k))) continue;
      u8& byte = v->tvram[(k * 0x20000 + o) ^ 1];
      u8 now = merge(byte);
      if (now != byte) {
        byte = now;
        changed = true;
      }
    }
    // A write that alters no byte leaves the row and the picture unmarked.
    if (!changed) return;
  } else {
    u8& byte = v->tvram[(address & 0x7FFFF) ^ 1];
    u8 now = merge(byte);
    if (now == byte) return;
    byte = now;
  }
  // A row is 128 bytes, and the mask drops the plane: address 0x20105 in plane 1 marks row 2.
  mark_text_row(v, (address >> 7) & 0x3FF);
  video_mark_picture(v);
}

u8 vc_read(void* machine, u32 address) {
  VideoState* v = video_of(machine);
  u32 o = address & 0xFFF;
  if (o < 0x400) return reinterpret_cast<const u8*>(v->palette)[o ^ 1];
  // Address bits 1 to 7 are ignored, so each register repeats through its 256 bytes.
  switch (o & 0x701) {
    case 0x400: return u8(v->vc_r0 >> 8);
    case 0x401: return u8(v->vc_r0);
    case 0x500: return u8(v->vc_r1 >> 8);
    case 0x501: return u8(v->vc_r1);
    case 0x600: return u8(v->vc_r2 >> 8);
    case 0x601: return u8(v->vc_r2);
    default: return 0;
  }
}

void vc_write(void* machine, u32 address, u8 value) {
  VideoState* v = video_of(machine);
  video_mark_picture(v);
  u32 o = address & 0xFFF;
  if (o < 0x400) {
    reinterpret_cast<u8*>(v->palette)[o ^ 1] = value;
    // These bytes are palette words 256 to 271.
    if ((o ^ 1) >= 0x200 && (o ^ 1) < 0x220) v->text_palette_dirty = 1;
    return;
  }
  auto set_low = [&](u16& r) { r = u16((r & 0xFF00) | value); };
  // The priorities and special modes live in the high bytes of R1 and R2; the mixer follows them.
  auto set_high = [&](u16& r, bool selects_mixer) {
    u16 now = u16((r & 0x00FF) | value << 8);
    bool changed = now != r;
    // Stored first, because video_select_mixer is handed only the record and has to find the new
    // value there.
    r = now;
    if (selects_mixer && changed) video_select_mixer(v);
  };
  switch (o & 0x701) {
    case 0x400: set_high(v->vc_r0, false); break;
    case 0x401: set_low(v->vc_r0); break;
    case 0x500: set_high(v->vc_r1, true); break;
    case 0x501: set_low(v->vc_r1); break;
    case 0x600: set_high(v->vc_r2, true); break;
    case 0x601: set_low(v->vc_r2); break;
  }
}

void sprite_write_hook(void* machine, u32 address, u8) {
  video_mark_picture(static_cast<Machine*>(machine)->video);
  u32 a = address & 0xFFFF;
  // The offsets use only bits from the low bytes of their registers, so even addresses need no
  // update. The byte must already be in sprite_mem when this runs, as the offsets are read from
  // there.
  if ((a & 1) && a >= 0x080B && a <= 0x0811) sprite_update_offsets(static_cast<Machine*>(machine));
}

// The result also depends on CRTC registers 2, 6 and 20, so a change to those calls for this as
// well.
void sprite_update_offsets(Machine* machine) {
  VideoState* v = machine->video;
  i32 hdp = image_word(v->sprite_mem, 0x080C) & 0x3F;
  i32 vdp = image_word(v->sprite_mem, 0x080E) & 0xFF;
  u32 res = image_word(v->sprite_mem, 0x0810);
  u32 r20 = v->crtc_regs[R20_LOW];
  v->sprite_x_offset = (hdp - i32(crtc_reg(v, 2))) * 8 - 32;
  // Made even, so halving is exact: a difference of 5 becomes 4, then 2 or 8 if the modes
  // disagree.
  i32 y = (vdp - i32(crtc_reg(v, 6))) & ~1;
  // Rasters to sprite lines when the sprites' line mode and the screen's scan rate disagree.
  if (((res >> 2) & 1) != ((r20 >> 4) & 1)) y = (r20 & 0x10) ? y >> 1 : y * 2;
  v->sprite_y_offset = y;
}

void video_state(VideoState* v, StateStream* stream, bool saving) {
  // Version 1 kept the record as it lay in memory, the host's largest picture included.
  static const StateRecord records[] = {
      {fourcc("VIDS"),
       {piece("TVRM", sizeof v->tvram), piece("GVRM", sizeof v->gvram), piece("SPRM", sizeof v->sprite_mem),
        piece("PALT", sizeof v->palette), piece("VCR0", 2), piece("VCR1", 2), piece("VCR2", 2),
        piece("CRTR", sizeof v->crtc_regs), gap(2), gap(4), gap(4), piece("DSPW", 4), piece("DSPH", 4),
        piece("SPRX", 4), piece("SPRY", 4), piece("CNTR", 4), piece("MIXM", 4), piece("PRIR", 4), piece("FRNT", 4),
        piece("GRUL", 4), piece("SPIX", 4), piece("TXRW", sizeof v->text_rows), piece("TXRD", sizeof v->text_row_dirty),
        piece("TXPD", 4), piece("TXCL", sizeof v->text_colours)}},
  };
  // VSCR is in no record, so even a version 1 file must have it as its own chunk; PICW falls back
  // to PICTURE_WRITTEN for files before version 3. The renderer must be attached by now, since its
  // picture is read or written in place.
  state_fields(stream, saving, fourcc("VDEO"),
               {field("TVRM", v->tvram), field("GVRM", v->gvram), field("SPRM", v->sprite_mem),
                field("PALT", v->palette), field("VCR0", v->vc_r0), field("VCR1", v->vc_r1), field("VCR2", v->vc_r2),
                field("CRTR", v->crtc_regs), field("DSPW", v->disp_width), field("DSPH", v->disp_height),
                field("SPRX", v->sprite_x_offset), field("SPRY", v->sprite_y_offset), field("CNTR", v->contrast),
                field("MIXM", v->mixer_mode), field("PRIR", v->priority_row), field("FRNT", v->front_tag),
                field("GRUL", v->graphics_rule), field("SPIX", v->special_by_index), field("TXRW", v->text_rows),
                field("TXRD", v->text_row_dirty), field("TXPD", v->text_palette_dirty),
                field("TXCL", v->text_colours), field("PICW", v->picture_written, 3, PICTURE_WRITTEN),
                field_bytes(fourcc("VSCR"), v->renderer->picture, sizeof v->renderer->picture)},
               records);
  if (saving) return;
  // Holds a loaded contrast to 0 to 15, the range the system port's latch can ask for.
  v->contrast &= 15;
  // Chooses the mixer again from the registers just loaded.
  video_select_mixer(v);
}
