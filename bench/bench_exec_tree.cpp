// The execution tree's filter, two-key sort and DISTINCT against SQLite :memory: on the same
// generated rows (10^5 and 10^6: a unique id, an integer key of 1,000 values, a 20-character
// string, a real and a date, each non-key column 10% NULL), and a sort of as many rows on a
// 200-byte text key (query 3). Every output value is copied out on both sides; each side
// reports a checksum of its rows, which must agree, the peak of memory held during the query
// and (the engine) the bytes it wrote to temporary files. Joins: INNER and LEFT of the 10^6
// rows with a 1,000-row table on ik, and of 10^5 rows with themselves on id; their checksum
// is free of order. Groups: by ik and by id with SUM, COUNT, AVG, MIN and MAX (order-free
// checksum: SQLite puts the NULL group first, the engine last). Unions of (id, ik, s) and of
// (ik, s) with themselves (ALL and distinct), and the FULL OUTER join of 10^5 rows with
// themselves on id (order-free checksums).
// Queries of run-time expressions: LIKE 'ab%' and '%xyz%', a three-branch CASE with a
// COALESCE, id + ik, r * 2.5, ik MOD 7, r / (ik + 1), SUBSTR with ||, and
// ik IN (SELECT ik FROM t2) over 1,000 generated rows of t2.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "al_1/qve_roots.h"
#include "failing_allocator.h"
#include "sql/RowSource/SC/SQLRSSCAndOr.h"
#include "sql/RowSource/SC/SQLRSSCArithmetic.h"
#include "sql/RowSource/SC/SQLRSSCCase.h"
#include "sql/RowSource/SC/SQLRSSCLike.h"
#include "sql/RowSource/SC/SQLRSSCStringOperators.h"
#include "sql/RowSource/SC/SQLRSSCSubqueryPredicates.h"
#include "sql/RowSource/SC/SQLRSSCSubstr.h"
#include "sql/RowSource/SC/SQLRSSCColumnRef.h"
#include "sql/RowSource/SC/SQLRSSCComparison.h"
#include "sql/RowSource/SC/SQLRSSCConstants.h"
#include "sql/RowSource/SQLRSFilter.h"
#include "sql/RowSource/SQLRSGroup.h"
#include "sql/RowSource/SQLRSJoin.h"
#include "sql/RowSource/SQLRSPrepareContext.h"
#include "sql/RowSource/SQLRSProject.h"
#include "sql/RowSource/SQLRSSort.h"
#include "sql/RowSource/SQLRSUnion.h"
#include "sql/RowSource/tests/SQLRSMemFetch.h"
#include "sql/ValueStore/SQLTempFile.h"
#include "temp_dir.h"

namespace {
// Runs each query twice, as a hand-built tree of row sources and as SQL text in SQLite, over rows
// that one generator makes for both. rows() caches the data by size; engineTable() serves it to
// the tree through a callback, and loaded() inserts it into an in-memory database. BM_Engine and
// BM_SQLite then fetch every row, fold it into a Checksum and report the result as counters. The
// numeric order of Query ties the two sides together, since it selects the tree, the SQL text and
// the kind of checksum.
struct Rows {
    std::vector<int> id, ik, d;
    std::vector<std::string> s;
    std::vector<double> r;
    std::vector<bool> ikNull, sNull, rNull, dNull;
};

// Generates the rows on the first request for a size and returns the cached set afterwards.
// Elements of a std::map do not move when others are added, so callers may keep the reference, as
// the callback in engineTable does.
const Rows &rows(std::size_t n) {
    static std::map<std::size_t, Rows> made;
    auto found = made.find(n);
    if (found != made.end()) return found->second;
    Rows &t = made[n];
    // The fixed start value makes each run produce the same data, and the 10^5 rows equal the
    // first 10^5 of the 10^6. Adding, removing or reordering a next() call changes every value
    // drawn after it.
    uint64_t x = 88172645463325252ull;
    auto next = [&] {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    };
    for (std::size_t i = 0; i < n; ++i) {
        t.id.push_back(static_cast<int>(i));
        t.ik.push_back(static_cast<int>(next() % 1000));
        // The flag is drawn separately and the value stays in ik, so a reader must test the flag
        // first. The same holds for s, r and d.
        t.ikNull.push_back(next() % 10 == 0);
        std::string s(20, 'a');
        for (char &c : s) c = static_cast<char>('a' + next() % 26);
        t.s.push_back(s);
        t.sNull.push_back(next() % 10 == 0);
        t.r.push_back(static_cast<double>(next() % 1000000) / 1000000.0);
        t.rNull.push_back(next() % 10 == 0);
        t.d.push_back(730000 + static_cast<int>(next() % 3000));
        t.dNull.push_back(next() % 10 == 0);
    }
    return t;
}

// Order-dependent fold of values; DISTINCT sums per-row folds instead (its order is free).
struct Checksum {
    uint64_t h = 1469598103934665603ull;
    void Bytes(const void *p, std::size_t n) {
        const auto *b = static_cast<const unsigned char *>(p);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    // A NULL folds as one byte, whereas an integer or a real folds as eight.
    void Null() { Bytes("\xff", 1); }
    // Widened to 64 bits, so the engine's int and SQLite's int feed the same eight bytes to the
    // fold.
    void Int(int64_t v) { Bytes(&v, sizeof v); }
    // Folds the bit pattern, so two reals that differ in the last bit give different checksums.
    void Real(double v) { Bytes(&v, sizeof v); }
};

// The order matters. orderFree() takes everything from InnerJoin on, BM_SQLite turns the values
// into array indexes, and arguments() loops from LikePrefix to InSubquery. A new query has to be
// placed with all three in mind.
enum Query {
    Filter,
    Sort,
    Distinct,
    WideSort,
    LikePrefix,
    LikeInfix,
    CaseCoalesce,
    AddInt,
    MulReal,
    ModInt,
    DivReal,
    SubstrConcat,
    InSubquery,
    InnerJoin,
    LeftJoin,
    GroupIk,
    GroupId,
    UnionAll,
    UnionDistinct,
    FullJoin
};

// Row 499 holds key 998 and row 500 holds 1,000, so the first 500 rows can match a key of t and
// the rest match nothing.
constexpr std::size_t kT2Rows = 1000;
// t2's key: values 0 to 1,998 in steps of 2 over its 1,000 rows, so half of t's keys are in.
int t2Key(std::size_t i) { return static_cast<int>((i * 2) % 2000); }

// The filters and expressions between WideSort and InnerJoin count as ordered although their SQL
// has no ORDER BY. Their checksums agree only while both sides deliver the rows in the order of
// the table.
bool orderFree(Query q) { return q == Distinct || q >= InnerJoin; }
// 10^6 rows join the 1,000-row key table on ik, fewer rows join themselves on id.
bool onKeyTable(std::size_t n) { return n >= 1000000; }

// Copies out one engine value and folds it in.
void foldEngine(const SQLValueStore *v, Checksum &sum, char *scratch) {
    // Tested before the type, so a NULL of any type folds the same way.
    if (v->IsNull()) return sum.Null();
    switch (v->type) {
        case JSQL_INTEGER:
        case JSQL_DATE:
            sum.Int(v->value.i);
            break;
        case JSQL_REAL:
            sum.Real(v->value.r);
            break;
        default: {
            // The caller's scratch must hold the longest value. The wide keys need 200 bytes of
            // the 256 provided, and the concatenation at most 25.
            std::memcpy(scratch, v->Bytes(), v->Length());
            sum.Bytes(scratch, v->Length());
        }
    }
}

// Removed when the program ends (never destroyed, so it outlives every benchmark's files).
const std::string &tempDir() {
    static const zamo_test::TempDir *dir = new zamo_test::TempDir;
    return dir->path();
}

// The position of a column here is the number that col(), the sort specs and the group specs use:
// 0 id, 1 ik, 2 s, 3 r, 4 d. Moving one means changing every tree.
std::shared_ptr<SQLMemTable> engineTable(std::size_t n) {
    const Rows &t = rows(n);
    auto table = std::make_shared<SQLMemTable>();
    table->columns = {SQLColumnDescriptor("id", JSQL_INTEGER, TV_FALSE, 1),
                      SQLColumnDescriptor("ik", JSQL_INTEGER, TV_TRUE, 1),
                      SQLColumnDescriptor("s", JSQL_STRING, 20, false, SQL_VARIANCE_VARIABLE, TV_TRUE, 1),
                      SQLColumnDescriptor("r", JSQL_REAL, TV_TRUE, 1), SQLColumnDescriptor("d", JSQL_DATE, TV_TRUE, 1)};
    table->generatedCount = n;
    // Rows are produced on demand from the cached vectors. Each value is set first and then turned
    // to NULL where its flag says so.
    table->generate = [&t](std::size_t i, SQLValueStore *v) {
        v[0].SetInteger(t.id[i]);
        v[1].SetInteger(t.ik[i]);
        if (t.ikNull[i]) v[1].SetNull();
        v[2].SetString(reinterpret_cast<const unsigned char *>(t.s[i].data()), 20);
        if (t.sNull[i]) v[2].SetNull();
        v[3].SetReal(t.r[i]);
        if (t.rNull[i]) v[3].SetNull();
        v[4].SetDate(t.d[i]);
        if (t.dNull[i]) v[4].SetNull();
    };
    return table;
}

// The wide key of row i: unique, 200 letters, in no relation to i's order.
std::string wideKey(std::size_t i) {
    std::string k(200, 'x');
    // The multiplication scatters neighbouring rows over the first six letters, so the input
    // arrives unsorted.
    uint64_t h = (i + 1) * 0x9E3779B97F4A7C15ull;
    for (int p = 0; p < 6; ++p, h /= 26) k[static_cast<std::size_t>(p)] = static_cast<char>('a' + h % 26);
    // Five base-26 digits of i make the key unique where the first six letters tie: 26^5 is
    // 11,881,376, more than the 10^6 rows. Row 27 gets "bbaaa" here, lowest digit first.
    std::size_t v = i;
    for (int p = 6; p < 11; ++p, v /= 26) k[static_cast<std::size_t>(p)] = static_cast<char>('a' + v % 26);
    return k;
}

std::shared_ptr<SQLMemTable> wideTable(std::size_t n) {
    auto table = std::make_shared<SQLMemTable>();
    table->columns = {SQLColumnDescriptor("id", JSQL_INTEGER, TV_FALSE, 1),
                      SQLColumnDescriptor("k", JSQL_STRING, 200, false, SQL_VARIANCE_VARIABLE, TV_TRUE, 1)};
    table->generatedCount = n;
    table->generate = [](std::size_t i, SQLValueStore *v) {
        v[0].SetInteger(static_cast<int>(i));
        const std::string k = wideKey(i);
        v[1].SetString(reinterpret_cast<const unsigned char *>(k.data()), 200);
    };
    return table;
}

// Each call makes a new node, so no two expressions share one. The column's type comes from the
// leaf's own descriptor.
SQLRSSCValueExpr *col(SQLRSMemFetch *leaf, int c) { return new SQLRSSCColumnRef(0, c, leaf->GetColumnDescriptor(c)); }

// The key table: ik 0 to 999 and v = 7 ik.
std::shared_ptr<SQLMemTable> keyTable() {
    auto table = std::make_shared<SQLMemTable>();
    table->columns = {SQLColumnDescriptor("ik", JSQL_INTEGER, TV_FALSE, 1),
                      SQLColumnDescriptor("v", JSQL_INTEGER, TV_FALSE, 1)};
    // The keys cover every value ik can take, and each occurs once. The inner join therefore keeps
    // each row of t whose ik is not NULL exactly once, and the left join adds the others with
    // NULLs.
    table->generatedCount = 1000;
    table->generate = [](std::size_t i, SQLValueStore *v) {
        v[0].SetInteger(static_cast<int>(i));
        v[1].SetInteger(static_cast<int>(7 * i));
    };
    return table;
}

// A comparison takes a list of values on each side; this wraps a single value as such a list.
pSQLRSSCValueExprList *one(SQLRSSCValueExpr *e) {
    auto *l = new pSQLRSSCValueExprList;
    l->Append(e);
    return l;
}

SQLRSSCValueExpr *text(const char *t) {
    return new SQLRSSCStringConst(reinterpret_cast<const unsigned char *>(t), static_cast<unsigned>(std::strlen(t)));
}

std::shared_ptr<SQLMemTable> t2Table() {
    // Built once and shared by the IN runs of both sizes, because its rows depend on the index
    // alone.
    static auto table = [] {
        auto t = std::make_shared<SQLMemTable>();
        t->columns = {SQLColumnDescriptor("id", JSQL_INTEGER, TV_FALSE, 1),
                      SQLColumnDescriptor("ik", JSQL_INTEGER, TV_FALSE, 1)};
        t->generatedCount = kT2Rows;
        t->generate = [](std::size_t i, SQLValueStore *v) {
            v[0].SetInteger(static_cast<int>(i));
            v[1].SetInteger(t2Key(i));
        };
        return t;
    }();
    return table;
}

// The tree of an expression query: a projection of the expression (with id), or for the
// predicates the ids of the rows they keep.
SQLRowSource *expressionQuery(Query query, SQLRSMemFetch *leaf) {
    // Puts id first in every result, followed by the expression if there is one. The predicates
    // pass null and so return ids alone, like their SQL.
    auto project = [&](SQLRowSource *child, SQLRSSCValueExpr *e) {
        auto *list = new SQLRSSCValueExprRefPtrList;
        list->Append(RefPtr<SQLRSSCValueExpr>(col(leaf, 0)));
        if (e) list->Append(RefPtr<SQLRSSCValueExpr>(e));
        return new SQLRSProject(child, list, false);
    };
    switch (query) {
        case LikePrefix:
        case LikeInfix:
            return project(
                new SQLRSFilter(
                    leaf, new SQLRSSCLike(col(leaf, 2), text(query == LikePrefix ? "ab%" : "%xyz%"), nullptr, true)),
                nullptr);
        case CaseCoalesce: {
            // The first branch that holds wins: ik 50 gives 'low', 250 gives 'mid', and 700 falls
            // through to the COALESCE. A NULL ik makes both comparisons unknown and falls through
            // as well.
            auto *clauses = new SQLRSSCCase::WhenClauseList;
            clauses->Append(new SQLRSSCCase::WhenClause(
                nullptr, new SQLRSSCComparison(one(col(leaf, 1)), SQL_COMP_LT, one(new SQLRSSCIntegerConst(100))),
                text("low")));
            clauses->Append(new SQLRSSCCase::WhenClause(
                nullptr, new SQLRSSCComparison(one(col(leaf, 1)), SQL_COMP_LT, one(new SQLRSSCIntegerConst(500))),
                text("mid")));
            // COALESCE takes its operands as when-clauses with just the third part filled. A NULL
            // s yields 'none'.
            auto *operands = new SQLRSSCCase::WhenClauseList;
            operands->Append(new SQLRSSCCase::WhenClause(nullptr, nullptr, col(leaf, 2)));
            operands->Append(new SQLRSSCCase::WhenClause(nullptr, nullptr, text("none")));
            return project(leaf, new SQLRSSCSearchedCase(clauses, new SQLRSSCCoalesce(operands)));
        }
        case AddInt:
            return project(leaf, new SQLRSSCAdd(col(leaf, 0), col(leaf, 1)));
        case MulReal:
            return project(leaf, new SQLRSSCMultiply(col(leaf, 3), new SQLRSSCRealConst(2.5)));
        case ModInt:
            return project(leaf, new SQLRSSCModulo(col(leaf, 1), new SQLRSSCIntegerConst(7)));
        case DivReal:
            // ik is at least 0, so the divisor is at least 1; a NULL ik makes the quotient NULL.
            return project(leaf,
                           new SQLRSSCDivide(col(leaf, 3), new SQLRSSCAdd(col(leaf, 1), new SQLRSSCIntegerConst(1))));
        case SubstrConcat:
            // Five characters from the third on, then the whole string: "abcdefgh..." gives
            // "cdefg" followed by all 20 letters, 25 in total.
            return project(
                leaf, new SQLRSSCConcatenate(new SQLRSSCSubstr(RefPtr<SQLRSSCValueExpr>(col(leaf, 2)),
                                                               RefPtr<SQLRSSCValueExpr>(new SQLRSSCIntegerConst(3)),
                                                               RefPtr<SQLRSSCValueExpr>(new SQLRSSCIntegerConst(5))),
                                             col(leaf, 2)));
        // Reached for InSubquery, since BM_Engine handles the remaining queries before it calls
        // here. The subquery projects column 1 of t2 alone, to be compared with ik.
        default: {
            auto *inner = new SQLRSMemFetch(t2Table(), SQLRSMemFetch::RefuseAll);
            auto *list = new SQLRSSCValueExprRefPtrList;
            list->Append(RefPtr<SQLRSSCValueExpr>(col(inner, 1)));
            return project(
                new SQLRSFilter(leaf, new SQLRSSCInSubquery(col(leaf, 1), new SQLRSProject(inner, list, false))),
                nullptr);
        }
    }
}

// The tree is built, prepared, executed, drained and deleted in every round, all of it timed. The
// table is made before the loop, so generating the shared rows is not.
void BM_Engine(benchmark::State &state) {
    const auto query = static_cast<Query>(state.range(0));
    const auto n = static_cast<std::size_t>(state.range(1));
    set_qve_tmp(tempDir().c_str());
    // The final 0 keeps a value the caller has already set in the environment.
    setenv("QVE_SHLIB", UXS_CONVERT_LIBRARY_DIR, 0);
    auto table = query == WideSort ? wideTable(n) : engineTable(n);
    uint64_t checksum = 0;
    std::size_t peak = 0, resultRows = 0;
    long spilled = 0;
    std::vector<char> scratch(256);
    for (auto _ : state) {
        // Reset before the tree is built, so its nodes count towards the peak.
        zamo_test::ResetPeakBytes();
        // A running total over the whole process, so one query's share is the difference taken
        // after its last row.
        const uint64_t writtenBefore = SQLTempFile::BytesWritten();
        auto *leaf = new SQLRSMemFetch(table, SQLRSMemFetch::RefuseAll);
        SQLRowSource *root = nullptr;
        if (query == Filter) {
            // About 4% of the rows pass: 0.9 x 0.1 for ik and 0.9 x 0.5 for r, near 4,050 of 10^5.
            // A NULL on either side of the AND keeps a row out.
            root = new SQLRSFilter(
                leaf,
                new SQLRSSCAnd(new SQLRSSCComparison(one(col(leaf, 1)), SQL_COMP_LT, one(new SQLRSSCIntegerConst(100))),
                               new SQLRSSCComparison(one(col(leaf, 3)), SQL_COMP_GT, one(new SQLRSSCRealConst(0.5)))));
        } else if (query == Sort) {
            auto *specs = new SQLSortSpecList;
            // ik is the first key and id the second. Since id is unique, rows with equal ik have
            // one possible order, which the order-dependent checksum needs.
            specs->Append(SQLSortSpec(1, -1, 0));
            specs->Append(SQLSortSpec(0, -1, 0));
            root = new SQLRSSort(leaf, specs, false);
        } else if (query == WideSort) {
            auto *specs = new SQLSortSpecList;
            specs->Append(SQLSortSpec(1, -1, 0));
            root = new SQLRSSort(leaf, specs, false);
        } else if (query == UnionAll || query == UnionDistinct) {
            // A second leaf over the same table gives the other branch a scan position of its own.
            auto *other = new SQLRSMemFetch(table, SQLRSMemFetch::RefuseAll);
            auto branch = [&](SQLRSMemFetch *from) {
                auto *list = new SQLRSSCValueExprRefPtrList;
                // With id, every row of a branch is distinct and UNION ALL returns 2n rows. The
                // distinct union leaves id out, so rows with equal ik and s can also merge within
                // a branch.
                for (int c : query == UnionAll ? std::vector<int>{0, 1, 2} : std::vector<int>{1, 2})
                    list->Append(RefPtr<SQLRSSCValueExpr>(col(from, c)));
                return new SQLRSProject(from, list, false);
            };
            // OptimizeRS may hand back another root, so the returned pointer is the one to run and
            // delete.
            root = (new SQLRSUnion(branch(leaf), branch(other), query == UnionAll))->OptimizeRS();
        } else if (query == FullJoin) {
            auto *other = new SQLRSMemFetch(table, SQLRSMemFetch::RefuseAll);
            // In a joined row the left table's five columns take 0 to 4, so the right table's
            // first column is number 5. Its descriptor is still column 0 of its own leaf.
            auto *key = new SQLRSSCColumnRef(0, 5, other->GetColumnDescriptor(0));
            root = (new SQLRSJoin(SQL_FULL_OUTER_JOIN, leaf, other,
                                  new SQLRSSCComparison(one(col(leaf, 0)), SQL_COMP_EQ, one(key))))
                       ->OptimizeRS();
        } else if (query == InnerJoin || query == LeftJoin) {
            // At 10^6 rows, column 1 (ik) meets the key table's ik; below that, column 0 (id)
            // meets id. In both cases the right key is the first column of its table, hence 5
            // again.
            const bool small = onKeyTable(n);
            auto *other = new SQLRSMemFetch(small ? keyTable() : table, SQLRSMemFetch::RefuseAll);
            auto *key = new SQLRSSCColumnRef(0, 5, other->GetColumnDescriptor(0));
            root = (new SQLRSJoin(query == InnerJoin ? SQL_INNER_JOIN : SQL_LEFT_OUTER_JOIN, leaf, other,
                                  new SQLRSSCComparison(one(col(leaf, small ? 1 : 0)), SQL_COMP_EQ, one(key))))
                       ->OptimizeRS();
        } else if (query == GroupIk || query == GroupId) {
            const int by = query == GroupIk ? 1 : 0;
            auto *columns = new List<SQLRSGroupCol>;
            columns->Append(SQLRSGroupCol(by, -1));
            auto arg = [&](int c) { return RefPtr<SQLRSSCValueExpr>(col(leaf, c)); };
            auto *specs = new List<SQLRSGroupSpec>;
            // The group column comes first and the aggregates follow in the order of the SELECT
            // lists in BM_SQLite. A row's fold depends on column order, so the two must change
            // together.
            specs->Append(SQLRSGroupSpec(by, -1));
            specs->Append(SQLRSGroupSpec(SQL_SF_SUM, arg(1)));
            specs->Append(SQLRSGroupSpec(SQL_SF_COUNT, arg(3)));
            specs->Append(SQLRSGroupSpec(SQL_SF_AVG, arg(1)));
            specs->Append(SQLRSGroupSpec(SQL_SF_MIN, arg(2)));
            specs->Append(SQLRSGroupSpec(SQL_SF_MAX, arg(4)));
            root = new SQLRSGroup(leaf, columns, specs);
        } else if (query == Distinct) {
            auto *list = new SQLRSSCValueExprRefPtrList;
            list->Append(RefPtr<SQLRSSCValueExpr>(col(leaf, 1)));
            // The true asks for distinct rows. At most 1,001 come out: the 1,000 keys and NULL.
            root = new SQLRSProject(leaf, list, true);
        } else {
            root = expressionQuery(query, leaf);
        }
        SQLRSPrepareContext context;
        root->Prepare(&context);
        root->Exec();
        Checksum sum;
        uint64_t unordered = 0;
        resultRows = 0;
        const int columns = root->GetNumCols();
        while (root->Fetch()) {
            Checksum row;
            // Ordered queries fold every row into the one running sum. The others fold each row
            // from a fresh start and add the results, which wraps and gives the same total in any
            // order. Adding also keeps duplicates, where XOR would cancel the pairs that UNION ALL
            // returns.
            Checksum &into = orderFree(query) ? row : sum;
            for (int c = 0; c < columns; ++c) foldEngine(root->GetValueStoreAddr(c), into, scratch.data());
            if (orderFree(query)) unordered += row.h;
            ++resultRows;
        }
        checksum = orderFree(query) ? unordered : sum.h;
        spilled = static_cast<long>(SQLTempFile::BytesWritten() - writtenBefore);
        // Read while the tree is still alive, before Break and delete.
        peak = zamo_test::PeakBytes();
        root->Break();
        delete root;
    }
    state.counters["rows"] = static_cast<double>(resultRows);
    // The low 32 bits fit a double exactly; the full 64 might be rounded.
    state.counters["checksum_lo32"] = static_cast<double>(checksum & 0xffffffffu);
    state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
    state.counters["tempfile_MB"] = static_cast<double>(spilled) / 1e6;
}

// Fills one database per size on first use and keeps it open for the later queries. It holds every
// table that the SQL of BM_SQLite names: t, w, k and t2.
sqlite3 *loaded(std::size_t n) {
    static std::map<std::size_t, sqlite3 *> dbs;
    if (dbs.count(n)) return dbs[n];
    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    // BEGIN opens one transaction around all the inserts below, which spares a commit for each
    // row.
    sqlite3_exec(db, "CREATE TABLE t(id INTEGER, ik INTEGER, s TEXT, r REAL, d INTEGER); BEGIN", nullptr, nullptr,
                 nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?,?,?,?,?)", -1, &insert, nullptr);
    const Rows &t = rows(n);
    for (std::size_t i = 0; i < n; ++i) {
        sqlite3_bind_int(insert, 1, t.id[i]);
        // sqlite3_reset keeps old bindings, so a NULL has to be bound explicitly or the previous
        // row's value would be inserted again.
        t.ikNull[i] ? sqlite3_bind_null(insert, 2) : sqlite3_bind_int(insert, 2, t.ik[i]);
        // SQLITE_STATIC makes SQLite use the string in place, which holds here because the cached
        // rows outlive the statement.
        t.sNull[i] ? sqlite3_bind_null(insert, 3) : sqlite3_bind_text(insert, 3, t.s[i].data(), 20, SQLITE_STATIC);
        t.rNull[i] ? sqlite3_bind_null(insert, 4) : sqlite3_bind_double(insert, 4, t.r[i]);
        t.dNull[i] ? sqlite3_bind_null(insert, 5) : sqlite3_bind_int(insert, 5, t.d[i]);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "CREATE TABLE w(id INTEGER, k TEXT)", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO w VALUES(?,?)", -1, &insert, nullptr);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string k = wideKey(i);
        sqlite3_bind_int(insert, 1, static_cast<int>(i));
        // k dies at the end of each pass, so SQLite is told to take its own copy.
        sqlite3_bind_text(insert, 2, k.data(), 200, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "CREATE TABLE k(ik INTEGER, v INTEGER)", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO k VALUES(?,?)", -1, &insert, nullptr);
    for (int i = 0; i < 1000; ++i) {
        sqlite3_bind_int(insert, 1, i);
        sqlite3_bind_int(insert, 2, 7 * i);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "CREATE TABLE t2(id INTEGER, ik INTEGER)", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO t2 VALUES(?,?)", -1, &insert, nullptr);
    for (std::size_t i = 0; i < kT2Rows; ++i) {
        sqlite3_bind_int(insert, 1, static_cast<int>(i));
        sqlite3_bind_int(insert, 2, t2Key(i));
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT; PRAGMA case_sensitive_like=ON", nullptr, nullptr, nullptr);
    return dbs[n] = db;
}

void BM_SQLite(benchmark::State &state) {
    const auto query = static_cast<Query>(state.range(0));
    const auto n = static_cast<std::size_t>(state.range(1));
    sqlite3 *db = loaded(n);
    // Indexed directly by the query's value, from Filter at 0 to InSubquery at 12, so the order
    // must follow the enum.
    const char *const text[] = {"SELECT id, ik, s, r, d FROM t WHERE ik < 100 AND r > 0.5",
                                "SELECT id, ik, s, r, d FROM t ORDER BY ik, id",
                                "SELECT DISTINCT ik FROM t",
                                "SELECT id, k FROM w ORDER BY k",
                                "SELECT id FROM t WHERE s LIKE 'ab%'",
                                "SELECT id FROM t WHERE s LIKE '%xyz%'",
                                "SELECT id, CASE WHEN ik < 100 THEN 'low' WHEN ik < 500 THEN 'mid' "
                                "ELSE COALESCE(s, 'none') END FROM t",
                                "SELECT id, id + ik FROM t",
                                "SELECT id, r * 2.5 FROM t",
                                "SELECT id, ik % 7 FROM t",
                                "SELECT id, r / (ik + 1) FROM t",
                                "SELECT id, substr(s, 3, 5) || s FROM t",
                                "SELECT id FROM t WHERE ik IN (SELECT ik FROM t2)"};
    // The first index is onKeyTable(n) used as a number: 0 joins t with itself, 1 joins it with k.
    const char *const joins[][2] = {
        {"SELECT * FROM t a JOIN t b ON a.id = b.id", "SELECT * FROM t a LEFT JOIN t b ON a.id = b.id"},
        {"SELECT * FROM t JOIN k ON t.ik = k.ik", "SELECT * FROM t LEFT JOIN k ON t.ik = k.ik"}};
    const char *const groups[] = {"SELECT ik, SUM(ik), COUNT(r), AVG(ik), MIN(s), MAX(d) FROM t GROUP BY ik",
                                  "SELECT id, SUM(ik), COUNT(r), AVG(ik), MIN(s), MAX(d) FROM t GROUP BY id"};
    const char *const more[] = {"SELECT id, ik, s FROM t UNION ALL SELECT id, ik, s FROM t",
                                "SELECT ik, s FROM t UNION SELECT ik, s FROM t",
                                "SELECT * FROM t a FULL OUTER JOIN t b ON a.id = b.id"};
    // Each range subtracts its first enumerator: GroupId gives groups[1] and FullJoin gives
    // more[2].
    const char *sql = query < InnerJoin  ? text[query]
                      : query < GroupIk  ? joins[onKeyTable(n)][query - InnerJoin]
                      : query < UnionAll ? groups[query - GroupIk]
                                         : more[query - UnionAll];
    uint64_t checksum = 0;
    std::size_t resultRows = 0;
    sqlite3_int64 peak = 0;
    std::vector<char> scratch(256);
    for (auto _ : state) {
        sqlite3_stmt *stmt = nullptr;
        // Lowers the high-water mark to the present use. The base read next covers the loaded
        // databases, so subtracting it leaves what the query added.
        sqlite3_memory_highwater(1);
        const sqlite3_int64 base = sqlite3_memory_used();
        sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        Checksum sum;
        uint64_t unordered = 0;
        resultRows = 0;
        const int columns = sqlite3_column_count(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            Checksum row;
            Checksum &into = orderFree(query) ? row : sum;
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(stmt, c)) {
                    case SQLITE_NULL:
                        into.Null();
                        break;
                    case SQLITE_INTEGER:
                        // Reads 32 bits, enough for the results here: id + ik stays below
                        // 1,001,000.
                        into.Int(sqlite3_column_int(stmt, c));
                        break;
                    case SQLITE_FLOAT:
                        into.Real(sqlite3_column_double(stmt, c));
                        break;
                    default: {
                        const int len = sqlite3_column_bytes(stmt, c);
                        std::memcpy(scratch.data(), sqlite3_column_text(stmt, c), static_cast<std::size_t>(len));
                        into.Bytes(scratch.data(), static_cast<std::size_t>(len));
                    }
                }
            }
            if (orderFree(query)) unordered += row.h;
            ++resultRows;
        }
        // The argument 0 reads the mark without resetting it. This comes before sqlite3_finalize,
        // like the engine's reading before its tree is deleted.
        peak = sqlite3_memory_highwater(0) - base;
        sqlite3_finalize(stmt);
        checksum = orderFree(query) ? unordered : sum.h;
    }
    state.counters["rows"] = static_cast<double>(resultRows);
    state.counters["checksum_lo32"] = static_cast<double>(checksum & 0xffffffffu);
    state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
}

// Applied to both benchmarks, so each engine run has a SQLite run with the same arguments to
// compare with. The pair is read back as range(0), the query, and range(1), the number of rows.
void arguments(benchmark::internal::Benchmark *b) {
    for (int q : {Filter, Sort, Distinct, WideSort})
        for (int n : {100000, 1000000}) b->Args({q, n});
    for (int q : {InnerJoin, LeftJoin, GroupIk, GroupId})
        for (int n : {100000, 1000000}) b->Args({q, n});
    // Counts through the enum, so every value between these two names must be an expression query.
    for (int q = LikePrefix; q <= InSubquery; ++q)
        for (int n : {100000, 1000000}) b->Args({q, n});
    for (int q : {UnionAll, UnionDistinct})
        for (int n : {100000, 1000000}) b->Args({q, n});
    // The full join runs at 10^5 alone, where its SQL and its tree both join t with itself on id.
    b->Args({FullJoin, 100000});
    b->ArgNames({"query", "rows"})->Unit(benchmark::kMillisecond);
}
}  // namespace

BENCHMARK(BM_Engine)->Apply(arguments);
BENCHMARK(BM_SQLite)->Apply(arguments);
