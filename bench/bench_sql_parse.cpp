// Parsing and preparing statements against SQLite's sqlite3_prepare_v2 of the same
// statements over an equivalent schema, with allocations per statement; preparing from a
// warm statement cache against a std::unordered_map lookup of the text; and statements of
// 10^5 named parameters or select items, which must prepare in time linear in their size.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "failing_allocator.h"
#include "sql/Schema/SQLDictionarySource.h"
#include "sql/Schema/SQLSchemaMgr.h"
#include "sql/Common/SQLRuntimeServices.h"
#include "sql/Statement/SQLParse.h"
#include "sql/Statement/SQLStatement.h"
#include "sql/VTNode/SQLVTNode.h"
#include "sql/VTNode/SQLVTreeData.h"

namespace {
// Times SQLParse and SQLStatement::Prepare over fixed and generated SQL texts, with SQLite and a
// hash map as yardsticks. A stub dictionary answers the schema questions, so no real tables are
// needed on that side; it is installed through a static pointer and has to be taken out again
// before the local object dies. ParseStatements and PrepareStatements wrap that setup and teardown
// around their timed loops, while SqlitePrepare builds matching tables in an in-memory database.
// The thin functions over these drivers pick the texts, the cache size and the schema state.
const SQLDDColumn colA{"a", 1, 4, 1, 0, 0, nullptr};
const SQLDDColumn colB{"b", 6, 30, 1, 0, 4, nullptr};
const SQLDDColumn colC{"c", 7, 4, 1, 0, 34, nullptr};
const SQLDDColumn *const cols[] = {&colA, &colB, &colC};
// The count 3 must match the length of cols. FindTable hands out this one object for both t and u,
// so the two names resolve to the same columns.
const SQLDDTable tableT{"t", cols, 3, {nullptr, nullptr}, nullptr};

class BenchDictionary : public SQLDictionarySource {
public:
    const SQLDDTable *FindTable(const char *name) override {
        // Matches exact one-letter names: "tt" fails on name[1], and an empty name fails on
        // name[0] before name[1] is read.
        return (name[0] == 't' || name[0] == 'u') && name[1] == '\0' ? &tableT : nullptr;
    }
    Bool HasIndex(const char *, int) override { return true; }
    // Reports that nothing is an enum value and leaves the output argument unwritten.
    Bool EnumValue(const char *, int *) override { return false; }
    int MapCompnr(const char *, int compnr) override { return compnr; }
};

// Statements both dialects accept; the parameter markers are the one form both read.
const std::vector<std::string> kStatements = {
    "SELECT a, b FROM t WHERE a = 1",
    "SELECT t.a, u.b FROM t JOIN u ON t.a = u.a WHERE t.b LIKE 'x%' AND u.c > 10 ORDER BY 1 DESC",
    "SELECT a, COUNT(*), SUM(c) FROM t WHERE b IN ('a', 'b', 'c') GROUP BY a HAVING COUNT(*) > 1",
    "SELECT a FROM t WHERE a IN (SELECT a FROM u WHERE u.b = t.b) OR NOT EXISTS (SELECT a FROM u)",
    "SELECT CASE WHEN a = 1 THEN 'one' WHEN a = 2 THEN 'two' ELSE 'many' END, a + c * 2 FROM t",
    "UPDATE t SET b = 'z', c = 5 WHERE a = ?",
    "DELETE FROM t WHERE a BETWEEN 1 AND 100 AND b IS NOT NULL",
};

// Single-table queries, the statements preparation resolves so far.
const std::vector<std::string> kQueries = {
    "SELECT a, b FROM t WHERE a = 1",
    "SELECT a, b, c FROM t WHERE b LIKE 'x%' AND c > 10 ORDER BY 1 DESC",
    "SELECT a, a * 2 + 1 FROM t WHERE a IN (1, 2, 3) AND b IS NOT NULL",
    "SELECT a FROM t WHERE a BETWEEN 1 AND 100 AND b = ?",
};

// Joins, comma joins and a derived table over the two tables.
const std::vector<std::string> kJoins = {
    "SELECT t.a, u.b FROM t JOIN u ON t.a = u.a WHERE t.b LIKE 'x%' AND u.c > 10",
    "SELECT t.a, u.b FROM t LEFT OUTER JOIN u ON u.a = t.a",
    "SELECT t.b, u.c FROM t, u WHERE t.a = u.a",
    "SELECT x.a, u.c FROM (SELECT a, b FROM t WHERE c > 1) x JOIN u ON u.a = x.a",
};

// Parses all of kStatements on each iteration. coldSchemas decides whether SQLSchemaMgr::Exit runs
// before every parse or just once after the loop.
void ParseStatements(benchmark::State &state, bool coldSchemas) {
    BenchDictionary dictionary;
    SQLDictionarySource::SetInstance(&dictionary);
    // Taken after the dictionary is installed, so that setup stays out of the per-statement
    // figure.
    const std::size_t before = zamo_test::AllocationCount();
    std::size_t parsed = 0;
    for (auto _ : state) {
        for (const std::string &text : kStatements) {
            // Runs inside the timed loop, so the cold figure includes the cost of Exit itself as
            // well as of loading the schemas again.
            if (coldSchemas) SQLSchemaMgr::Exit();
            // Declared before root so that it is destroyed after it: the parse tree is deleted
            // while the data it was parsed with still exists.
            SQLVTreeData data;
            std::unique_ptr<SQLVTNode> root(SQLParse(text.c_str(), 0x10, &data));
            benchmark::DoNotOptimize(root.get());
            ++parsed;
        }
    }
    state.counters["allocs_per_stmt"] =
        static_cast<double>(zamo_test::AllocationCount() - before) / static_cast<double>(parsed);
    state.SetItemsProcessed(static_cast<int64_t>(parsed));
    // The dictionary is a local, so the static pointer is cleared before the function returns;
    // otherwise the next user would reach a dead object.
    SQLSchemaMgr::Exit();
    SQLDictionarySource::SetInstance(nullptr);
}

void BM_ZamoParseWarmSchemas(benchmark::State &state) { ParseStatements(state, false); }
void BM_ZamoParseColdSchemas(benchmark::State &state) { ParseStatements(state, true); }

// Prepares and finalizes each text against a fresh in-memory database. Execution is never timed,
// since no statement is stepped.
void SqlitePrepare(benchmark::State &state, const std::vector<std::string> &statements) {
    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    // Here t and u are two real tables, with the column names and order that the stub dictionary
    // reports.
    sqlite3_exec(db, "CREATE TABLE t(a INTEGER, b TEXT, c INTEGER); CREATE TABLE u(a INTEGER, b TEXT, c INTEGER);",
                 nullptr, nullptr, nullptr);
    const std::size_t before = zamo_test::AllocationCount();
    // Stays 0 if nothing prepares; the division below then uses 1 instead.
    std::size_t prepared = 0;
    for (auto _ : state) {
        for (const std::string &text : statements) {
            sqlite3_stmt *statement = nullptr;
            // The length -1 makes SQLite read the text up to its terminating NUL.
            if (sqlite3_prepare_v2(db, text.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
                state.SkipWithError(sqlite3_errmsg(db));
                break;
            }
            // Each statement must be finalized before sqlite3_close, which refuses to close a
            // connection that still has statements.
            sqlite3_finalize(statement);
            ++prepared;
        }
    }
    // SQLite allocates through malloc, which the counting allocator does not see.
    state.counters["allocs_per_stmt"] =
        static_cast<double>(zamo_test::AllocationCount() - before) / static_cast<double>(prepared ? prepared : 1);
    state.SetItemsProcessed(static_cast<int64_t>(prepared));
    sqlite3_close(db);
}
void BM_SqlitePrepare(benchmark::State &state) { SqlitePrepare(state, kStatements); }
void BM_SqlitePrepareQueries(benchmark::State &state) { SqlitePrepare(state, kQueries); }
void BM_SqlitePrepareJoins(benchmark::State &state) { SqlitePrepare(state, kJoins); }

// Prepare and close each statement; a cache size of 0 parses every time.
void PrepareStatements(benchmark::State &state, int cacheSize, const std::vector<std::string> &statements) {
    BenchDictionary dictionary;
    SQLDictionarySource::SetInstance(&dictionary);
    // Clears static statement state first, so that results do not depend on which benchmark ran
    // before.
    SQLStatement::ResetStaticsForTest();
    // The client resources are shared state, not part of the statement, so the value set here
    // lasts until it is restored after the loop.
    SQLRuntime::ClientResources().kelo_sql_stmt_cache_size = cacheSize;
    std::size_t prepared = 0;
    for (auto _ : state) {
        for (const std::string &text : statements) {
            // A new statement per text; its destructor closes it at the end of each pass, inside
            // the timed region.
            SQLStatement statement;
            if (statement.Prepare(text.c_str(), 1, 0x3D0) != 0) {
                // Starts as an empty string so that the error text below is well formed even if no
                // diagnostic record is written.
                char message[200] = "";
                statement.GetDiagRec(1, nullptr, nullptr, message, sizeof message, nullptr, nullptr);
                state.SkipWithError((text + ": " + message).c_str());
                break;
            }
            ++prepared;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(prepared));
    SQLStatement::ResetStaticsForTest();
    // Puts every client resource back to its default, so the cache size chosen here does not leak
    // into later benchmarks.
    SQLRuntime::ClientResources() = SQLRuntime::ClientResourceValues();
    SQLSchemaMgr::Exit();
    SQLDictionarySource::SetInstance(nullptr);
}

void BM_ZamoPrepareColdCache(benchmark::State &state) { PrepareStatements(state, 0, kQueries); }
// There is no warm-up pass outside the timed loop, so the first parse of each text is averaged in
// with the later prepares.
void BM_ZamoPrepareWarmCache(benchmark::State &state) { PrepareStatements(state, -1, kQueries); }
void BM_ZamoPrepareJoinsColdCache(benchmark::State &state) { PrepareStatements(state, 0, kJoins); }

// "SELECT a FROM t WHERE a IN (:p0, ..., :pN-1)": N distinct named parameters.
std::string NamedParameters(int n) {
    // For n = 3 this gives "SELECT a FROM t WHERE a IN (:p0, :p1, :p2)"; the separator is left out
    // before the first name.
    std::string text = "SELECT a FROM t WHERE a IN (";
    for (int i = 0; i < n; ++i) text += (i ? ", :p" : ":p") + std::to_string(i);
    return text + ")";
}
// "SELECT a, a, ... FROM t": N select items.
std::string SelectList(int n) {
    std::string text = "SELECT a";
    // Starts at 1 because the text already holds the first item: n = 3 gives "SELECT a, a, a FROM
    // t".
    for (int i = 1; i < n; ++i) text += ", a";
    return text + " FROM t";
}
// "SELECT a FROM t WHERE a IN (0, ..., N-1)": N expressions in one list, SQLite's
// nearest form of a select list beyond its limit of 2000 result columns.
std::string ValueList(int n) {
    std::string text = "SELECT a FROM t WHERE a IN (";
    for (int i = 0; i < n; ++i) text += (i ? ", " : "") + std::to_string(i);
    return text + ")";
}

void BM_ZamoPrepareNamedParameters(benchmark::State &state) {
    // The text is built once, before the driver starts timing. Cache size 0 makes every iteration
    // parse it in full.
    PrepareStatements(state, 0, {NamedParameters(static_cast<int>(state.range(0)))});
}
void BM_SqlitePrepareNamedParameters(benchmark::State &state) {
    SqlitePrepare(state, {NamedParameters(static_cast<int>(state.range(0)))});
}
void BM_ZamoPrepareSelectList(benchmark::State &state) {
    PrepareStatements(state, 0, {SelectList(static_cast<int>(state.range(0)))});
}
void BM_SqlitePrepareSelectList(benchmark::State &state) {
    SqlitePrepare(state, {SelectList(static_cast<int>(state.range(0)))});
}
void BM_SqlitePrepareValueList(benchmark::State &state) {
    SqlitePrepare(state, {ValueList(static_cast<int>(state.range(0)))});
}

// The lower bound for a statement cache hit: hash the text, compare it and return the entry. Every
// lookup finds its key, because the map is filled from the same list.
void BM_UnorderedMapLookup(benchmark::State &state) {
    std::unordered_map<std::string, int> forms;
    for (std::size_t i = 0; i < kQueries.size(); ++i) forms[kQueries[i]] = static_cast<int>(i);
    std::size_t found = 0;
    for (auto _ : state) {
        for (const std::string &text : kQueries) {
            // The statement hands in a C string, as Prepare receives it.
            auto entry = forms.find(std::string(text.c_str()));
            benchmark::DoNotOptimize(entry);
            ++found;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(found));
}
}  // namespace

// Benchmarks run in registration order, so each one is listed beside the one it is compared with.
BENCHMARK(BM_ZamoPrepareColdCache);
BENCHMARK(BM_SqlitePrepareQueries);
BENCHMARK(BM_ZamoPrepareWarmCache);
BENCHMARK(BM_UnorderedMapLookup);
BENCHMARK(BM_ZamoParseWarmSchemas);
BENCHMARK(BM_ZamoParseColdSchemas);
BENCHMARK(BM_SqlitePrepare);
BENCHMARK(BM_ZamoPrepareJoinsColdCache);
BENCHMARK(BM_SqlitePrepareJoins);
// The sizes differ by a factor of 50, so linear preparation shows as roughly 50 times the time; a
// quadratic step would tend towards 2500 times.
BENCHMARK(BM_ZamoPrepareNamedParameters)->Arg(2000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqlitePrepareNamedParameters)->Arg(2000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZamoPrepareSelectList)->Arg(2000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqlitePrepareSelectList)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqlitePrepareValueList)->Arg(100000)->Unit(benchmark::kMillisecond);
