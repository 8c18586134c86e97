// A program of ours plays through the IOCS alone (tests/rom/iocs_tune.S): half a second of A4
// from the OPM, then a second of ADPCM; the runner's WAV holds both, each at its own pitch and
// time, and is quiet once the sample has ended.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "tests/sound_pitch.h"
#include "tests/tools/test_support.h"

namespace {

constexpr double RATE = 48000;
// A4 by key code on the board's 4 MHz clock rather than the chip's usual 3.58 MHz.
constexpr double OPM_A4 = 440.0 * 4000000 / 3579545;
// 15.6 kHz: 8 MHz / 512; the triangle has 16 samples a cycle.
constexpr double ADPCM_RATE = 8000000.0 / 512;
constexpr double ADPCM_TRIANGLE = ADPCM_RATE / 16;

struct SoundProgram : TempDir {};

TEST_F(SoundProgram, TheWavHoldsTheTunesPitchThenTheSample) {
  const fs::path wav = dir / "tune.wav";
  const fs::path floppy = put("tune.xdf", contents(IOCS_TUNE_FILE));
  const ProgramRun r = run_program(PELKORA_RUN_EXE, "--ipl " + quoted(OPENIPL_FILE) + " --cgrom " + quoted(CGROM_FILE) +
                                                        " --seconds 3.5 --fdd0 " + quoted(floppy) + " --wav " + quoted(wav));
  ASSERT_EQ(r.status, 0) << r.output;
  const Bytes bytes = contents(wav);
  std::vector<short> left;
  for (size_t i = 44; i + 4 <= bytes.size(); i += 4) left.push_back(short(bytes[i] | bytes[i + 1] << 8));
  ASSERT_GT(left.size(), size_t(3 * RATE));

  // The sample's 8192 bytes last 1.049 s and end the sound; the tone's half second comes before.
  size_t end = left.size();
  while (end > 0 && std::abs(left[end - 1]) < 200) --end;
  ASSERT_GT(end, size_t(1.5 * RATE)) << "the sound ends before tone and sample could have played";
  const size_t sample_start = end - size_t(8192 * 2 / ADPCM_RATE * RATE);
  EXPECT_GT(left.size() - end, size_t(0.5 * RATE)) << "quiet after the sample";
  EXPECT_NEAR(dominant_frequency(left, sample_start - size_t(0.4 * RATE), sample_start - size_t(0.1 * RATE)), OPM_A4,
              OPM_A4 / 100)
      << "the OPM's A4";
  EXPECT_NEAR(dominant_frequency(left, sample_start + size_t(0.1 * RATE), end - size_t(0.1 * RATE)), ADPCM_TRIANGLE,
              ADPCM_TRIANGLE / 100)
      << "the ADPCM's triangle";
  for (size_t at = sample_start + size_t(0.02 * RATE); at + size_t(0.1 * RATE) < end; at += size_t(0.1 * RATE)) {
    int peak = 0;
    for (size_t i = at; i < at + size_t(0.1 * RATE); ++i) peak = std::max(peak, std::abs(int(left[i])));
    EXPECT_GT(peak, 400) << "the sample sounds throughout, at " << double(at) / RATE << " s";
  }
}

}  // namespace
