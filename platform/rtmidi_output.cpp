/*
 * Sends MIDI bytes to one numbered output port through RtMidi. rtmidi_port checks the number and
 * builds the object without connecting; open() then creates the client and opens the port, and
 * while there is no client send() drops its bytes. RtMidiError is caught here, so callers see
 * null, false, an empty list or a dropped message instead of an exception.
 */
#include "rtmidi_output.h"

#include <rtmidi/RtMidi.h>

namespace {

constexpr const char* CLIENT_NAME = "Pelkora";
#ifdef __linux__
constexpr RtMidi::Api API = RtMidi::LINUX_ALSA;
#else
constexpr RtMidi::Api API = RtMidi::UNSPECIFIED;
#endif

std::unique_ptr<RtMidiOut> make_client() {
  try {
    return std::make_unique<RtMidiOut>(API, CLIENT_NAME);
  } catch (const RtMidiError&) {
    return nullptr;
  }
}

class RtMidiPort final : public MidiPort {
 public:
  explicit RtMidiPort(u32 number) : number_(number) {}
  ~RtMidiPort() override { close(); }

  bool threaded() const override { return true; }

  bool open() override {
    out_ = make_client();
    if (!out_) return false;
    try {
      out_->openPort(number_, "MIDI OUT");
    } catch (const RtMidiError&) {
      out_.reset();
      return false;
    }
    return out_->isPortOpen();
  }

  void send(const u8* bytes, u32 size) override {
    if (!out_) return;
    try {
      out_->sendMessage(bytes, size);
    } catch (const RtMidiError&) {
      // A device that went away mid-run: the rest is dropped as for a port that did not open.
    }
  }

  // ALSA has no device reset of its own: every note and sound off on every channel.
  void reset() override {
    for (u8 ch = 0; ch < 16; ++ch) {
      // The channel fills the low four bits of the status byte: ch 9 gives 0xB9.
      const u8 sound_off[] = {u8(0xB0 | ch), 120, 0};
      const u8 notes_off[] = {u8(0xB0 | ch), 123, 0};
      send(sound_off, 3);
      send(notes_off, 3);
    }
  }

  void close() override {
    if (out_) out_->closePort();
    out_.reset();
  }

 private:
  u32 number_;
  std::unique_ptr<RtMidiOut> out_;
};

}  // namespace

std::vector<std::string> rtmidi_device_names() {
  std::vector<std::string> names;
  auto client = make_client();
  if (!client) return names;
  try {
    const unsigned count = client->getPortCount();
    for (unsigned i = 0; i < count; ++i) names.push_back(client->getPortName(i));
  } catch (const RtMidiError&) {
    names.clear();
  }
  return names;
}

std::unique_ptr<MidiPort> rtmidi_port(i32 id) {
  // The ports are counted afresh on each call: with two present, id 1 passes and id 2 gives null.
  // A negative id must be refused before the cast, which would turn it into a huge number.
  if (id < 0 || size_t(id) >= rtmidi_device_names().size()) return nullptr;
  return std::make_unique<RtMidiPort>(u32(id));
}
