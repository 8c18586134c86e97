/*
 * Turns a machine into one block of bytes and back, and carries that block to and from files.
 * Saving puts the header chunks first and the machine's after them, then compresses the block and
 * replaces the file. Loading expands the file, checks identity, wholeness and version in that
 * order, lets the machine load, and hands the disk paths out last. Failures travel up as
 * StateOutcome values, which the core_ functions turn into an error box; those functions also name
 * the slots and keep a slot's picture in step with its state.
 */
#include "save_state.h"

#include <cstdio>
#include <cstring>

#include "core.h"
#include "core/machine.h"
#include "core/state.h"
#include "file_access.h"
#include "host_platform.h"
#include "paths.h"
#include "settings.h"
#include "state_compression.h"
#include "state_slots.h"

namespace fs = std::filesystem;

namespace {

// The terminating zero belongs to the identity: sizeof counts it, so 19 bytes are written and the
// same 19 compared.
constexpr char STATE_ID[] = "PELKORA_STATE_DATA";
constexpr u32 WINM = fourcc("WINM");
constexpr u32 PATH_FIELDS[2] = {fourcc("IMG0"), fourcc("IMG1")};
constexpr u32 NATIVE_PATH_FIELDS[2] = {fourcc("PTH0"), fourcc("PTH1")};

using PathUnits = char16_t[STATE_PATH_UNITS];
using NativePath = u8[STATE_NATIVE_PATH_BYTES];
using NativeUnit = fs::path::value_type;

// Where a state's disks go back to, named whole: relative to this folder means nothing elsewhere.
fs::path whole_path(const fs::path& path) {
  // An empty path stays empty instead of being resolved against the current folder, and a path
  // that cannot be made absolute is kept as given.
  std::error_code ec;
  const fs::path whole = path.empty() ? path : fs::absolute(path, ec);
  return ec ? path : whole;
}

// The path's own units as bytes, with room for a terminating zero unit; false when it is longer.
bool native_path(const fs::path& path, NativePath& out) {
  // The whole array goes into the file, so the bytes behind the path must be set too; these zeros
  // also serve as the terminator.
  std::memset(out, 0, sizeof out);
  const fs::path::string_type& units = path.native();
  const size_t bytes = units.size() * sizeof(NativeUnit);
  // With one-byte units 4095 bytes still fit; with two-byte units 2047 units do, as 4094 + 2 is
  // exactly 4096.
  if (bytes + sizeof(NativeUnit) > sizeof out) return false;
  std::memcpy(out, units.data(), bytes);
  return true;
}

fs::path native_units_path(const NativePath& bytes) {
  // The bytes are copied into a string of units, which is aligned for them. The string also keeps
  // a zero of its own behind its last unit, so the length search below ends even when the file's
  // bytes hold none.
  fs::path::string_type units(STATE_NATIVE_PATH_BYTES / sizeof(NativeUnit), NativeUnit(0));
  std::memcpy(units.data(), bytes, units.size() * sizeof(NativeUnit));
  units.resize(std::char_traits<NativeUnit>::length(units.c_str()));
  return fs::path(units);
}

// The path's units, cut to fit with the terminator kept; every unit after it is zero.
void path_units(const fs::path& path, PathUnits& out) {
  std::memset(out, 0, sizeof out);
  std::u16string units;
  try {
    // The conversion throws for a name it cannot express in UTF-16. The units then stay all zero,
    // which units_path reads as an empty path, and the native bytes carry the name.
    units = path.u16string();
  } catch (const std::exception&) {
    return;
  }
  // A path of 300 units keeps its first 259, with the zero at index 259.
  const size_t n = std::min(units.size(), size_t(STATE_PATH_UNITS - 1));
  std::memcpy(out, units.data(), n * sizeof(char16_t));
}

fs::path units_path(const PathUnits& units) {
  size_t n = 0;
  while (n < STATE_PATH_UNITS && units[n]) ++n;
  // A path of exactly 259 units looks the same as one that was cut, so it is refused as well; the
  // longest one taken has 258.
  if (n >= STATE_PATH_UNITS - 1) return {};
  try {
    return fs::path(std::u16string(units, n));
  } catch (const std::exception&) {
    return {};
  }
}

// A state file begins with the chunk of its identity; a file that does not is none, whatever
// else it holds.
bool starts_as_state(const std::vector<u8>& bytes) {
  const auto be32 = [&bytes](size_t at) {
    return u32(bytes[at]) << 24 | u32(bytes[at + 1]) << 16 | u32(bytes[at + 2]) << 8 | bytes[at + 3];
  };
  // The size test has to stand first, since be32 reads its four bytes without checking that they
  // are there.
  return bytes.size() >= 8 && be32(0) == WINM && be32(4) == fourcc("STID");
}

StateOutcome outcome(StateResult result, std::string detail = {}, std::string reason = {}) {
  return {result, std::move(detail), std::move(reason)};
}

bool show(HostCore* core, const StateOutcome& o) {
  if (o.result == StateResult::done) return true;
  core->platform->error_box(state_message(o).c_str());
  return false;
}

bool valid_slot(int slot) { return slot >= 1 && slot <= STATE_SLOTS; }

// The slot's picture only shows what the state holds: a state is saved without one, and a picture
// left from an older state goes rather than show the wrong screen. Only an empty file or a PNG
// is ever replaced by one.
void save_thumbnail(HostCore* core, const fs::path& state_file) {
  const fs::path picture = state_thumbnail_path(state_file);
  const Thumbnail t = thumbnail_of(core->machine->frame);
  std::vector<u8> png;
  std::string why;
  // The steps run in order and the first that fails leads to the removal. Its error is dropped
  // into ec, because the state itself is already saved and the command still counts as done.
  if (t.pixels.empty() ||
      !core->platform->encode_png(reinterpret_cast<const u8*>(t.pixels.data()), t.width, t.height, u32(t.width) * 4,
                                  png) ||
      !file_replace(picture, FileKind::picture, png.data(), png.size(), {}, why)) {
    std::error_code ec;
    fs::remove(picture, ec);
  }
}

}  // namespace

std::string state_message(const StateOutcome& o) {
  std::string text;
  // The two cases that return at once leave out detail and reason; the ones that break get them
  // below, so a damaged state with detail "XFDD/D0IM" gains the line "(XFDD/D0IM)".
  switch (o.result) {
    case StateResult::done: return text;
    case StateResult::cannot_read: text = TEXT_STATE_CANNOT_READ; break;
    case StateResult::wrong_id: return TEXT_STATE_WRONG_ID;
    case StateResult::wrong_version: return TEXT_STATE_WRONG_VERSION;
    case StateResult::damaged: text = TEXT_STATE_DAMAGED; break;
    case StateResult::cannot_write:
    case StateResult::path_too_long: text = TEXT_STATE_CANNOT_WRITE; break;
  }
  if (!o.detail.empty()) text += "\n(" + o.detail + ")";
  if (!o.reason.empty()) text += "\n" + o.reason;
  return text;
}

std::vector<u8> state_save_bytes(Machine* m, const StateDiskPaths& paths) {
  MemoryStateStream s;
  memory_state_stream_init(&s);
  // Room is set aside up front so that the growing stream need not be copied again and again; it
  // sets no limit.
  s.bytes.reserve(size_t(RAM_MAX) + (8u << 20));
  char id[sizeof STATE_ID];
  std::memcpy(id, STATE_ID, sizeof id);
  u32 version = STATE_VERSION;
  PathUnits units[2];
  NativePath native[2];
  for (int n = 0; n < 2; ++n) {
    const fs::path whole = whole_path(paths.drive[n]);
    path_units(whole, units[n]);
    // Nothing has been written yet at this point, and the empty result is how state_save_file
    // learns that a path may be too long.
    if (!native_path(whole, native[n])) return {};
  }
  // STID must be the first field and this call must come before machine_save_state, because
  // starts_as_state looks for WINM and STID in the first eight bytes.
  state_fields(&s.stream, true, WINM,
               {field("STID", id), field("SVER", version), field(PATH_FIELDS[0], units[0]),
                field(PATH_FIELDS[1], units[1]), field(NATIVE_PATH_FIELDS[0], native[0]),
                field(NATIVE_PATH_FIELDS[1], native[1])});
  machine_save_state(m, &s.stream);
  // The bytes are a member of a local, which a plain return would copy; the move avoids
  // duplicating the whole state.
  return std::move(s.bytes);
}

StateOutcome state_load_bytes(Machine* m, const std::vector<u8>& file, StateDiskPaths* paths) {
  MemoryStateStream s;
  memory_state_stream_init(&s);
  if (!state_expand(file, file_size_limit(FileKind::state), s.bytes)) return outcome(StateResult::damaged);
  // Identity is tested before wholeness, so that a file of some other kind is reported as not a
  // state rather than as a damaged one.
  if (!starts_as_state(s.bytes)) return outcome(StateResult::wrong_id);
  if (!memory_state_stream_whole(&s)) return outcome(StateResult::damaged);
  char id[sizeof STATE_ID] = {};
  if (!s.stream.read_chunk(&s.stream, WINM, fourcc("STID"), id, sizeof id) || std::memcmp(id, STATE_ID, sizeof id) != 0)
    return outcome(StateResult::wrong_id);
  u32 version = 0;
  // The answer is not needed: without the chunk version stays 0, which the range test below
  // refuses just as it does a number above STATE_VERSION.
  s.stream.read_chunk(&s.stream, WINM, fourcc("SVER"), &version, 4);
  if (version < 1 || version > STATE_VERSION) return outcome(StateResult::wrong_version);
  // The stream carries the file's version into machine_load_state, so it has to be set before that
  // call.
  s.stream.version = version;
  PathUnits units[2] = {};
  NativePath native[2] = {};
  bool whole[2] = {};
  // The paths are read into locals and reach the caller only after the machine has accepted the
  // state; a refusal on the way leaves the caller's paths alone.
  for (int n = 0; n < 2; ++n) {
    s.stream.read_chunk(&s.stream, WINM, PATH_FIELDS[n], units[n], sizeof units[n]);
    whole[n] = s.stream.read_chunk(&s.stream, WINM, NATIVE_PATH_FIELDS[n], native[n], sizeof native[n]);
  }
  if (!machine_load_state(m, &s.stream)) return outcome(StateResult::damaged, state_refused_name(&s.stream));
  // The native bytes win when their chunk was read; a state without it falls back on the UTF-16
  // units, chosen for each drive separately.
  for (int n = 0; n < 2; ++n) paths->drive[n] = whole[n] ? native_units_path(native[n]) : units_path(units[n]);
  return outcome(StateResult::done);
}

StateOutcome state_save_file(Machine* m, const fs::path& file, const StateDiskPaths& paths) {
  const std::vector<u8> bytes = state_save_bytes(m, paths);
  // An empty block does not say which disk was at fault, so the same conversion is tried again for
  // each drive to name the first that fails.
  if (bytes.empty())
    for (const fs::path& p : paths.drive)
      if (NativePath native; !native_path(whole_path(p), native))
        return outcome(StateResult::path_too_long, file.string(),
                       "the name of a disk's file is too long to keep in a state: " + p.string());
  const std::vector<u8> compressed = state_compress(bytes);
  // This text stands when compression yields nothing, as file_replace is then not called;
  // otherwise the string is there to take file_replace's own reason.
  std::string error = "the state could not be compressed";
  if (compressed.empty() || !file_replace(file, FileKind::state, compressed.data(), compressed.size(), {}, error))
    return outcome(StateResult::cannot_write, file.string(), error);
  return outcome(StateResult::done);
}

StateOutcome state_load_file(Machine* m, const fs::path& file, StateDiskPaths* paths) {
  InputFile in;
  std::string why;
  if (!file_read(file, FileKind::state, in, why))
    return outcome(StateResult::cannot_read, file.string(), file.string() + " " + why);
  return state_load_bytes(m, in.bytes, paths);
}

fs::path state_slot_path(const fs::path& settings_file, int slot) {
  char name[32];
  std::snprintf(name, sizeof name, "pelkora_state%02d.sav", slot);
  return settings_file.parent_path() / name;
}

bool core_save_state_file(HostCore* core, const fs::path& file, const StateDiskPaths& paths) {
  // Without a machine the answer is false and no box appears.
  return core->machine && show(core, state_save_file(core->machine, file, paths));
}

bool core_load_state_file(HostCore* core, const fs::path& file, StateDiskPaths* paths) {
  return core->machine && show(core, state_load_file(core->machine, file, paths));
}

bool core_save_state_slot(HostCore* core, int slot, const StateDiskPaths& paths) {
  if (!valid_slot(slot)) return false;
  const fs::path file = state_slot_path(core->settings->ini_path, slot);
  if (!core_save_state_file(core, file, paths)) return false;
  // The picture follows only a successful save, so after a failed one the old state keeps its old
  // picture. That success also proves there is a machine for save_thumbnail to read the frame
  // from.
  save_thumbnail(core, file);
  return true;
}

bool core_load_state_slot(HostCore* core, int slot, StateDiskPaths* paths) {
  if (!valid_slot(slot) || !core->machine) return false;
  const fs::path file = state_slot_path(core->settings->ini_path, slot);
  std::error_code ec;
  // Asked beforehand so that an unused slot gets its own message instead of the one for an
  // unreadable file. A failed query also counts as empty, since exists then answers false.
  if (!fs::exists(file, ec)) {
    core->platform->error_box((std::string(TEXT_STATE_SLOT_EMPTY) + "\n" + path_to_utf8(file)).c_str());
    return false;
  }
  return core_load_state_file(core, file, paths);
}
