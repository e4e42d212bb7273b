#pragma once

// The fan charts' rows of four market paths at a time, in the baseline
// form's vectors (intrinsics of SSE and SSE2, both of every x86-64: GCC 12
// builds the conversion of a vector's upper half through scalars and the
// stack when it is written with vector extensions).
//
// A path's row holds its fan cells one after another: each child's fund
// ending balances of plan years 1 to its last, then the family's balance
// of each plan year. Four paths' rows are written together, their values
// read four years at a time as four rows of a matrix and turned into the
// years' columns, each the four paths' values of one year. A family
// balance is the sum, in double and in child order, of its children's
// balances (the first added to 0), rounded to a single: a vector's
// conversion or addition rounds each lane as the scalar one does, so the
// rows are those of one path at a time, bit for bit.

#include <emmintrin.h>

#include <array>
#include <cstddef>

#include "model/child_plan_tables.h"

namespace zor::risk {

// Four paths' family balances of each plan year, two paths in each of two
// vectors of doubles.
class FourFamilyBalances {
 public:
  // Plan years 1 to `years` set to 0.
  void clear(int years) {
    for (int y = 1; y <= years; ++y) sums_[static_cast<std::size_t>(y)] = {_mm_setzero_pd(), _mm_setzero_pd()};
  }
  // The four paths' values of plan year y added to their balances.
  void add(int y, __m128 added) {
    Sums& sum = sums_[static_cast<std::size_t>(y)];
    sum.low = _mm_add_pd(sum.low, _mm_cvtps_pd(added));
    sum.high = _mm_add_pd(sum.high, _mm_cvtps_pd(_mm_movehl_ps(added, added)));
  }
  // The four paths' balances of plan year y, each rounded to a single.
  __m128 singles(int y) const {
    const Sums& sum = sums_[static_cast<std::size_t>(y)];
    return _mm_movelh_ps(_mm_cvtpd_ps(sum.low), _mm_cvtpd_ps(sum.high));
  }

 private:
  struct Sums {
    __m128d low, high;
  };
  std::array<Sums, kPlanYearSlots> sums_;
};

// One child's cells of four paths: path q's fund ending balances
// balance[q][1..last] into rows[q] at cell + y, each added to the paths'
// family balance of its year, but in the last year what remains after the
// rollover, remaining[q].
inline void four_child_cells(const float* const* balance, const float* remaining, int last, float* const* rows,
                             int cell, FourFamilyBalances& family) {
  int y = 1;
  for (; y + 4 <= last; y += 4) {
    __m128 a = _mm_loadu_ps(balance[0] + y);
    __m128 b = _mm_loadu_ps(balance[1] + y);
    __m128 c = _mm_loadu_ps(balance[2] + y);
    __m128 d = _mm_loadu_ps(balance[3] + y);
    _mm_storeu_ps(rows[0] + static_cast<std::size_t>(cell + y), a);
    _mm_storeu_ps(rows[1] + static_cast<std::size_t>(cell + y), b);
    _mm_storeu_ps(rows[2] + static_cast<std::size_t>(cell + y), c);
    _mm_storeu_ps(rows[3] + static_cast<std::size_t>(cell + y), d);
    _MM_TRANSPOSE4_PS(a, b, c, d);
    family.add(y, a);
    family.add(y + 1, b);
    family.add(y + 2, c);
    family.add(y + 3, d);
  }
  for (; y <= last; ++y) {
    const auto at = static_cast<std::size_t>(y);
    for (int q = 0; q < 4; ++q) rows[q][static_cast<std::size_t>(cell + y)] = balance[q][at];
    family.add(y, y < last ? _mm_setr_ps(balance[0][at], balance[1][at], balance[2][at], balance[3][at])
                           : _mm_setr_ps(remaining[0], remaining[1], remaining[2], remaining[3]));
  }
}

// The family's cells of four paths: plan years 1 to `years` of their
// family balances into rows[q] at cell + y.
inline void four_family_cells(const FourFamilyBalances& family, int years, float* const* rows, int cell) {
  int y = 1;
  for (; y + 4 <= years + 1; y += 4) {
    __m128 a = family.singles(y);
    __m128 b = family.singles(y + 1);
    __m128 c = family.singles(y + 2);
    __m128 d = family.singles(y + 3);
    _MM_TRANSPOSE4_PS(a, b, c, d);
    _mm_storeu_ps(rows[0] + static_cast<std::size_t>(cell + y), a);
    _mm_storeu_ps(rows[1] + static_cast<std::size_t>(cell + y), b);
    _mm_storeu_ps(rows[2] + static_cast<std::size_t>(cell + y), c);
    _mm_storeu_ps(rows[3] + static_cast<std::size_t>(cell + y), d);
  }
  for (; y <= years; ++y) {
    alignas(16) float four[4];
    _mm_store_ps(four, family.singles(y));
    for (int q = 0; q < 4; ++q) rows[q][static_cast<std::size_t>(cell + y)] = four[q];
  }
}

// Cells k to k + 3 of the rows of paths 0 to n - 1 (path j's row at
// rows + j * stride, n a multiple of four or the rows padded to one) turned
// into four rows of the paths' values, cell k + i's path j at
// tile[i * tile_stride + j].
inline void cells_into_tile(const float* rows, std::size_t stride, std::size_t k, std::size_t n, float* tile,
                            std::size_t tile_stride) {
  for (std::size_t j = 0; j < n; j += 4) {
    const float* from = rows + j * stride + k;
    __m128 a = _mm_loadu_ps(from);
    __m128 b = _mm_loadu_ps(from + stride);
    __m128 c = _mm_loadu_ps(from + 2 * stride);
    __m128 d = _mm_loadu_ps(from + 3 * stride);
    _MM_TRANSPOSE4_PS(a, b, c, d);
    _mm_storeu_ps(tile + j, a);
    _mm_storeu_ps(tile + tile_stride + j, b);
    _mm_storeu_ps(tile + 2 * tile_stride + j, c);
    _mm_storeu_ps(tile + 3 * tile_stride + j, d);
  }
}

}  // namespace zor::risk
