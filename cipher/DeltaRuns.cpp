#include "cipher/DeltaRuns.h"

#include <algorithm>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

// Remainders by 255 without a division: 256 leaves 1 by 255, so a number and
// the sum of its base-256 digits leave the same remainder. A negative product
// takes the remainder of its magnitude with the sign turned back; the AVX2
// code for any weights finds it from the digit sum and the sign alone.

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

template <DeltaUse use> inline void Put(const uint8_t *in, uint8_t *out, size_t i, uint32_t delta) {
  if constexpr (use == DeltaUse::Add) {
    out[i] = static_cast<uint8_t>(uint32_t{in[i]} + delta);
  } else if constexpr (use == DeltaUse::Subtract) {
    out[i] = static_cast<uint8_t>(uint32_t{in[i]} - delta);
  } else {
    out[i] = static_cast<uint8_t>(delta);
  }
}

// The weights residue, residue + 1, ... leave the same remainders as the
// run's weights; with at most NonNegativeWeightLimit + 1 of them their
// products with a key byte stay below 2^31.
template <DeltaUse use>
void PortableNonNegative(const uint8_t *key, uint32_t residue, const uint8_t *in, uint8_t *out,
                         size_t n) {
  for (size_t i = 0; i < n; ++i) {
    Put<use>(in, out, i, Rem255(uint32_t{key[i]} * (residue + static_cast<uint32_t>(i))));
  }
}

template <DeltaUse use>
void PortableAnyWeight(const uint8_t *key, uint32_t weight, const uint8_t *in, uint8_t *out,
                       size_t n) {
  for (size_t i = 0; i < n; ++i) {
    Put<use>(in, out, i, AnyWeightDelta(key[i], weight));
    weight += 1u;
  }
}

template <DeltaUse use>
void PortableTable(const uint8_t *deltas, const uint8_t *in, uint8_t *out, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    Put<use>(in, out, i, deltas[i]);
  }
}

void PortableNonNegativeRun(DeltaUse use, const uint8_t *key, uint32_t residue, const uint8_t *in,
                            uint8_t *out, size_t n) {
  switch (use) {
  case DeltaUse::Add:
    return PortableNonNegative<DeltaUse::Add>(key, residue, in, out, n);
  case DeltaUse::Subtract:
    return PortableNonNegative<DeltaUse::Subtract>(key, residue, in, out, n);
  case DeltaUse::Store:
    return PortableNonNegative<DeltaUse::Store>(key, residue, in, out, n);
  }
}

void PortableAnyWeightRun(DeltaUse use, const uint8_t *key, int32_t weight, const uint8_t *in,
                          uint8_t *out, size_t n) {
  const auto first = static_cast<uint32_t>(weight);
  switch (use) {
  case DeltaUse::Add:
    return PortableAnyWeight<DeltaUse::Add>(key, first, in, out, n);
  case DeltaUse::Subtract:
    return PortableAnyWeight<DeltaUse::Subtract>(key, first, in, out, n);
  case DeltaUse::Store:
    return PortableAnyWeight<DeltaUse::Store>(key, first, in, out, n);
  }
}

void PortableTableRun(DeltaUse use, const uint8_t *deltas, const uint8_t *in, uint8_t *out,
                      size_t n) {
  switch (use) {
  case DeltaUse::Add:
    return PortableTable<DeltaUse::Add>(deltas, in, out, n);
  case DeltaUse::Subtract:
    return PortableTable<DeltaUse::Subtract>(deltas, in, out, n);
  case DeltaUse::Store:
    return PortableTable<DeltaUse::Store>(deltas, in, out, n);
  }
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

// Weight remainders of up to 254 + 32 brought back below 255.
KESTRIX_AVX2 inline __m256i Below255(__m256i residues) {
  return _mm256_min_epu16(residues, _mm256_sub_epi16(residues, _mm256_set1_epi16(255)));
}

// In 16-bit lanes, products of at most 255 * 254: the remainder by 255 in the
// low 8 bits of each lane, 0 in the high ones. The digit sum t is at most 508;
// t - 255 when t >= 255 has the low 8 bits of t + 1.
KESTRIX_AVX2 inline __m256i Rem255Lanes16(__m256i products) {
  const __m256i lowByte = _mm256_set1_epi16(0xFF);
  const __m256i sum =
      _mm256_add_epi16(_mm256_and_si256(products, lowByte), _mm256_srli_epi16(products, 8));
  const __m256i atLeast255 = _mm256_srli_epi16(_mm256_add_epi16(sum, _mm256_set1_epi16(1)), 8);
  return _mm256_and_si256(_mm256_add_epi16(sum, atLeast255), lowByte);
}

template <DeltaUse use>
KESTRIX_AVX2 void Avx2NonNegative(const uint8_t *key, uint32_t residue, const uint8_t *in,
                                  uint8_t *out, size_t n) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i step = _mm256_set1_epi16(32);
  const __m256i first = _mm256_set1_epi16(static_cast<short>(residue));
  // Unpacking 32 key bytes to 16-bit lanes puts bytes 0-7 and 16-23 in the
  // low unpack, 8-15 and 24-31 in the high one; packing them back restores
  // the order. The weight remainders follow the same lanes.
  __m256i lowResidues = Below255(_mm256_add_epi16(
      first, _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23)));
  __m256i highResidues = Below255(_mm256_add_epi16(
      first, _mm256_setr_epi16(8, 9, 10, 11, 12, 13, 14, 15, 24, 25, 26, 27, 28, 29, 30, 31)));
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i keys = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(key + i));
    const __m256i low =
        Rem255Lanes16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(keys, zero), lowResidues));
    const __m256i high =
        Rem255Lanes16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(keys, zero), highResidues));
    Put32<use>(in, out, i, _mm256_packus_epi16(low, high));
    lowResidues = Below255(_mm256_add_epi16(lowResidues, step));
    highResidues = Below255(_mm256_add_epi16(highResidues, step));
  }
  const auto tailResidue = static_cast<uint32_t>((residue + i) % 255u);
  PortableNonNegative<use>(key + i, tailResidue, in == nullptr ? in : in + i, out + i, n - i);
}

// In 16-bit lanes, any products, for weights that share their high 16 bits
// (highWeight): the delta in the low 8 bits of each lane, 0 in the high
// ones. With the key byte k and the weight's low 16 bits l, the 32-bit
// product is low + 2^16 * high, low and high the 16-bit halves:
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
  return _mm256_and_si256(_mm256_add_epi16(digitSum, quotient), _mm256_set1_epi16(0xFF));
}

// Weights weight, weight + 1, ... that share their high 16 bits; n a multiple of 32.
template <DeltaUse use>
KESTRIX_AVX2 void Avx2SameHighWeights(const uint8_t *key, uint32_t weight, const uint8_t *in,
                                      uint8_t *out, size_t n) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i step = _mm256_set1_epi16(32);
  const __m256i highWeight = _mm256_set1_epi16(static_cast<short>(weight >> 16));
  const __m256i first = _mm256_set1_epi16(static_cast<short>(weight & 0xFFFFu));
  // The lanes of the unpacked key bytes, as in Avx2NonNegative.
  __m256i lowUnpackWeights = _mm256_add_epi16(
      first, _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23));
  __m256i highUnpackWeights = _mm256_add_epi16(
      first, _mm256_setr_epi16(8, 9, 10, 11, 12, 13, 14, 15, 24, 25, 26, 27, 28, 29, 30, 31));
  for (size_t i = 0; i < n; i += 32) {
    const __m256i keys = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(key + i));
    const __m256i lowDeltas =
        AnyWeightLanes(_mm256_unpacklo_epi8(keys, zero), lowUnpackWeights, highWeight);
    const __m256i highDeltas =
        AnyWeightLanes(_mm256_unpackhi_epi8(keys, zero), highUnpackWeights, highWeight);
    Put32<use>(in, out, i, _mm256_packus_epi16(lowDeltas, highDeltas));
    lowUnpackWeights = _mm256_add_epi16(lowUnpackWeights, step);
    highUnpackWeights = _mm256_add_epi16(highUnpackWeights, step);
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
  for (; i + 32 <= n; i += 32) {
    Put32<use>(in, out, i, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(deltas + i)));
  }
  PortableTable<use>(deltas + i, in == nullptr ? in : in + i, out + i, n - i);
}

KESTRIX_AVX2 void Avx2NonNegativeRun(DeltaUse use, const uint8_t *key, uint32_t residue,
                                     const uint8_t *in, uint8_t *out, size_t n) {
  switch (use) {
  case DeltaUse::Add:
    return Avx2NonNegative<DeltaUse::Add>(key, residue, in, out, n);
  case DeltaUse::Subtract:
    return Avx2NonNegative<DeltaUse::Subtract>(key, residue, in, out, n);
  case DeltaUse::Store:
    return Avx2NonNegative<DeltaUse::Store>(key, residue, in, out, n);
  }
}

KESTRIX_AVX2 void Avx2AnyWeightRun(DeltaUse use, const uint8_t *key, int32_t weight,
                                   const uint8_t *in, uint8_t *out, size_t n) {
  const auto first = static_cast<uint32_t>(weight);
  switch (use) {
  case DeltaUse::Add:
    return Avx2AnyWeight<DeltaUse::Add>(key, first, in, out, n);
  case DeltaUse::Subtract:
    return Avx2AnyWeight<DeltaUse::Subtract>(key, first, in, out, n);
  case DeltaUse::Store:
    return Avx2AnyWeight<DeltaUse::Store>(key, first, in, out, n);
  }
}

KESTRIX_AVX2 void Avx2TableRun(DeltaUse use, const uint8_t *deltas, const uint8_t *in, uint8_t *out,
                               size_t n) {
  switch (use) {
  case DeltaUse::Add:
    return Avx2Table<DeltaUse::Add>(deltas, in, out, n);
  case DeltaUse::Subtract:
    return Avx2Table<DeltaUse::Subtract>(deltas, in, out, n);
  case DeltaUse::Store:
    return Avx2Table<DeltaUse::Store>(deltas, in, out, n);
  }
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
    if (weight >= 0 && weight <= NonNegativeWeightLimit) {
      count = std::min(n, static_cast<size_t>(NonNegativeWeightLimit - weight) + 1u);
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
    if (in != nullptr) {
      in += count;
    }
    n -= count;
    weight = static_cast<int32_t>(static_cast<uint32_t>(weight) + static_cast<uint32_t>(count));
  }
}
