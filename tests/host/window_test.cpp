// The menu commands, window sizes, status bar and disk changes against a fake platform and a
// real machine.

#include "host/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>

#include "app_fixture.h"
#include "core/fdd.h"
#include "core/framebuffer.h"
#include "core/sasi.h"
#include "fake_platform.h"
#include "host/core.h"
#include "host/profile.h"
#include "host/rewind.h"
#include "host/save_state.h"
#include "host/settings_pages.h"
#include "host/file_access.h"
#include "host/state_compression.h"
#include "host/state_slots.h"
#include "resources/texts.h"
#include "temp_dir.h"
#include "tests/support/folder_snapshot.h"
#include "tests/core/machine_fixture.h"
#include "tests/support/d88_image.h"

namespace fs = std::filesystem;

namespace {

// Reads through the stream buffer, so a file that cannot be opened gives an empty vector just as
// an empty file does. A test that expects bytes should therefore compare the contents or the size,
// not rely on a failed read being reported.
std::vector<u8> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<u8>(std::istreambuf_iterator<char>(in), {});
}

// The fixture for the window tests. Both pointers lead into the application object that the base
// fixture holds, which is built before these members are initialised. The machine is not created
// in SetUp but by start(), so that a test can change the settings or write files first and have
// the start see them.
struct WindowTest : AppFixture {
  MainWindow* window = &app->window;
  Settings* s = &app->settings;

  void SetUp() override {
    AppFixture::SetUp();
  }
  // Call it after any setting that must act at start. The ASSERT macros return from this function
  // alone: when the ROMs or the machine fail, the test is marked as failed but its body goes on.
  void start() {
    ASSERT_TRUE(core_load_roms(core));
    ASSERT_TRUE(core_create(core));
  }

  // Sends the command as an event, with the id in the slot field, so the test takes the same way
  // through the window as a menu choice. It does not ask first whether the item is enabled, which
  // lets a test send a disabled command and see that the handler refuses it.
  void command(u32 id) {
    HostEvent msg{};
    msg.kind = HostEventKind::Command;
    msg.slot = id;
    window_handle_event(window, msg);
  }
  bool checked(u32 id) const { return menu_item_state(window, id).checked; }
  // The new client size travels in the x and y fields of the event, the same fields that carry the
  // pointer's position in mouse and drop events.
  void resize_client(i32 width, i32 height) {
    HostEvent msg{};
    msg.kind = HostEventKind::Size;
    msg.x = width;
    msg.y = height;
    window_handle_event(window, msg);
  }
  bool enabled(u32 id) const { return menu_item_state(window, id).enabled; }
  // One main-loop frame and its after-frame work.
  void frame() {
    // Running without waiting makes one call do its frame at once, whatever the fake clock says.
    // The field is set directly, not by the menu command, so a pause stays in force. Afterwards it
    // is false whatever it was before, so tests of the no-wait mode call main_loop_iteration
    // themselves.
    core->no_wait = true;
    main_loop_iteration(core);
    core->no_wait = false;
  }
  // games.d88: disk FIRST of 2 tracks, then SECOND of `tracks`, which starts at `second`.
  std::vector<u8> two_disks(u32 tracks, size_t& second) {
    std::vector<u8> file = d88_test_disk(d88_test_2hd(2, "FIRST"));
    // The second disk begins where the first ends, so the size of the first is the offset the
    // callers hand to d88_test_data to find sectors of the second.
    second = file.size();
    const std::vector<u8> other = d88_test_disk(d88_test_2hd(tracks, "SECOND"));
    file.insert(file.end(), other.begin(), other.end());
    write_test_file(dir.path / "games.d88", file);
    // The caller gets the same bytes that were written, and builds the contents it expects after a
    // write-back from them.
    return file;
  }
  // Makes a headerless image of the one size that passes as a plain floppy, 1261568 bytes, filled
  // with one value so that a changed byte stands out. The extension in the name matters as well,
  // since images are accepted by name and by size.
  fs::path plain_image(const char* name, u8 fill = 0) {
    write_test_file(dir.path / name, std::vector<u8>(FDD_PLAIN_SIZE, fill));
    return dir.path / name;
  }
};

TEST_F(WindowTest, TheMenuHasEveryCommandOnceWithItsShortcut) {
  std::set<u32> ids;
  int depth = 0;
  // The menu is a flat list in which Popup opens a level and End closes it. The depth may not fall
  // below zero on the way and must be back at zero at the end, or the menu built from it would be
  // nested wrongly.
  for (const MenuEntry& e : menu_entries()) {
    if (e.kind == MenuEntryKind::Popup) ++depth;
    if (e.kind == MenuEntryKind::End) --depth;
    ASSERT_GE(depth, 0);
    if (e.kind == MenuEntryKind::Item) {
      // The insert reports false for an id that is in the set already, which is how a command
      // listed twice is caught.
      EXPECT_TRUE(ids.insert(e.id).second) << e.id;
      ASSERT_NE(e.text, nullptr);
    }
  }
  EXPECT_EQ(depth, 0);
  // The ids are written as numbers on purpose of the check: a constant that is renumbered in the
  // header would still agree with itself, but not with this list.
  const u32 commands[] = {40002, 40004, 40005, 40006, 40007, 40008, 40009, 40015, 40016, 40017, 40021,
                          40026, 40027, 40029, 40031, 40032, 40033, 40034, 40036, 40037, 40038, 40042,
                          40043, 40044, 40071, 40072};
  for (u32 id : commands) EXPECT_TRUE(ids.count(id)) << id;
  // The slot commands are runs of consecutive ids, one for each slot. The handlers and the other
  // tests reach slot n + 1 by adding n to the first id, so no other command may lie inside a run.
  for (u32 n = 0; n < SAVE_SLOTS; ++n) {
    EXPECT_TRUE(ids.count(CMD_SAVE_SLOT_1 + n));
    EXPECT_TRUE(ids.count(CMD_LOAD_SLOT_1 + n));
  }
  // The first and last keys of each run of ten slots are tested: 40057 to 40066 go with Ctrl+F1 to
  // Ctrl+F10, and 40045 to 40054 with the same keys and Shift.
  struct Key {
    u32 id;
    const char* accelerator;
  } keys[] = {{40043, "Ctrl+Shift+P"}, {40002, "Alt+Return"},     {40057, "Ctrl+F1"},  {40066, "Ctrl+F10"},
              {40072, "Ctrl+F11"},     {40045, "Ctrl+Shift+F1"},  {40054, "Ctrl+Shift+F10"},
              {40071, "Ctrl+Shift+F11"}, {40005, "Alt+F4"},       {40004, "Ctrl+Shift+R"}};
  for (const Key& k : keys) EXPECT_STREQ(menu_entry(k.id)->accelerator, k.accelerator) << k.id;
  // The key after the tab is just shown in the caption. With no accelerator set, Space still
  // arrives as an ordinary key event, and the window takes it as a step while the machine is
  // paused.
  EXPECT_STREQ(menu_entry(CMD_STEP)->text, "ステップ実行\tSpace");
  EXPECT_EQ(menu_entry(CMD_STEP)->accelerator, nullptr) << "Space stays the machine's key";
}

TEST_F(WindowTest, StateCommandsSaveAndLoadSlotsAndChosenFilesWithTheirDisks) {
  start();
  const fs::path image = plain_image("game.xdf", 0xE5);
  // A change is queued as an eject followed by an insert, and one event is handled in a frame. Two
  // frames are therefore needed before the new disk is in the drive; with one, the drive would
  // still be empty.
  queue_disk_change(&window->disks, 0, image);
  frame();
  frame();
  ASSERT_EQ(window->disks.file[0].path, image);
  // The index is 0x10001, the other byte of the same 16-bit word. The test IPL sits in a STOP
  // instruction, so the machine does not rewrite the byte between frames, and a change in it comes
  // from the test or from a load.
  const u8 marker = core->machine->ram[0x10000 ^ 1];
  // Command offsets count from 0 while slots and their files count from 1: offset 2 is slot 3,
  // kept in pelkora_state03.sav.
  command(CMD_SAVE_SLOT_1 + 2);
  const fs::path slot = state_slot_path(app->settings.ini_path, 3);
  ASSERT_TRUE(fs::exists(slot)) << slot;
  EXPECT_EQ(slot.filename(), "pelkora_state03.sav");
  // The fake platform gives this path as the answer of the file dialog, for saving here and for
  // loading further down.
  pf.chosen_state = dir.path / "chosen.sav";
  command(CMD_SAVE_FILE);
  ASSERT_TRUE(fs::exists(pf.chosen_state));

  // The cast wraps 255 to 0, so the new value differs from the marker whatever the marker was.
  core->machine->ram[0x10000 ^ 1] = u8(marker + 1);
  queue_disk_eject(&window->disks, 0);
  frame();
  EXPECT_TRUE(window->disks.file[0].path.empty());
  // The load is done inside the command: memory and the disk's path are checked with no frame in
  // between.
  command(CMD_LOAD_SLOT_1 + 2);
  EXPECT_EQ(core->machine->ram[0x10000 ^ 1], marker);
  EXPECT_EQ(window->disks.file[0].path, image) << "the state's disk writes back to its file";
  // The byte is spoiled again, since the slot load has just restored it; otherwise the load from
  // the chosen file could do nothing and still pass.
  core->machine->ram[0x10000 ^ 1] = u8(marker + 1);
  command(CMD_LOAD_FILE);
  EXPECT_EQ(core->machine->ram[0x10000 ^ 1], marker);
  EXPECT_TRUE(pf.errors.empty());

  // Offset 9 is slot 10, which nothing has saved. The load must report the slot's path and leave
  // the machine as it was.
  command(CMD_LOAD_SLOT_1 + 9);
  ASSERT_EQ(pf.errors.size(), 1u) << "an empty slot is told";
  EXPECT_EQ(pf.errors[0], std::string(TEXT_STATE_SLOT_EMPTY) + "\n" + state_slot_path(app->settings.ini_path, 10).string());
  EXPECT_EQ(core->machine->ram[0x10000 ^ 1], marker);
  // The casts give the braced list one element type, which the loop needs. The load item of the
  // empty slot 10 is meant to be enabled too: choosing it gives the message instead of being
  // greyed out.
  for (u32 id : {u32(CMD_SAVE_FILE), u32(CMD_LOAD_FILE), u32(CMD_SAVE_SLOT_1), u32(CMD_LOAD_SLOT_1 + 9)})
    EXPECT_TRUE(enabled(id)) << id;
}

// The slot items tell what each slot holds, with a picture saved beside the state.
TEST_F(WindowTest, SlotItemsShowWhetherTheyAreUsedWithTheTimeAndAPicture) {
  start();
  frame();
  // Offset 3 on either run is slot 4, so the save item and the load item must describe the same
  // file.
  for (u32 id : {u32(CMD_SAVE_SLOT_1 + 3), u32(CMD_LOAD_SLOT_1 + 3)}) {
    const std::optional<StateSlotInfo> empty = menu_slot_info(window, id);
    ASSERT_TRUE(empty.has_value());
    EXPECT_FALSE(empty->used);
    EXPECT_TRUE(empty->saved_at.empty());
  }
  EXPECT_FALSE(menu_slot_info(window, CMD_LOAD_FILE).has_value()) << "not a slot";
  // A picture for slot 5 with no state beside it, as an earlier save might have left. It is there
  // to show below that a save whose picture fails removes the old one, which would otherwise be
  // shown for the new state.
  const fs::path stale = state_thumbnail_path(state_slot_path(app->settings.ini_path, 5));
  write_test_file(stale, {1, 2, 3});

  command(CMD_SAVE_SLOT_1 + 3);
  const std::optional<StateSlotInfo> used = menu_slot_info(window, CMD_LOAD_SLOT_1 + 3);
  ASSERT_TRUE(used && used->used);
  // The length alone is compared, 16 characters, so the result does not depend on when the test
  // runs.
  EXPECT_EQ(used->saved_at.size(), std::string("2026-12-30 23:10").size()) << used->saved_at;
  EXPECT_EQ(used->picture, dir.path / "pelkora_state04.png");
  ASSERT_EQ(pf.pngs.size(), 1u);
  EXPECT_EQ(pf.pngs[0].first, THUMBNAIL_WIDTH);
  // The height keeps the picture's proportions and is rounded down. With a thumbnail 128 wide, a
  // picture of 768 by 512 gives 512 * 128 / 768 = 85 rows.
  EXPECT_EQ(pf.pngs[0].second, core->machine->frame->height * THUMBNAIL_WIDTH / core->machine->frame->width);

  // A picture that cannot be made leaves none behind, while the state itself is saved.
  pf.png_ok = false;
  // Slot 5 now holds a state together with the stale picture, so the save that follows replaces a
  // used slot and not an empty one.
  fs::copy_file(state_slot_path(app->settings.ini_path, 4), state_slot_path(app->settings.ini_path, 5));
  // The picture is an extra: its failure gives no error message, the state is saved all the same,
  // and the slot simply reports an empty picture path.
  command(CMD_SAVE_SLOT_1 + 4);
  EXPECT_TRUE(pf.errors.empty());
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(menu_slot_info(window, CMD_SAVE_SLOT_1 + 4)->used);
  EXPECT_TRUE(menu_slot_info(window, CMD_SAVE_SLOT_1 + 4)->picture.empty());
}

// Uses a source exactly twice the thumbnail's size each way, so that each thumbnail pixel covers a
// block of 2 by 2 and the means can be worked out by hand.
TEST(StateThumbnail, EachPixelIsTheMeanOfThoseItCovers) {
  FrameBuffer f{};
  f.width = 256;
  f.height = 64;
  f.bytes_per_pixel = 4;
  // The stride is counted in bytes, not pixels: 256 * 4 = 1024.
  f.stride = u32(f.width) * 4;
  std::vector<u32> pixels(size_t(f.width) * size_t(f.height));
  // Left half: rows of white and black by turns; right half: pure red.
  for (i32 y = 0; y < f.height; ++y)
    for (i32 x = 0; x < f.width; ++x)
      pixels[size_t(y * f.width + x)] = x >= f.width / 2 ? 0xFFFF0000 : y % 2 ? 0xFF000000 : 0xFFFFFFFF;
  // The frame buffer borrows the vector's memory and does not own it, so `pixels` must neither be
  // resized nor go away before the last call of thumbnail_of.
  f.origin = reinterpret_cast<u8*>(pixels.data());
  const Thumbnail t = thumbnail_of(&f);
  ASSERT_EQ(t.width, THUMBNAIL_WIDTH);
  // 64 rows scaled by 128 / 256 give 32.
  ASSERT_EQ(t.height, 32);
  // The block holds two white and two black pixels, so each colour channel is (255 + 255 + 0 + 0)
  // / 4 = 127.5, cut to 127 or 0x7F. All four pixels have alpha 0xFF, so the mean alpha is 0xFF as
  // well.
  EXPECT_EQ(t.pixels[0], 0xFF7F7F7Fu) << "white and black give grey";
  EXPECT_EQ(t.pixels[size_t(t.width) - 1], 0xFFFF0000u);
  // Column 63 of the last row covers source columns 126 and 127, the last ones before the red half
  // starts at 128. A grey value here shows that no pixel is taken from across the edge, and that
  // the last row is filled.
  EXPECT_EQ(t.pixels[size_t(t.height - 1) * size_t(t.width) + 63], 0xFF7F7F7Fu);
  // The scaling divides by the width, so a frame buffer with no picture has to be turned away
  // before that and give an empty result.
  f.width = 0;
  EXPECT_TRUE(thumbnail_of(&f).pixels.empty()) << "no picture, no thumbnail";
}

// The machine as the last load found it comes back once, with its disks.
TEST_F(WindowTest, UndoOfTheLastLoadBringsBackTheMachineBeforeIt) {
  start();
  EXPECT_FALSE(enabled(CMD_UNDO_LOAD)) << "nothing loaded yet";
  // The two values are bitwise complements, so neither can be mistaken for the other or for
  // cleared memory.
  const u8 saved = 0x5A, before = 0xA5;
  core->machine->ram[0x10000 ^ 1] = saved;
  // The slot is saved while the drive is empty. The load later must therefore take the disk out,
  // and the undo must bring it back, which tests the disks apart from the memory.
  command(CMD_SAVE_SLOT_1);
  const fs::path image = plain_image("game.xdf", 0xE5);
  queue_disk_change(&window->disks, 0, image);
  frame();
  frame();
  core->machine->ram[0x10000 ^ 1] = before;
  command(CMD_LOAD_SLOT_1);
  ASSERT_EQ(core->machine->ram[0x10000 ^ 1], saved);
  EXPECT_TRUE(window->disks.file[0].path.empty()) << "the state had no disk";
  EXPECT_TRUE(enabled(CMD_UNDO_LOAD));

  // The undo puts back memory and drive at once, without a frame. It uses up what the load had
  // kept, so the item is disabled again and a second undo is not possible.
  command(CMD_UNDO_LOAD);
  EXPECT_EQ(core->machine->ram[0x10000 ^ 1], before);
  EXPECT_EQ(window->disks.file[0].path, image) << "the disk in the drive before the load";
  EXPECT_FALSE(enabled(CMD_UNDO_LOAD)) << "once";
  EXPECT_EQ(window->message, TEXT_MESSAGE_LOAD_UNDONE);

  // A load that fails keeps what there was to undo: nothing.
  command(CMD_LOAD_SLOT_1 + 9);
  EXPECT_FALSE(enabled(CMD_UNDO_LOAD));
  EXPECT_EQ(core->machine->ram[0x10000 ^ 1], before);
}

// A second copy's request acts as the command line at start: the state loads, the images named go
// in after it, and full screen comes on.
TEST_F(WindowTest, AHandedRequestLoadsItsStateThenInsertsItsImages) {
  start();
  const fs::path saved = plain_image("saved.xdf", 0xE5);
  queue_disk_change(&window->disks, 0, saved);
  frame();
  frame();
  const u8 marker = core->machine->ram[0x10000 ^ 1];
  pf.chosen_state = dir.path / "handed.sav";
  // The state is saved with saved.xdf in drive 0. The eject and the changed byte that follow make
  // sure that both must come from the state when the request is applied.
  command(CMD_SAVE_FILE);
  queue_disk_eject(&window->disks, 0);
  frame();
  core->machine->ram[0x10000 ^ 1] = u8(marker + 1);
  InstanceRequest request;
  request.state = pf.chosen_state;
  // Just drive 1 is named. The entry for drive 0 stays empty, which must leave the state's own
  // disk there and not eject it.
  request.images[1] = plain_image("handed.xdf", 0x11);
  request.full_screen = true;
  instance_request_apply(window, request);
  // The state is loaded during the call, while the named image is still to come through the queue.
  // In the other order the load would replace the drives' contents and the image would be lost.
  EXPECT_EQ(core->machine->ram[0x10000 ^ 1], marker) << "the state is loaded";
  for (int i = 0; i < 4; ++i) frame();
  EXPECT_EQ(window->disks.file[0].path, saved) << "the state's disk";
  EXPECT_EQ(window->disks.file[1].path, request.images[1]) << "the image goes in after the state";
  EXPECT_TRUE(pf.full_screen);
  // What is streamed after the check is evaluated just when the check fails, and then the list has
  // at least one element, so reading its first entry is in order. The same form is used in the
  // tests below.
  EXPECT_TRUE(pf.errors.empty()) << pf.errors[0];
}

// The host's wall clock as the machine's clock source, moved by the test.
struct HostClock {
  std::tm time{};
  static void now(void* user, std::tm* out) { *out = static_cast<HostClock*>(user)->time; }
  void set(int hour, int minute) {
    // Clearing the whole structure puts the seconds at 0, so a few frames of machine time cannot
    // carry the clock into the next minute. The year counts from 1900 and the month from 0: 126
    // and 11 mean December 2026.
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
  // Takes the host's 12:00 over as the starting point. Without it the clock would hold whatever
  // time it was given at creation and the minutes below would mean nothing.
  rtc_take_time(core->machine->rtc);
  const Rtc* rtc = core->machine->rtc;
  // The clock keeps one decimal digit in each element, ones before tens. For 12:30 elements 5 and
  // 4 are 1 and 2, and elements 3 and 2 are 3 and 0.
  const auto hours = [&] { return rtc->time[5] * 10 + rtc->time[4]; };
  const auto minutes = [&] { return rtc->time[3] * 10 + rtc->time[2]; };
  frame();
  // The host jumps ahead by half an hour while the machine runs a single frame, so a clock that
  // followed the host would show 30 here.
  host.set(12, 30);
  frame();
  EXPECT_EQ(minutes(), 0) << "running, the clock counts machine time only";

  command(CMD_PAUSE);
  for (int i = 0; i < 3; ++i) frame();
  pf.now_us += 5'000'000;
  EXPECT_EQ(minutes(), 0);
  // The host has stood at 12:30 since before the pause. The minutes go from 0 to 30 because
  // leaving the pause makes the machine take the host's time.
  command(CMD_PAUSE);
  frame();
  EXPECT_EQ(minutes(), 30) << "resumed after a pause";

  command(CMD_NO_WAIT);
  // The loop is called directly, since frame() would clear the no-wait flag and the next command
  // would then switch the mode on instead of off.
  for (int i = 0; i < 5; ++i) main_loop_iteration(core);
  host.set(13, 5);
  // The clock is set within the command that ends the fast run; no frame is run before the check.
  command(CMD_NO_WAIT);
  EXPECT_EQ(hours(), 13);
  EXPECT_EQ(minutes(), 5) << "back from fast forward";

  // The state is saved with the clock at 13:05. The first load below must replace that with the
  // host's 14:45, and the second, with the setting off, must leave 13:05.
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
  // The tab parts the message's text from its argument, here the slot's number as the user counts
  // it.
  EXPECT_EQ(window->message, std::string(TEXT_MESSAGE_STATE_SAVED) + "\t3");
  frame();
  FakeDevice* device = pf.device;
  ASSERT_FALSE(device->messages.empty());
  // The fake device records each message it is handed together with its opacity. In the first two
  // seconds that is 1.0.
  EXPECT_EQ(device->messages.back(), (std::pair<std::string, f32>{window->message, 1.0f}));
  pf.now_us += 2'500'000;
  frame();
  // After 2.5 seconds the fade of one second is half done: 1 - (2.5 - 2) / 1 = 0.5. The small
  // tolerance allows for clock time that passes in the frames themselves.
  EXPECT_NEAR(device->messages.back().second, 0.5f, 0.01f) << "half faded";
  pf.now_us += 1'000'000;
  frame();
  // The age is now 3.5 seconds, past the end at 3. The device is handed an empty text once so that
  // it stops drawing, and after that it is left alone as long as nothing changes.
  EXPECT_EQ(device->messages.back(), (std::pair<std::string, f32>{"", 0.0f})) << "gone";
  const size_t told = device->messages.size();
  frame();
  EXPECT_EQ(device->messages.size(), told) << "nothing more to tell the device";

  command(CMD_SCREENSHOT);
  EXPECT_EQ(window->message, std::string(TEXT_MESSAGE_SCREENSHOT) + "\tpelkora_0001.png");
  command(CMD_PAUSE);
  EXPECT_EQ(window->message, TEXT_MESSAGE_PAUSED);
  command(CMD_MOUSE);
  EXPECT_EQ(window->message, TEXT_MESSAGE_MOUSE_ON);
  // A negative age shows nothing; the formula for the first two seconds must not take it for a
  // fresh message.
  EXPECT_EQ(message_opacity(-1), 0.0f);
}

// Frames in one second of the fake clock, fast forward at its limit, slow motion at half speed,
// and fast forward while its key is held, which the X68000 never sees.
TEST_F(WindowTest, FastForwardKeepsItsLimitSlowMotionHalvesAndTheHoldKeyRunsFast) {
  start();
  // Counts the frames shown while the fake clock moves on by one second. The loop ends because
  // main_loop_iteration moves that clock by its waits; real time plays no part.
  const auto frames_in_a_second = [&] {
    const size_t before = pf.frame_times.size();
    const i64 until = pf.now_us + 1'000'000;
    while (pf.now_us < until) main_loop_iteration(core);
    return double(pf.frame_times.size() - before);
  };
  frames_in_a_second();  // the frames due since the start
  EXPECT_NEAR(frames_in_a_second(), 60, 2);
  // The third entry of the limits is four times, so the count should be 4 * 60 = 240. The limit is
  // chosen while running normally and acts when no-wait is switched on.
  command(CMD_FAST_LIMIT_NONE + 2);
  EXPECT_TRUE(checked(CMD_FAST_LIMIT_NONE + 2));
  command(CMD_NO_WAIT);
  EXPECT_EQ(window->message, std::string(TEXT_MESSAGE_FAST) + "\t4x");
  EXPECT_NEAR(frames_in_a_second(), 240, 6) << "four times the speed, no more";
  command(CMD_NO_WAIT);
  command(CMD_SLOW_MOTION);
  EXPECT_TRUE(checked(CMD_SLOW_MOTION));
  EXPECT_NEAR(frames_in_a_second(), 30, 2) << "half speed";
  command(CMD_SLOW_MOTION);

  s->fast_forward_key = 1;  // right Ctrl
  HostEvent key{};
  key.kind = HostEventKind::KeyDown;
  key.slot = 0x111;
  window_handle_event(window, key);
  // The second press without a release is what a held key sends when it repeats. It must leave
  // fast forward on, not switch it off again.
  window_handle_event(window, key);
  EXPECT_TRUE(core->no_wait);
  EXPECT_TRUE(core->keyboard.queue.empty()) << "the key is the program's";
  key.kind = HostEventKind::KeyUp;
  window_handle_event(window, key);
  EXPECT_FALSE(core->no_wait);
  EXPECT_NEAR(frames_in_a_second(), 60, 2);
  u32 keypad_7 = 0;
  while (X68K_KEYS[keypad_7].code != 0x43) ++keypad_7;
  key_assign(s, keypad_7, 0x111);  // テンキー 7 on right Ctrl: the key map wins
  key.kind = HostEventKind::KeyDown;
  // The same host key now has two uses. The assigned X68000 key goes first: its code 0x43 is
  // queued and fast forward stays off.
  window_handle_event(window, key);
  EXPECT_FALSE(core->no_wait);
  EXPECT_EQ(core->keyboard.queue, std::vector<u8>{0x43});
}

TEST_F(WindowTest, TheHardDiskLampFollowsTheControllerWhileDisksAreConfigured) {
  start();
  // The activity is set by hand in place of a disk command. It is set again before the second
  // frame so that the result does not depend on what the first frame left of it.
  core->machine->sasi->activity = 2;
  frame();
  EXPECT_EQ(window->statbar.hdd_lamp, 0) << "no hard disks configured";
  app->settings.sasi_connected = 1;
  core->machine->sasi->activity = 2;
  frame();
  EXPECT_EQ(window->statbar.hdd_lamp, 2);
  EXPECT_FALSE(window->statbar.hdd_write_failed);
  // The failure is kept by the disk images and not by the controller; the status bar picks it up
  // in the next frame.
  core->hdd.write_failed = true;
  frame();
  EXPECT_TRUE(window->statbar.hdd_write_failed);
}

TEST_F(WindowTest, SizeAndAspectGiveTheWindowSizes) {
  // Set before start() so that the first fit already uses them: size 2 is 2.0 times and aspect 1
  // is 4:3.
  s->screen_size = 2;
  s->screen_aspect = 1;
  start();
  menu_init_state(window);
  ASSERT_FALSE(pf.fits.empty());
  // The picture's basic width is 768. At 2.0 times that is 1536, and 4:3 makes the height 1536 * 3
  // / 4 = 1152.
  EXPECT_EQ(pf.fits.back(), std::make_pair(1536, 1152));
  EXPECT_TRUE(checked(CMD_SIZE_20));
  EXPECT_FALSE(checked(CMD_SIZE_10));
  EXPECT_TRUE(checked(CMD_ASPECT_4_3));
  command(CMD_SIZE_10);
  command(CMD_ASPECT_3_2);
  // At 1.0 times, 3:2 gives 768 * 2 / 3 = 512, and the 4:3 chosen next gives 768 * 3 / 4 = 576.
  // The width stays, and the aspect changes the height.
  EXPECT_EQ(pf.fits.back(), std::make_pair(768, 512));
  command(CMD_ASPECT_4_3);
  EXPECT_EQ(pf.fits.back(), std::make_pair(768, 576)) << "4:3 after 3:2 at 1.0x";
  EXPECT_EQ(core->presenter->aspect, 1);
  // Aspect 2 is the free one, where the user shapes the window. A preset size has no height to go
  // with it then, so it is stored for later and the window is not resized.
  s->screen_aspect = 2;
  const size_t fits = pf.fits.size();
  menu_select_size(window, 3);
  EXPECT_EQ(s->screen_size, 3);
  EXPECT_EQ(pf.fits.size(), fits) << "a free aspect only records the size";
  // Sizes run from 0 to 3. A number past them must leave the stored setting alone, as it is used
  // as an index later.
  menu_select_size(window, 4);
  EXPECT_EQ(s->screen_size, 3) << "no fifth size";
}

TEST_F(WindowTest, FullScreenAndBackLeavesTheWindowToThePlatform) {
  start();
  menu_init_state(window);
  // Counts the fits before the switch, to show at the end that neither entering nor leaving full
  // screen asks for one.
  const size_t fits = pf.fits.size();
  command(CMD_FULL_SCREEN);
  EXPECT_TRUE(pf.full_screen);
  EXPECT_TRUE(checked(CMD_FULL_SCREEN));
  EXPECT_EQ(pf.status.scheme, 1);
  // The menu bar shows while the pointer is in the top 16 pixels.
  HostEvent move{};
  move.kind = HostEventKind::MouseMove;
  move.y = 10;
  window_handle_event(window, move);
  move.y = 100;
  // The pointer at 10 is inside the top 16 pixels and shows the bar, the first move to 100 hides
  // it, and the second move to 100 changes nothing. The platform is told of changes alone, so the
  // list holds two entries for three moves.
  window_handle_event(window, move);
  window_handle_event(window, move);
  EXPECT_EQ(pf.menu_bar_shows, (std::vector<bool>{true, false}));
  command(CMD_FULL_SCREEN);
  EXPECT_FALSE(pf.full_screen);
  EXPECT_EQ(pf.status.scheme, 0);
  EXPECT_EQ(pf.fits.size(), fits) << "the window comes back at the size the user left it at, not a preset's";
}

TEST_F(WindowTest, IntegerScalingShowsWholeMultiplesOfThePicture) {
  start();
  s->screen_aspect = 0;
  menu_init_state(window);
  Presenter* p = core->presenter;
  // The vertices are in virtual units, in which the client's full width is VIRTUAL_WIDTH.
  // Multiplying by the client's width turns the quad back into pixels. The size event is sent each
  // time so that the vertices are worked out anew under the current scaling mode.
  const auto quad_width = [&] {
    resize_client(1500, 1000);
    return (p->vertices[1].x - p->vertices[0].x) * 1500 / VIRTUAL_WIDTH;
  };
  // 1500 by 1000 is exactly 3:2, so the fitted picture fills the whole width.
  EXPECT_NEAR(quad_width(), 1500, 1) << "scaled to fit";
  command(CMD_INTEGER_SCALE);
  EXPECT_TRUE(checked(CMD_INTEGER_SCALE));
  // 1500 / 768 and 1000 / 512 are both 1.95, of which the whole part is 1, so the picture is 768
  // wide with a border around it.
  EXPECT_NEAR(quad_width(), 768, 1) << "1.95 times is shown once";
  // Here 1600 / 768 is 2.08 and 1100 / 512 is 2.15. The smaller has the whole part 2, so the width
  // is 2 * 768 = 1536.
  resize_client(1600, 1100);
  EXPECT_NEAR((p->vertices[1].x - p->vertices[0].x) * 1600 / VIRTUAL_WIDTH, 1536, 1);
  // 700 / 768 is below 1, and a whole multiple of 0 would show nothing. The picture is scaled to
  // fit instead, 700 wide and about 467 high.
  resize_client(700, 500);
  EXPECT_NEAR((p->vertices[1].x - p->vertices[0].x) * 700 / VIRTUAL_WIDTH, 700, 1) << "below 1.0x it fits";
}

TEST_F(WindowTest, TheStatusBarItemShowsAndHidesTheBar) {
  start();
  menu_init_state(window);
  EXPECT_TRUE(pf.status.shown);
  command(CMD_STATUS_BAR);
  EXPECT_FALSE(pf.status.shown);
  EXPECT_EQ(s->show_statbar, 0);
  EXPECT_FALSE(checked(CMD_STATUS_BAR));
  // The window and full screen have separate settings for the bar, so hiding it in the window does
  // not hide it in full screen.
  command(CMD_FULL_SCREEN);
  EXPECT_TRUE(pf.status.shown) << "full screen follows SHOW_FS_STAT";
}

TEST_F(WindowTest, PauseStepAndNoWaitExcludeEachOther) {
  start();
  EXPECT_FALSE(enabled(CMD_STEP));
  command(CMD_PAUSE);
  EXPECT_TRUE(checked(CMD_PAUSE));
  EXPECT_TRUE(enabled(CMD_STEP));
  // The processor's cycle count shows whether the machine has run: it stays the same over a paused
  // frame and grows over a stepped one.
  const u32 cycles = core->cycle_count;
  frame();
  EXPECT_EQ(core->cycle_count, cycles) << "paused";
  HostEvent space{};
  space.kind = HostEventKind::KeyDown;
  space.slot = HOST_KEY_SPACE;
  // The key event merely asks for the step; the next frame carries it out. The frame after that
  // must leave the count alone again, or one press would go on running the machine.
  window_handle_event(window, space);
  frame();
  EXPECT_GT(core->cycle_count, cycles) << "Space steps one frame";
  const u32 stepped = core->cycle_count;
  frame();
  EXPECT_EQ(core->cycle_count, stepped);
  // Pause and no-wait are each ended by switching the other on. The step goes with the pause, so
  // its item is disabled as soon as the pause ends, whichever way that happens.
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
  // The setting holds the index of the clock and not its frequency: index 2 stands for 24 MHz.
  EXPECT_EQ(s->cpu_clock_idx, 2);
  EXPECT_TRUE(checked(CMD_CLOCK_24));
  EXPECT_FALSE(checked(CMD_CLOCK_16));
}

TEST_F(WindowTest, AnOpenedImageGoesInAFrameAfterTheEjectAndShowsItsName) {
  start();
  EXPECT_FALSE(enabled(CMD_EJECT_FDD1)) << "an empty drive has nothing to eject";
  // The path the fake platform returns from the open dialog.
  pf.chosen_image = plain_image("game.xdf");
  command(CMD_OPEN_FDD1);
  EXPECT_EQ(window->disks.events.size(), 2u) << "an eject, then the insert";
  // This frame handles the eject alone. The empty drive in between is what lets the X68000 notice
  // that the disk was changed.
  frame();
  EXPECT_FALSE(fdd_has_disk(core->machine->fdd, 1));
  frame();
  EXPECT_TRUE(fdd_has_disk(core->machine->fdd, 1));
  // The status bar shows the file's name without its folder and in capitals.
  EXPECT_EQ(pf.status.image_name[1], "GAME.XDF");
  frame();
  EXPECT_TRUE(pf.status.drive_loaded[1]) << "the drive's lamps follow in the next frame";
  EXPECT_TRUE(enabled(CMD_EJECT_FDD1));
  EXPECT_FALSE(enabled(CMD_EJECT_FDD0));
  // Each drive has its own recent list with the newest first; the path is entered there when the
  // image is opened and stays after the eject.
  EXPECT_EQ(window->disks.recent[1].front(), pf.chosen_image);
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
  queue_disk_change(&window->disks, 0, plain_image("game.xdf"));
  frame();
  frame();
  ASSERT_TRUE(fdd_has_disk(core->machine->fdd, 0));
  EXPECT_TRUE(enabled(CMD_PROTECT_FDD0));
  EXPECT_FALSE(checked(CMD_PROTECT_FDD0));
  command(CMD_PROTECT_FDD0);
  EXPECT_TRUE(fdd_write_protected(core->machine->fdd, 0));
  EXPECT_TRUE(checked(CMD_PROTECT_FDD0));
  // No frame is run between the command and this check, so the command itself has to refresh the
  // status bar.
  EXPECT_TRUE(pf.status.drive_protected[0]) << "the status bar shows it at once";
  command(CMD_PROTECT_FDD0);
  EXPECT_FALSE(fdd_write_protected(core->machine->fdd, 0));

  const fs::path locked = plain_image("locked.xdf");
  // The file is filled first and made read-only afterwards, for the other order would keep the
  // test from writing it.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  queue_disk_change(&window->disks, 1, locked);
  frame();
  frame();
  ASSERT_TRUE(fdd_has_disk(core->machine->fdd, 1));
  EXPECT_TRUE(checked(CMD_PROTECT_FDD1));
  EXPECT_FALSE(enabled(CMD_PROTECT_FDD1)) << "a file that cannot be written keeps its disk protected";
  // Sent although the item is disabled. The handler has to refuse by itself, or the X68000 could
  // write to a disk whose changes have nowhere to go.
  command(CMD_PROTECT_FDD1);
  EXPECT_TRUE(fdd_write_protected(core->machine->fdd, 1));
}

TEST_F(WindowTest, DroppedFilesGoToTheDriveOfTheirHalfOrToBoth) {
  start();
  const fs::path a = plain_image("a.xdf"), b = plain_image("b.dim"), c = plain_image("c.xdf");
  std::vector<fs::path> one{a};
  HostEvent drop{};
  drop.kind = HostEventKind::DropFiles;
  // The event points to the vector and does not own it, so the vector must outlive the call.
  drop.files = &one;
  // The client is 768 wide, so its middle is 384. A point at 700 is in the right half and belongs
  // to drive 1; 384 itself still counts as left.
  drop.x = 700;
  drop.y = 768;
  window_handle_event(window, drop);
  // The eject comes first and the insert second, so the insert's drive and path are at index 1,
  // and for a second image at index 3. No frame is run in this test; the queue is examined and
  // cleared by hand.
  ASSERT_EQ(window->disks.events.size(), 2u);
  EXPECT_EQ(window->disks.events[1].drive, 1) << "right of the middle";
  window->disks.events.clear();
  drop.x = 384;
  window_handle_event(window, drop);
  EXPECT_EQ(window->disks.events[1].drive, 0) << "the middle itself is the left half";
  window->disks.events.clear();
  // With more than one file the drop's position no longer matters: the first goes to drive 0 and
  // the second to drive 1. There is no drive for the third, so four events are queued and not six.
  std::vector<fs::path> three{a, b, c};
  drop.files = &three;
  window_handle_event(window, drop);
  ASSERT_EQ(window->disks.events.size(), 4u);
  EXPECT_EQ(window->disks.events[1].path, a);
  EXPECT_EQ(window->disks.events[1].drive, 0);
  EXPECT_EQ(window->disks.events[3].path, b);
  EXPECT_EQ(window->disks.events[3].drive, 1);
}

// The interrupt switch: each press is one NMI, taken even with every interrupt masked. The test
// IPL waits in STOP #$2700; the handler counts and waits the same way for the next one.
TEST_F(WindowTest, TheInterruptSwitchGivesOneNmiAPress) {
  start();
  MemoryBus* bus = core->machine->bus;
  constexpr u32 HANDLER = 0x1000, COUNT = 0x3000;
  // The vector table holds 4 bytes for each vector, so vector 31 lies at 0x7C. It is written after
  // start(), once the machine and its memory exist.
  bus_write32(bus, 31 * 4, HANDLER);  // level 7 autovector
  bus_write16(bus, HANDLER, 0x5279);  // addq.w #1,COUNT.l
  bus_write32(bus, HANDLER + 2, COUNT);
  bus_write32(bus, HANDLER + 6, 0x4E722700);  // stop #$2700
  // The STOP lies at 0x1006 and the branch at 0x100A. The displacement 0xFA is -6, counted from
  // 0x100C, which leads back to 0x1006. After an interrupt has been handled the processor thus
  // waits there again.
  bus_write16(bus, HANDLER + 10, 0x60FA);     // bra.s the stop
  bus_write16(bus, COUNT, 0);
  frame();
  EXPECT_EQ(bus_read16(bus, COUNT), 0);
  command(CMD_INTERRUPT);
  // The first press arrives in the IPL's wait. The handler counts it and then stops itself with
  // the mask at 7 and without returning.
  frame();
  EXPECT_EQ(bus_read16(bus, COUNT), 1) << "the line held for a frame latches one NMI";
  frame();
  frame();
  EXPECT_EQ(bus_read16(bus, COUNT), 1);
  // The second press interrupts the handler's own STOP, where the mask is 7 as well. That it is
  // counted shows again that the mask does not hold the NMI back.
  command(CMD_INTERRUPT);
  frame();
  EXPECT_EQ(bus_read16(bus, COUNT), 2);
}

TEST_F(WindowTest, AnImageOfAnotherNameOrSizeIsRefusedWithAMessage) {
  start();
  // A sparse file far longer than any floppy image is refused by its size, before any reading.
  const fs::path huge = plain_image("huge.xdf");
  // 5 << 30 is 5368709120 bytes, which does not fit in 32 bits, hence the cast before the shift.
  // The file is lengthened without writing data, so on most file systems it takes little room.
  fs::resize_file(huge, u64(5) << 30);
  write_test_file(dir.path / "short.xdf", std::vector<u8>(5000, 0x41));
  write_test_file(dir.path / "empty.xdf", {});
  // The program's own reasons take a line of their own; a detail continues the image's name.
  const std::pair<fs::path, std::string> cases[] = {
      {plain_image("game.xdf.bak"), std::string("\n") + TEXT_IMAGE_NOT_NAMED},
      {dir.path / "missing.xdf", std::string("\n") + TEXT_IMAGE_MISSING},
      {huge, " has 5368709120 bytes"},
      {dir.path / "short.xdf", std::string("\n") + TEXT_IMAGE_WRONG_SIZE},
      {dir.path / "empty.xdf", std::string("\n") + TEXT_IMAGE_EMPTY},
  };
  for (const auto& [bad, why] : cases) {
    pf.errors.clear();
    // Two frames for each case: the first takes out what is there and the second tries the insert,
    // which is where the refusal and its message arise.
    queue_disk_change(&window->disks, 0, bad);
    frame();
    frame();
    EXPECT_FALSE(fdd_has_disk(core->machine->fdd, 0));
    ASSERT_EQ(pf.errors.size(), 1u) << bad;
    // A search that may match at position 0 alone tests how the message begins. Text after the
    // reason, such as a detail on the sizes, is left open.
    EXPECT_EQ(pf.errors[0].rfind(std::string(TEXT_IMAGE_REFUSED) + "\n" + bad.string() + why, 0), 0u) << pf.errors[0];
  }
}

TEST_F(WindowTest, AMultiDiskD88AsksForItsDiskAndIsWrittenBackWhole) {
  start();
  size_t second = 0;
  const std::vector<u8> file = two_disks(3, second);
  const fs::path games = dir.path / "games.d88";
  FloppyDrives* fdd = core->machine->fdd;
  // The choice counts from 0, so 1 is the second disk. In a path the disks count from 1, which is
  // why the recent list names the same one as games.d88:2.
  pf.chosen_disk = 1;
  queue_disk_change(&window->disks, 0, games);
  frame();
  frame();
  ASSERT_TRUE(fdd_has_disk(fdd, 0));
  EXPECT_EQ(pf.disk_choices, (std::vector<std::vector<std::string>>{{"FIRST", "SECOND"}}));
  EXPECT_EQ(fdd->drive[0].disk, 1u);
  EXPECT_EQ(window->disks.file[0].path, games) << "the write-back goes to the file";
  EXPECT_EQ(window->disks.recent[0].front(), dir.path / "games.d88:2") << "the recent list opens the same disk";

  const std::vector<u8> data(1024, 0x77);
  // The id gives cylinder 1, head 0, sector 1 and length code 3, that is 128 << 3 = 1024 bytes,
  // the size of `data`. Cylinder 1 with head 0 is track 1 * 2 + 0 = 2, to which the drive is moved
  // first.
  const u8 id[4] = {1, 0, 1, 3};
  fdd_seek(fdd, 0, 2);
  ASSERT_EQ(fdd_write_sector(fdd, 0, id, data.data(), 0), FDD_DONE);
  // Set by hand here, as it is what makes the eject write the disk back.
  fdd->drive[0].modified = 1;
  queue_disk_eject(&window->disks, 0);
  frame();
  std::vector<u8> expected = file;
  // The expected file is the original with just those 1024 bytes replaced, found from the start of
  // the second disk. Comparing the whole file shows that the headers and the first disk come
  // through unchanged.
  std::copy(data.begin(), data.end(), expected.begin() + d88_test_data(file, second, 2, 0));
  EXPECT_EQ(read_file(games), expected) << "the other disk and the rest of this one are kept";

  pf.disk_choices.clear();
  queue_disk_change(&window->disks, 0, dir.path / "games.d88:1");
  frame();
  frame();
  EXPECT_TRUE(pf.disk_choices.empty()) << "a numbered name asks nothing";
  EXPECT_EQ(fdd->drive[0].disk, 0u);
  // An empty choice is a cancelled dialog. The old disk has been ejected by then, so the drive
  // ends empty, and since the user decided it, no error is shown.
  pf.chosen_disk.reset();
  queue_disk_change(&window->disks, 0, games);
  frame();
  frame();
  EXPECT_FALSE(fdd_has_disk(fdd, 0)) << "the choice was cancelled";
  EXPECT_TRUE(pf.errors.empty());

  const fs::path damaged = dir.path / "damaged.d88";
  std::vector<u8> cut = file;
  // One byte less makes the second disk's stated size run past the end of the file. The whole file
  // is refused, and it is not mended or shortened on disk.
  cut.pop_back();
  write_test_file(damaged, cut);
  queue_disk_change(&window->disks, 0, damaged);
  frame();
  frame();
  EXPECT_FALSE(fdd_has_disk(fdd, 0));
  ASSERT_EQ(pf.errors.size(), 1u);
  const std::string reason = " is a damaged D88 image: disk 2: its size of";
  EXPECT_NE(pf.errors[0].find(damaged.filename().string() + reason), std::string::npos) << pf.errors[0];
  EXPECT_EQ(read_file(damaged), cut);
}

TEST_F(WindowTest, TwoDisksOfOneD88FileInTheTwoDrivesKeepBothChanges) {
  start();
  size_t second = 0;
  const std::vector<u8> file = two_disks(2, second);
  const fs::path games = dir.path / "games.d88";
  FloppyDrives* fdd = core->machine->fdd;
  queue_disk_change(&window->disks, 0, dir.path / "games.d88:1");
  queue_disk_change(&window->disks, 1, dir.path / "games.d88:2");
  // Two changes make four events, and each takes a frame.
  for (int i = 0; i < 4; ++i) frame();
  ASSERT_TRUE(fdd_has_disk(fdd, 0) && fdd_has_disk(fdd, 1));
  const u8 id[4] = {0, 0, 1, 3};
  const std::vector<u8> ones(1024, 0x11), twos(1024, 0x22);
  for (i32 drive : {0, 1}) {
    fdd_seek(fdd, drive, 0);
    ASSERT_EQ(fdd_write_sector(fdd, drive, id, drive ? twos.data() : ones.data(), 0), FDD_DONE);
    fdd->drive[drive].modified = 1;
  }
  // The ejects come in the opposite order to the inserts. Each write-back has to start from the
  // file as it is now; had both started from the bytes read at the insert, the later one would
  // undo the earlier.
  queue_disk_eject(&window->disks, 1);
  queue_disk_eject(&window->disks, 0);
  frame();
  frame();
  std::vector<u8> expected = file;
  std::copy(ones.begin(), ones.end(), expected.begin() + d88_test_data(file, 0, 0, 0));
  std::copy(twos.begin(), twos.end(), expected.begin() + d88_test_data(file, second, 0, 0));
  EXPECT_EQ(read_file(games), expected);
}

// Two disks of one D88 file in the two drives share the file: one lock held for the pair, and
// each write-back through the checked path keeps the other drive's stamp current. When another
// program replaces the file, neither disk overwrites it and both changes are saved beside it.
TEST_F(WindowTest, TwoDisksOfOneD88FileShareItsLockAndItsCheckedWriteBack) {
  start();
  size_t second = 0;
  const std::vector<u8> file = two_disks(2, second);
  const fs::path games = dir.path / "games.d88", beside = dir.path / "games.d88.pelkora-saved";
  FloppyDrives* fdd = core->machine->fdd;
  queue_disk_change(&window->disks, 0, dir.path / "games.d88:1");
  queue_disk_change(&window->disks, 1, dir.path / "games.d88:2");
  for (int i = 0; i < 4; ++i) frame();
  ASSERT_TRUE(fdd_has_disk(fdd, 0) && fdd_has_disk(fdd, 1));
  EXPECT_TRUE(pf.errors.empty()) << pf.errors[0];
  EXPECT_FALSE(fdd->drive[0].write_protect || fdd->drive[1].write_protect) << "the pair's lock is not another's";
  // Tries to take the lock as another program would. The call may succeed with in_use set, so both
  // are needed: a file that cannot be opened is then not mistaken for one that is held.
  const auto held_elsewhere = [&] {
    FileLock probe;
    bool in_use = false;
    return file_lock(games, true, probe, nullptr, &in_use) && in_use;
  };
  EXPECT_TRUE(held_elsewhere());
  // Sector 1 of track 0 of each disk, and where it lies in the file.
  const size_t at[2] = {d88_test_data(file, 0, 0, 0), d88_test_data(file, second, 0, 0)};
  std::vector<u8> expected = file;
  // Writes one sector in the drive and the same bytes into `expected`, so that vector follows what
  // the file should hold once both disks are saved. Because the whole sector is filled each time,
  // a later change leaves nothing of the earlier one.
  const auto change = [&](i32 drive, u8 fill) {
    const std::vector<u8> data(1024, fill);
    const u8 id[4] = {0, 0, 1, 3};
    fdd_seek(fdd, drive, 0);
    ASSERT_EQ(fdd_write_sector(fdd, drive, id, data.data(), 0), FDD_DONE);
    fdd->drive[drive].modified = 1;
    std::copy(data.begin(), data.end(), expected.begin() + at[drive]);
  };

  change(0, 0x11);
  change(1, 0x22);
  // Saves both disks while they stay in their drives. The first save changes the file under the
  // second disk; unless that disk's stamp is renewed, its own save would look like a clash with
  // another program and go to the file beside.
  disk_drives_save_changes(&window->disks, core->machine);
  EXPECT_TRUE(window->disks.error.empty()) << window->disks.error;
  EXPECT_EQ(read_file(games), expected) << "the file holds both changes";
  EXPECT_FALSE(fs::exists(beside)) << "drive 0's write left drive 1's stamp current";
  EXPECT_TRUE(held_elsewhere()) << "the new file is locked for the pair";
  // Drive 1 now leaves alone. Its write-back must reach the file, but the lock belongs to the pair
  // and must stay until the last of the two disks is gone.
  change(1, 0x33);
  queue_disk_eject(&window->disks, 1);
  frame();
  EXPECT_EQ(read_file(games), expected);
  EXPECT_TRUE(held_elsewhere()) << "drive 0 keeps the lock";
  queue_disk_change(&window->disks, 1, dir.path / "games.d88:2");
  // The first change puts disk 2 back, the second asks for disk 1, which is in drive 0. The
  // refusal comes at the insert, after the eject, so drive 1 is left empty.
  queue_disk_change(&window->disks, 1, dir.path / "games.d88:1");
  for (int i = 0; i < 4; ++i) frame();
  ASSERT_EQ(pf.errors.size(), 1u) << "the same disk twice";
  EXPECT_NE(pf.errors[0].find("games.d88:1 is the image in the other drive already"), std::string::npos)
      << pf.errors[0];
  EXPECT_FALSE(fdd_has_disk(fdd, 1));
  pf.errors.clear();
  queue_disk_change(&window->disks, 1, dir.path / "games.d88:2");
  for (int i = 0; i < 2; ++i) frame();
  ASSERT_TRUE(fdd_has_disk(fdd, 1));

  change(0, 0x44);
  change(1, 0x55);
  std::vector<u8> theirs = file;
  theirs[at[0]] = 0x66;
  write_test_file(dir.path / "theirs.d88", theirs);
  // The rename puts a different file under the same name, while the drives still hold the one they
  // read. This is how many programs save, so a check of the open file alone would not notice it.
  fs::rename(dir.path / "theirs.d88", games);
  queue_disk_eject(&window->disks, 0);
  queue_disk_eject(&window->disks, 1);
  for (int i = 0; i < 2; ++i) frame();
  EXPECT_EQ(read_file(games), theirs) << "the replaced file keeps its bytes";
  // The second write-back must add its disk to the copy that the first one made. If it began a new
  // copy from the file, one drive's change would be missing.
  EXPECT_EQ(read_file(beside), expected) << "both disks' changes are saved beside it";
  ASSERT_EQ(pf.errors.size(), 2u) << "one for each drive";
  for (const std::string& error : pf.errors)
    EXPECT_NE(error.find("was replaced or changed by another program since it was read; the changed disk was "
                         "saved as " + beside.string()),
              std::string::npos)
        << error;
}

TEST_F(WindowTest, AChangedImageIsWrittenBackWhenItsDiskLeavesAndAtExit) {
  start();
  const fs::path image = plain_image("save.xdf", 0x11);
  queue_disk_change(&window->disks, 0, image);
  frame();
  frame();
  ASSERT_TRUE(fdd_has_disk(core->machine->fdd, 0));
  FloppyDrives* fdd = core->machine->fdd;
  // Changes the disk's bytes directly and marks it as modified; for a plain image the offset in
  // memory is the offset in the file.
  fdd->drive[0].image[5] = 0x99;
  fdd->drive[0].modified = 1;
  queue_disk_eject(&window->disks, 0);
  frame();
  EXPECT_EQ(read_file(image)[5], 0x99);
  queue_disk_change(&window->disks, 0, image);
  frame();
  frame();
  core->machine->fdd->drive[0].image[6] = 0x77;
  core->machine->fdd->drive[0].modified = 1;
  // Ends the machine with the disk still in the drive, so this write-back has no eject event or
  // frame to carry it out.
  core_destroy(core);
  EXPECT_EQ(read_file(image)[6], 0x77) << "the machine's end writes it back";
}

TEST_F(WindowTest, AFailedWriteBackIsToldBetweenFramesAndLeavesTheFile) {
  start();
  const fs::path folder = dir.path / "locked";
  fs::create_directories(folder);
  const fs::path image = folder / "disk.xdf";
  write_test_file(image, std::vector<u8>(FDD_PLAIN_SIZE, 0x22));
  queue_disk_change(&window->disks, 0, image);
  frame();
  frame();
  ASSERT_TRUE(fdd_has_disk(core->machine->fdd, 0));
  core->machine->fdd->drive[0].modified = 1;
  core->machine->fdd->drive[0].image[0] = 0x33;
  // Points the write-back at a folder that does not exist, so that it fails in a way that does not
  // depend on the user's rights. The original image must keep its bytes, since it is no longer the
  // target.
  window->disks.file[0].path = folder / "gone" / "disk.xdf";
  queue_disk_eject(&window->disks, 0);
  frame();
  ASSERT_EQ(pf.errors.size(), 1u);
  EXPECT_EQ(pf.errors[0].rfind(TEXT_WRITE_BACK_FAILED, 0), 0u);
  EXPECT_EQ(read_file(image)[0], 0x22);
}

TEST_F(WindowTest, TheRecentListKeepsTheNewestEightWithoutRepeats) {
  // A list of its own and not the window's, so the test handles the queue itself. Queueing needs
  // no machine, so it may come before start(); handling the events does.
  DiskDrives drives;
  for (int i = 0; i < 10; ++i) {
    queue_disk_change(&drives, 0, plain_image(("d" + std::to_string(i) + ".xdf").c_str()));
  }
  start();
  disk_drives_attach(&drives, core->machine);
  // Handles events until the queue is empty, which takes no frames.
  while (process_disk_event(&drives, core->machine)) {
  }
  queue_disk_change(&drives, 0, dir.path / "d5.xdf");
  while (process_disk_event(&drives, core->machine)) {
  }
  ASSERT_EQ(drives.recent[0].size(), RECENT_FILES);
  // Ten images leave d9 down to d2 in the list. Opening d5 again moves it from its place to the
  // front, giving d5, d9, d8, d7, d6, d4, d3, d2, so nothing falls off the end and d2 stays last.
  EXPECT_EQ(drives.recent[0][0], dir.path / "d5.xdf");
  EXPECT_EQ(drives.recent[0][1], dir.path / "d9.xdf");
  EXPECT_EQ(drives.recent[0][7], dir.path / "d2.xdf");
  Profile profile;
  recent_save(&drives, &profile);
  DiskDrives loaded;
  recent_load(&loaded, profile);
  EXPECT_EQ(loaded.recent[0], drives.recent[0]);
  EXPECT_TRUE(loaded.recent[1].empty());
  // The machine was attached to the local `drives`, so the disk is taken out while that object
  // still exists.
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
  // The second screenshot finds the first number taken and uses the next one, so an earlier
  // picture is not replaced.
  command(CMD_SCREENSHOT);
  ASSERT_EQ(pf.pngs.size(), 2u);
  EXPECT_EQ(pf.pngs[0], std::make_pair(core->machine->frame->width, core->machine->frame->height));
  EXPECT_EQ(fs::file_size(dir.path / "pelkora_0001.png"), 12u);
  EXPECT_EQ(fs::file_size(dir.path / "pelkora_0002.png"), 12u);
  EXPECT_TRUE(pf.errors.empty());
}

// A screenshot goes through the file layer: a name that is a link to nowhere (which a plain save
// would follow, making a file where the link points) is refused with a message, and nothing
// changes in the data folder or where the link leads.
TEST_F(WindowTest, AScreenshotNeverFollowsALinkToNowhere) {
  start();
  frame();
  fs::create_directory(dir.path / "elsewhere");
  fs::create_symlink(dir.path / "elsewhere" / "victim.png", dir.path / "pelkora_0001.png");
  // Taken before the command, since the link itself is part of what must not change. The folder it
  // leads to is recorded separately, as that is where a followed link would leave its file.
  const FolderSnapshot before = snapshot(dir.path), elsewhere = snapshot(dir.path / "elsewhere");
  command(CMD_SCREENSHOT);
  ASSERT_EQ(pf.errors.size(), 1u);
  EXPECT_EQ(pf.errors[0], std::string(TEXT_SCREENSHOT_FAILED) + "\ncannot write " + (dir.path / "pelkora_0001.png").string() +
                              ": it is a link to a file that cannot be found");
  EXPECT_EQ(snapshot(dir.path), before);
  EXPECT_EQ(snapshot(dir.path / "elsewhere"), elsewhere);
}

}  // namespace

namespace {

// Every regular file of a folder but the state files, with a checksum of its bytes, to show what
// a run changed.
std::map<std::string, u64> folder_files(const fs::path& folder) {
  std::map<std::string, u64> files;
  std::vector<char> bytes;
  for (const auto& e : fs::directory_iterator(folder)) {
    // Subfolders are passed over, while a link to a file counts with the contents of its target.
    // State files are left out because the tests write them themselves.
    if (!e.is_regular_file() || e.path().extension() == ".sav") continue;
    bytes.resize(e.file_size());
    std::ifstream(e.path(), std::ios::binary).read(bytes.data(), std::streamsize(bytes.size()));
    u64 h = 14695981039346656037ull;
    // Each byte is mixed in before the multiplication, so the result depends on the order of the
    // bytes as well as on their values. A change that keeps the file's length is noticed too.
    for (char c : bytes) h = (h ^ u8(c)) * 1099511628211ull;
    files[e.path().filename().string()] = h;
  }
  return files;
}

// The host's inputs of frame `n` of a recorded run: keys, the captured mouse at MOUSE_SPEED 75, the
// switch and a reset.
void host_inputs(WindowTest& t, u32 n, bool reset = true) {
  if (n == 2) keyboard_key_down(&t.core->keyboard, key_slot_of_scancode(30));
  if (n == 4) keyboard_key_up(&t.core->keyboard, key_slot_of_scancode(30));
  if (n == 3) mouse_captured_input(t.window, MOUSE_BUTTON_LEFT, MOUSE_CENTRE_X + 7, MOUSE_CENTRE_Y - 3);
  // At speed 75 the move of frame 3, 7 and -3, becomes 5.25 and -2.25, recorded as 5 and -2. The
  // move of -20 here is -15, but the 0.25 left over is carried along: -14.75, recorded as -14.
  if (n == 6) mouse_captured_input(t.window, 0, MOUSE_CENTRE_X - 20, MOUSE_CENTRE_Y);
  if (n == 8) t.command(CMD_INTERRUPT);
  // A reset by the host ends a replay, so the caller leaves it out there. During the recording it
  // is an input like the others.
  if (n == 10 && reset) t.command(CMD_RESET);
  if (n == 11) mouse_captured_input(t.window, 0, MOUSE_CENTRE_X + 10, MOUSE_CENTRE_Y + 10);
}

// The program's input recording and replay: a replay gives the machine the same inputs at the
// same frames, whatever the host does meanwhile, and ends the machine where the recording ended.
TEST_F(WindowTest, AReplayGivesTheRecordedInputsWhateverTheHostDoes) {
  start();
  const fs::path rec = dir.path / "run.rec";
  pf.chosen_recording = rec;
  // Saves the machine to a file and returns its bytes, so that two moments can be compared whole.
  // EXPECT is used because an ASSERT cannot return from a function that has a result.
  const auto state_now = [&](const char* name) {
    EXPECT_TRUE(core_save_state_file(core, dir.path / name, {}));
    return read_file(dir.path / name);
  };
  // The recording starts on a machine that has run already, so the replay must go back to that
  // state and cannot simply start from power-on.
  for (int n = 0; n < 3; ++n) frame();
  EXPECT_FALSE(enabled(CMD_STOP_RECORDING));
  command(CMD_RECORD_INPUT);
  ASSERT_EQ(core->input.mode, SessionMode::recording) << (pf.errors.empty() ? "" : pf.errors.back());
  EXPECT_FALSE(enabled(CMD_RECORD_INPUT));
  EXPECT_FALSE(enabled(CMD_REPLAY_INPUT));
  EXPECT_TRUE(enabled(CMD_STOP_RECORDING));
  for (u32 n = 0; n < 14; ++n) {
    host_inputs(*this, n);
    frame();
  }
  command(CMD_STOP_RECORDING);
  ASSERT_EQ(core->input.mode, SessionMode::off);
  const std::vector<u8> recorded = state_now("recorded.sav");
  const std::vector<u8> text = read_file(rec);
  const std::string written(text.begin(), text.end());
  // Each piece begins with a newline so that it matches at the start of a line: a search for "3
  // mouse" alone would be satisfied by frame 13 as well. The numbers are the frames counted from
  // the start of the recording.
  for (const char* line : {"\nframes 14\n", "\n3 mouse 5 -2 1 0\n", "\n6 mouse -14 0 0 1\n", "\n8 interrupt\n",
                           "\n10 reset\n", "\n11 mouse "})
    EXPECT_NE(written.find(line), std::string::npos) << line << "\n" << written;

  command(CMD_REPLAY_INPUT);
  ASSERT_EQ(core->input.mode, SessionMode::replaying) << (pf.errors.empty() ? "" : pf.errors.back());
  // The host's own inputs during the replay are left out; a reset would end it.
  for (u32 n = 0; n < 14; ++n) {
    // The host's inputs come one frame earlier than in the recording. If one of them got through,
    // the machine would see it at the wrong time and its final state would differ.
    host_inputs(*this, n + 1, false);
    frame();
  }
  EXPECT_EQ(core->input.mode, SessionMode::off) << "the replay ends at the recording's last frame";
  EXPECT_EQ(window->message, TEXT_MESSAGE_REPLAY_DONE);
  // Compared with == inside EXPECT_TRUE so that a failure does not print two whole machine states.
  EXPECT_TRUE(state_now("replayed.sav") == recorded) << "the machine ends as the recorded run ended";

  command(CMD_REPLAY_INPUT);
  frame();
  command(CMD_RESET);
  EXPECT_EQ(core->input.mode, SessionMode::off) << "a reset of the host's ends the replay";
  // A recording still running at the end is written.
  fs::remove(rec);
  command(CMD_RECORD_INPUT);
  frame();
  // Ends the program's machine without a stop command. The old file was removed first, so any
  // bytes found afterwards come from this recording.
  core_destroy(core);
  EXPECT_NE(read_file(rec).size(), 0u);
}

TEST_F(WindowTest, ARecordingThatDoesNotFitIsRefusedWithTheFileNamed) {
  start();
  const fs::path rec = dir.path / "run.rec";
  pf.chosen_recording = rec;
  // Makes a valid recording of one frame. The cases below each spoil one thing in its text, so the
  // refusal has a single cause.
  command(CMD_RECORD_INPUT);
  frame();
  command(CMD_STOP_RECORDING);
  const std::vector<u8> bytes = read_file(rec);
  std::string text(bytes.begin(), bytes.end());
  // Replaces the recording, tries to replay it, and expects that no replay begins and that the one
  // message names both the file and the reason.
  const auto refused = [&](const std::string& recording, const std::string& why) {
    write_test_file(rec, std::vector<u8>(recording.begin(), recording.end()));
    pf.errors.clear();
    command(CMD_REPLAY_INPUT);
    EXPECT_EQ(core->input.mode, SessionMode::off) << why;
    ASSERT_EQ(pf.errors.size(), 1u) << why;
    EXPECT_NE(pf.errors[0].find(rec.string()), std::string::npos) << pf.errors[0];
    EXPECT_NE(pf.errors[0].find(why), std::string::npos) << pf.errors[0];
  };
  std::string other_ipl = text;
  // The searched text is 5 characters long with its newline and space, so the replacement starts
  // at the first of the 8 digits of the checksum.
  other_ipl.replace(other_ipl.find("\nipl ") + 5, 8, "00000000");
  refused(other_ipl, "was made with an IPL ROM of CRC-32");
  refused("PELKORA-INPUT 1\n4 key zz\n", ":2: damaged input line");
  refused(text + "4 insert 0 00000000 a.xdf\n", "changes a disk at frame 4");
  // Done last, because it ruins the state file that belongs to the recording. The recording's text
  // is the good one again, so just the state can be the cause.
  write_test_file(session_state_file(rec), {1, 2, 3});
  refused(text, "is not the one it was made from");
}

}  // namespace

// A crafted state whose disk names files it must not replace: the disk stays in memory, and on
// eject the user is asked where it goes; a cancel leaves a message naming the refused file.
TEST_F(WindowTest, AStateDiskGoesBackOnlyToAFloppyImageThatIsSafeToReplace) {
  start();
  const fs::path image = plain_image("game.xdf", 0xE5);
  write_test_file(dir.path / "notes.txt", std::vector<u8>(22, 'n'));
  // Has the name and the size of a good floppy image. The hard-disk setting made next is the one
  // thing that tells against it, so the size and name checks cannot hide a lack of that one.
  const fs::path hard_disk = plain_image("hard.xdf", 0x48);
  s->sasi[0] = hard_disk.string();
  const fs::path read_only = plain_image("locked.xdf", 0x4C);
  fs::permissions(read_only, fs::perms::owner_read);
  fs::create_directory(dir.path / "folder.xdf");
  // The link's own name would pass as a floppy image. The checks have to look at the file it leads
  // to, the ROM, whose size does not match the disk.
  fs::create_symlink(dir.path / "IPLROM.DAT", dir.path / "rom.xdf");
  queue_disk_change(&window->disks, 0, image);
  frame();
  frame();
  FloppyDrive& drive = core->machine->fdd->drive[0];
  ASSERT_TRUE(drive.image);
  drive.image[0] = 0x33;
  drive.modified = 1;
  // Each state holds the changed disk and names `named` as its file.
  const auto state_naming = [&](const fs::path& named) {
    // Saved without any path, after which the name is written straight into the chunk, 12 bytes
    // past the start of its tag. This gets past whatever the program itself does to a path before
    // storing it.
    std::vector<u8> bytes = state_save_bytes(core->machine, {});
    // The name exactly as given, as a crafted file may hold it: the program keeps whole ones.
    const std::string tags = "WINMPTH0";
    const auto chunk = std::search(bytes.begin(), bytes.end(), tags.begin(), tags.end());
    EXPECT_NE(chunk, bytes.end());
    std::copy(named.native().begin(), named.native().end(), chunk + 12);
    return bytes;
  };
  // Each state holds the disk as it is now, with its changed byte and its modified mark. They are
  // all made before the first load, because a load replaces the disk in the drive.
  std::map<fs::path, std::vector<u8>> states;
  const auto crafted = [&](const fs::path& named) {
    fs::path file = dir.path / "crafted.sav";
    write_test_file(file, states.at(named));
    return file;
  };
  const struct {
    fs::path named;
    const char* why;
  } cases[] = {
      {dir.path / "notes.txt", "its name is not that of a floppy image"},
      {dir.path / "IPLROM.DAT", "its name is not that of a floppy image"},
      {dir.path / "rom.xdf", "not the 1261568 of the disk"},
      {hard_disk, "it is the hard-disk image"},
      {read_only, "the file is read-only"},
      {dir.path / "folder.xdf", "it is not a regular file"},
      {dir.path / "missing.xdf", "the file is missing"},
      {"game.xdf", "relative path"},
      {"", "the state names no file"},
  };
  for (const auto& c : cases) states[c.named] = state_naming(c.named);
  states[image] = state_naming(image);
  // A load first writes a changed disk back. With the mark cleared, the first load leaves game.xdf
  // alone and its folder can be compared before and after.
  drive.modified = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    pf.chosen_state = crafted(c.named);
    // Taken after the crafted state has been written and before it is loaded, so any difference
    // later comes from the load, the eject or the cancelled dialog.
    const auto before = folder_files(dir.path);
    command(CMD_LOAD_FILE);
    ASSERT_TRUE(pf.errors.empty()) << pf.errors[0];
    EXPECT_TRUE(window->disks.file[0].path.empty());
    frame();
    EXPECT_EQ(window->statbar.image_name[0].back(), '*') << "the disk is marked as having no file";
    pf.save_questions.clear();
    queue_disk_eject(&window->disks, 0);
    frame();
    ASSERT_EQ(pf.save_questions.size(), 1u) << "the user is asked where the changed disk goes";
    // The dialog proposes the file name without its folder. A state with no name gives nothing to
    // propose, so the drive's number makes one: drive0.xdf.
    EXPECT_EQ(pf.save_questions[0].second, c.named.filename().empty() ? fs::path("drive0.xdf") : c.named.filename());
    ASSERT_EQ(pf.errors.size(), 1u) << "the dialog was cancelled";
    // For the case with an empty name this is true of any message; the reason on the next line is
    // what tests that case.
    EXPECT_NE(pf.errors[0].find(c.named.string()), std::string::npos) << pf.errors[0];
    EXPECT_NE(pf.errors[0].find(c.why), std::string::npos) << pf.errors[0];
    EXPECT_EQ(folder_files(dir.path), before);
    pf.errors.clear();
  }

  // Saved where the user says; and a good image named by the state is its target.
  pf.chosen_state = crafted(dir.path / "notes.txt");
  command(CMD_LOAD_FILE);
  // The dialog now has an answer, so the disk goes there. The file the state had named must still
  // hold its 22 bytes.
  pf.chosen_save = dir.path / "rescued.xdf";
  queue_disk_eject(&window->disks, 0);
  frame();
  EXPECT_TRUE(pf.errors.empty());
  ASSERT_EQ(read_file(pf.chosen_save).size(), FDD_PLAIN_SIZE);
  EXPECT_EQ(read_file(pf.chosen_save)[0], 0x33);
  EXPECT_EQ(read_file(dir.path / "notes.txt"), std::vector<u8>(22, 'n'));

  pf.chosen_state = crafted(image);
  command(CMD_LOAD_FILE);
  // A regular, writable image of the right name and size is accepted as the target, and the eject
  // writes to it without a question.
  EXPECT_EQ(window->disks.file[0].path, image);
  pf.save_questions.clear();
  queue_disk_eject(&window->disks, 0);
  frame();
  EXPECT_TRUE(pf.save_questions.empty());
  EXPECT_TRUE(pf.errors.empty());
  EXPECT_EQ(read_file(image)[0], 0x33);
  fs::permissions(read_only, fs::perms::owner_all);
}

// Images changed or shared while in a drive: a second user gets the disk write-protected, one
// image goes in one drive only, and a file replaced meanwhile keeps its bytes while the changed
// disk is saved beside it.
TEST_F(WindowTest, AnImageReplacedOrSharedWhileInADriveIsNeverOverwritten) {
  start();
  const fs::path image = plain_image("game.xdf", 0x47);
  FileLock other_copy;
  // Held in the test for another copy of the program. It is taken before the insert, since the
  // drive takes its own lock when the image is opened.
  ASSERT_TRUE(file_lock(image, true, other_copy));
  queue_disk_change(&window->disks, 0, image);
  frame();
  frame();
  ASSERT_EQ(pf.errors.size(), 1u);
  EXPECT_EQ(pf.errors[0], std::string(TEXT_IMAGE_IN_USE) + "\n" + image.string());
  EXPECT_TRUE(core->machine->fdd->drive[0].write_protect) << "the other copy writes it";
  other_copy.release();
  pf.errors.clear();
  // The write protection was decided at the insert, so the release alone changes nothing; the
  // image has to be put in again to become writable.
  queue_disk_change(&window->disks, 0, image);
  frame();
  frame();
  EXPECT_TRUE(pf.errors.empty());
  EXPECT_FALSE(core->machine->fdd->drive[0].write_protect);
  queue_disk_change(&window->disks, 1, image);
  frame();
  frame();
  ASSERT_EQ(pf.errors.size(), 1u);
  EXPECT_NE(pf.errors[0].find(image.string() + " is the image in the other drive already"), std::string::npos);
  EXPECT_FALSE(fdd_has_disk(core->machine->fdd, 1));
  pf.errors.clear();

  // Each entry is a way in which another program may change the file. The lambdas capture nothing,
  // so they convert to plain function pointers.
  const struct {
    const char* change;
    void (*apply)(const fs::path& image);
  } changes[] = {
      {"renamed over", [](const fs::path& p) {
         // Same name and same size, but another file under that name, so a comparison of sizes
         // would not notice it.
         write_test_file(p.parent_path() / "new.xdf", std::vector<u8>(FDD_PLAIN_SIZE, 0x4E));
         fs::rename(p.parent_path() / "new.xdf", p);
       }},
      {"written by another program", [](const fs::path& p) {
         std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(100);
         f.put(char(0x4E));
         f.close();
         // The same second, maybe: the size tells it then.
         fs::resize_file(p, FDD_PLAIN_SIZE + 1);
       }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.change);
    // In the first round the disk from above is still in the drive. The eject at the end of a
    // round empties it, so the next round first writes a fresh image and inserts that.
    if (!fdd_has_disk(core->machine->fdd, 0)) {
      write_test_file(image, std::vector<u8>(FDD_PLAIN_SIZE, 0x47));
      queue_disk_change(&window->disks, 0, image);
      frame();
      frame();
    }
    ASSERT_TRUE(fdd_has_disk(core->machine->fdd, 0));
    core->machine->fdd->drive[0].image[0] = 0x33;
    core->machine->fdd->drive[0].modified = 1;
    c.apply(image);
    // Read after the other program's change, as these are the bytes that must survive the eject.
    const std::vector<u8> theirs = read_file(image);
    const fs::path beside = dir.path / "game.xdf.pelkora-saved";
    queue_disk_eject(&window->disks, 0);
    frame();
    EXPECT_EQ(read_file(image), theirs);
    // The disk itself is saved here, so its size is that of a plain image even when the other
    // program made the file one byte longer.
    const std::vector<u8> saved = read_file(beside);
    ASSERT_EQ(saved.size(), FDD_PLAIN_SIZE);
    EXPECT_EQ(saved[0], 0x33);
    ASSERT_EQ(pf.errors.size(), 1u);
    EXPECT_NE(pf.errors[0].find("was replaced or changed by another program since it was read; the changed disk "
                                "was saved as " + beside.string()),
              std::string::npos)
        << pf.errors[0];
    pf.errors.clear();
  }
}

// A hard-disk setting that names one of the program's own files is not attached.
TEST_F(WindowTest, AHardDiskSettingNeverAttachesOneOfTheProgramsFiles) {
  const fs::path disk = dir.path / "disk.hdf";
  write_test_file(disk, std::vector<u8>(64 * 256, 0));
  s->sasi[0] = disk.string();
  // The settings are made before start(), because the images are attached when the machine is
  // created. Unit 0 is an ordinary image of 64 blocks of 256 bytes, to show that a refused unit
  // does not keep the others out.
  s->sasi[1] = (dir.path / "IPLROM.DAT").string();
  s->sasi[2] = (dir.path / "CGROM.DAT").string();
  start();
  EXPECT_TRUE(core->hdd.units[0].attached);
  // Two units are refused, but the user gets one message that begins with the first of them. The
  // reason for each is kept with its unit.
  ASSERT_EQ(pf.errors.size(), 1u);
  EXPECT_EQ(pf.errors[0].rfind(std::string(TEXT_SASI_NOT_ATTACHED) + "\nSASI1: " + s->sasi[1] + " is the ROM file", 0), 0u)
      << pf.errors[0];
  for (u32 unit : {1u, 2u}) {
    EXPECT_FALSE(core->hdd.units[unit].attached) << unit;
    const std::string& refused = core->hdd.units[unit].refused;
    EXPECT_NE(refused.find("is the ROM file"), std::string::npos) << refused;
  }
}

// A hard disk chosen in the settings heads the recent list, kept in the settings file; choosing
// one from the list puts it on SASI unit 0, attached at the next reset as the settings' choice is.
TEST_F(WindowTest, ARecentHardDiskGoesOnUnitZeroAtTheNextReset) {
  const fs::path first = dir.path / "first.hdf", second = dir.path / "second.hdf";
  for (const fs::path& disk : {first, second}) write_test_file(disk, std::vector<u8>(64 * 256, 0));
  start();
  SettingsApplied applied;
  // Commits the settings twice as the dialog would, each time from a copy of the current ones. The
  // image of the later commit goes to the front of the list.
  for (const fs::path& disk : {first, second}) {
    Settings next = *s;
    next.sasi[0] = disk.string();
    ASSERT_TRUE(settings_commit(window, next, &applied));
  }
  core_reset(core);
  ASSERT_EQ(window->disks.recent[RECENT_HARD_DISKS], (std::vector<fs::path>{second, first}));
  EXPECT_EQ(core->hdd.units[0].path, second);
  // Entry 1 is the older image. Choosing it changes the setting and moves it to the front at once,
  // while the unit keeps its file open until the reset; swapping it under a running X68000 would
  // mix two disks.
  command(CMD_RECENT_HDD + 1);
  EXPECT_EQ(s->sasi[0], first.string());
  EXPECT_EQ(window->disks.recent[RECENT_HARD_DISKS].front(), first);
  EXPECT_EQ(core->hdd.units[0].path, second) << "the machine keeps its disk until it is reset";
  core_reset(core);
  EXPECT_TRUE(core->hdd.units[0].attached);
  EXPECT_EQ(core->hdd.units[0].path, first);
  // The list holds two images, so index 5 lies outside it and must not be read.
  command(CMD_RECENT_HDD + 5);
  EXPECT_EQ(s->sasi[0], first.string()) << "a number past the list does nothing";
  Profile profile;
  recent_save(&window->disks, &profile);
  DiskDrives loaded;
  recent_load(&loaded, profile);
  EXPECT_EQ(loaded.recent[RECENT_HARD_DISKS], window->disks.recent[RECENT_HARD_DISKS]);
  EXPECT_TRUE(loaded.recent[0].empty());
  // The numbers in the settings file begin at 1 for the newest entry, which is the image just
  // chosen.
  EXPECT_EQ(profile.get_string("RECENT", "HDD_1", ""), first.string());
}

// A disk file name that is no UTF-8 (Shift-JIS) is kept in the state as it is, so that the disk
// loaded from it still goes back to its file; older states name it in UTF-16 alone.
TEST_F(WindowTest, AStateKeepsADiskFileNameThatIsNoUtf8) {
  start();
  // The byte 0x83 cannot begin a character in UTF-8, so a conversion on the way into the state
  // would lose or change the name.
  const fs::path image = dir.path / std::string("\x83\x51\x81\x5B\x83\x80.xdf");
  write_test_file(image, std::vector<u8>(FDD_PLAIN_SIZE, 0x47));
  queue_disk_change(&window->disks, 0, image);
  frame();
  frame();
  ASSERT_EQ(window->disks.file[0].path, image);
  core->machine->fdd->drive[0].image[0] = 0x33;
  core->machine->fdd->drive[0].modified = 1;
  command(CMD_SAVE_SLOT_1);
  ASSERT_TRUE(pf.errors.empty()) << pf.errors[0];
  // The mark is cleared so that this eject writes nothing. The changed byte can then reach the
  // file just through the disk loaded from the state.
  core->machine->fdd->drive[0].modified = 0;
  queue_disk_eject(&window->disks, 0);
  frame();
  command(CMD_LOAD_SLOT_1);
  EXPECT_EQ(window->disks.file[0].path, image);
  queue_disk_eject(&window->disks, 0);
  frame();
  EXPECT_TRUE(pf.errors.empty());
  EXPECT_TRUE(pf.save_questions.empty());
  EXPECT_EQ(read_file(image)[0], 0x33) << "the changed disk went back to its file";

  // The same state as an older program wrote it: uncompressed, no whole names, the UTF-16 one cut.
  std::vector<u8> bytes;
  // The tags can be found in the expanded bytes alone, as the saved file is compressed. The
  // expansion is bounded by the size limit for state files.
  ASSERT_TRUE(state_expand(read_file(state_slot_path(s->ini_path, 1)), file_size_limit(FileKind::state), bytes));
  for (const char* tag : {"WINMPTH0", "WINMPTH1"}) {
    const std::string tags = tag;
    const auto chunk = std::search(bytes.begin(), bytes.end(), tags.begin(), tags.end());
    ASSERT_NE(chunk, bytes.end());
    // Changing a letter of the tag makes the chunk unknown to the loader, which passes over it and
    // behaves as if the state had been written without it.
    chunk[4] = 'X';
  }
  const std::string units = "WINMIMG0";
  const auto img = std::search(bytes.begin(), bytes.end(), units.begin(), units.end());
  ASSERT_NE(img, bytes.end());
  // Fills each unit of the name but the last, at 2 bytes a unit. A name that long cannot be told
  // from one that was cut to fit, and a cut name could belong to a different file, so the loader
  // must not use it.
  std::fill(img + 12, img + 12 + 2 * (STATE_PATH_UNITS - 1), u8('a'));
  pf.chosen_state = dir.path / "old.sav";
  write_test_file(pf.chosen_state, bytes);
  command(CMD_LOAD_FILE);
  ASSERT_TRUE(pf.errors.empty()) << pf.errors[0];
  EXPECT_TRUE(window->disks.file[0].path.empty()) << "a name that fills every unit may have been cut";
  EXPECT_EQ(window->disks.file[0].refused_why, "the state names no file for it");
  // The loaded disk has no file; clearing the mark keeps the end of the test from having a changed
  // disk to place.
  core->machine->fdd->drive[0].modified = 0;

  // A name too long to keep: the state is not saved, and says why.
  StateDiskPaths long_name;
  long_name.drive[1] = dir.path / std::string(5000, 'n');
  const fs::path refused = dir.path / "long.sav";
  // The result is checked before anything is written, so a refused save leaves no partial file
  // behind.
  const StateOutcome outcome = state_save_file(core->machine, refused, long_name);
  EXPECT_EQ(outcome.result, StateResult::path_too_long);
  EXPECT_NE(state_message(outcome).find("the name of a disk's file is too long to keep in a state"), std::string::npos);
  EXPECT_FALSE(fs::exists(refused));
}

// A state written before the whole names were kept still names its disk's file in UTF-16.
TEST_F(WindowTest, AnOlderStateStillNamesItsDisk) {
  start();
  const fs::path image = plain_image("game.xdf", 0x47);
  queue_disk_change(&window->disks, 0, image);
  frame();
  frame();
  StateDiskPaths paths;
  paths.drive[0] = image;
  std::vector<u8> bytes = state_save_bytes(core->machine, paths);
  const std::string tags = "WINMPTH0";
  const auto chunk = std::search(bytes.begin(), bytes.end(), tags.begin(), tags.end());
  ASSERT_NE(chunk, bytes.end());
  // Hides the chunk with the whole name, as in the test above, but leaves the UTF-16 name as it
  // was saved: short enough to be complete, and so good enough to use.
  chunk[4] = 'X';
  // Empties the drive first, so the path checked at the end can come from the state alone.
  queue_disk_eject(&window->disks, 0);
  frame();
  pf.chosen_state = dir.path / "old.sav";
  write_test_file(pf.chosen_state, bytes);
  command(CMD_LOAD_FILE);
  ASSERT_TRUE(pf.errors.empty()) << pf.errors[0];
  EXPECT_EQ(window->disks.file[0].path, image);
}

// Loading a state puts its disks in the drives: the changed disk that was there goes back first,
// and the state's disk of the same file goes back to it again.
TEST_F(WindowTest, LoadingAStateFirstSavesTheChangedDisks) {
  start();
  // Slot 2 is saved with the drive empty and slot 3, below, with the disk as first read. The two
  // loads test the same write-back with and without a disk to follow.
  command(CMD_SAVE_SLOT_1 + 1);
  const fs::path image = plain_image("game.xdf", 0x47);
  queue_disk_change(&window->disks, 0, image);
  frame();
  frame();
  command(CMD_SAVE_SLOT_1 + 2);
  core->machine->fdd->drive[0].image[0] = 0x33;
  core->machine->fdd->drive[0].modified = 1;
  // The changed disk goes to the file first, which makes the file newer than the state. The
  // state's disk must still be accepted for it, with its own first byte 0x47 in the drive and 0x33
  // in the file.
  command(CMD_LOAD_SLOT_1 + 2);
  EXPECT_TRUE(pf.errors.empty()) << pf.errors[0];
  EXPECT_EQ(read_file(image)[0], 0x33);
  EXPECT_EQ(window->disks.file[0].path, image) << "the state's disk still goes back to its file";
  EXPECT_EQ(core->machine->fdd->drive[0].image[0], 0x47);

  core->machine->fdd->drive[0].image[0] = 0x34;
  core->machine->fdd->drive[0].modified = 1;
  // This state puts no disk in, so without the write-back before the load the change to 0x34 would
  // be lost with the old disk.
  command(CMD_LOAD_SLOT_1 + 1);
  EXPECT_TRUE(pf.errors.empty()) << pf.errors[0];
  EXPECT_FALSE(fdd_has_disk(core->machine->fdd, 0)) << "the state had no disk";
  EXPECT_EQ(read_file(image)[0], 0x34);
}

// A hard disk another program holds is attached for reading only, which the user is told; a
// write the X68000 then makes is refused and named at exit.
TEST_F(WindowTest, AHardDiskAnotherProgramHoldsIsReadOnlyAndItsFailedWriteIsToldAtExit) {
  const fs::path disk = dir.path / "disk.hdf";
  write_test_file(disk, std::vector<u8>(64 * 256, 0x48));
  s->sasi[0] = disk.string();
  FileLock other_copy;
  ASSERT_TRUE(file_lock(disk, true, other_copy));
  start();
  ASSERT_EQ(pf.errors.size(), 1u);
  EXPECT_NE(pf.errors[0].find("SASI0: " + disk.string() + " is held by another program, so it is read-only"),
            std::string::npos)
      << pf.errors[0];
  u8 block[256] = {};
  // Asks for a write of one block of 256 bytes to unit 0. The result 0 is the refusal, which the
  // controller can pass on to the X68000.
  EXPECT_EQ(hdd_image_access(&core->hdd, SASI_IMAGE_WRITE, 0, 0, block, 256), 0);
  core_destroy(core);
  // Read after the machine has ended: the list of what could not be saved is kept by the core, not
  // by the machine, so it can be shown on the way out.
  ASSERT_EQ(core->unsaved.size(), 1u);
  EXPECT_EQ(core->unsaved[0], "a write to the hard-disk image " + disk.string() +
                                  " failed (another program holds it); the X68000 was told so");
  EXPECT_EQ(read_file(disk), std::vector<u8>(64 * 256, 0x48));
}

// Rewind off: Backspace is the X68000's. On: frames are kept, its key held plays the machine
// backwards with the status bar saying so, and a disk change lets the frames held go.
TEST_F(WindowTest, RewindIsAMenuItemItsKeyIsHeldAndTheStatusBarTellsOfIt) {
  start();
  HostEvent key{};
  key.kind = HostEventKind::KeyDown;
  key.slot = REWIND_KEY_SLOTS[1];
  window_handle_event(window, key);
  EXPECT_FALSE(core->rewinding);
  EXPECT_FALSE(core->keyboard.queue.empty()) << "without rewind the key is the X68000's";
  // Emptied after the press and again after the release, as both send codes to the X68000. The
  // check further down needs to start from an empty queue.
  core->keyboard.queue.clear();
  key.kind = HostEventKind::KeyUp;
  window_handle_event(window, key);
  core->keyboard.queue.clear();

  command(CMD_REWIND);
  EXPECT_TRUE(checked(CMD_REWIND));
  for (int i = 0; i < 10; ++i) frame();
  ASSERT_NE(core->rewind, nullptr);
  // One entry is kept for each frame run since rewind was switched on, so ten frames give ten
  // entries.
  EXPECT_EQ(rewind_frames(core->rewind), 10u);
  key.kind = HostEventKind::KeyDown;
  window_handle_event(window, key);
  EXPECT_TRUE(core->rewinding);
  EXPECT_TRUE(core->keyboard.queue.empty()) << "the key is the program's";
  EXPECT_EQ(window->statbar.notice, TEXT_STATUS_REWINDING);
  for (int i = 0; i < 4; ++i) frame();
  // While the key is held each frame takes one entry off instead of adding one: 10 - 4 = 6. After
  // the release the next frame adds to those, which makes 7.
  EXPECT_EQ(rewind_frames(core->rewind), 6u);
  key.kind = HostEventKind::KeyUp;
  window_handle_event(window, key);
  EXPECT_FALSE(core->rewinding);
  EXPECT_EQ(window->statbar.notice, "");
  frame();
  EXPECT_EQ(rewind_frames(core->rewind), 7u) << "letting go goes on from there";

  // The drive is empty, yet the eject still counts as a disk change. The frames held belong to the
  // disks as they were, so they are dropped while the menu item stays on, and the last command
  // switches it off.
  queue_disk_eject(&window->disks, 0);
  frame();
  EXPECT_EQ(core->rewind, nullptr) << "a disk change lets the frames go";
  command(CMD_REWIND);
  EXPECT_FALSE(checked(CMD_REWIND));
}
