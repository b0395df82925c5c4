// The library's side for the bridge tests: its hooks (operator answers, property record),
// an allocation id whose live blocks tell leaks, an allocator that refuses the nth block,
// and a fetch leaf that hands out the query of one table and pushes its scope level.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "al_1/mal.h"
#include "sql/NetWork/SQLDriverLibraryHooks.h"
#include "sql/RowSource/RSQDBFetch/SQLColumnRef2QDBColumnIdMap.h"
#include "sql/RowSource/RSQDBFetch/SQLQPSStructures.h"
#include "sql/RowSource/RSQDBFetch/SQLRSFetchParameters.h"
#include "sql/RowSource/tests/SQLRSMemFetch.h"

// Puts test doubles behind the library's function pointers and watches what the bridge code does
// with them. The fixture's SetUp saves the two driver hooks, redirects them and QPSMemAlloc to the
// static functions here, and TearDown puts them back. Plain function pointers carry no object, so
// the state behind them is static and shared by the tests, which is why SetUp clears it each time.
// A test sets refused or failAt, runs the code, then reads asked or nothingLeft.
struct QPSTestLibrary {
    static inline uint32_t properties[64];
    static inline std::vector<int> asked;
    static inline std::set<int> refused;
    static inline long failAt = 0;  // the allocation (from 1) that is refused; 0 none
    static inline long allocations = 0;

    // Zero accepts the operator and nonzero refuses it. The question is recorded before it is
    // answered, so asked also holds the refused operators, in order and with repeats.
    static int supports(int op, _qp_operand *, _qp_operand *) {
        asked.push_back(op);
        return refused.count(op) ? 1 : 0;
    }
    static const void *property() { return properties; }
    // The count rises on a refused call too, so just one call fails: with failAt 3, calls 1 and 2
    // pass, 3 gives null and 4 passes again. A failAt of 0 never matches, as the count is at least
    // 1 by then.
    static void *alloc(long len, MalId id, int colour) {
        if (++allocations == failAt) return nullptr;
        return mem_alloc(len, id, colour);
    }
};

class QPSTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(QPSTestLibrary::properties, 0, sizeof QPSTestLibrary::properties);
        QPSTestLibrary::properties[4] = 1000;  // MaxBindString
        QPSTestLibrary::asked.clear();
        QPSTestLibrary::refused.clear();
        QPSTestLibrary::failAt = 0;
        QPSTestLibrary::allocations = 0;
        savedSupports = Vozizada_supports_operator;
        savedProperty = Vozizada_get_server_property;
        Vozizada_supports_operator = QPSTestLibrary::supports;
        Vozizada_get_server_property = QPSTestLibrary::property;
        QPSMemAlloc = QPSTestLibrary::alloc;
        id = mem_alloc_id("qp bridge test", 1024);
        ASSERT_NE(id, 0);
    }
    // The id is gone after this, so nothingLeft has to be asked within the test itself.
    void TearDown() override {
        QPSMemAlloc = mem_alloc;
        Vozizada_supports_operator = savedSupports;
        Vozizada_get_server_property = savedProperty;
        mem_free_id(id);
    }
    // True when nothing taken under the id is left.
    bool nothingLeft() const { return mal_id_is_in_use(id) == 0; }

    MalId id = 0;
    SQLColumnRef2QDBColumnIdMap map;
    SQLRSFetchParameters params;

private:
    int (*savedSupports)(int, _qp_operand *, _qp_operand *) = nullptr;
    const void *(*savedProperty)() = nullptr;
};

// A fetch leaf of the library: one table of `columns` nullable INTEGER columns.
class QPSTestFetch : public SQLRSMemFetch {
public:
    // With translates false, createQPsubquery gives null at once, before it allocates or pushes a
    // scope.
    explicit QPSTestFetch(int columns, bool translates = true)
        : SQLRSMemFetch(tableOf(columns), RefuseAll),
          dictionary(static_cast<std::size_t>(columns)),
          translates(translates) {
        for (auto &c : dictionary) c = _dbs_column{.dbs_type = DBS_INTEGER, .length = 4};
    }
    _qps_query *createQPsubquery(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *, MalId id) override {
        if (!translates) return nullptr;
        auto *query = QPSNew<_qps_query>(id);
        if (!query) return nullptr;
        // Zeroed before anything else can fail, so that freed() finds null pointers and a zero
        // count in a half-built query.
        std::memset(query, 0, sizeof *query);
        const int n = static_cast<int>(dictionary.size());
        query->tables = QPSNew<_qps_table>(id);
        if (query->tables) std::memset(query->tables, 0, sizeof *query->tables);
        query->columns = static_cast<_qps_column **>(QPSAlloc(static_cast<long>(sizeof(void *)) * n, id));
        if (!query->tables || !query->columns) return freed(query);
        auto *ids = new SQLQDBColumnId[n];
        for (int i = 0; i < n; ++i) {
            _qps_column *c = QPSNew<_qps_column>(id);
            if (!c) {
                delete[] ids;
                return freed(query);
            }
            std::memset(c, 0, sizeof *c);
            c->table = query->tables;
            // Points into this leaf's own vector, so the leaf must outlive the query and
            // dictionary must not be resized meanwhile.
            c->column = &dictionary[static_cast<std::size_t>(i)];
            // The count grows only with a stored column, so it covers just the filled slots if a
            // later allocation fails.
            query->columns[query->column_count++] = c;
            ids[i].SetSQLQDBId(c->table, c->column, 0, i);
        }
        // After a successful push the array is no longer deleted here; only a refused one still
        // is.
        if (!map->PushMap(n, ids)) {
            delete[] ids;
            return freed(query);
        }
        return query;
    }
    std::vector<_dbs_column> dictionary;
    bool translates;

private:
    static _qps_query *freed(_qps_query *query) {
        freeQPsubquery(query);
        return nullptr;
    }
    static std::shared_ptr<SQLMemTable> tableOf(int columns) {
        auto table = std::make_shared<SQLMemTable>();
        for (int i = 0; i < columns; ++i) table->columns.emplace_back("", JSQL_INTEGER, TV_TRUE, 1);
        return table;
    }
};
