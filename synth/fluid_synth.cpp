/*
 * Turns MIDI messages into FluidSynth calls and adds the sound it renders to the machine's mixer.
 * open() builds settings, synthesiser and buffers and joins the mixer last, handing it render()
 * with the port itself as user pointer. From then on send() changes the synthesiser's state and
 * render() draws the sound from it. close() takes all this down in reverse order, and also serves
 * the destructor and a failed open().
 */
#include "fluid_synth.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/mixer.h"

namespace {

// FluidSynth's full scale to the mixer's channel level, as loud as the FM voices at their gain.
constexpr f32 LEVEL = 32767.0f;
constexpr f64 SYNTH_GAIN = 1.0;

class FluidSynthPort final : public MidiPort {
 public:
  FluidSynthPort(SoundMixer* mixer, std::string soundfont)
      : mixer_(mixer), soundfont_(soundfont.empty() ? DEFAULT_SOUNDFONT : std::move(soundfont)) {}
  ~FluidSynthPort() override { close(); }

  bool threaded() const override { return false; }

  bool open() override {
    if (synth_) return true;
    // Failures are told by open() and named by the caller.
    for (int level : {FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) fluid_set_log_function(level, nullptr, nullptr);
    settings_ = new_fluid_settings();
    if (!settings_) return false;
    fluid_settings_setnum(settings_, "synth.sample-rate", f64(mixer_->rate));
    fluid_settings_setnum(settings_, "synth.gain", SYNTH_GAIN);
    // In this mode controller 0 alone picks the bank and controller 32 is ignored.
    fluid_settings_setstr(settings_, "synth.midi-bank-select", "gs");
    synth_ = new_fluid_synth(settings_);
    if (!synth_ || fluid_synth_sfload(synth_, soundfont_.c_str(), 1) == FLUID_FAILED) {
      close();
      return false;
    }
    // Sized before joining, since render() writes up to MIXER_RING frames into them.
    left_.assign(MIXER_RING, 0.0f);
    right_.assign(MIXER_RING, 0.0f);
    if (!mixer_add_channel(mixer_, render, this)) {
      close();
      return false;
    }
    joined_ = true;
    return true;
  }

  void send(const u8* m, u32 size) override {
    if (!synth_ || size == 0) return;
    if (m[0] == 0xF0) {
      exclusive(m, size);
      return;
    }
    const int ch = m[0] & 0x0F;
    // A data byte missing from a short message counts as 0, so nothing is read past its end.
    const int d1 = size > 1 ? m[1] : 0;
    const int d2 = size > 2 ? m[2] : 0;
    switch (m[0] & 0xF0) {
      case 0x80: fluid_synth_noteoff(synth_, ch, d1); break;
      case 0x90: fluid_synth_noteon(synth_, ch, d1, d2); break;
      case 0xA0: fluid_synth_key_pressure(synth_, ch, d1, d2); break;
      case 0xB0: fluid_synth_cc(synth_, ch, d1, d2); break;
      case 0xC0: fluid_synth_program_change(synth_, ch, d1); break;
      case 0xD0: fluid_synth_channel_pressure(synth_, ch, d1); break;
      // 14 bits, low seven first: d1 = 0x00 and d2 = 0x40 give 0x2000, the centre.
      case 0xE0: fluid_synth_pitch_bend(synth_, ch, d1 | d2 << 7); break;
      default: break;
    }
  }

  void reset() override {
    if (synth_) fluid_synth_all_sounds_off(synth_, -1);
  }

  void close() override {
    // The channel goes first because render() uses the synthesiser, and the settings last because
    // the synthesiser refers to them. The cleared members make a second call harmless.
    if (joined_) mixer_remove_channel(mixer_, this);
    joined_ = false;
    if (synth_) delete_fluid_synth(synth_);
    synth_ = nullptr;
    if (settings_) delete_fluid_settings(settings_);
    settings_ = nullptr;
  }

 private:
  // GM System On, the GS reset and XG System On all bring the synthesiser back to its power-on
  // state; anything else (tuning, GS parts) goes to FluidSynth's own handling.
  void exclusive(const u8* m, u32 size) {
    static constexpr u8 GM_ON[] = {0x7E, 0x7F, 0x09, 0x01};
    // The last byte is the Roland checksum: 0x40 + 0x00 + 0x7F + 0x00 = 0xBF, and 0x41 brings the
    // low seven bits to 0.
    static constexpr u8 GS_RESET[] = {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41};
    static constexpr u8 XG_ON[] = {0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00};
    // The size test comes first, or size - 2 would wrap. F0 7E 7F 09 01 F7 has size 6 and leaves a
    // body of 4 bytes, which matches GM_ON.
    if (size < 2 || m[size - 1] != 0xF7) return;
    const u8* body = m + 1;
    const u32 length = size - 2;
    auto is = [&](const auto& pattern) {
      return length == sizeof pattern && std::equal(std::begin(pattern), std::end(pattern), body);
    };
    if (is(GM_ON) || is(GS_RESET) || is(XG_ON)) {
      fluid_synth_system_reset(synth_);
      return;
    }
    fluid_synth_sysex(synth_, reinterpret_cast<const char*>(body), int(length), nullptr, nullptr, nullptr, 0);
  }

  static void render(void* user, StereoFrame32* out, i32 frames) {
    auto* self = static_cast<FluidSynthPort*>(user);
    const i32 n = std::min(frames, i32(MIXER_RING));
    fluid_synth_write_float(self->synth_, n, self->left_.data(), 0, 1, self->right_.data(), 0, 1);
    for (i32 i = 0; i < n; ++i) {
      // Added, not stored, to keep what is already in the frame.
      out[i].left += i32(std::lrint(self->left_[size_t(i)] * LEVEL));
      out[i].right += i32(std::lrint(self->right_[size_t(i)] * LEVEL));
    }
  }

  SoundMixer* mixer_;
  std::string soundfont_;
  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  // Set only once the mixer has accepted the channel, so close() never removes one that was not
  // added.
  bool joined_ = false;
  std::vector<f32> left_, right_;
};

}  // namespace

std::unique_ptr<MidiPort> fluid_synth_port(SoundMixer* mixer, const std::string& soundfont) {
  return std::make_unique<FluidSynthPort>(mixer, soundfont);
}
