#include "ym2151.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

namespace {

// Envelope attenuation: 10 bits of 0.09375 dB (96 dB full scale).
constexpr int kEnvMax = 1023;
// Operator output and levels are log2 amplitudes in 1/256 octave; one envelope step is four of them.
constexpr int kLogSize = 8192;
// The envelope generator advances once every three chip samples.
constexpr int kEnvDivider = 3;
// Fixed-point scale of the per-tick envelope increments.
constexpr int kEnvFracBits = 14;
// Notes in KF units (1/64 semitone): 768 per octave, eight octaves.
constexpr int kNotesPerOctave = 768;
constexpr int kNoteMax = 8 * kNotesPerOctave - 1;
// Chip samples generated in one go.
constexpr int kBlock = 256;

enum EnvState : uint8_t { kAttack, kDecay1, kDecay2, kRelease };

// Operator order inside a channel follows the register map: M1, M2, C1, C2.
enum Op { kM1, kM2, kC1, kC2 };

// Which operators feed each operator's modulation input, and which reach the output, per algorithm.
// Bit i stands for operator i in register order (M1, M2, C1, C2).
struct Connection {
  uint8_t mod_c1, mod_m2, mod_c2, out;
};
constexpr Connection kConnections[8] = {
    {1 << kM1, 1 << kC1, 1 << kM2, 1 << kC2},
    {0, (1 << kM1) | (1 << kC1), 1 << kM2, 1 << kC2},
    {0, 1 << kC1, (1 << kM1) | (1 << kM2), 1 << kC2},
    {1 << kM1, 0, (1 << kC1) | (1 << kM2), 1 << kC2},
    {1 << kM1, 0, 1 << kM2, (1 << kC1) | (1 << kC2)},
    {1 << kM1, 1 << kM1, 1 << kM1, (1 << kC1) | (1 << kM2) | (1 << kC2)},
    {1 << kM1, 0, 0, (1 << kC1) | (1 << kM2) | (1 << kC2)},
    {0, 0, 0, 0xF},
};

// DT1 detune in phase-increment units of a 20-bit phase, by DT1 & 3 and the 5-bit key code.
constexpr uint8_t kDetune[4][32] = {
    {},
    {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 8, 8},
    {1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 16, 16, 16},
    {2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 20, 22, 22, 22, 22},
};

// DT2 raises the pitch by 0, 600, 781 and 950 cents, in KF units.
constexpr int kDt2[4] = {0, 384, 500, 608};

// Peak vibrato per PMS at full PMD: 0, 5, 10, 20, 50, 100, 400 and 700 cents, in 1/16 KF units.
constexpr int kPmsScale[8] = {0, 51, 102, 205, 512, 1024, 4096, 7168};

struct Tables {
  // Full-wave log-sine: magnitude in 1/256 octave (bits 0-14), sign in bit 15.
  uint16_t log_sin[1024];
  // Amplitude of a log level, 13 bits: a 10-bit mantissa shifted by the octave.
  int16_t exp[kLogSize];
  // Phase increment of a 32-bit phase per chip sample, octave 7, by note inside the octave.
  uint32_t note_inc[kNotesPerOctave];
  // Envelope increment per envelope tick by rate, in 1/2^kEnvFracBits steps.
  uint32_t env_step[64];

  Tables() {
    for (int i = 0; i < 256; ++i) {
      const double s = std::sin((i + 0.5) * std::numbers::pi / 512.0);
      const auto v = static_cast<uint16_t>(std::lround(-std::log2(s) * 256.0));
      log_sin[i] = v;
      log_sin[511 - i] = v;
      log_sin[512 + i] = v | 0x8000;
      log_sin[1023 - i] = v | 0x8000;
    }
    for (int level = 0; level < kLogSize; ++level) {
      const int mantissa = static_cast<int>(std::lround(1024.0 * std::exp2((255 - (level & 255)) / 256.0)));
      const int shift = level >> 8;
      exp[level] = static_cast<int16_t>(shift < 13 ? (mantissa << 2) >> shift : 0);
    }
    // The note table: KC 0x4A (A, octave 4) sounds 440 Hz at a 3.579545 MHz clock. Note 0 of an
    // octave is C#, so A is note 8; octave 7 is three octaves above. The chip rate is clock / 64,
    // so the increment does not depend on the clock.
    for (int n = 0; n < kNotesPerOctave; ++n) {
      const double hz = 440.0 * std::exp2(3.0 + (n - 8 * 64) / 768.0);
      note_inc[n] = static_cast<uint32_t>(std::llround(hz * 64.0 / 3579545.0 * 4294967296.0));
    }
    // Rate 4k + s: (4 + s) / 8 of a step every 2^(11 - k) ticks below rate 48, one step per tick
    // at 48, doubling every four rates up to eight steps per tick from rate 60.
    for (int r = 0; r < 64; ++r) {
      const int k = r >> 2, s = r & 3;
      env_step[r] = r == 0 ? 0 : k >= 15 ? 8u << kEnvFracBits : static_cast<uint32_t>(4 + s) << k;
    }
  }
};

const Tables& tables() {
  static const Tables t;
  return t;
}

struct Operator {
  uint32_t phase;
  uint32_t inc;
  int32_t env;        // envelope attenuation, 0..kEnvMax
  uint32_t env_frac;  // fraction of the next envelope step
  uint8_t state;
  uint8_t keyed;
  uint8_t am_on;
  uint8_t dt1, mul, dt2;
  uint8_t ks, ar, d1r, d2r, rr;
  int32_t tl;       // TL in envelope steps
  int32_t d1l;      // D1L in envelope steps
  uint8_t rate[4];  // effective rate per envelope state, key scaling included
};

struct Channel {
  Operator op[4];
  uint8_t kc, kf, con, fb, pms, ams;
  uint8_t left, right;
  int32_t fb1, fb2;  // M1's last two outputs
  int32_t pm;        // vibrato offset the increments were computed for, in KF units
};

int key_code(const Channel& ch) { return (ch.kc >> 2) & 31; }

void update_rates(const Channel& ch, Operator& op) {
  const int ks = key_code(ch) >> (3 - op.ks);
  auto eff = [ks](int r) { return r == 0 ? 0 : std::min(63, r + ks); };
  op.rate[kAttack] = static_cast<uint8_t>(eff(2 * op.ar));
  op.rate[kDecay1] = static_cast<uint8_t>(eff(2 * op.d1r));
  op.rate[kDecay2] = static_cast<uint8_t>(eff(2 * op.d2r));
  op.rate[kRelease] = static_cast<uint8_t>(eff(4 * op.rr + 2));
}

void update_inc(const Tables& t, const Channel& ch, Operator& op) {
  const int semitone = (ch.kc & 15) - ((ch.kc & 15) >> 2);
  int note = ((ch.kc >> 4) & 7) * kNotesPerOctave + semitone * 64 + (ch.kf >> 2) + kDt2[op.dt2] + ch.pm;
  note = std::clamp(note, 0, kNoteMax);
  uint64_t inc = t.note_inc[note % kNotesPerOctave] >> (7 - note / kNotesPerOctave);
  const uint64_t detune = static_cast<uint64_t>(kDetune[op.dt1 & 3][key_code(ch)]) << 12;
  inc = (op.dt1 & 4) ? (inc > detune ? inc - detune : 0) : inc + detune;
  inc = op.mul ? inc * op.mul : inc >> 1;
  op.inc = static_cast<uint32_t>(inc);
}

}  // namespace

struct FmChip {
  const Tables* t;
  Channel ch[8];

  // LFO
  uint32_t lfo_phase;  // 30 bits
  uint32_t lfo_inc;
  uint8_t lfo_wave;
  uint8_t lfo_reset;
  uint8_t lfo_noise_pos;
  int32_t lfo_noise;  // random byte of the noise waveform
  int32_t amd, pmd;

  // Noise: the generator always runs; NE only routes it to channel 8's C2.
  uint8_t noise_on;
  uint32_t noise_period;  // chip samples per shift
  uint32_t noise_count;
  uint32_t noise_lfsr;

  uint32_t env_divider;

  // Channels settled in bulk (see settle_idle) and the chip samples and envelope clocks they owe.
  uint8_t idle_mask;
  uint32_t idle_samples;
  uint32_t idle_ticks;

  // Chip samples of the current mix call, generated a block at a time.
  int32_t block_am[kBlock];
  int32_t block_pm[kBlock];
  uint8_t block_tick[kBlock];
  uint32_t block_ticks;  // envelope clocks in the block
  uint8_t block_noise[kBlock];
  int32_t block_l[kBlock];
  int32_t block_r[kBlock];

  // Resampler: 32.32 fixed-point chip samples per output frame and the position between two.
  uint64_t step;
  uint64_t pos;
  int32_t prev_l, prev_r, cur_l, cur_r;

  int32_t volume;  // output scale in 1/16384
};

namespace {

void key(Operator& op, bool on) {
  if (on && !op.keyed) {
    op.phase = 0;
    op.env_frac = 0;
    op.state = kAttack;
    if (op.rate[kAttack] >= 62) {
      op.env = 0;
      op.state = kDecay1;
    }
  } else if (!on && op.keyed) {
    op.state = kRelease;
    op.env_frac = 0;
  }
  op.keyed = on;
}

void step_envelope(const Tables& t, Operator& op) {
  const int rate = op.rate[op.state];
  op.env_frac += t.env_step[rate];
  const int inc = static_cast<int>(op.env_frac >> kEnvFracBits);
  op.env_frac &= (1u << kEnvFracBits) - 1;
  switch (op.state) {
    case kAttack:
      if (rate >= 62) {
        op.env = 0;
      } else if (inc) {
        op.env += (~op.env * inc) >> 4;
      }
      if (op.env <= 0) {
        op.env = 0;
        op.state = kDecay1;
      }
      break;
    case kDecay1:
      op.env = std::min(kEnvMax, op.env + inc);
      if (op.env >= op.d1l) op.state = kDecay2;
      break;
    default:
      op.env = std::min(kEnvMax, op.env + inc);
      break;
  }
}

// One operator sample: phase index offset by the modulation, through log-sine and exponent.
inline int32_t op_out(const Tables& t, Operator& op, int32_t mod, int32_t atten) {
  const uint32_t index = ((op.phase >> 22) + static_cast<uint32_t>(mod)) & 1023;
  op.phase += op.inc;
  const uint32_t ls = t.log_sin[index];
  const int32_t v = t.exp[(ls & 0x7FFF) + atten];
  const int32_t sign = -static_cast<int32_t>(ls >> 15);
  return (v ^ sign) - sign;
}

// Total attenuation in log units, envelope, TL and tremolo together.
inline int32_t op_atten(const Operator& op, int32_t am) {
  return std::min(kEnvMax, op.env + op.tl + (op.am_on ? am : 0)) << 2;
}

template <int Con>
inline int32_t render_sample(const Tables& t, Channel& ch, int32_t am, bool noise_op, uint32_t noise_bit) {
  constexpr Connection cn = kConnections[Con];
  int32_t o[4];
  const int32_t fb = ch.fb ? (ch.fb1 + ch.fb2) >> (10 - ch.fb) : 0;
  o[kM1] = op_out(t, ch.op[kM1], fb, op_atten(ch.op[kM1], am));
  ch.fb2 = ch.fb1;
  ch.fb1 = o[kM1];
  auto mod = [&o](uint8_t mask) {
    int32_t m = 0;
    for (int i = 0; i < 4; ++i)
      if (mask & (1 << i)) m += o[i];
    return m >> 1;
  };
  o[kC1] = op_out(t, ch.op[kC1], mod(cn.mod_c1), op_atten(ch.op[kC1], am));
  o[kM2] = op_out(t, ch.op[kM2], mod(cn.mod_m2), op_atten(ch.op[kM2], am));
  if (noise_op) {
    Operator& op = ch.op[kC2];
    op.phase += op.inc;
    const int32_t v = t.exp[op_atten(op, am)];
    o[kC2] = noise_bit ? v : -v;
  } else {
    o[kC2] = op_out(t, ch.op[kC2], mod(cn.mod_c2), op_atten(ch.op[kC2], am));
  }
  int32_t out = 0;
  for (int i = 0; i < 4; ++i)
    if (cn.out & (1 << i)) out += o[i];
  return out;
}

// One channel over a block, its envelopes and vibrato kept up sample by sample.
template <int Con>
void render_block(FmChip& c, Channel& ch, int count, bool noise_op) {
  const Tables& t = *c.t;
  const int32_t pms = kPmsScale[ch.pms];
  const int ams = ch.ams;
  int32_t* out_l = ch.left ? c.block_l : nullptr;
  int32_t* out_r = ch.right ? c.block_r : nullptr;
  for (int j = 0; j < count; ++j) {
    if (c.block_tick[j])
      for (Operator& op : ch.op) step_envelope(t, op);
    const int32_t pm = (c.block_pm[j] * pms) >> 11;
    if (pm != ch.pm) {
      ch.pm = pm;
      for (Operator& op : ch.op) update_inc(t, ch, op);
    }
    const int32_t am = ams ? c.block_am[j] << (ams - 1) : 0;
    const int32_t out = render_sample<Con>(t, ch, am, noise_op, c.block_noise[j]);
    if (out_l) out_l[j] += out;
    if (out_r) out_r[j] += out;
  }
}

// Full attenuation in a state that only a key or register write leaves: every operator outputs
// exactly zero whatever its phase, modulation, level or tremolo.
bool channel_silent(const Channel& ch) {
  for (const Operator& op : ch.op)
    if (op.env < kEnvMax || op.state < kDecay2) return false;
  return true;
}

// Moves a silent channel's envelope fractions over ticks envelope clocks; at full attenuation
// only the fractions change.
void idle_envelopes(const Tables& t, Channel& ch, uint32_t ticks) {
  for (Operator& op : ch.op)
    op.env_frac = (op.env_frac + ticks * t.env_step[op.rate[op.state]]) & ((1u << kEnvFracBits) - 1);
}

// M1 outputs zero while silent, so its feedback history empties over two samples.
void idle_feedback(Channel& ch, int count) {
  ch.fb2 = count > 1 ? 0 : ch.fb1;
  ch.fb1 = 0;
}

void set_pm(const Tables& t, Channel& ch, int32_t pm) {
  ch.pm = pm;
  for (Operator& op : ch.op) update_inc(t, ch, op);
}

// A silent channel with vibrato over a block: no sound to make, but phases, envelope fractions,
// feedback history and vibrato move exactly as rendering the block would move them.
void skip_block(FmChip& c, Channel& ch, int count) {
  const Tables& t = *c.t;
  const int32_t pms = kPmsScale[ch.pms];
  auto advance = [&ch](uint32_t samples) {
    for (Operator& op : ch.op) op.phase += op.inc * samples;
  };
  uint32_t run = 0;  // samples at the current increments
  for (int j = 0; j < count; ++j) {
    const int32_t pm = (c.block_pm[j] * pms) >> 11;
    if (pm != ch.pm) {
      advance(run);
      run = 0;
      set_pm(t, ch, pm);
    }
    ++run;
  }
  advance(run);
  idle_envelopes(t, ch, c.block_ticks);
  idle_feedback(ch, count);
}

// Silent channels without vibrato run at fixed increments, so their phases and envelope
// fractions are owed in bulk and paid before anything reads or changes them.
void settle_idle(FmChip& c) {
  for (int i = 0; i < 8; ++i) {
    if (!(c.idle_mask >> i & 1)) continue;
    Channel& ch = c.ch[i];
    for (Operator& op : ch.op) op.phase += op.inc * c.idle_samples;
    idle_envelopes(*c.t, ch, c.idle_ticks);
  }
  c.idle_mask = 0;
  c.idle_samples = 0;
  c.idle_ticks = 0;
}

using BlockFn = void (*)(FmChip&, Channel&, int, bool);
constexpr BlockFn kRenderBlock[8] = {
    render_block<0>, render_block<1>, render_block<2>, render_block<3>,
    render_block<4>, render_block<5>, render_block<6>, render_block<7>,
};

// LFO output for the current phase: tremolo 0..255 and vibrato -128..127, before the depths.
void lfo_values(FmChip& c, int32_t& am, int32_t& pm) {
  const int p = static_cast<int>(c.lfo_phase >> 22);
  switch (c.lfo_wave) {
    case 0:
      am = 255 - p;
      pm = p < 128 ? p : p - 256;
      break;
    case 1:
      am = p < 128 ? 255 : 0;
      pm = p < 128 ? 127 : -128;
      break;
    case 2:
      am = p < 128 ? 255 - 2 * p : 2 * p - 256;
      pm = p < 64 ? 2 * p : p < 192 ? 255 - 2 * p : 2 * p - 512;
      break;
    default:
      if (p != c.lfo_noise_pos) {
        c.lfo_noise_pos = static_cast<uint8_t>(p);
        c.lfo_noise = static_cast<int32_t>(c.noise_lfsr & 0xFF);
      }
      am = c.lfo_noise;
      pm = c.lfo_noise - 128;
      break;
  }
}

// count chip samples into the block, left and right limited to the DAC's 16 bits. The chip-wide
// signals (LFO, envelope clock, noise) come first, then each channel runs through the block.
void generate_block(FmChip& c, int count) {
  c.block_ticks = 0;
  for (int j = 0; j < count; ++j) {
    if (!c.lfo_reset) c.lfo_phase = (c.lfo_phase + c.lfo_inc) & ((1u << 30) - 1);
    int32_t am_wave, pm_wave;
    lfo_values(c, am_wave, pm_wave);
    c.block_am[j] = (am_wave * c.amd) >> 7;
    c.block_pm[j] = (pm_wave * c.pmd) >> 7;
    if (++c.env_divider >= kEnvDivider) c.env_divider = 0;
    c.block_tick[j] = c.env_divider == 0;
    c.block_ticks += c.block_tick[j];
    if (++c.noise_count >= c.noise_period) {
      c.noise_count = 0;
      const uint32_t bit = (c.noise_lfsr ^ (c.noise_lfsr >> 3)) & 1;
      c.noise_lfsr = (c.noise_lfsr >> 1) | (bit << 16);
    }
    c.block_noise[j] = static_cast<uint8_t>(c.noise_lfsr & 1);
    c.block_l[j] = 0;
    c.block_r[j] = 0;
  }
  uint8_t silent = 0;
  uint8_t idle = 0;
  for (int i = 0; i < 8; ++i) {
    if (!channel_silent(c.ch[i])) continue;
    silent |= static_cast<uint8_t>(1 << i);
    if (c.ch[i].pms == 0) idle |= static_cast<uint8_t>(1 << i);
  }
  if (idle != c.idle_mask) {
    settle_idle(c);
    for (int i = 0; i < 8; ++i)
      if (idle >> i & 1 && c.ch[i].pm != 0) set_pm(*c.t, c.ch[i], 0);
    c.idle_mask = idle;
  }
  c.idle_samples += static_cast<uint32_t>(count);
  c.idle_ticks += c.block_ticks;
  for (int i = 0; i < 8; ++i) {
    Channel& ch = c.ch[i];
    if (idle >> i & 1)
      idle_feedback(ch, count);
    else if (silent >> i & 1)
      skip_block(c, ch, count);
    else
      kRenderBlock[ch.con](c, ch, count, i == 7 && c.noise_on);
  }
  for (int j = 0; j < count; ++j) {
    c.block_l[j] = std::clamp(c.block_l[j], -32768, 32767);
    c.block_r[j] = std::clamp(c.block_r[j], -32768, 32767);
  }
}

void write_channel(FmChip& c, int reg, uint8_t v) {
  Channel& ch = c.ch[reg & 7];
  switch (reg & 0x38) {
    case 0x20:
      ch.left = (v >> 6) & 1;
      ch.right = (v >> 7) & 1;
      ch.fb = (v >> 3) & 7;
      ch.con = v & 7;
      return;
    case 0x28:
      ch.kc = v & 0x7F;
      break;
    case 0x30:
      ch.kf = v & 0xFC;
      break;
    default:
      ch.pms = (v >> 4) & 7;
      ch.ams = v & 3;
      return;
  }
  for (Operator& op : ch.op) {
    update_inc(*c.t, ch, op);
    update_rates(ch, op);
  }
}

void write_operator(FmChip& c, int reg, uint8_t v) {
  const int slot = reg & 0x1F;
  Channel& ch = c.ch[slot & 7];
  Operator& op = ch.op[slot >> 3];
  switch (reg & 0xE0) {
    case 0x40:
      op.dt1 = (v >> 4) & 7;
      op.mul = v & 15;
      break;
    case 0x60:
      op.tl = (v & 0x7F) << 3;
      return;
    case 0x80:
      op.ks = v >> 6;
      op.ar = v & 31;
      break;
    case 0xA0:
      op.am_on = v >> 7;
      op.d1r = v & 31;
      break;
    case 0xC0:
      op.dt2 = v >> 6;
      op.d2r = v & 31;
      break;
    default: {
      const int d1l = v >> 4;
      op.d1l = (d1l == 15 ? 31 : d1l) << 5;
      op.rr = v & 15;
      break;
    }
  }
  update_inc(*c.t, ch, op);
  update_rates(ch, op);
}

void write_register(FmChip& c, uint8_t reg, uint8_t v) {
  if (reg >= 0x40) {
    write_operator(c, reg, v);
    return;
  }
  if (reg >= 0x20) {
    write_channel(c, reg, v);
    return;
  }
  switch (reg) {
    case 0x01:
      c.lfo_reset = (v >> 1) & 1;
      if (c.lfo_reset) c.lfo_phase = 0;
      break;
    case 0x08: {
      // Slot bits: 3 = M1, 4 = C1, 5 = M2, 6 = C2.
      Channel& ch = c.ch[v & 7];
      key(ch.op[kM1], v & 0x08);
      key(ch.op[kC1], v & 0x10);
      key(ch.op[kM2], v & 0x20);
      key(ch.op[kC2], v & 0x40);
      break;
    }
    case 0x0F:
      c.noise_on = v >> 7;
      c.noise_period = 32 - (v & 31);
      break;
    case 0x18:
      c.lfo_inc = static_cast<uint32_t>(16 + (v & 15)) << (v >> 4);
      break;
    case 0x19:
      if (v & 0x80)
        c.pmd = v & 0x7F;
      else
        c.amd = v & 0x7F;
      break;
    case 0x1B:
      c.lfo_wave = v & 3;
      break;
    default:
      break;
  }
}

}  // namespace

FmChip* fm_create(uint32_t clock_hz, uint32_t output_rate) {
  if (clock_hz == 0 || output_rate == 0) return nullptr;
  auto* c = new (std::nothrow) FmChip{};
  if (!c) return nullptr;
  c->t = &tables();
  const double chip_rate = clock_hz / 64.0;
  c->step = static_cast<uint64_t>(std::llround(chip_rate / output_rate * 4294967296.0));
  c->volume = 16384;
  fm_reset(c);
  return c;
}

void fm_destroy(FmChip* chip) { delete chip; }

void fm_reset(FmChip* chip) {
  if (!chip) return;
  FmChip& c = *chip;
  for (Channel& ch : c.ch) {
    ch = Channel{};
    for (Operator& op : ch.op) {
      op.env = kEnvMax;
      op.state = kRelease;
      update_inc(*c.t, ch, op);
      update_rates(ch, op);
    }
  }
  c.lfo_phase = 0;
  c.lfo_inc = 16;
  c.lfo_wave = 0;
  c.lfo_reset = 0;
  c.lfo_noise_pos = 0;
  c.lfo_noise = 0;
  c.amd = c.pmd = 0;
  c.noise_on = 0;
  c.noise_period = 32;
  c.noise_count = 0;
  c.noise_lfsr = 1;
  c.env_divider = 0;
  c.idle_mask = 0;
  c.idle_samples = 0;
  c.idle_ticks = 0;
  c.pos = 0;
  c.prev_l = c.prev_r = c.cur_l = c.cur_r = 0;
}

void fm_write(FmChip* chip, uint8_t reg, uint8_t value) {
  if (!chip) return;
  settle_idle(*chip);
  write_register(*chip, reg, value);
}

void fm_mix(FmChip* chip, FmFrame* buf, int n) {
  if (!chip || !buf || n <= 0) return;
  FmChip& c = *chip;
  const int64_t vol = c.volume;
  // Every chip sample this call reaches is generated within it, so a register written between
  // two calls is heard from the first sample after it.
  uint64_t pos = c.pos;
  uint64_t need = (pos + static_cast<uint64_t>(n) * c.step) >> 32;
  int32_t prev_l = c.prev_l, prev_r = c.prev_r, cur_l = c.cur_l, cur_r = c.cur_r;
  int avail = 0, next = 0;
  for (int i = 0; i < n; ++i) {
    pos += c.step;
    while (pos >= (uint64_t{1} << 32)) {
      pos -= uint64_t{1} << 32;
      if (next == avail) {
        avail = static_cast<int>(std::min<uint64_t>(need, kBlock));
        need -= static_cast<uint64_t>(avail);
        generate_block(c, avail);
        next = 0;
      }
      prev_l = cur_l;
      prev_r = cur_r;
      cur_l = c.block_l[next];
      cur_r = c.block_r[next];
      ++next;
    }
    if (vol == 0) continue;
    const int64_t f = static_cast<int64_t>(pos >> 16);
    const int64_t l = prev_l + (((cur_l - prev_l) * f) >> 16);
    const int64_t r = prev_r + (((cur_r - prev_r) * f) >> 16);
    buf[i].left += static_cast<int32_t>((l * vol) >> 14);
    buf[i].right += static_cast<int32_t>((r * vol) >> 14);
  }
  c.pos = pos;
  c.prev_l = prev_l;
  c.prev_r = prev_r;
  c.cur_l = cur_l;
  c.cur_r = cur_r;
}

void fm_set_volume(FmChip* chip, double half_db) {
  if (!chip) return;
  chip->volume = half_db <= -192.0 ? 0 : static_cast<int32_t>(std::pow(10.0, half_db / 40.0) * 16384.0);
}

namespace {

// Moves the running fields to or from the packed state, in one order for both ways.
template <class Visit>
constexpr void visit_state(FmChip& c, Visit&& field) {
  for (Channel& ch : c.ch) {
    for (Operator& op : ch.op) {
      field(op.phase);
      field(op.env);
      field(op.env_frac);
      field(op.state);
      field(op.keyed);
    }
    field(ch.fb1);
    field(ch.fb2);
    field(ch.pm);
  }
  field(c.lfo_phase);
  field(c.lfo_noise_pos);
  field(c.lfo_noise);
  field(c.noise_count);
  field(c.noise_lfsr);
  field(c.env_divider);
  field(c.pos);
  field(c.prev_l);
  field(c.prev_r);
  field(c.cur_l);
  field(c.cur_r);
}

// The size the header gives is the size of the fields visited.
constexpr std::size_t visited_size() {
  FmChip c{};
  std::size_t size = 0;
  visit_state(c, [&size](const auto& v) { size += sizeof v; });
  return size;
}
static_assert(visited_size() == FM_STATE_SIZE);

}  // namespace

void fm_save_state(const FmChip* chip, uint8_t* out) {
  // Settling changes no output, only when the owed steps are taken.
  FmChip& c = const_cast<FmChip&>(*chip);
  settle_idle(c);
  visit_state(c, [&out](const auto& v) {
    std::memcpy(out, &v, sizeof v);
    out += sizeof v;
  });
}

void fm_load_state(FmChip* chip, const uint8_t* in) {
  FmChip& c = *chip;
  settle_idle(c);
  visit_state(c, [&in](auto& v) {
    std::memcpy(&v, in, sizeof v);
    in += sizeof v;
  });
  for (Channel& ch : c.ch) {
    ch.pm = std::clamp(ch.pm, -kNoteMax, kNoteMax);
    ch.fb1 = std::clamp(ch.fb1, -(1 << 16), 1 << 16);
    ch.fb2 = std::clamp(ch.fb2, -(1 << 16), 1 << 16);
    for (Operator& op : ch.op) {
      op.env = std::clamp(op.env, 0, kEnvMax);
      op.env_frac &= (1u << kEnvFracBits) - 1;
      op.state &= 3;
      op.keyed = op.keyed != 0;
      update_inc(*c.t, ch, op);
    }
  }
  c.lfo_phase &= (1u << 30) - 1;
  c.lfo_noise &= 0xFF;
  c.noise_lfsr &= (1u << 17) - 1;
  c.env_divider %= kEnvDivider;
  c.pos &= (uint64_t{1} << 32) - 1;
  for (int32_t* s : {&c.prev_l, &c.prev_r, &c.cur_l, &c.cur_r}) *s = std::clamp(*s, -32768, 32767);
}
