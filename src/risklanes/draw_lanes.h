#pragma once

// The market paths' draws in the forms of the processor (vector_form.h):
// the exps of a path's lognormal factors and the rates of its slots, in
// pairs in the baseline form and four at a time in AVX2 lanes. Each form
// runs the one-by-one operations in every lane, rounded as there, so that
// every form gives the same bits. The channels and slots are the draws'
// own (MarketPaths): a flat channel has its year and weights a[0..4) and
// half_variance; a group of four holds each field lane by lane.

#include <cstddef>
#include <cstdint>

#include "risklanes/portable_math.h"
#include "risklanes/vector_form.h"

namespace zor::risk::draw_lanes {

// The exponents a0 n0 + a1 n1 + a2 n2 + a3 n3 - half variance of the flat
// channels, each on its year's four normals, then their exps two at a time.
template <typename Flat, typename Normals>
void channel_exps_pairs(const Flat* channels, std::size_t count, const Normals& normals, double* x, double* e) {
  for (std::size_t k = 0; k < count; ++k) {
    const Flat& ch = channels[k];
    const auto& n = normals[static_cast<std::size_t>(ch.year)];
    x[k] = ch.a[0] * n[0] + ch.a[1] * n[1] + ch.a[2] * n[2] + ch.a[3] * n[3] - ch.half_variance;
  }
  exp_forms::pairs(x, e, count);
}

#if ZOR_RISK_AVX2_FORMS
// Four doubles in AVX2 lanes, the lane indexes of a shuffle, and four
// doubles from memory.
using Quad = double __attribute__((vector_size(32)));
using Lanes = std::int64_t __attribute__((vector_size(32)));

[[gnu::target("avx2")]] inline Quad load(const double* p) {
  Quad v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

// The exps of the channels four at a time in AVX2 lanes: lane l's exponent
// a0 n0 + a1 n1 + a2 n2 + a3 n3 - half variance, summed left to right as
// one by one, on its year's normals (the four years' rows of normals
// transposed into one vector per factor), then the four exps.
template <typename Group, typename Normals>
[[gnu::target("avx2")]] void channel_exps_avx2(const Group* groups, std::size_t count, const Normals& normals,
                                               double* e) {
  for (std::size_t g = 0; g < count; ++g, e += 4) {
    const Group& group = groups[g];
    const Quad r0 = load(normals[static_cast<std::size_t>(group.year[0])].data());
    const Quad r1 = load(normals[static_cast<std::size_t>(group.year[1])].data());
    const Quad r2 = load(normals[static_cast<std::size_t>(group.year[2])].data());
    const Quad r3 = load(normals[static_cast<std::size_t>(group.year[3])].data());
    const Quad t0 = __builtin_shuffle(r0, r1, Lanes{0, 4, 2, 6});  // r0[0] r1[0] r0[2] r1[2]
    const Quad t1 = __builtin_shuffle(r0, r1, Lanes{1, 5, 3, 7});  // r0[1] r1[1] r0[3] r1[3]
    const Quad t2 = __builtin_shuffle(r2, r3, Lanes{0, 4, 2, 6});
    const Quad t3 = __builtin_shuffle(r2, r3, Lanes{1, 5, 3, 7});
    const Quad n0 = __builtin_shuffle(t0, t2, Lanes{0, 1, 4, 5});
    const Quad n1 = __builtin_shuffle(t1, t3, Lanes{0, 1, 4, 5});
    const Quad n2 = __builtin_shuffle(t0, t2, Lanes{2, 3, 6, 7});
    const Quad n3 = __builtin_shuffle(t1, t3, Lanes{2, 3, 6, 7});
    const Quad x = load(group.a[0].data()) * n0 + load(group.a[1].data()) * n1 + load(group.a[2].data()) * n2 +
                   load(group.a[3].data()) * n3 - load(group.half_variance.data());
    double exponents[4];
    __builtin_memcpy(exponents, &x, sizeof x);
    exp_forms::quad(exponents, e);
  }
}

// The rates of the slots four at a time in AVX2 lanes: mean + scale (e -
// 1) in each lane, rounded to singles as one by one (one conversion, the
// same rounding), and stored each to its place.
template <typename Group>
[[gnu::target("avx2")]] void slot_rates_avx2(const Group* groups, std::size_t count, const double* e, float* values) {
  using Singles = float __attribute__((vector_size(16)));
  for (std::size_t g = 0; g < count; ++g) {
    const Group& group = groups[g];
    const Quad exps = {e[group.exp[0]], e[group.exp[1]], e[group.exp[2]], e[group.exp[3]]};
    const Quad rates = load(group.mean.data()) + load(group.scale.data()) * (exps - 1);
    const Singles singles = __builtin_convertvector(rates, Singles);
    for (int lane = 0; lane < 4; ++lane) values[group.value[static_cast<std::size_t>(lane)]] = singles[lane];
  }
}
#endif

// The exps of the flat channels (count of them) into e, in a form: pairs
// (x holds the exponents), or four at a time, the channels in their groups.
template <typename Flat, typename Group, typename Normals>
struct ChannelExps {
  const Flat* channels;
  std::size_t count;
  const Group* groups;
  std::size_t group_count;
  const Normals& normals;
  double* x;
  double* e;
  template <VectorForm form>
  void operator()() const {
#if ZOR_RISK_AVX2_FORMS
    if constexpr (form == VectorForm::avx2) {
      channel_exps_avx2(groups, group_count, normals, e);
      return;
    }
#endif
    channel_exps_pairs(channels, count, normals, x, e);
  }
};

// The rates of the slots of whole groups in AVX2 lanes; none in the
// baseline form. `done` gets the number of flat slots set, the first that
// the caller takes one by one.
template <typename Group>
struct GroupRates {
  const Group* groups;
  std::size_t group_count;
  const double* e;
  float* values;
  std::size_t& done;
  template <VectorForm form>
  void operator()() const {
    done = 0;
#if ZOR_RISK_AVX2_FORMS
    if constexpr (form == VectorForm::avx2) {
      slot_rates_avx2(groups, group_count, e, values);
      done = 4 * group_count;
    }
#endif
  }
};

}  // namespace zor::risk::draw_lanes
