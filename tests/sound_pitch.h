#pragma once
// The pitch of a stretch of sound, for tests that check a note was heard as the right note.

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

// The loudest frequency between 100 and 2000 Hz in samples [first, last) at `rate`, from a
// Goertzel scan at 1 Hz refined by a parabola through the peak and its neighbours.
inline double dominant_frequency(const std::vector<short>& samples, size_t first, size_t last, double rate = 48000) {
  auto power = [&](double f) {
    const double c = 2 * std::cos(2 * std::numbers::pi * f / rate);
    double s1 = 0, s2 = 0;
    for (size_t i = first; i < last; ++i) {
      const double s0 = samples[i] + c * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
  };
  double best = 0, best_f = 0;
  for (double f = 100; f <= 2000; f += 1) {
    const double p = power(f);
    if (p > best) best = p, best_f = f;
  }
  const double lo = power(best_f - 1), hi = power(best_f + 1);
  const double d = lo - 2 * best + hi;
  return d != 0 ? best_f + 0.5 * (lo - hi) / d : best_f;
}
