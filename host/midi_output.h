#pragma once
// The MIDI output: the bytes the emulated board transmits, parsed into messages and played on a
// MIDI port (a host device through its own output thread, or the built-in synthesiser on the
// emulation thread, in step with the sound), with the module's reset messages at start, on
// request and at the end.

#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "core/types.h"

struct Machine;
struct Settings;

// Where parsed messages go. Every call but the constructor's comes from one thread at a time: the
// output thread when threaded(), else the emulation thread.
class MidiPort {
 public:
  virtual ~MidiPort() = default;
  // Whether sending may block, so that the port needs the output thread.
  virtual bool threaded() const = 0;
  virtual bool open() = 0;
  // One whole message: a channel message of 1-3 bytes or a system exclusive from F0 to F7.
  virtual void send(const u8* bytes, u32 size) = 0;
  // Silences the device at once (the host API's own reset, not a message of the module's).
  virtual void reset() = 0;
  virtual void close() = 0;
};

constexpr u32 MIDI_MESSAGE_MAX = 512;

// The emulated byte stream to messages: running status, real-time bytes dropped wherever they
// come, system-common messages dropped, system exclusive collected whole.
class MidiParser {
 public:
  void reset();
  // Takes one byte; returns the size of the message it completed, now in message(), else 0.
  u32 feed(u8 byte);
  const u8* message() const { return msg_.data(); }

 private:
  enum State : u8 {
    IDLE,
    TWO_BYTES,
    THREE_BYTES,
    EXCLUSIVE,
    QUARTER_FRAME,
    TUNE_REQUEST,
    SONG_SELECT,
    SONG_POSITION,
    // A system exclusive too long to hold, or what follows a quarter frame of 7E or 7F: its bytes
    // are dropped up to the next status byte.
    DISCARD,
  };
  State state_ = IDLE;
  u8 running_status_ = 0x80;
  u32 length_ = 0;
  std::array<u8, MIDI_MESSAGE_MAX> msg_{};
};

enum class MidiStepKind : u8 { message, pause };

struct MidiResetStep {
  MidiStepKind kind;
  std::span<const u8> bytes;
};

constexpr u32 MIDI_MODULE_GM = 0, MIDI_MODULE_GS = 1, MIDI_MODULE_LA = 2, MIDI_MODULE_XG = 3;
constexpr u32 MIDI_PAUSE_MS = 50;

// The reset messages for a module type, in the order they are sent; other types send GM's.
std::span<const MidiResetStep> midi_reset_steps(u32 module_type);

// Which output the settings choose.
struct MidiChoice {
  bool synth = false;
  i32 device = -1;  // -1: none
  std::string soundfont;
  bool operator==(const MidiChoice&) const = default;
};

MidiChoice midi_choice(const Settings& settings);

class MidiOutput {
 public:
  MidiOutput(std::unique_ptr<MidiPort> port, u32 module_type);
  ~MidiOutput();
  MidiOutput(const MidiOutput&) = delete;
  MidiOutput& operator=(const MidiOutput&) = delete;

  // Opens the port (on the output thread when it has one) and sends the reset messages.
  void start();
  // Sends the reset messages one last time and closes the port.
  void stop();
  // The board's output callback (core MidiOut): kind 1 a byte, kind 0 a reset notice.
  static void receive(void* output, u32 kind, u8 byte, f64 time);
  // The menu's reset asks the device for its reset messages too.
  void request_reset();
  // Takes effect at the next reset.
  void set_module_type(u32 module_type);
  bool open_failed() const { return open_failed_.load(); }
  // What it was started for.
  MidiChoice choice;

  static constexpr u32 RING_SIZE = 512;

 private:
  struct Entry {
    MidiStepKind kind;
    u32 size;
    std::array<u8, MIDI_MESSAGE_MAX> bytes;
  };
  static constexpr u32 QUEUE_SIZE = 256;

  void run_thread();
  void take_byte(u8 byte);
  void clear_parser();
  void queue_reset();
  bool queue(MidiStepKind kind, const u8* bytes, u32 size);
  void parse_ring();
  void send_queue();
  void send_reset_now();

  std::unique_ptr<MidiPort> port_;
  std::atomic<u32> module_type_;
  std::atomic<bool> open_failed_{false};
  bool started_ = false;
  std::thread thread_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool quit_ = false;
  bool reset_request_ = false;
  std::array<u8, RING_SIZE> ring_{};
  u32 ring_read_ = 0, ring_write_ = 0;
  MidiParser parser_;
  // Filled under lock_, emptied outside it by the thread that sends.
  std::unique_ptr<std::array<Entry, QUEUE_SIZE>> queue_ = std::make_unique<std::array<Entry, QUEUE_SIZE>>();
  u32 queue_read_ = 0, queue_write_ = 0;
};

// What the platform offers as MIDI outputs.
class MidiPorts {
 public:
  virtual ~MidiPorts() = default;
  // The host device `id` (0 upwards); null when there is no such device.
  virtual std::unique_ptr<MidiPort> device(i32 id) = 0;
  // The built-in synthesiser with this SoundFont (empty: the standard one), sounding through the
  // machine's mixer; null when it cannot be made.
  virtual std::unique_ptr<MidiPort> synth(Machine* machine, const std::string& soundfont) = 0;
};

// The output the settings choose (MIDI_SYNTH, else MIDI_DEVICE_ID), started and connected to the
// machine's board; null, with the board absent, when they choose none.
std::unique_ptr<MidiOutput> midi_start(Machine* machine, const Settings& settings, MidiPorts& ports);
// Takes the board off the bus and ends the output.
void midi_stop(Machine* machine, std::unique_ptr<MidiOutput>& output);
// Settings applied: the same output only takes the module type (for its next reset); another one
// stops this one and starts that.
void midi_apply_settings(Machine* machine, const Settings& settings, MidiPorts& ports,
                         std::unique_ptr<MidiOutput>& output);
