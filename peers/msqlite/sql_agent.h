// The SQL agent of SQL_MESSAGE: statements that the engine prepares with a pushed-down plan,
// attaches to a driver session, binds, executes and fetches from, by their SQL id. A query runs
// as one SQLite SELECT over the rows its session sees; a searched UPDATE or DELETE files its
// rows like EXE_UPDATE. Answers are packets framed like the requests; what a statement cannot
// do is answered with a diagnostic record carrying its state.
#pragma once
#include "plan_query.h"
#include "session.h"
#include "store.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

struct sqlite3_stmt;

namespace msqlite {
class StatementCache;
}

namespace msqlite {

// Token-string items (a type byte, then a big-endian value).
namespace item {
constexpr uint8_t BS2 = 2, BS4 = 3, MEMORY = 6, TOKEN = 7;
void token(std::vector<uint8_t> &out, uint16_t code);
void bs2(std::vector<uint8_t> &out, int16_t value);
void bs4(std::vector<uint8_t> &out, int32_t value);
void memory(std::vector<uint8_t> &out, const void *bytes, uint16_t length);
}  // namespace item

// What the agent needs of its driver.
struct AgentHost {
    // A table's dictionary by storage name and logical company, or by physical company (the
    // company of a searched UPDATE or DELETE); null when the driver lacks it.
    std::function<const TableDef *(const std::string &, uint16_t)> dictionary;
    std::function<const TableDef *(const std::string &, uint16_t)> dictionary_physical;
    std::function<uint16_t(const std::string &, uint16_t)> physical;
    std::function<Session *(uint32_t)> session;
    std::function<Store &()> store;
    // Files the rows of a searched UPDATE (images) or DELETE (null images) for a session under
    // the commit rule; 0 or the database error.
    std::function<uint32_t(Session &, const TableDef &, uint16_t, const KeyedRows &, bool deleting)> change;
    // Receives every statement text before SQLite prepares it (may be empty).
    std::function<void(const std::string &)> statement_text;
    // The prepared statements of a driver session by its id; unset: each execution prepares.
    std::function<StatementCache *(uint32_t)> statements;
    // The name of a data language of ATT_SERVER by its number; empty for none.
    std::function<std::string(int)> data_language;
    // Changes whenever the dictionaries, the company map or the data languages change: what a
    // plan's translation read from them, apart from a session's own changes. Unset: every
    // execution translates its plan again.
    std::function<uint64_t()> sources_version;
};

// A diagnostic record's content.
struct Diagnostic {
    std::string sqlstate;
    int32_t native = 0;
    std::string text;
};

class Cursor;

// A bound parameter value (an array value binds element by element).
struct BoundValue {
    enum Kind { NONE, INTEGER, REAL, TEXT, BLOB } kind = NONE;
    int64_t integer = 0;
    double real = 0;
    std::string bytes;
};

class SqlAgent {
public:
    // `lie` (a test setting) names one fault the agent builds into one answer.
    SqlAgent(AgentHost host, std::string lie = {});
    ~SqlAgent();
    // Answers one SQL_MESSAGE body (length-framed packets) with framed answer packets. Throws
    // BadRequest when the framing or a packet's items are broken.
    std::vector<uint8_t> answer(const std::vector<uint8_t> &packets);
    // Takes the rest of every open result set into memory: another request may write the file.
    void settle();
    // A driver session ends: its statements are no longer attached.
    void end_session(uint32_t session);
    // Reads up to `rows` rows ahead for the query whose last fetch was answered whole and left
    // rows, at most as many as that fetch asked for in all; reads_ahead says whether there is
    // more to read.
    void read_ahead(size_t rows);
    bool reads_ahead() const { return ahead_left_ > 0; }

    // Statements the in-process library printed itself. prepare_native makes the record of
    // id (prepared, a query); set_native gives it the SELECT of its next execution, whose
    // "?" markers take values in order, and the types its rows are written in.
    void prepare_native(int32_t id);
    void set_native(int32_t id, Relation relation, std::vector<BoundValue> values);
    // The FROM source of a table (storage name, logical company) for a driver session: its
    // committed rows, or the session's view of them once its transaction touched the table.
    std::string table_source(uint32_t session, const TableDef &def, uint16_t physical);

    // The names of the lies the test setting knows.
    static bool known_lie(const std::string &name);

private:
    // A plan's translation with what it read that can change: the sources' version and the
    // tables it asked whether the session touched, with the answers.
    struct Translation {
        uint64_t version = 0;
        std::vector<std::tuple<std::string, uint16_t, bool>> touched;
        Relation relation;
    };
    struct Statement {
        int state = 0;  // 0 not created, 1 prepared, 2 attached, 3 executed
        std::vector<uint8_t> plan;
        bool query = true;
        std::optional<Diagnostic> fault;  // why the prepare made nothing
        uint32_t session = 0;
        std::map<uint32_t, std::vector<BoundValue>> params;  // by parameter id
        int32_t max_rows = 0, timeout = 0;
        int64_t delivered = 0;  // rows delivered (fetched or skipped) since the execution
        std::unique_ptr<Cursor> cursor;
        std::optional<Relation> native;          // printed by the library: run as it is
        std::optional<Translation> translation;  // of the plan, kept for the next execution
        std::vector<BoundValue> markers;         // the values of its "?" markers, in order
    };
    using Packet = std::vector<uint8_t>;
    // One packet; false when it needs dictionaries the driver lacks (answered, packets held).
    bool packet(const uint8_t *p, size_t n, std::vector<Packet> &out);
    void statement_packet(int32_t id, uint16_t kind, PlanReader &in, std::vector<Packet> &out);
    bool prepare(int32_t id, const uint8_t *plan, size_t n, std::vector<Packet> &out);
    void bind(Statement &s, PlanReader &in);
    void exec(int32_t id, Statement &s, std::vector<Packet> &out);
    // The translation of a query's plan for an execution in `session`: the kept one while
    // nothing it read has changed.
    Relation translated(Statement &s, Session *session);
    // The SQLite statement of `sql` with the statement's values and the session bound; null
    // (answered) when SQLite refuses it.
    // Hands a statement of `statement` back to the session's cache.
    void finish(uint32_t session, sqlite3_stmt *st);
    sqlite3_stmt *statement(const std::string &sql, const Statement &s, const Session &session,
                            std::vector<Packet> &out, int32_t id);
    void exec_change(int32_t id, Statement &s, Session &session, std::vector<Packet> &out);
    void fetch(int32_t id, Statement &s, int32_t rows, std::vector<Packet> &out);
    void skip(int32_t id, Statement &s, int32_t rows, std::vector<Packet> &out);
    Packet diagnostic(int32_t id, int state, const Diagnostic &d);
    PlanSource source(Session *s);
    // The lie of the test setting, told in this answer when it fits it.
    void tell_lie(std::vector<Packet> &answers, bool rows_answer, size_t first_index);

    AgentHost host_;
    std::string lie_;
    std::map<int32_t, Statement> statements_;
    std::vector<uint8_t> held_;            // framed packets waiting for dictionaries
    std::set<int32_t> failed_;             // statements answered a diagnostic in this message
    std::optional<size_t> frame_lie_;      // the answer whose frame claims more than it holds
    const void *functions_for_ = nullptr;  // the connection the engine functions are registered on
    int32_t ahead_id_ = 0;                 // the query read ahead, and the rows it may still take
    int64_t ahead_left_ = 0;
};

}  // namespace msqlite
