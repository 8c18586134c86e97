// The core in the real RetroArch (Debian's package), under an X server of the test's own with the
// null audio driver and a configuration file and home folder of its own: it boots our test disk,
// and RetroArch's screenshot at the last frame shows the disk's colour bars.

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "tests/platform/program_run.h"
#include "tests/platform/x11_session.h"

namespace fs = std::filesystem;

namespace {

// The shell's exit status is the answer, 0 when the command is found; its output is thrown away.
bool retroarch_installed() { return std::system("command -v retroarch >/dev/null 2>&1") == 0; }

// The PNG's pixels as 0xRRGGBB; empty when it cannot be read.
std::vector<u32> read_png(const fs::path& path, u32* width, u32* height) {
  // On either early return the width and height stay as the caller set them, so the caller has to
  // check for an empty result before using them.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  // Set between the two read calls, this makes libpng convert whatever the file holds to three
  // bytes a pixel, the layout the loop below relies on.
  image.format = PNG_FORMAT_RGB;
  std::vector<u8> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  *width = image.width;
  *height = image.height;
  std::vector<u32> pixels(size_t(image.width) * image.height);
  // Bytes 12 34 56 in hex become 0x123456, so black is 0 and can be tested as such.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = u32(rgb[3 * i]) << 16 | u32(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
  return pixels;
}

// Adds to the X server of XvfbSuite a fresh folder that holds everything RetroArch reads or
// writes, so no settings or saves of the user take part.
struct RetroArchTest : XvfbSuite {
  fs::path dir;

  void SetUp() override {
    if (!retroarch_installed()) {
      // Where the variable is 1, a missing RetroArch fails the test, so a machine meant to run it
      // cannot pass by skipping.
      if (const char* require = std::getenv("PELKORA_REQUIRE_SHARED"); require && std::string(require) == "1")
        FAIL() << "retroarch is not installed and PELKORA_REQUIRE_SHARED=1 (scripts/debian-packages lists it)";
      GTEST_SKIP() << "retroarch is not installed: install Debian's retroarch package";
    }
    XvfbSuite::SetUp();
    // A skip or failure raised inside XvfbSuite::SetUp ends only that function, so this one has to
    // return by itself.
    if (!server_ready()) return;
    if (std::string(BOOTDISK_FILE).empty()) GTEST_SKIP() << "the open boot ROM was not built (no m68k cross tools)";
    dir = fs::path(PELKORA_TEST_DIR) / "retroarch";
    fs::remove_all(dir);
    for (const char* sub : {"home", "system", "saves", "config"}) fs::create_directories(dir / sub);
    // The folder also serves as XDG_RUNTIME_DIR, which is expected to be open to its owner alone.
    fs::permissions(dir / "home", fs::perms::owner_all);
  }
};

TEST_F(RetroArchTest, TheTestDiskBootsAndTheScreenshotShowsItsColourBars) {
  const fs::path disk = dir / "boot.xdf", shot = dir / "shot.png", config = dir / "retroarch.cfg";
  fs::copy_file(BOOTDISK_FILE, disk);
  // Smoothing is off so that sampled dots keep their exact colours, and pausing without focus is
  // off so that the frames go on counting. The stream is a temporary, closed at the end of the
  // statement, so the file is complete before RetroArch starts.
  std::ofstream(config) << "audio_driver = \"null\"\n"
                           "video_driver = \"gl\"\n"
                           "video_smooth = \"false\"\n"
                           "video_vsync = \"false\"\n"
                           "video_fullscreen = \"false\"\n"
                           "pause_nonactive = \"false\"\n"
                           "config_save_on_exit = \"false\"\n"
                           "menu_driver = \"rgui\"\n"
                        << "system_directory = \"" << (dir / "system").string() << "\"\n"
                        << "savefile_directory = \"" << (dir / "saves").string() << "\"\n"
                        << "savestate_directory = \"" << (dir / "saves").string() << "\"\n"
                        << "rgui_config_directory = \"" << (dir / "config").string() << "\"\n"
                        << "core_options_path = \"" << (dir / "config" / "options.cfg").string() << "\"\n"
                        << "libretro_info_path = \"" << PELKORA_PROGRAM_DIR << "\"\n";
  std::vector<std::string> env = {"DISPLAY=" + server->display(), "HOME=" + (dir / "home").string(),
                                  "XDG_CONFIG_HOME=" + (dir / "config").string(),
                                  "XDG_RUNTIME_DIR=" + (dir / "home").string(), "ASAN_OPTIONS=detect_leaks=0"};
  // A core built with the sanitizers needs their run-time libraries loaded first.
  if (std::string(SANITIZER_PRELOAD).size()) env.push_back(std::string("LD_PRELOAD=") + SANITIZER_PRELOAD);
  // RetroArch ends by itself after 420 frames and takes the screenshot then; waiting for its exit
  // also means the PNG is complete when it is read.
  ProgramRun run("/usr/bin/retroarch", env, dir / "retroarch.log",
                 {"--config", config.string(), "-L", LIBRETRO_CORE, disk.string(), "--max-frames", "420",
                  "--max-frames-ss", "--max-frames-ss-path", shot.string(), "-v"});
  ASSERT_EQ(run.wait_exit(240), 0) << "see " << (dir / "retroarch.log");
  u32 width = 0, height = 0;
  const std::vector<u32> pixels = read_png(shot, &width, &height);
  ASSERT_FALSE(pixels.empty()) << "no screenshot at " << shot << "; see " << (dir / "retroarch.log");
  // The picture fills the screenshot; its rows 240 and 288 of 512, bar n at x = 32n + 16 of 768.
  const auto at = [&](u32 x, u32 y) { return pixels[size_t(y * height / 512) * width + size_t(x * width / 768)]; };
  std::vector<u32> bars;
  // The scaling multiplies before it divides: in a screenshot of 1536x1024, bar 1 at (48, 288) is
  // read at (96, 576). Each bar has its own checks, so a failure names the bar.
  for (u32 bar = 1; bar < 16; ++bar) {
    EXPECT_NE(at(bar * 32 + 16, 288), 0u) << "bar " << bar;
    EXPECT_EQ(at(bar * 32 + 16, 240), 0u) << "above bar " << bar;
    bars.push_back(at(bar * 32 + 16, 288));
  }
  std::sort(bars.begin(), bars.end());
  EXPECT_GE(std::unique(bars.begin(), bars.end()) - bars.begin(), 8) << "the bars have their colours";
  // RetroArch names the save file after the content, so boot.xdf gives boot.srm.
  EXPECT_TRUE(fs::exists(dir / "saves" / "boot.srm")) << "the SRAM was saved as the game's save file";
}

}  // namespace
