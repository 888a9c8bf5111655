#include "unicode/utf8_from_code_points.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// GCC and Clang compile single functions for AVX2 and tell at run time
// whether the processor has it.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define SORVANE_HAS_AVX2_PATH 1
#include <immintrin.h>
#endif

namespace sorvane::unicode {
namespace {

constexpr uint32_t kMaxCodePoint = 0x10FFFF;

// Writes one code point at `out`; false for one without a UTF-8 form.
inline bool put_code_point(uint32_t c, unsigned char*& out) {
  if (c < 0x80) {
    *out++ = static_cast<unsigned char>(c);
  } else if (c < 0x800) {
    out[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
    out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    out += 2;
  } else if (c < 0x10000) {
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    out[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
    out[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    out += 3;
  } else {
    if (c > kMaxCodePoint) return false;
    out[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
    out[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    out += 4;
  }
  return true;
}

// The units from i on, up to the first that is not ASCII, as bytes at out;
// at least one unit is left for the caller when one is not ASCII. Bytes past
// the run may be written too, and are written over next; they land only on
// units already read (out <= 4 * i throughout).
inline void narrow_ascii_baseline(const uint32_t* units, size_t count, size_t& i, unsigned char*& out,
                                  unsigned char* const begin) {
#if defined(__SSE2__)
  // Markup is mostly ASCII even on pages in other scripts: sixteen units
  // at a time, narrowed to sixteen bytes, up to the first one not below 0x80.
  const __m128i high = _mm_set1_epi32(static_cast<int>(0xFFFFFF80u));
  const __m128i zero = _mm_setzero_si128();
  // One bit per unit of the vector: set when the unit is ASCII.
  auto ascii_lanes = [&](__m128i v) {
    return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(v, high), zero)));
  };
  while (count - i >= 16) {
    const __m128i* block = reinterpret_cast<const __m128i*>(units + i);
    const __m128i a = _mm_loadu_si128(block);
    const __m128i b = _mm_loadu_si128(block + 1);
    const __m128i c = _mm_loadu_si128(block + 2);
    const __m128i d = _mm_loadu_si128(block + 3);
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
    const __m128i any = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(any, high), zero)) == 0xFFFF) {
      // out <= 4 * i: the bytes land on units of this block at most.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
      out += 16;
      i += 16;
      continue;
    }
    // The ASCII units before the first wide one; the bytes past them are
    // stray and written over next, and may land only on units read.
    const unsigned ascii = static_cast<unsigned>(ascii_lanes(a) | ascii_lanes(b) << 4 | ascii_lanes(c) << 8 |
                                                 ascii_lanes(d) << 12);
    const size_t run = static_cast<size_t>(std::countr_one(ascii));
    if (out + 16 <= begin + 4 * (i + run)) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
      out += run;
      i += run;
    }
    return;
  }
#else
  (void)begin;
  while (count - i >= 2) {
    uint32_t pair[2];
    std::memcpy(pair, units + i, sizeof pair);
    if (((pair[0] | pair[1]) & 0xFFFFFF80u) != 0) return;
    out[0] = static_cast<unsigned char>(pair[0]);
    out[1] = static_cast<unsigned char>(pair[1]);
    out += 2;
    i += 2;
  }
#endif
}

#if defined(SORVANE_HAS_AVX2_PATH)
// The same, thirty-two units per step. Packing works within each 128-bit
// half, so the four groups of eight bytes are put back in order at the end.
__attribute__((target("avx2"))) void narrow_ascii_avx2(const uint32_t* units, size_t count, size_t& i,
                                                       unsigned char*& out, unsigned char* const begin) {
  const __m256i high = _mm256_set1_epi32(static_cast<int>(0xFFFFFF80u));
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  while (count - i >= 32) {
    const __m256i* block = reinterpret_cast<const __m256i*>(units + i);
    const __m256i a = _mm256_loadu_si256(block);
    const __m256i b = _mm256_loadu_si256(block + 1);
    const __m256i c = _mm256_loadu_si256(block + 2);
    const __m256i d = _mm256_loadu_si256(block + 3);
    const __m256i any = _mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d));
    if (!_mm256_testz_si256(any, high)) break;
    const __m256i packed = _mm256_packus_epi16(_mm256_packs_epi32(a, b), _mm256_packs_epi32(c, d));
    // out <= 4 * i: the bytes land on units of this block at most.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permutevar8x32_epi32(packed, order));
    out += 32;
    i += 32;
  }
  // The block with a wide unit, and the tail, sixteen at a time.
  narrow_ascii_baseline(units, count, i, out, begin);
}
#endif

using NarrowAscii = void (*)(const uint32_t*, size_t, size_t&, unsigned char*&, unsigned char*);

std::optional<size_t> rewrite(uint32_t* units, size_t count, NarrowAscii narrow_ascii) {
  // Units are read through memcpy or vector loads and bytes written through
  // an unsigned char pointer, so the overlap is well defined; every read of a
  // unit comes before the writes that may land on it.
  unsigned char* const begin = reinterpret_cast<unsigned char*>(units);
  unsigned char* out = begin;
  size_t i = 0;
  while (i < count) {
    narrow_ascii(units, count, i, out, begin);
    if (i == count) break;
    // Then one unit at a time: at least one, and on through a run of wide
    // ones (a word in another script).
    uint32_t c;
    do {
      std::memcpy(&c, units + i, sizeof c);
      if (!put_code_point(c, out)) return std::nullopt;
      if (++i == count) break;
      std::memcpy(&c, units + i, sizeof c);
    } while (c >= 0x80);
  }
  return static_cast<size_t>(out - begin);
}

}  // namespace

bool processor_runs(AsciiSteps steps) {
  if (steps == AsciiSteps::kBaseline) return true;
#if defined(SORVANE_HAS_AVX2_PATH)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
#else
  return false;
#endif
}

std::optional<size_t> utf8_over_code_points(uint32_t* units, size_t count, AsciiSteps steps) {
#if defined(SORVANE_HAS_AVX2_PATH)
  if (steps == AsciiSteps::kAvx2) return rewrite(units, count, narrow_ascii_avx2);
#endif
  (void)steps;
  return rewrite(units, count, narrow_ascii_baseline);
}

std::optional<size_t> utf8_over_code_points(uint32_t* units, size_t count) {
  static const AsciiSteps widest = processor_runs(AsciiSteps::kAvx2) ? AsciiSteps::kAvx2 : AsciiSteps::kBaseline;
  return utf8_over_code_points(units, count, widest);
}

}  // namespace sorvane::unicode
