/*
 * Gathers the paths of a run into one ProtectedFiles list, each with a text saying what it is.
 * Empty paths are skipped, so a caller fills in only the RunFiles fields that apply.
 */
#include "protected_files.h"

#include <span>

#include "paths.h"
#include "rom_files.h"
#include "save_state.h"

namespace fs = std::filesystem;

ProtectedFiles protected_files(const RunFiles& files) {
  ProtectedFiles list;
  const auto add = [&](const fs::path& p, const char* what) {
    if (!p.empty()) list.add(p, what + path_to_utf8(p));
  };
  if (!files.rom_folder.empty()) {
    const std::span<const char* const> rom_names[] = {IPL_NAMES, CGROM_NAMES};
    for (std::span<const char* const> names : rom_names)
      for (const char* name : names) {
        // Both the listed spelling and the file found in any letter case go in, since they can be
        // different paths.
        add(files.rom_folder / name, "the ROM file ");
        add(find_file_any_case(files.rom_folder, name), "the ROM file ");
      }
  }
  for (const fs::path& p : files.roms) add(p, "the ROM file ");
  add(files.sram, "the SRAM file ");
  add(files.settings, "the settings file ");
  // The slot paths are derived from the settings path, so without one there are none to add.
  if (!files.settings.empty())
    for (int slot = 1; slot <= STATE_SLOTS; ++slot) add(state_slot_path(files.settings, slot), "the state slot ");
  for (const fs::path& p : files.states) add(p, "the state file ");
  add(files.soundfont, "the SoundFont ");
  for (const fs::path& p : files.hard_disks) add(p, "the hard-disk image ");
  for (const fs::path& p : files.floppies) add(p, "the floppy image ");
  return list;
}
