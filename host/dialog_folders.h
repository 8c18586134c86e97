#pragma once
// The folder each kind of file dialog opens in: the one its last file was chosen in, kept in
// pelkora.ini's [FOLDERS] section across runs.

#include <filesystem>

#include "core/types.h"

class Profile;
struct Settings;

enum class DialogKind : u8 { floppy, hard_disk, state, count };

// The folder of the last file chosen in a dialog of that kind; `fallback` before any.
std::filesystem::path dialog_folder(const Settings* settings, DialogKind kind, const std::filesystem::path& fallback = {});
// A file was chosen: its folder is where the next dialog of the kind opens.
void dialog_chosen(Settings* settings, DialogKind kind, const std::filesystem::path& file);
// A folder that holds a control character, which the file cannot keep, is left out.
void dialog_folders_read(Settings* settings, const Profile& profile);
void dialog_folders_write(const Settings* settings, Profile* profile);
