// Every query of the prepare sweep that prepares also runs to its end over in-memory leaves
// of the sample tables: the engine alone (leaves refusing every push) and with the leaves
// taking what the optimiser pushes give the same rows; chosen queries give the rows they
// should.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "al_1/user_info.h"
#include "sql/Roles/SQLRolesMgr.h"
#include "sql/RowSource/tests/SQLRSMemFetch.h"
#include "sql/Schema/SQLSchemaMgr.h"
#include "sql/Statement/SQLStatement.h"
#include "sql/Statement/tests/SQLAllSampleTablesFixture.h"
#include "sql/Statement/tests/SQLPrepareSweepCases.h"

namespace {

using Rows = std::vector<std::string>;

constexpr const char *kSampleTables[] = {"pxcus010", "pxord400", "pxuni100", "pytxt010"};
constexpr int kRows = 4;
constexpr int kCompany = 7;

const unsigned char *bytes(const char *text) { return reinterpret_cast<const unsigned char *>(text); }

// The value of column c in row r (1 to kRows): numbers that make the key columns unique
// and the others repeat, texts with a duplicate, and NULL for every non-key value of the
// last row.
void fill(SQLValueStore *v, SQLType type, int r, int c) {
    static const char *const texts[] = {"ab", "cd", "ab", "xy"};
    if (r == kRows && c > 0) {
        v->type = type;
        v->SetNull();
        return;
    }
    const int n = c == 0 ? r : (r + c) % 3 + 1;
    switch (type) {
        case JSQL_INTEGER:
            v->SetInteger(n);
            break;
        case JSQL_REAL:
            v->SetReal(n * 1.5);
            break;
        // A multi-language text arrives as its text in one language: the value store does not
        // order two multi-language values.
        case JSQL_STRING:
        case JSQL_ML_STRING:
            v->SetString(bytes(texts[r - 1]), 2);
            break;
        case JSQL_DATE:
            v->SetDate(730000 + n);
            break;
        case JSQL_TIMESTAMP:
            v->SetTimestamp(1000000000LL + n * 3600);
            break;
        case JSQL_RAW:
            v->SetRaw(bytes(texts[r - 1]), 2);
            break;
        default:
            v->type = type;
            v->SetNull();
    }
}

std::shared_ptr<SQLMemTable> sampleRows(const char *name) {
    SQLSchemaPtr schema = SQLSchemaMgr::GetSchema(name);
    auto table = std::make_shared<SQLMemTable>();
    for (int c = 0; c < schema->GetNumCols(); ++c) table->columns.push_back(*schema->GetColumnDescriptor(c));
    for (int r = 1; r <= kRows; ++r)
        table->AddRow([&](SQLValueStore *v) {
            for (int c = 0; c < schema->GetNumCols(); ++c) {
                const SQLColumnDescriptor &d = table->columns[c];
                if (d.depth > 1) {
                    v[c].SetDimension(d.depth);
                    for (int e = 0; e < d.depth; ++e) fill(&v[c].Element(e), d.type, r, c + e);
                } else {
                    fill(&v[c], d.type, r, c);
                }
            }
        });
    return table;
}

std::string shown(const SQLValueStore &v) {
    if (v.type == JSQL_ARRAY) {
        std::string out = "[";
        for (int e = 0; e < v.ElementCount(); ++e) out += (e ? " " : "") + shown(v.Element(e));
        return out + "]";
    }
    if (v.IsNull()) return "N";
    char number[64];
    switch (v.type) {
        case JSQL_INTEGER:
        case JSQL_DATE:
        case JSQL_INTERVAL_DAYS:
            return std::to_string(v.value.i);
        case JSQL_REAL:
            std::snprintf(number, sizeof number, "%g", v.value.r);
            return number;
        case JSQL_TIMESTAMP:
        case JSQL_INTERVAL_SECONDS:
            return std::to_string(v.value.l);
        case JSQL_STRING:
        case JSQL_ML_STRING:
        case JSQL_RAW: {
            std::string s(reinterpret_cast<const char *>(v.Bytes()), v.Length());
            while (!s.empty() && s.back() == ' ') s.pop_back();
            return s;
        }
        default:
            return "?";
    }
}

// A query's rows, or "STATE message" of its failure as the only element.
struct Outcome {
    Rows rows;
    std::string failure;
};

class ExecSweepTest : public AllSampleTablesPrepareTest {
protected:
    void SetUp() override {
        AllSampleTablesPrepareTest::SetUp();
        savedType = user_info.usertype;
        user_info.usertype = 'S';
        SQLRolesMgrExit();
        SQLStatement::ResetStaticsForTest();
        for (const char *name : kSampleTables) tables[name] = sampleRows(name);
    }
    void TearDown() override {
        SQLStatement::ResetStaticsForTest();
        user_info.usertype = savedType;
        SQLRolesMgrExit();
        AllSampleTablesPrepareTest::TearDown();
    }

    static std::string record(SQLStatement &s) {
        char state[6] = "";
        char message[512] = "";
        long native = 0;
        if (s.GetDiagRec(1, state, &native, message, sizeof message, nullptr, nullptr) != 0) return "no record";
        return std::string(state) + " " + message;
    }

    // Binds every parameter a value of its type.
    static void bindAll(SQLStatement &s) {
        int count = 0;
        s.NumParameters(&count);
        for (int i = 0; i < count; ++i) {
            const char *name = nullptr;
            SQLType type = JSQL_UNDEFINED;
            s.GetParameterDesc(i, &name, &type);
            switch (type) {
                case JSQL_INTEGER:
                    s.BindInteger(i, 2);
                    break;
                case JSQL_REAL:
                    s.BindReal(i, 2.5);
                    break;
                case JSQL_STRING:
                case JSQL_ML_STRING:
                    s.BindString(i, bytes("ab"), 2);
                    break;
                case JSQL_DATE:
                    s.BindDate(i, 730002);
                    break;
                case JSQL_TIMESTAMP:
                    s.BindTimestamp(i, 1000007200LL);
                    break;
                case JSQL_RAW:
                    s.BindRaw(i, bytes("ab"), 2);
                    break;
                default:
                    s.BindNull(i);
            }
        }
    }

    // Prepares, executes in kCompany and fetches to the end with leaves of mode; null when
    // the text does not prepare or is no query.
    std::unique_ptr<Outcome> run(const char *text, int mode, SQLRSMemFetch::Mode leaves) {
        SQLRSFetchFactory::Creator previous = SQLRSMemFetch::InstallCreator(tables, leaves);
        std::unique_ptr<Outcome> out;
        {
            SQLStatement s;
            SQLStmtType type = SQL_STMT_SELECT;
            if (s.Prepare(text, 1, mode) == 0 && s.GetStatementType(&type) == 0 && type == SQL_STMT_SELECT) {
                out = std::make_unique<Outcome>();
                bindAll(s);
                int touched = 0;
                int columns = 0;
                s.NumResultCols(&columns);
                if (s.Exec(kCompany, &touched) != 0) {
                    out->failure = record(s);
                } else {
                    std::vector<const SQLValueStore *> stores(columns);
                    for (int c = 0; c < columns; ++c) s.GetValueStoreAddr(c, &stores[c]);
                    int result = 0;
                    // A bound keeps a fault that never ends the rows from hanging the test.
                    for (int n = 0; n < 10000 && (result = s.Fetch()) == 0; ++n) {
                        std::string row;
                        for (int c = 0; c < columns; ++c) row += (c ? "," : "") + shown(*stores[c]);
                        out->rows.push_back(row);
                    }
                    if (result != 100) out->failure = record(s);
                    s.Break();
                }
            }
        }
        SQLRSFetchFactory::Install(previous);
        return out;
    }

    static Rows sorted(Rows rows) {
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    std::map<std::string, std::shared_ptr<const SQLMemTable>> tables;
    char savedType = 0;
};

// What still stops at execution: row sources that are not there yet.
bool notYet(const std::string &failure) { return failure.find("cannot be executed yet") != std::string::npos; }

// Queries whose rows the fixture makes fail at run time, with the failure, in both modes and
// in both leaf modes alike; every other query ends without one.
const std::map<std::string, std::string> kRunTimeFailures = {
    // The bound escape "ab" is two characters (ANSI mode: native mode refuses ESCAPE).
    {"SELECT cusno FROM pxcus010 WHERE name LIKE 'a%' ESCAPE '\\' AND name NOT LIKE 'b_' ESCAPE ?",
     "22019 SQL: Invalid escape character"},
    // The fixture's data languages are en_US and nl_NL.
    {"SELECT ML_LANG_OF(title), ML_LANG_OF(title, '1') FROM pxuni100", "42I91 Data language '1' is not available"},
    {"SELECT ML_ONE_LANG(title), ML_ONE_LANG(title, '2') FROM pxuni100", "42I91 Data language '2' is not available"},
    {"SELECT id FROM pxuni100 WHERE ML_CHECK_IN_LANG(title) = 1 OR ML_CHECK_IN_LANG(title, '2') = 0",
     "42I91 Data language '2' is not available"},
    // The names are no numbers.
    {"SELECT CAST(name AS INTEGER), CAST(name AS INT), CAST(amount AS REAL) FROM pxcus010",
     "42I91 cast() as integer: Invalid string or value out of range"},
    // The test installation has no zone files.
    {"SELECT CONVERT_TZ(stamp, 'UTC', 'Europe/Amsterdam') FROM pxuni100",
     "42I91 convert_tz(): Timezone name 'UTC' is invalid"},
    {"SELECT CONVERT_TZ(?, 'a', 'b') FROM pxcus010", "42I91 convert_tz(): Timezone name 'a' is invalid"},
    // Customer 4 indexes beyond the three tags.
    {"SELECT tags[1], tags[cusno] FROM pxuni100, pxcus010", "QP999 SQL: Index outside dimensions of array"},
    // Every order and every customer number is a row of the subquery.
    {"SELECT cusno FROM pxcus010 WHERE cusno = (SELECT cusno FROM pxord400 UNION SELECT id FROM pxuni100)",
     "21000 SQL: Cardinality violation"},
    // The fixture's dictionary has no text table for the text reader.
    {"SELECT ordno FROM pytxt010 WHERE TEXT_CONTENT(txtno) INRANGE 'a' AND 'b'", "QP999 Data dictionary not found"},
    {"SELECT TEXT_CONTENT(txtno), TEXT_CONTENT(txtno, '1') FROM pytxt010", "QP999 Data dictionary not found"},
};

std::string runTimeFailureOf(const char *text) {
    auto found = kRunTimeFailures.find(text);
    return found == kRunTimeFailures.end() ? "" : found->second;
}

TEST_F(ExecSweepTest, EveryPreparedQueryRunsToItsEndAndTheLeavesChangeNoRow) {
    std::set<std::string> refused;
    int ran = 0;
    for (const sweep::SweepTable &table : sweep::kAllTables) {
        for (size_t i = 0; i < table.count; ++i) {
            const sweep::SweepCase &c = table.cases[i];
            if (*c.result) continue;
            for (int mode : {sweep::kNative, sweep::kAnsi}) {
                if (c.mode != sweep::kBoth && c.mode != mode) continue;
                const std::string where =
                    std::string(table.name) + ": " + c.text + " (mode " + std::to_string(mode) + ")";
                std::unique_ptr<Outcome> engine = run(c.text, mode, SQLRSMemFetch::RefuseAll);
                if (!engine) continue;
                if (notYet(engine->failure)) {
                    refused.insert(c.text);
                    continue;
                }
                ++ran;
                EXPECT_EQ(engine->failure, runTimeFailureOf(c.text)) << where;
                std::unique_ptr<Outcome> pushed = run(c.text, mode, SQLRSMemFetch::AcceptAndEvaluate);
                ASSERT_TRUE(pushed) << where;
                EXPECT_EQ(pushed->failure, engine->failure) << where;
                EXPECT_EQ(sorted(pushed->rows), sorted(engine->rows)) << where;
            }
        }
    }
    EXPECT_GT(ran, 100);
    for (const std::string &text : refused) ADD_FAILURE() << "not executed yet: " << text;
}

// A query, its mode, how many leading columns its rows are ordered by (0: any order, -1:
// the whole row in the order given) and its rows over the fixture in company 7.
struct RowsCase {
    const char *text;
    int mode;
    int orderedColumns;
    Rows rows;
};

// The first n columns of each row.
Rows keysOf(const Rows &rows, int n) {
    Rows keys;
    for (const std::string &row : rows) {
        size_t end = 0;
        for (int i = 0; i < n && end != std::string::npos; ++i) end = row.find(',', end ? end + 1 : 0);
        keys.push_back(row.substr(0, end));
    }
    return keys;
}

TEST_F(ExecSweepTest, QueriesGiveTheirRows) {
    const int ansi = sweep::kAnsi;
    const RowsCase cases[] = {
        {"SELECT cusno FROM pxcus010 WHERE amount > 2 ORDER BY cusno DESC", ansi, 1, {"2", "1"}},
        {"SELECT amount FROM pxcus010 ORDER BY amount", ansi, 1, {"1.5", "3", "4.5", "N"}},
        {"SELECT name, cusno FROM pxcus010 ORDER BY name", ansi, 1, {"ab,1", "ab,3", "cd,2", "N,4"}},
        {"SELECT c.cusno, o.ordno FROM pxcus010 c, pxord400 o WHERE o.cusno = c.cusno", ansi, 0, {"1,2", "2,3", "3,1"}},
        {"SELECT c.cusno, o.ordno FROM pxcus010 c LEFT OUTER JOIN pxord400 o ON o.cusno = c.cusno",
         ansi,
         0,
         {"1,2", "2,3", "3,1", "4,N"}},
        {"SELECT o.ordno, c.cusno FROM pxcus010 c RIGHT OUTER JOIN pxord400 o ON o.cusno = c.cusno",
         ansi,
         0,
         {"1,3", "2,1", "3,2", "4,N"}},
        {"SELECT c.cusno, o.ordno FROM pxcus010 c FULL OUTER JOIN pxord400 o ON o.cusno = c.cusno",
         ansi,
         0,
         {"1,2", "2,3", "3,1", "4,N", "N,4"}},
        {"SELECT c.cusno, o.ordno FROM pxcus010 c, pxord400 o WHERE c.company_nr = o.company_nr AND o.cusno = c.cusno",
         ansi,
         0,
         {"1,2", "2,3", "3,1"}},
        {"SELECT name, COUNT(*), SUM(cusno + 1), MAX(cusno) FROM pxcus010 GROUP BY name",
         ansi,
         0,
         {"ab,2,6,3", "cd,1,3,2", "N,1,5,4"}},
        {"SELECT name, COUNT(*) FROM pxcus010 GROUP BY name HAVING COUNT(*) > 1", ansi, 0, {"ab,2"}},
        {"SELECT COUNT(*), MAX(cusno) FROM pxcus010 WHERE cusno > 10", ansi, 0, {"0,N"}},
        {"SELECT DISTINCT name FROM pxcus010", ansi, 0, {"ab", "cd", "N"}},
        {"SELECT cusno FROM pxcus010 UNION SELECT ordno FROM pxord400", ansi, 0, {"1", "2", "3", "4"}},
        {"SELECT cusno FROM pxcus010 WHERE cusno < 3 UNION ALL SELECT ordno FROM pxord400 WHERE ordno < 3",
         ansi,
         0,
         {"1", "2", "1", "2"}},
        {"SELECT cusno, company_nr FROM pxcus010 WHERE company_nr IN (3, 2) AND cusno = 1", ansi, -1, {"1,2", "1,3"}},
        {"SELECT cusno FROM pxcus010 c WHERE EXISTS (SELECT ordno FROM pxord400 o WHERE o.cusno = c.cusno)",
         ansi,
         0,
         {"1", "2", "3"}},
        {"SELECT ordno FROM pxord400 WHERE cusno IN (SELECT cusno FROM pxcus010 WHERE name = 'ab')",
         ansi,
         0,
         {"1", "2"}},
        {"SELECT cusno, (SELECT COUNT(*) FROM pxord400 o WHERE o.cusno = c.cusno) FROM pxcus010 c",
         ansi,
         0,
         {"1,1", "2,1", "3,1", "4,0"}},
        {"SELECT CASE WHEN cusno > 2 THEN 'big' ELSE 'small' END FROM pxcus010",
         ansi,
         0,
         {"small", "small", "big", "big"}},
        {"SELECT COALESCE(name, 'none') FROM pxcus010", ansi, 0, {"ab", "cd", "ab", "none"}},
        {"SELECT cusno FROM pxcus010 WHERE name LIKE 'a%'", ansi, 0, {"1", "3"}},
        {"SELECT cusno * 2 + 1, name || code, UPPER(name), SUBSTRING(name FROM 2) FROM pxcus010 WHERE cusno < 3",
         ansi,
         0,
         {"3,abab,AB,b", "5,cdcd,CD,d"}},
        {"SELECT born + INTERVAL '5' DAY, tags[2] FROM pxuni100 WHERE id = 2", ansi, 0, {"730006,cd"}},
        {"SELECT cusno FROM pxcus010 WHERE cusno BETWEEN 2 AND 3 OR cusno IN (4) OR name IS NULL",
         ansi,
         0,
         {"2", "3", "4"}},
        {"SELECT cusno FROM pxcus010 WHERE cusno > ?", ansi, 0, {"3", "4"}},
        {"SELECT cusno FROM pxcus010 ORDER BY cusno AS SET WITH 2 ROWS", ansi, 1, {"1", "2"}},
        {"SELECT cusno FROM pxcus010 AS PREPARED SET", ansi, 0, {"1", "2", "3", "4"}},
        {"SELECT cusno FROM pxcus010 WHERE name = 'cd'", sweep::kNative, 0, {"2"}},
        // Each customer's number is the company its orders are read in; every company has
        // the same four orders here.
        {"SELECT c.cusno, o.ordno, o._compnr FROM pxcus010 c JOIN pxord400 o ON o._compnr = c.cusno",
         sweep::kNative,
         0,
         {"1,1,1", "1,2,1", "1,3,1", "1,4,1", "2,1,2", "2,2,2", "2,3,2", "2,4,2", "3,1,3", "3,2,3", "3,3,3", "3,4,3",
          "4,1,4", "4,2,4", "4,3,4", "4,4,4"}},
    };
    for (const RowsCase &c : cases) {
        for (SQLRSMemFetch::Mode leaves : {SQLRSMemFetch::RefuseAll, SQLRSMemFetch::AcceptAndEvaluate}) {
            const std::string where = std::string(c.text) + (leaves == SQLRSMemFetch::RefuseAll ? " (engine)" : "");
            std::unique_ptr<Outcome> got = run(c.text, c.mode, leaves);
            ASSERT_TRUE(got) << where;
            EXPECT_EQ(got->failure, "") << where;
            EXPECT_EQ(sorted(got->rows), sorted(c.rows)) << where;
            if (c.orderedColumns < 0 && leaves == SQLRSMemFetch::RefuseAll) {
                EXPECT_EQ(got->rows, c.rows) << where;
            }
            if (c.orderedColumns > 0) {
                EXPECT_EQ(keysOf(got->rows, c.orderedColumns), keysOf(c.rows, c.orderedColumns)) << where;
            }
        }
    }
}

}  // namespace
