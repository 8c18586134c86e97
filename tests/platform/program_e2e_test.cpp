// The real program under an X server of the test's own: it starts with the open boot ROM, shows
// its start screen in the window, keeps to one running copy and saves on closing.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "core/machine.h"
#include "program_run.h"
#include "x11_session.h"

namespace fs = std::filesystem;

namespace {

constexpr int CELL_W = 8, CELL_H = 16, COLUMNS = 96;
constexpr u32 FONT_8X16 = 0x3A800;
constexpr int ROW_TITLE = 2, ROW_MEMORY = 5;

std::vector<u8> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<u8>(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, const std::vector<u8>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The characters of one text row, each cell matched against the font's glyphs ('?' for none):
// lit pixels are those that differ from the picture's top-left pixel.
std::string text_row(const std::vector<u32>& pixels, int width, int row, const std::vector<u8>& cgrom) {
  const u32 background = pixels[0];
  std::string text;
  for (int col = 0; col < COLUMNS; ++col) {
    u8 cell[CELL_H];
    for (int y = 0; y < CELL_H; ++y) {
      u8 bits = 0;
      for (int x = 0; x < CELL_W; ++x)
        if (pixels[size_t(row * CELL_H + y) * size_t(width) + size_t(col * CELL_W + x)] != background)
          bits |= u8(0x80 >> x);
      cell[y] = bits;
    }
    char found = '?';
    for (int c = 0x20; c < 0x7F && found == '?'; ++c)
      if (std::memcmp(&cgrom[FONT_8X16 + u32(c) * 16], cell, CELL_H) == 0) found = char(c);
    text += found;
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

void save_ppm(const fs::path& path, const std::vector<u32>& pixels, int width, int height) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << width << " " << height << "\n255\n";
  for (u32 p : pixels) out << char(p >> 16) << char(p >> 8) << char(p);
}

class ProgramTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = new XvfbServer;
    if (server->display().empty()) {
      delete server;
      server = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }

  void SetUp() override {
    if (!server) {
      if (xvfb_installed()) FAIL() << "Xvfb is installed but no X server could be started";
      GTEST_SKIP() << "no X server: install Debian's xvfb package";
    }
    const fs::path program_dir = PELKORA_PROGRAM_DIR;
    ipl = read_file(program_dir / "OPENIPL.DAT");
    ASSERT_EQ(ipl.size(), IPL_SIZE) << "the build places the open boot ROM in the program folder";
    cgrom = read_file(program_dir / "CGROM.TMP");
    ASSERT_EQ(cgrom.size(), CGROM_SIZE) << "the build places the generated CGROM.TMP in the program folder";
    // A folder per test: the tests run side by side.
    dir = fs::path(PELKORA_TEST_DIR) / ("program-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir / "run");
    fs::permissions(dir / "run", fs::perms::owner_all);
    fs::copy_file(program_dir / "pelkora", dir / "pelkora");
    write_file(dir / "OPENIPL.DAT", ipl);
    write_file(dir / "CGROM.TMP", cgrom);
    // One X68000 dot per window pixel: 3:2 without interpolation.
    std::ofstream(dir / "pelkora.ini") << "[SETTING]\r\nSCREEN_ASPECT=0\r\nSCREEN_INTERP=0\r\nRAM_SIZE=4\r\n";
  }

  std::vector<std::string> environment() const {
    // Leaks are looked for in the host tests: here the system's GL and D-Bus libraries would
    // report their own.
    return {"DISPLAY=" + server->display(), "SDL_AUDIODRIVER=dummy", "XDG_RUNTIME_DIR=" + (dir / "run").string(),
            "QT_QPA_PLATFORM=xcb", "ASAN_OPTIONS=detect_leaks=0"};
  }

  static XvfbServer* server;
  std::vector<u8> ipl, cgrom;
  fs::path dir;
};

XvfbServer* ProgramTest::server = nullptr;

TEST_F(ProgramTest, ShowsTheMachinePictureKeepsOneCopyAndSavesOnClose) {
  ProgramRun program(dir / "pelkora", environment(), dir / "program.log");
  Window window = 0;
  ASSERT_TRUE(wait_for(30, [&] { return (window = server->find_window("Pelkora")) != 0 || !program.running(); }));
  ASSERT_NE(window, 0u) << "the program ended without a window; see " << (dir / "program.log");
  EXPECT_EQ(server->title(window), "Pelkora");

  // The open ROM's start screen, read back from the window's pixels against the font.
  const std::string title = "    Pelkora  X68000 emulator  -  open boot ROM";
  int width = 0, height = 0;
  std::vector<u32> shown;
  const bool title_shown = wait_for(20, [&] {
    shown = server->grab(server->picture_child(window), &width, &height);
    return !shown.empty() && text_row(shown, width, ROW_TITLE, cgrom) == title;
  });
  save_ppm(dir / "window.ppm", shown, width, height);
  ASSERT_EQ(width, 768);
  ASSERT_EQ(height, 512);
  EXPECT_TRUE(title_shown) << "window shows \"" << text_row(shown, width, ROW_TITLE, cgrom) << "\"; see "
                           << (dir / "window.ppm");
  EXPECT_EQ(text_row(shown, width, ROW_MEMORY, cgrom), "    Main memory 4 MB");

  // A second copy brings the first to the front and ends with 0.
  ProgramRun second(dir / "pelkora", environment(), dir / "second.log");
  EXPECT_EQ(second.wait_exit(30), 0);
  EXPECT_TRUE(program.running());

  server->request_close(window);
  EXPECT_EQ(program.wait_exit(30), 0);
  EXPECT_EQ(fs::file_size(dir / "SRAM.DAT"), SRAM_SIZE);
  std::ifstream ini(dir / "pelkora.ini");
  std::string text((std::istreambuf_iterator<char>(ini)), {});
  EXPECT_NE(text.find("SCREEN_ASPECT=0\r\n"), std::string::npos);
  EXPECT_NE(text.find("RAM_SIZE=4\r\n"), std::string::npos);
  EXPECT_NE(text.find("SASI15=\r\n"), std::string::npos);
  EXPECT_NE(text.find("KEY_70=16\r\n"), std::string::npos);
}

TEST_F(ProgramTest, ATerminationRequestClosesAndSavesAsTheCloseButtonDoes) {
  ProgramRun program(dir / "pelkora", environment(), dir / "program.log");
  ASSERT_TRUE(wait_for(30, [&] { return server->find_window("Pelkora") != 0 || !program.running(); }));
  ASSERT_TRUE(program.running()) << "see " << (dir / "program.log");
  program.signal(SIGTERM);
  EXPECT_EQ(program.wait_exit(30), 0);
  EXPECT_EQ(fs::file_size(dir / "SRAM.DAT"), SRAM_SIZE);
  EXPECT_GT(fs::file_size(dir / "pelkora.ini"), 1000u) << "every setting is written";
}

}  // namespace
