#pragma once

// The random numbers of one market path: a PCG stream (PCG XSL-RR 128/64,
// "pcg64") of its own, and the draws made from it by fixed algorithms (not
// the standard library's distributions, whose algorithms each library
// chooses). A path's stream depends only on the seed and the path's index,
// so its figures are the same whichever thread runs it.

#include <pcg_random.hpp>

#include <cmath>
#include <cstdint>

#include "risklanes/portable_math.h"

namespace zor::risk {

class PathStream {
 public:
  // The stream selector is the path index; the starting state is a hash of
  // the seed and the index, so that no two paths start from the same state.
  PathStream(std::uint64_t seed, std::uint64_t path)
      : engine_(starting_state(seed, path), static_cast<pcg_extras::pcg128_t>(path)), ziggurat_(&ziggurat_table()) {}

  std::uint64_t next() { return engine_(); }

  // normal() n times, into out[0..n): the same numbers from the same
  // stream, left where n calls of normal() leave it. The stream steps its
  // state s' = a s + c and gives the number of the new state; each step is
  // a 128-bit product that waits for the last. Two steps are again such a
  // step, s'' = a^2 s + (a c + c), so two chains (the states of the even and
  // the odd numbers) run side by side, each half as long, and give the very
  // same numbers. A pair whose draws both fall inside their rectangles is
  // taken at once; otherwise the stream is set to the state of the number
  // outside and goes on as normal() would (the wedges and the tail draw
  // further numbers of the same stream), and the chains start again after
  // the pair.
  void normals(double* out, int n) {
    const pcg_extras::pcg128_t a = Engine::multiplier();
    const pcg_extras::pcg128_t c = engine_.increment();
    const pcg_extras::pcg128_t a2 = a * a;
    const pcg_extras::pcg128_t c2 = a * c + c;
    pcg_extras::pcg128_t last = engine_.state();  // of the last number taken
    pcg_extras::pcg128_t even = last * a + c;
    pcg_extras::pcg128_t odd = even * a + c;
    const Ziggurat& z = *ziggurat_;
    int k = 0;
    for (; k + 2 <= n; k += 2) {
      const std::uint64_t bits0 = Engine::output(even);
      const std::uint64_t bits1 = Engine::output(odd);
      const double u0 = signed_uniform(bits0);
      const double u1 = signed_uniform(bits1);
      const unsigned i0 = static_cast<unsigned>(bits0 & 127);
      const unsigned i1 = static_cast<unsigned>(bits1 & 127);
      if (std::fabs(u0) < z.ratio[i0] && std::fabs(u1) < z.ratio[i1]) [[likely]] {
        out[k] = u0 * z.x[i0];
        out[k + 1] = u1 * z.x[i1];
        last = odd;
        even = even * a2 + c2;
        odd = odd * a2 + c2;
        continue;
      }
      // One of the two is outside: normal() goes on from there, the stream
      // just after that draw's number.
      if (std::fabs(u0) < z.ratio[i0]) {
        out[k] = u0 * z.x[i0];
        engine_.state() = odd;
        out[k + 1] = normal_outside(u1, i1);
      } else {
        engine_.state() = even;
        out[k] = normal_outside(u0, i0);
        out[k + 1] = normal();
      }
      last = engine_.state();
      even = last * a + c;
      odd = even * a + c;
    }
    engine_.state() = last;
    if (k < n) out[k] = normal();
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
    const double u = signed_uniform(bits);
    const unsigned i = static_cast<unsigned>(bits & 127);
    if (std::fabs(u) < ziggurat_->ratio[i]) [[likely]] return u * ziggurat_->x[i];
    return normal_outside(u, i);
  }

  // The ziggurat's draw in (-1, 1) from a number: twice the uniform of its
  // top 53 bits, less 1. Twice (v 2^-53) is v 2^-52 to the bit (a product by
  // a power of two is exact here), so one product does.
  static double signed_uniform(std::uint64_t bits) {
    return (static_cast<double>(bits >> 11) + 0.5) * 0x1p-52 - 1;
  }

  // The splitmix64 finalizer: a fixed bijective mix of 64 bits.
  static std::uint64_t mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
  }

 private:
  // The ziggurat's block edges x[0..128] and ratios x[i + 1] / x[i], built
  // once with the portable exp and log.
  struct Ziggurat {
    static constexpr double kTailStart = 3.442619855899;
    double x[129];
    double ratio[128];
  };
  static const Ziggurat& ziggurat_table();

  // The draw u of block i fell outside its rectangle: the tail, a wedge,
  // or a draw again.
  [[gnu::noinline]] double normal_outside(double u, unsigned i) {
    for (;;) {
      if (i == 0) return normal_tail(u < 0);
      const double x = u * ziggurat_->x[i];
      // The density at the block's two edges relative to x's, the two exps
      // at once (the same bits as one by one).
      double f0, f1;
      portable_exp_pair(-0.5 * (ziggurat_->x[i] * ziggurat_->x[i] - x * x),
                        -0.5 * (ziggurat_->x[i + 1] * ziggurat_->x[i + 1] - x * x), f0, f1);
      if (f1 + uniform() * (f0 - f1) < 1.0) return x;
      const std::uint64_t bits = next();
      u = signed_uniform(bits);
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

  static pcg_extras::pcg128_t starting_state(std::uint64_t seed, std::uint64_t path) {
    const std::uint64_t high = mix(seed + 0x9e3779b97f4a7c15u);
    const std::uint64_t low = mix(high ^ mix(path + 0x632be59bd9b4e019u));
    return (static_cast<pcg_extras::pcg128_t>(high) << 64) | low;
  }

  // pcg64 itself, with its state, multiplier and output function at hand
  // for normals(): the library keeps them to the engine and its kind.
  class Engine : public pcg64 {
   public:
    using pcg64::pcg64;
    pcg_extras::pcg128_t& state() { return state_; }
    static constexpr pcg_extras::pcg128_t multiplier() { return pcg64::multiplier(); }
    pcg_extras::pcg128_t increment() const { return pcg64::increment(); }
    static std::uint64_t output(pcg_extras::pcg128_t state) { return pcg64::output(state); }
  };

  Engine engine_;
  const Ziggurat* ziggurat_;
};

}  // namespace zor::risk
