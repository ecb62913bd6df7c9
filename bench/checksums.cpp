// CRC-32 of 256 MiB: the framework's Verifier and the bundle layer's HashStream against zlib's crc32 on the same
// bytes. Run interleaved and repeated, and compare medians:
//   bench_checksums --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
//       --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <string_view>
#include <vector>

#include "BuiltinAOT/Framework/Utility/Utility.Verifier.h"
#include "Engine/Bundles/HashStream.h"

namespace {

constexpr size_t kBytes = size_t{256} << 20;

const std::vector<uint8_t>& Data() {
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> v(kBytes);
        std::mt19937_64 rng(11);
        for (size_t i = 0; i + 8 <= v.size(); i += 8) {
            uint64_t r = rng();
            for (int k = 0; k < 8; ++k) v[i + k] = static_cast<uint8_t>(r >> (8 * k));
        }
        return v;
    }();
    return data;
}

void BM_VerifierCrc32(benchmark::State& state) {
    const auto& data = Data();
    for (auto _ : state) benchmark::DoNotOptimize(ZK::FW::Utility::Verifier::GetCrc32(data));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_VerifierCrc32)->Unit(benchmark::kMillisecond);

void BM_ZlibCrc32(benchmark::State& state) {
    const auto& data = Data();
    for (auto _ : state) benchmark::DoNotOptimize(crc32_z(0, data.data(), data.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_ZlibCrc32)->Unit(benchmark::kMillisecond);

// The CRC alone: no SHA-256 rides along.
void BM_HashStreamCrc32(benchmark::State& state) {
    const auto& data = Data();
    const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    for (auto _ : state) benchmark::DoNotOptimize(Engine::Bundles::HashStream::Crc32(bytes));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_HashStreamCrc32)->Unit(benchmark::kMillisecond);

// The table a byte at a time, as any polynomial other than the default is computed.
void BM_TableCrc32OtherPolynomial(benchmark::State& state) {
    const auto& data = Data();
    for (auto _ : state) {
        ZK::FW::Utility::Verifier::Crc32 crc(0x82F63B78u, 0xFFFFFFFFu);
        crc.HashCore(data, 0, static_cast<int>(data.size()));
        benchmark::DoNotOptimize(crc.HashFinal());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_TableCrc32OtherPolynomial)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
