/*
 * Turns the bytes the emulated board sends into whole MIDI messages and passes them to a port.
 * With a threaded port, receive only stores bytes in a ring under lock_; the output thread parses
 * them into a queue and sends that with the lock released. With other ports, parsing and sending
 * happen inside the call to receive. Both ways send the same table of reset messages at start, on
 * request and at stop. The midi_ functions at the end tie an output's life to the settings and to
 * the machine's callback.
 */
#include "midi_output.h"

#include <chrono>
#include <cstring>

#include "core/machine.h"
#include "settings.h"

// ---- Parser ----

void MidiParser::reset() {
  state_ = IDLE;
  running_status_ = 0x80;
  length_ = 0;
}

u32 MidiParser::feed(u8 b) {
  switch (b) {
    // These return before any state is touched, so one may fall in the middle of a message without
    // breaking it.
    case 0xF8:
    case 0xFA:
    case 0xFB:
    case 0xFC:
    case 0xFE:
    case 0xFF: return 0;
    default: break;
  }
  if (b & 0x80) {
    // Without this case F7 would reach the default below, and the data after it would go on being
    // dropped.
    if (state_ == DISCARD && b == 0xF7) {
      state_ = IDLE;
      return 0;
    }
    // The F7 that ends an exclusive skips the choice of a new state and is stored as its last
    // byte. Another status byte from the table below abandons an unfinished message.
    if (!(state_ == EXCLUSIVE && b == 0xF7)) {
      const u8 high = b & 0xF0;
      State next;
      if (high == 0xC0 || high == 0xD0) {
        next = TWO_BYTES;
      } else if (high < 0xF0) {
        // Only statuses of three-byte messages are kept here, so the IDLE branch below can go
        // straight to THREE_BYTES.
        running_status_ = b;
        next = THREE_BYTES;
      } else {
        switch (b) {
          case 0xF0: next = EXCLUSIVE; break;
          case 0xF1: next = QUARTER_FRAME; break;
          case 0xF2: next = SONG_POSITION; break;
          case 0xF3: next = SONG_SELECT; break;
          case 0xF6: next = TUNE_REQUEST; break;
          default: return 0;  // F4, F5, a stray F7, F9, FD
        }
      }
      state_ = next;
      length_ = 0;
    }
  } else if (state_ == DISCARD) {
    return 0;
  } else if (state_ == IDLE) {
    // Running status: after 90 3C 40, the bytes 3E 40 alone give 90 3E 40, again a message of size
    // 3.
    msg_[0] = running_status_;
    length_ = 1;
    state_ = THREE_BYTES;
  }
  // length_ is below MIDI_MESSAGE_MAX here: a full exclusive moves to DISCARD, and the other
  // states end by three bytes.
  msg_[length_++] = b;
  switch (state_) {
    case TWO_BYTES:
      if (length_ < 2) return 0;
      state_ = IDLE;
      return 2;
    case THREE_BYTES:
      if (length_ < 3) return 0;
      state_ = IDLE;
      return 3;
    case EXCLUSIVE:
      // Tested before the length, so an exclusive of exactly MIDI_MESSAGE_MAX bytes, F7 included,
      // still goes out.
      if (b == 0xF7) {
        state_ = IDLE;
        return length_;
      }
      // Too long to hold: the rest is not notes, so it is dropped to the next status byte.
      if (length_ == MIDI_MESSAGE_MAX) state_ = DISCARD;
      return 0;
    case QUARTER_FRAME:
      // What follows a quarter frame of 7E or 7F is swallowed up to the next status byte; taken as
      // an exclusive it would reach the port as one beginning with F1.
      if (length_ == 2) state_ = (b == 0x7E || b == 0x7F) ? DISCARD : IDLE;
      return 0;
    case TUNE_REQUEST: state_ = IDLE; return 0;
    // Returning 0 keeps these messages from the port; their data bytes are still counted, or they
    // would be taken for running-status data.
    case SONG_SELECT:
      if (length_ == 2) state_ = IDLE;
      return 0;
    case SONG_POSITION:
      if (length_ == 3) state_ = IDLE;
      return 0;
    case IDLE:
    case DISCARD: return 0;
  }
  return 0;
}

// ---- Reset messages ----

namespace {

// Three bytes per channel, the third left 0 by the initialiser: channel index 2 has B2 79 00 at
// offsets 6 to 8.
constexpr std::array<u8, 48> CONTROLLER_RESETS = [] {
  std::array<u8, 48> bytes{};
  for (u32 ch = 0; ch < 16; ++ch) {
    bytes[3 * ch] = u8(0xB0 + ch);
    bytes[3 * ch + 1] = 0x79;
  }
  return bytes;
}();
constexpr u8 GM_SYSTEM_ON[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
constexpr u8 GS_RESET[] = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
constexpr u8 LA_RESET[] = {0xFE, 0xFE, 0xFE};
constexpr u8 XG_SYSTEM_ON[] = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};

constexpr MidiResetStep message(std::span<const u8> bytes) { return {MidiStepKind::message, bytes}; }
constexpr MidiResetStep PAUSE = {MidiStepKind::pause, {}};

// Puts the 16 controller resets before the module's own steps and a pause after them: 18 steps for
// one module message, 20 for XG.
template <size_t N>
constexpr std::array<MidiResetStep, 16 + N + 1> with_controller_resets(std::array<MidiResetStep, N> module) {
  std::array<MidiResetStep, 16 + N + 1> steps{};
  for (u32 ch = 0; ch < 16; ++ch) steps[ch] = message(std::span(CONTROLLER_RESETS).subspan(3 * ch, 3));
  for (size_t i = 0; i < N; ++i) steps[16 + i] = module[i];
  steps[16 + N] = PAUSE;
  return steps;
}

constexpr auto GM_STEPS = with_controller_resets(std::array{message(GM_SYSTEM_ON)});
constexpr auto GS_STEPS = with_controller_resets(std::array{message(GS_RESET)});
constexpr auto LA_STEPS = with_controller_resets(std::array{message(LA_RESET)});
constexpr auto XG_STEPS = with_controller_resets(std::array{message(GM_SYSTEM_ON), PAUSE, message(XG_SYSTEM_ON)});

}  // namespace

// The spans point into constants of static lifetime, so they stay valid after the call.
std::span<const MidiResetStep> midi_reset_steps(u32 module_type) {
  switch (module_type) {
    case MIDI_MODULE_GS: return GS_STEPS;
    case MIDI_MODULE_LA: return LA_STEPS;
    case MIDI_MODULE_XG: return XG_STEPS;
    default: return GM_STEPS;
  }
}

// ---- Output ----

namespace {

// Room kept in the queue for one set of reset messages.
constexpr u32 RESET_ROOM = 24;

}  // namespace

MidiOutput::MidiOutput(std::unique_ptr<MidiPort> port, u32 module_type)
    : port_(std::move(port)), module_type_(module_type) {}

MidiOutput::~MidiOutput() { stop(); }

void MidiOutput::start() {
  if (started_) return;
  started_ = true;
  open_failed_ = false;
  quit_ = false;
  reset_request_ = false;
  // No lock is needed for these, as the output thread does not exist yet.
  ring_read_ = ring_write_ = 0;
  queue_read_ = queue_write_ = 0;
  parser_.reset();
  // The thread opens the port later, so open_failed() may still be false when start returns.
  if (port_ && port_->threaded()) {
    thread_ = std::thread([this] { run_thread(); });
    return;
  }
  // A missing port counts as a failed open; receive and stop test open_failed_ before they use
  // port_ on this path.
  if (!port_ || !port_->open()) {
    open_failed_ = true;
    return;
  }
  port_->reset();
  send_reset_now();
}

// A second call does nothing, so the destructor may follow an explicit stop. With a thread, the
// last reset messages and the closing are left to it, and join waits for them.
void MidiOutput::stop() {
  if (!started_) return;
  started_ = false;
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      quit_ = true;
    }
    wake_.notify_one();
    thread_.join();
    return;
  }
  if (open_failed_) return;
  send_reset_now();
  port_->reset();
  port_->close();
}

void MidiOutput::receive(void* user, u32 kind, u8 byte, f64) {
  auto* self = static_cast<MidiOutput*>(user);
  if (!self->started_ || self->open_failed_) return;
  if (!self->thread_.joinable()) {
    if (kind == 1) {
      self->take_byte(byte);
    } else {
      self->port_->reset();
      self->send_reset_now();
    }
    return;
  }
  {
    std::lock_guard<std::mutex> hold(self->lock_);
    if (kind == 1) {
      const u32 next = (self->ring_write_ + 1) % RING_SIZE;
      // A full ring drops the new byte. One slot stays empty to tell full from empty, so it holds
      // 511 bytes.
      if (next == self->ring_read_) return;
      self->ring_[self->ring_write_] = byte;
      self->ring_write_ = next;
    } else {
      self->reset_request_ = true;
    }
  }
  self->wake_.notify_one();
}

void MidiOutput::request_reset() { receive(this, 0, 0, 0.0); }

void MidiOutput::set_module_type(u32 module_type) { module_type_ = module_type; }

void MidiOutput::take_byte(u8 byte) {
  if (const u32 size = parser_.feed(byte)) port_->send(parser_.message(), size);
}

// Skips the pause steps, since a sleep here would hold up the calling thread. The parser is
// cleared so that later bytes cannot complete a message begun before the reset.
void MidiOutput::send_reset_now() {
  parser_.reset();
  for (const MidiResetStep& step : midi_reset_steps(module_type_))
    if (step.kind == MidiStepKind::message) port_->send(step.bytes.data(), u32(step.bytes.size()));
}

// Drops the half-built message and the unparsed bytes together; the caller holds lock_.
void MidiOutput::clear_parser() {
  parser_.reset();
  ring_read_ = ring_write_ = 0;
}

bool MidiOutput::queue(MidiStepKind kind, const u8* bytes, u32 size) {
  const u32 next = (queue_write_ + 1) % QUEUE_SIZE;
  if (next == queue_read_) return false;
  Entry& e = (*queue_)[queue_write_];
  e.kind = kind;
  e.size = size;
  // Pause steps have no bytes and a null pointer, which memcpy must not be given.
  if (size) std::memcpy(e.bytes.data(), bytes, size);
  queue_write_ = next;
  return true;
}

// The result of queue can be ignored: the longest sequence has 20 steps, and parse_ring leaves at
// least RESET_ROOM entries free.
void MidiOutput::queue_reset() {
  for (const MidiResetStep& step : midi_reset_steps(module_type_))
    queue(step.kind, step.bytes.data(), u32(step.bytes.size()));
}

void MidiOutput::parse_ring() {
  // Free entries, less the one kept empty: read 10 and write 5 give 260 % 256 = 4. When room runs
  // short, bytes wait in the ring for the next turn.
  auto room = [this] { return (queue_read_ + QUEUE_SIZE - queue_write_ - 1) % QUEUE_SIZE; };
  while (ring_read_ != ring_write_ && room() > RESET_ROOM) {
    const u8 byte = ring_[ring_read_];
    ring_read_ = (ring_read_ + 1) % RING_SIZE;
    if (const u32 size = parser_.feed(byte)) queue(MidiStepKind::message, parser_.message(), size);
  }
}

// Runs without lock_, so a blocking send or a pause does not hold up receive. Once the thread
// runs, it alone moves the queue indices.
void MidiOutput::send_queue() {
  while (queue_read_ != queue_write_) {
    const Entry& e = (*queue_)[queue_read_];
    if (e.kind == MidiStepKind::pause) std::this_thread::sleep_for(std::chrono::milliseconds(MIDI_PAUSE_MS));
    else port_->send(e.bytes.data(), e.size);
    queue_read_ = (queue_read_ + 1) % QUEUE_SIZE;
  }
}

void MidiOutput::run_thread() {
  if (!port_->open()) {
    open_failed_ = true;
    return;
  }
  port_->reset();
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Bytes that came while the port was opening are dropped, so the reset messages go first.
    clear_parser();
    queue_reset();
  }
  bool quitting = false;
  for (;;) {
    bool reset = false;
    {
      std::unique_lock<std::mutex> hold(lock_);
      // Waits only when there is nothing to do, and for 1 ms at most; a wake without cause just
      // runs an empty turn.
      if (queue_read_ == queue_write_ && ring_read_ == ring_write_ && !reset_request_ && !quit_)
        wake_.wait_for(hold, std::chrono::milliseconds(1));
      // The closing reset messages are queued once. From then on the ring is no longer parsed, and
      // the loop ends on a turn that finds the queue already empty.
      if (quit_ && !quitting) {
        quitting = true;
        queue_reset();
      }
      if (reset_request_) {
        clear_parser();
        // Unsent messages are dropped too. The port is reset after the lock is released but before
        // send_queue sends the new messages.
        queue_read_ = queue_write_ = 0;
        queue_reset();
        reset_request_ = false;
        reset = true;
      }
      if (!quitting) parse_ring();
    }
    if (reset) port_->reset();
    const bool idle = queue_read_ == queue_write_;
    send_queue();
    if (quitting && idle) break;
  }
  port_->reset();
  port_->close();
}

// ---- Settings ----

MidiChoice midi_choice(const Settings& settings) {
  // Fields the chosen output does not use keep their defaults, so changing them does not make the
  // choice differ and restart the output.
  if (settings.midi_synth) return {true, -1, settings.midi_soundfont};
  return {false, settings.midi_device_id < 0 ? -1 : settings.midi_device_id, {}};
}

std::unique_ptr<MidiOutput> midi_start(Machine* machine, const Settings& settings, MidiPorts& ports) {
  const MidiChoice choice = midi_choice(settings);
  std::unique_ptr<MidiPort> port;
  if (choice.synth) port = ports.synth(machine, choice.soundfont);
  else if (choice.device >= 0) port = ports.device(choice.device);
  else return nullptr;
  auto output = std::make_unique<MidiOutput>(std::move(port), u32(settings.midi_module_type));
  output->choice = choice;
  output->start();
  // Connected only once started, as receive ignores bytes before that. The machine gets a raw
  // pointer, so the output must be disconnected before it is destroyed.
  machine_set_midi_output(machine, MidiOutput::receive, output.get());
  return output;
}

void midi_stop(Machine* machine, std::unique_ptr<MidiOutput>& output) {
  // Disconnected first, so the machine is not left with a pointer to a destroyed output.
  if (machine) machine_set_midi_output(machine, nullptr, nullptr);
  if (output) output->stop();
  output.reset();
}

void midi_apply_settings(Machine* machine, const Settings& settings, MidiPorts& ports,
                         std::unique_ptr<MidiOutput>& output) {
  // No output compares as the default choice, which equals settings that choose none, so nothing
  // is started.
  const MidiChoice now = output ? output->choice : MidiChoice{};
  if (midi_choice(settings) == now) {
    if (output) output->set_module_type(u32(settings.midi_module_type));
    return;
  }
  midi_stop(machine, output);
  output = midi_start(machine, settings, ports);
}
