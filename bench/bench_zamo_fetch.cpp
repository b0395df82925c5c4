// Rows through the real zamo and the client library: 10^6 rows fetched in batches of rds_full
// 5, 100 and 1000 beside the sqlite3 command reading the same table to /dev/null.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "pylin_rows.h"
#include "reply_decoder.h"
#include "request_encoder.h"
#include "zamo_process.h"

namespace {

using bench_rows::installation;
using bench_rows::kRows;
using namespace zamo_client;

// zamo logged on as the installation's super user with one session.
struct Zamo {
    std::unique_ptr<ZamoProcess> process;
    std::unique_ptr<ReplyDecoder> decoder;
    std::int32_t session = 0;
    explicit Zamo(const std::vector<std::pair<std::string, std::optional<std::string>>> &environment) {
        installation();
        LaunchOptions options;
        options.program = ZAMO_PROGRAM;
        options.environment = environment;
        options.timeout = std::chrono::milliseconds(120000);
        process = std::make_unique<ZamoProcess>(options);
        decoder = std::make_unique<ReplyDecoder>(*process);
        if (request(initRequest("")).rfind("I !", 0) != 0) std::abort();
        session = std::stoi(request(startSessionRequest("bench")).substr(6));
    }
    std::string request(const std::string &bytes) {
        process->send(bytes);
        return decoder->describeReply();
    }
    std::int32_t prepare(const std::string &text) {
        return std::stoi(request(prepareRequest(session, text)).substr(6));
    }
};

void BM_FetchThroughZamo(benchmark::State &state) {
    Zamo zamo({{"RDS_FULL", std::to_string(state.range(0))}});
    const std::int32_t id = zamo.prepare("SELECT linno, qty FROM pylin600");
    long rows = 0;
    for (auto _ : state) {
        if (zamo.request(executeRequest(id)) != "E !") state.SkipWithError("execute failed");
        for (;;) {
            const std::string batch = zamo.request(fetchRequest(id));
            if (batch.find(" b:t") != std::string::npos || batch.find('?') != std::string::npos) break;
        }
        zamo.request(breakRequest(id));
        rows += kRows;
    }
    state.SetItemsProcessed(rows);
}
BENCHMARK(BM_FetchThroughZamo)->Arg(5)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The sqlite3 command of the distribution reading the same rows, its output thrown away.
void BM_FetchThroughTheSqlite3Command(benchmark::State &state) {
    const std::string command =
        "sqlite3 -readonly '" + installation().db + "' 'SELECT c0, c1 FROM d_pylin600_001' > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("sqlite3 failed");
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_FetchThroughTheSqlite3Command)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
