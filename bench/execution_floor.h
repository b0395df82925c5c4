// The floor of one execution of a prepared query through zamo: each pipe round trip it needs,
// with the bytes it carries (the client's Execute, Fetch and Break to zamo; zamo's one request
// to the driver, which carries the execution together with its first fetch), and SQLite's own
// re-bind and step of the same query on the driver's file.
#pragma once

#include <sqlite3.h>

#include <string>

#include "pipe_echo.h"
#include "zamo_session.h"

namespace bench_pipes {

// The round trips of one execution with `key` of prepared statement `id`, each with its bytes:
// the client's requests and zamo's replies as the client counts them, zamo's request to the
// driver and its answer as the rest of what zamo read and wrote meanwhile. Empty when the
// execution fails.
struct ExecutionTraffic {
    PipeEcho::Exchanges client, driver;
};
inline ExecutionTraffic execution_traffic(ZamoSession &zamo, std::int32_t id, int key) {
    using namespace zamo_client;
    ExecutionTraffic traffic;
    const auto [readBefore, writtenBefore] = zamo.ioBytes();
    std::string reply;
    traffic.client.push_back(zamo.exchange(executeRequest(id, {{0, std::to_string(key)}}), &reply));
    if (reply != "E !") return {};
    traffic.client.push_back(zamo.exchange(fetchRequest(id), &reply));
    if (reply.find(" b:t") == std::string::npos) return {};
    traffic.client.push_back(zamo.exchange(breakRequest(id)));
    const auto [readAfter, writtenAfter] = zamo.ioBytes();
    std::size_t asked = 0, answered = 0;
    for (auto [request, replied] : traffic.client) {
        asked += request;
        answered += replied;
    }
    traffic.driver.emplace_back(writtenAfter - writtenBefore - answered, readAfter - readBefore - asked);
    return traffic;
}

class ExecutionFloor {
public:
    ExecutionFloor(const ExecutionTraffic &traffic, const std::string &file, const char *query)
        : client_(traffic.client), driver_(traffic.driver) {
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return;
        sqlite3_busy_timeout(db_, 10000);
        sqlite3_prepare_v2(db_, query, -1, &statement_, nullptr);
    }
    ~ExecutionFloor() {
        sqlite3_finalize(statement_);
        sqlite3_close(db_);
    }
    ExecutionFloor(const ExecutionFloor &) = delete;
    ExecutionFloor &operator=(const ExecutionFloor &) = delete;
    bool ok() const { return client_.ok() && driver_.ok() && statement_; }
    // One execution with `key`: the bytes of the rows' first columns.
    long run(int key) {
        client_.round();
        driver_.round();
        long bytes = 0;
        sqlite3_bind_int(statement_, 1, key);
        while (sqlite3_step(statement_) == SQLITE_ROW) bytes += sqlite3_column_bytes(statement_, 0);
        sqlite3_reset(statement_);
        return bytes;
    }

private:
    PipeEcho client_, driver_;
    sqlite3 *db_ = nullptr;
    sqlite3_stmt *statement_ = nullptr;
};

}  // namespace bench_pipes
