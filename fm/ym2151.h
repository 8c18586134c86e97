// Pelkora's YM2151 (OPM) tone generator: eight four-operator FM channels, LFO and noise,
// generated at the chip's own rate (clock / 64) and resampled to the output rate.
// The chip's timers are not part of it; the owner runs them.
#pragma once

#include <cstddef>
#include <cstdint>

// Same layout as the core's StereoFrame32, so the core can hand its buffers over directly.
struct FmFrame {
  int32_t left;
  int32_t right;
};

struct FmChip;

// A chip in its power-on state with volume 0 dB; null when out of memory or a rate is 0.
FmChip* fm_create(uint32_t clock_hz, uint32_t output_rate);
void fm_destroy(FmChip* chip);

// Every register back to 0 and every voice silent.
void fm_reset(FmChip* chip);

// Takes effect for the frames mixed after the call.
void fm_write(FmChip* chip, uint8_t reg, uint8_t value);

// Adds n frames into buf, scaled by the volume; never overwrites.
void fm_mix(FmChip* chip, FmFrame* buf, int n);

// Volume in 0.5 dB steps: output scaled by int(16384 * 10^(v / 40)) / 16384; v <= -192 is silence.
void fm_set_volume(FmChip* chip, double half_db);

// The generator's running state: phases, envelopes, LFO, noise and the resampler's position,
// packed field by field. The registers are not in it: a restore writes them again first, then
// takes this state, whose values are masked to their ranges.
constexpr std::size_t FM_STATE_SIZE = 8 * (4 * 14 + 12) + 45;
void fm_save_state(const FmChip* chip, uint8_t* out);
void fm_load_state(FmChip* chip, const uint8_t* in);
