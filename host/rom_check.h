#pragma once
// What a ROM folder holds: each file the program looks for, found or not, whose it is and which
// one a start would use.

#include <filesystem>
#include <string>
#include <vector>

enum class RomOrigin { maker, ours, unusable, missing };

struct RomCheck {
  const char* name;
  // The file as found, its name in any letter case; empty when missing.
  std::filesystem::path found;
  RomOrigin origin;
  // Why a file found will not do ("has 1000 bytes").
  std::string why;
  // The one a start takes, of the IPL ROMs or of the CGROMs.
  bool used = false;
};

constexpr const char* ROM_CHECK_TITLE = "ROMファイルの確認";
constexpr const char* ROM_ORIGIN_MAKER = "メーカー製";
constexpr const char* ROM_ORIGIN_OURS = "Pelkora付属（オープンブートROM・フリーフォント）";
constexpr const char* ROM_ORIGIN_UNUSABLE = "使用できません";
constexpr const char* ROM_ORIGIN_MISSING = "見つかりません";
constexpr const char* ROM_USED = "使用中";
// When no IPL file will do.
constexpr const char* ROM_BUILT_IN_IPL = "IPL ROMは内蔵のオープンブートROMを使用します。";

// The IPL ROMs in the order they are looked for, then the CGROMs.
std::vector<RomCheck> rom_check(const std::filesystem::path& folder);
// One line a file: its name, where it was found and its state, each text through `translate`.
std::string rom_check_text(const std::filesystem::path& folder, const std::vector<RomCheck>& files,
                           std::string (*translate)(const char*));
