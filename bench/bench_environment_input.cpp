// What zamo reads from its environment, at the sizes a hostile client or a planted file
// reaches: the byte trace of a 20 MB option string, a 100,000-line qve_vars file and the
// parse of a 10 MB option string of separators.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "OptionTokenizer.h"
#include "ParameterMap.h"
#include "PrivateFile.h"
#include "Tracer.h"
#include "al_1/qve_vars.h"

namespace {

std::string scratchPath(const char *name) {
    const char *tmp = std::getenv("TMPDIR");
    return std::string(tmp != nullptr ? tmp : "/tmp") + "/zamo_bench_" + std::to_string(::getpid()) + "_" + name;
}

void BM_TraceBytes20MB(benchmark::State &state) {
    const std::string bytes(20 << 20, ';');
    const std::string path = scratchPath("trace");
    for (auto _ : state) {
        ::unlink(path.c_str());
        std::FILE *file = openPrivateFile(path.c_str(), false, _IOLBF);
        if (file == nullptr) {
            state.SkipWithError("cannot open the trace file");
            return;
        }
        Tracer tracer;
        tracer.SetTraceFile(file);
        tracer.TraceBytes(bytes.data(), bytes.size());
        tracer.Trace("\n");
        tracer.Close();
    }
    ::unlink(path.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_TraceBytes20MB)->Unit(benchmark::kMillisecond);

void BM_QveVars100000Lines(benchmark::State &state) {
    const std::string path = scratchPath("qve_vars");
    int iteration = 0;
    for (auto _ : state) {
        // Names of their own in every round, so that each round defines 100,000 variables.
        state.PauseTiming();
        std::string lines;
        for (int i = 0; i < 100000; ++i) lines += "B" + std::to_string(iteration) + "_" + std::to_string(i) + "=v\n";
        ++iteration;
        std::FILE *file = std::fopen(path.c_str(), "w");
        std::fwrite(lines.data(), 1, lines.size(), file);
        std::fclose(file);
        state.ResumeTiming();
        read_var_file(path.c_str());
    }
    ::unlink(path.c_str());
}
BENCHMARK(BM_QveVars100000Lines)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OptionString10MBOfSeparators(benchmark::State &state) {
    const std::string text(10 << 20, ';');
    for (auto _ : state) {
        ParameterMap map(10);
        map.Register("QVE");
        map.SetValuesFromOptionString(text);
        benchmark::DoNotOptimize(maskConnectionOptions(text));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_OptionString10MBOfSeparators)->Unit(benchmark::kMillisecond);

}  // namespace
