#pragma once

// The random numbers of one market path: a PCG stream (PCG XSL-RR 128/64,
// "pcg64") of its own, and the draws made from it by fixed algorithms (not
// the standard library's distributions, whose algorithms each library
// chooses). A path's stream depends only on the seed and the path's index,
// so its figures are the same whichever thread runs it.

#include <pcg_random.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "risk/portable_math.h"

namespace zor::risk {

// pcg64 itself, as pcg_random.hpp defines it (pcg64(state, stream) gives
// the same numbers, tested), with a fill that makes many numbers at once.
class Pcg64 {
 public:
  using State = pcg_extras::pcg128_t;
  Pcg64(State state, State stream) : increment_((stream << 1) | 1), state_(bump(state + increment_)) {}

  std::uint64_t next() {
    state_ = bump(state_);
    return Output::output(state_);
  }

  // The next n numbers, in order: four states one bump apart each advance
  // by four bumps at a time, so that four chains of 128-bit multiplications
  // overlap instead of each waiting on the one before; each number is still
  // its own state's output.
  void fill(std::uint64_t* out, int n) {
    int k = 0;
    if (n >= 4) {
      State s0 = bump(state_);
      State s1 = bump(s0);
      State s2 = bump(s1);
      State s3 = bump(s2);
      const State c = increment_ * kFourBumpsIncrement;
      for (;;) {
        out[k] = Output::output(s0);
        out[k + 1] = Output::output(s1);
        out[k + 2] = Output::output(s2);
        out[k + 3] = Output::output(s3);
        k += 4;
        if (k + 4 > n) break;
        s0 = s0 * kFourBumpsMultiplier + c;
        s1 = s1 * kFourBumpsMultiplier + c;
        s2 = s2 * kFourBumpsMultiplier + c;
        s3 = s3 * kFourBumpsMultiplier + c;
      }
      state_ = s3;
    }
    for (; k < n; ++k) out[k] = next();
  }

 private:
  using Output = pcg_detail::xsl_rr_mixin<std::uint64_t, State>;
  static constexpr State kMultiplier = pcg_detail::default_multiplier<State>::multiplier();
  // Four bumps at once: s -> a^4 s + c (a^3 + a^2 + a + 1).
  static constexpr State kFourBumpsMultiplier = kMultiplier * kMultiplier * kMultiplier * kMultiplier;
  static constexpr State kFourBumpsIncrement =
      kMultiplier * kMultiplier * kMultiplier + kMultiplier * kMultiplier + kMultiplier + 1;
  State bump(State state) const { return state * kMultiplier + increment_; }

  State increment_;
  State state_;
};

class PathStream {
 public:
  // The stream selector is the path index; the starting state is a hash of
  // the seed and the index, so that no two paths start from the same state.
  PathStream(std::uint64_t seed, std::uint64_t path)
      : engine_(starting_state(seed, path), static_cast<pcg_extras::pcg128_t>(path)), ziggurat_(&ziggurat_table()) {}

  // The next number of the path's stream (pcg64's next, made ahead a few
  // at a time).
  std::uint64_t next() {
    if (at_ == end_) make_ahead(kAheadMore);
    return ahead_[at_++];
  }

  // A uniform double in (0, 1): the top 53 bits and a half, times 2^-53;
  // never 0 or 1.
  double uniform() { return (static_cast<double>(next() >> 11) + 0.5) * 0x1p-53; }

  // A uniform whole number 0 to n - 1 (n > 0), without bias: the high word
  // of a 64 x 64-bit product, drawing again in the rare case that falls in
  // the uneven remainder (Lemire's method).
  std::uint64_t below(std::uint64_t n) {
    pcg_extras::pcg128_t product = static_cast<pcg_extras::pcg128_t>(next()) * n;
    std::uint64_t low = static_cast<std::uint64_t>(product);
    if (low < n) {
      const std::uint64_t threshold = (0 - n) % n;
      while (low < threshold) {
        product = static_cast<pcg_extras::pcg128_t>(next()) * n;
        low = static_cast<std::uint64_t>(product);
      }
    }
    return static_cast<std::uint64_t>(product >> 64);
  }

  // A standard normal, by the ziggurat method of Marsaglia and Tsang in
  // Doornik's form (128 blocks; the block index from the low 7 bits of the
  // draw whose top 53 bits give the uniform). One draw in about 99 % of the
  // calls; the wedges and the tail beyond 3.44 draw again, using exp and log
  // of their own.
  // The usual case inline (one draw, inside its block's rectangle); the
  // wedges, the tail and the draws again out of line.
  double normal() {
    const std::uint64_t bits = next();
    return normal_of(bits);
  }

  // The next n normals: the same as n calls of normal(). The numbers they
  // take are made at once, a number for each normal (the few normals
  // outside their blocks' rectangles take more, made as they need them).
  void normals(double* out, int n) {
    while (n > 0) {
      const int count = std::min(n, kAhead);
      if (end_ - at_ < count) make_ahead(count - (end_ - at_));
      for (int k = 0; k < count; ++k) out[k] = normal_of(next());
      out += count;
      n -= count;
    }
  }

  // The splitmix64 finalizer: a fixed bijective mix of 64 bits.
  static std::uint64_t mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
  }

  // The starting state of path `path`'s stream.
  static pcg_extras::pcg128_t starting_state(std::uint64_t seed, std::uint64_t path) {
    const std::uint64_t high = mix(seed + 0x9e3779b97f4a7c15u);
    const std::uint64_t low = mix(high ^ mix(path + 0x632be59bd9b4e019u));
    return (static_cast<pcg_extras::pcg128_t>(high) << 64) | low;
  }

  // The ziggurat's block edges x[0..128] and ratios x[i + 1] / x[i], built
  // once with the portable exp and log.
  struct Ziggurat {
    static constexpr double kTailStart = 3.442619855899;
    double x[129];
    double ratio[128];
  };
  static const Ziggurat& ziggurat_table();

 private:
  // The numbers made ahead: at most a path's normals at once (four a plan
  // year), then a few at a time.
  static constexpr int kAhead = 4 * 52;
  static constexpr int kAheadMore = 8;

  // Appends the stream's next n numbers to those made ahead (n at most
  // kAhead), moving those not taken yet to the front.
  void make_ahead(int n) {
    const int left = end_ - at_;
    for (int k = 0; k < left; ++k) ahead_[k] = ahead_[at_ + k];
    engine_.fill(ahead_ + left, n);
    at_ = 0;
    end_ = left + n;
  }

  // The normal of a number: the usual case inline (inside its block's
  // rectangle), the wedges, the tail and the draws again out of line.
  double normal_of(std::uint64_t bits) {
    const double u = 2 * ((static_cast<double>(bits >> 11) + 0.5) * 0x1p-53) - 1;  // (-1, 1), exact
    const unsigned i = static_cast<unsigned>(bits & 127);
    if (std::fabs(u) < ziggurat_->ratio[i]) [[likely]] return u * ziggurat_->x[i];
    return normal_outside(u, i);
  }

  // The draw u of block i fell outside its rectangle: the tail, a wedge,
  // or a draw again.
  [[gnu::noinline]] double normal_outside(double u, unsigned i) {
    for (;;) {
      if (i == 0) return normal_tail(u < 0);
      const double x = u * ziggurat_->x[i];
      const double f0 = portable_exp(-0.5 * (ziggurat_->x[i] * ziggurat_->x[i] - x * x));
      const double f1 = portable_exp(-0.5 * (ziggurat_->x[i + 1] * ziggurat_->x[i + 1] - x * x));
      if (f1 + uniform() * (f0 - f1) < 1.0) return x;
      const std::uint64_t bits = next();
      u = 2 * ((static_cast<double>(bits >> 11) + 0.5) * 0x1p-53) - 1;
      i = static_cast<unsigned>(bits & 127);
      if (std::fabs(u) < ziggurat_->ratio[i]) return u * ziggurat_->x[i];
    }
  }

  // A normal beyond the tail start, by Marsaglia's tail method.
  double normal_tail(bool negative) {
    double x, y;
    do {
      x = portable_log(uniform()) / Ziggurat::kTailStart;
      y = portable_log(uniform());
    } while (-2 * y < x * x);
    return negative ? x - Ziggurat::kTailStart : Ziggurat::kTailStart - x;
  }

  Pcg64 engine_;
  const Ziggurat* ziggurat_;
  std::uint64_t ahead_[kAhead];
  int at_ = 0;
  int end_ = 0;
};

}  // namespace zor::risk
