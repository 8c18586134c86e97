// Each kind of file dialog opens where its last file was chosen, across runs.

#include "host/dialog_folders.h"

#include <gtest/gtest.h>

#include "host/profile.h"
#include "host/settings.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Checks that each kind of dialog remembers the folder of its last chosen file, falls back when it
// has none, and keeps its folder when the settings go through a profile and back. The chosen files
// themselves are never created; only their parent folders exist.
TEST(DialogFolders, EachKindKeepsItsOwnFolderThroughTheSettingsFile) {
  TempDir dir;
  const fs::path games = dir.path / "games", disks = dir.path / "disks";
  fs::create_directories(games);
  fs::create_directories(disks);
  Settings s{};
  settings_defaults(&s);
  EXPECT_EQ(dialog_folder(&s, DialogKind::floppy), fs::path()) << "before any file";
  EXPECT_EQ(dialog_folder(&s, DialogKind::hard_disk, dir.path), dir.path) << "the fallback";
  dialog_chosen(&s, DialogKind::floppy, games / "a.xdf");
  dialog_chosen(&s, DialogKind::hard_disk, disks / "c.hdf");
  EXPECT_EQ(dialog_folder(&s, DialogKind::floppy), games);
  EXPECT_EQ(dialog_folder(&s, DialogKind::hard_disk), disks);
  EXPECT_EQ(dialog_folder(&s, DialogKind::state), fs::path()) << "a kind of its own";

  Profile file;
  settings_write(&s, &file);
  // A second Settings, reset to defaults, so the folders found in it can only come from the
  // profile.
  Settings back{};
  settings_defaults(&back);
  settings_read(&back, file);
  EXPECT_EQ(dialog_folder(&back, DialogKind::floppy), games);
  EXPECT_EQ(dialog_folder(&back, DialogKind::hard_disk), disks);

  // The setting still names this folder, but a lookup has to notice that it is gone.
  fs::remove_all(games);
  EXPECT_EQ(dialog_folder(&back, DialogKind::floppy, dir.path), dir.path) << "a folder since removed";
}

}  // namespace
