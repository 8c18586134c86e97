#include <benchmark/benchmark.h>

#include "core/adpcm.h"
#include "core/mixer.h"
#include "core/opm.h"
#include "core/scheduler.h"

namespace {

void reg(OpmDevice* opm, u8 r, u8 v) {
  opm_write(opm, 0xE90001, r);
  opm_write(opm, 0xE90003, v);
}

// All eight channels keyed with four operators each, vibrato and tremolo running.
void busy_fm(OpmDevice* opm) {
  reg(opm, 0x18, 0xC8);
  reg(opm, 0x19, 0x80 | 40);
  reg(opm, 0x19, 30);
  reg(opm, 0x1B, 2);
  for (u8 ch = 0; ch < 8; ++ch) {
    reg(opm, 0x20 + ch, u8(0xC0 | 5 << 3 | ch));
    reg(opm, 0x28 + ch, u8(0x30 + ch * 8));
    reg(opm, 0x38 + ch, 0x33);
    for (u8 op = 0; op < 4; ++op) {
      const u8 slot = u8(op * 8 + ch);
      reg(opm, 0x40 + slot, u8(1 + op));
      reg(opm, 0x60 + slot, op == 3 ? 0 : 30);
      reg(opm, 0x80 + slot, 31);
      reg(opm, 0xA0 + slot, 0x80 | 4);
      reg(opm, 0xC0 + slot, 2);
      reg(opm, 0xE0 + slot, 0x2F);
    }
    reg(opm, 0x08, u8(0x78 | ch));
  }
}

// One second of 48 kHz output as the host takes it, 60 pulls of 800 frames, with the machine's
// three filters, the FM busy and the ADPCM playing at 15.6 kHz (its bytes written as DMA would).
void BM_SoundOneSecond(benchmark::State& state) {
  Scheduler sched{};
  SoundMixer* mixer = mixer_create();
  OpmDevice* opm = opm_create(&sched, mixer, 0.8f);
  AdpcmDevice* adpcm = adpcm_create(&sched, mixer, 1.45f);
  BiquadFilter* hp = filter_create(mixer);
  BiquadFilter* lp = filter_create(mixer);
  BiquadFilter* opm_lp = filter_create(mixer);
  filter_set_highpass(hp, 115.0f, 0.7f);
  filter_set_lowpass(lp, 3700.0f, 0.7f);
  filter_set_lowpass(opm_lp, 16000.0f, 0.6f);
  mixer_attach_filter(mixer, hp, adpcm);
  mixer_attach_filter(mixer, lp, adpcm);
  mixer_attach_filter(mixer, opm_lp, opm);
  mixer->gain = 204;
  busy_fm(opm);
  adpcm_set_divider(adpcm, 2);
  adpcm_write(adpcm, 0xE92001, 0x02);
  StereoFrame16 out[800];
  u8 byte = 0;
  for (auto _ : state) {
    for (int frame = 0; frame < 60; ++frame) {
      for (int i = 0; i < 131; ++i) adpcm_write(adpcm, 0xE92003, byte += 0x35);
      mixer_pull(mixer, 800, out);
    }
    benchmark::DoNotOptimize(out);
  }
  state.counters["x_realtime"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
  filter_destroy(hp);
  filter_destroy(lp);
  filter_destroy(opm_lp);
  adpcm_destroy(adpcm);
  opm_destroy(opm);
  mixer_destroy(mixer);
  sched_free_events(&sched);
}
BENCHMARK(BM_SoundOneSecond)->Unit(benchmark::kMillisecond);

}  // namespace
