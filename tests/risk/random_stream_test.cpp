#include "risk/random_stream.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

namespace zor::risk {
namespace {

// The engine is the published PCG XSL-RR 128/64: with seed 42 and stream 54
// its first outputs are the reference sequence of the PCG distribution
// (checked here so that an engine of another algorithm cannot slip in).
TEST(PathStream, EngineGivesThePcg64ReferenceSequence) {
  pcg64 engine(42, 54);
  const std::vector<std::uint64_t> reference = {0x86b1da1d72062b68u, 0x1304aa46c9853d39u, 0xa3670e9e0dd50358u,
                                                0xf9090e529a7dae00u, 0xc85b9fd837996f2cu, 0x606121f8e3919196u};
  for (const std::uint64_t expected : reference) EXPECT_EQ(engine(), expected);
}

TEST(PathStream, SameSeedAndPathSameNumbersOtherwiseOthers) {
  PathStream a(5, 17);
  PathStream b(5, 17);
  PathStream other_path(5, 18);
  PathStream other_seed(6, 17);
  int same_path = 0;
  int same_seed = 0;
  for (int i = 0; i < 1000; ++i) {
    const std::uint64_t x = a.next();
    EXPECT_EQ(x, b.next());
    same_path += x == other_path.next();
    same_seed += x == other_seed.next();
  }
  EXPECT_EQ(same_path, 0);
  EXPECT_EQ(same_seed, 0);
}

TEST(PathStream, FirstNumbersOfManyPathsAreDistinct) {
  std::set<std::uint64_t> first;
  for (std::uint64_t path = 0; path < 100000; ++path) first.insert(PathStream(1, path).next());
  EXPECT_EQ(first.size(), 100000u);
}

TEST(PathStream, UniformsLieStrictlyBetweenZeroAndOne) {
  PathStream stream(3, 0);
  double sum = 0;
  const int n = 200000;
  for (int i = 0; i < n; ++i) {
    const double u = stream.uniform();
    ASSERT_GT(u, 0.0);
    ASSERT_LT(u, 1.0);
    sum += u;
  }
  EXPECT_NEAR(sum / n, 0.5, 3 * std::sqrt(1.0 / 12 / n));
}

// below(n): every value 0 to n - 1 about equally often (chi-square with
// n - 1 degrees of freedom, far in its tail only on a fault).
TEST(PathStream, BelowIsUniformOverItsRange) {
  for (const std::uint64_t n : {1u, 2u, 7u, 98u}) {
    PathStream stream(9, n);
    std::vector<int> counts(n, 0);
    const int draws = 98000;
    for (int i = 0; i < draws; ++i) {
      const std::uint64_t x = stream.below(n);
      ASSERT_LT(x, n);
      ++counts[x];
    }
    double chi2 = 0;
    const double expected = static_cast<double>(draws) / static_cast<double>(n);
    for (const int c : counts) chi2 += (c - expected) * (c - expected) / expected;
    const double df = static_cast<double>(n) - 1;
    EXPECT_LE(chi2, df + 6 * std::sqrt(2 * df) + 1) << "n = " << n;
  }
}

// Phi(z) from the library's erfc (a test may use the library: only the
// sampling must not).
double normal_cdf(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }

// The empirical distribution of a million normals against Phi at points from
// -4 to 4 (the ziggurat's blocks, wedges and tail beyond 3.44), each within
// four binomial standard errors; and the first four moments.
TEST(PathStream, NormalsFollowTheNormalDistributionIncludingTheTails) {
  PathStream stream(4, 2);
  const int n = 1000000;
  std::vector<double> points;
  for (double z = -4; z <= 4.0001; z += 0.25) points.push_back(z);
  std::vector<int> below(points.size(), 0);
  double sum = 0, squares = 0, cubes = 0, fourths = 0;
  for (int i = 0; i < n; ++i) {
    const double z = stream.normal();
    sum += z;
    squares += z * z;
    cubes += z * z * z;
    fourths += z * z * z * z;
    for (std::size_t k = 0; k < points.size(); ++k) below[k] += z < points[k];
  }
  for (std::size_t k = 0; k < points.size(); ++k) {
    const double p = normal_cdf(points[k]);
    EXPECT_NEAR(static_cast<double>(below[k]) / n, p, 4 * std::sqrt(p * (1 - p) / n) + 1e-6) << points[k];
  }
  EXPECT_NEAR(sum / n, 0.0, 4 / std::sqrt(n));
  EXPECT_NEAR(squares / n, 1.0, 4 * std::sqrt(2.0 / n));
  EXPECT_NEAR(cubes / n, 0.0, 4 * std::sqrt(15.0 / n));
  EXPECT_NEAR(fourths / n, 3.0, 4 * std::sqrt(96.0 / n));
}

// normals(out, n) is n calls of normal(): the same numbers, and the stream
// left at the same place (the next numbers equal), for blocks of every
// length 0 to 300 (odd ones end with a single draw) over many streams, so
// that the pairs drawn again (wedges, the tail and its draws again, the
// blocks' draws again) fall in every position of a block.
TEST(PathStream, NormalsInABlockAreTheNormalsOneByOne) {
  int tail = 0;
  int compared = 0;
  for (std::uint64_t path = 0; path < 600; ++path) {
    const int n = static_cast<int>(path % 301);
    PathStream one_by_one(path / 7 + 1, path);
    PathStream block(path / 7 + 1, path);
    std::vector<double> out(static_cast<std::size_t>(n) + 1, -99.0);
    block.normals(out.data(), n);
    for (int k = 0; k < n; ++k) {
      const double z = one_by_one.normal();
      ASSERT_EQ(std::bit_cast<std::uint64_t>(out[static_cast<std::size_t>(k)]), std::bit_cast<std::uint64_t>(z))
          << "path " << path << ", normal " << k << " of " << n;
      tail += std::fabs(z) > 3.442619855899;
      ++compared;
    }
    EXPECT_EQ(out[static_cast<std::size_t>(n)], -99.0) << "written past the block";
    for (int k = 0; k < 3; ++k) ASSERT_EQ(block.next(), one_by_one.next()) << "path " << path;
  }
  EXPECT_EQ(compared, 89701);
  EXPECT_GT(tail, 10);  // the tail's draws again were among them
}

}  // namespace
}  // namespace zor::risk
