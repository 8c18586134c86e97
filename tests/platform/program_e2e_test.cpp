// The real program under an X server of the test's own: it starts with the open boot ROM, shows
// its start screen in the window, keeps to one running copy and saves on closing.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "core/machine.h"
#include "program_run.h"
#include "tests/support/d88_image.h"
#include "x11_session.h"

namespace fs = std::filesystem;

namespace {

constexpr int CELL_W = 8, CELL_H = 16, COLUMNS = 96;
constexpr u32 FONT_8X16 = 0x3A800;
constexpr int ROW_TITLE = 2, ROW_MEMORY = 5, ROW_KEYS = 8;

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

constexpr u32 LAMP_OFF = 0x404040;
// A disk in the drive and no access.
constexpr u32 LAMP_READY = 0x00C000;

class ProgramTest : public XvfbSuite {
 protected:
  void SetUp() override {
    XvfbSuite::SetUp();
    if (!server_ready()) return;
    // A folder per test: the tests run side by side.
    dir = fs::path(PELKORA_TEST_DIR) / ("program-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    program_folder(dir);
    ASSERT_NO_FATAL_FAILURE(give_open_roms(dir, &cgrom));
    // One X68000 dot per window pixel: 3:2 without interpolation.
    std::ofstream(dir / "pelkora.ini") << "[SETTING]\r\nSCREEN_ASPECT=0\r\nSCREEN_INTERP=0\r\nRAM_SIZE=4\r\n";
  }

  std::vector<std::string> environment() const { return program_environment(server->display(), dir); }

  // Starts the program and waits for its window with the picture at its final size.
  void launch(const std::vector<std::string>& args = {}) {
    program = std::make_unique<ProgramRun>(dir / "pelkora", environment(), dir / "program.log", args);
    ASSERT_TRUE(wait_for(30, [&] {
      window = server->find_window("Pelkora");
      if (!window) return !program->running();
      int x, y, w, h;
      return server->geometry(server->picture_child(window), &x, &y, &w, &h) && w == 768 && h == 512;
    }));
    ASSERT_NE(window, 0u) << "the program ended without a window; see " << (dir / "program.log");
  }

  // The picture, read from the screen.
  std::vector<u32> picture() const {
    int w = 0, h = 0;
    std::vector<u32> pixels = server->grab(server->picture_child(window), &w, &h);
    return w == 768 && h == 512 ? pixels : std::vector<u32>{};
  }

  // The colour of a status bar pixel: (x, y) from the bar's top-left, right under the picture.
  u32 status_pixel(int x, int y) const {
    int wx, wy, ww, wh, px, py, pw, ph;
    if (!server->geometry(window, &wx, &wy, &ww, &wh)) return 0xFFFFFFFF;
    if (!server->geometry(server->picture_child(window), &px, &py, &pw, &ph)) return 0xFFFFFFFF;
    int gw = 0, gh = 0;
    const std::vector<u32> all = server->grab(window, &gw, &gh);
    const int at_x = px - wx + x, at_y = py - wy + ph + y;
    if (all.empty() || at_x >= gw || at_y >= gh) return 0xFFFFFFFF;
    return all[size_t(at_y) * size_t(gw) + size_t(at_x)];
  }
  u32 drive0_lamp() const { return status_pixel(18, 8); }
  // The boot disk writes its sector after the picture, its last access: the drive then stays
  // ready without access (a second of polls in a row), and only then may the program close.
  bool drive0_settles() const {
    int ready_polls = 0;
    return wait_for(30, [&] {
      ready_polls = drive0_lamp() == LAMP_READY ? ready_polls + 1 : 0;
      return ready_polls >= 20;
    });
  }

  // The boot disk's sixteen colour bars on picture rows 256-319.
  bool shows_colour_bars() const {
    const std::vector<u32> p = picture();
    if (p.empty()) return false;
    std::vector<u32> bars;
    for (int bar = 1; bar < 16; ++bar) {
      const u32 c = p[size_t(288) * 768 + size_t(bar * 32 + 16)];
      if (c == 0 || p[size_t(240) * 768 + size_t(bar * 32 + 16)] != 0) return false;
      bars.push_back(c);
    }
    std::sort(bars.begin(), bars.end());
    return std::unique(bars.begin(), bars.end()) - bars.begin() >= 8;
  }

  std::string row(int r) const {
    const std::vector<u32> p = picture();
    return p.empty() ? std::string() : text_row(p, 768, r, cgrom);
  }

  // Puts the pointer on the picture and the keyboard focus on the window.
  void point_at_picture() const {
    int x, y, w, h;
    server->geometry(server->picture_child(window), &x, &y, &w, &h);
    server->move_pointer(x + 100, y + 100);
    server->focus(window);
  }

  fs::path boot_disk(const char* name) const {
    const fs::path path = dir / name;
    fs::copy_file(BOOTDISK_FILE, path, fs::copy_options::overwrite_existing);
    return path;
  }

  std::vector<u8> cgrom;
  fs::path dir;
  std::unique_ptr<ProgramRun> program;
  Window window = 0;
};

constexpr const char* START_TITLE = "    Pelkora  X68000 emulator  -  open boot ROM";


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
    return width == 768 && height == 512 && text_row(shown, width, ROW_TITLE, cgrom) == title;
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
  const std::vector<u8> said = read_file(dir / "second.log");
  EXPECT_NE(std::string(said.begin(), said.end()).find("already running"), std::string::npos) << "it says why it ends";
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

// A second copy hands its image to the one running, which inserts it as its own command line
// would; a portable copy in another folder, with a pelkora.ini of its own, is another program and
// runs beside it, even with the same runtime folder.
TEST_F(ProgramTest, ASecondCopyHandsOverItsImageAndAPortableCopyRunsBesideIt) {
  ASSERT_NO_FATAL_FAILURE(launch());
  ASSERT_TRUE(wait_for(20, [&] { return row(ROW_TITLE) == START_TITLE; }));
  EXPECT_EQ(drive0_lamp(), LAMP_OFF);
  ProgramRun second(dir / "pelkora", environment(), dir / "second.log", {boot_disk("handed.xdf").string()});
  EXPECT_EQ(second.wait_exit(30), 0);
  const std::vector<u8> said = read_file(dir / "second.log");
  EXPECT_NE(std::string(said.begin(), said.end()).find("the images were handed to it"), std::string::npos);
  EXPECT_TRUE(wait_for(30, [&] { return drive0_lamp() != LAMP_OFF; })) << "the handed image is in drive 0";

  const fs::path other = dir.string() + "-portable";
  program_folder(other);
  std::vector<u8> other_cgrom;
  ASSERT_NO_FATAL_FAILURE(give_open_roms(other, &other_cgrom));
  std::ofstream(other / "pelkora.ini").close();
  ProgramRun portable(other / "pelkora", environment(), other / "program.log");
  Window beside = 0;
  EXPECT_TRUE(wait_for(30, [&] { return (beside = server->find_window_except(window)) != 0 || !portable.running(); }));
  ASSERT_NE(beside, 0u) << "the portable copy ended; see " << (other / "program.log");
  server->request_close(beside);
  EXPECT_EQ(portable.wait_exit(30), 0);
  EXPECT_TRUE(program->running());
  fs::remove_all(other);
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

TEST_F(ProgramTest, AnImageNamedOnTheCommandLineBootsAndLightsTheDriveLamp) {
  ASSERT_NO_FATAL_FAILURE(launch({boot_disk("boot.xdf").string()}));
  EXPECT_TRUE(wait_for(30, [&] { return shows_colour_bars(); })) << "the boot disk's picture; see " << dir;
  EXPECT_NE(drive0_lamp(), LAMP_OFF) << "a drive with a disk has its lamp lit";
}

TEST_F(ProgramTest, ADroppedImageBootsAndIsWrittenBackOnClosing) {
  const fs::path image = boot_disk("dropped.xdf");
  const std::vector<u8> before = read_file(image);
  ASSERT_NO_FATAL_FAILURE(launch());
  ASSERT_TRUE(wait_for(20, [&] { return row(ROW_TITLE) == START_TITLE; }));
  EXPECT_EQ(drive0_lamp(), LAMP_OFF) << "no disk, no lamp";
  int x, y, w, h;
  server->geometry(server->picture_child(window), &x, &y, &w, &h);
  ASSERT_TRUE(server->drop_files(window, x + 100, y + 200, {image.string()})) << "the window takes the file";
  EXPECT_TRUE(wait_for(30, [&] { return shows_colour_bars(); }));
  EXPECT_TRUE(drive0_settles());
  server->request_close(window);
  EXPECT_EQ(program->wait_exit(30), 0);
  const std::vector<u8> after = read_file(image);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_NE(after, before) << "the sector the boot disk writes reached the file";
}

TEST_F(ProgramTest, TheFddMenuOpensAnImageThroughTheFileDialog) {
  const fs::path image = boot_disk("menu.xdf");
  ASSERT_NO_FATAL_FAILURE(launch());
  ASSERT_TRUE(wait_for(20, [&] { return row(ROW_TITLE) == START_TITLE; }));
  // The menu bar's second title (FDD0), then its first item.
  const std::vector<std::pair<int, int>> titles = server->menu_titles(window);
  ASSERT_GE(titles.size(), 2u) << "the menu bar shows its titles";
  server->click(titles[1].first, titles[1].second);
  Window popup = 0;
  ASSERT_TRUE(wait_for(10, [&] { return (popup = server->find_window_except(window)) != 0; }));
  int mx, my, mw, mh;
  ASSERT_TRUE(wait_for(10, [&] { return server->geometry(popup, &mx, &my, &mw, &mh) && mh > 20; }));
  // From no item chosen, Down chooses the first: "イメージを開く ...".
  server->press({}, XK_Down);
  server->press({}, XK_Return);
  Window dialog = 0;
  ASSERT_TRUE(wait_for(20, [&] { return (dialog = server->find_window("ディスクイメージの選択")) != 0; }))
      << "the dialog opens";
  ASSERT_TRUE(server->take_focus(dialog));
  server->type(image.string());
  server->press({}, XK_Return);
  EXPECT_TRUE(wait_for(30, [&] { return shows_colour_bars(); }));
}

// A D88 file of two disks, the boot disk second: the program asks which to insert, boots the one
// chosen and writes the whole file back, the other disk untouched.
TEST_F(ProgramTest, ADiskOfAMultiDiskD88IsChosenInADialog) {
  const std::vector<u8> blank = d88_test_disk(D88TestDisk{});
  std::vector<u8> file = blank;
  const std::vector<u8> boot = d88_test_from_plain(read_file(BOOTDISK_FILE), "BOOT");
  file.insert(file.end(), boot.begin(), boot.end());
  const fs::path image = dir / "two.d88";
  std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  ASSERT_NO_FATAL_FAILURE(launch({image.string()}));
  Window dialog = 0;
  ASSERT_TRUE(wait_for(30, [&] { return (dialog = server->find_window("ディスクの選択")) != 0; })) << "the choice opens";
  ASSERT_TRUE(server->take_focus(dialog));
  server->press({}, XK_Down);
  server->press({}, XK_Return);
  EXPECT_TRUE(wait_for(30, [&] { return shows_colour_bars(); })) << "the second disk boots; see " << dir;
  EXPECT_TRUE(drive0_settles());
  server->request_close(window);
  EXPECT_EQ(program->wait_exit(30), 0);
  const std::vector<u8> after = read_file(image);
  ASSERT_EQ(after.size(), file.size());
  EXPECT_TRUE(std::equal(blank.begin(), blank.end(), after.begin())) << "the first disk is kept";
  EXPECT_NE(after, file) << "the sector the boot disk writes reached the file";
  EXPECT_EQ(fdd_d88_check(after.data(), u32(after.size()), nullptr), 2u);
}

// With no IPL file at all the program says which files it looked for and, once that is read,
// starts on the open boot ROM it carries.
TEST_F(ProgramTest, WithoutAnyIplFileItStartsOnItsOwnOpenBootRom) {
  fs::remove(dir / "OPENIPL.DAT");
  program = std::make_unique<ProgramRun>(dir / "pelkora", environment(), dir / "program.log");
  Window box = 0;
  ASSERT_TRUE(wait_for(30, [&] { return (box = server->find_window("Pelkora")) != 0 || !program->running(); }));
  ASSERT_NE(box, 0u) << "the program ended without its message; see " << (dir / "program.log");
  ASSERT_TRUE(server->take_focus(box));
  server->press({}, XK_Return);
  ASSERT_TRUE(wait_for(30, [&] {
    window = server->find_window("Pelkora");
    int x, y, w, h;
    return window && server->geometry(server->picture_child(window), &x, &y, &w, &h) && w == 768 && h == 512;
  })) << "the main window follows the message";
  EXPECT_TRUE(wait_for(20, [&] { return row(ROW_TITLE) == START_TITLE; })) << "shows \"" << row(ROW_TITLE) << "\"";
}

TEST_F(ProgramTest, ResetReturnsToTheStartScreen) {
  ASSERT_NO_FATAL_FAILURE(launch());
  ASSERT_TRUE(wait_for(20, [&] { return row(ROW_TITLE) == START_TITLE; }));
  point_at_picture();
  ASSERT_TRUE(wait_for(20, [&] {
    server->hold(XK_a, 100);
    return row(ROW_KEYS).find("Keys: a") == 0;
  })) << "typed keys are echoed: \"" << row(ROW_KEYS) << "\"";
  server->press({XK_Control_L, XK_Shift_L}, XK_r);
  EXPECT_TRUE(wait_for(20, [&] { return row(ROW_KEYS) == "Keys:" && row(ROW_TITLE) == START_TITLE; }))
      << "shows \"" << row(ROW_KEYS) << "\"";
}

TEST_F(ProgramTest, FullScreenAndBackRestoresTheWindow) {
  ASSERT_NO_FATAL_FAILURE(launch());
  int x0, y0, w0, h0;
  ASSERT_TRUE(server->geometry(window, &x0, &y0, &w0, &h0));
  point_at_picture();
  server->press({XK_Alt_L}, XK_Return);
  EXPECT_TRUE(wait_for(20, [&] {
    int x, y, w, h;
    return server->geometry(window, &x, &y, &w, &h) && w == 1280 && h == 1024;
  })) << "the window covers the screen";

  server->press({XK_Alt_L}, XK_Return);
  int x1 = 0, y1 = 0, w1 = 0, h1 = 0;
  EXPECT_TRUE(wait_for(20, [&] {
    return server->geometry(window, &x1, &y1, &w1, &h1) && w1 == w0 && h1 == h0 && x1 == x0 && y1 == y0;
  })) << "back at " << x1 << "," << y1 << " " << w1 << "x" << h1 << ", was " << x0 << "," << y0 << " " << w0 << "x"
      << h0;
}

TEST_F(ProgramTest, PauseStopsTheFrameCountAndResumeGoesOn) {
  std::ofstream(dir / "pelkora.ini", std::ios::app) << "TITLE_BAR_INFO=3\r\n";
  ASSERT_NO_FATAL_FAILURE(launch());
  ASSERT_TRUE(wait_for(20, [&] { return server->title(window).find("fps") != std::string::npos; }));
  point_at_picture();
  server->press({XK_Control_L, XK_Shift_L}, XK_p);
  EXPECT_TRUE(wait_for(20, [&] { return server->title(window) == "Pelkora / 0.00fps"; }))
      << server->title(window);
  server->press({XK_Control_L, XK_Shift_L}, XK_p);
  EXPECT_TRUE(wait_for(20, [&] {
    const std::string t = server->title(window);
    return t.find("fps") != std::string::npos && t != "Pelkora / 0.00fps";
  })) << server->title(window);
}

TEST_F(ProgramTest, TheScreenshotKeySavesThePictureAtItsOwnSize) {
  ASSERT_NO_FATAL_FAILURE(launch());
  ASSERT_TRUE(wait_for(20, [&] { return row(ROW_TITLE) == START_TITLE; }));
  point_at_picture();
  server->press({XK_Control_L, XK_Shift_L}, XK_s);
  const fs::path shot = dir / "pelkora_0001.png";
  std::vector<u8> png;
  ASSERT_TRUE(wait_for(20, [&] {
    png = read_file(shot);
    return png.size() > 24;
  })) << "portable use keeps it beside the program";
  auto be32 = [&](size_t at) { return u32(png[at]) << 24 | u32(png[at + 1]) << 16 | u32(png[at + 2]) << 8 | png[at + 3]; };
  EXPECT_EQ(be32(16), 768u);
  EXPECT_EQ(be32(20), 512u);
}

// Under a file-size limit a save state that does not fit fails as any write does: a message, the
// program runs on, no slot file and no new file left, and what fits is still saved at the end.
TEST_F(ProgramTest, AFileSizeLimitFailsTheSaveStateAndTheProgramRunsOn) {
  rlimit unlimited{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &unlimited), 0);
  const rlimit one_megabyte{1u << 20, unlimited.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &one_megabyte), 0);
  launch();
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &unlimited), 0);
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(wait_for(20, [&] { return row(ROW_TITLE) == START_TITLE; }));
  point_at_picture();
  server->press({XK_Control_L, XK_Shift_L}, XK_F1);
  Window message = 0;
  ASSERT_TRUE(wait_for(30, [&] { return (message = server->find_window_except(window)) != 0 || !program->running(); }));
  EXPECT_TRUE(program->running()) << "not ended by SIGXFSZ";
  ASSERT_NE(message, 0u) << "the failed save is reported";
  for (const auto& e : fs::directory_iterator(dir)) {
    EXPECT_NE(e.path().filename(), "pelkora_state01.sav");
    EXPECT_EQ(e.path().filename().string().find("pelkora-new"), std::string::npos) << e.path();
  }
  server->request_close(message);
  ASSERT_TRUE(wait_for(20, [&] { return server->find_window_except(window) == 0; }));
  server->request_close(window);
  EXPECT_EQ(program->wait_exit(30), 0);
  EXPECT_EQ(fs::file_size(dir / "SRAM.DAT"), SRAM_SIZE);
}

TEST_F(ProgramTest, EnglishIsChosenOnTheCommandLine) {
  ASSERT_NO_FATAL_FAILURE(launch({"--lang", "en"}));
  ASSERT_TRUE(wait_for(20, [&] { return row(ROW_TITLE) == START_TITLE; }));
  server->request_close(window);
  EXPECT_EQ(program->wait_exit(30), 0);
  const std::vector<u8> log = read_file(dir / "program.log");
  EXPECT_EQ(std::string(log.begin(), log.end()).find("translation"), std::string::npos) << "the English texts load";
}

// Without a window: the command line's own answers, and a clear end when there is no display.
TEST(ProgramCommandLine, HelpVersionAndNoDisplay) {
  const fs::path dir = fs::path(PELKORA_TEST_DIR) / "program-command-line";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path exe = fs::path(PELKORA_PROGRAM_DIR) / "pelkora";
  const std::vector<std::string> no_display = {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=",
                                               "ASAN_OPTIONS=detect_leaks=0"};
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* says;
  } cases[] = {{{"--help"}, 0, "Usage: pelkora [IMAGE0 [IMAGE1]]"},
               {{"--version"}, 0, "Pelkora "},
               {{"--bogus"}, 2, "unknown option --bogus"},
               {{"a.xdf", "b.xdf", "c.xdf"}, 2, "at most two disk images"},
               {{}, 1, "no display"}};
  int n = 0;
  for (const Case& c : cases) {
    const fs::path log = dir / ("run" + std::to_string(n++) + ".log");
    ProgramRun run(exe, no_display, log, c.args);
    EXPECT_EQ(run.wait_exit(60), c.code) << c.says;
    const std::vector<u8> out = read_file(log);
    EXPECT_NE(std::string(out.begin(), out.end()).find(c.says), std::string::npos) << c.says;
  }
}

}  // namespace
