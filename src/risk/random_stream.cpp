#include "risk/random_stream.h"

namespace zor::risk {

const PathStream::Ziggurat& PathStream::ziggurat_table() {
  static const Ziggurat table = [] {
    // 128 blocks of equal area v under the density exp(-x^2 / 2), the
    // bottom one with the tail beyond r.
    constexpr double r = Ziggurat::kTailStart;
    constexpr double v = 9.91256303526217e-3;
    Ziggurat z{};
    double f = portable_exp(-0.5 * r * r);
    z.x[0] = v / f;
    z.x[1] = r;
    z.x[128] = 0;
    for (int i = 2; i < 128; ++i) {
      z.x[i] = std::sqrt(-2 * portable_log(v / z.x[i - 1] + f));
      f = portable_exp(-0.5 * z.x[i] * z.x[i]);
    }
    for (int i = 0; i < 128; ++i) z.ratio[i] = z.x[i + 1] / z.x[i];
    return z;
  }();
  return table;
}

}  // namespace zor::risk
