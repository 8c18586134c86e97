#include "fdc.h"

#include <algorithm>
#include <array>

#include "fdd.h"
#include "ioc.h"
#include "state.h"

namespace {

struct CommandShape {
  u8 params;
  u8 results;
};

// Index = command byte & 0x1F; codes without a command take no parameters and give no results,
// except 0x14, which answers one byte: whatever result byte 0 still holds.
constexpr std::array<CommandShape, 32> COMMANDS = [] {
  std::array<CommandShape, 32> t{};
  t[FDC_READ_DIAGNOSTIC] = {8, 7};
  t[FDC_SPECIFY] = {2, 0};
  t[FDC_SENSE_DEVICE_STATUS] = {1, 1};
  t[FDC_WRITE_DATA] = {8, 7};
  t[FDC_READ_DATA] = {8, 7};
  t[FDC_RECALIBRATE] = {1, 0};
  t[FDC_SENSE_INTERRUPT_STATUS] = {0, 2};
  t[FDC_WRITE_DELETED_DATA] = {8, 7};
  t[FDC_READ_ID] = {1, 7};
  t[FDC_READ_DELETED_DATA] = {8, 7};
  t[FDC_WRITE_ID] = {5, 7};
  t[FDC_SEEK] = {2, 0};
  t[FDC_SCAN_EQUAL] = {8, 7};
  t[0x14] = {0, 1};
  t[FDC_SCAN_LOW_OR_EQUAL] = {8, 7};
  t[FDC_SCAN_HIGH_OR_EQUAL] = {8, 7};
  return t;
}();

// Command byte positions: the drive/head byte, then the sector ID and the transfer limits.
constexpr u32 DRIVE_HEAD = 1;
constexpr u32 ID_C = 2;
constexpr u32 ID_H = 3;
constexpr u32 ID_R = 4;
constexpr u32 ID_N = 5;
constexpr u32 EOT = 6;
constexpr u32 DTL = 8;
constexpr u32 NCN = 2;
constexpr u32 WRITE_ID_SC = 3;
constexpr u32 WRITE_ID_FILL = 5;
constexpr u32 SPECIFY_HLT_ND = 2;
constexpr u8 NON_DMA = 0x01;
constexpr u8 HEAD_BIT = 0x04;
constexpr u8 UNIT_BITS = 0x03;
// The command byte's MT bit: a read or write that reaches EOT on head 0 goes on with head 1.
constexpr u8 MULTI_TRACK = 0x80;
constexpr u32 INTERRUPT_CODE_ONLY = 0x80;
constexpr u32 SENSE_RESULTS_INVALID = 1;

// Every buffer and byte-array access is masked, so no index, even one from a damaged state file,
// leaves the record.
constexpr u32 BUFFER_MASK = FDC_BUFFER_SIZE - 1;

bool is_scan(u32 command) {
  return command == FDC_SCAN_EQUAL || command == FDC_SCAN_LOW_OR_EQUAL || command == FDC_SCAN_HIGH_OR_EQUAL;
}

bool is_data_write(u32 command) { return command == FDC_WRITE_DATA || command == FDC_WRITE_DELETED_DATA; }

u8* cmd(Fdc* f) { return f->command_bytes; }

bool usable(const Fdc* f) { return fdd_has_disk(f->drives, f->selected_drive); }

bool write_protected(const Fdc* f) { return fdd_write_protected(f->drives, f->selected_drive); }

bool selected_drive_exists(const Fdc* f) { return f->selected_drive == 0 || f->selected_drive == 1; }

u32& unit_cylinder(Fdc* f) { return f->drive_cylinder[cmd(f)[DRIVE_HEAD] & UNIT_BITS]; }

u32 track_of(Fdc* f) { return 2 * unit_cylinder(f) + ((cmd(f)[DRIVE_HEAD] & HEAD_BIT) ? 1 : 0); }

// A drive without a disk makes the command end as not ready, unless CT2 forces ready.
bool not_ready(Fdc* f) {
  if (usable(f) || f->force_ready) return false;
  f->st0 |= FDC_ST0_ABNORMAL | FDC_ST0_NOT_READY;
  return true;
}

// Sectors above N = 8 would not fit one buffer half; their transfers stop at its end.
u32 sector_length(Fdc* f) {
  u32 n = cmd(f)[ID_N];
  if (n == 0) return cmd(f)[DTL];
  return n > 8 ? FDC_HALF : 128u << n;
}

void set_interrupt(Fdc* f, bool active) {
  f->interrupt = active;
  ioc_set_line(f->ioc, IOC_FDC, active);
}

void raise_interrupt(Fdc* f) { set_interrupt(f, true); }

// Where a transfer goes after the sector in progress.
enum class Next { SAME_TRACK, OTHER_HEAD, END_OF_TRACK };

// The ID that follows the current sector: the next R on this track, R 1 on head 1 when a
// multi-track command finished head 0, else R 1 of the next cylinder (with the head flipped when
// a multi-track command finished head 1).
Next next_id(Fdc* f, u8* id) {
  const u8* c = cmd(f);
  bool multi_track = c[0] & MULTI_TRACK;
  bool head1 = c[DRIVE_HEAD] & HEAD_BIT;
  std::copy(c + ID_C, c + ID_N + 1, id);
  if (c[ID_R] != c[EOT]) {
    id[2] = u8(c[ID_R] + 1);
    return Next::SAME_TRACK;
  }
  id[2] = 1;
  if (multi_track && !head1 && c[ID_H] == 0) {
    id[1] = 1;
    return Next::OTHER_HEAD;
  }
  id[0] = u8(c[ID_C] + 1);
  if (multi_track && head1) id[1] = u8(c[ID_H] ^ 1);
  return Next::END_OF_TRACK;
}

// The result phase: the status registers and the sector ID the command stopped at.
void finish_at(Fdc* f, const u8* id) {
  std::copy(id, id + 4, f->result_bytes + 3);
  f->result_bytes[0] = u8(f->st0);
  f->result_bytes[1] = u8(f->st1);
  f->result_bytes[2] = u8(f->st2);
  f->data_count = 0;
  f->processor_writes = 0;
  f->read_index = 0;
  f->write_index = 0;
  raise_interrupt(f);
}

void finish(Fdc* f) { finish_at(f, cmd(f) + ID_C); }

void fail_no_data(Fdc* f) {
  f->st0 |= FDC_ST0_ABNORMAL;
  f->st1 |= FDC_ST1_NO_DATA;
  finish(f);
}

void execute(Fdc* f);

void next_sector(Fdc* f) {
  u8* c = cmd(f);
  u8 id[4];
  Next next = next_id(f, id);
  if (next == Next::END_OF_TRACK) return finish_at(f, id);
  if (next == Next::OTHER_HEAD) c[DRIVE_HEAD] |= HEAD_BIT;
  std::copy(id, id + 4, c + ID_C);
  execute(f);
}

// READ DATA, READ DELETED DATA, READ DIAGNOSTIC and the scans: find the sector and begin the
// execution phase.
void read_command(Fdc* f) {
  u8* c = cmd(f);
  bool diagnostic = f->command == FDC_READ_DIAGNOSTIC;
  bool scan = is_scan(f->command);
  f->st0 = c[DRIVE_HEAD] & 7;
  if (not_ready(f)) return finish(f);
  if (!fdd_seek(f->drives, f->selected_drive, track_of(f))) return fail_no_data(f);
  u32 status = fdd_read_sector(f->drives, f->selected_drive, c + ID_C, f->buffer + (scan ? FDC_HALF : 0), diagnostic);
  if (!status) return fail_no_data(f);
  f->data_count = sector_length(f);
  if (scan) f->processor_writes = 1;
  bool deleted = status & FDD_DELETED_MARK;
  if (diagnostic ? deleted : deleted != (f->command == FDC_READ_DELETED_DATA)) f->st2 |= FDC_ST2_CONTROL_MARK;
  const u32 faults = FDD_ID_CRC_ERROR | FDD_DATA_CRC_ERROR | FDD_NO_DATA_MARK | FDD_NOT_FOUND;
  if (!diagnostic && (status & faults)) f->st0 |= FDC_ST0_ABNORMAL;
  if (status & FDD_NOT_FOUND) f->st1 |= FDC_ST1_NO_DATA;
  if (status & (FDD_ID_CRC_ERROR | FDD_DATA_CRC_ERROR)) f->st1 |= FDC_ST1_DATA_ERROR;
  if (status & FDD_DATA_CRC_ERROR) f->st2 |= FDC_ST2_DATA_FIELD_ERROR;
  if (status & FDD_NO_DATA_MARK) f->st2 |= FDC_ST2_MISSING_DATA_MARK;
  if (f->st0 & FDC_ST0_ABNORMAL) finish(f);
}

// The checks before a write: false when the command has already ended.
bool write_allowed(Fdc* f) {
  f->st0 = cmd(f)[DRIVE_HEAD] & 7;
  if (write_protected(f)) {
    f->st0 |= FDC_ST0_ABNORMAL;
    f->st1 |= FDC_ST1_NOT_WRITABLE;
    finish(f);
    return false;
  }
  if (not_ready(f)) {
    finish(f);
    return false;
  }
  return true;
}

void write_command(Fdc* f) {
  if (!write_allowed(f)) return;
  if (!fdd_seek(f->drives, f->selected_drive, track_of(f))) return fail_no_data(f);
  f->data_count = sector_length(f);
  f->processor_writes = 1;
}

void write_id_command(Fdc* f) {
  if (!write_allowed(f)) return;
  f->data_count = 4u * cmd(f)[WRITE_ID_SC];
  f->processor_writes = 1;
}

void read_id_command(Fdc* f) {
  std::fill(f->result_bytes + 3, f->result_bytes + 7, 0);
  f->st0 = cmd(f)[DRIVE_HEAD] & 7;
  if (!not_ready(f)) {
    u32 id = 0;
    if (fdd_seek(f->drives, f->selected_drive, track_of(f)))
      id = fdd_read_id(f->drives, f->selected_drive, f->result_bytes + 3, 0);
    if (id & FDD_DELETED_MARK) f->st2 |= FDC_ST2_CONTROL_MARK;
    if (!id) {
      f->st0 |= FDC_ST0_ABNORMAL;
      f->st1 |= FDC_ST1_NO_DATA;
    }
  }
  f->result_bytes[0] = u8(f->st0);
  f->result_bytes[1] = u8(f->st1);
  f->result_bytes[2] = u8(f->st2);
  raise_interrupt(f);
}

void sense_device_status(Fdc* f) {
  u32 unit = cmd(f)[DRIVE_HEAD] & 7;
  f->st0 = unit;
  u32 st3 = unit;
  if (unit_cylinder(f) == 0) st3 |= FDC_ST3_TRACK0;
  if (usable(f) || f->force_ready) st3 |= FDC_ST3_READY;
  if (write_protected(f)) st3 |= FDC_ST3_WRITE_PROTECTED;
  f->result_bytes[0] = u8(st3);
}

// The end of a seek or recalibrate waits for SENSE INTERRUPT STATUS with the unit's cylinder.
void seek_ended(Fdc* f) {
  f->present_cylinder = unit_cylinder(f);
  f->seek_ended = 1;
  raise_interrupt(f);
}

// Seeks do not wait for a forced ready: they need a disk.
void seek_command(Fdc* f) {
  f->st0 = cmd(f)[DRIVE_HEAD] & UNIT_BITS;
  if (usable(f)) {
    unit_cylinder(f) = cmd(f)[NCN];
    f->st0 |= FDC_ST0_SEEK_END;
  } else {
    f->st0 |= FDC_ST0_ABNORMAL | FDC_ST0_NOT_READY;
  }
  seek_ended(f);
}

void recalibrate_command(Fdc* f) {
  f->st0 = cmd(f)[DRIVE_HEAD] & 7;
  unit_cylinder(f) = 0;
  if (!not_ready(f))
    f->st0 |= selected_drive_exists(f) ? FDC_ST0_SEEK_END : FDC_ST0_ABNORMAL | FDC_ST0_EQUIPMENT_CHECK;
  seek_ended(f);
}

// Without a seek to report the command is invalid: its one result byte is ST0 = 0x80.
void sense_interrupt_status(Fdc* f) {
  if (f->seek_ended) {
    f->result_bytes[0] = u8(f->st0);
    f->result_bytes[1] = u8(f->present_cylinder);
    f->seek_ended = 0;
  } else {
    f->result_bytes[0] = INTERRUPT_CODE_ONLY;
    f->results_left = SENSE_RESULTS_INVALID;
  }
  f->st0 = INTERRUPT_CODE_ONLY;
  set_interrupt(f, false);
}

void execute(Fdc* f) {
  switch (f->command) {
    case FDC_READ_DATA:
    case FDC_READ_DELETED_DATA:
    case FDC_READ_DIAGNOSTIC:
    case FDC_SCAN_EQUAL:
    case FDC_SCAN_LOW_OR_EQUAL:
    case FDC_SCAN_HIGH_OR_EQUAL: read_command(f); break;
    case FDC_WRITE_DATA:
    case FDC_WRITE_DELETED_DATA: write_command(f); break;
    case FDC_WRITE_ID: write_id_command(f); break;
    case FDC_READ_ID: read_id_command(f); break;
    case FDC_SENSE_DEVICE_STATUS: sense_device_status(f); break;
    case FDC_SEEK: seek_command(f); break;
    case FDC_RECALIBRATE: recalibrate_command(f); break;
    case FDC_SENSE_INTERRUPT_STATUS: sense_interrupt_status(f); break;
    case FDC_SPECIFY: f->non_dma = cmd(f)[SPECIFY_HLT_ND] & NON_DMA; break;
    default: break;
  }
}

// Pattern bytes 0xFF match anything.
bool scan_fails(Fdc* f) {
  u32 count = std::min(f->data_count, FDC_HALF);
  for (u32 j = 0; j < count; ++j) {
    u8 pattern = f->buffer[j];
    u8 disk = f->buffer[FDC_HALF + j];
    if (pattern == 0xFF || disk == pattern) continue;
    if (f->command == FDC_SCAN_EQUAL) return true;
    bool disk_lower = disk < pattern;
    return f->command == FDC_SCAN_LOW_OR_EQUAL ? !disk_lower : disk_lower;
  }
  return false;
}

// Marks the selected drive's image as changed; false when it may not be written.
bool prepare_write(Fdc* f) {
  if (!usable(f) || write_protected(f)) return false;
  f->drives->drive[f->selected_drive].modified = 1;
  return true;
}

bool write_sector(Fdc* f) {
  return prepare_write(f) && fdd_write_sector(f->drives, f->selected_drive, cmd(f) + ID_C, f->buffer,
                                              f->command == FDC_WRITE_DELETED_DATA) == FDD_DONE;
}

void complete_write(Fdc* f) {
  switch (f->command) {
    case FDC_WRITE_DATA:
    case FDC_WRITE_DELETED_DATA:
      if (write_sector(f)) return next_sector(f);
      return fail_no_data(f);
    case FDC_WRITE_ID:
      if (!prepare_write(f) ||
          !fdd_format_track(f->drives, f->selected_drive, track_of(f), f->buffer, cmd(f)[WRITE_ID_SC],
                            cmd(f)[WRITE_ID_FILL])) {
        f->st0 |= FDC_ST0_ABNORMAL;
        f->st1 |= FDC_ST1_NO_DATA;
      }
      return finish(f);
    case FDC_SCAN_EQUAL:
    case FDC_SCAN_LOW_OR_EQUAL:
    case FDC_SCAN_HIGH_OR_EQUAL:
      if (!scan_fails(f)) return next_sector(f);
      f->st2 = (f->st2 & ~FDC_ST2_SCAN_HIT) | FDC_ST2_SCAN_NOT_SATISFIED;
      f->st0 |= FDC_ST0_ABNORMAL;
      return finish(f);
    default: return;
  }
}

void write_data(Fdc* f, u8 v) {
  if (f->data_count) {
    f->buffer[f->write_index++ & BUFFER_MASK] = v;
    if (f->write_index >= f->data_count) {
      f->write_index = 0;
      complete_write(f);
    }
    return;
  }
  if (f->params_expected) {
    f->command_bytes[++f->write_index & 15] = v;
    --f->params_expected;
  } else {
    f->write_index = f->read_index = f->results_left = 0;
    f->command = v & 0x1F;
    f->params_expected = COMMANDS[f->command].params;
    f->command_bytes[0] = v;
  }
  if (f->params_expected) return;
  f->write_index = 0;
  f->st1 = 0;
  f->st2 = is_scan(f->command) ? FDC_ST2_SCAN_HIT : 0;
  f->results_left = COMMANDS[f->command & 0x1F].results;
  execute(f);
}

// The byte the data register shows, before the read that takes it.
u8 next_data(const Fdc* f) {
  if (f->data_count) return f->buffer[f->read_index & BUFFER_MASK];
  if (f->results_left) return f->result_bytes[f->read_index & 15];
  return 0;
}

u8 read_data(Fdc* f) {
  const u8 v = next_data(f);
  if (f->data_count) {
    if (++f->read_index >= f->data_count) {
      f->read_index = 0;
      next_sector(f);
    }
  } else if (f->results_left) {
    --f->results_left;
    ++f->read_index;
    // The result phase's interrupt ends with the first result byte read.
    if (f->interrupt && !f->seek_ended) set_interrupt(f, false);
  }
  return v;
}

// During execution the DMA mode shows only CB, so a driver that polls RQM waits for the result
// phase; in non-DMA mode RQM and EXM ask the processor for each byte.
u8 main_status(const Fdc* f) {
  if (f->data_count) {
    if (!f->non_dma) return FDC_CB;
    return u8(FDC_RQM | FDC_EXM | FDC_CB | (f->processor_writes ? 0 : FDC_DIO));
  }
  u8 s = FDC_RQM;
  if (f->results_left && !f->processor_writes) s |= FDC_DIO;
  if (f->params_expected || f->results_left) s |= FDC_CB;
  return s;
}

// Bit n falling for drive n: bit 5 ejects, then bits 6 and 7 latch the eject inhibit of a drive
// with a disk or the blink request of an empty one.
void drive_control(Fdc* f, u8 v) {
  u32 old = f->drive_control;
  f->drive_control = v;
  FloppyDrives* drives = f->drives;
  for (i32 n = 0; n < 2; ++n) {
    if (!(old >> n & 1) || (v >> n & 1)) continue;
    if (v & 0x20) fdd_eject(drives, n);
    if (drives->drive[n].image) drives->eject_inhibit[n] = v >> 6 & 1;
    else drives->blink_request[n] = v >> 7 & 1;
  }
}

u8 drive_status(const Fdc* f) {
  bool ready = (fdd_has_disk(f->drives, 0) && (f->drive_control & 1)) ||
               (fdd_has_disk(f->drives, 1) && (f->drive_control & 2));
  return ready ? 0x80 : 0;
}

// Version 1 kept the record up to the drives' cylinders as it lay in memory, its two link slots
// written as zeros, and the seek's end with the INT line in one chunk.
const StateRecord RECORDS1[] = {
    {fourcc("STRC"),
     {gap(8), gap(8), piece("CMND", 4), piece("PCYL", 4), piece("STS0", 4), piece("STS1", 4), piece("STS2", 4),
      piece("PEXP", 4), piece("RLFT", 4), piece("WIDX", 4), piece("RIDX", 4), piece("CBYT", 16), piece("RBYT", 16),
      piece("DCNT", 4), piece("PWRT", 4), piece("BUFF", FDC_BUFFER_SIZE), piece("DCTL", 4), piece("SDRV", 4),
      piece("FRDY", 4)}},
    {fourcc("SINT"), {piece("SINT", 4), piece("INTR", 4)}},
};

void transfer(Fdc* f, StateStream* stream, bool saving) {
  state_fields(stream, saving, fourcc("XFDC"),
               {field("CMND", f->command), field("PCYL", f->present_cylinder), field("STS0", f->st0),
                field("STS1", f->st1), field("STS2", f->st2), field("PEXP", f->params_expected),
                field("RLFT", f->results_left), field("WIDX", f->write_index), field("RIDX", f->read_index),
                field("CBYT", f->command_bytes), field("RBYT", f->result_bytes), field("DCNT", f->data_count),
                field("PWRT", f->processor_writes), field("BUFF", f->buffer), field("DCTL", f->drive_control),
                field("SDRV", f->selected_drive), field("FRDY", f->force_ready), field("PCNS", f->drive_cylinder),
                field("SINT", f->seek_ended), field("INTR", f->interrupt),
                 field("NDMA", f->non_dma, 2)},
               RECORDS1);
  if (saving) return;
  for (u32& c : f->drive_cylinder) c &= 0xFF;
  f->seek_ended &= 1;
  f->interrupt &= 1;
  f->non_dma &= 1;
  if (f->selected_drive >= 0) f->selected_drive &= 3;
  else f->selected_drive = -1;
  f->drive_control &= 0xFF;
  f->force_ready &= 1;
}

}  // namespace

Fdc* fdc_create(Ioc* ioc, FloppyDrives* drives) {
  auto* f = zalloc<Fdc>();
  if (!f) return nullptr;
  f->ioc = ioc;
  f->drives = drives;
  f->selected_drive = -1;
  return f;
}

void fdc_destroy(Fdc* fdc) { zfree(fdc); }

void fdc_reset(Fdc* f) {
  f->command = 0;
  f->params_expected = 0;
  f->results_left = 0;
  f->data_count = 0;
  f->processor_writes = 0;
  f->drive_control = 0;
  f->force_ready = 0;
  f->selected_drive = -1;
  f->seek_ended = 0;
  f->non_dma = 0;
  set_interrupt(f, false);
}

u8 fdc_read(void* user, u32 address) {
  auto* f = static_cast<Fdc*>(user);
  if ((address & 7) == 3) return read_data(f);
  return fdc_peek(f, address);
}

u8 fdc_peek(void* user, u32 address) {
  const auto* f = static_cast<const Fdc*>(user);
  switch (address & 7) {
    case 1: return main_status(f);
    case 3: return next_data(f);
    case 5: return drive_status(f);
    default: return 0;
  }
}

void fdc_write(void* user, u32 address, u8 v) {
  auto* f = static_cast<Fdc*>(user);
  switch (address & 7) {
    case 3: write_data(f, v); break;
    case 5: drive_control(f, v); break;
    case 7: f->selected_drive = (v & 0x80) ? v & 3 : -1; break;
    default: break;
  }
}

// In non-DMA mode the request line stays low: the bytes go by the processor.
int fdc_dma_request(void* user, u32) {
  const auto* f = static_cast<const Fdc*>(user);
  return f->data_count != 0 && !f->non_dma;
}

void fdc_terminal_count(void* user, u32) {
  auto* f = static_cast<Fdc*>(user);
  if (!f->data_count) return;
  u32 done = f->processor_writes ? f->write_index : f->read_index;
  if (!done) return finish(f);
  // A sector already begun is completed first: a write fills it out with zeros. A scan or format
  // cut short just ends.
  if (f->processor_writes) {
    if (!is_data_write(f->command)) return finish(f);
    std::fill(f->buffer + std::min(done, FDC_HALF), f->buffer + std::min(f->data_count, FDC_HALF), 0);
    if (!write_sector(f)) return fail_no_data(f);
  }
  u8 id[4];
  next_id(f, id);
  finish_at(f, id);
}

void fdc_save(Fdc* fdc, StateStream* stream) { transfer(fdc, stream, true); }

void fdc_load(Fdc* fdc, StateStream* stream) { transfer(fdc, stream, false); }
