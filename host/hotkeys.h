#pragma once
// The keys that run menu commands, each assignable in the settings or "none", so that any key
// combination can reach the machine instead. Kept in pelkora.ini's [HOTKEY] section by command
// name ("LOAD_SLOT_1=Ctrl+F1", "RESET=none"); a command the file does not name keeps its default,
// the shortcut its menu item has always had.

#include <span>
#include <string>
#include <vector>

#include "core/types.h"

class Profile;
struct Settings;

constexpr const char* HOTKEY_SECTION = "HOTKEY";
// The settings' list of them.
constexpr const char* HOTKEYS_CAPTION = "ホットキー";
constexpr const char* HOTKEYS_HELP = "メニューのコマンドを実行するキー。「なし」にしたキーはX68000に届きます。";
constexpr const char* HOTKEY_NONE_TEXT = "なし";
constexpr const char* HOTKEY_NONE = "none";

struct HotkeyCommand {
  u32 command;
  const char* name;
};

// The assignable commands in menu order; settings.hotkeys[n] is the key of the n-th.
std::span<const HotkeyCommand> hotkey_commands();
// The key that runs `command` ("Ctrl+Shift+R"), empty when it has none.
std::string hotkey_of(const Settings* settings, u32 command);
// Gives `command` the key (empty: none); another command that had it has none after.
void hotkey_assign(Settings* settings, u32 command, const std::string& key);
void hotkeys_defaults(Settings* settings);
// A value that is no key's name (blank, a control character) keeps the default, with a line in
// `problems`.
void hotkeys_read(Settings* settings, const Profile& profile, std::vector<std::string>* problems);
void hotkeys_write(const Settings* settings, Profile* profile);
