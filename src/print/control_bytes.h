#pragma once

// Finding control characters (bytes below 32) in printer text quickly: the
// printer column and the line ends of a text depend on them, and most texts
// hold none.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zor {

// The first byte below 32 in [from, to), or `to`. Sixteen bytes at a time
// where the processor has the vector instructions, then eight: a byte below
// 32 is the only way the subtraction borrows into a byte's top bit while that
// bit was clear, and the lowest such bit is the first such byte (a borrow
// only runs towards higher bytes).
inline const char* first_control_byte(const char* from, const char* to) {
#if defined(__SSE2__)
  const __m128i thirty_ones = _mm_set1_epi8(31);
  for (; to - from >= 16; from += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    // A byte is at most 31 when the smaller of it and 31 is the byte.
    const int found = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(bytes, thirty_ones), bytes));
    if (found) return from + std::countr_zero(static_cast<unsigned>(found));
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kThirtyTwos = 0x2020202020202020u;
    constexpr std::uint64_t kTopBits = 0x8080808080808080u;
    for (; to - from >= 8; from += 8) {
      std::uint64_t word;
      std::memcpy(&word, from, 8);
      const std::uint64_t found = (word - kThirtyTwos) & ~word & kTopBits;
      if (found) return from + std::countr_zero(found) / 8;
    }
  }
  while (from < to && static_cast<unsigned char>(*from) >= 32) ++from;
  return from;
}

// True when some byte of `bytes` is below 32.
inline bool has_control_byte(std::string_view bytes) {
  const char* end = bytes.data() + bytes.size();
  return first_control_byte(bytes.data(), end) != end;
}

}  // namespace zor
