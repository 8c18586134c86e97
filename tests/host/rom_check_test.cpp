// The ROM check names each file looked for with whose it is, and the folder the settings name is
// where the program takes its ROMs from.

#include "host/rom_check.h"

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "host/paths.h"

namespace fs = std::filesystem;

namespace {

// Stands in for a translation function: rom_check_text gets each text back unchanged, so the tests
// can search for the constants themselves.
std::string as_is(const char* text) { return text; }

TEST(RomCheck, EachFileIsNamedWithWhoseItIsAndTheOneInUse) {
  TempDir dir;
  write_test_file(dir.path / "iplrom.dat", std::vector<u8>(IPL_SIZE, 1));
  write_test_file(dir.path / "OPENIPL.DAT", std::vector<u8>(IPL_SIZE, 2));
  write_test_file(dir.path / "CGROM.DAT", std::vector<u8>(1000, 3));
  // CGROM.DAT above has the wrong size, so this file of the right size is the one in use.
  write_test_file(dir.path / "CGROM.TMP", std::vector<u8>(CGROM_SIZE, 4));
  const std::vector<RomCheck> files = rom_check(dir.path);
  struct Expected {
    const char* name;
    RomOrigin origin;
    bool used;
  };
  // The order is part of the test, since results are compared by index. OPENIPL.DAT is present but
  // unused because IPLROM.DAT comes first.
  const Expected expected[] = {
      {"IPLROM.DAT", RomOrigin::maker, true},      {"IPLROMXV.DAT", RomOrigin::missing, false},
      {"IPLROMCO.DAT", RomOrigin::missing, false}, {"IPLROM30.DAT", RomOrigin::missing, false},
      {"OPENIPL.DAT", RomOrigin::ours, false},     {"CGROM.DAT", RomOrigin::unusable, false},
      {"CGROM.TMP", RomOrigin::ours, true},
  };
  ASSERT_EQ(files.size(), std::size(expected));
  for (size_t n = 0; n < files.size(); ++n) {
    EXPECT_STREQ(files[n].name, expected[n].name);
    EXPECT_EQ(files[n].origin, expected[n].origin) << expected[n].name;
    EXPECT_EQ(files[n].used, expected[n].used) << expected[n].name;
  }
  EXPECT_EQ(files[0].found, dir.path / "iplrom.dat") << "in any letter case";
  EXPECT_EQ(files[5].why, "has 1000 bytes");
  const std::string text = rom_check_text(dir.path, files, as_is);
  // The report shows the name as it is on disk, in lower case, although the entry's own name is
  // IPLROM.DAT.
  EXPECT_NE(text.find(std::string("iplrom.dat: ") + ROM_ORIGIN_MAKER + " [" + ROM_USED + "]"), std::string::npos) << text;
  EXPECT_NE(text.find(std::string("CGROM.DAT: ") + ROM_ORIGIN_UNUSABLE + " (has 1000 bytes)"), std::string::npos) << text;
  // The built-in ROM is mentioned only when no IPL file can be used; the empty folder below gives
  // the opposite result.
  EXPECT_EQ(text.find(ROM_BUILT_IN_IPL), std::string::npos);
}

TEST(RomCheck, AnEmptyFolderHasEveryFileMissingAndStartsOnTheBuiltInRom) {
  TempDir dir;
  const std::vector<RomCheck> files = rom_check(dir.path);
  for (const RomCheck& c : files) EXPECT_EQ(c.origin, RomOrigin::missing) << c.name;
  EXPECT_NE(rom_check_text(dir.path, files, as_is).find(ROM_BUILT_IN_IPL), std::string::npos);
}

// The settings' folder replaces the program's; the command line's replaces both.
struct RomFolderTest : AppFixture {};

TEST_F(RomFolderTest, TheSettingsFolderIsWhereTheRomsAreTaken) {
  const fs::path roms = dir.path / "roms";
  fs::create_directories(roms);
  std::vector<u8> ipl = make_ipl();
  // Marks this IPL ROM, so that the last check can tell which file was loaded.
  ipl[0x100] = 0x5A;
  write_test_file(roms / "IPLROM.DAT", ipl);
  write_test_file(roms / "CGROM.DAT", make_cgrom());
  std::ofstream(dir.path / "pelkora.ini") << "[SETTING]\nROM_DIR=" << path_to_utf8(roms) << "\n";
  HostEvent close{};
  close.kind = HostEventKind::Close;
  // The close event is due 50000 after the fake clock's present time, so app_main starts up, loads
  // the ROMs and then returns by itself.
  pf.messages.push_back({pf.now_us + 50000, close});
  EXPECT_EQ(app_main(app.get()), 0);
  EXPECT_EQ(core->directory, roms);
  EXPECT_EQ(core->ipl_file[0x100], 0x5A) << "the folder's own IPL ROM";
}

}  // namespace
