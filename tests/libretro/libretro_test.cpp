// The core under a front end of our own: every entry point, the pictures of the open boot ROM and
// of our test disk, the sound, the joypad and the keyboard, disk control, save states and a clean
// unload and reload.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "core/machine.h"
#include "frontend.h"
#include "tests/support/text_row.h"

namespace fs = std::filesystem;

namespace {

// Text rows counted from 0 at the top of the picture, each one character cell high; they are not
// dot rows.
constexpr int ROW_TITLE = 2, ROW_KEYS = 8;
// Rows are compared with this in full, so the four leading blanks count and a change to the boot
// ROM's title has to be repeated here.
constexpr const char* START_TITLE = "    Pelkora  X68000 emulator  -  open boot ROM";

// A file that cannot be opened gives an empty vector, not an error, so callers that depend on the
// content check its size.
std::vector<u8> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The casts come before the shifts because a byte promotes to int, where a high first byte shifted
// by 24 would run into the sign. Bytes 00 00 01 02 give 258.
u32 be32(const u8* p) { return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3]; }

// The payload of chunk (device, field) of a serialized state, empty when it has none.
std::vector<u8> state_chunk(const std::vector<u8>& state, const char (&device)[5], const char (&field)[5]) {
  // The state opens with eight bytes holding the length of the chunks behind them, in the host's
  // byte order, while the chunk headers are big-endian. The state must have at least these eight
  // bytes.
  u64 length = 0;
  std::memcpy(&length, state.data(), 8);
  // The bound is the stored length, not state.size(), so bytes after the last chunk are never
  // taken for a header.
  for (size_t at = 8; at + 12 <= 8 + length;) {
    const u8* h = &state[at];
    const u32 size = be32(h + 8);
    if (be32(h) == fourcc(device) && be32(h + 4) == fourcc(field)) return {h + 12, h + 12 + size};
    // A header is twelve bytes: device, field, payload size. A chunk at 8 with two bytes of
    // payload is followed by the next at 22.
    at += 12 + size;
  }
  // A chunk with no payload gives the same result as a missing one, so an empty answer does not
  // tell the two apart.
  return {};
}

// Each test gets a front end with the core opened but nothing loaded, and a folder of its own. A
// test sets options or files first, then loads, runs frames, and judges the core from outside: by
// the picture through row(), or by the machine's state through serialized() and state_chunk().
struct LibretroTest : ::testing::Test {
  Frontend f;
  fs::path dir;
  std::vector<u8> cgrom = read_file(fs::path(PELKORA_PROGRAM_DIR) / "CGROM.TMP");

  void SetUp() override {
    if (std::string(BOOTDISK_FILE).empty()) GTEST_SKIP() << "the open boot ROM was not built (no m68k cross tools)";
    // The test's name keeps the folders of tests running at the same time apart; emptying it drops
    // disks and ROMs left by an earlier run.
    dir = fs::path(PELKORA_TEST_DIR) / ("libretro-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir / "system");
    f.system_dir = (dir / "system").string();
    ASSERT_EQ(cgrom.size(), CGROM_SIZE) << "the build places CGROM.TMP in the program folder";
    std::string error;
    ASSERT_TRUE(f.open(LIBRETRO_CORE, error)) << error;
  }

  // Tests work on a copy because the boot writes a sector to its disk. Overwriting lets a test ask
  // for the same name twice and get an unwritten disk again.
  fs::path boot_disk(const char* name) const {
    const fs::path path = dir / name;
    fs::copy_file(BOOTDISK_FILE, path, fs::copy_options::overwrite_existing);
    return path;
  }

  // Before the first picture this is an empty string, so a wait on a row just goes on.
  std::string row(int r) const { return f.picture.empty() ? std::string() : text_row(f.picture, int(f.width), r, cgrom); }

  // The boot disk's sixteen colour bars on picture rows 256-319.
  bool shows_colour_bars() const {
    if (f.width != 768 || f.height != 512) return false;
    std::vector<u32> bars;
    // Bars are 32 dots wide and sampled in the middle, bar 1 at x = 48 and bar 15 at x = 496, on
    // row 288, halfway down. Bar 0 is not sampled.
    for (unsigned bar = 1; bar < 16; ++bar) {
      const u32 c = f.pixel(bar * 32 + 16, 288);
      // Row 240 lies above the bars and must be black, which rules out a picture that is lit all
      // over.
      if (c == 0 || f.pixel(bar * 32 + 16, 240) != 0) return false;
      bars.push_back(c);
    }
    // unique() merges only neighbours, so the colours are sorted first; eight different ones among
    // the fifteen are enough.
    std::sort(bars.begin(), bars.end());
    return std::unique(bars.begin(), bars.end()) - bars.begin() >= 8;
  }

  std::vector<u8> serialized() {
    std::vector<u8> state(f.serialize_size());
    // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a function
    // that has one to return.
    EXPECT_TRUE(f.serialize(state.data(), state.size()));
    return state;
  }
};

TEST_F(LibretroTest, WithoutContentOrRomsItShowsTheOpenBootRomsStartScreen) {
  EXPECT_EQ(f.api_version(), RETRO_API_VERSION);
  retro_system_info info{};
  f.get_system_info(&info);
  EXPECT_STREQ(info.library_name, "Pelkora");
  EXPECT_STREQ(info.valid_extensions, "xdf|hdm|dup|img|2hd|dim|hdf|m3u");
  EXPECT_TRUE(info.need_fullpath);
  EXPECT_TRUE(info.library_version && *info.library_version);
  EXPECT_TRUE(f.no_game);
  ASSERT_TRUE(f.options_v2);
  u32 options = 0;
  // The list ends at the entry whose key is null. Its length is pinned below, so adding an option
  // means changing that number.
  for (const retro_core_option_v2_definition* d = f.options_v2->definitions; d->key; ++d, ++options)
    EXPECT_TRUE(d->category_key && d->default_value) << d->key;
  EXPECT_EQ(options, 8u);
  EXPECT_TRUE(f.disk.set_eject_state && f.disk.get_image_label);

  ASSERT_TRUE(f.load(""));
  EXPECT_EQ(f.format, RETRO_PIXEL_FORMAT_XRGB8888);
  ASSERT_EQ(f.messages.size(), 1u);
  EXPECT_NE(f.messages[0].find("open boot ROM and the built-in font ROM"), std::string::npos) << f.messages[0];
  EXPECT_TRUE(f.run_until([&] { return row(ROW_TITLE) == START_TITLE; })) << row(ROW_TITLE);
  EXPECT_EQ(f.width, 768u);
  EXPECT_EQ(f.height, 512u);
  // The 31 kHz mode's own rate, not 60.
  f.get_system_av_info(&f.av);
  EXPECT_NEAR(f.av.timing.fps, 55.46, 0.1);
  EXPECT_EQ(f.av.timing.sample_rate, 48000.0);
  EXPECT_EQ(f.get_memory_size(RETRO_MEMORY_SAVE_RAM), SRAM_SIZE);
  EXPECT_NE(f.get_memory_data(RETRO_MEMORY_SAVE_RAM), nullptr);
  EXPECT_EQ(f.get_memory_size(RETRO_MEMORY_SYSTEM_RAM), 2u << 20);
  EXPECT_EQ(f.get_region(), 0u);
  EXPECT_FALSE(f.load_game_special(0, nullptr, 0));
  f.cheat_reset();
  f.cheat_set(0, true, "");
  f.set_controller_port_device(0, RETRO_DEVICE_JOYPAD);

  // A key through the keyboard callback, through the program's key map; a reset clears the row.
  ASSERT_TRUE(f.keyboard);
  f.keyboard(true, 'a', 'a', 0);
  f.run_frames(3);
  f.keyboard(false, 'a', 'a', 0);
  // Searching backwards from position 0 is a starts-with test, so more letters after the first do
  // no harm.
  EXPECT_TRUE(f.run_until([&] { return row(ROW_KEYS).rfind("    Keys: a", 0) == 0; })) << row(ROW_KEYS);
  f.reset();
  EXPECT_TRUE(f.run_until([&] { return row(ROW_KEYS) == "    Keys:" && row(ROW_TITLE) == START_TITLE; })) << row(ROW_KEYS);
}

TEST_F(LibretroTest, TheUsersRomsInTheSystemFolderAreTakenInAnyLetterCase) {
  // The open boot ROM plays the user's ROM, so the start screen looks the same either way. What
  // shows that the files were taken is the absence of the message about built-in ROMs.
  std::vector<u8> ipl = read_file(OPENIPL_FILE);
  ASSERT_EQ(ipl.size(), IPL_SIZE);
  std::ofstream(dir / "system" / "iplrom.dat", std::ios::binary).write(reinterpret_cast<const char*>(ipl.data()), IPL_SIZE);
  std::ofstream(dir / "system" / "CgRom.Dat", std::ios::binary).write(reinterpret_cast<const char*>(cgrom.data()), CGROM_SIZE);
  ASSERT_TRUE(f.load(""));
  EXPECT_TRUE(f.messages.empty()) << f.messages[0];
  EXPECT_TRUE(f.run_until([&] { return row(ROW_TITLE) == START_TITLE; })) << row(ROW_TITLE);
}

// Each retro_run is one emulated frame: the sound of a run is one frame's at 48000 Hz.
TEST_F(LibretroTest, TheTestDiskBootsAndEachRunIsOneFrameOfSound) {
  ASSERT_TRUE(f.load(boot_disk("boot.xdf").string()));
  EXPECT_TRUE(f.run_until([&] { return shows_colour_bars(); }, 1200)) << "the test disk boots";
  // Drops the sound made while booting, so that only the next 100 runs are counted.
  f.sound.clear();
  const u32 before = f.pictures;
  f.run_frames(100);
  EXPECT_EQ(f.pictures - before, 100u);
  // At 55.46 frames a second this is about 86549 sample pairs, give or take 2600. The sound holds
  // left and right in turn, hence the halved size.
  const f64 expected = 100 * 48000 / f.av.timing.fps;
  EXPECT_NEAR(f64(f.sound.size() / 2), expected, expected * 0.03);
}

TEST_F(LibretroTest, AJoypadPressReachesTheJoystickPort) {
  ASSERT_TRUE(f.load(""));
  f.run_frames(10);
  EXPECT_EQ(state_chunk(serialized(), "DRIV", "JOYP"), (std::vector<u8>{0xFF, 0xFF}));
  // A pad has a bit set for each button held, the opposite of the port's byte: up and A give 0x21,
  // which the port shows as 0xDE.
  f.pad[0] = 1u << RETRO_DEVICE_ID_JOYPAD_UP | 1u << RETRO_DEVICE_ID_JOYPAD_A;
  f.pad[1] = 1u << RETRO_DEVICE_ID_JOYPAD_RIGHT | 1u << RETRO_DEVICE_ID_JOYPAD_B;
  f.run_frames(1);
  // Active low: up 1, right 8, A 0x20, B 0x40.
  EXPECT_EQ(state_chunk(serialized(), "DRIV", "JOYP"), (std::vector<u8>{0xFF ^ 0x21, 0xFF ^ 0x48}));
  f.options["pelkora_joystick_type"] = "3";
  f.options_changed = true;
  // The whole mask is replaced, so up and the first A are released as Y goes down.
  f.pad[0] = 1u << RETRO_DEVICE_ID_JOYPAD_Y;
  f.pad[1] = 1u << RETRO_DEVICE_ID_JOYPAD_A;
  f.run_frames(1);
  EXPECT_EQ(state_chunk(serialized(), "DRIV", "JOYP"), (std::vector<u8>{0xFF ^ 0x20, 0xFF})) << "Y is A, A is nothing";
}

// Disk control: the .m3u's disks start in drives 0 and 1; the second goes into drive 0 after an
// eject, leaving drive 1, and the first, which the boot wrote to, goes back to its file.
TEST_F(LibretroTest, DiskControlSwapsTheDisksOfAList) {
  const fs::path a = boot_disk("a.xdf"), b = boot_disk("b.xdf");
  // The list mixes a comment, a relative name with a CRLF ending, an empty line and an absolute
  // path; only the two names may count as images.
  std::ofstream(dir / "game.m3u") << "# two disks\na.xdf\r\n\n" << b.string() << "\n";
  const std::vector<u8> blank = read_file(a);
  f.options["pelkora_fast_fdd"] = "1";
  ASSERT_TRUE(f.load((dir / "game.m3u").string()));
  EXPECT_EQ(f.disk.get_num_images(), 2u);
  char text[1024];
  ASSERT_TRUE(f.disk.get_image_label(1, text, sizeof text));
  EXPECT_STREQ(text, "b.xdf");
  ASSERT_TRUE(f.disk.get_image_path(0, text, sizeof text));
  EXPECT_EQ(fs::path(text), a);
  EXPECT_TRUE(f.run_until([&] { return shows_colour_bars(); }, 1200));
  // Time for the boot's last access, the write of its sector.
  f.run_frames(300);

  EXPECT_FALSE(f.disk.set_image_index(1)) << "not while a disk is in";
  // The order matters: eject, choose the image, insert. The eject is also what writes the disk
  // back, so the file can be compared before anything is unloaded.
  ASSERT_TRUE(f.disk.set_eject_state(true));
  EXPECT_TRUE(f.disk.get_eject_state());
  EXPECT_NE(read_file(a), blank) << "the ejected disk went back to its file";
  ASSERT_TRUE(f.disk.set_image_index(1));
  ASSERT_TRUE(f.disk.set_eject_state(false));
  EXPECT_EQ(f.disk.get_image_index(), 1u);
  const std::vector<u8> state = serialized();
  EXPECT_EQ(state_chunk(state, "XFDD", "D1IM").size(), 0u) << "drive 1 gave its disk up";
  EXPECT_EQ(state_chunk(state, "XFDD", "D0IM").size(), blank.size());
  f.reset();
  // The old bars may still be on the picture after the reset. Without waiting for them to go, the
  // next check could pass on the first disk's picture.
  ASSERT_TRUE(f.run_until([&] { return !shows_colour_bars(); }));
  EXPECT_TRUE(f.run_until([&] { return shows_colour_bars(); }, 1200)) << "it boots from the second disk";
  f.run_frames(300);
  f.unload_game();
  EXPECT_NE(read_file(b), blank) << "which the boot wrote to";
}

// A state taken at frame N and loaded again gives the same pictures as the run that went on.
TEST_F(LibretroTest, ARunFromALoadedStateRepeatsTheRunThatWentOn) {
  ASSERT_TRUE(f.load(boot_disk("boot.xdf").string()));
  f.run_frames(150);
  const size_t size = f.serialize_size();
  const std::vector<u8> state = serialized();
  EXPECT_EQ(f.serialize_size(), size) << "the size is fixed";
  std::vector<std::vector<u32>> went_on;
  for (int i = 0; i < 60; ++i) {
    f.run();
    went_on.push_back(f.picture);
  }
  // Takes the machine back to the moment after run 150, so run i from here must match run i of the
  // recording.
  ASSERT_TRUE(f.unserialize(state.data(), state.size()));
  for (int i = 0; i < 60; ++i) {
    f.run();
    ASSERT_EQ(f.picture, went_on[size_t(i)]) << "frame " << i;
  }
  std::vector<u8> damaged = state;
  // A single flipped byte must be enough for a refusal, as must a buffer of four bytes, too short
  // even for the length in front.
  damaged[40] ^= 0xFF;
  EXPECT_FALSE(f.unserialize(damaged.data(), damaged.size()));
  EXPECT_FALSE(f.unserialize(state.data(), 4));
}

// Unloading and loading again, and the core closed and opened again, in one process: the sanitizer
// of this build reports anything left behind.
TEST_F(LibretroTest, UnloadAndReloadLeaveNothingBehind) {
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(f.load(boot_disk("boot.xdf").string()));
    f.run_frames(30);
    f.unload_game();
    // Nothing unloads this second load before close(), so closing with content still loaded is
    // covered as well as the orderly way.
    ASSERT_TRUE(f.load(""));
    f.run_frames(30);
    f.close();
    std::string error;
    ASSERT_TRUE(f.open(LIBRETRO_CORE, error)) << error;
  }
  ASSERT_TRUE(f.load(""));
  EXPECT_TRUE(f.run_until([&] { return row(ROW_TITLE) == START_TITLE; })) << "a reopened core starts as the first";
}

TEST_F(LibretroTest, AnOlderFrontEndGetsTheOptionsAsVariables) {
  f.close();
  // The core was already opened by SetUp with the newer options. It is closed, and the version
  // lowered, before it is opened again, because the options are handed over while opening.
  f.options_version = 1;
  f.options_v2 = nullptr;
  std::string error;
  ASSERT_TRUE(f.open(LIBRETRO_CORE, error)) << error;
  ASSERT_TRUE(f.variables);
  EXPECT_STREQ(f.variables[0].key, "pelkora_cpu_clock");
  // In this older form the values follow the description with the default first, which is why 1
  // stands before 0.
  EXPECT_STREQ(f.variables[0].value, "CPU clock; 1|0|2");
  f.options["pelkora_ram_size"] = "4";
  ASSERT_TRUE(f.load(""));
  EXPECT_EQ(f.get_memory_size(RETRO_MEMORY_SYSTEM_RAM), 4u << 20) << "the memory size takes effect at the start";
}

TEST_F(LibretroTest, ContentThatWillNotDoIsRefusedWithItsReason) {
  EXPECT_FALSE(f.load((dir / "missing.xdf").string()));
  ASSERT_FALSE(f.messages.empty());
  EXPECT_NE(f.messages.back().find("missing.xdf"), std::string::npos) << f.messages.back();
  std::ofstream(dir / "empty.m3u") << "# nothing\n";
  EXPECT_FALSE(f.load((dir / "empty.m3u").string()));
  EXPECT_FALSE(f.load((dir / "missing.hdf").string()));
  // Loads on the same open core after three refusals, so a refused load must not leave anything
  // that blocks the next.
  EXPECT_TRUE(f.load("")) << "and the core is still usable";
}

}  // namespace
