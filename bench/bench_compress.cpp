// Throughput of the .Z compressor and expander on text-like and random data, in memory.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "al_1/lzw_codec.h"
#include "al_1/lzw_format.h"
#include "al_1/stream.h"

namespace {

// Each benchmark makes its megabyte of input before the timed loop and then runs the codec on it
// through byte-array streams. The expander's input comes from one untimed call of compress.
// Opening and closing the streams is part of every timed pass.
constexpr size_t kSize = 1 << 20;

std::string text_like() {
    std::string s;
    for (int i = 0; s.size() < kSize; ++i) s += "row " + std::to_string(i % 1000) + " company 001 customer name;\n";
    return s.substr(0, kSize);
}

std::string random_data() {
    // The fixed seed gives the same bytes on every run, so results can be compared.
    std::mt19937 gen(1);
    std::string s(kSize, '\0');
    for (auto &c : s) c = static_cast<char>(gen());
    return s;
}

std::string compress(std::string &data) {
    Stream *in = sopenFixedByteArray(data.data(), static_cast<long>(data.size()), "r");
    Stream *out = sopenVariableByteArray("w", kSize, 0);
    lzw::Counts counts;
    lzw::compress_stream(in, out, COMPRESS_BLOCK_MODE | COMPRESS_FORCE | 16, lzw::kLargestHashSize, counts);
    void *start = nullptr;
    long size = 0;
    getByteArrayProperties(out, &start, &size);
    // The bytes are copied out before the stream that holds them is closed.
    std::string z(static_cast<char *>(start), static_cast<size_t>(size));
    sclose(in);
    sclose(out);
    return z;
}

void expand(std::string &z) {
    Stream *in = sopenFixedByteArray(z.data(), static_cast<long>(z.size()), "r");
    Stream *out = sopen("/dev/null", "w");
    int width = 0;
    bool block = false;
    // The header must be read first: it yields the width and block mode that expand_stream needs.
    lzw::read_header(in, width, block);
    lzw::expand_stream(in, out, width, block, false, false);
    sclose(in);
    sclose(out);
}

template <std::string (*Make)()>
void BM_Compress(benchmark::State &state) {
    std::string data = Make();
    for (auto _ : state) benchmark::DoNotOptimize(compress(data));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

template <std::string (*Make)()>
void BM_Expand(benchmark::State &state) {
    std::string data = Make();
    std::string z = compress(data);
    for (auto _ : state) expand(z);
    // Counts expanded bytes, not the size of z, so the rate compares directly with BM_Compress: 10
    // iterations count as 10485760 bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

BENCHMARK(BM_Compress<text_like>);
BENCHMARK(BM_Compress<random_data>);
BENCHMARK(BM_Expand<text_like>);
BENCHMARK(BM_Expand<random_data>);

}  // namespace
