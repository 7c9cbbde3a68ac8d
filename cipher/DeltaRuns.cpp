#include "cipher/DeltaRuns.h"

#include <algorithm>
#include <type_traits>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace kestrix {

// Remainders by 255 without a division: 256 leaves 1 by 255, so a number and
// the sum of its base-256 digits leave the same remainder. A negative product
// takes the remainder of its magnitude with the sign turned back; the AVX2
// code for any weights finds it from the digit sum and the sign alone. The
// AVX2 code for non-negative weights multiplies each key byte by its weight's
// remainder, from a table, and divides by 255 with a multiplication.

namespace {

// u rem 255 for any 32-bit u.
inline uint32_t Rem255(uint32_t u) {
  uint32_t sum = (u & 0x00FF00FFu) + ((u >> 8) & 0x00FF00FFu); // two sums, each at most 510
  sum = (sum & 0xFFFFu) + (sum >> 16);                         // at most 1020
  sum = (sum & 0xFFu) + (sum >> 8);                            // at most 258
  return sum >= 255u ? sum - 255u : sum;
}

// The delta of a key byte at any weight, in two's complement.
inline uint32_t AnyWeightDelta(uint8_t keyByte, uint32_t weight) {
  const uint32_t product = uint32_t{keyByte} * weight;
  const uint32_t negative = 0u - (product >> 31); // all ones for a negative product
  const uint32_t magnitude = (product ^ negative) - negative;
  return (Rem255(magnitude) ^ negative) - negative;
}

template <DeltaUse use>
inline void WriteDeltaByte(const uint8_t *in, uint8_t *out, size_t i, uint32_t delta) {
  if constexpr (use == DeltaUse::Add)
    out[i] = static_cast<uint8_t>(uint32_t{in[i]} + delta);
  else if constexpr (use == DeltaUse::Subtract)
    out[i] = static_cast<uint8_t>(uint32_t{in[i]} - delta);
  else
    out[i] = static_cast<uint8_t>(delta);
}

// Calls call with the use as a compile-time constant: the one place where a
// run's use picks the code made for it.
template <typename Call> inline void CallWithUseConstant(DeltaUse use, Call call) {
  switch (use) {
  case DeltaUse::Add:
    return call(std::integral_constant<DeltaUse, DeltaUse::Add>{});
  case DeltaUse::Subtract:
    return call(std::integral_constant<DeltaUse, DeltaUse::Subtract>{});
  case DeltaUse::Store:
    return call(std::integral_constant<DeltaUse, DeltaUse::Store>{});
  }
}

// The weights residue, residue + 1, ... leave the same remainders as the
// run's weights; with at most kNonNegativeWeightLimit + 1 of them their
// products with a key byte stay below 2^31.
template <DeltaUse use>
void PortableNonNegative(const uint8_t *key, uint32_t residue, const uint8_t *in, uint8_t *out,
                         size_t n) {
  for (size_t i = 0; i < n; ++i)
    WriteDeltaByte<use>(in, out, i,
                        Rem255(uint32_t{key[i]} * (residue + static_cast<uint32_t>(i))));
}

template <DeltaUse use>
void PortableAnyWeight(const uint8_t *key, uint32_t weight, const uint8_t *in, uint8_t *out,
                       size_t n) {
  for (size_t i = 0; i < n; ++i) {
    WriteDeltaByte<use>(in, out, i, AnyWeightDelta(key[i], weight));
    weight += 1u;
  }
}

template <DeltaUse use>
void PortableTable(const uint8_t *deltas, const uint8_t *in, uint8_t *out, size_t n) {
  for (size_t i = 0; i < n; ++i)
    WriteDeltaByte<use>(in, out, i, deltas[i]);
}

void PortableNonNegativeRun(DeltaUse use, const uint8_t *key, uint32_t residue, const uint8_t *in,
                            uint8_t *out, size_t n) {
  CallWithUseConstant(
      use,
      [&](auto constant) {
        PortableNonNegative<decltype(constant)::value>(key, residue, in, out, n);
      });
}

void PortableAnyWeightRun(DeltaUse use, const uint8_t *key, int32_t weight, const uint8_t *in,
                          uint8_t *out, size_t n) {
  const auto first = static_cast<uint32_t>(weight);
  CallWithUseConstant(use, [&](auto constant) {
    PortableAnyWeight<decltype(constant)::value>(key, first, in, out, n);
  });
}

void PortableTableRun(DeltaUse use, const uint8_t *deltas, const uint8_t *in, uint8_t *out,
                      size_t n) {
  CallWithUseConstant(
      use, [&](auto constant) { PortableTable<decltype(constant)::value>(deltas, in, out, n); });
}

#if defined(__x86_64__) && defined(__GNUC__)

#define KESTRIX_AVX2 __attribute__((target("avx2")))

// 32 bytes at a time; the portable code takes the last few.

template <DeltaUse use>
KESTRIX_AVX2 inline void Put32(const uint8_t *in, uint8_t *out, size_t i, __m256i deltas) {
  auto *const target = reinterpret_cast<__m256i *>(out + i);
  if constexpr (use == DeltaUse::Store) {
    _mm256_storeu_si256(target, deltas);
  } else {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + i));
    _mm256_storeu_si256(target, use == DeltaUse::Add ? _mm256_add_epi8(bytes, deltas)
                                                     : _mm256_sub_epi8(bytes, deltas));
  }
}

// Key bytes in 16-bit lanes by their place: those at even offsets in the low
// bytes of the lanes, those at odd offsets in the high bytes. Deltas come back
// the same way, so no byte changes place and the lanes never cross.
KESTRIX_AVX2 inline __m256i JoinedDeltas(__m256i evenDeltas, __m256i oddDeltas) {
  // Each delta in the low 8 bits of its lane; the high 8 bits do not matter.
  return _mm256_blendv_epi8(evenDeltas, _mm256_slli_epi16(oddDeltas, 8),
                            _mm256_set1_epi16(static_cast<short>(0xFF00)));
}

// The weight remainders of a non-negative run, as signed bytes that vpmaddubsw
// multiplies with the unsigned key bytes: r in 0..127 as it is, r in 128..254
// as r - 255, which leaves the same remainder. Entry x holds the remainder of
// x, in parts[x % 2] (0 in the other part), so that one load from
// parts[p] + x gives the remainders of weights x, x + 2, ... in the low bytes
// of the lanes when p is the parity of x, and those of x + 1, x + 3, ... in
// the high bytes otherwise. A run steps back by kResidueTurn, a multiple of 255
// and even, before it reads past the end.
constexpr size_t kResidueTurn = 8 * 255;
struct SignedResidues {
  int8_t parts[2][kResidueTurn + 32];
};
constexpr SignedResidues MakeSignedResidues() {
  SignedResidues residues{};
  for (size_t x = 0; x < kResidueTurn + 32; ++x) {
    const auto r = static_cast<int>(x % 255u);
    residues.parts[x % 2][x] = static_cast<int8_t>(r > 127 ? r - 255 : r);
  }
  return residues;
}
alignas(64) constexpr SignedResidues kSignedResidues = MakeSignedResidues();

// In 16-bit lanes, the products k * c of key bytes and signed remainders,
// -32385..32385, leave the remainder of k * (weight rem 255). With 128 * 255 + 1
// added the lane z is 1 more than a number x in 255..65025 that leaves the
// same remainder; x div 255 is (z * 257) >> 16, and x - 255 * (x div 255) has
// the low 8 bits of z - 1 + x div 255. This gives each delta plus 1, in 1..255.
KESTRIX_AVX2 inline __m256i RemainderPlusOne(__m256i signedProducts) {
  const __m256i z = _mm256_add_epi16(signedProducts, _mm256_set1_epi16(128 * 255 + 1));
  return _mm256_add_epi16(z, _mm256_mulhi_epu16(z, _mm256_set1_epi16(257)));
}

template <DeltaUse use>
KESTRIX_AVX2 void Avx2NonNegative(const uint8_t *key, uint32_t residue, const uint8_t *in,
                                  uint8_t *out, size_t n) {
  size_t at = residue;
  const int8_t *evenResidues = kSignedResidues.parts[at % 2] + at;
  const int8_t *oddResidues = kSignedResidues.parts[1 - at % 2] + at;
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i keys = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(key + i));
    const __m256i even = RemainderPlusOne(_mm256_maddubs_epi16(
        keys, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(evenResidues))));
    const __m256i odd = RemainderPlusOne(_mm256_maddubs_epi16(
        keys, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(oddResidues))));
    Put32<use>(in, out, i, _mm256_sub_epi8(JoinedDeltas(even, odd), _mm256_set1_epi8(1)));
    at += 32;
    evenResidues += 32;
    oddResidues += 32;
    if (at >= kResidueTurn) {
      at -= kResidueTurn;
      evenResidues -= kResidueTurn;
      oddResidues -= kResidueTurn;
    }
  }
  const auto tailResidue = static_cast<uint32_t>((residue + i) % 255u);
  PortableNonNegative<use>(key + i, tailResidue, in == nullptr ? in : in + i, out + i, n - i);
}

// In 16-bit lanes, any products, for weights that share their high 16 bits
// (highWeight): the delta in the low 8 bits of each lane. With the key byte k
// and the weight's low 16 bits l, the 32-bit product is low + 2^16 * high,
// low and high the 16-bit halves:
//   low  = the low 16 bits of k * l,
//   high = the high 16 bits of k * l plus k * highWeight, modulo 2^16;
// the product is negative when the top bit of high is set. 2^16 and 256 leave
// 1 by 255, so the product leaves the remainder of the digit sum t of low and
// high in base 256, at most 1020 (at least 128 when the product is negative).
// With n = 1 for a negative product and 0 otherwise, the delta read as a byte
// is t + (t - 2n) div 255 modulo 256, since -255 and 1 are the same modulo 256:
// for n = 0 the delta is t - 255 * (t div 255); for n = 1 the product leaves
// t - 1 by 255, and the delta, from -254 to 0, is
// (t - 2) - 255 * ((t - 2) div 255) - 254. And x div 255 is
// ((x + 1) * 257) >> 16 for x + 1 up to 65535.
KESTRIX_AVX2 inline __m256i AnyWeightLanes(__m256i keys, __m256i lowWeights, __m256i highWeight) {
  const __m256i low = _mm256_mullo_epi16(keys, lowWeights);
  const __m256i high =
      _mm256_add_epi16(_mm256_mulhi_epu16(keys, lowWeights), _mm256_mullo_epi16(keys, highWeight));
  const __m256i ones = _mm256_set1_epi8(1);
  const __m256i digitSum =
      _mm256_add_epi16(_mm256_maddubs_epi16(low, ones), _mm256_maddubs_epi16(high, ones));
  // 1 - 2n: +1, or -1 for a negative product.
  const __m256i offset = _mm256_or_si256(_mm256_srai_epi16(high, 15), _mm256_set1_epi16(1));
  const __m256i quotient =
      _mm256_mulhi_epu16(_mm256_add_epi16(digitSum, offset), _mm256_set1_epi16(257));
  return _mm256_add_epi16(digitSum, quotient);
}

// Weights weight, weight + 1, ... that share their high 16 bits; n a multiple of 32.
template <DeltaUse use>
KESTRIX_AVX2 void Avx2SameHighWeights(const uint8_t *key, uint32_t weight, const uint8_t *in,
                                      uint8_t *out, size_t n) {
  const __m256i lowByte = _mm256_set1_epi16(0xFF);
  const __m256i step = _mm256_set1_epi16(32);
  const __m256i highWeight = _mm256_set1_epi16(static_cast<short>(weight >> 16));
  // The weights of the key bytes at even offsets, and at odd ones.
  __m256i evenWeights = _mm256_add_epi16(
      _mm256_set1_epi16(static_cast<short>(weight & 0xFFFFu)),
      _mm256_setr_epi16(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30));
  __m256i oddWeights = _mm256_add_epi16(evenWeights, _mm256_set1_epi16(1));
  for (size_t i = 0; i < n; i += 32) {
    const __m256i keys = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(key + i));
    const __m256i even = AnyWeightLanes(_mm256_and_si256(keys, lowByte), evenWeights, highWeight);
    const __m256i odd = AnyWeightLanes(_mm256_srli_epi16(keys, 8), oddWeights, highWeight);
    Put32<use>(in, out, i, JoinedDeltas(even, odd));
    evenWeights = _mm256_add_epi16(evenWeights, step);
    oddWeights = _mm256_add_epi16(oddWeights, step);
  }
}

// Split where the weights' high 16 bits change: the whole vectors of each
// piece in AVX2, the last few bytes of each piece in portable code.
template <DeltaUse use>
KESTRIX_AVX2 void Avx2AnyWeight(const uint8_t *key, uint32_t weight, const uint8_t *in,
                                uint8_t *out, size_t n) {
  for (size_t i = 0; i < n;) {
    const uint32_t first = weight + static_cast<uint32_t>(i);
    const size_t piece = std::min<size_t>(n - i, 0x10000u - (first & 0xFFFFu));
    const size_t vectors = piece / 32 * 32;
    Avx2SameHighWeights<use>(key + i, first, in == nullptr ? in : in + i, out + i, vectors);
    PortableAnyWeight<use>(key + i + vectors, first + static_cast<uint32_t>(vectors),
                           in == nullptr ? in : in + i + vectors, out + i + vectors,
                           piece - vectors);
    i += piece;
  }
}

template <DeltaUse use>
KESTRIX_AVX2 void Avx2Table(const uint8_t *deltas, const uint8_t *in, uint8_t *out, size_t n) {
  size_t i = 0;
  for (; i + 32 <= n; i += 32)
    Put32<use>(in, out, i, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(deltas + i)));
  PortableTable<use>(deltas + i, in == nullptr ? in : in + i, out + i, n - i);
}

void Avx2NonNegativeRun(DeltaUse use, const uint8_t *key, uint32_t residue, const uint8_t *in,
                        uint8_t *out, size_t n) {
  CallWithUseConstant(
      use,
      [&](auto constant) { Avx2NonNegative<decltype(constant)::value>(key, residue, in, out, n); });
}

void Avx2AnyWeightRun(DeltaUse use, const uint8_t *key, int32_t weight, const uint8_t *in,
                      uint8_t *out, size_t n) {
  const auto first = static_cast<uint32_t>(weight);
  CallWithUseConstant(use, [&](auto constant) {
    Avx2AnyWeight<decltype(constant)::value>(key, first, in, out, n);
  });
}

void Avx2TableRun(DeltaUse use, const uint8_t *deltas, const uint8_t *in, uint8_t *out, size_t n) {
  CallWithUseConstant(
      use, [&](auto constant) { Avx2Table<decltype(constant)::value>(deltas, in, out, n); });
}

#endif // __x86_64__ && __GNUC__

} // namespace

const DeltaRunCode &PortableDeltaRuns() {
  static constexpr DeltaRunCode code{"portable", PortableNonNegativeRun, PortableAnyWeightRun,
                                     PortableTableRun};
  return code;
}

const DeltaRunCode *Avx2DeltaRuns() {
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool supported = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  static constexpr DeltaRunCode code{"avx2", Avx2NonNegativeRun, Avx2AnyWeightRun, Avx2TableRun};
  return supported ? &code : nullptr;
#else
  return nullptr;
#endif
}

const DeltaRunCode &ChosenDeltaRuns() {
  static const DeltaRunCode &chosen =
      Avx2DeltaRuns() != nullptr ? *Avx2DeltaRuns() : PortableDeltaRuns();
  return chosen;
}

void KeyRun(const DeltaRunCode &code, DeltaUse use, const uint8_t *key, int32_t weight,
            const uint8_t *in, uint8_t *out, size_t n) {
  while (n > 0) {
    size_t count;
    if (weight >= 0 && weight <= kNonNegativeWeightLimit) {
      count = std::min(n, static_cast<size_t>(kNonNegativeWeightLimit - weight) + 1u);
      code.nonNegativeRun(use, key, static_cast<uint32_t>(weight) % 255u, in, out, count);
    } else {
      // Above the limit the weights count on through the largest 32-bit
      // weight and the negative ones; the next run starts at weight 0.
      const uint64_t untilZero = (uint64_t{1} << 32) - static_cast<uint32_t>(weight);
      count = static_cast<size_t>(std::min<uint64_t>(n, untilZero));
      code.anyWeightRun(use, key, weight, in, out, count);
    }
    key += count;
    out += count;
    if (in != nullptr)
      in += count;
    n -= count;
    weight = static_cast<int32_t>(static_cast<uint32_t>(weight) + static_cast<uint32_t>(count));
  }
}

} // namespace kestrix
