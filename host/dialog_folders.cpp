/*
 * Keeps one folder for each dialog kind as UTF-8 text in Settings and carries it to and from the
 * profile, with an empty string standing for no folder.
 */
#include "dialog_folders.h"

#include "paths.h"
#include "profile.h"
#include "settings.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* SECTION = "FOLDERS";
// In the order of DialogKind, whose value indexes dialog_folders too; the assertion checks the
// count, not the order.
constexpr const char* KEYS[] = {"FLOPPY", "HARD_DISK", "STATE"};
static_assert(std::size(KEYS) == size_t(DialogKind::count) && size_t(DialogKind::count) == DIALOG_KINDS);

}  // namespace

fs::path dialog_folder(const Settings* s, DialogKind kind, const fs::path& fallback) {
  const std::string& folder = s->dialog_folders[size_t(kind)];
  std::error_code ec;
  // A folder since removed opens nothing useful.
  if (folder.empty() || !fs::is_directory(path_from_utf8(folder), ec)) return fallback;
  return path_from_utf8(folder);
}

void dialog_chosen(Settings* s, DialogKind kind, const fs::path& file) {
  // A bare file name has no folder to remember, so the previous one stays.
  if (!file.has_parent_path()) return;
  s->dialog_folders[size_t(kind)] = path_to_utf8(file.parent_path());
}

void dialog_folders_read(Settings* s, const Profile& profile) {
  for (size_t n = 0; n < std::size(KEYS); ++n) {
    std::string value;
    s->dialog_folders[n] = profile.get_checked_string(SECTION, KEYS[n], &value) == Profile::StringRead::text ? value : "";
  }
}

void dialog_folders_write(const Settings* s, Profile* profile) {
  for (size_t n = 0; n < std::size(KEYS); ++n) profile->set_string(SECTION, KEYS[n], s->dialog_folders[n]);
}
