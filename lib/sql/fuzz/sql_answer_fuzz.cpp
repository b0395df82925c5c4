// Feeds arbitrary answer buffers to the agent client as a driver's answers to a fetch: the
// packet handler files them or refuses them, the row extractor decodes rows into stores of
// the columns the first bytes choose, and every fault ends as an SQLException, never a
// crash, a read past the answer or a hang.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "dbc/dbc_commu.h"
#include "dbc/kfx_server.h"
#include "sql/Exception/SQLException.h"
#include "sql/NetWork/SQLAgentDriverCalls.h"
#include "sql/NetWork/SQLDatabaseInstance.h"
#include "sql/NetWork/SQLNetAgentClient.h"
#include "sql/Type/SQLColumnDescriptor.h"
#include "sql/ValueStore/SQLValueStore.h"

namespace {

_kfx_server server;
_kfx_session session;
const uint8_t *answer;
size_t answerLength;

int getServer(server_spec *, int, _kfx_session **s, _kfx_server **v, int) {
    *s = &session;
    *v = &server;
    return 0;
}

// The first exchange of a fetch gets the fuzzed answer; any other (the language level, a
// nested go-on request) none.
int commuPackets(_kfx_server *, const unsigned char *, long) {
    std::vector<unsigned char> received(answer, answer + answerLength);
    answer = nullptr;
    answerLength = 0;
    kfx_commu record{};
    record.sql_answer = received.data();
    record.sql_answer_length = static_cast<long>(received.size());
    return SQLNetAgentClientPacketsHandler(&record, record.sql_answer_length) < 0 ? -1 : 0;
}

int sendDictionaries(_kfx_session *, int, const unsigned char *, int) { return 0; }

const SQLType columnTypes[] = {JSQL_INTEGER,       JSQL_STRING, JSQL_REAL,      JSQL_DATE, JSQL_TIMESTAMP,
                               JSQL_INTERVAL_DAYS, JSQL_RAW,    JSQL_ML_STRING, JSQL_BLOB, JSQL_INTERVAL_SECONDS};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    sqlAgentDriverCalls = {getServer, commuPackets, sendDictionaries};
    server = _kfx_server{};
    server.server_id = 1;
    session = _kfx_session{};
    session.server = &server;
    // Byte 0: the column count; then one byte per column: its type and array depth.
    int n = 1 + data[0] % 6;
    if (size < static_cast<size_t>(1 + n)) return 0;
    std::vector<std::unique_ptr<SQLColumnDescriptor>> columns;
    std::vector<std::unique_ptr<SQLValueStore>> stores;
    std::vector<SQLValueStore *> pointers;
    DynamicArray<SQLColumnDescriptor *> descriptors(4);
    for (int i = 0; i < n; ++i) {
        uint8_t choice = data[1 + i];
        int depth = choice & 0x80 ? 1 + (choice >> 4 & 3) : 1;
        columns.push_back(std::make_unique<SQLColumnDescriptor>("C", columnTypes[choice % 10], TV_TRUE, depth));
        descriptors.Insert(columns.back().get());
        stores.push_back(std::make_unique<SQLValueStore>());
        pointers.push_back(stores.back().get());
    }
    SQLNetAgentClient &client = *SQLNetAgentClient::Instance();
    SQLTokenString plan;
    plan.AppendToken(SQLNWTRSTable);
    unsigned id = client.Prepare(0, &plan);
    client.BindOutput(id, n, pointers.data(), descriptors);
    SQLDatabaseInstance database;
    client.Attach(id, 1, &database);
    client.Exec(id);
    answer = data + 1 + n;
    answerLength = size - 1 - n;
    try {
        // Each fetch consumes a row or an answer; the rows of one buffer are bounded by its length.
        for (size_t i = 0; i <= size && client.Fetch(id) == 1; ++i) {
        }
        client.SkipRows(id, 3);
    } catch (const SQLException &) {
    }
    SQLNetAgentClient::DeleteInstance();
    return 0;
}
