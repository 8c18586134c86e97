// The program's MIDI output as the settings choose it: started with the core, reset with the
// machine, switched when the settings change, and stopped first at the end.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "app_fixture.h"
#include "fake_platform.h"
#include "host/core.h"
#include "temp_dir.h"
#include "tests/core/machine_fixture.h"

namespace {

// Kept apart from the port, which its owner destroys, so the record can still be read after the
// output has stopped.
struct Played {
  std::vector<std::vector<u8>> sent;
  u32 closes = 0;
};

// Reports that it needs no thread, so messages arrive during the call that causes them and can be
// counted right after it, without waiting.
struct RecordingPort : MidiPort {
  explicit RecordingPort(Played* p) : played(p) {}
  bool threaded() const override { return false; }
  bool open() override { return true; }
  // Copies the bytes, since the pointer is the caller's buffer.
  void send(const u8* bytes, u32 size) override { played->sent.emplace_back(bytes, bytes + size); }
  void reset() override {}
  void close() override { ++played->closes; }
  Played* played;
};

// Hands out recording ports and notes each request. Device and synthesizer ports share one record,
// so the counts run on across a switch.
struct FakePorts : MidiPorts {
  std::unique_ptr<MidiPort> device(i32 id) override {
    devices_asked.push_back(id);
    return std::make_unique<RecordingPort>(&played);
  }
  std::unique_ptr<MidiPort> synth(Machine*, const std::string& soundfont) override {
    soundfonts_asked.push_back(soundfont);
    return std::make_unique<RecordingPort>(&played);
  }
  Played played;
  std::vector<i32> devices_asked;
  std::vector<std::string> soundfonts_asked;
};

struct MidiCoreTest : AppFixture {
  FakePorts ports;

  void SetUp() override {
    AppFixture::SetUp();
    // Set before any test calls start, so the core creates its output from the fake ports.
    core->midi_ports = &ports;
  }
  // Separate from SetUp so that a test can choose its MIDI settings before the core is created.
  void start() {
    ASSERT_TRUE(core_load_roms(core));
    ASSERT_TRUE(core_create(core));
  }
  bool board_present() { return core->machine->midi->enabled != 0; }
};

constexpr size_t RESET = 17;  // 16 controller resets and the module's message

// With the default settings the core must not even ask for a port.
TEST_F(MidiCoreTest, NoDeviceLeavesTheBoardAbsent) {
  start();
  EXPECT_FALSE(board_present());
  EXPECT_TRUE(ports.devices_asked.empty());
  EXPECT_EQ(core->midi, nullptr);
}

TEST_F(MidiCoreTest, TheChosenDeviceStartsWithTheCoreAndIsResetWithTheMachine) {
  app->settings.midi_device_id = 2;
  app->settings.midi_send_reset = 1;
  start();
  EXPECT_TRUE(board_present());
  EXPECT_EQ(ports.devices_asked, std::vector<i32>{2});
  EXPECT_EQ(ports.played.sent.size(), RESET);
  // Two resets follow, so the total goes from 17 to 51. With the option off only one more is
  // added, which makes 68.
  core_reset(core);
  EXPECT_EQ(ports.played.sent.size(), 3 * RESET) << "the board's reset notice, then the menu's request";
  app->settings.midi_send_reset = 0;
  core_reset(core);
  EXPECT_EQ(ports.played.sent.size(), 4 * RESET) << "the board's notice alone";

  app->settings.midi_module_type = MIDI_MODULE_GM;
  core_apply_settings(core);
  EXPECT_EQ(ports.devices_asked.size(), 1u) << "the same device is not reopened";
  core_reset(core);
  EXPECT_EQ(ports.played.sent.back(), (std::vector<u8>{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7})) << "the new module";

  // The synthesizer takes over although a device number is still set. The device's port must be
  // closed, and the board stays present.
  app->settings.midi_synth = 1;
  app->settings.midi_soundfont = "/fonts/my.sf2";
  core_apply_settings(core);
  EXPECT_EQ(ports.played.closes, 1u);
  EXPECT_EQ(ports.soundfonts_asked, std::vector<std::string>{"/fonts/my.sf2"});
  EXPECT_TRUE(board_present());

  // Device -1 with the synthesizer off means no output, so the second port is closed and the board
  // disappears.
  app->settings.midi_synth = 0;
  app->settings.midi_device_id = -1;
  core_apply_settings(core);
  EXPECT_FALSE(board_present());
  EXPECT_EQ(ports.played.closes, 2u);
}

TEST_F(MidiCoreTest, TheOutputStopsBeforeTheMachineGoes) {
  app->settings.midi_device_id = 0;
  start();
  // Taken after the start, so the difference below counts only what the shutdown sends.
  const size_t before = ports.played.sent.size();
  core_destroy(core);
  EXPECT_EQ(ports.played.sent.size(), before + RESET) << "reset messages one last time";
  EXPECT_EQ(ports.played.closes, 1u);
  // The core object outlives core_destroy, so its pointer to the output must be null rather than
  // left dangling.
  EXPECT_EQ(core->midi, nullptr);
}

}  // namespace
