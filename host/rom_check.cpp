/*
 * Looks up each known IPL and CGROM name in a folder, notes whether its file is missing, unusable
 * or readable, and marks the one used from each group. rom_check gathers the results and
 * rom_check_text turns them into a report.
 */
#include "rom_check.h"

#include <cstring>
#include <memory>

#include "core/machine.h"
#include "paths.h"
#include "rom_files.h"

namespace fs = std::filesystem;

namespace {

// Ours are the ones the build places in the program folder.
bool is_ours(const char* name) { return std::strcmp(name, "OPENIPL.DAT") == 0 || std::strcmp(name, "CGROM.TMP") == 0; }

void check_group(const fs::path& folder, std::span<const char* const> names, size_t size, std::vector<RomCheck>& out) {
  // Scratch space that read_file_exact needs; the bytes are not looked at afterwards.
  const std::unique_ptr<u8[]> buffer(new u8[size]);
  bool taken = false;
  for (const char* name : names) {
    RomCheck c{name, find_file_any_case(folder, name), RomOrigin::missing, {}};
    if (!c.found.empty()) {
      c.origin = read_file_exact(c.found, buffer.get(), size, &c.why) ? (is_ours(name) ? RomOrigin::ours : RomOrigin::maker)
                                                                      : RomOrigin::unusable;
      // The first readable file in list order is used. If the first is unusable and the next two
      // are good, the second is marked; the third is still reported.
      c.used = c.origin != RomOrigin::unusable && !taken;
      taken = taken || c.used;
    }
    out.push_back(std::move(c));
  }
}

}  // namespace

std::vector<RomCheck> rom_check(const fs::path& folder) {
  std::vector<RomCheck> files;
  check_group(folder, IPL_NAMES, IPL_SIZE, files);
  check_group(folder, CGROM_NAMES, CGROM_SIZE, files);
  return files;
}

std::string rom_check_text(const fs::path& folder, const std::vector<RomCheck>& files, std::string (*translate)(const char*)) {
  std::string text = path_to_utf8(folder) + "\n";
  bool ipl_used = false;
  for (const RomCheck& c : files) {
    // A found file is shown with its spelling on disk, a missing one with its listed name.
    text += "\n" + std::string(c.found.empty() ? c.name : path_to_utf8(c.found.filename())) + ": ";
    switch (c.origin) {
      case RomOrigin::maker: text += translate(ROM_ORIGIN_MAKER); break;
      case RomOrigin::ours: text += translate(ROM_ORIGIN_OURS); break;
      case RomOrigin::unusable: text += translate(ROM_ORIGIN_UNUSABLE) + (" (" + c.why + ")"); break;
      case RomOrigin::missing: text += translate(ROM_ORIGIN_MISSING); break;
    }
    if (c.used) text += " [" + translate(ROM_USED) + "]";
    // Compares the listed name, since the spelling on disk may differ in case. A used CGROM alone
    // leaves ipl_used false.
    for (const char* ipl : IPL_NAMES)
      if (c.used && std::strcmp(c.name, ipl) == 0) ipl_used = true;
  }
  if (!ipl_used) text += "\n\n" + translate(ROM_BUILT_IN_IPL);
  return text;
}
