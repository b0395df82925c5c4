// The activity log's append path: 10^6 records (session, SQL action, summary) through
// vorp_write, beside fwrite of the same bytes and one append write per record (the floor
// that whole records between processes impose); and the cost of a measured SQL action.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "hal/hal.h"
#include "temp_dir.h"
#include "vorp/vorp.h"
#include "vorp/vorp_format.h"

namespace {

constexpr int kRecords = 1000000;

struct Sample {
    int type;
    std::vector<unsigned char> record;  // host order
};

// A session start, an SQL action and a summary, in host order.
std::vector<Sample> samples() {
    std::vector<Sample> out;
    std::vector<unsigned char> session(28, 0), action(16, 0), summary(64, 0);
    uint16_t kind = 0;
    std::memcpy(session.data(), &kind, 2);
    std::memcpy(session.data() + 20, "S\0-+-+-", 8);
    uint16_t start = 2, sum = 8;
    std::memcpy(action.data(), &start, 2);
    std::memcpy(summary.data(), &sum, 2);
    out.push_back({VORP_SESS, session});
    out.push_back({VORP_SQL, action});
    out.push_back({VORP_SQL, summary});
    return out;
}

// The same records as the file holds them, header included.
std::vector<std::string> fileBytes(const std::vector<Sample> &in) {
    std::vector<std::string> out;
    for (const Sample &s : in) {
        unsigned char header[VORP_HEADER_SIZE];
        vorp_encode_header(VorpHeader{vorp_get_hid(), getpid(), s.type, static_cast<int>(s.record.size())}, header);
        std::vector<unsigned char> body = s.record;
        vorp_hton(s.type, body.data(), static_cast<int>(body.size()));
        out.push_back(std::string(reinterpret_cast<char *>(header), VORP_HEADER_SIZE) +
                      std::string(reinterpret_cast<char *>(body.data()), body.size()));
    }
    return out;
}

void BM_VorpWrite(benchmark::State &state) {
    zamo_test::TempDir dir;
    std::vector<Sample> in = samples();
    for (auto _ : state) {
        vorp_file_name(dir.file("vorp.log").c_str());
        for (int i = 0; i < kRecords; ++i) {
            const Sample &s = in[static_cast<size_t>(i % 3)];
            vorp_write(s.type, s.record.data(), static_cast<int>(s.record.size()));
        }
        vorp_io_exit();
        unlink(dir.file("vorp.log").c_str());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_AppendWritePerRecord(benchmark::State &state) {
    zamo_test::TempDir dir;
    std::vector<std::string> bytes = fileBytes(samples());
    for (auto _ : state) {
        int fd = open(dir.file("write.log").c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600);
        for (int i = 0; i < kRecords; ++i) {
            const std::string &b = bytes[static_cast<size_t>(i % 3)];
            benchmark::DoNotOptimize(write(fd, b.data(), b.size()));
        }
        close(fd);
        unlink(dir.file("write.log").c_str());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_Fwrite(benchmark::State &state) {
    zamo_test::TempDir dir;
    std::vector<std::string> bytes = fileBytes(samples());
    for (auto _ : state) {
        FILE *file = std::fopen(dir.file("fwrite.log").c_str(), "ab");
        for (int i = 0; i < kRecords; ++i) {
            const std::string &b = bytes[static_cast<size_t>(i % 3)];
            std::fwrite(b.data(), 1, b.size(), file);
        }
        std::fclose(file);
        unlink(dir.file("fwrite.log").c_str());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// With "sql 1": one action's start and end (two clock readings and the query's lookup).
void BM_SqlMeasuredAction(benchmark::State &state) {
    vorp_set_state(VORP_SQL, 1);
    vorp_sql_action_start(1, 1, 0, 0);  // binds the writers; the query's data exists
    vorp_sql_action_end(1, 1);
    for (auto _ : state) {
        vorp_sql_action_start(1, 2, 0, 0);
        vorp_sql_action_end(1, 2);
    }
}

void BM_TwoClockReadings(benchmark::State &state) {
    HAL_clock clock{};
    for (auto _ : state) {
        HAL_getclock(&clock);
        benchmark::DoNotOptimize(clock);
        HAL_getclock(&clock);
        benchmark::DoNotOptimize(clock);
    }
}

}  // namespace

BENCHMARK(BM_VorpWrite)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendWritePerRecord)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fwrite)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqlMeasuredAction);
BENCHMARK(BM_TwoClockReadings);
