#include "sasi.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "ioc.h"
#include "state.h"

namespace {

// What the status port shows in each phase: bit 4 MSG, 3 C/D, 2 I/O, 1 BSY, 0 REQ.
constexpr u8 PHASE_SIGNALS[SASI_PHASES] = {0x00, 0x02, 0x0B, 0x07, 0x03, 0x0F, 0x1F, 0x07, 0x03};
// Bytes the data port moves in a phase before the controller moves on (0: none counted).
constexpr u32 PHASE_BYTES[SASI_PHASES] = {0, 0, 6, SASI_BLOCK, SASI_BLOCK, 0, 0, 4, 10};

u32 unit_number(const Sasi* s) { return s->target * 2 + s->lun; }

u64 block_offset(u32 block) { return u64(block) * SASI_BLOCK; }

bool image(Sasi* s, u32 operation, u64 offset, u8* buffer, u32 length) {
  return s->image_access && s->image_access(s->image_access_user, operation, unit_number(s), offset, buffer, length);
}

bool has_image(Sasi* s, u32 unit) {
  return s->image_access && s->image_access(s->image_access_user, SASI_IMAGE_CONTAINS, unit, 0, nullptr, 0);
}

bool unit_present(Sasi* s) { return has_image(s, unit_number(s)); }

// A target answers its selection when either of its units has an image.
bool target_present(Sasi* s) {
  return s->target != SASI_NO_TARGET && (has_image(s, s->target * 2) || has_image(s, s->target * 2 + 1));
}

// The count of the phase before is done with; outside the phases that count bytes it stays 0.
void enter_status(Sasi* s) {
  s->phase = SASI_STATUS;
  s->byte_index = 0;
  ioc_request(s->ioc, IOC_HDD);
}

// Whether the block at block_address lies wholly inside the unit's image.
u32 block_status(Sasi* s) {
  if (!unit_present(s)) return SASI_NOT_PRESENT;
  if (!image(s, SASI_IMAGE_CONTAINS, block_offset(s->block_address) + SASI_BLOCK - 1, nullptr, 0))
    return SASI_ILLEGAL_ADDRESS;
  return SASI_GOOD;
}

// The data phase for the block at block_address, a read bringing it into the buffer first. A block
// outside the image, or one the host cannot read, ends the command in the status phase instead,
// so no byte of an earlier block is ever handed out.
void begin_block(Sasi* s) {
  s->byte_index = 0;
  s->status_code = block_status(s);
  if (s->status_code == SASI_GOOD && s->phase == SASI_DATA_IN &&
      !image(s, SASI_IMAGE_READ, block_offset(s->block_address), s->buffer, SASI_BLOCK))
    s->status_code = SASI_ACCESS_FAILED;
  if (s->status_code != SASI_GOOD) enter_status(s);
}

void fail(Sasi* s) {
  s->status_code = SASI_ACCESS_FAILED;
  enter_status(s);
}

// A whole block went through the buffer: the status phase after the last, else the next block.
// A count of 0 wraps and so runs on until the image ends.
void next_block(Sasi* s) {
  if (--s->blocks_left == 0) return enter_status(s);
  ++s->block_address;
  begin_block(s);
}

void start_transfer(Sasi* s, u32 phase) {
  const u8* c = s->command;
  s->block_address = u32(c[1] & 0x1F) << 16 | u32(c[2]) << 8 | c[3];
  s->blocks_left = c[4];
  s->phase = phase;
  begin_block(s);
}

void execute(Sasi* s) {
  const u8* c = s->command;
  const u32 previous_status = s->status_code;
  s->lun = c[1] >> 5 & 1;
  s->status_code = SASI_GOOD;
  switch (c[0]) {
    case SASI_TEST_UNIT_READY:
    case SASI_SEEK:
      if (!unit_present(s)) s->status_code = SASI_NOT_PRESENT;
      return enter_status(s);
    case SASI_REZERO_UNIT:
      if (unit_present(s)) s->block_address = 0;
      else s->status_code = SASI_NOT_PRESENT;
      return enter_status(s);
    case SASI_REQUEST_SENSE:
      // The sense is the outcome of the command before this one.
      s->sense[0] = u8(previous_status);
      s->sense[1] = u8(s->lun << 5 | (s->block_address >> 16 & 0x1F));
      s->sense[2] = u8(s->block_address >> 8);
      s->sense[3] = u8(s->block_address);
      s->byte_index = 0;
      s->phase = SASI_SENSE_IN;
      return;
    case SASI_READ: return start_transfer(s, SASI_DATA_IN);
    case SASI_WRITE: return start_transfer(s, SASI_DATA_OUT);
    case SASI_SET_DRIVE_PARAMETERS:
      if (!unit_present(s)) s->status_code = SASI_NOT_PRESENT;
      s->byte_index = 0;
      s->phase = SASI_PARAMETER_OUT;
      return;
    default:  // FORMAT UNIT leaves the image as it is; unknown commands end at once too.
      return enter_status(s);
  }
}

// The byte the data register shows, before the read that takes it.
u8 data_shown(const Sasi* s) {
  switch (s->phase) {
    case SASI_DATA_IN: return s->buffer[s->byte_index];
    case SASI_STATUS: return s->status_code != SASI_GOOD ? 0x02 : 0x00;  // check condition or good
    case SASI_MESSAGE: return 0x00;                                       // command complete
    case SASI_SENSE_IN: return s->sense[s->byte_index];
    default: return 0xFF;
  }
}

u8 data_read(Sasi* s) {
  const u8 v = data_shown(s);
  switch (s->phase) {
    case SASI_DATA_IN:
      if (++s->byte_index == SASI_BLOCK) next_block(s);
      break;
    case SASI_STATUS: s->phase = SASI_MESSAGE; break;
    case SASI_MESSAGE: s->phase = SASI_BUS_FREE; break;
    case SASI_SENSE_IN:
      if (++s->byte_index == PHASE_BYTES[SASI_SENSE_IN]) enter_status(s);
      break;
    default: break;
  }
  return v;
}

void data_write(Sasi* s, u8 value) {
  switch (s->phase) {
    case SASI_COMMAND:
      s->command[s->byte_index++] = value;
      if (s->byte_index == PHASE_BYTES[SASI_COMMAND]) execute(s);
      break;
    case SASI_DATA_OUT:
      s->buffer[s->byte_index++] = value;
      if (s->byte_index < SASI_BLOCK) break;
      if (image(s, SASI_IMAGE_WRITE, block_offset(s->block_address), s->buffer, SASI_BLOCK))
        next_block(s);
      else
        fail(s);
      break;
    case SASI_PARAMETER_OUT:
      if (++s->byte_index == PHASE_BYTES[SASI_PARAMETER_OUT]) enter_status(s);
      break;
  }
}

// A target without an image never raises BSY: the bus stays free and the selection times out.
void select(Sasi* s, u8 value) {
  if (s->phase != SASI_BUS_FREE) return;
  s->target = value ? u32(std::countr_zero(value)) : SASI_NO_TARGET;
  s->byte_index = 0;
  if (target_present(s)) s->phase = SASI_SELECTION;
}

void note_activity(Sasi* s) { s->activity = s->phase != SASI_BUS_FREE ? 2 : 1; }

}  // namespace

Sasi* sasi_create(Ioc* ioc) {
  auto* s = zalloc<Sasi>();
  if (s) s->ioc = ioc;
  return s;
}

void sasi_destroy(Sasi* sasi) { zfree(sasi); }

void sasi_reset(Sasi* s) {
  s->phase = SASI_BUS_FREE;
  s->target = 0;
  s->lun = 0;
  s->block_address = 0;
  s->blocks_left = 0;
  s->status_code = SASI_GOOD;
  s->byte_index = 0;
}

u8 sasi_read(void* user, u32 address) {
  auto* s = static_cast<Sasi*>(user);
  if (!(address & 1)) return 0xFF;
  const u8 value = (address & 7) == 1 ? data_read(s) : sasi_peek(s, address);
  note_activity(s);
  return value;
}

u8 sasi_peek(void* user, u32 address) {
  const auto* s = static_cast<const Sasi*>(user);
  if (!(address & 1)) return 0xFF;
  switch (address & 7) {
    case 1: return data_shown(s);
    case 3: return PHASE_SIGNALS[s->phase];
    default: return 0xFF;
  }
}

void sasi_write(void* user, u32 address, u8 value) {
  auto* s = static_cast<Sasi*>(user);
  if (!(address & 1)) return;
  switch (address & 7) {
    case 1: data_write(s, value); break;
    case 3:
      if (s->phase == SASI_SELECTION) s->phase = SASI_COMMAND;
      break;
    case 5: sasi_reset(s); break;
    case 7: select(s, value); break;
  }
  note_activity(s);
}

int sasi_dma_request(void* user, u32) {
  const u32 phase = static_cast<const Sasi*>(user)->phase;
  return phase == SASI_DATA_IN || phase == SASI_DATA_OUT || phase == SASI_SENSE_IN;
}

namespace {

// Version 1 kept the record from `phase` on as it lay in memory.
const StateRecord RECORDS1[] = {
    {fourcc("INFO"),
     {piece("PHAS", 4), piece("TRGT", 4), piece("LUNN", 4), piece("BLKA", 4), piece("BLKL", 4), piece("STCD", 4),
      piece("BIDX", 4), piece("CMDB", 6), gap(2), piece("SENS", 4), piece("BUFF", SASI_BLOCK), piece("ACTV", 4),
      gap(4)}},
};

}  // namespace

void sasi_state(Sasi* s, StateStream* stream, bool saving) {
  state_fields(stream, saving, fourcc("XSAS"),
               {field("PHAS", s->phase), field("TRGT", s->target), field("LUNN", s->lun),
                field("BLKA", s->block_address), field("BLKL", s->blocks_left), field("STCD", s->status_code),
                field("BIDX", s->byte_index), field("CMDB", s->command), field("SENS", s->sense),
                field("BUFF", s->buffer), field("ACTV", s->activity)},
               RECORDS1);
  if (saving) return;
  // Only values the ports could have produced; the byte index stays inside its phase's buffer.
  if (s->phase >= SASI_PHASES) s->phase = SASI_BUS_FREE;
  if (s->target > 7) s->target = SASI_NO_TARGET;
  s->lun &= 1;
  if (s->status_code != SASI_ACCESS_FAILED && s->status_code != SASI_NOT_PRESENT &&
      s->status_code != SASI_ILLEGAL_ADDRESS)
    s->status_code = SASI_GOOD;
  if (s->byte_index >= std::max(PHASE_BYTES[s->phase], 1u)) s->byte_index = 0;
  if (s->activity > 2) note_activity(s);
}
