// Test side of SQL_MESSAGE: statement packets written from their layout, answers taken apart
// and result rows decoded as the client's row extractor reads them.
#pragma once
#include "driver_process.h"
#include "plan_bytes.h"

#include <string>
#include <vector>

namespace msqlite::test {

using Bytes = std::vector<uint8_t>;

// Statement and driver packets.
PlanBytes prepare(int32_t id, const PlanBytes &plan);
PlanBytes stmt(int32_t id, uint16_t kind);  // exec, break, close, destroy
PlanBytes attach(int32_t id, int32_t session);
PlanBytes fetch(int32_t id, int32_t rows);
PlanBytes skip(int32_t id, int32_t rows);
PlanBytes with_value(int32_t id, uint16_t kind, int32_t value);  // max rows, time-out
PlanBytes hand_on();

// One answer packet: its kind, SQL id and items after them.
struct AnswerPacket {
    uint16_t kind = 0;
    int32_t id = 0;
    Bytes rest;  // the items after the kind and SQL id
};

// Writes one SQL_MESSAGE of the packets and reads its answer bytes.
Bytes message(DriverProcess &d, const std::vector<PlanBytes> &packets);
// Splits answer bytes into packets (frames must fit).
std::vector<AnswerPacket> packets_of(const Bytes &answer);

// A decoded result row: each column as text, "NULL" for a null one (element texts joined by
// '|'); types are the engine's type codes.
using Row = std::vector<std::string>;
std::vector<Row> rows_of(const AnswerPacket &set, const std::vector<int> &types);

// A diagnostic record: state token, SQLSTATE, native error, text.
struct Diag {
    uint16_t state = 0;
    std::string sqlstate;
    int32_t native = 0;
    std::string text;
};
Diag diag_of(const AnswerPacket &p);

// Every row of a fetch loop: fetch packets of `batch` rows until the end of the set.
std::vector<Row> fetch_all(DriverProcess &d, int32_t id, const std::vector<int> &types, int32_t batch = 7);

// The sample table in a company.
TableDef sample_def(uint16_t company = 100);

// A table plan of the sample table.
PlanBytes table_plan(const std::string &name = "tsabc001", int16_t company = 100);

}  // namespace msqlite::test
