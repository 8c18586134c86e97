/*
 * Decodes ADPCM bytes into a ring queue of samples and resamples that queue into the mixer's
 * stereo buffer. While the voice runs, a scheduler event asks for a byte through `request`; bytes
 * arrive in adpcm_write, which queues two samples each, and adpcm_mix takes them out. Both sides
 * share the queue and decoder state, so register writes, setters and the tick call
 * sched_sync_stream before they change anything the stream still has to render with old values.
 */
#include "adpcm.h"

#include <algorithm>
#include <cmath>

#include "mixer.h"
#include "scheduler.h"
#include "state.h"

namespace {

// Must equal the length of AdpcmDevice::queue. Equal indices mean empty, so one slot stays free
// and at most 511 samples wait.
constexpr u32 QUEUE = 512;
constexpr u32 STOPPED = 0x80;
// Set while playing, clear while recording.
constexpr u32 PLAYBACK = 0x40;
// The machine has no microphone: the encoder takes silence and answers the smallest step up and
// then down, nibbles 0 and 8.
constexpr u8 SILENCE_CODE = 0x80;
constexpr u32 DIVIDERS[4] = {1024, 768, 512, 512};
constexpr i32 INDEX_SHIFT[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

struct DecodeTable {
  i32 delta[49][16];

  DecodeTable() {
    for (int i = 0; i < 49; ++i) {
      // Each step is a tenth larger than the last, from 16 at index 0 to 1552 at index 48. At
      // index 0, nibble 7 gives 2 + 4 + 8 + 16 = 30 and nibble 15 gives -30.
      const i32 s = i32(std::floor(16.0 * std::pow(1.1, i)));
      for (int n = 0; n < 16; ++n) {
        i32 m = s / 8;
        if (n & 1) m += s / 4;
        if (n & 2) m += s / 2;
        if (n & 4) m += s;
        delta[i][n] = (n & 8) ? -m : m;
      }
    }
  }
};

const DecodeTable& decode_table() {
  static const DecodeTable t;
  return t;
}

int no_request(void*) { return 0; }

bool queue_full(const AdpcmDevice* d) { return (d->queue_write + 1) % QUEUE == d->queue_read; }

void decode(AdpcmDevice* d, u32 nibble) {
  // The old value decays by 250/256 before the delta is added, so errors fade out. From 1000 with
  // a delta of 30: (250000 + 7680) >> 8 = 1006.
  d->predictor = (d->predictor * 250 + decode_table().delta[d->step_index][nibble] * 256) >> 8;
  d->predictor = std::clamp(d->predictor, -2048, 2047);
  d->step_index = std::clamp(d->step_index + INDEX_SHIFT[nibble & 7], 0, 48);
  // A full queue drops the sample only after the predictor and step index have moved on, so later
  // nibbles still decode correctly.
  if (queue_full(d)) return;
  d->queue[d->queue_write] = i16(d->predictor);
  d->queue_write = (d->queue_write + 1) % QUEUE;
}

void update_rate(AdpcmDevice* d) {
  const f32 divider = f32(DIVIDERS[d->divider_index]);
  d->step = f32(d->clock) / (divider * f32(d->rate));
  d->byte_rate = f32(d->clock) / divider * 0.5f;
}

void arm_tick(AdpcmDevice* d) {
  sched_set_event(d->sched, d->tick, d->byte_rate != 0.0f ? 1.0 / f64(d->byte_rate) : SCHED_NEVER);
}

// Playing or recording: the voice runs and asks for a byte at each tick.
bool playing(const AdpcmDevice* d) { return !(d->status & STOPPED); }
bool recording(const AdpcmDevice* d) { return playing(d) && !(d->status & PLAYBACK); }

void rate_changed(AdpcmDevice* d) {
  update_rate(d);
  if (playing(d)) arm_tick(d);
}

// Bit 0 stops and outranks the others; bit 1 plays and outranks bit 2, which records. A start
// while already running is ignored, so it cannot reset the decoder in mid-stream.
void command(AdpcmDevice* d, u8 c) {
  if (c & 1) {
    d->status |= STOPPED | PLAYBACK;
    sched_set_event(d->sched, d->tick, SCHED_NEVER);
  } else if ((c & 6) && !playing(d)) {
    d->status = (c & 2) ? (d->status & ~STOPPED) | PLAYBACK : d->status & ~(STOPPED | PLAYBACK);
    d->predictor = 0;
    d->step_index = 0;
    d->current = 0;
    d->queue_write = 0;
    d->queue_read = 0;
    arm_tick(d);
  }
}

}  // namespace

AdpcmDevice* adpcm_create(Scheduler* sched, SoundMixer* mixer, f32 volume) {
  decode_table();
  auto* dev = zalloc<AdpcmDevice>();
  if (!dev) return nullptr;
  dev->sched = sched;
  dev->volume = volume;
  dev->clock = 8000000;
  dev->rate = mixer ? mixer->rate : 44100;
  dev->request = no_request;
  // Checked before the event is inserted, so that failure has only the device to free.
  if (mixer && mixer->channel_count >= MIXER_CHANNELS) {
    zfree(dev);
    return nullptr;
  }
  dev->tick = zalloc<SchedEvent>();
  if (!dev->tick) {
    zfree(dev);
    return nullptr;
  }
  *dev->tick = SchedEvent{adpcm_tick, dev, 0, 0, SCHED_NEVER, SCHED_NEVER, 0, nullptr, nullptr, 0,
                          fourcc("XARQ"), 0, 1};
  sched_insert(sched, dev->tick);
  // Reset disarms the tick, so the event must exist by now.
  adpcm_reset(dev);
  if (mixer) mixer_add_channel(mixer, adpcm_mix, dev);
  return dev;
}

void adpcm_destroy(AdpcmDevice* dev) { zfree(dev); }

// Keeps clock, output rate and volume. The two rates are those update_rate gives for divider index
// 0, and 0xC0 is STOPPED with PLAYBACK.
void adpcm_reset(AdpcmDevice* dev) {
  dev->divider_index = 0;
  dev->predictor = 0;
  dev->step_index = 0;
  dev->data = 0;
  dev->queue_write = 0;
  dev->queue_read = 0;
  dev->current = 0;
  dev->gain_left = dev->gain_right = 1.0f;
  dev->status = 0xC0;
  dev->spare = 2;
  dev->step = f32(dev->clock) / (f32(dev->rate) * 1024.0f);
  dev->byte_rate = f32(dev->clock) * (1.0f / 1024.0f) * 0.5f;
  sched_set_event(dev->sched, dev->tick, SCHED_NEVER);
}

// Only odd addresses answer; address bit 1 chooses between status (clear) and data (set).
u8 adpcm_read(void* dev, u32 address) {
  auto* d = static_cast<AdpcmDevice*>(dev);
  if (!(address & 1)) return 0;
  if (!(address & 2)) return u8(d->status);
  return recording(d) ? SILENCE_CODE : u8(d->data);
}

void adpcm_write(void* dev, u32 address, u8 value) {
  auto* d = static_cast<AdpcmDevice*>(dev);
  if (!(address & 1)) return;
  sched_sync_stream(d->sched);
  if (!(address & 2)) {
    command(d, value);
    return;
  }
  d->data = value;
  // The low nibble is the earlier sample.
  decode(d, value & 15);
  decode(d, value >> 4);
}

int adpcm_dma_ready(void* dev, u32) {
  auto* d = static_cast<AdpcmDevice*>(dev);
  // Room in the queue depends on what the stream has played.
  sched_sync_stream(d->sched);
  // Recording takes nothing from the queue, so it needs no room there.
  return d->asking && playing(d) && (recording(d) || !queue_full(d));
}

void adpcm_set_divider(AdpcmDevice* dev, u32 index) {
  // An unchanged index must not reach rate_changed, which would re-arm a running tick and restart
  // its period.
  if (index >= 4 || index == dev->divider_index) return;
  sched_sync_stream(dev->sched);
  dev->divider_index = index;
  rate_changed(dev);
}

void adpcm_set_clock(AdpcmDevice* dev, u32 hz) {
  if (hz == dev->clock) return;
  sched_sync_stream(dev->sched);
  dev->clock = hz;
  rate_changed(dev);
}

void adpcm_set_pan(AdpcmDevice* dev, f32 left, f32 right) {
  left = std::clamp(left, 0.0f, 1.0f);
  right = std::clamp(right, 0.0f, 1.0f);
  if (left == dev->gain_left && right == dev->gain_right) return;
  sched_sync_stream(dev->sched);
  dev->gain_left = left;
  dev->gain_right = right;
}

// An underrun hands the held byte to the data register again: the MSM6258 decodes its input latch
// every sample period whether or not it was refreshed, so the decoder state stays the chip's and
// the rest of the stream decodes right once DMA catches up. The command register would instead
// stop the voice whenever that byte is odd.
void adpcm_tick(void* dev, u32) {
  auto* d = static_cast<AdpcmDevice*>(dev);
  sched_sync_stream(d->sched);
  // Opens adpcm_dma_ready for the length of this one request.
  d->asking = 1;
  const int delivered = d->request(d->request_user);
  d->asking = 0;
  if (delivered || recording(d)) return;
  if (d->queue_write == d->queue_read) adpcm_write(d, 0xE92003, u8(d->data));
}

// Each output frame is the average of the source samples it spans, weighted by time. With phase
// 0.9 and step 0.177, the old sample counts 0.1 and the next 0.077, and the sum is divided by
// 0.177. Frames are added to the buffer, not stored, so other channels' sound survives.
void adpcm_mix(void* dev, StereoFrame32* buffer, i32 frames) {
  auto* d = static_cast<AdpcmDevice*>(dev);
  if (!playing(d) || recording(d)) return;
  // Scales 12-bit samples to 16-bit range: 2047 * 16 = 32752.
  const f32 kl = d->volume * d->gain_left * 16.0f;
  const f32 kr = d->volume * d->gain_right * 16.0f;
  f32 phase = d->phase;
  const f32 step = d->step;
  f32 current = f32(d->current);
  for (i32 i = 0; i < frames; ++i) {
    // Above zero because phase stays below 1, which keeps the division by `w` valid.
    f32 w = 1.0f - phase;
    f32 acc = current * w;
    phase += step;
    while (phase >= 1.0f) {
      phase -= 1.0f;
      // With the queue empty, the last sample is held.
      if (d->queue_read != d->queue_write) {
        current = f32(d->queue[d->queue_read]);
        d->queue_read = (d->queue_read + 1) % QUEUE;
      }
      if (phase >= 1.0f) {
        acc += current;
        w += 1.0f;
      } else {
        acc += current * phase;
        w += phase;
      }
    }
    const f32 v = acc / w;
    buffer[i].left += i32(v * kl);
    buffer[i].right += i32(v * kr);
  }
  d->phase = phase;
  d->current = i32(current);
}

void adpcm_state(AdpcmDevice* dev, StateStream* stream, bool saving) {
  // Version 1 kept the record from `clock` on as it lay in memory; `asking` is 0 between events
  // and so stood there as 4 bytes of padding.
  static const StateRecord records[] = {
      {fourcc("INFO"),
       {piece("CLCK", 4), piece("DIVI", 4), piece("PHAS", 4), piece("STEP", 4), piece("BRAT", 4), piece("DATA", 4),
        piece("SPAR", 4), piece("PRED", 4), piece("STIX", 4), piece("GANL", 4), piece("GANR", 4), piece("STAT", 4),
        piece("CURR", 4), piece("QUWR", 4), piece("QURD", 4), piece("QUEU", 1024), gap(4)}},
  };
  state_fields(stream, saving, fourcc("PCM1"),
               {field("CLCK", dev->clock), field("DIVI", dev->divider_index), field("PHAS", dev->phase),
                field("STEP", dev->step), field("BRAT", dev->byte_rate), field("DATA", dev->data),
                field("SPAR", dev->spare), field("PRED", dev->predictor), field("STIX", dev->step_index),
                field("GANL", dev->gain_left), field("GANR", dev->gain_right), field("STAT", dev->status),
                field("CURR", dev->current), field("QUWR", dev->queue_write), field("QURD", dev->queue_read),
                field("QUEU", dev->queue)},
               records);
  if (saving) return;
  // The clock, the divider and the rates that follow from them are what the chip can be set to.
  dev->clock = dev->clock == 4000000 ? 4000000 : 8000000;
  dev->divider_index &= 3;
  // Overrides the loaded step and byte rate, since the saved step depends on the output rate of
  // the machine that saved it.
  update_rate(dev);
  // Written as a negated range test so that NaN also ends up as 0.
  if (!(dev->phase >= 0.0f && dev->phase < 1.0f)) dev->phase = 0.0f;
  dev->data &= 0xFF;
  dev->predictor = std::clamp(dev->predictor, -2048, 2047);
  // Indexes the decode table's 49 rows, so a loaded value must be bounded before the next nibble.
  dev->step_index = std::clamp(dev->step_index, 0, 48);
  dev->gain_left = std::clamp(dev->gain_left, 0.0f, 1.0f);
  dev->gain_right = std::clamp(dev->gain_right, 0.0f, 1.0f);
  // Clamp lets NaN through, and only NaN differs from itself.
  if (!(dev->gain_left == dev->gain_left)) dev->gain_left = 0.0f;
  if (!(dev->gain_right == dev->gain_right)) dev->gain_right = 0.0f;
  dev->status &= 0xFF;
  dev->current = std::clamp(dev->current, -2048, 2047);
  dev->queue_write %= QUEUE;
  dev->queue_read %= QUEUE;
  dev->asking = 0;
}
