// Statements of 25,000 to 100,000 parameters prepared and executed through the real zamo and
// the client: the engine's filter, pushed to msqlite, names every parameter, which the
// network fetch collects once each. Execute of a query sends nothing to the driver, so this
// is the engine's cost of building, collecting and binding (and the protocol's of carrying
// the values), which grows linearly with the parameters.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "sample_copy.h"
#include "zamo_session.h"

namespace {

using namespace zamo_client;

constexpr int kListsPerFilter = 4;  // an IN list holds at most 32767 members in a plan

// cusno IN (?, ...) OR cusno IN (?, ...) ...: n markers in all.
std::string filterOf(int n) {
    std::string text = "SELECT cusno FROM pxcus010 WHERE ";
    const int perList = n / kListsPerFilter;
    for (int l = 0; l < kListsPerFilter; ++l) {
        text += l ? " OR cusno IN (" : "cusno IN (";
        for (int i = 0; i < perList; ++i) text += i ? ",?" : "?";
        text += ")";
    }
    return text;
}

void BM_ExecuteWithParametersThroughZamo(benchmark::State &state) {
    sample_rows_copy();
    const int n = static_cast<int>(state.range(0));
    const std::string text = filterOf(n);
    std::vector<ParameterValue> values;
    for (int i = 0; i < n; ++i) values.push_back({i, std::to_string(i % 5 + 1)});
    ZamoSession zamo({});
    for (auto _ : state) {
        const std::int32_t id = zamo.prepare(text);
        if (zamo.request(executeRequest(id, values)) != "E !") state.SkipWithError("execute failed");
        zamo.request(closeStatementRequest(id));
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ExecuteWithParametersThroughZamo)
    ->ArgName("parameters")
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
