// Delta runs: the deltas of a run of consecutive key bytes at consecutive
// weights, applied to a run of bytes at once.
//
// Each run function exists in portable code and, on x86-64 processors that
// have it, in AVX2 code; ChosenDeltaRuns picks the fastest one once. Every
// function takes in == out (and, for the key runs, key == out) as well as
// buffers that do not overlap at all; buffers that overlap in part are not
// supported.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrix {

// How a run's deltas meet its bytes: out := in + delta or out := in - delta,
// modulo 256, or out := the low 8 bits of the delta (in is not read).
enum class DeltaUse { Add, Subtract, Store };

// The largest weight whose product with every key byte stays below 2^31: with
// a weight in 0..kNonNegativeWeightLimit, every delta lies in 0..254.
constexpr int32_t kNonNegativeWeightLimit = 8421504;

struct DeltaRunCode {
  const char *name;
  // Weights weight, weight + 1, ..., all in 0..kNonNegativeWeightLimit, given
  // as the remainder of the first one by 255.
  void (*nonNegativeRun)(DeltaUse use, const uint8_t *key, uint32_t residue, const uint8_t *in,
                         uint8_t *out, size_t n);
  // Any weights, counting on in 32-bit two's complement: products of 2^31 or
  // more read as negative and give negative deltas.
  void (*anyWeightRun)(DeltaUse use, const uint8_t *key, int32_t weight, const uint8_t *in,
                       uint8_t *out, size_t n);
  // Deltas given as bytes, one per byte.
  void (*tableRun)(DeltaUse use, const uint8_t *deltas, const uint8_t *in, uint8_t *out, size_t n);
};

const DeltaRunCode &PortableDeltaRuns();
// None when the processor (or the build's target) has no AVX2.
const DeltaRunCode *Avx2DeltaRuns();
// The fastest code that the processor runs.
const DeltaRunCode &ChosenDeltaRuns();

// For i in 0..n-1: applies DeltaOf(key[i], weight + i) to in[i] into out[i],
// the weight counting on in 32-bit two's complement. Splits the run where the
// weights leave or enter 0..kNonNegativeWeightLimit.
void KeyRun(const DeltaRunCode &code, DeltaUse use, const uint8_t *key, int32_t weight,
            const uint8_t *in, uint8_t *out, size_t n);

} // namespace kestrix
