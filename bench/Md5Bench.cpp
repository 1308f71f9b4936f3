// MD5 throughput on 16 KiB blocks, ours beside OpenSSL's, with the ratio (ours / OpenSSL).
#include "platform/Md5.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
std::vector<uint8_t> Block()
{
    std::vector<uint8_t> block(16384);
    // A repeatable pattern: i = 2 gives 269, stored as 13. As 131 is odd, each run of 256 bytes
    // holds every byte value once.
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = uint8_t(i * 131 + 7);
    return block;
}

void Ours(const std::vector<uint8_t>& block)
{
    tMD5Context context;
    uint8_t digest[16];
    // A fresh context for every block, so set-up and final padding are part of the measured time,
    // as they are in the one-shot EVP_Digest call.
    MD5Init(&context);
    MD5Update(&context, block.data(), block.size());
    MD5Final(digest, &context);
    benchmark::DoNotOptimize(digest);
}

void OpenSsl(const std::vector<uint8_t>& block)
{
    uint8_t digest[16];
    unsigned int length = 0;
    EVP_Digest(block.data(), block.size(), digest, &length, EVP_md5(), nullptr);
    benchmark::DoNotOptimize(digest);
}

void BM_Md5Ours(benchmark::State& state)
{
    const auto block = Block();
    for (auto _ : state)
        Ours(block);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(block.size()));
}
BENCHMARK(BM_Md5Ours);

void BM_Md5OpenSsl(benchmark::State& state)
{
    const auto block = Block();
    for (auto _ : state)
        OpenSsl(block);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(block.size()));
}
BENCHMARK(BM_Md5OpenSsl);

// Best of five timed runs of each, printed as one ratio.
double BestSeconds(void (*run)(const std::vector<uint8_t>&))
{
    const auto block = Block();
    // Starts above any real round, so the first round always replaces it.
    double best = 1e9;
    for (int round = 0; round < 5; ++round)
    {
        auto start = std::chrono::steady_clock::now();
        // One round hashes 5000 blocks, about 78 MiB, which makes clock resolution negligible. The
        // fastest round is kept as the one least disturbed by other load.
        for (int i = 0; i < 5000; ++i)
            run(block);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                                            start).count());
    }
    return best;
}
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double ours = BestSeconds(Ours), reference = BestSeconds(OpenSsl);
    // Throughput is the inverse of time, so the times are divided the other way round: 0.25 s for
    // ours against 0.20 s prints 0.800, and above 1 ours is faster.
    printf("MD5 16 KiB blocks: ours / OpenSSL throughput = %.3f\n", reference / ours);
    benchmark::Shutdown();
    return 0;
}
