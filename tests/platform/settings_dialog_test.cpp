// The settings dialog of the real program, worked with real key presses under an X server of the
// test's own: a new window size and FM volume, a key assignment the X68000 then receives, and a
// new hard-disk image.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/machine.h"
#include "program_run.h"
#include "x11_session.h"

// After the test framework, whose names the X headers' macros would replace.
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace fs = std::filesystem;

namespace {

constexpr int CELL_W = 8, CELL_H = 16;
constexpr u32 FONT_8X16 = 0x3A800;
constexpr int ROW_TITLE = 2, ROW_KEYS = 8, KEYS_FIRST_COL = 10;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class SettingsDialogTest : public XvfbSuite {
 protected:
  void SetUp() override {
    XvfbSuite::SetUp();
    if (!server_ready()) return;
    int event, error, major, minor;
    ASSERT_TRUE(XTestQueryExtension(server->x(), &event, &error, &major, &minor)) << "the X server has no XTEST";
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::path(PELKORA_TEST_DIR) / (std::string("dialog-") + info->name());
    program_folder(dir);
    ASSERT_NO_FATAL_FAILURE(give_open_roms(dir, &cgrom));
    std::ofstream(dir / "pelkora.ini") << "[SETTING]\r\nSCREEN_ASPECT=0\r\nSCREEN_INTERP=0\r\n";
    program = std::make_unique<ProgramRun>(dir / "pelkora", program_environment(server->display(), dir),
                                           dir / "program.log");
    ASSERT_TRUE(wait_for(30, [&] { return (main = server->find_window("Pelkora")) != 0 || !program->running(); }));
    ASSERT_NE(main, 0u) << "no window; see " << (dir / "program.log");
    // The machine runs once its start screen shows.
    ASSERT_TRUE(wait_for(30, [&] { return row_shows(ROW_TITLE, 4, "Pelkora"); })) << "see " << (dir / "program.log");
  }

  void TearDown() override {
    if (program && program->running()) program->signal(SIGKILL);
  }

  // Whether the picture's text row shows `text` from `column` on, cell by cell against the font.
  bool row_shows(int row, int column, const std::string& text) {
    int width = 0, height = 0;
    const std::vector<u32> pixels = server->grab(server->picture_child(main), &width, &height);
    if (pixels.empty() || (column + int(text.size())) * CELL_W > width || (row + 1) * CELL_H > height) return false;
    const u32 background = pixels[0];
    for (size_t n = 0; n < text.size(); ++n)
      for (int y = 0; y < CELL_H; ++y) {
        u8 bits = 0;
        for (int x = 0; x < CELL_W; ++x)
          if (pixels[size_t(row * CELL_H + y) * size_t(width) + size_t((column + int(n)) * CELL_W + x)] != background)
            bits |= u8(0x80 >> x);
        if (bits != cgrom[FONT_8X16 + u32(u8(text[n])) * 16 + u32(y)]) return false;
      }
    return true;
  }

  // The window the keys go to, focused as a window manager would on a click, once it is shown.
  Window focus(const std::string& title) {
    Window w = 0;
    if (!wait_for(20, [&] { return (w = server->find_window(title)) != 0; })) {
      snapshot("no-window");
      ADD_FAILURE() << "no window \"" << title << "\"; see " << (dir / "no-window.ppm");
      return 0;
    }
    EXPECT_TRUE(server->take_focus(w)) << "\"" << title << "\" takes the keys";
    return w;
  }

  // A shown top-level window other than the main one whose title starts with `prefix`.
  Window other_window(const std::string& prefix) const {
    Window root = DefaultRootWindow(server->x()), parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(server->x(), root, &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i)
      if (children[i] != main && server->title(children[i]).rfind(prefix, 0) == 0 && server->viewable(children[i]))
        found = children[i];
    if (children) XFree(children);
    return found;
  }

  // The whole screen, for a look at what the test saw.
  void snapshot(const std::string& name) const {
    int width = 0, height = 0;
    const std::vector<u32> pixels = server->grab(DefaultRootWindow(server->x()), &width, &height);
    save_ppm(dir / (name + ".ppm"), pixels, width, height);
  }

  bool gone(const std::string& title) {
    if (wait_for(20, [&] { return server->find_window(title) == 0; })) return true;
    snapshot("still-there");
    ADD_FAILURE() << "\"" << title << "\" stays; see " << (dir / "still-there.ppm");
    return false;
  }

  void key(KeySym sym, bool down) {
    XTestFakeKeyEvent(server->x(), XKeysymToKeycode(server->x(), sym), down, CurrentTime);
    XSync(server->x(), False);
  }

  // A press and release, with modifiers held around it.
  void press(KeySym sym, std::initializer_list<KeySym> held = {}) {
    for (KeySym m : held) key(m, true);
    key(sym, true);
    key(sym, false);
    for (KeySym m : held) key(m, false);
  }

  void next_page(int times) {
    for (int i = 0; i < times; ++i) press(XK_Tab, {XK_Control_L});
  }

  // As a user opens it: a click on the last menu title, "動作", then its last item, "設定 ...",
  // chosen with the arrow keys the open menu takes.
  void open_settings() {
    focus("Pelkora");
    std::vector<std::pair<int, int>> titles;
    ASSERT_TRUE(wait_for(20, [&] { return !(titles = server->menu_titles(main)).empty(); }))
        << "the menu bar shows its titles";
    server->click(titles.back().first, titles.back().second);
    ASSERT_TRUE(wait_for(20, [&] { return server->find_window_except(main) != 0; })) << "the menu opens";
    press(XK_Up);                     // from no item to the last
    press(XK_Return);
    ASSERT_NE(focus("設定"), 0u);
  }

  void close_program() {
    server->request_close(main);
    ASSERT_EQ(program->wait_exit(30), 0) << "see " << (dir / "program.log");
  }

  std::vector<u8> cgrom;
  fs::path dir;
  std::unique_ptr<ProgramRun> program;
  Window main = 0;
};


TEST_F(SettingsDialogTest, ANewWindowSizeAndFmVolumeApplyAtOnceAndReachTheFile) {
  open_settings();
  next_page(1);                     // 画面
  press(XK_w, {XK_Alt_L});          // the window-size combo
  press(XK_Down);                   // 1.5×
  next_page(4);                     // 内蔵音源
  press(XK_f, {XK_Alt_L});          // the OPM volume
  press(XK_Page_Up);                // one page step up: 3.4 dB
  press(XK_Return);                 // OK
  ASSERT_TRUE(gone("設定"));

  int width = 0, height = 0;
  EXPECT_TRUE(wait_for(20, [&] {
    server->grab(server->picture_child(main), &width, &height);
    return width == 1152 && height == 768;
  })) << "the picture area is " << width << " x " << height;
  const std::string ini_now = read_text(dir / "pelkora.ini");
  EXPECT_NE(ini_now.find("SCREEN_SIZE=1\r\n"), std::string::npos) << "OK writes the file at once";

  close_program();
  const std::string ini = read_text(dir / "pelkora.ini");
  EXPECT_NE(ini.find("SCREEN_SIZE=1\r\n"), std::string::npos);
  EXPECT_NE(ini.find("VOLUME_OPM=34\r\n"), std::string::npos);
  EXPECT_NE(ini.find("SCREEN_ASPECT=0\r\n"), std::string::npos);
}

TEST_F(SettingsDialogTest, AKeyAssignedByPressingItReachesTheMachineAndTheFile) {
  open_settings();
  next_page(2);                     // キーボード, the focus on the first key, BREAK
  for (int i = 0; i < 32; ++i) press(XK_Tab);  // テンキー 7
  press(XK_space);
  ASSERT_NE(focus("キー割り当て"), 0u);
  press(XK_a);                      // a fixed key: refused, the dialog stays
  press(XK_Control_R);              // right Ctrl, free by default
  ASSERT_TRUE(gone("キー割り当て"));
  focus("設定");
  press(XK_Return);
  ASSERT_TRUE(gone("設定"));

  // Held until the machine has seen it, as a finger holds a key for several frames.
  focus("Pelkora");
  key(XK_Control_R, true);
  EXPECT_TRUE(wait_for(20, [&] { return row_shows(ROW_KEYS, KEYS_FIRST_COL, "7"); }))
      << "the X68000 sees テンキー 7 for right Ctrl";
  key(XK_Control_R, false);

  close_program();
  const std::string ini = read_text(dir / "pelkora.ini");
  EXPECT_NE(ini.find("KEY_43=273\r\n"), std::string::npos) << "0x111 for テンキー 7";
}

TEST_F(SettingsDialogTest, ANewTenMegabyteImageIsMadeAndConnected) {
  open_settings();
  next_page(7);                     // SASI, the focus on the list
  press(XK_Tab);                    // 追加
  press(XK_Tab);                    // 作成
  press(XK_space);
  ASSERT_NE(focus("SASI HDDイメージファイルの選択"), 0u);
  press(XK_Return);                 // the proposed name
  ASSERT_NE(focus("HDDイメージの作成"), 0u);
  press(XK_Up);                     // 20Mb
  press(XK_Up);                     // 10Mb
  press(XK_Return);
  ASSERT_TRUE(gone("HDDイメージの作成"));
  const fs::path image = dir / "新規イメージ.hdf";
  ASSERT_TRUE(fs::exists(image));
  const std::vector<u8> bytes = read_file(image);
  EXPECT_EQ(bytes.size(), 10441728u);
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), u8(0)), 10441728);

  focus("設定");
  press(XK_Return);
  // A new disk counts from the next reset, which a message says before the dialog closes.
  Window note = 0;
  ASSERT_TRUE(wait_for(20, [&] { return (note = other_window("Pelkora")) != 0; }));
  XSetInputFocus(server->x(), note, RevertToParent, CurrentTime);
  XSync(server->x(), False);
  press(XK_Return);
  ASSERT_TRUE(gone("設定"));
  close_program();
  const std::string ini = read_text(dir / "pelkora.ini");
  EXPECT_NE(ini.find("SASI0=" + image.string() + "\r\n"), std::string::npos) << ini.substr(0, 2000);
}

TEST_F(SettingsDialogTest, ATerminationRequestWhileTheDialogIsOpenStillClosesAndSaves) {
  open_settings();
  next_page(2);                     // キーボード
  press(XK_space);                  // BREAK: the key capture over the settings
  ASSERT_NE(focus("キー割り当て"), 0u);
  program->signal(SIGTERM);
  EXPECT_EQ(program->wait_exit(30), 0) << "see " << (dir / "program.log");
  const std::string ini = read_text(dir / "pelkora.ini");
  EXPECT_NE(ini.find("KEY_70=16\r\n"), std::string::npos) << "every setting is written";
  EXPECT_NE(ini.find("KEY_61=0\r\n"), std::string::npos) << "nothing was assigned";
}

}  // namespace
