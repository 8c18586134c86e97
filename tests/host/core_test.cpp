/*
 * Runs the host core against a fake platform whose clock, messages, sleeps and drawings are plain
 * data, so that timing can be checked without real waiting. Tests put files in a temporary folder,
 * load the ROMs, create the machine and call main_loop_iteration, or let app_main do the whole
 * run. The ROMs must be loaded before the machine can be created, and settings that a test wants
 * at creation are set before start(). The test of failed starts builds an Application and a
 * platform of its own for each case.
 */
#include "host/core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>

#include "fake_platform.h"
#include "host/rom_files.h"
#include "resources/texts.h"
#include "temp_dir.h"
#include "tests/support/folder_snapshot.h"
#include "tests/core/machine_fixture.h"

namespace fs = std::filesystem;

namespace {

// Replaces a file that is there already, so a test can change the size of a ROM or disk by writing
// it again; no bytes give an empty file.
void write_file(const fs::path& path, std::vector<u8> bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A settings file beside the program keeps every file of the run in its folder.
void portable(const fs::path& folder) { write_file(folder / "pelkora.ini", {}); }

// An IPL image whose first byte names the file it came from.
std::vector<u8> marked_ipl(u8 mark, size_t size = IPL_SIZE) {
  // A size other than IPL_SIZE makes a file that is too short or has bytes to spare. The mark goes
  // in last, so the size must be at least 1.
  std::vector<u8> ipl = make_ipl();
  ipl.resize(size, 0);
  ipl[0] = mark;
  return ipl;
}

// The fixture builds the Application but leaves creating the machine to the test, since some tests
// choose files and settings first. core points into app and is valid only while app lives.
struct CoreTest : ::testing::Test {
  TempDir dir;
  FakePlatform pf;
  std::unique_ptr<Application> app = std::make_unique<Application>();
  HostCore* core = &app->core;

  void SetUp() override {
    // The settings file has to be there before app_construct, which settles where the run keeps
    // its files.
    portable(dir.path);
    app_construct(app.get(), &pf, dir.path / "pelkora");
    pf.window = &app->window;
  }
  void TearDown() override { core_destroy(core); }

  void put(const char* name, std::vector<u8> bytes) { write_file(dir.path / name, std::move(bytes)); }
  void put_roms() {
    put("IPLROM.DAT", marked_ipl(1));
    put("CGROM.DAT", make_cgrom());
  }
  void start() {
    put_roms();
    ASSERT_TRUE(core_load_roms(core));
    ASSERT_TRUE(core_create(core));
    // Pacing starts from the fake clock's present time, so the first frame falls due one period
    // later.
    pacer_restart(&core->pacer, pf.clock_ns());
  }
  // frames is the total since the platform was made, not a further number. The limit ends the loop
  // when frames stop coming, so a test fails on its count instead of hanging.
  void run_until_frames(size_t frames, int limit = 100000) {
    for (int i = 0; i < limit && pf.frame_times.size() < frames; ++i) main_loop_iteration(core);
  }
};

TEST_F(CoreTest, ALateFrameIsMadeUpAtOnceAndThePeriodsGridGoesOn) {
  start();
  const i64 t0 = pf.now_us;
  // Frame costs in microseconds. The second frame starts at 33333 and ends at 73333, past the
  // deadlines at 50000 and 66667; two frames follow at 73333 and 75333, and the next waits for the
  // grid at 83333.
  pf.frame_costs = {2000, 40000, 2000, 2000};
  run_until_frames(5);
  ASSERT_EQ(pf.frame_times.size(), 5u);
  auto at = [&](size_t i) { return double(pf.frame_times[i] - t0); };
  EXPECT_NEAR(at(0), 16667, 1100);
  EXPECT_NEAR(at(1), 33333, 1100);
  // The 40 ms frame ends past two deadlines: both missed frames run at once, then the grid again.
  EXPECT_NEAR(at(2), 73333, 1100);
  EXPECT_NEAR(at(3), 75333, 1100);
  EXPECT_NEAR(at(4), 83333, 1100);
}

TEST_F(CoreTest, TheLoopSleepsUntilTheNextFrameIsDue) {
  start();
  run_until_frames(3);
  // Between frames: one sleep of the whole milliseconds left, then yields for the fraction.
  ASSERT_FALSE(pf.sleeps.empty());
  // A period of 16.667 ms holds 16 whole milliseconds, or 15 when a little of it has gone by.
  EXPECT_GE(pf.sleeps[0], 15u);
  EXPECT_LE(pf.sleeps[0], 16u);
  size_t next_sleep = 1;
  while (next_sleep < pf.sleeps.size() && pf.sleeps[next_sleep] == 0) ++next_sleep;
  // The fraction under a millisecond may take at most 1000 / 20 + 1 = 51 zero-length sleeps before
  // the next real one.
  EXPECT_LE(next_sleep - 1, 1000u / 20 + 1);
  const size_t waking = size_t(std::count_if(pf.sleeps.begin(), pf.sleeps.end(), [](u32 ms) { return ms > 0; }));
  EXPECT_LE(waking, 4u) << "one sleep a frame, not one a millisecond";
}

TEST_F(CoreTest, NoWaitRunsFramesBackToBack) {
  start();
  core->no_wait = true;
  for (int i = 0; i < 10; ++i) main_loop_iteration(core);
  EXPECT_EQ(pf.frame_times.size(), 10u);
  for (u32 s : pf.sleeps) EXPECT_EQ(s, 0u);
  for (const auto& d : pf.device->draws) EXPECT_FALSE(d.vsync);
}

TEST_F(CoreTest, HardwareVsyncKeepsTheFramePeriodAndPresentsSynchronised) {
  app->settings.hardware_vsync = 1;
  start();
  const i64 t0 = pf.now_us;
  run_until_frames(5);
  ASSERT_EQ(pf.device->draws.size(), 5u);
  EXPECT_TRUE(pf.device->draws[4].vsync);
  // Five periods after the start is where the pacer alone puts the fifth frame, so a synchronised
  // present adds to the pacing and does not replace it.
  EXPECT_NEAR(double(pf.frame_times[4] - t0), 5 * FRAME_PERIOD_US, 1100)
      << "a present that does not wait for the display does not speed the machine up";
  core->no_wait = true;
  main_loop_iteration(core);
  EXPECT_FALSE(pf.device->draws.back().vsync) << "no-wait turns the sync off";
}

TEST_F(CoreTest, ADisplayNearTwiceTheMachinesRateTakesTwoStepsAFrameAndTheSoundFollows) {
  start();
  const f64 machine_hz = f64(core->machine->crtc->timing.frame_rate);
  ASSERT_GT(machine_hz, 40);
  // At 2.06 times the machine's rate the display gets two presents for each picture, and the
  // machine runs 3% fast to fit. The sound ring is read 1.03 times as fast to match, and 200
  // presents bring about 100 pictures.
  pf.refresh_hz = 2 * machine_hz * 1.03;
  run_until_frames(2);
  const i64 t0 = pf.frame_times.back();
  const u32 cycles_before = core->cycle_count;
  const u32 pictures_before = core->frame_count;
  run_until_frames(2 + 200);
  EXPECT_NEAR(double(pf.frame_times.back() - t0), 200 * 1e6 / pf.refresh_hz, 1100);
  EXPECT_NEAR(core->ring.base_step, 1.03, 1e-9);
  EXPECT_NEAR(double(core->frame_count - pictures_before), 100, 1);
  EXPECT_GT(core->cycle_count, cycles_before);
  app->settings.sync_to_display = 0;
  run_until_frames(2 + 200 + 2);
  EXPECT_EQ(core->ring.base_step, 1);
  EXPECT_EQ(core->pacer.period_us, FRAME_PERIOD_US);
}

TEST_F(CoreTest, WaitingMessagesComeBeforeFrames) {
  start();
  HostEvent key{};
  key.kind = HostEventKind::KeyDown;
  key.slot = 0x041;
  // Time 0 makes the three messages due at once. An iteration that handles a message runs no
  // frame, even an overdue one, so the frame comes in the fourth iteration.
  for (int i = 0; i < 3; ++i) pf.messages.push_back({0, key});
  pf.now_us += 20000;  // a frame is due
  main_loop_iteration(core);
  EXPECT_TRUE(pf.frame_times.empty());
  EXPECT_EQ(pf.sleeps, std::vector<u32>{0});
  main_loop_iteration(core);
  main_loop_iteration(core);
  EXPECT_TRUE(pf.frame_times.empty());
  main_loop_iteration(core);
  EXPECT_EQ(pf.frame_times.size(), 1u);
  EXPECT_EQ(core->keyboard.queue.size(), 0u) << "keys reach the machine with the frame";
}

TEST_F(CoreTest, PausedFramesPresentWithoutRunningAndAStepRunsOne) {
  start();
  core->no_wait = true;
  main_loop_iteration(core);
  const u32 cycles = core->cycle_count;
  EXPECT_GT(cycles, 0u);
  core->paused = true;
  keyboard_key_down(&core->keyboard, 0x041);
  for (int i = 0; i < 3; ++i) main_loop_iteration(core);
  EXPECT_EQ(core->cycle_count, cycles);
  EXPECT_EQ(pf.device->draws.size(), 4u) << "the last picture is presented again";
  EXPECT_EQ(core->keyboard.queue.size(), 1u) << "keys are not delivered while paused";
  HostEvent space{};
  space.kind = HostEventKind::KeyDown;
  space.slot = HOST_KEY_SPACE;
  window_handle_event(&app->window, space);
  EXPECT_TRUE(core->step_request);
  EXPECT_EQ(core->keyboard.queue.size(), 1u) << "Space steps and reaches no key";
  main_loop_iteration(core);
  const u32 stepped = core->cycle_count;
  // cycle_count goes on adding up, so a step of one frame doubles it. The request is cleared by
  // that step, and the next iteration leaves the count where it is.
  EXPECT_NEAR(double(stepped), 2.0 * cycles, 1.0) << "one step, one frame";
  EXPECT_FALSE(core->step_request);
  main_loop_iteration(core);
  EXPECT_EQ(core->cycle_count, stepped);
}

TEST_F(CoreTest, ResumingRestartsPacingWithAnEmptySoundRing) {
  start();
  core->no_wait = true;
  for (int i = 0; i < 3; ++i) main_loop_iteration(core);
  EXPECT_EQ(host_ring_count(&core->ring), 2400u);
  core->no_wait = false;
  // Half a second is about 30 periods, which the pacer would find overdue without
  // core_reset_timing.
  pf.now_us += 500000;
  core_reset_timing(core);
  EXPECT_EQ(host_ring_count(&core->ring), 0u);
  const size_t before = pf.frame_times.size();
  for (int i = 0; i < 10; ++i) main_loop_iteration(core);
  EXPECT_EQ(pf.frame_times.size(), before) << "no catching up after the pause";
}

// The arguments are the mode, cycles, frames, elapsed milliseconds and clock in hertz. 50000001
// cycles in 3000 ms are 16.67 MHz, which is 100% of 16666667 Hz, and 180 frames in that time are
// 60 a second. Modes 0 and 4 give the bare name.
TEST_F(CoreTest, TitleBarFormats) {
  EXPECT_EQ(title_text(1, 50000001, 180, 3000, 16666667), "Pelkora / 16.67MHz");
  EXPECT_EQ(title_text(2, 50000001, 180, 3000, 16666667), "Pelkora / 100.0%");
  EXPECT_EQ(title_text(2, 15000000, 180, 3000, 10000000), "Pelkora / 50.0%");
  EXPECT_EQ(title_text(3, 0, 180, 3000, 16666667), "Pelkora / 60.00fps");
  EXPECT_EQ(title_text(3, 0, 166, 3001, 16666667), "Pelkora / 55.31fps");
  EXPECT_EQ(title_text(0, 1, 1, 3000, 1), "Pelkora");
  EXPECT_EQ(title_text(4, 1, 1, 3000, 1), "Pelkora");
}

// The title needs two ticks because the speed is a difference: the first stores the time and
// zeroes the cycle count, and the next divides by the time since.
TEST_F(CoreTest, TheTitleTimerShowsTheSpeedFromItsSecondTick) {
  start();
  core->cycle_count = 123;
  title_timer(core, 10000);
  EXPECT_TRUE(pf.titles.empty()) << "the first tick only records the time";
  EXPECT_EQ(core->cycle_count, 0u);
  core->cycle_count = 50000001;
  title_timer(core, 13000);
  ASSERT_EQ(pf.titles.size(), 1u);
  EXPECT_EQ(pf.titles[0], "Pelkora / 16.67MHz");
  // The same time again makes the elapsed time zero, which cannot be divided by, so no title is
  // set.
  title_timer(core, 13000);
  EXPECT_EQ(pf.titles.size(), 1u) << "no time passed";
  app->settings.title_bar_info = 2;
  app->settings.cpu_clock_idx = 7;  // leaves the machine's own clock
  // 25000000 cycles in 3 seconds are 8.33 MHz, half of the 16666667 Hz that the unknown index
  // leaves in place.
  core->cycle_count = 25000000;
  title_timer(core, 16000);
  EXPECT_EQ(pf.titles.back(), "Pelkora / 50.0%");
}

// The number a case expects is the index in names of the file that must win, and that index is
// also the file's first byte. A file one byte short is passed over for the next name, while one
// 100 bytes too long is taken. OPENIPL.DAT loses to a usable IPLROM.DAT or IPLROMCO.DAT.
TEST_F(CoreTest, RomFilesAreFoundInOrder) {
  struct Case {
    std::vector<std::pair<const char*, size_t>> files;
    u8 used;
  } cases[] = {
      {{{"IPLROM30.DAT", IPL_SIZE}}, 4},
      {{{"IPLROM.DAT", IPL_SIZE - 1}, {"IPLROMXV.DAT", IPL_SIZE}}, 2},
      {{{"IPLROMCO.DAT", IPL_SIZE + 100}, {"OPENIPL.DAT", IPL_SIZE}}, 3},
      {{{"OPENIPL.DAT", IPL_SIZE}}, 5},
      {{{"IPLROM.DAT", IPL_SIZE}, {"IPLROMXV.DAT", IPL_SIZE}, {"OPENIPL.DAT", IPL_SIZE}}, 1},
  };
  const char* names[] = {"", "IPLROM.DAT", "IPLROMXV.DAT", "IPLROMCO.DAT", "IPLROM30.DAT", "OPENIPL.DAT"};
  for (const Case& c : cases) {
    // A folder for each case keeps the files of one from being found in the next. The platform is
    // shared, so its error list covers the cases together.
    TempDir d;
    std::unique_ptr<Application> a = std::make_unique<Application>();
    portable(d.path);
    app_construct(a.get(), &pf, d.path / "pelkora");
    for (auto [name, size] : c.files) {
      u8 mark = 0;
      for (u8 i = 1; i < 6; ++i)
        if (std::string(names[i]) == name) mark = i;
      write_file(d.path / name, marked_ipl(mark, size));
    }
    write_file(d.path / "CGROM.TMP", make_cgrom());
    EXPECT_TRUE(core_load_roms(&a->core));
    EXPECT_EQ(a->core.ipl_file[0], c.used) << names[c.used];
  }
  EXPECT_TRUE(pf.errors.empty());
}

TEST_F(CoreTest, MissingRomsAreReportedWithTheirMessages) {
  EXPECT_FALSE(core_load_roms(core));
  ASSERT_EQ(pf.errors.size(), 1u);
  // rfind with position 0 looks at the start only: the message must begin with this text, and the
  // files with what is wrong with them come after it.
  EXPECT_EQ(pf.errors[0].rfind(TEXT_IPL_MISSING, 0), 0u);
  for (const char* name : IPL_NAMES)
    EXPECT_NE(pf.errors[0].find((dir.path / name).string() + " (is missing)"), std::string::npos) << name;
  put("IPLROM.DAT", marked_ipl(1));
  put("CGROM.DAT", std::vector<u8>(CGROM_SIZE - 1));
  EXPECT_FALSE(core_load_roms(core));
  EXPECT_EQ(pf.errors.back().rfind(TEXT_CGROM_MISSING, 0), 0u);
  EXPECT_NE(pf.errors.back().find("CGROM.DAT (has 786431 bytes)"), std::string::npos);
  EXPECT_FALSE(core->roms_loaded);
  EXPECT_FALSE(core_create(core)) << "nothing is created without the ROMs";
  put("CGROM.TMP", make_cgrom());
  EXPECT_TRUE(core_load_roms(core));
  EXPECT_TRUE(core->roms_loaded);
}

// Without any usable IPL file the program starts on the open boot ROM it carries, after the message
// that lists every file it looked for.
TEST_F(CoreTest, WithoutAnIplFileTheBuiltInOpenBootRomStarts) {
  // No file here carries the mark 9, so finding it in ipl_file shows that the built-in ROM was
  // taken.
  const std::vector<u8> built_in = marked_ipl(9);
  core->built_in_ipl = built_in;
  put("IPLROM.DAT", std::vector<u8>(100));
  put("CGROM.TMP", make_cgrom());
  EXPECT_TRUE(core_load_roms(core));
  EXPECT_EQ(core->ipl_file[0], 9);
  ASSERT_EQ(pf.errors.size(), 1u);
  EXPECT_EQ(pf.errors[0].rfind(TEXT_IPL_MISSING, 0), 0u);
  EXPECT_NE(pf.errors[0].find("IPLROM.DAT (has 100 bytes)"), std::string::npos);
  for (const char* name : IPL_NAMES) EXPECT_NE(pf.errors[0].find(name), std::string::npos) << name;
  EXPECT_NE(pf.errors[0].find(TEXT_OPEN_IPL_INSTEAD), std::string::npos);
  EXPECT_TRUE(core_create(core));
  // A font ROM is still needed, and its message lists only the font files.
  pf.errors.clear();
  fs::remove(dir.path / "CGROM.TMP");
  EXPECT_FALSE(core_load_roms(core));
  // The IPL file is still unusable, so this load reports twice: first the IPL message, with the
  // built-in ROM standing in, then the font message that makes the load fail.
  ASSERT_EQ(pf.errors.size(), 2u);
  EXPECT_EQ(pf.errors[1].rfind(TEXT_CGROM_MISSING, 0), 0u);
  EXPECT_EQ(pf.errors[1].find("IPLROM"), std::string::npos);
}

// The built-in font ROM stands in for a missing CGROM file without a word, as the CGROM.TMP beside
// the program would, and with the message when a file is there but will not do.
TEST_F(CoreTest, WithoutACgromFileTheBuiltInFontRomIsTaken) {
  std::vector<u8> built_in = make_cgrom();
  // A first byte unlike make_cgrom's tells the built-in font from one read from a file.
  built_in[0] = 0x5A;
  core->built_in_cgrom = built_in;
  put("IPLROM.DAT", marked_ipl(1));
  EXPECT_TRUE(core_load_roms(core));
  EXPECT_EQ(core->cgrom_file[0], 0x5A);
  EXPECT_TRUE(pf.errors.empty());
  EXPECT_TRUE(core_create(core));

  put("cgrom.tmp", make_cgrom());
  EXPECT_TRUE(core_load_roms(core));
  EXPECT_NE(core->cgrom_file[0], 0x5A) << "a file beside the program comes first";

  put("cgrom.tmp", std::vector<u8>(100));
  EXPECT_TRUE(core_load_roms(core));
  EXPECT_EQ(core->cgrom_file[0], 0x5A);
  ASSERT_EQ(pf.errors.size(), 1u);
  EXPECT_EQ(pf.errors[0].rfind(TEXT_CGROM_MISSING, 0), 0u);
  EXPECT_NE(pf.errors[0].find("cgrom.tmp (has 100 bytes)"), std::string::npos) << pf.errors[0];
  EXPECT_NE(pf.errors[0].find(TEXT_BUILT_IN_CGROM_INSTEAD), std::string::npos);
}

TEST_F(CoreTest, RomFilesAreFoundWhateverTheirCase) {
  put("iplrom.dat", marked_ipl(7));
  put("CgRom.Dat", make_cgrom());
  EXPECT_TRUE(core_load_roms(core));
  EXPECT_EQ(core->ipl_file[0], 7);
  EXPECT_TRUE(pf.errors.empty());
}

// The settings are laid over the loaded SRAM: 12 MB is 0x00C00000, whose bytes go big-endian to
// sram[8] onward, while sram[0] keeps the file's 0x5A. The three images hold four blocks each, so
// their units answer and the count at 0x5A is 3.
TEST_F(CoreTest, CreationLoadsSramAndAppliesTheSettings) {
  std::vector<u8> sram(SRAM_SIZE, 0x5A);
  put("SRAM.DAT", sram);
  app->settings.cpu_clock_idx = 0;
  app->settings.ram_size = 12;
  app->settings.fast_fdd = 1;
  app->settings.volume_adpcm = -60;
  for (u32 unit = 0; unit < 3; ++unit) {
    put(("HD" + std::to_string(unit) + ".HDF").c_str(), std::vector<u8>(1024));
    app->settings.sasi[unit] = (dir.path / ("HD" + std::to_string(unit) + ".HDF")).string();
  }
  start();
  Machine* m = core->machine;
  EXPECT_EQ(m->mixer->gain, 204);
  EXPECT_EQ(m->cpu->clock_hz, 10000000u);
  EXPECT_EQ(m->ram_size, 12u << 20);
  EXPECT_EQ(m->fast_fdd, 1u);
  // The setting of -60 becomes 10^(-60/200), about 0.501, and the factor 1.45 makes that about
  // 0.727.
  EXPECT_NEAR(m->adpcm->volume, std::pow(10.0, -0.3) * 1.45, 1e-5);
  EXPECT_EQ(m->sram[0], 0x5A);
  EXPECT_EQ(m->sram[8], 0x00);
  EXPECT_EQ(m->sram[9], 0xC0);
  EXPECT_EQ(m->sram[10], 0x00);
  EXPECT_EQ(m->sram[0x5A], 3);
  EXPECT_EQ(core->keyboard.machine, m);
  EXPECT_EQ(core->joystick.machine, m);
  // Destroying the core writes the SRAM, so the file is looked at only afterwards. TearDown calls
  // core_destroy again, so a second call has to be allowed.
  core_destroy(core);
  EXPECT_EQ(fs::file_size(dir.path / "SRAM.DAT"), SRAM_SIZE);
}

// The count stops at the first unit that does not answer, so unit 2 is left out although its image
// is there. The setting sasi_connected, here 2, does not decide it.
TEST_F(CoreTest, TheSramsHardDiskCountIsTheDisksThatAnswer) {
  std::vector<u8> disk(4 * 256);
  for (u32 i = 0; i < disk.size(); ++i) disk[i] = u8(i * 3);
  put("A.HDF", disk);
  put("C.HDF", disk);
  app->settings.sasi[0] = (dir.path / "A.HDF").string();
  app->settings.sasi[1] = (dir.path / "MISSING.HDF").string();
  app->settings.sasi[2] = (dir.path / "C.HDF").string();
  app->settings.sasi_connected = 2;
  start();
  Machine* m = core->machine;
  EXPECT_EQ(m->sram[0x5A], 1) << "unit 1 does not answer, so the boot code is told of unit 0 only";
  ASSERT_EQ(pf.errors.size(), 1u) << "the missing image is named";
  EXPECT_EQ(pf.errors[0], std::string(TEXT_SASI_NOT_ATTACHED) + "\nSASI1: " + app->settings.sasi[1] + "\n" +
                              TEXT_IMAGE_MISSING);
  // READ of block 2 on target 0 through the ports.
  bus_write8(m->bus, 0xE96007, 0x01);
  // Bit 0 written to 0xE96007 selects target 0, and this write ends the selection; the command
  // bytes may follow only then.
  bus_write8(m->bus, 0xE96003, 0);
  // The six bytes are the READ opcode 0x08, a block address in three bytes, here 2, a count of one
  // block and a control byte. Block 2 begins at byte 2 * 256 = 512 of the image.
  for (u8 b : {u8(0x08), u8(0), u8(0), u8(2), u8(1), u8(0)}) bus_write8(m->bus, 0xE96001, b);
  for (u32 i = 0; i < 256; ++i) ASSERT_EQ(bus_read8(m->bus, 0xE96001), disk[512 + i]) << i;
  EXPECT_EQ(bus_read8(m->bus, 0xE96001), 0x00) << "good status";
}

// A file shorter than one block holds no disk: the unit reports itself missing, so the boot code
// is not told of it.
TEST_F(CoreTest, AnImageShorterThanOneBlockIsNotCountedInTheSram) {
  put("A.HDF", std::vector<u8>(256));
  put("C.HDF", std::vector<u8>(256));
  app->settings.sasi[0] = (dir.path / "A.HDF").string();
  app->settings.sasi[1] = (dir.path / "B.HDF").string();
  app->settings.sasi[2] = (dir.path / "C.HDF").string();
  start();
  Machine* m = core->machine;
  // Sends TEST UNIT READY, opcode 0, with unit number 1 in the top three bits of the second byte:
  // 1 << 5 = 0x20.
  const auto unit_1_ready = [&] {
    bus_write8(m->bus, 0xE96007, 0x01);
    bus_write8(m->bus, 0xE96003, 0);
    for (u8 b : {u8(0x00), u8(0x20), u8(0), u8(0), u8(0), u8(0)}) bus_write8(m->bus, 0xE96001, b);
    const u8 status = bus_read8(m->bus, 0xE96001);
    // The message byte after the status has to be read too, so that the bus is free for the next
    // command.
    bus_read8(m->bus, 0xE96001);
    return status == 0x00;
  };
  // 255 bytes are one short of a block and leave unit 1 out. At 256 it answers, and unit 2 behind
  // it is reached as well, so the count jumps from 1 to 3.
  const struct {
    u32 bytes;
    u8 count;
  } cases[] = {{0, 1}, {1, 1}, {255, 1}, {256, 3}};
  for (const auto& c : cases) {
    put("B.HDF", std::vector<u8>(c.bytes));
    pf.errors.clear();
    // The reset looks at the images afresh, so the new size of B.HDF counts from here.
    core_reset(core);
    EXPECT_EQ(m->sram[0x5A], c.count) << c.bytes << " bytes";
    EXPECT_EQ(pf.errors.size(), c.count == 3 ? 0u : 1u) << c.bytes << " bytes";
    if (c.count == 1 && !pf.errors.empty()) {
      EXPECT_NE(pf.errors[0].find("shorter than one block of 256 bytes"), std::string::npos) << pf.errors[0];
    }
    EXPECT_EQ(unit_1_ready(), c.count == 3) << c.bytes << " bytes";
  }
}

// The machine maps between 2 and 12 MB, but the SRAM gets the setting as it is: 1 maps 2 MB and
// stores 0x00100000, and 16 maps 12 MB and stores 0x01000000. byte8 and byte9 are the top two
// bytes of the stored number.
TEST_F(CoreTest, RamSizeIsClampedWhenAppliedAndWrittenRawIntoSram) {
  struct Case {
    i32 setting;
    u32 mapped;
    u8 byte8, byte9;
  } cases[] = {{1, 2, 0x00, 0x10}, {13, 12, 0x00, 0xD0}, {6, 6, 0x00, 0x60}, {16, 12, 0x01, 0x00}};
  start();
  for (const Case& c : cases) {
    app->settings.ram_size = c.setting;
    core_apply_settings(core);
    EXPECT_EQ(core->machine->ram_size, c.mapped << 20) << c.setting;
    EXPECT_EQ(core->machine->sram[8], c.byte8);
    EXPECT_EQ(core->machine->sram[9], c.byte9);
  }
  app->settings.ram_size_update = 0;
  // The last case left 0x00 in sram[9]; a setting of 4 written through would make it 0x40.
  app->settings.ram_size = 4;
  core_apply_settings(core);
  EXPECT_EQ(core->machine->sram[9], 0x00) << "left as it was";
}

TEST_F(CoreTest, AnUnknownClockIndexLeavesTheClock) {
  app->settings.cpu_clock_idx = 3;
  start();
  EXPECT_EQ(core->machine->cpu->clock_hz, 16666667u);
}

TEST_F(CoreTest, ResetPutsTheResetVectorsBackIntoRam) {
  start();
  Machine* m = core->machine;
  // Overwrites the eight bytes of the reset vectors, so that only the reset can bring them back
  // from offset 0x10000 of the IPL.
  std::memset(m->ram, 0xEE, 8);
  core_reset(core);
  // ram holds each 16-bit word with its two bytes swapped, so the byte at address i is at index i
  // ^ 1: address 0 is ram[1].
  for (u32 i = 0; i < 8; ++i) EXPECT_EQ(m->ram[i ^ 1], core->ipl_file[0x10000 + i]) << i;
}

TEST_F(CoreTest, AFrameRunsTheMachineAndHandsOverItsSound) {
  start();
  core_run_frame(core);
  EXPECT_EQ(host_ring_count(&core->ring), 800u);
  EXPECT_TRUE(core->frame_done);
  EXPECT_TRUE(core->sound->lock.try_lock()) << "released after the frame";
  core->sound->lock.unlock();
  // Paused, the machine keeps its timing: the picture is uploaded unless the display widened.
  core->paused = true;
  const size_t uploads = pf.device->uploads.size();
  // A widened display skips the upload but not the draw, so three draws are counted at the end:
  // one frame that ran and two while paused.
  core->machine->crtc->timing.display_widened = 1;
  core_run_frame(core);
  EXPECT_EQ(pf.device->uploads.size(), uploads);
  core->machine->crtc->timing.display_widened = 0;
  core_run_frame(core);
  EXPECT_EQ(pf.device->uploads.size(), uploads + 1);
  EXPECT_EQ(pf.device->draws.size(), 3u);
}

TEST_F(CoreTest, DeactivationReleasesEveryKey) {
  start();
  HostEvent m{};
  m.kind = HostEventKind::KeyDown;
  m.slot = 0x041;
  window_handle_event(&app->window, m);
  // The left arrow also steers the joystick and sets bit 2 of key_dirs. The frame that follows is
  // needed to bring the queued keys to the machine.
  m.slot = HOST_KEY_LEFT | KEY_EXTENDED;
  window_handle_event(&app->window, m);
  core_run_frame(core);
  EXPECT_NE(core->machine->keyboard->host[0], 0u);
  EXPECT_EQ(core->joystick.key_dirs, 4u);
  m.kind = HostEventKind::Activate;
  m.active = false;
  window_handle_event(&app->window, m);
  // No frame runs between the deactivation and this check, so the release must reach the machine
  // at once and not wait in the key queue.
  EXPECT_EQ(core->machine->keyboard->host[0] | core->machine->keyboard->host[1], 0u);
  EXPECT_EQ(core->joystick.key_dirs, 0u);
  EXPECT_FALSE(app->window.active);
}

TEST_F(CoreTest, ANewClientSizeLaysTheQuadOutAgain) {
  start();
  const int layouts = pf.device->layouts;
  HostEvent m{};
  m.kind = HostEventKind::Size;
  // 768 by 512 is the size already in use, so no new layout is made until the width changes.
  m.x = 768;
  m.y = 512;
  window_handle_event(&app->window, m);
  EXPECT_EQ(pf.device->layouts, layouts);
  m.x = 1000;
  window_handle_event(&app->window, m);
  EXPECT_EQ(pf.device->layouts, layouts + 1);
  EXPECT_EQ(core->presenter->client_width, 1000);
  m.y = 0;
  window_handle_event(&app->window, m);
  EXPECT_EQ(core->presenter->client_height, 512) << "a zero size is ignored";
}

TEST_F(CoreTest, MouseMovesScaleWithRemainders) {
  start();
  HostEvent m{};
  m.kind = HostEventKind::MouseMove;
  m.x = 385;
  m.y = 256;
  window_handle_event(&app->window, m);
  EXPECT_EQ(core->machine->mouse->dx, 0) << "not captured";
  m.kind = HostEventKind::MiddleButtonDown;
  window_handle_event(&app->window, m);
  ASSERT_TRUE(app->window.mouse.mouse_on);
  EXPECT_EQ(pf.captures, std::vector<bool>{true});
  EXPECT_EQ(pf.cursor_moves.back(), std::make_pair(384, 256));
  m.kind = HostEventKind::MouseMove;
  // A pixel is worth 75 hundredths of a mouse step. The first move leaves 75; the second makes
  // 150, one step and 50 over; the third makes 125, one step and 25 over. dx adds up the steps.
  const i32 dx[] = {0, 1, 2}, rem[] = {75, 50, 25};
  for (int i = 0; i < 3; ++i) {
    window_handle_event(&app->window, m);
    EXPECT_EQ(core->machine->mouse->dx, dx[i]);
    EXPECT_EQ(app->window.mouse.rem_x, rem[i]);
  }
  m.x = 384;
  m.y = 255;
  m.buttons = MOUSE_BUTTON_LEFT | MOUSE_BUTTON_RIGHT;
  const size_t moves = pf.cursor_moves.size();
  window_handle_event(&app->window, m);
  EXPECT_EQ(core->machine->mouse->dy, 0);
  // Going up, the sum is -75 and then -150, which gives one step of -1 and leaves -50: the
  // division goes toward zero.
  EXPECT_EQ(app->window.mouse.rem_y, -75) << "the remainder keeps its sign";
  window_handle_event(&app->window, m);
  EXPECT_EQ(core->machine->mouse->dy, -1);
  EXPECT_EQ(app->window.mouse.rem_y, -50);
  EXPECT_EQ(core->machine->mouse->buttons, 3u);
  // Each move off the centre puts the pointer back there, so the next event is again measured from
  // the centre.
  EXPECT_EQ(pf.cursor_moves.size(), moves + 2);
  m.y = 256;
  m.buttons = 0;
  window_handle_event(&app->window, m);
  EXPECT_EQ(pf.cursor_moves.size(), moves + 2) << "at the centre the pointer stays";
  EXPECT_EQ(core->machine->mouse->buttons, 0u);
  // 100000 pixels scale to 75000 steps, past the 65535 at which dx stops.
  m.x = 384 + 100000;
  window_handle_event(&app->window, m);
  EXPECT_EQ(core->machine->mouse->dx, 65535);
  m.kind = HostEventKind::MiddleButtonDown;
  window_handle_event(&app->window, m);
  EXPECT_FALSE(app->window.mouse.mouse_on);
  EXPECT_EQ(pf.captures, (std::vector<bool>{true, false}));
}

TEST_F(CoreTest, ARunEndsOnClosingAndSavesEverything) {
  put_roms();
  HostEvent close{};
  close.kind = HostEventKind::Close;
  // The close comes 200 ms into the run, which is twelve periods of 16.667 ms; the bounds below
  // allow 9 to 13 frames.
  pf.messages.push_back({pf.now_us + 200000, close});
  EXPECT_EQ(app_main(app.get()), 0);
  EXPECT_TRUE(pf.shown);
  EXPECT_GT(pf.frame_times.size(), 8u);
  EXPECT_LT(pf.frame_times.size(), 14u);
  EXPECT_EQ(core->machine, nullptr);
  EXPECT_EQ(fs::file_size(dir.path / "SRAM.DAT"), SRAM_SIZE);
  EXPECT_TRUE(fs::exists(dir.path / "pelkora.ini"));
}

// The two failures lie on either side of creating the machine. Without ROMs there is no machine
// and no SRAM.DAT appears; with them the machine exists when the video fails, and its SRAM is
// still written. The settings are saved in both cases.
TEST_F(CoreTest, FailedStartsShowTheirMessageSaveTheSettingsAndFail) {
  struct Case {
    bool roms, video;
    const char* text;
  } cases[] = {{false, true, TEXT_IPL_MISSING}, {true, false, TEXT_VIDEO_FAILED}};
  for (const Case& c : cases) {
    TempDir d;
    FakePlatform p;
    p.video_ok = c.video;
    std::unique_ptr<Application> a = std::make_unique<Application>();
    portable(d.path);
    app_construct(a.get(), &p, d.path / "pelkora");
    p.window = &a->window;
    if (c.roms) {
      write_file(d.path / "IPLROM.DAT", marked_ipl(1));
      write_file(d.path / "CGROM.DAT", make_cgrom());
    }
    EXPECT_EQ(app_main(a.get()), 1);
    ASSERT_EQ(p.errors.size(), 1u);
    EXPECT_EQ(p.errors[0].rfind(c.text, 0), 0u);
    EXPECT_FALSE(p.shown);
    EXPECT_TRUE(fs::exists(d.path / "pelkora.ini"));
    EXPECT_EQ(fs::exists(d.path / "SRAM.DAT"), c.roms) << "a created machine writes its SRAM";
  }
}

// Without an audio output the machine runs as ever, its sound going nowhere, and the status bar
// says so until an output opens.
TEST_F(CoreTest, WithoutASoundDeviceItRunsSilentAndSaysSo) {
  pf.sound_ok = false;
  app->settings.audio_device = "USB Audio";
  app->settings.audio_latency = 1;
  start();
  ASSERT_EQ(pf.sound_opens.size(), 1u);
  EXPECT_EQ(pf.sound_opens[0], (std::pair<std::string, u32>{"USB Audio", 512}));
  EXPECT_TRUE(pf.errors.empty()) << "no message box stops the start";
  EXPECT_EQ(pf.status.notice, TEXT_NO_SOUND);
  core->no_wait = true;
  for (int i = 0; i < 3; ++i) main_loop_iteration(core);
  EXPECT_GT(core->cycle_count, 0u) << "the machine runs";
  pf.sound_ok = true;
  core_open_sound(core);
  EXPECT_EQ(pf.status.notice, "");
  EXPECT_NE(core->sound, &core->silence);
}

TEST_F(CoreTest, ASecondCopyEndsAtOnce) {
  pf.other_copy = true;
  put_roms();
  app->start_images[1] = dir.path / "b.xdf";
  app->start_state = dir.path / "s.sav";
  app->start_full_screen = true;
  EXPECT_EQ(app_main(app.get()), 0);
  ASSERT_EQ(pf.handed.size(), 1u);
  // Images keep their drive numbers when handed over, so the empty place for drive 0 goes along
  // with b.xdf for drive 1.
  EXPECT_TRUE(pf.handed[0].images[0].empty());
  EXPECT_EQ(pf.handed[0].images[1], dir.path / "b.xdf") << "its images go to the running copy";
  EXPECT_EQ(pf.handed[0].state, dir.path / "s.sav") << "and its state";
  EXPECT_TRUE(pf.handed[0].full_screen);
  EXPECT_FALSE(pf.shown);
  // SetUp wrote the file empty, so a size of zero shows that nothing was saved into it.
  EXPECT_EQ(fs::file_size(dir.path / "pelkora.ini"), 0u) << "the settings are the first copy's to save";
}

}  // namespace

namespace {

TEST_F(CoreTest, SettingsAndSramThatCannotBeSavedAreNamedInOneMessage) {
  put_roms();
  // A folder by that name keeps the SRAM from being written, and the next line takes the write
  // permission from the settings file. Both failures go into one message as the run ends, and the
  // exit code stays 0.
  fs::create_directory(dir.path / "SRAM.DAT");
  fs::permissions(app->settings.ini_path, fs::perms::owner_read | fs::perms::group_read);
  HostEvent close{};
  close.kind = HostEventKind::Close;
  pf.messages.push_back({pf.now_us + 50000, close});
  EXPECT_EQ(app_main(app.get()), 0);
  ASSERT_EQ(pf.errors.size(), 1u) << "told once";
  EXPECT_NE(pf.errors[0].find("SRAM.DAT"), std::string::npos) << pf.errors[0];
  EXPECT_NE(pf.errors[0].find("pelkora.ini"), std::string::npos) << pf.errors[0];
  EXPECT_TRUE(fs::is_directory(dir.path / "SRAM.DAT"));
}

// A settings file that cannot be read whole (here one of 10 MB) is the user's and stays as it is:
// the run is on the defaults, says so once at the start, and saves no settings, recent lists
// included, at its end or from the settings dialog.
TEST_F(CoreTest, ASettingsFileThatCannotBeReadWholeIsLeftAsItIs) {
  put_roms();
  {
    // The block closes the stream, so the file is written out in full before its size is read.
    std::ofstream ini(app->settings.ini_path, std::ios::binary);
    ini << "[SETTING]\r\nRAM_SIZE=8\r\nSASI0=/disks/work.hdf\r\n[My own]\r\n";
    // Lines of 26 to 31 bytes add up to about 10.7 million, over the 10 << 20 = 10485760 checked
    // below.
    for (int i = 0; i < 350000; ++i) ini << "; a note of mine, line " << i << "\r\n";
  }
  ASSERT_GT(fs::file_size(app->settings.ini_path), 10u << 20);
  const FolderSnapshot before = snapshot(dir.path);
  queue_disk_change(&app->window.disks, 0, dir.path / "missing.xdf");
  HostEvent close{};
  close.kind = HostEventKind::Close;
  pf.messages.push_back({pf.now_us + 50000, close});
  EXPECT_EQ(app_main(app.get()), 0);
  ASSERT_FALSE(pf.errors.empty());
  EXPECT_EQ(pf.errors[0], std::string(TEXT_SETTINGS_UNREADABLE) + "\n" + app->settings.ini_path.string() + " has " +
                              std::to_string(fs::file_size(app->settings.ini_path)) +
                              " bytes, more than a settings file can have");
  for (size_t i = 1; i < pf.errors.size(); ++i)
    EXPECT_EQ(pf.errors[i].find(TEXT_SETTINGS_UNREADABLE), std::string::npos) << "said once";
  // The file says RAM_SIZE=8, so 2 shows that not even the readable lines at its start were used.
  EXPECT_EQ(app->settings.ram_size, 2) << "the defaults";
  EXPECT_EQ(app->settings.sasi[0], "");
  std::string why;
  // Both calls report success although they leave the file alone; the snapshot taken after them
  // proves it.
  EXPECT_TRUE(settings_write_int(&app->settings, "FULL_SCREEN", 1, &why)) << why;
  EXPECT_TRUE(settings_save(&app->settings, &why)) << why;
  FolderSnapshot after = snapshot(dir.path);
  // Taking SRAM.DAT out of the second snapshot checks that it was written and leaves the rest of
  // the folder to be compared as a whole.
  EXPECT_EQ(after.entries.erase("SRAM.DAT"), 1u) << "the machine's own file is written";
  EXPECT_EQ(after, before) << "before:\n" << describe(before) << "after:\n" << describe(after);
}

}  // namespace
