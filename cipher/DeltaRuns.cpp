#include "cipher/DeltaRuns.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// Remainders by 255 without a division: 256 leaves 1 by 255, so a number and
// the sum of its base-256 digits leave the same remainder; the AVX2 code for
// any weights takes the quotient by a multiplication instead. A negative
// product takes the remainder of its magnitude with the sign turned back.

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

#if defined(__x86_64__)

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

// In 32-bit lanes, any products: the delta in the low 8 bits of each lane.
// The quotient by 255 of a magnitude u is (u * 0x80808081) >> 39, and
// u - 255 * q has the low 8 bits of u + q.
KESTRIX_AVX2 inline __m256i AnyWeightLanes(__m256i keys, __m256i weights) {
  const __m256i product = _mm256_mullo_epi32(keys, weights);
  const __m256i negative = _mm256_srai_epi32(product, 31);
  // The magnitude of -2^31 reads as 2^31 when taken as unsigned, as it is here.
  const __m256i magnitude = _mm256_abs_epi32(product);
  const __m256i magic = _mm256_set1_epi32(static_cast<int>(0x80808081u));
  const __m256i evenQuotients = _mm256_srli_epi64(_mm256_mul_epu32(magnitude, magic), 39);
  const __m256i oddQuotients = _mm256_and_si256(
      _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(magnitude, 32), magic), 7),
      _mm256_set1_epi64x(static_cast<long long>(0xFFFFFFFF00000000u)));
  const __m256i remainder =
      _mm256_add_epi32(magnitude, _mm256_or_si256(evenQuotients, oddQuotients));
  const __m256i delta = _mm256_sub_epi32(_mm256_xor_si256(remainder, negative), negative);
  return _mm256_and_si256(delta, _mm256_set1_epi32(0xFF));
}

KESTRIX_AVX2 inline __m256i KeyLanes32(const uint8_t *key) {
  return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(key)));
}

template <DeltaUse use>
KESTRIX_AVX2 void Avx2AnyWeight(const uint8_t *key, uint32_t weight, const uint8_t *in,
                                uint8_t *out, size_t n) {
  const __m256i eight = _mm256_set1_epi32(8);
  const __m256i sixteen = _mm256_set1_epi32(16);
  const __m256i twentyFour = _mm256_set1_epi32(24);
  const __m256i thirtyTwo = _mm256_set1_epi32(32);
  // Packing four vectors of 32-bit lanes leaves their 4-byte groups in the
  // order 0, 2, 4, 6, 1, 3, 5, 7.
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  __m256i weights = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(weight)),
                                     _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i d0 = AnyWeightLanes(KeyLanes32(key + i), weights);
    const __m256i d1 = AnyWeightLanes(KeyLanes32(key + i + 8), _mm256_add_epi32(weights, eight));
    const __m256i d2 = AnyWeightLanes(KeyLanes32(key + i + 16), _mm256_add_epi32(weights, sixteen));
    const __m256i d3 =
        AnyWeightLanes(KeyLanes32(key + i + 24), _mm256_add_epi32(weights, twentyFour));
    const __m256i packed =
        _mm256_packus_epi16(_mm256_packus_epi32(d0, d1), _mm256_packus_epi32(d2, d3));
    Put32<use>(in, out, i, _mm256_permutevar8x32_epi32(packed, order));
    weights = _mm256_add_epi32(weights, thirtyTwo);
  }
  PortableAnyWeight<use>(key + i, weight + static_cast<uint32_t>(i), in == nullptr ? in : in + i,
                         out + i, n - i);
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

#endif // __x86_64__

} // namespace

const DeltaRunCode &PortableDeltaRuns() {
  static constexpr DeltaRunCode code{"portable", PortableNonNegativeRun, PortableAnyWeightRun,
                                     PortableTableRun};
  return code;
}

const DeltaRunCode *Avx2DeltaRuns() {
#if defined(__x86_64__)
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
