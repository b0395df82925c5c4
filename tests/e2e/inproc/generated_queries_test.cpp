// A generated table of queries through the engine's plans on the msqlite process, each
// compared with SQLite running the same text over the same rows: chains and stars of joins,
// deeply nested conditions, long OR and IN lists, nested subqueries, in the ANSI and the
// engine dialect. The SQL msqlite writes nests no deeper, and holds no more SELECTs, than a
// small bound over the query's own. A query the engine itself refuses is recorded as its
// refusal, not compared.
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "SQLInterfaceFixture.h"

namespace {

constexpr int kCustomers = 10;
// What msqlite may add to the query's own nesting: a balanced AND/OR list's groups, a
// comparison's operand and the derived table an outer node may need.
constexpr int kExtraDepth = 6;
constexpr int kExtraSelects = 2;

struct Case {
    std::string name;
    std::string text;
    std::string mirror;  // SQLite's text when its expression tree cannot hold `text` (depth 1000)
};

std::string join_chain(int tables, bool star, bool ansi) {
    std::string items, where;
    for (int i = 1; i <= tables; ++i) {
        std::string a = "a" + std::to_string(i);
        std::string on = i == 1 ? "" : (star ? "a1" : "a" + std::to_string(i - 1)) + ".cusno = " + a + ".cusno";
        if (ansi) {
            items += i == 1 ? "pxcus010 " + a : " JOIN pxcus010 " + a + " ON " + on;
        } else {
            items += (i == 1 ? "" : ", ") + std::string("pxcus010 ") + a;
            if (i > 1) where += (where.empty() ? " WHERE " : " AND ") + on;
        }
    }
    return "SELECT a1.cusno, a" + std::to_string(tables) + ".name FROM " + items + where;
}

// A condition `depth` parentheses deep mixing BETWEEN, IN, IS NULL, AND and OR.
std::string nested_condition(int depth) {
    std::string c = "cusno BETWEEN 2 AND 8";
    for (int d = 1; d < depth; ++d) {
        std::string level = std::to_string(d % 7);
        c = d % 2 ? "(cusno IN (" + level + ", 9, 4) OR " + c + " AND name IS NOT NULL)"
                  : "(cusno > " + level + " AND " + c + " OR cusno IS NULL)";
    }
    return "SELECT cusno, name FROM pxcus010 WHERE " + c;
}

std::string member(int i) { return std::to_string(i * 3 % 17); }

std::string or_list(int n) {
    std::string c;
    for (int i = 1; i <= n; ++i) c += (i > 1 ? " OR cusno = " : "cusno = ") + member(i);
    return "SELECT cusno, name FROM pxcus010 WHERE " + c;
}

std::string in_list(int n) {
    std::string c;
    for (int i = 1; i <= n; ++i) c += (i > 1 ? ", " : "") + member(i);
    return "SELECT cusno, name FROM pxcus010 WHERE cusno IN (" + c + ")";
}

std::string nested_subqueries(const std::string &kind, int depth) {
    std::string inner = "b" + std::to_string(depth) + ".cusno > 1";
    for (int d = depth; d >= 1; --d) {
        std::string b = "b" + std::to_string(d), up = d == 1 ? "a" : "b" + std::to_string(d - 1);
        if (kind == "in")
            inner = up + ".cusno IN (SELECT " + b + ".cusno FROM pxcus010 " + b + " WHERE " + inner + ")";
        else if (kind == "exists")
            inner = "EXISTS (SELECT " + b + ".cusno FROM pxcus010 " + b + " WHERE " + b + ".cusno = " + up +
                    ".cusno AND " + inner + ")";
        else
            inner = up + ".cusno < (SELECT MAX(" + b + ".cusno) FROM pxcus010 " + b + " WHERE " + inner + ")";
    }
    return "SELECT a.cusno, a.name FROM pxcus010 a WHERE " + inner;
}

std::vector<Case> generated_cases() {
    std::vector<Case> cases;
    for (int n : {2, 8, 14, 15, 16, 32, 64})
        for (bool star : {false, true})
            for (bool ansi : {false, true})
                cases.push_back({std::string(star ? "star" : "chain") + std::to_string(n) + (ansi ? "_on" : ""),
                                 join_chain(n, star, ansi), ""});
    for (int d : {1, 2, 5, 10, 20, 28, 30}) cases.push_back({"nested" + std::to_string(d), nested_condition(d), ""});
    for (int n : {1, 10, 1000, 10000})
        cases.push_back({"or" + std::to_string(n), or_list(n), n < 1000 ? "" : in_list(n)});
    cases.push_back({"in10000", in_list(10000), ""});
    for (const char *kind : {"in", "exists", "scalar"})
        for (int d : {1, 2, 3, 5, 10}) cases.push_back({kind + std::to_string(d), nested_subqueries(kind, d), ""});
    return cases;
}

// The deepest parenthesis nesting of a text outside its literals, and its SELECTs.
struct Shape {
    int depth = 0;
    int selects = 0;
};
Shape shape_of(const std::string &sql) {
    Shape s;
    int depth = 0;
    bool quoted = false;
    for (size_t i = 0; i < sql.size(); ++i) {
        char c = sql[i];
        if (c == '\'') quoted = !quoted;
        if (quoted) continue;
        if (c == '(') s.depth = std::max(s.depth, ++depth);
        if (c == ')') --depth;
        if (sql.compare(i, 6, "SELECT") == 0) ++s.selects;
    }
    return s;
}

class GeneratedQueries : public legacy_test::SQLInterfaceSession, public testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        legacy_test::SQLInterfaceSession::SetUp();
        customers(kCustomers);
        ASSERT_EQ(sqlite3_open(":memory:", &mirror_), SQLITE_OK);
        std::string rows = "CREATE TABLE pxcus010(cusno INTEGER PRIMARY KEY, name TEXT);";
        for (int i = 1; i <= kCustomers; ++i)
            rows += "INSERT INTO pxcus010 VALUES(" + std::to_string(i) + ", 'n" + std::to_string(i) + "');";
        ASSERT_EQ(sqlite3_exec(mirror_, rows.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    void TearDown() override {
        sqlite3_close(mirror_);
        legacy_test::SQLInterfaceSession::TearDown();
    }
    void logOnServers() override { logOn(db("sample", ",compmap=yes,sqllog=" + statement_log())); }
    std::string statement_log() const { return root_ + "/log/statements.log"; }

    std::vector<std::string> mirror_rows(const std::string &sql) {
        std::vector<std::string> rows;
        sqlite3_stmt *st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(mirror_, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(mirror_);
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(st); ++i)
                row += (i ? "," : "") + std::string(reinterpret_cast<const char *>(sqlite3_column_text(st, i)));
            rows.push_back(row);
        }
        sqlite3_finalize(st);
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    std::vector<std::string> logged_since(size_t &seen) {
        std::ifstream in(statement_log());
        std::vector<std::string> lines;
        size_t n = 0;
        for (std::string line; std::getline(in, line); ++n)
            if (n >= seen && line.find("SELECT") != std::string::npos) lines.push_back(line);
        seen = n;
        return lines;
    }

    sqlite3 *mirror_ = nullptr;
};

TEST_P(GeneratedQueries, GiveSqlitesRowsInFlatSql) {
    int dialect = GetParam();
    size_t seen = 0;
    logged_since(seen);
    std::string refused;
    for (const Case &c : generated_cases()) {
        recorder.errors.clear();
        QPCStatement *handle = parse(c.text.c_str(), dialect);
        if (!handle) {  // the engine's own refusal: its parser or its plan's counts
            refused += " " + c.name;
            continue;
        }
        ASSERT_EQ(sql_exec(handle, 1), 0) << c.name << ": " << kfx_errno;
        std::vector<std::string> rows = fetchAll(handle);
        for (std::string &row : rows) row.erase(row.find_last_not_of(' ') + 1);
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, mirror_rows(c.mirror.empty() ? c.text : c.mirror))
            << c.name << ": " << (recorder.errors.empty() ? "" : recorder.errors.back().second);
        Shape own = shape_of(c.text);
        for (const std::string &sql : logged_since(seen)) {
            Shape written = shape_of(sql);
            EXPECT_LE(written.depth, own.depth + kExtraDepth) << c.name << ": " << sql.substr(0, 400);
            EXPECT_LE(written.selects, own.selects + kExtraSelects) << c.name << ": " << sql.substr(0, 400);
        }
        sql_close(handle);
        forget(handle);
    }
    RecordProperty("refused_by_engine", refused);
    std::cout << "refused by the engine:" << (refused.empty() ? " none" : refused) << "\n";
}

INSTANTIATE_TEST_SUITE_P(Dialects, GeneratedQueries, testing::Values(SQL_PARSE_ANSI, SQL_PARSE_ENGINE),
                         [](const testing::TestParamInfo<int> &info) {
                             return std::string(info.param == SQL_PARSE_ANSI ? "ansi" : "engine");
                         });

}  // namespace
