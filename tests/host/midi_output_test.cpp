// The MIDI output: the parser over a table of byte streams, the reset messages by module type,
// and the output thread between the board's callback and a port.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "host/midi_output.h"

namespace {

using Bytes = std::vector<u8>;
using Messages = std::vector<Bytes>;

// Feeds the stream one byte at a time. A non-zero result is the length of a finished message,
// which is copied out at once, before the next byte goes in.
Messages parse(const Bytes& stream) {
  MidiParser p;
  p.reset();
  Messages out;
  for (u8 b : stream)
    if (const u32 n = p.feed(b)) out.emplace_back(p.message(), p.message() + n);
  return out;
}

// Builds a system exclusive of data_bytes + 2 bytes when it is ended, so 510 gives 512. The mask
// keeps each data byte below 0x80, where it cannot be taken for a status byte.
Bytes exclusive(size_t data_bytes, bool ended) {
  Bytes b = {0xF0};
  for (size_t i = 0; i < data_bytes; ++i) b.push_back(u8(i & 0x7F));
  if (ended) b.push_back(0xF7);
  return b;
}

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(MidiParser, TurnsByteStreamsIntoMessages) {
  struct Case {
    const char* name;
    Bytes stream;
    Messages expected;
  };
  // In the second case C0 takes one data byte and is then forgotten: 06 01 go out under B1, the
  // last three-byte status, and the lone 02 stays unfinished. In the third case no status has come
  // yet, so the parser's starting status 80 is used.
  const Case cases[] = {
      {"running status", {0x90, 0x3C, 0x64, 0x3C, 0x00}, {{0x90, 0x3C, 0x64}, {0x90, 0x3C, 0x00}}},
      {"program change, then a data byte under the last three-byte status",
       {0xB1, 0x07, 0x64, 0xC0, 0x05, 0x06, 0x01, 0x02},
       {{0xB1, 0x07, 0x64}, {0xC0, 0x05}, {0xB1, 0x06, 0x01}}},
      {"data with no status at all", {0x06, 0x01, 0x02}, {{0x80, 0x06, 0x01}}},
      {"real-time bytes inside a note-on", {0x90, 0xF8, 0x3C, 0xFE, 0x64, 0xFA}, {{0x90, 0x3C, 0x64}}},
      {"GS reset as one message",
       {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7},
       {{0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}}},
      {"real-time byte inside a system exclusive", {0xF0, 0x7E, 0xF8, 0x7F, 0xF7}, {{0xF0, 0x7E, 0x7F, 0xF7}}},
      {"system common messages dropped",
       {0xF2, 0x01, 0x02, 0xF3, 0x05, 0xF6, 0xF1, 0x10, 0x90, 0x40, 0x40},
       {{0x90, 0x40, 0x40}}},
      {"a status byte drops an unfinished message", {0x90, 0x3C, 0xB0, 0x07, 0x64}, {{0xB0, 0x07, 0x64}}},
      {"a quarter frame of 7E or 7F drops what follows up to the next status, it is no exclusive",
       {0xF1, 0x7F, 0x09, 0x01, 0xF7, 0xF1, 0x7E, 0x40, 0x90, 0x3C, 0x64},
       {{0x90, 0x3C, 0x64}}},
      {"undefined status bytes and a stray F7 change nothing",
       {0x90, 0x3C, 0xF4, 0xF7, 0xF9, 0x64},
       {{0x90, 0x3C, 0x64}}},
      {"an unended exclusive is dropped at the next status", {0xF0, 0x43, 0x10, 0x90, 0x3C, 0x64}, {{0x90, 0x3C, 0x64}}},
      {"an exclusive of exactly the buffer's size", exclusive(510, true), {exclusive(510, true)}},
      {"a longer exclusive is dropped whole, its tail is not notes",
       join({exclusive(600, true), {0x90, 0x3C, 0x64}}),
       {{0x90, 0x3C, 0x64}}},
      {"a never-ending exclusive is dropped up to the next status",
       join({exclusive(2000, false), {0x91, 0x40, 0x40}}),
       {{0x91, 0x40, 0x40}}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse(c.stream), c.expected) << c.name;
}

struct Step {
  bool pause;
  Bytes bytes;
};

// Copies the steps into plain vectors that can be compared; a pause is expected to carry no bytes.
std::vector<Step> steps(u32 module_type) {
  std::vector<Step> out;
  for (const MidiResetStep& s : midi_reset_steps(module_type))
    out.push_back({s.kind == MidiStepKind::pause, Bytes(s.bytes.begin(), s.bytes.end())});
  return out;
}

TEST(MidiResetSteps, ControllerResetsThenTheModulesOwnMessagesThenAPause) {
  const Bytes gm_on = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  struct Case {
    u32 module_type;
    std::vector<Step> tail;
  };
  // Only what follows the 16 controller resets is listed. XG needs two messages with a pause after
  // each, and the unknown type 7 is treated like GM.
  const Case cases[] = {
      {MIDI_MODULE_GM, {{false, gm_on}, {true, {}}}},
      {MIDI_MODULE_GS, {{false, {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}}, {true, {}}}},
      {MIDI_MODULE_LA, {{false, {0xFE, 0xFE, 0xFE}}, {true, {}}}},
      {MIDI_MODULE_XG,
       {{false, gm_on}, {true, {}}, {false, {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}}, {true, {}}}},
      {7, {{false, gm_on}, {true, {}}}},
  };
  for (const Case& c : cases) {
    const std::vector<Step> s = steps(c.module_type);
    // Stops the test on a wrong count, since the loops below index the steps without checking.
    ASSERT_EQ(s.size(), 16 + c.tail.size()) << c.module_type;
    for (u32 ch = 0; ch < 16; ++ch) {
      EXPECT_FALSE(s[ch].pause);
      // The channel is the low half of the status byte, so the sequence runs from B0 to BF.
      EXPECT_EQ(s[ch].bytes, (Bytes{u8(0xB0 + ch), 0x79, 0x00})) << "channel " << ch;
    }
    for (size_t i = 0; i < c.tail.size(); ++i) {
      EXPECT_EQ(s[16 + i].pause, c.tail[i].pause) << c.module_type << " step " << i;
      EXPECT_EQ(s[16 + i].bytes, c.tail[i].bytes) << c.module_type << " step " << i;
    }
  }
}

// A port that records what it is given, as a device would play it.
struct FakePort : MidiPort {
  // Lives outside the port, which the output owns, and has a lock because the output thread writes
  // to it while the test reads.
  struct Log {
    std::mutex lock;
    std::condition_variable changed;
    Messages sent;
    u32 resets = 0, opens = 0, closes = 0;
  };
  // The two flags choose between threaded and direct delivery and between an open that succeeds
  // and one that fails.
  FakePort(Log* log, bool threaded, bool opens) : log(log), on_thread(threaded), opens_ok(opens) {}
  bool threaded() const override { return on_thread; }
  bool open() override {
    note([&] { ++log->opens; });
    return opens_ok;
  }
  void send(const u8* bytes, u32 size) override { note([&] { log->sent.emplace_back(bytes, bytes + size); }); }
  void reset() override { note([&] { ++log->resets; }); }
  void close() override { note([&] { ++log->closes; }); }
  // Changes the log under the lock and notifies after releasing it, so a woken waiter can take the
  // lock straight away.
  template <class F>
  void note(F f) {
    {
      std::lock_guard<std::mutex> hold(log->lock);
      f();
    }
    log->changed.notify_all();
  }
  Log* log;
  bool on_thread, opens_ok;
};

// Waits until the port has been sent `count` messages; the output thread gets there by itself.
bool wait_for(FakePort::Log& log, size_t count) {
  std::unique_lock<std::mutex> hold(log.lock);
  // The condition is tested before sleeping, so messages that came before the call count too. The
  // time limit turns a stuck thread into a failed test.
  return log.changed.wait_for(hold, std::chrono::seconds(20), [&] { return log.sent.size() >= count; });
}

// Plays the board's part by calling its callback directly. A second argument of 1 delivers a byte;
// 0 is the reset notice.
void send_bytes(MidiOutput& out, const Bytes& bytes) {
  for (u8 b : bytes) MidiOutput::receive(&out, 1, b, 0.0);
}

TEST(MidiOutputThread, ResetsAtStartPlaysTheBoardsMessagesAndResetsAtTheEnd) {
  FakePort::Log log;
  {
    MidiOutput out(std::make_unique<FakePort>(&log, true, true), MIDI_MODULE_XG);
    // Taken before the start so that both pauses of the first reset fall inside the measured time.
    const auto begin = std::chrono::steady_clock::now();
    out.start();
    // The XG reset is 16 controller messages and two of the module's own.
    ASSERT_TRUE(wait_for(log, 18));
    // Two notes result: the F8 is dropped, and 3C 00 reuses the status 90.
    send_bytes(out, {0x90, 0x3C, 0x64, 0xF8, 0x3C, 0x00});
    ASSERT_TRUE(wait_for(log, 20));
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(2 * MIDI_PAUSE_MS))
        << "the two pauses of the XG reset";
    out.stop();
  }
  // Read without the lock, because the output has been stopped and destroyed by now.
  const Messages& sent = log.sent;
  // 18 reset messages at the start, 2 notes and 18 more at the stop.
  ASSERT_EQ(sent.size(), 38u);
  EXPECT_EQ(sent[0], (Bytes{0xB0, 0x79, 0x00}));
  EXPECT_EQ(sent[16], (Bytes{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));
  EXPECT_EQ(sent[17], (Bytes{0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}));
  EXPECT_EQ(sent[18], (Bytes{0x90, 0x3C, 0x64}));
  EXPECT_EQ(sent[19], (Bytes{0x90, 0x3C, 0x00}));
  EXPECT_EQ(sent[20], (Bytes{0xB0, 0x79, 0x00})) << "the last reset starts";
  EXPECT_EQ(sent[37], (Bytes{0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}));
  EXPECT_EQ(log.opens, 1u);
  EXPECT_EQ(log.closes, 1u);
  EXPECT_EQ(log.resets, 2u) << "the host API's reset after opening and before closing";
}

TEST(MidiOutputThread, AResetNoticeDropsAHalfMessageAndResendsTheResetMessages) {
  FakePort::Log log;
  MidiOutput out(std::make_unique<FakePort>(&log, true, true), MIDI_MODULE_GM);
  out.start();
  ASSERT_TRUE(wait_for(log, 17));
  // Leaves a note waiting for its last byte when the reset notice arrives.
  send_bytes(out, {0x90, 0x3C});
  MidiOutput::receive(&out, 0, 0, 0.0);
  ASSERT_TRUE(wait_for(log, 34));
  // If the half note had survived the notice, 64 would complete it. Instead it waits as a first
  // data byte until the status C0 discards it, and only C0 05 goes out.
  send_bytes(out, {0x64, 0xC0, 0x05});
  ASSERT_TRUE(wait_for(log, 35));
  out.stop();
  std::lock_guard<std::mutex> hold(log.lock);
  EXPECT_EQ(log.sent[17], (Bytes{0xB0, 0x79, 0x00})) << "the notice's reset, with no half note before it";
  EXPECT_EQ(log.sent[33], (Bytes{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));
  EXPECT_EQ(log.sent[34], (Bytes{0xC0, 0x05})) << "the stray 64 started nothing that ends";
}

TEST(MidiOutputThread, APortThatDoesNotOpenTakesNothing) {
  FakePort::Log log;
  MidiOutput out(std::make_unique<FakePort>(&log, true, false), MIDI_MODULE_GS);
  out.start();
  {
    std::unique_lock<std::mutex> hold(log.lock);
    // Waits for the attempt to open, so the stop below cannot come before it.
    ASSERT_TRUE(log.changed.wait_for(hold, std::chrono::seconds(20), [&] { return log.opens == 1; }));
  }
  out.stop();
  EXPECT_TRUE(out.open_failed());
  send_bytes(out, {0x90, 0x3C, 0x64});
  EXPECT_TRUE(log.sent.empty());
  // A port that failed to open must not be closed either.
  EXPECT_EQ(log.closes, 0u);
}

// Without a thread everything happens inside the calling function, so the log can be read directly
// and each count is exact.
TEST(MidiOutputDirect, APortWithoutThreadGetsEachMessageAsItsLastByteArrives) {
  FakePort::Log log;
  MidiOutput out(std::make_unique<FakePort>(&log, false, true), MIDI_MODULE_GS);
  out.start();
  ASSERT_EQ(log.sent.size(), 17u) << "reset at once, no pause";
  send_bytes(out, {0x90, 0x3C});
  EXPECT_EQ(log.sent.size(), 17u);
  send_bytes(out, {0x64});
  ASSERT_EQ(log.sent.size(), 18u);
  EXPECT_EQ(log.sent.back(), (Bytes{0x90, 0x3C, 0x64}));
  out.set_module_type(MIDI_MODULE_GM);
  out.request_reset();
  // 17 at the start, one note and 17 for the requested reset; changing the type must not send a
  // reset of its own.
  EXPECT_EQ(log.sent.size(), 35u);
  EXPECT_EQ(log.sent.back(), (Bytes{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7})) << "the new module type";
  out.stop();
  // Stopping sends the reset messages once more, which brings 35 to 52.
  EXPECT_EQ(log.sent.size(), 52u);
  EXPECT_EQ(log.closes, 1u);
}

}  // namespace
