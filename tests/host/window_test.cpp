// The menu commands, window sizes, status bar and disk changes against a fake platform and a
// real machine.

#include "host/window.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <set>

#include "app_fixture.h"
#include "core/fdd.h"
#include "fake_platform.h"
#include "host/core.h"
#include "host/profile.h"
#include "host/save_state.h"
#include "resources/texts.h"
#include "temp_dir.h"
#include "tests/core/machine_fixture.h"

namespace fs = std::filesystem;

namespace {

std::vector<u8> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<u8>(std::istreambuf_iterator<char>(in), {});
}

struct WindowTest : AppFixture {
  MainWindow* menu = &app->menu;
  Settings* s = &app->settings;

  void SetUp() override {
    AppFixture::SetUp();
    core->pacer.us_per_count = 1;
  }
  void start() {
    ASSERT_TRUE(core_load_roms(core));
    ASSERT_TRUE(core_create(core));
  }

  void command(u32 id) {
    WindowMessage msg{};
    msg.kind = WindowMessageKind::Command;
    msg.slot = id;
    window_procedure(menu, msg);
  }
  bool checked(u32 id) const { return menu_item_state(menu, id).checked; }
  bool enabled(u32 id) const { return menu_item_state(menu, id).enabled; }
  // One main-loop frame and its after-frame work.
  void frame() {
    core->no_wait = true;
    main_loop_iteration(core);
    core->no_wait = false;
  }
  fs::path plain_image(const char* name, u8 fill = 0) {
    write_test_file(dir.path / name, std::vector<u8>(FDD_PLAIN_SIZE, fill));
    return dir.path / name;
  }
};

TEST_F(WindowTest, TheMenuHasEveryCommandOnceWithItsShortcut) {
  std::set<u32> ids;
  int depth = 0;
  for (const MenuEntry& e : menu_entries()) {
    if (e.kind == MenuEntryKind::Popup) ++depth;
    if (e.kind == MenuEntryKind::End) --depth;
    ASSERT_GE(depth, 0);
    if (e.kind == MenuEntryKind::Item) {
      EXPECT_TRUE(ids.insert(e.id).second) << e.id;
      ASSERT_NE(e.text, nullptr);
    }
  }
  EXPECT_EQ(depth, 0);
  const u32 commands[] = {40002, 40004, 40005, 40006, 40007, 40008, 40009, 40015, 40016, 40017, 40021,
                          40026, 40027, 40029, 40031, 40032, 40033, 40034, 40036, 40037, 40038, 40042,
                          40043, 40044, 40071, 40072};
  for (u32 id : commands) EXPECT_TRUE(ids.count(id)) << id;
  for (u32 n = 0; n < SAVE_SLOTS; ++n) {
    EXPECT_TRUE(ids.count(CMD_SAVE_SLOT_1 + n));
    EXPECT_TRUE(ids.count(CMD_LOAD_SLOT_1 + n));
  }
  struct Key {
    u32 id;
    const char* accelerator;
  } keys[] = {{40043, "Ctrl+Shift+P"}, {40002, "Alt+Return"},     {40057, "Ctrl+F1"},  {40066, "Ctrl+F10"},
              {40072, "Ctrl+F11"},     {40045, "Ctrl+Shift+F1"},  {40054, "Ctrl+Shift+F10"},
              {40071, "Ctrl+Shift+F11"}, {40005, "Alt+F4"},       {40004, "Ctrl+Shift+R"}};
  for (const Key& k : keys) EXPECT_STREQ(menu_entry(k.id)->accelerator, k.accelerator) << k.id;
  EXPECT_STREQ(menu_entry(CMD_STEP)->text, "ステップ実行\tSpace");
  EXPECT_EQ(menu_entry(CMD_STEP)->accelerator, nullptr) << "Space stays the machine's key";
}

TEST_F(WindowTest, StateCommandsSaveAndLoadSlotsAndChosenFilesWithTheirDisks) {
  start();
  const fs::path image = plain_image("game.xdf", 0xE5);
  queue_disk_change(&menu->disks, 0, image);
  frame();
  frame();
  ASSERT_EQ(menu->disks.image_path[0], image);
  const u8 marker = core->machine->ram[0x10000 ^ 1];
  command(CMD_SAVE_SLOT_1 + 2);
  const fs::path slot = state_slot_path(app->settings.ini_path, 3);
  ASSERT_TRUE(fs::exists(slot)) << slot;
  EXPECT_EQ(slot.filename(), "pelkora_state03.sav");
  pf.chosen_state = dir.path / "chosen.sav";
  command(CMD_SAVE_FILE);
  ASSERT_TRUE(fs::exists(pf.chosen_state));

  core->machine->ram[0x10000 ^ 1] = u8(marker + 1);
  queue_disk_eject(&menu->disks, 0);
  frame();
  EXPECT_TRUE(menu->disks.image_path[0].empty());
  command(CMD_LOAD_SLOT_1 + 2);
  EXPECT_EQ(core->machine->ram[0x10000 ^ 1], marker);
  EXPECT_EQ(menu->disks.image_path[0], image) << "the state's disk writes back to its file";
  core->machine->ram[0x10000 ^ 1] = u8(marker + 1);
  command(CMD_LOAD_FILE);
  EXPECT_EQ(core->machine->ram[0x10000 ^ 1], marker);
  EXPECT_TRUE(pf.errors.empty());

  command(CMD_LOAD_SLOT_1 + 9);
  ASSERT_EQ(pf.errors.size(), 1u) << "an empty slot is told";
  EXPECT_EQ(core->machine->ram[0x10000 ^ 1], marker);
  for (u32 id : {u32(CMD_SAVE_FILE), u32(CMD_LOAD_FILE), u32(CMD_SAVE_SLOT_1), u32(CMD_LOAD_SLOT_1 + 9)})
    EXPECT_TRUE(enabled(id)) << id;
}

TEST_F(WindowTest, TheHardDiskLampFollowsTheControllerWhileDisksAreConfigured) {
  start();
  core->machine->sasi->activity = 2;
  frame();
  EXPECT_EQ(menu->statbar.hdd_lamp, 0) << "no hard disks configured";
  app->settings.sasi_connected = 1;
  core->machine->sasi->activity = 2;
  frame();
  EXPECT_EQ(menu->statbar.hdd_lamp, 2);
  EXPECT_FALSE(menu->statbar.hdd_write_failed);
  core->hdd.write_failed = true;
  frame();
  EXPECT_TRUE(menu->statbar.hdd_write_failed);
}

TEST_F(WindowTest, SizeAndAspectGiveTheWindowSizes) {
  s->screen_size = 2;
  s->screen_aspect = 1;
  start();
  menu_init_state(menu);
  ASSERT_FALSE(pf.fits.empty());
  EXPECT_EQ(pf.fits.back(), std::make_pair(1536, 1152));
  EXPECT_TRUE(checked(CMD_SIZE_20));
  EXPECT_FALSE(checked(CMD_SIZE_10));
  EXPECT_TRUE(checked(CMD_ASPECT_4_3));
  command(CMD_SIZE_10);
  command(CMD_ASPECT_3_2);
  EXPECT_EQ(pf.fits.back(), std::make_pair(768, 512));
  command(CMD_ASPECT_4_3);
  EXPECT_EQ(pf.fits.back(), std::make_pair(768, 576)) << "4:3 after 3:2 at 1.0x";
  EXPECT_EQ(core->presenter->aspect, 1);
  s->screen_aspect = 2;
  const size_t fits = pf.fits.size();
  menu_select_size(menu, 3);
  EXPECT_EQ(s->screen_size, 3);
  EXPECT_EQ(pf.fits.size(), fits) << "a free aspect only records the size";
  menu_select_size(menu, 4);
  EXPECT_EQ(s->screen_size, 3) << "no fifth size";
}

TEST_F(WindowTest, FullScreenAndBackFitsTheWindowedSizeAgain) {
  start();
  menu_init_state(menu);
  command(CMD_FULL_SCREEN);
  EXPECT_TRUE(pf.full_screen);
  EXPECT_TRUE(checked(CMD_FULL_SCREEN));
  EXPECT_EQ(pf.status.scheme, 1);
  // The menu bar shows while the pointer is in the top 16 pixels.
  WindowMessage move{};
  move.kind = WindowMessageKind::MouseMove;
  move.y = 10;
  window_procedure(menu, move);
  move.y = 100;
  window_procedure(menu, move);
  window_procedure(menu, move);
  EXPECT_EQ(pf.menu_bar_shows, (std::vector<bool>{true, false}));
  command(CMD_FULL_SCREEN);
  EXPECT_FALSE(pf.full_screen);
  EXPECT_EQ(pf.status.scheme, 0);
  EXPECT_EQ(pf.fits.back(), std::make_pair(768, 576)) << "the windowed size of 4:3 at 1.0x";
}

TEST_F(WindowTest, TheStatusBarItemShowsAndHidesTheBar) {
  start();
  menu_init_state(menu);
  EXPECT_TRUE(pf.status.shown);
  command(CMD_STATUS_BAR);
  EXPECT_FALSE(pf.status.shown);
  EXPECT_EQ(s->show_statbar, 0);
  EXPECT_FALSE(checked(CMD_STATUS_BAR));
  command(CMD_FULL_SCREEN);
  EXPECT_TRUE(pf.status.shown) << "full screen follows SHOW_FS_STAT";
}

TEST_F(WindowTest, PauseStepAndNoWaitExcludeEachOther) {
  start();
  EXPECT_FALSE(enabled(CMD_STEP));
  command(CMD_PAUSE);
  EXPECT_TRUE(checked(CMD_PAUSE));
  EXPECT_TRUE(enabled(CMD_STEP));
  const u32 cycles = core->cycle_count;
  frame();
  EXPECT_EQ(core->cycle_count, cycles) << "paused";
  WindowMessage space{};
  space.kind = WindowMessageKind::KeyDown;
  space.slot = VK_SPACE;
  window_procedure(menu, space);
  frame();
  EXPECT_GT(core->cycle_count, cycles) << "Space steps one frame";
  const u32 stepped = core->cycle_count;
  frame();
  EXPECT_EQ(core->cycle_count, stepped);
  command(CMD_NO_WAIT);
  EXPECT_FALSE(core->paused) << "no-wait ends the pause";
  EXPECT_TRUE(checked(CMD_NO_WAIT));
  EXPECT_FALSE(checked(CMD_PAUSE));
  EXPECT_FALSE(enabled(CMD_STEP));
  command(CMD_PAUSE);
  EXPECT_FALSE(core->no_wait);
  command(CMD_PAUSE);
  EXPECT_FALSE(enabled(CMD_STEP)) << "resuming disables the step";
}

TEST_F(WindowTest, TheClockItemsSetTheProcessorClock) {
  start();
  command(CMD_CLOCK_24);
  EXPECT_EQ(core->machine->cpu->clock_hz, 24000000u);
  EXPECT_EQ(s->cpu_clock_idx, 2);
  EXPECT_TRUE(checked(CMD_CLOCK_24));
  EXPECT_FALSE(checked(CMD_CLOCK_16));
}

TEST_F(WindowTest, AnOpenedImageGoesInAFrameAfterTheEjectAndShowsItsName) {
  start();
  pf.chosen_image = plain_image("game.xdf");
  command(CMD_OPEN_FDD1);
  EXPECT_EQ(menu->disks.events.size(), 2u) << "an eject, then the insert";
  frame();
  EXPECT_FALSE(fdd_has_disk(core->machine->fdd, 1));
  frame();
  EXPECT_TRUE(fdd_has_disk(core->machine->fdd, 1));
  EXPECT_EQ(pf.status.image_name[1], "GAME.XDF");
  frame();
  EXPECT_TRUE(pf.status.drive_loaded[1]) << "the drive's lamps follow in the next frame";
  EXPECT_EQ(menu->disks.recent[1].front(), pf.chosen_image);
  command(CMD_EJECT_FDD1);
  frame();
  EXPECT_FALSE(fdd_has_disk(core->machine->fdd, 1));
  EXPECT_EQ(pf.status.image_name[1], "");
  command(CMD_RECENT_FDD1);
  frame();
  frame();
  EXPECT_TRUE(fdd_has_disk(core->machine->fdd, 1)) << "the recent list opens it again";
}

TEST_F(WindowTest, DroppedFilesGoToTheDriveOfTheirHalfOrToBoth) {
  start();
  const fs::path a = plain_image("a.xdf"), b = plain_image("b.dim"), c = plain_image("c.xdf");
  std::vector<fs::path> one{a};
  WindowMessage drop{};
  drop.kind = WindowMessageKind::DropFiles;
  drop.files = &one;
  drop.x = 700;
  drop.y = 768;
  window_procedure(menu, drop);
  ASSERT_EQ(menu->disks.events.size(), 2u);
  EXPECT_EQ(menu->disks.events[1].drive, 1) << "right of the middle";
  menu->disks.events.clear();
  drop.x = 384;
  window_procedure(menu, drop);
  EXPECT_EQ(menu->disks.events[1].drive, 0) << "the middle itself is the left half";
  menu->disks.events.clear();
  std::vector<fs::path> three{a, b, c};
  drop.files = &three;
  window_procedure(menu, drop);
  ASSERT_EQ(menu->disks.events.size(), 4u);
  EXPECT_EQ(menu->disks.events[1].path, a);
  EXPECT_EQ(menu->disks.events[1].drive, 0);
  EXPECT_EQ(menu->disks.events[3].path, b);
  EXPECT_EQ(menu->disks.events[3].drive, 1);
}

// The interrupt switch: each press is one NMI, taken even with every interrupt masked. The test
// IPL waits in STOP #$2700; the handler counts and waits the same way for the next one.
TEST_F(WindowTest, TheInterruptSwitchGivesOneNmiAPress) {
  start();
  MemoryBus* bus = core->machine->bus;
  constexpr u32 HANDLER = 0x1000, COUNT = 0x3000;
  bus_write32(bus, 31 * 4, HANDLER);  // level 7 autovector
  bus_write16(bus, HANDLER, 0x5279);  // addq.w #1,COUNT.l
  bus_write32(bus, HANDLER + 2, COUNT);
  bus_write32(bus, HANDLER + 6, 0x4E722700);  // stop #$2700
  bus_write16(bus, HANDLER + 10, 0x60FA);     // bra.s the stop
  bus_write16(bus, COUNT, 0);
  frame();
  EXPECT_EQ(bus_read16(bus, COUNT), 0);
  command(CMD_INTERRUPT);
  frame();
  EXPECT_EQ(bus_read16(bus, COUNT), 1) << "the line held for a frame latches one NMI";
  frame();
  frame();
  EXPECT_EQ(bus_read16(bus, COUNT), 1);
  command(CMD_INTERRUPT);
  frame();
  EXPECT_EQ(bus_read16(bus, COUNT), 2);
}

TEST_F(WindowTest, AnImageOfAnotherNameOrSizeIsRefusedWithAMessage) {
  start();
  // A sparse file far longer than any floppy image is refused by its size, before any reading.
  const fs::path huge = plain_image("huge.xdf");
  fs::resize_file(huge, u64(5) << 30);
  for (const fs::path& bad : {plain_image("game.xdf.bak"), dir.path / "missing.xdf", huge}) {
    pf.errors.clear();
    queue_disk_change(&menu->disks, 0, bad);
    frame();
    frame();
    EXPECT_FALSE(fdd_has_disk(core->machine->fdd, 0));
    ASSERT_EQ(pf.errors.size(), 1u) << bad;
    EXPECT_EQ(pf.errors[0].rfind(TEXT_IMAGE_REFUSED, 0), 0u);
  }
}

TEST_F(WindowTest, AChangedImageIsWrittenBackWhenItsDiskLeavesAndAtExit) {
  start();
  const fs::path image = plain_image("save.xdf", 0x11);
  queue_disk_change(&menu->disks, 0, image);
  frame();
  frame();
  ASSERT_TRUE(fdd_has_disk(core->machine->fdd, 0));
  FloppyDrives* fdd = core->machine->fdd;
  fdd->drive[0].image[5] = 0x99;
  fdd->drive[0].modified = 1;
  queue_disk_eject(&menu->disks, 0);
  frame();
  EXPECT_EQ(read_file(image)[5], 0x99);
  queue_disk_change(&menu->disks, 0, image);
  frame();
  frame();
  core->machine->fdd->drive[0].image[6] = 0x77;
  core->machine->fdd->drive[0].modified = 1;
  core_destroy(core);
  EXPECT_EQ(read_file(image)[6], 0x77) << "the machine's end writes it back";
}

TEST_F(WindowTest, AFailedWriteBackIsToldBetweenFramesAndLeavesTheFile) {
  start();
  const fs::path folder = dir.path / "locked";
  fs::create_directories(folder);
  const fs::path image = folder / "disk.xdf";
  write_test_file(image, std::vector<u8>(FDD_PLAIN_SIZE, 0x22));
  queue_disk_change(&menu->disks, 0, image);
  frame();
  frame();
  ASSERT_TRUE(fdd_has_disk(core->machine->fdd, 0));
  core->machine->fdd->drive[0].modified = 1;
  core->machine->fdd->drive[0].image[0] = 0x33;
  menu->disks.image_path[0] = folder / "gone" / "disk.xdf";
  queue_disk_eject(&menu->disks, 0);
  frame();
  ASSERT_EQ(pf.errors.size(), 1u);
  EXPECT_EQ(pf.errors[0].rfind(TEXT_WRITE_BACK_FAILED, 0), 0u);
  EXPECT_EQ(read_file(image)[0], 0x22);
}

TEST_F(WindowTest, TheRecentListKeepsTheNewestEightWithoutRepeats) {
  DiskDrives drives;
  for (int i = 0; i < 10; ++i) {
    queue_disk_change(&drives, 0, plain_image(("d" + std::to_string(i) + ".xdf").c_str()));
  }
  start();
  disk_drives_attach(&drives, core->machine);
  while (process_disk_event(&drives, core->machine)) {
  }
  queue_disk_change(&drives, 0, dir.path / "d5.xdf");
  while (process_disk_event(&drives, core->machine)) {
  }
  ASSERT_EQ(drives.recent[0].size(), RECENT_FILES);
  EXPECT_EQ(drives.recent[0][0], dir.path / "d5.xdf");
  EXPECT_EQ(drives.recent[0][1], dir.path / "d9.xdf");
  EXPECT_EQ(drives.recent[0][7], dir.path / "d2.xdf");
  Profile profile;
  recent_save(&drives, &profile);
  DiskDrives loaded;
  recent_load(&loaded, profile);
  EXPECT_EQ(loaded.recent[0], drives.recent[0]);
  EXPECT_TRUE(loaded.recent[1].empty());
  fdd_eject(core->machine->fdd, 0);
}

TEST_F(WindowTest, TheRatesPanelShowsTheCrtcRates) {
  start();
  frame();
  EXPECT_EQ(statbar_rates_text(&pf.status), "31kHz / 55.46Hz");
}

TEST_F(WindowTest, AScreenshotIsThePictureAtItsOwnSizeInTheDataFolder) {
  start();
  frame();
  command(CMD_SCREENSHOT);
  command(CMD_SCREENSHOT);
  ASSERT_EQ(pf.pngs.size(), 2u);
  EXPECT_EQ(pf.pngs[0].first, dir.path / "pelkora_0001.png");
  EXPECT_EQ(pf.pngs[0].second, std::make_pair(core->machine->frame->width, core->machine->frame->height));
}

}  // namespace
