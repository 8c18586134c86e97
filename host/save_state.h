#pragma once
// State files: the host's header chunks around the machine's own, ten numbered slots beside the
// settings file and any file the user picks, with the messages a refused file gets.

#include <filesystem>
#include <string>
#include <vector>

#include "core/state.h"
#include "core/types.h"

struct HostCore;
struct Machine;

constexpr int STATE_SLOTS = 10;
// Each host path is kept in this many UTF-16 code units, its terminating zero included; a path
// that fills them may have been cut and is not taken.
constexpr u32 STATE_PATH_UNITS = 260;
// And whole, as the system's own bytes of its name in this many bytes, zeros after it, so that a
// name that is no UTF-8 (Shift-JIS, say) survives; older files have only the units.
constexpr u32 STATE_NATIVE_PATH_BYTES = 4096;

constexpr const char* TEXT_STATE_WRONG_ID =
    "ステートファイルのIDが一致しないため、\n読み込みに失敗しました。";
constexpr const char* TEXT_STATE_WRONG_VERSION =
    "ステートファイルのバージョンが一致しないため、\n読み込みに失敗しました。";
constexpr const char* TEXT_STATE_CANNOT_READ = "ステートファイルを読み込めないため、\n読み込みに失敗しました。";
constexpr const char* TEXT_STATE_DAMAGED = "ステートファイルが壊れているため、\n読み込みに失敗しました。";
constexpr const char* TEXT_STATE_CANNOT_WRITE = "ステートファイルを書き込めないため、\n保存に失敗しました。";
// Followed by the slot's file.
constexpr const char* TEXT_STATE_SLOT_EMPTY = "このスロットにはまだステートが保存されていません。";

// The file dialog of the two menu items for a freely chosen file.
constexpr const char* STATE_DIALOG_TITLE = "ステートファイルの選択";
constexpr const char* STATE_FILTER_NAME = "State Files (*.sav)";
constexpr const char* STATE_FILTER_PATTERN = "*.sav";
constexpr const char* STATE_ALL_FILTER_NAME = "All Files (*.*)";
constexpr const char* STATE_ALL_FILTER_PATTERN = "*.*";
constexpr const char* STATE_DEFAULT_EXTENSION = "sav";

// The image paths of the two floppy drives, named in the header for display and write-back.
struct StateDiskPaths {
  std::filesystem::path drive[2];
};

enum class StateResult {
  done,
  cannot_read,    // the file cannot be opened or read
  wrong_id,       // "STID" missing or not this program's
  wrong_version,  // "SVER" missing, or not a version from 1 to STATE_VERSION
  damaged,        // cut short, or a chunk the machine needs is missing, of another size or out of range
  cannot_write,   // the new file could not be written or could not replace the old one
  path_too_long,  // a disk's file name does not fit in the state (detail: the name)
};

struct StateOutcome {
  StateResult result = StateResult::done;
  // The refused chunk ("XFDD/D0IM"), or the file that could not be read or written.
  std::string detail;
  // Why the file could not be read or written, as the file layer tells it.
  std::string reason;
};

// The message box text of an outcome other than done, the reason on a line of its own after it.
std::string state_message(const StateOutcome& outcome);

// The whole state, header chunks first, as the bytes of a state file; the disks' paths are kept
// whole (relative ones made absolute). Empty when a path is too long to keep.
std::vector<u8> state_save_bytes(Machine* machine, const StateDiskPaths& paths);
// All or nothing: a file refused for any reason leaves the machine and the paths unchanged. The
// bytes are a state file's, compressed or from before compression.
StateOutcome state_load_bytes(Machine* machine, const std::vector<u8>& file, StateDiskPaths* paths);

// Writes the state compressed into a new file beside `file` and renames it over the old one only
// once it is complete, so a failed save never damages a state that was there.
StateOutcome state_save_file(Machine* machine, const std::filesystem::path& file, const StateDiskPaths& paths);
StateOutcome state_load_file(Machine* machine, const std::filesystem::path& file, StateDiskPaths* paths);

// Slot n (1-10): pelkora_stateNN.sav in the folder of the settings file.
std::filesystem::path state_slot_path(const std::filesystem::path& settings_file, int slot);

// The menu commands: each shows its failure through the platform's error box and answers
// whether it succeeded. A slot outside 1-10 does nothing and answers false.
bool core_save_state_file(HostCore* core, const std::filesystem::path& file, const StateDiskPaths& paths);
bool core_load_state_file(HostCore* core, const std::filesystem::path& file, StateDiskPaths* paths);
bool core_save_state_slot(HostCore* core, int slot, const StateDiskPaths& paths);
bool core_load_state_slot(HostCore* core, int slot, StateDiskPaths* paths);
