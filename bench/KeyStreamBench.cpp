// Bytes per second of the keystream, block by block as the runs use it: one
// block of BlockSize bytes per iteration, the stream running on from block to
// block so that refills and wraps fall where they fall in a long file.
//
//   BM_NextDelta     one NextDelta call per byte, applied with Encipher: the
//                    block loops as they are.
//   BM_EncipherBytes the fast path, EncipherBytes(stream, in, out, n), which
//                    applies the deltas to a whole run of bytes at once. It is
//                    built as soon as cipher/KeyStream.h declares that function
//                    (see "The fast path" below); the context line
//                    "encipher_bytes" at the head of the output tells whether
//                    it was.
//   BM_CopyBlock     memcpy of the same block: the floor for any work per byte.
//
// Every keystream benchmark runs over the same key sizes (the argument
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

#include "cipher/KeyStream.h"
#include "tests/support/KeyFile.h"
#include "tests/support/SampleBytes.h"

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
  const Bytes in = SampleBytes(BlockSize, 777u);
  Bytes out(BlockSize);
  for (auto _ : state) {
    EncipherBlockByDeltas(stream.Get(), in.data(), out.data(), BlockSize);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(BlockSize));
}

void BM_CopyBlock(benchmark::State &state) {
  const Bytes in = SampleBytes(BlockSize, 777u);
  Bytes out(BlockSize);
  for (auto _ : state) {
    benchmark::DoNotOptimize(in.data());
    std::memcpy(out.data(), in.data(), BlockSize);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(BlockSize));
}

// ---------------------------------------------------------------------------
// The fast path, from cipher/KeyStream.h:
//   void EncipherBytes(KeyStream &stream, const uint8_t *in, uint8_t *out, size_t n);
// giving exactly the bytes of n NextDelta calls applied with Encipher.
// HasEncipherBytes tells at compile time whether the header declares it:
// BM_EncipherBytes is registered beside BM_NextDelta, over the same key sizes,
// when it does, and left out (the context line says so) when it does not, so
// that this program builds on either side of the change. A different
// signature also leaves it out; the call in HasEncipherBytes and
// BM_EncipherBytes is the one to adapt then.
// ---------------------------------------------------------------------------

template <typename Stream>
concept HasEncipherBytes = requires(Stream &stream, const uint8_t *in, uint8_t *out, size_t n) {
  EncipherBytes(stream, in, out, n);
};

template <typename Stream>
requires HasEncipherBytes<Stream>
void BM_EncipherBytes(benchmark::State &state) {
  const KeyFile key(SampleKey(state));
  const Bytes in = SampleBytes(BlockSize, 777u);
  Bytes out(BlockSize);
  {
    // A figure for wrong bytes means nothing: first compare, with the per-byte
    // path, enough blocks to cross the first wrap and the whole pass after it
    // (for a large key, a few refills).
    const size_t keySize = static_cast<size_t>(state.range(0));
    const size_t blocks = std::clamp<size_t>((keySize + keySize / 2) / BlockSize + 2, 2, 40);
    StartedStream byDeltas(key.Path());
    StartedStream fast(key.Path());
    Bytes expected(BlockSize);
    for (size_t block = 0; block < blocks; ++block) {
      EncipherBlockByDeltas(byDeltas.Get(), in.data(), expected.data(), BlockSize);
      Stream &fastStream = fast.Get();
      EncipherBytes(fastStream, in.data(), out.data(), BlockSize);
      if (out != expected) {
        state.SkipWithError("EncipherBytes differs from NextDelta with Encipher");
        return;
      }
    }
  }
  StartedStream started(key.Path());
  Stream &stream = started.Get();
  for (auto _ : state) {
    EncipherBytes(stream, in.data(), out.data(), BlockSize);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(BlockSize));
}

// A template, so that the discarded branch names nothing that does not exist.
template <typename Stream> bool RegisterFastPath() {
  if constexpr (HasEncipherBytes<Stream>) {
    benchmark::RegisterBenchmark("BM_EncipherBytes", BM_EncipherBytes<Stream>)->Apply(KeySizes);
    return true;
  } else {
    return false;
  }
}

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  // Registered here, in the order of the output: before, after, floor.
  benchmark::RegisterBenchmark("BM_NextDelta", BM_NextDelta)->Apply(KeySizes);
  const bool fastPath = RegisterFastPath<KeyStream>();
  benchmark::RegisterBenchmark("BM_CopyBlock", BM_CopyBlock);
  benchmark::AddCustomContext("encipher_bytes",
                              fastPath ? "measured" : "not declared in cipher/KeyStream.h");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
