#pragma once
// Where the program keeps its files.

#include <filesystem>
#include <string>
#include <string_view>

// Settings, messages and the recent-files list keep paths as UTF-8, whatever the system uses.
std::string path_to_utf8(const std::filesystem::path& path);
std::filesystem::path path_from_utf8(const std::string& text);

// The folder of the settings file, SRAM.DAT, save states and screenshots: the program's own
// folder when a pelkora.ini already stands there (portable use), else the user's configuration
// folder: $XDG_CONFIG_HOME/pelkora, else ~/.config/pelkora (%APPDATA%\Pelkora on Windows).
std::filesystem::path user_data_folder(const std::filesystem::path& program_folder);

// The file in `folder` whose name matches `name` without regard to the case of ASCII letters,
// the exact name first; empty when there is none.
std::filesystem::path find_file_any_case(const std::filesystem::path& folder, std::string_view name);
