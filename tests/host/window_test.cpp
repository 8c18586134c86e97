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
  void resize_client(i32 width, i32 height) {
    WindowMessage msg{};
    msg.kind = WindowMessageKind::Size;
    msg.x = width;
    msg.y = height;
    window_procedure(menu, msg);
  }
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
  EXPECT_EQ(pf.errors[0], std::string(TEXT_STATE_SLOT_EMPTY) + "\n" + state_slot_path(app->settings.ini_path, 10).string());
  EXPECT_EQ(core->machine->ram[0x10000 ^ 1], marker);
  for (u32 id : {u32(CMD_SAVE_FILE), u32(CMD_LOAD_FILE), u32(CMD_SAVE_SLOT_1), u32(CMD_LOAD_SLOT_1 + 9)})
    EXPECT_TRUE(enabled(id)) << id;
}

// The host's wall clock as the machine's clock source, moved by the test.
struct HostClock {
  std::tm time{};
  static void now(void* user, std::tm* out) { *out = static_cast<HostClock*>(user)->time; }
  void set(int hour, int minute) {
    time = std::tm{};
    time.tm_year = 126;
    time.tm_mon = 11;
    time.tm_mday = 30;
    time.tm_hour = hour;
    time.tm_min = minute;
  }
};

// The machine's clock counts machine time; the program sets it to the host's when the machine
// comes back from being held or from running fast, and after a state load unless told not to.
TEST_F(WindowTest, TheClockIsSetToTheHostsAfterAPauseFastForwardAndAStateLoad) {
  start();
  HostClock host;
  host.set(12, 0);
  core->machine->rtc_clock = {HostClock::now, &host};
  rtc_take_time(core->machine->rtc);
  const Rtc* rtc = core->machine->rtc;
  const auto hours = [&] { return rtc->time[5] * 10 + rtc->time[4]; };
  const auto minutes = [&] { return rtc->time[3] * 10 + rtc->time[2]; };
  frame();
  host.set(12, 30);
  frame();
  EXPECT_EQ(minutes(), 0) << "running, the clock counts machine time only";

  command(CMD_PAUSE);
  for (int i = 0; i < 3; ++i) frame();
  pf.now_us += 5'000'000;
  EXPECT_EQ(minutes(), 0);
  command(CMD_PAUSE);
  frame();
  EXPECT_EQ(minutes(), 30) << "resumed after a pause";

  command(CMD_NO_WAIT);
  for (int i = 0; i < 5; ++i) main_loop_iteration(core);
  host.set(13, 5);
  command(CMD_NO_WAIT);
  EXPECT_EQ(hours(), 13);
  EXPECT_EQ(minutes(), 5) << "back from fast forward";

  command(CMD_SAVE_SLOT_1);
  host.set(14, 45);
  command(CMD_LOAD_SLOT_1);
  EXPECT_EQ(minutes(), 45) << "after a state load";
  s->clock_sync_on_load = 0;
  command(CMD_LOAD_SLOT_1);
  EXPECT_EQ(hours(), 13) << "the saved clock, when the setting says so";
  EXPECT_EQ(minutes(), 5);
}

// A saved slot, a screenshot, a pause and the mouse are told over the picture, which shows the
// message whole for two seconds and fades it out over the next one.
TEST_F(WindowTest, OnScreenMessagesNameWhatHappenedAndFade) {
  start();
  command(CMD_SAVE_SLOT_1 + 2);
  EXPECT_EQ(menu->message, std::string(TEXT_MESSAGE_STATE_SAVED) + "\t3");
  frame();
  FakeDevice* device = pf.device;
  ASSERT_FALSE(device->messages.empty());
  EXPECT_EQ(device->messages.back(), (std::pair<std::string, f32>{menu->message, 1.0f}));
  pf.now_us += 2'500'000;
  frame();
  EXPECT_NEAR(device->messages.back().second, 0.5f, 0.01f) << "half faded";
  pf.now_us += 1'000'000;
  frame();
  EXPECT_EQ(device->messages.back(), (std::pair<std::string, f32>{"", 0.0f})) << "gone";
  const size_t told = device->messages.size();
  frame();
  EXPECT_EQ(device->messages.size(), told) << "nothing more to tell the device";

  command(CMD_SCREENSHOT);
  EXPECT_EQ(menu->message, std::string(TEXT_MESSAGE_SCREENSHOT) + "\tpelkora_0001.png");
  command(CMD_PAUSE);
  EXPECT_EQ(menu->message, TEXT_MESSAGE_PAUSED);
  command(CMD_MOUSE);
  EXPECT_EQ(menu->message, TEXT_MESSAGE_MOUSE_ON);
  EXPECT_EQ(message_opacity(-1), 0.0f);
}

// Frames in one second of the fake clock, fast forward at its limit, slow motion at half speed,
// and fast forward while its key is held, which the X68000 never sees.
TEST_F(WindowTest, FastForwardKeepsItsLimitSlowMotionHalvesAndTheHoldKeyRunsFast) {
  start();
  const auto frames_in_a_second = [&] {
    const size_t before = pf.frame_times.size();
    const i64 until = pf.now_us + 1'000'000;
    while (pf.now_us < until) main_loop_iteration(core);
    return double(pf.frame_times.size() - before);
  };
  frames_in_a_second();  // the frames due since the start
  EXPECT_NEAR(frames_in_a_second(), 60, 2);
  command(CMD_FAST_LIMIT_NONE + 2);
  EXPECT_TRUE(checked(CMD_FAST_LIMIT_NONE + 2));
  command(CMD_NO_WAIT);
  EXPECT_EQ(menu->message, std::string(TEXT_MESSAGE_FAST) + "\t4x");
  EXPECT_NEAR(frames_in_a_second(), 240, 6) << "four times the speed, no more";
  command(CMD_NO_WAIT);
  command(CMD_SLOW_MOTION);
  EXPECT_TRUE(checked(CMD_SLOW_MOTION));
  EXPECT_NEAR(frames_in_a_second(), 30, 2) << "half speed";
  command(CMD_SLOW_MOTION);

  s->fast_forward_key = 1;  // right Ctrl
  WindowMessage key{};
  key.kind = WindowMessageKind::KeyDown;
  key.slot = 0x111;
  window_procedure(menu, key);
  window_procedure(menu, key);
  EXPECT_TRUE(core->no_wait);
  EXPECT_TRUE(core->keyboard.queue.empty()) << "the key is the program's";
  key.kind = WindowMessageKind::KeyUp;
  window_procedure(menu, key);
  EXPECT_FALSE(core->no_wait);
  EXPECT_NEAR(frames_in_a_second(), 60, 2);
  u32 keypad_7 = 0;
  while (X68K_KEYS[keypad_7].code != 0x43) ++keypad_7;
  key_assign(s, keypad_7, 0x111);  // テンキー 7 on right Ctrl: the key map wins
  key.kind = WindowMessageKind::KeyDown;
  window_procedure(menu, key);
  EXPECT_FALSE(core->no_wait);
  EXPECT_EQ(core->keyboard.queue, std::vector<u8>{0x43});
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

TEST_F(WindowTest, FullScreenAndBackLeavesTheWindowToThePlatform) {
  start();
  menu_init_state(menu);
  const size_t fits = pf.fits.size();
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
  EXPECT_EQ(pf.fits.size(), fits) << "the window comes back at the size the user left it at, not a preset's";
}

TEST_F(WindowTest, IntegerScalingShowsWholeMultiplesOfThePicture) {
  start();
  s->screen_aspect = 0;
  menu_init_state(menu);
  Presenter* p = core->presenter;
  const auto quad_width = [&] {
    resize_client(1500, 1000);
    return (p->vertices[1].x - p->vertices[0].x) * 1500 / VIRTUAL_WIDTH;
  };
  EXPECT_NEAR(quad_width(), 1500, 1) << "scaled to fit";
  command(CMD_INTEGER_SCALE);
  EXPECT_TRUE(checked(CMD_INTEGER_SCALE));
  EXPECT_NEAR(quad_width(), 768, 1) << "1.95 times is shown once";
  resize_client(1600, 1100);
  EXPECT_NEAR((p->vertices[1].x - p->vertices[0].x) * 1600 / VIRTUAL_WIDTH, 1536, 1);
  resize_client(700, 500);
  EXPECT_NEAR((p->vertices[1].x - p->vertices[0].x) * 700 / VIRTUAL_WIDTH, 700, 1) << "below 1.0x it fits";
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
  EXPECT_EQ(core->machine->cpu_clock, 24000000u);
  EXPECT_EQ(s->cpu_clock_idx, 2);
  EXPECT_TRUE(checked(CMD_CLOCK_24));
  EXPECT_FALSE(checked(CMD_CLOCK_16));
}

TEST_F(WindowTest, AnOpenedImageGoesInAFrameAfterTheEjectAndShowsItsName) {
  start();
  EXPECT_FALSE(enabled(CMD_EJECT_FDD1)) << "an empty drive has nothing to eject";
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
  EXPECT_TRUE(enabled(CMD_EJECT_FDD1));
  EXPECT_FALSE(enabled(CMD_EJECT_FDD0));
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

// The disk's write-protect tab from the drive's menu, shown in the status bar; a disk whose file
// cannot be written keeps it.
TEST_F(WindowTest, TheWriteProtectTabIsMovedFromTheMenuAndShown) {
  start();
  EXPECT_FALSE(enabled(CMD_PROTECT_FDD0)) << "no disk, no tab";
  queue_disk_change(&menu->disks, 0, plain_image("game.xdf"));
  frame();
  frame();
  ASSERT_TRUE(fdd_has_disk(core->machine->fdd, 0));
  EXPECT_TRUE(enabled(CMD_PROTECT_FDD0));
  EXPECT_FALSE(checked(CMD_PROTECT_FDD0));
  command(CMD_PROTECT_FDD0);
  EXPECT_TRUE(fdd_write_protected(core->machine->fdd, 0));
  EXPECT_TRUE(checked(CMD_PROTECT_FDD0));
  EXPECT_TRUE(pf.status.drive_protected[0]) << "the status bar shows it at once";
  command(CMD_PROTECT_FDD0);
  EXPECT_FALSE(fdd_write_protected(core->machine->fdd, 0));

  const fs::path locked = plain_image("locked.xdf");
  fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  queue_disk_change(&menu->disks, 1, locked);
  frame();
  frame();
  ASSERT_TRUE(fdd_has_disk(core->machine->fdd, 1));
  EXPECT_TRUE(checked(CMD_PROTECT_FDD1));
  EXPECT_FALSE(enabled(CMD_PROTECT_FDD1)) << "a file that cannot be written keeps its disk protected";
  command(CMD_PROTECT_FDD1);
  EXPECT_TRUE(fdd_write_protected(core->machine->fdd, 1));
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
  write_test_file(dir.path / "short.xdf", std::vector<u8>(5000, 0x41));
  write_test_file(dir.path / "empty.xdf", {});
  const std::pair<fs::path, std::string> cases[] = {
      {plain_image("game.xdf.bak"), TEXT_IMAGE_NOT_NAMED},
      {dir.path / "missing.xdf", TEXT_IMAGE_MISSING},
      {huge, "huge.xdf has 5368709120 bytes"},
      {dir.path / "short.xdf", TEXT_IMAGE_WRONG_SIZE},
      {dir.path / "empty.xdf", TEXT_IMAGE_EMPTY},
  };
  for (const auto& [bad, why] : cases) {
    pf.errors.clear();
    queue_disk_change(&menu->disks, 0, bad);
    frame();
    frame();
    EXPECT_FALSE(fdd_has_disk(core->machine->fdd, 0));
    ASSERT_EQ(pf.errors.size(), 1u) << bad;
    EXPECT_EQ(pf.errors[0].rfind(std::string(TEXT_IMAGE_REFUSED) + "\n" + bad.string() + "\n", 0), 0u) << pf.errors[0];
    EXPECT_NE(pf.errors[0].find(why), std::string::npos) << pf.errors[0];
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
