// Bytes per second of the keystream, block by block as the runs use it: one
// block of kBlockSize bytes per iteration, the stream running on from block to
// block so that refills and wraps fall where they fall in a long file.
//
//   BM_NextDelta     one NextDelta call per byte, applied with Encipher: the
//                    block loops as they are.
//   BM_EncipherBytes the fast path, EncipherBytes(stream, in, out, n), which
//                    applies the deltas to a whole run of bytes at once; its
//                    bytes are compared with BM_NextDelta's before timing.
//   BM_KeyRun        the arithmetic alone: KeyRun over key bytes in memory,
//                    at weights from first_weight on, with no key file read.
//                    Beside BM_EncipherBytes for a 24 MiB key it shows how
//                    much of that figure is reading the key file.
//   BM_CopyBlock     memcpy of the same block: the floor for any work per byte.
//
// The stream benchmarks run over the same key sizes (the argument
// key_bytes): 1 byte and 100 bytes wrap all the time, 300 KiB is a program
// file, 24 MiB starts with weights whose products overflow into negative
// deltas. The key files are real files in the temporary directory, read
// through the platform layer as the programs read them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cipher/DeltaRuns.h"
#include "cipher/KeyStream.h"
#include "front/Blocks.h"
#include "tests/support/KeyFile.h"
#include "tests/support/SampleBytes.h"

using namespace kestrix;

namespace {

using Bytes = std::vector<uint8_t>;

using support::KeyFile;
using support::SampleBytes;

// The key bytes for the benchmark's key_bytes argument.
Bytes SampleKey(const benchmark::State &state) {
  return SampleBytes(static_cast<size_t>(state.range(0)), 12345u);
}

// A keystream opened and started on a key file, closed at the end of scope.
class StartedStream {
public:
  explicit StartedStream(const std::string &keyPath) {
    Open(stream_, keyPath);
    Start(stream_);
  }
  ~StartedStream() { Close(stream_); }
  StartedStream(const StartedStream &) = delete;
  StartedStream &operator=(const StartedStream &) = delete;

  KeyStream &Get() { return stream_; }

private:
  KeyStream stream_;
};

void EncipherBlockByDeltas(KeyStream &stream, const uint8_t *in, uint8_t *out, size_t n) {
  for (size_t i = 0; i < n; ++i)
    out[i] = Encipher(in[i], NextDelta(stream));
}

void KeySizes(benchmark::internal::Benchmark *benchmark) {
  benchmark->ArgName("key_bytes");
  for (int64_t size : {int64_t{1}, int64_t{100}, int64_t{300} << 10, int64_t{24} << 20})
    benchmark->Arg(size);
}

void BM_NextDelta(benchmark::State &state) {
  const KeyFile key(SampleKey(state));
  StartedStream stream(key.Path());
  const Bytes in = SampleBytes(kBlockSize, 777u);
  Bytes out(kBlockSize);
  for (auto _ : state) {
    EncipherBlockByDeltas(stream.Get(), in.data(), out.data(), kBlockSize);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBlockSize));
}

void BM_CopyBlock(benchmark::State &state) {
  const Bytes in = SampleBytes(kBlockSize, 777u);
  Bytes out(kBlockSize);
  for (auto _ : state) {
    benchmark::DoNotOptimize(in.data());
    std::memcpy(out.data(), in.data(), kBlockSize);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBlockSize));
}

void BM_EncipherBytes(benchmark::State &state) {
  const KeyFile key(SampleKey(state));
  const Bytes in = SampleBytes(kBlockSize, 777u);
  Bytes out(kBlockSize);
  {
    // A figure for wrong bytes means nothing: first compare, with the per-byte
    // path, enough blocks to cross the first wrap and the whole pass after it
    // (for a large key, a few refills).
    const size_t keySize = static_cast<size_t>(state.range(0));
    const size_t blocks = std::clamp<size_t>((keySize + keySize / 2) / kBlockSize + 2, 2, 40);
    StartedStream byDeltas(key.Path());
    StartedStream fast(key.Path());
    Bytes expected(kBlockSize);
    for (size_t block = 0; block < blocks; ++block) {
      EncipherBlockByDeltas(byDeltas.Get(), in.data(), expected.data(), kBlockSize);
      EncipherBytes(fast.Get(), in.data(), out.data(), kBlockSize);
      if (out != expected) {
        state.SkipWithError("EncipherBytes differs from NextDelta with Encipher");
        return;
      }
    }
  }
  StartedStream stream(key.Path());
  for (auto _ : state) {
    EncipherBytes(stream.Get(), in.data(), out.data(), kBlockSize);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBlockSize));
}

// From weight 1 every product is non-negative; from 12 MiB, where a 24 MiB
// key starts, products overflow, some into negative deltas. The weights count
// on from block to block over 8 MiB of key bytes in memory, then start again.
void BM_KeyRun(benchmark::State &state) {
  const auto firstWeight = static_cast<int32_t>(state.range(0));
  constexpr size_t kKeyBytes = size_t{8} << 20;
  const Bytes key = SampleBytes(kKeyBytes, 12345u);
  const Bytes in = SampleBytes(kBlockSize, 777u);
  Bytes out(kBlockSize);
  const DeltaRunCode &code = ChosenDeltaRuns();
  size_t at = 0;
  for (auto _ : state) {
    KeyRun(code, DeltaUse::Add, key.data() + at, firstWeight + static_cast<int32_t>(at), in.data(),
           out.data(), kBlockSize);
    at = at + 2 * kBlockSize <= kKeyBytes ? at + kBlockSize : 0;
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBlockSize));
  state.SetLabel(code.name);
}

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  // Registered here, in the order of the output: per byte, fast path, its
  // arithmetic alone, floor.
  benchmark::RegisterBenchmark("BM_NextDelta", BM_NextDelta)->Apply(KeySizes);
  benchmark::RegisterBenchmark("BM_EncipherBytes", BM_EncipherBytes)->Apply(KeySizes);
  benchmark::RegisterBenchmark("BM_KeyRun", BM_KeyRun)
      ->ArgName("first_weight")
      ->Arg(1)
      ->Arg(int64_t{12} << 20);
  benchmark::RegisterBenchmark("BM_CopyBlock", BM_CopyBlock);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
