// The real program under an X server of the test's own: it starts with the open boot ROM, shows
// its start screen in the window, keeps to one running copy and saves on closing.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <random>
#include <atomic>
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
#include "host/blank_floppy.h"
#include "tests/support/text_row.h"
#include "x11_session.h"

namespace fs = std::filesystem;

namespace {

constexpr int ROW_TITLE = 2, ROW_MEMORY = 5, ROW_KEYS = 8;

constexpr u32 LAMP_OFF = 0x404040;
// A disk in the drive and no access.
constexpr u32 LAMP_READY = 0x00C000;

class ProgramTest : public XvfbSuite {
 protected:
  void SetUp() override {
    XvfbSuite::SetUp();
    // A skip or fatal failure inside the base's SetUp returns only from that function, so this one
    // has to stop by itself.
    if (!server_ready()) return;
    // A folder per test: the tests run side by side.
    dir = fs::path(PELKORA_TEST_DIR) / ("program-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Empties the folder first, so the ROMs and the settings file have to be written after it.
    program_folder(dir);
    ASSERT_NO_FATAL_FAILURE(give_open_roms(dir, &cgrom));
    // One X68000 dot per window pixel: 3:2 without interpolation.
    std::ofstream(dir / "pelkora.ini") << "[SETTING]\r\nSCREEN_ASPECT=0\r\nSCREEN_INTERP=0\r\nRAM_SIZE=4\r\n";
  }

  std::vector<std::string> environment() const {
    std::vector<std::string> env = program_environment(server->display(), dir);
    env.insert(env.end(), extra_environment.begin(), extra_environment.end());
    return env;
  }

  // Starts the program and waits for its window with the picture at its final size (1.0x unless
  // `any_size`).
  void launch(const std::vector<std::string>& args = {}, bool any_size = false) {
    program = std::make_unique<ProgramRun>(dir / "pelkora", environment(), dir / "program.log", args);
    ASSERT_TRUE(wait_for(30, [&] {
      window = server->find_window("Pelkora");
      if (!window) return !program->running();
      int x, y, w, h;
      return server->geometry(server->picture_child(window), &x, &y, &w, &h) &&
             (any_size ? w > 100 && h > 100 : w == 768 && h == 512);
    }));
    ASSERT_NE(window, 0u) << "the program ended without a window; see " << (dir / "program.log");
  }

  // The picture, read from the screen.
  std::vector<u32> picture() const {
    // Any other size gives an empty vector, so callers may index a non-empty result as 768x512
    // without further checks.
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
    // std::unique drops only neighbouring equals, hence the sort. Eight different colours among
    // the fifteen samples are enough.
    std::sort(bars.begin(), bars.end());
    return std::unique(bars.begin(), bars.end()) - bars.begin() >= 8;
  }

  // An empty string while the picture isn't ready, which no expected text equals, so a poll simply
  // goes on.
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

  // A copy in the test's folder, because the program writes to the image and BOOTDISK_FILE has to
  // stay as built for other tests.
  fs::path boot_disk(const char* name) const {
    const fs::path path = dir / name;
    fs::copy_file(BOOTDISK_FILE, path, fs::copy_options::overwrite_existing);
    return path;
  }

  // The dark pixels of text in the status bar between x = first and x = last.
  int status_text_pixels(int first, int last) const {
    int wx, wy, ww, wh, px, py, pw, ph, gw = 0, gh = 0;
    if (!server->geometry(window, &wx, &wy, &ww, &wh) || !server->geometry(server->picture_child(window), &px, &py, &pw, &ph))
      return 0;
    const std::vector<u32> all = server->grab(window, &gw, &gh);
    int dark = 0;
    for (int x = px - wx + first; x <= px - wx + last && x < gw; ++x)
      for (int y = py - wy + ph + 3; y < py - wy + ph + 19 && y < gh; ++y) {
        const u32 c = all[size_t(y) * size_t(gw) + size_t(x)];
        dark += ((c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF)) < 300;
      }
    return dark;
  }

  std::vector<u8> cgrom;
  fs::path dir;
  // Set before launch(): variables that override the test environment's.
  std::vector<std::string> extra_environment;
  std::unique_ptr<ProgramRun> program;
  // The main window, which the reading helpers use: 0 until launch() or the test itself sets it.
  Window window = 0;
};

// A window's place and size on the screen.
struct ScreenRect {
  int x = 0, y = 0, w = 0, h = 0;
};

// Owns the X clipboard with a text, as an editor does after Copy, and hands it to whoever asks
// until it goes.
class ClipboardOwner {
 public:
  ClipboardOwner(const std::string& display, std::string text) : text_(std::move(text)) {
    x_ = XOpenDisplay(display.c_str());
    if (!x_) return;
    window_ = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(x_, XInternAtom(x_, "CLIPBOARD", False), window_, CurrentTime);
    XFlush(x_);
    serving_ = std::thread([this] { serve(); });
  }
  ~ClipboardOwner() {
    stop_ = true;
    if (serving_.joinable()) serving_.join();
    if (x_) XCloseDisplay(x_);
  }
  bool owns() const { return x_ != nullptr; }

 private:
  void serve() {
    const Atom utf8 = XInternAtom(x_, "UTF8_STRING", False), targets = XInternAtom(x_, "TARGETS", False);
    while (!stop_) {
      while (XPending(x_)) {
        XEvent e;
        XNextEvent(x_, &e);
        if (e.type != SelectionRequest) continue;
        const XSelectionRequestEvent& r = e.xselectionrequest;
        XEvent reply = selection_reply(r, r.property);
        if (r.target == targets) {
          const Atom offered[] = {targets, utf8, XA_STRING};
          XChangeProperty(x_, r.requestor, r.property, XA_ATOM, 32, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(offered), 3);
        } else if (r.target == utf8 || r.target == XA_STRING) {
          XChangeProperty(x_, r.requestor, r.property, r.target, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(text_.data()), int(text_.size()));
        } else {
          reply.xselection.property = None;
        }
        XSendEvent(x_, r.requestor, False, NoEventMask, &reply);
        XFlush(x_);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  std::string text_;
  Display* x_ = nullptr;
  Window window_ = 0;
  std::atomic<bool> stop_{false};
  std::thread serving_;
};

constexpr const char* START_TITLE = "    Pelkora  X68000 emulator  -  open boot ROM";

TEST_F(ProgramTest, ShowsTheMachinePictureKeepsOneCopyAndSavesOnClose) {
  // These locals hide the fixture's `program` and `window`. The fixture's window stays 0, so row()
  // and picture() are no use here and the test grabs the window directly.
  ProgramRun program(dir / "pelkora", environment(), dir / "program.log");
  Window window = 0;
  ASSERT_TRUE(wait_for(30, [&] { return (window = server->find_window("Pelkora")) != 0 || !program.running(); }));
  ASSERT_NE(window, 0u) << "the program ended without a window; see " << (dir / "program.log");
  EXPECT_EQ(server->title(window), "Pelkora");

  // The open ROM's start screen, read back from the window's pixels against the font.
  const std::string title = "    Pelkora  X68000 emulator  -  open boot ROM";
  int width = 0, height = 0;
  std::vector<u32> shown;
  // The last grab stays in `shown`, so the saved picture and the messages below describe the frame
  // that was judged. The size is tested before text_row, which would otherwise read out of bounds.
  const bool title_shown = wait_for(20, [&] {
    shown = server->grab(server->picture_child(window), &width, &height);
    return width == 768 && height == 512 && text_row(shown, width, ROW_TITLE, cgrom) == title;
  });
  // Saved ahead of the assertions, so a failing run leaves it too.
  save_ppm(dir / "window.ppm", shown, width, height);
  ASSERT_EQ(width, 768);
  ASSERT_EQ(height, 512);
  EXPECT_TRUE(title_shown) << "window shows \"" << text_row(shown, width, ROW_TITLE, cgrom) << "\"; see "
                           << (dir / "window.ppm");
  // Follows from RAM_SIZE=4 in SetUp's settings file.
  EXPECT_EQ(text_row(shown, width, ROW_MEMORY, cgrom), "    Main memory 4 MB");

  // A second copy brings the first to the front and ends with 0.
  ProgramRun second(dir / "pelkora", environment(), dir / "second.log");
  // It shares the first copy's folder, display and XDG_RUNTIME_DIR, but has its own log, so the
  // message found there can only be its own.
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
  // SetUp's file had neither this key nor KEY_70: the program added them when saving.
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
  // Dying of the signal would give 128 + 15 = 143, so 0 means the program caught it and closed
  // normally.
  EXPECT_EQ(program.wait_exit(30), 0);
  EXPECT_EQ(fs::file_size(dir / "SRAM.DAT"), SRAM_SIZE);
  // SetUp's own file is only 57 bytes long.
  EXPECT_GT(fs::file_size(dir / "pelkora.ini"), 1000u) << "every setting is written";
}

TEST_F(ProgramTest, AnImageNamedOnTheCommandLineBootsAndLightsTheDriveLamp) {
  ASSERT_NO_FATAL_FAILURE(launch({boot_disk("boot.xdf").string()}));
  EXPECT_TRUE(wait_for(30, [&] { return shows_colour_bars(); })) << "the boot disk's picture; see " << dir;
  // Only "not off" is asked, as the lamp may show an access at this moment.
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
  // The popup can be found before it has its final size; keys are sent once it is taller than 20
  // pixels.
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
struct OpenBootRomTest : ProgramTest {
  void starts_after_the_message() {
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
};

TEST_F(OpenBootRomTest, WithoutAnyIplFileItStartsOnItsOwnOpenBootRom) {
  fs::remove(dir / "OPENIPL.DAT");
  starts_after_the_message();
}

// A copied program alone in its folder starts on the ROMs it carries: the open boot ROM, and the
// font ROM the build drew, which the start screen's text is read with.
TEST_F(OpenBootRomTest, AloneInItsFolderItStartsOnTheRomsItCarries) {
  fs::remove(dir / "OPENIPL.DAT");
  fs::remove(dir / "CGROM.TMP");
  starts_after_the_message();
}

TEST_F(ProgramTest, ResetReturnsToTheStartScreen) {
  ASSERT_NO_FATAL_FAILURE(launch());
  ASSERT_TRUE(wait_for(20, [&] { return row(ROW_TITLE) == START_TITLE; }));
  point_at_picture();
  ASSERT_TRUE(wait_for(20, [&] {
    server->hold(XK_a, 100);
    return row(ROW_KEYS).find("    Keys: a") == 0;
  })) << "typed keys are echoed: \"" << row(ROW_KEYS) << "\"";
  server->press({XK_Control_L, XK_Shift_L}, XK_r);
  EXPECT_TRUE(wait_for(20, [&] { return row(ROW_KEYS) == "    Keys:" && row(ROW_TITLE) == START_TITLE; }))
      << "shows \"" << row(ROW_KEYS) << "\"";
}

// Hotkeys from the settings file: one moved to another key, one set to none, which then no
// longer acts and goes to the machine.
TEST_F(ProgramTest, AHotkeyCanBeMovedOrSetToNone) {
  std::ofstream(dir / "pelkora.ini", std::ios::app) << "[HOTKEY]\r\nRESET=Ctrl+F1\r\nSCREENSHOT=none\r\n";
  ASSERT_NO_FATAL_FAILURE(launch());
  ASSERT_TRUE(wait_for(20, [&] { return row(ROW_TITLE) == START_TITLE; }));
  point_at_picture();
  server->press({XK_Control_L, XK_Shift_L}, XK_s);
  ASSERT_TRUE(wait_for(20, [&] {
    server->hold(XK_a, 100);
    return row(ROW_KEYS).find("a") != std::string::npos;
  })) << "typed keys are echoed: \"" << row(ROW_KEYS) << "\"";
  server->press({XK_Control_L}, XK_F1);
  EXPECT_TRUE(wait_for(20, [&] { return row(ROW_KEYS) == "    Keys:" && row(ROW_TITLE) == START_TITLE; }))
      << "Ctrl+F1 resets: \"" << row(ROW_KEYS) << "\"";
  EXPECT_FALSE(fs::exists(dir / "pelkora_0001.png")) << "the screenshot has no key";
  server->request_close(window);
  ASSERT_EQ(program->wait_exit(30), 0);
  std::ifstream in(dir / "pelkora.ini");
  const std::string ini((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(ini.find("SCREENSHOT=none"), std::string::npos) << ini;
  EXPECT_NE(ini.find("LOAD_SLOT_1=none"), std::string::npos) << "its default went to RESET";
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
  // Set to 0 because the failure message prints them even if geometry() never succeeds.
  int x1 = 0, y1 = 0, w1 = 0, h1 = 0;
  EXPECT_TRUE(wait_for(20, [&] {
    return server->geometry(window, &x1, &y1, &w1, &h1) && w1 == w0 && h1 == h0 && x1 == x0 && y1 == y0;
  })) << "back at " << x1 << "," << y1 << " " << w1 << "x" << h1 << ", was " << x0 << "," << y0 << " " << w0 << "x"
      << h0;
}

TEST_F(ProgramTest, PauseStopsTheFrameCountAndResumeGoesOn) {
  // Appended to SetUp's file, under the same section, and before the launch, so that the program
  // reads it when it starts.
  std::ofstream(dir / "pelkora.ini", std::ios::app) << "TITLE_BAR_INFO=3\r\n";
  ASSERT_NO_FATAL_FAILURE(launch());
  ASSERT_TRUE(wait_for(20, [&] { return server->title(window).find("fps") != std::string::npos; }));
  point_at_picture();
  server->press({XK_Control_L, XK_Shift_L}, XK_p);
  EXPECT_TRUE(wait_for(20, [&] { return server->title(window) == "Pelkora / 0.00fps"; }))
      << server->title(window);
  server->press({XK_Control_L, XK_Shift_L}, XK_p);
  // "fps" is required too, or a title without any frame rate would pass as resumed.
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
  // More than 24 bytes means that both header fields read below, bytes 16 to 23, are there.
  ASSERT_TRUE(wait_for(20, [&] {
    png = read_file(shot);
    return png.size() > 24;
  })) << "portable use keeps it beside the program";
  // PNG stores numbers high byte first: 00 00 03 00 is 768. The width follows the 8-byte signature
  // and the IHDR chunk's length and type, 8 + 4 + 4 = 16.
  auto be32 = [&](size_t at) { return u32(png[at]) << 24 | u32(png[at + 1]) << 16 | u32(png[at + 2]) << 8 | png[at + 3]; };
  EXPECT_EQ(be32(16), 768u);
  EXPECT_EQ(be32(20), 512u);
}

// A slot saved by its key shows in the load menu with its picture; the empty ones have none.
TEST_F(ProgramTest, TheLoadMenuShowsASavedSlotWithItsPicture) {
  ASSERT_NO_FATAL_FAILURE(launch());
  ASSERT_TRUE(wait_for(20, [&] { return row(ROW_TITLE) == START_TITLE; }));
  point_at_picture();
  server->press({XK_Control_L, XK_Shift_L}, XK_F3);
  ASSERT_TRUE(wait_for(20, [&] { return fs::exists(dir / "pelkora_state03.png"); })) << "the slot's picture";
  EXPECT_TRUE(fs::exists(dir / "pelkora_state03.sav"));
  const std::vector<std::pair<int, int>> titles = server->menu_titles(window);
  ASSERT_GE(titles.size(), 1u);
  server->click(titles[0].first, titles[0].second);
  ASSERT_TRUE(wait_for(10, [&] { return server->windows_except(window).size() == 1; }));
  // Reset, interrupt, paste, save, load: the fifth item opens to the right.
  for (int i = 0; i < 5; ++i) server->press({}, XK_Down);
  server->press({}, XK_Right);
  Window slots = 0;
  int sx, sy, sw, sh;
  ASSERT_TRUE(wait_for(10, [&] {
    const std::vector<Window> open = server->windows_except(window);
    slots = open.size() == 2 ? open.back() : 0;
    return slots && server->geometry(slots, &sx, &sy, &sw, &sh) && sh > 200;
  }));
  // Dark dots of the start screen in the pictures' column, row by row of the menu.
  std::vector<int> dark_rows;
  ASSERT_TRUE(wait_for(10, [&] {
    int w = 0, h = 0;
    const std::vector<u32> p = server->grab(slots, &w, &h);
    dark_rows.clear();
    for (int y = 0; y < h; ++y) {
      int dark = 0;
      for (int x = 2; x < std::min(w, 56); ++x) {
        const u32 c = p[size_t(y) * size_t(w) + size_t(x)];
        dark += ((c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF)) < 150;
      }
      if (dark > 20) dark_rows.push_back(y);
    }
    return dark_rows.size() >= 20;
  })) << dark_rows.size() << " rows of a picture in a menu " << sw << "x" << sh;
  EXPECT_LT(dark_rows.back() - dark_rows.front(), sh / 4) << "one slot's picture, not every slot's";
  server->press({}, XK_Escape);
  server->press({}, XK_Escape);
}

// Under a file-size limit a save state that does not fit fails as any write does: a message, the
// program runs on, no slot file and no new file left, and what fits is still saved at the end.
// The state holds a disk of bytes that do not compress, so that it is larger than SRAM.DAT.
TEST_F(ProgramTest, AFileSizeLimitFailsTheSaveStateAndTheProgramRunsOn) {
  std::vector<u8> disk = blank_2hd_image();
  std::mt19937 noise(1);
  for (size_t at = 11 * 1024; at < disk.size(); ++at) disk[at] = u8(noise());
  std::ofstream(dir / "noise.xdf", std::ios::binary).write(reinterpret_cast<const char*>(disk.data()), std::streamsize(disk.size()));
  rlimit unlimited{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &unlimited), 0);
  const rlimit one_megabyte{1u << 20, unlimited.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &one_megabyte), 0);
  launch({(dir / "noise.xdf").string()});
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &unlimited), 0);
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(wait_for(20, [&] { return drive0_lamp() == LAMP_READY; })) << "the disk is in";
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
  // The log holds standard output and standard error, and is complete once the program has exited.
  const std::vector<u8> log = read_file(dir / "program.log");
  EXPECT_EQ(std::string(log.begin(), log.end()).find("translation"), std::string::npos) << "the English texts load";
}

// A menu closed to open a modal dialog leaves no trace on the picture while the dialog is open,
// nor does the dialog once it closes: the picture is drawn again where they were.
TEST_F(ProgramTest, ThePictureRepaintsWhereAMenuAndADialogWere) {
  ASSERT_NO_FATAL_FAILURE(launch());
  ASSERT_TRUE(wait_for(20, [&] { return row(ROW_TITLE) == START_TITLE; }));
  const std::vector<u32> before = picture();
  int px, py, pw, ph;
  server->geometry(server->picture_child(window), &px, &py, &pw, &ph);
  const std::vector<std::pair<int, int>> titles = server->menu_titles(window);
  ASSERT_GE(titles.size(), 2u);
  server->click(titles[1].first, titles[1].second);
  Window popup = 0;
  ScreenRect menu;
  ASSERT_TRUE(wait_for(10, [&] {
    popup = server->find_window_except(window);
    return popup && server->geometry(popup, &menu.x, &menu.y, &menu.w, &menu.h) && menu.h > 20;
  }));
  server->press({}, XK_Down);
  server->press({}, XK_Return);
  Window dialog = 0;
  ASSERT_TRUE(wait_for(20, [&] { return (dialog = server->find_window("ディスクイメージの選択")) != 0; }));
  // Moved clear of where the menu was, as a user drags it.
  XMoveWindow(server->x(), dialog, 300, 300);
  XFlush(server->x());
  ScreenRect box;
  ASSERT_TRUE(wait_for(10, [&] { return server->geometry(dialog, &box.x, &box.y, &box.w, &box.h) && box.x == 300; }));
  // The dots of the picture the menu covered and the dialog does not, lit and dark as before (the
  // start screen's colours fade in).
  int compared = 0, differing = 0;
  const auto uncovered_as_before = [&](int last_row) {
    const std::vector<u32> now = picture();
    if (now.empty()) return false;
    compared = differing = 0;
    for (int y = std::max(menu.y, py); y < std::min(menu.y + menu.h, py + last_row); ++y)
      for (int x = std::max(menu.x, px); x < std::min(menu.x + menu.w, px + pw); ++x) {
        if (x >= box.x - 8 && x < box.x + box.w + 8 && y >= box.y - 30 && y < box.y + box.h + 8) continue;
        const size_t at = size_t(y - py) * 768 + size_t(x - px);
        differing += (now[at] != 0) != (before[at] != 0);
        ++compared;
      }
    return compared > 100 && differing == 0;
  };
  EXPECT_TRUE(wait_for(20, [&] { return uncovered_as_before(512); }))
      << "the closed menu is gone while the dialog is open: " << differing << " of " << compared << " dots differ; menu "
      << menu.x << "," << menu.y << " " << menu.w << "x" << menu.h << ", dialog " << box.x << "," << box.y << " " << box.w
      << "x" << box.h << ", picture at " << px << "," << py;
  ASSERT_TRUE(server->take_focus(dialog));
  server->press({}, XK_Escape);
  ASSERT_TRUE(wait_for(20, [&] { return server->find_window("ディスクイメージの選択") == 0; }));
  box = ScreenRect{};
  // Above the clock's row, which runs again.
  EXPECT_TRUE(wait_for(20, [&] { return uncovered_as_before(5 * CELL_H); }))
      << "and so is the dialog once closed: " << differing << " of " << compared << " dots differ";
}

// Pausing tells so over the picture's top-left corner, and the message fades after a moment.
TEST_F(ProgramTest, AnOnScreenMessageShowsThePauseAndFades) {
  ASSERT_NO_FATAL_FAILURE(launch({"--lang", "en"}));
  ASSERT_TRUE(wait_for(20, [&] { return row(ROW_TITLE) == START_TITLE; }));
  // The corner above the title row, dark on the start screen.
  const auto corner_lit = [&] {
    const std::vector<u32> p = picture();
    int lit = 0;
    for (int y = 12; y < 30 && !p.empty(); ++y)
      for (int x = 12; x < 300; ++x) lit += p[size_t(y) * 768 + size_t(x)] != 0;
    return lit;
  };
  ASSERT_EQ(corner_lit(), 0);
  point_at_picture();
  server->press({XK_Control_L, XK_Shift_L}, XK_p);
  EXPECT_TRUE(wait_for(10, [&] { return corner_lit() > 100; })) << "the message shows";
  EXPECT_TRUE(wait_for(10, [&] { return corner_lit() == 0; })) << "and is gone after a few seconds";
}

// The ROMs from a folder of their own, the settings from a file of their own, and full screen
// from the start, all from the command line.
TEST_F(ProgramTest, TheCommandLineNamesTheRomFolderTheSettingsFileAndFullScreen) {
  fs::create_directories(dir / "roms");
  fs::rename(dir / "OPENIPL.DAT", dir / "roms" / "OPENIPL.DAT");
  fs::rename(dir / "CGROM.TMP", dir / "roms" / "CGROM.TMP");
  const fs::path ini = dir / "elsewhere.ini";
  fs::rename(dir / "pelkora.ini", ini);
  std::ofstream(dir / "pelkora.ini") << "";
  program = std::make_unique<ProgramRun>(dir / "pelkora", environment(), dir / "program.log",
                                         std::vector<std::string>{"--rom-dir", (dir / "roms").string(), "--config",
                                                                  ini.string(), "--fullscreen"});
  ASSERT_TRUE(wait_for(30, [&] {
    window = server->find_window("Pelkora");
    int x, y, w, h;
    return (window && server->geometry(window, &x, &y, &w, &h) && w == 1280 && h == 1024) || !program->running();
  })) << "full screen from the start; see " << (dir / "program.log");
  ASSERT_TRUE(program->running());
  point_at_picture();
  server->press({XK_Alt_L}, XK_Return);
  EXPECT_TRUE(wait_for(20, [&] { return row(ROW_TITLE) == START_TITLE; })) << "the ROMs were found in their folder";
  EXPECT_EQ(row(ROW_MEMORY), "    Main memory 4 MB") << "the settings are the named file's";
  server->request_close(window);
  EXPECT_EQ(program->wait_exit(30), 0);
  EXPECT_GT(fs::file_size(ini), 1000u) << "and are saved there";
}

// With no language chosen, the system's decides: English under an English locale.
TEST_F(ProgramTest, TheSystemsLanguageDecidesWhenNoneIsChosen) {
  extra_environment = {"LANG=en_US.UTF-8"};
  ASSERT_NO_FATAL_FAILURE(launch());
  ASSERT_TRUE(wait_for(20, [&] { return row(ROW_TITLE) == START_TITLE; }));
  const std::vector<std::pair<int, int>> titles = server->menu_titles(window);
  ASSERT_GE(titles.size(), 2u);
  server->click(titles[1].first, titles[1].second);
  ASSERT_TRUE(wait_for(10, [&] { return server->find_window_except(window) != 0; }));
  server->press({}, XK_Down);
  server->press({}, XK_Return);
  EXPECT_TRUE(wait_for(20, [&] { return server->find_window("Choose a disk image") != 0; })) << "the dialog is English";
}

// With no audio output at all the program runs silent, says so in its status bar, and ends as
// ever.
TEST_F(ProgramTest, WithoutASoundDeviceItRunsSilentAndSaysSo) {
  extra_environment = {"SDL_AUDIODRIVER=no-such-driver"};
  ASSERT_NO_FATAL_FAILURE(launch({"--lang", "en"}));
  EXPECT_TRUE(wait_for(20, [&] { return row(ROW_TITLE) == START_TITLE; })) << "the machine runs";
  EXPECT_TRUE(wait_for(20, [&] { return status_text_pixels(405, 590) > 20; })) << "the notice shows beside the drives";
  server->request_close(window);
  EXPECT_EQ(program->wait_exit(30), 0);
}

// Taps far shorter than a frame, and Shift around a key in the same instant, all reach the
// machine in order; Ctrl+V types the clipboard.
TEST_F(ProgramTest, ShortTapsArriveInOrderAndPasteTypesTheClipboard) {
  ASSERT_NO_FATAL_FAILURE(launch());
  ASSERT_TRUE(wait_for(20, [&] { return row(ROW_TITLE) == START_TITLE; }));
  EXPECT_EQ(status_text_pixels(405, 590), 0) << "with sound there is no notice";
  point_at_picture();
  ASSERT_TRUE(server->take_focus(window));
  const std::string taps = "qwertyuiopasdfghjklzxcvbnm";
  server->type(taps + "ABC");
  const std::string typed = "    Keys: " + taps + "ABC";
  EXPECT_TRUE(wait_for(20, [&] { return row(ROW_KEYS) == typed; })) << "shows \"" << row(ROW_KEYS) << "\"";

  ClipboardOwner clipboard(server->display(), "Pasted 42");
  ASSERT_TRUE(clipboard.owns());
  server->press({XK_Control_L}, XK_v);
  EXPECT_TRUE(wait_for(20, [&] { return row(ROW_KEYS) == typed + "Pasted 42"; })) << "shows \"" << row(ROW_KEYS) << "\"";
}

// The program under a real window manager (Debian's openbox), which decorates and places its
// window, honours its size hints and takes it to full screen.
class WindowManagerTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    if (!server_ready()) return;
    if (std::system("command -v openbox >/dev/null 2>&1") != 0) GTEST_SKIP() << "install Debian's openbox package";
    manager = fork();
    if (manager == 0) {
      setenv("DISPLAY", server->display().c_str(), 1);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
      _exit(127);
    }
    Display* x = server->x();
    const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
    ASSERT_TRUE(wait_for(20, [&] {
      Atom type;
      int format;
      unsigned long items = 0, after;
      unsigned char* data = nullptr;
      XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, XA_WINDOW, &type, &format, &items, &after, &data);
      if (data) XFree(data);
      return items == 1;
    })) << "openbox took the display";
  }
  void TearDown() override {
    program.reset();
    if (manager > 0) {
      kill(manager, SIGTERM);
      waitpid(manager, nullptr, 0);
    }
  }
  void start_at(int size) {
    std::ofstream(dir / "pelkora.ini", std::ios::app) << "SCREEN_SIZE=" << size << "\r\n";
    ASSERT_NO_FATAL_FAILURE(launch({}, true));
  }
  // The window with the frame the window manager put around it, on the screen.
  ScreenRect outer() const {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    XQueryTree(server->x(), window, &root, &parent, &children, &count);
    if (children) XFree(children);
    ScreenRect r;
    server->geometry(parent == root ? window : parent, &r.x, &r.y, &r.w, &r.h);
    return r;
  }
  ScreenRect picture_area() const {
    ScreenRect r;
    server->geometry(server->picture_child(window), &r.x, &r.y, &r.w, &r.h);
    return r;
  }
  static bool on_screen(const ScreenRect& r) { return r.x >= 0 && r.y >= 0 && r.x + r.w <= 1280 && r.y + r.h <= 1024; }

  pid_t manager = -1;
};

TEST_F(WindowManagerTest, ALargePresetIsCappedToTheScreenAndTheFrameStaysOnIt) {
  ASSERT_NO_FATAL_FAILURE(start_at(3));
  ScreenRect frame;
  EXPECT_TRUE(wait_for(20, [&] { return on_screen(frame = outer()); }))
      << "the 2.5x window at " << frame.x << "," << frame.y << " " << frame.w << "x" << frame.h;
  const ScreenRect picture = picture_area();
  EXPECT_LT(picture.w, 1280);
  EXPECT_NEAR(double(picture.w) / picture.h, 1.5, 0.02) << "the capped size keeps its proportions: " << picture.w << "x"
                                                         << picture.h << " in " << frame.w << "x" << frame.h;
}

TEST_F(WindowManagerTest, TheWindowIsResizedFreelyAndThePictureScalesToFit) {
  ASSERT_NO_FATAL_FAILURE(start_at(0));
  ASSERT_TRUE(wait_for(20, [&] { return row(ROW_TITLE) == START_TITLE; }));
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(server->x(), window, &hints, &supplied));
  EXPECT_TRUE(!(hints.flags & PMaxSize) || hints.max_width > hints.min_width) << "no maximum that equals the minimum";
  XResizeWindow(server->x(), window, 1000, 900);
  XFlush(server->x());
  ScreenRect picture;
  ASSERT_TRUE(wait_for(20, [&] { return (picture = picture_area()).w == 1000; })) << "the picture is " << picture.w << " wide";
  // The 3:2 picture fills the width and is centred between black bands; the title row, scaled by
  // 1000 / 768, starts four columns in, at x = 42.
  int w = 0, h = 0, band = 0, lit = 0, left_of_text = 0;
  const bool scaled = wait_for(20, [&] {
    const std::vector<u32> shown = server->grab(server->picture_child(window), &w, &h);
    if (w != 1000) return false;
    band = (h - 1000 * 2 / 3) / 2;
    const int title_y = band + (ROW_TITLE * CELL_H + CELL_H / 2) * 1000 / 768;
    lit = left_of_text = 0;
    for (int x = 0; x < 200; ++x) (x < 36 ? left_of_text : lit) += shown[size_t(title_y) * size_t(w) + size_t(x)] != 0;
    return shown[size_t(band / 2) * size_t(w) + 500] == 0 && lit > 10 && left_of_text == 0;
  });
  EXPECT_TRUE(scaled) << "bands of " << band << ", " << lit << " lit dots of the title, " << left_of_text
                      << " left of it";
  EXPECT_GT(band, 10);
}

TEST_F(WindowManagerTest, FullScreenFromALargeSizeAndBackToWhereItWas) {
  ASSERT_NO_FATAL_FAILURE(start_at(2));
  ScreenRect before;
  ASSERT_TRUE(wait_for(20, [&] { return on_screen(before = outer()); }));
  point_at_picture();
  ASSERT_TRUE(server->take_focus(window));
  server->press({XK_Alt_L}, XK_Return);
  ScreenRect o;
  EXPECT_TRUE(wait_for(20, [&] {
    server->geometry(window, &o.x, &o.y, &o.w, &o.h);
    return picture_area().w == 1280 && o.x == 0 && o.y == 0 && o.w == 1280 && o.h == 1024;
  })) << "the window covers the screen, no title bar: at " << o.x << "," << o.y << " " << o.w << "x" << o.h;
  server->press({XK_Alt_L}, XK_Return);
  ScreenRect after;
  EXPECT_TRUE(wait_for(20, [&] {
    after = outer();
    return after.x == before.x && after.y == before.y && after.w == before.w && after.h == before.h;
  })) << "back at " << after.x << "," << after.y << " " << after.w << "x" << after.h << ", was " << before.x << ","
      << before.y << " " << before.w << "x" << before.h;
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
  } cases[] = {{{"--help"}, 0, "Usage: pelkora [options] [IMAGE0 [IMAGE1]]"},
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
