// Database views run by msqlite: messages written from their layout, rows checked against
// SQLite running the equivalent query on the same rows.
#include "view_bodies.h"

#include "query_plan.h"
#include "store.h"
#include "view_runner.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <tuple>

namespace msqlite::test {
namespace {

// CREATE combines two bit fields into one action value, 0xc004, and goes to d.table whenever a
// test creates a table. COMMIT goes to d.db.
constexpr uint32_t CREATE = 4 | 0xc000, COMMIT = 1;
// Expected values all over the tests follow from this count: batches of 8 give 8, 8 and 4 rows,
// each of the four amounts has five rows, and deleting the keys from 15 up leaves 14.
constexpr uint32_t ROWS = 20;

// The remainder by four spreads the keys evenly: 1, 5, 9, 13 and 17 get 100, and the multiples of
// four get 0. With 20 rows each amount has exactly five, which the HAVING test relies on.
uint32_t amount_of(uint32_t k) { return (k % 4) * 100; }

// Each test gets a database file, a driver process, one session and a SQLite mirror holding the
// same rows. A test sends a view message through `d` and compares the answer with a query on
// `mirror`. A test that changes rows and still compares with the mirror has to make the same
// change in both.
struct MsqliteViews : ::testing::Test {
    // The name of the running test goes into fresh_db, so that tests do not share a file.
    std::string db = fresh_db(::testing::UnitTest::GetInstance()->current_test_info()->name());
    TableDef def = [] {
        TableDef t = sample_table();
        t.company = 100;
        return t;
    }();
    // A member rather than a local of make_referred_table, because the dictionary lookup in
    // view_plan hands out its address and the pointer has to outlive the call.
    TableDef referred = [] {  // the table of make_referred_table
        TableDef t = sample_table("tsref001");
        t.company = 100;
        return t;
    }();
    DriverProcess d;
    // The session id from attaching; nearly every request of the tests carries it. Tests about
    // isolation attach further sessions beside it.
    uint32_t s = 0;
    // Set by load_sample through its last argument and closed in TearDown. It stays null when
    // SetUp fails earlier, and sqlite3_close does nothing with a null handle.
    sqlite3 *mirror = nullptr;

    // The order matters: the driver must be attached before it gives a session, and the dictionary
    // is sent before the table is created and filled. A failed ASSERT ends SetUp, upon which
    // GoogleTest skips the test body but still runs TearDown.
    void SetUp() override {
        ASSERT_EQ(d.attach("db=" + db + ",readwait=300").result, 0u);
        s = d.att_session("t1").arg;
        ASSERT_EQ(d.dd(s, def).result, 0u);
        ASSERT_EQ(d.table(s, def.name, 100, CREATE).result, 0u);
        // Fills the driver's table and the mirror from the same amount_of, so that both hold equal
        // rows. Several tests read these rows through a second connection or process, so they must
        // be committed by then.
        ASSERT_TRUE(load_sample(d, s, def, ROWS, amount_of, &mirror));
        // pnm: the name as the row holds it, blank-padded to its 12 bytes; LIKE is case-sensitive.
        ASSERT_EQ(sqlite3_exec(mirror,
                               "ALTER TABLE t ADD COLUMN pnm TEXT; UPDATE t SET pnm = printf('%-12s', nm);"
                               "PRAGMA case_sensitive_like=ON",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }
    void TearDown() override { sqlite3_close(mirror); }

    // The sample table in company 200 too, holding one row with key 50.
    void add_company_200() {
        // A copy, so that `def` keeps company 100. The driver needs the dictionary and the table
        // once per company although the name is the same. No commit follows the insert: only
        // session `s` sees the row with key 50. An ASSERT here leaves just this helper, hence the
        // ASSERT_NO_FATAL_FAILURE around its calls.
        TableDef other = def;
        other.company = 200;
        ASSERT_EQ(d.dd(s, other).result, 0u);
        ASSERT_EQ(d.table(s, def.name, 200, CREATE).result, 0u);
        ASSERT_EQ(d.update(s, {{other, 200, {{1, RA_INSERT, 0, sample_row(other, 50, "elsewhere", 1)}}}}).result, 0u);
    }

    // A second table, tsref001 (r in the mirror), whose keys 100 and 300 are amounts of the first.
    void make_referred_table() {
        // Keys 100 and 300 match the amounts of ten sample rows. The other ten, with amounts 0 and
        // 200, refer to nothing, so both outcomes of a reference occur. The rows stay uncommitted
        // in session `s`.
        const TableDef &ref = referred;
        ASSERT_EQ(d.dd(s, ref).result, 0u);
        ASSERT_EQ(d.table(s, ref.name, 100, CREATE).result, 0u);
        ASSERT_EQ(d.update(s, {{ref,
                                100,
                                {{1, RA_INSERT, 0, sample_row(ref, 100, "hundred", 0)},
                                 {2, RA_INSERT, 0, sample_row(ref, 300, "three", 0)}}}})
                      .result,
                  0u);
        // The mirror's copy has only the two columns that the compared queries read.
        sqlite3_exec(mirror, "CREATE TABLE r(kkey INTEGER, nm TEXT); INSERT INTO r VALUES(100,'hundred'),(300,'three')",
                     nullptr, nullptr, nullptr);
    }

    // SQLite's plan of the statement a view runs, run in process over the fixture's file; with
    // `touched` the session's transaction changed the table, read then through the session's
    // view of its rows.
    std::string view_plan(const Query &q, bool touched) {
        // The query is encoded and read back, so the plan belongs to a definition that went
        // through the wire format, just as one sent to the driver does.
        WireIn in(fetch_message(q).bytes);
        ViewMessage m = read_view_message(in);
        // With no driver around, the view's definition and company are filled in by hand; the
        // company must be the 100 that the fixture's tables were created in.
        View view;
        view.def = *m.definition;
        view.company = 100;
        Store store(db);
        // Small replacements for what a driver process would supply. The dictionary lookup answers
        // with one of the two fixture definitions, falling back to `def` for any other name; the
        // company maps to itself. `touched` claims changes that this connection does not have: it
        // affects how the statement is built, while the rows are just the committed ones.
        ViewRunContext ctx{store,
                           Owner{},
                           [&](const std::string &name, uint16_t) { return name == referred.name ? &referred : &def; },
                           [](const std::string &, uint16_t company) { return company; },
                           [touched](const std::string &, uint16_t) { return touched; },
                           std::nullopt};
        std::string last;  // the text of the statement run last
        // The callback has no captures, so that it converts to the plain function pointer SQLite
        // takes, and gets `last` through the context pointer. Each statement overwrites the text
        // before it. sqlite3_sql gives the text with its parameters unexpanded, which can be
        // prepared again to ask for the plan.
        sqlite3_trace_v2(
            store.handle(), SQLITE_TRACE_STMT,
            [](unsigned, void *text, void *statement, void *) {
                *static_cast<std::string *>(text) = sqlite3_sql(static_cast<sqlite3_stmt *>(statement));
                return 0;
            },
            &last);
        std::optional<ViewRefusal> refused = run_view(view, ctx);
        // Tracing has to stop before query_plan runs a statement on the same handle: the callback
        // would overwrite `last` while it is still in use.
        sqlite3_trace_v2(store.handle(), 0, nullptr, nullptr);
        // A refusal comes back as text instead of a plan. A caller looking for SEARCH then fails
        // and prints the reason.
        return refused ? "refused: " + refused->text : query_plan(store.handle(), last);
    }

    // `where` is SQL text put into the statement as it stands. The keys come in ascending order,
    // so a driver answer compared with them must be in key order too, or be sorted first.
    std::vector<uint32_t> mirror_keys(const std::string &where) {
        std::vector<uint32_t> out;
        std::string sql = "SELECT kkey FROM t WHERE " + where + " ORDER BY kkey";
        sqlite3_stmt *st = nullptr;
        // EXPECT, since an ASSERT cannot be used in a function that returns a value. If preparing
        // fails, `st` stays null: sqlite3_step then reports misuse, the loop ends at once and an
        // empty list is returned.
        EXPECT_EQ(sqlite3_prepare_v2(mirror, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
        while (sqlite3_step(st) == SQLITE_ROW) out.push_back(uint32_t(sqlite3_column_int(st, 0)));
        sqlite3_finalize(st);
        return out;
    }
};

// Each case pairs a condition in SQL with the same condition in wire bytes. The loop at the end
// runs the bytes through the driver and the SQL through the mirror, so no expected keys are
// written down.
TEST_F(MsqliteViews, EachOperatorAndOperandKindSelectsWhatSqliteSelects) {
    // A combined operand of two columns. Plain operators compare it like an SQL row value, the
    // first column deciding before the second; the OP_ALL_ operators need the comparison to hold
    // for both. Against (3, 100), key 4 with amount 0 is greater under OP_GT but not under
    // OP_ALL_GT.
    const Bytes ka = combined({col("kkey"), col("amount")});
    auto pair = [](int32_t a, int32_t b) { return combined({lng(a), lng(b)}); };
    // Some cases separate easily confused readings. Division is real: 19 / 4 is 4.75 and passes
    // 4.6, which whole division would lose. LIKE sees the padded name: 'name5' matches nothing,
    // while 'name1_%' matches key 1 too, its first blank standing for the underscore. Only the
    // first byte of an escape operand counts, so "!x" acts as "!". With the escape 'n', 'nname2%'
    // means 'name2%' and finds keys 2 and 20.
    struct Case {
        const char *sql;
        Bytes where;
    } cases[] = {
        {"kkey = 5", one(cond(OP_EQ, col("kkey"), lng(5)))},
        {"kkey <> 5", one(cond(OP_NE, col("kkey"), lng(5)))},
        {"amount > 100", one(cond(OP_GT, col("amount"), lng(100)))},
        {"amount >= 200", one(cond(OP_GE, col("amount"), lng(200)))},
        {"kkey < 4", one(cond(OP_LT, col("kkey"), lng(4)))},
        {"kkey <= 4", one(cond(OP_LE, col("kkey"), lng(4)))},
        {"kkey > 17", one(cond(OP_ALL_GT, col("kkey"), lng(17)))},
        {"kkey >= 17", one(cond(OP_ALL_GE, col("kkey"), lng(17)))},
        {"kkey < 2", one(cond(OP_ALL_LT, col("kkey"), lng(2)))},
        {"kkey <= 2", one(cond(OP_ALL_LE, col("kkey"), lng(2)))},
        {"kkey = 9", one(cond(OP_REF_SKIP, col("kkey"), lng(9)))},
        {"5 < kkey", one(cond(OP_LT, lng(5), col("kkey")))},
        {"nm = 'name7'", one(cond(OP_EQ, col("nm"), str("name7   ")))},
        {"nm < 'name2'", one(cond(OP_LT, col("nm"), str("name2")))},
        {"kkey BETWEEN 3 AND 7", one(cond(OP_BETWEEN, col("kkey"), sub(X_RANGE, lng(3), lng(7))))},
        {"kkey NOT BETWEEN 3 AND 17", one(cond(OP_NOT_BETWEEN, col("kkey"), sub(X_RANGE, lng(3), lng(17))))},
        {"kkey IN (2, 4, 19)", one(cond(OP_IN, col("kkey"), long_set({2, 4, 19})))},
        {"kkey NOT IN (2, 4, 19)", one(cond(OP_NOT_IN, col("kkey"), long_set({2, 4, 19})))},
        {"kkey IN ()", one(cond(OP_IN, col("kkey"), long_set({})))},
        {"amount + 5 > 210", one(cond(OP_GT, sub(X_ADD, col("amount"), lng(5)), lng(210)))},
        {"kkey - 1 = 4", one(cond(OP_EQ, sub(X_SUB, col("kkey"), lng(1)), lng(4)))},
        {"kkey * 3 = 12", one(cond(OP_EQ, sub(X_MUL, col("kkey"), lng(3)), lng(12)))},
        {"kkey / 4.0 > 4.6", one(cond(OP_GT, sub(X_DIV, col("kkey"), lng(4)), dbl(4.6, 2)))},
        {"kkey % 6 = 1", one(cond(OP_EQ, sub(X_MOD, col("kkey"), lng(6)), lng(1)))},
        {"kkey > 12.5", one(cond(OP_GT, col("kkey"), dbl(12.5, 1)))},
        {"kkey = 12", one(cond(OP_EQ, col("kkey"), dbl(12.004, 2)))},
        {"(kkey < 3 OR kkey > 18)",
         one(cat({{C_OR}, cond(OP_LT, col("kkey"), lng(3)), cond(OP_GT, col("kkey"), lng(18)), {END_LIST}}))},
        {"kkey > 3 AND amount < 200",
         cat({{C_AND}, cond(OP_GT, col("kkey"), lng(3)), cond(OP_LT, col("amount"), lng(200)), {END_LIST, END_EXPR}})},
        {"pnm GLOB '*me1*'", one(cond(OP_LIKE, col("nm"), str("me1")))},
        {"pnm GLOB 'name2*'", one(cond(OP_LIKE, col("nm"), str("^name2")))},
        {"pnm NOT GLOB '*1*'", one(cond(OP_NOT_LIKE, col("nm"), str("1")))},
        {"pnm LIKE 'name1_%'", one(cond(OP_ALIKE, col("nm"), str("name1_%")))},
        {"pnm LIKE 'name5'", one(cond(OP_ALIKE, col("nm"), str("name5")))},
        {"pnm LIKE 'name5%'", one(cond(OP_ALIKE, col("nm"), str("name5%")))},
        {"pnm NOT LIKE 'name1%'", one(cond(OP_NOT_ALIKE, col("nm"), str("name1%")))},
        {"pnm LIKE 'name2%' ESCAPE '!'", one(cond(OP_ALIKE, col("nm"), sub(OP_ALIKE, str("name2%"), str("!x"))))},
        {"pnm LIKE 'name_%' ESCAPE '_'", one(cond(OP_ALIKE, col("nm"), sub(OP_ALIKE, str("name_%"), str("_"))))},
        // The escape read per row: the first byte of nm, "n".
        {"pnm LIKE 'nname2%' ESCAPE 'n'", one(cond(OP_ALIKE, col("nm"), sub(OP_ALIKE, str("nname2%"), col("nm"))))},
        {"nm = 'name3'", one(cond(OP_EQ, cat({{X_INDEX}, col("nm"), lng(1), {K_NOP}, {K_NOP}}), str("name3")))},
        {"pnm || 'x' = 'name1       x'", one(cond(OP_EQ, sub(X_CONCAT, col("nm"), str("x")), str("name1       x")))},
        {"(kkey, amount) = (6, 200)", one(cond(OP_EQ, ka, pair(6, 200)))},
        {"(kkey, amount) > (3, 200)", one(cond(OP_GT, ka, pair(3, 200)))},
        {"(kkey, amount) <> (3, 300)", one(cond(OP_NE, ka, pair(3, 300)))},
        {"kkey > 3 AND amount > 100", one(cond(OP_ALL_GT, ka, pair(3, 100)))},
        {"kkey >= 3 AND amount >= 200", one(cond(OP_ALL_GE, ka, pair(3, 200)))},
        {"kkey < 9 AND amount < 200", one(cond(OP_ALL_LT, ka, pair(9, 200)))},
        {"kkey <= 9 AND amount <= 100", one(cond(OP_ALL_LE, ka, pair(9, 100)))},
        {"(kkey, amount) >= (3, 200) AND (kkey, amount) <= (10, 100)",
         one(cond(OP_BETWEEN, ka, sub(X_RANGE, pair(3, 200), pair(10, 100))))},
        {"kkey BETWEEN 3 AND 10 AND amount BETWEEN 100 AND 200",
         one(cond(OP_INRANGE, ka, sub(X_RANGE, pair(3, 100), pair(10, 200))))},
        {"NOT (kkey BETWEEN 3 AND 10 AND amount BETWEEN 100 AND 200)",
         one(cond(OP_NOT_INRANGE, ka, sub(X_RANGE, pair(3, 100), pair(10, 200))))},
        {"kkey BETWEEN 4 AND 6", one(cond(OP_INRANGE, col("kkey"), sub(X_RANGE, lng(4), lng(6))))},
        {"1", one(cond(OP_EXISTS, {K_NOP}, lng(1)))},
        {"0", one(cond(OP_NOT_EXISTS, {K_NOP}, lng(1)))},
        {"kkey > 3 AND (kkey < 6 OR kkey > 15)", cat({{C_AND},
                                                      cond(OP_GT, col("kkey"), lng(3)),
                                                      {C_OR},
                                                      cond(OP_LT, col("kkey"), lng(6)),
                                                      cond(OP_GT, col("kkey"), lng(15)),
                                                      {END_LIST},
                                                      {END_LIST, END_EXPR}})},
        // Nested lists as the client writes them: the last element a list, a list of one element.
        {"kkey > 17 OR (kkey = 3 AND amount = 300)", one(cat({{C_OR},
                                                              cond(OP_GT, col("kkey"), lng(17)),
                                                              {C_AND},
                                                              cond(OP_EQ, col("kkey"), lng(3)),
                                                              cond(OP_EQ, col("amount"), lng(300)),
                                                              {END_LIST},
                                                              {END_LIST}}))},
        {"kkey > 17", one(cat({cond(OP_GT, col("kkey"), lng(17)), {END_LIST}}))},
        {"kkey < 9 AND amount = 100", cat({{C_AND},
                                           cond(OP_LT, col("kkey"), lng(9)),
                                           {END_LIST},
                                           cond(OP_EQ, col("amount"), lng(100)),
                                           {END_LIST, END_EXPR}})},
        {"(kkey > 15 OR (kkey = 15 AND amount < 300)) AND amount > 0", cat({{C_AND},
                                                                            {C_OR},
                                                                            cond(OP_GT, col("kkey"), lng(15)),
                                                                            {C_AND},
                                                                            cond(OP_EQ, col("kkey"), lng(15)),
                                                                            cond(OP_LT, col("amount"), lng(300)),
                                                                            {END_LIST},
                                                                            {END_LIST},
                                                                            cond(OP_GT, col("amount"), lng(0)),
                                                                            {END_LIST, END_EXPR}})},
        {"kkey < 3 OR (amount = 100 AND (kkey = 5 OR kkey = 9))", one(cat({{C_OR},
                                                                           cond(OP_LT, col("kkey"), lng(3)),
                                                                           {C_AND},
                                                                           cond(OP_EQ, col("amount"), lng(100)),
                                                                           {C_OR},
                                                                           cond(OP_EQ, col("kkey"), lng(5)),
                                                                           cond(OP_EQ, col("kkey"), lng(9)),
                                                                           {END_LIST},
                                                                           {END_LIST},
                                                                           {END_LIST}}))},
        {"kkey > 2 AND kkey < 9 AND amount = 100", cat({{C_AND},
                                                        cond(OP_GT, col("kkey"), lng(2)),
                                                        {C_AND},
                                                        cond(OP_LT, col("kkey"), lng(9)),
                                                        cond(OP_EQ, col("amount"), lng(100)),
                                                        {END_LIST},
                                                        {END_LIST, END_EXPR}})},
    };
    // View id 0 asks for a new view, so no case depends on the one before. The code is asserted,
    // as rows of a refused view would mean nothing; the keys are only expected, so that a mismatch
    // lets the remaining cases run.
    for (const auto &c : cases) {
        Query q;
        q.where = c.where;
        ViewAnswer a = d.view(0, s, fetch_message(q));
        ASSERT_EQ(a.code, A_FETCH_END) << c.sql << ": " << a.text;
        EXPECT_EQ(keys_of(a), mirror_keys(c.sql)) << c.sql;
    }
}

// One definition is run twice with different values, to show that the view keeps its query but
// takes the new value.
TEST_F(MsqliteViews, HostVariablesAreBoundAndChangedOnesReplaceTheStoredOnes) {
    Query q;
    // The operand holds only the number of the variable, 0. Its value travels apart from the
    // definition.
    q.where = one(cond(OP_EQ, col("kkey"), ViewBody().u8(K_HOSTVAR).u8(0).bytes));
    q.hostvars = {1};
    ViewBody first = definition(q);
    // The variable section is a count, then a number and a value for each variable. It stands
    // before the fetch that needs it.
    first.u8(M_COMPNR).u16(100).u8(M_HVARS).u8(1).u8(0).raw(lng(6)).u8(M_FETCH).u8(M_END);
    ViewAnswer a = d.view(0, s, first);
    ASSERT_EQ(a.code, A_FETCH_END) << a.text;
    EXPECT_EQ(keys_of(a), std::vector<uint32_t>{6});
    // Zero would be useless as an id, because it is what a request for a new view carries.
    ASSERT_NE(a.id, 0u);
    // A break, then the re-execution with a changed host variable.
    ViewAnswer again = d.view(
        a.id, s, ViewBody().u8(M_BREAK).u32(1).u32(a.id).u8(M_HVARS).u8(1).u8(0).raw(lng(11)).u8(M_FETCH).u8(M_END));
    ASSERT_EQ(again.code, A_FETCH_END) << again.text;
    // The second run must reuse the view rather than open another one under a new id.
    EXPECT_EQ(again.id, a.id);
    EXPECT_EQ(keys_of(again), std::vector<uint32_t>{11});
    // A host variable never given is refused, not guessed.
    Query none = q;
    // The definition declares the variable, but the message gives it no value. Reading it as zero
    // or null would produce an ordinary empty answer, so the error code is checked.
    ViewAnswer refused = d.view(0, s, fetch_message(none));
    EXPECT_EQ(refused.code, A_ERROR);
    EXPECT_EQ(refused.error, E_QUERY);
}

// Follows one view through its whole cycle: batches, the last rows, a new run, a break, and
// another start.
TEST_F(MsqliteViews, FetchesGoInBatchesAndRunAnewAfterTheLastOrABreak) {
    Query q;
    // Twenty rows in batches of eight give 1 to 8, 9 to 16 and 17 to 20. The first two answers say
    // that the view goes on, the third that it has ended.
    q.rows_per_fetch = 8;
    ViewAnswer a = d.view(0, s, fetch_message(q));
    ASSERT_EQ(a.code, A_FETCH_CONT) << a.text;
    EXPECT_EQ(keys_of(a), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    // The body repeats neither the definition nor the company; the driver has to find both, and
    // the position reached, by the view id.
    ViewBody fetch = ViewBody().u8(M_FETCH).u8(M_END);
    ViewAnswer b = d.view(a.id, s, fetch);
    ASSERT_EQ(b.code, A_FETCH_CONT);
    EXPECT_EQ(keys_of(b).front(), 9u);
    ViewAnswer c = d.view(a.id, s, fetch);
    ASSERT_EQ(c.code, A_FETCH_END);
    EXPECT_EQ(keys_of(c), (std::vector<uint32_t>{17, 18, 19, 20}));
    // After the last rows the next fetch runs the query again.
    EXPECT_EQ(keys_of(d.view(a.id, s, fetch)).front(), 1u);
    // Taking a second batch leaves the new run in its middle. The break below then has something
    // to end: without it the next fetch would begin at 17, not at 1.
    EXPECT_EQ(keys_of(d.view(a.id, s, fetch)).front(), 9u);
    // A break ends the run: the view starts from its first row.
    ViewAnswer queued = d.view(a.id, s, ViewBody().u8(M_BREAK).u32(1).u32(a.id).u8(M_END), false);
    // The break was sent without a fetch, so only the id is checked in its answer.
    EXPECT_EQ(queued.id, a.id);
    EXPECT_EQ(keys_of(d.view(a.id, s, fetch)).front(), 1u);
    // A row count ends the run early; without 185 a fetch returns five rows.
    Query counted;
    counted.rows_per_fetch = 0;
    // The limit of 7 applies to the whole run and not to one fetch: five rows come with "more to
    // follow", then 6 and 7 with the end.
    ViewAnswer five = d.view(0, s, definition(counted).u8(M_NR_ROWS).u32(7).u8(M_FETCH).u8(M_END));
    ASSERT_EQ(five.code, A_FETCH_CONT);
    EXPECT_EQ(keys_of(five).size(), 5u);
    ViewAnswer rest = d.view(five.id, s, fetch);
    ASSERT_EQ(rest.code, A_FETCH_END);
    EXPECT_EQ(keys_of(rest), (std::vector<uint32_t>{6, 7}));
    // No rows at all: 222 with size 0.
    Query empty;
    // No key is over 1000. An empty result still has to be answered as a finished fetch and not as
    // an error.
    empty.where = one(cond(OP_GT, col("kkey"), lng(1000)));
    ViewAnswer nothing = d.view(0, s, fetch_message(empty));
    EXPECT_EQ(nothing.code, A_FETCH_END);
    EXPECT_TRUE(nothing.space.empty());
    // The earlier view has given its last rows but has not been closed, so its id must not be
    // given to a new view.
    EXPECT_NE(nothing.id, five.id);
}

// A view run again (its next outer row, a fetch after its last rows) keeps its query only
// while what it read is as it was: the session's own rows read once its transaction touched
// the table, a dropped table refused as for a view never run.
TEST_F(MsqliteViews, AViewRunAgainFollowsTheSessionsOwnRowsAndADroppedTable) {
    // Open at the top, so that a key inserted later falls within the condition and shows up when
    // the view is run again.
    Query q;
    q.where = one(cond(OP_GE, col("kkey"), lng(19)));
    ViewAnswer a = d.view(0, s, fetch_message(q));
    ASSERT_EQ(a.code, A_FETCH_END) << a.text;
    EXPECT_EQ(keys_of(a), (std::vector<uint32_t>{19, 20}));
    // The insert comes after the view has ended and is not yet committed. The next fetch must
    // therefore rebuild the query to read the session's own changes: a kept one would still give
    // just 19 and 20.
    ASSERT_EQ(d.update(s, {{def, 100, {{1, RA_INSERT, 0, sample_row(def, 99, "new", 1)}}}}).result, 0u);
    const ViewBody fetch = ViewBody().u8(M_FETCH).u8(M_END);
    EXPECT_EQ(keys_of(d.view(a.id, s, fetch)), (std::vector<uint32_t>{19, 20, 99}));
    // Committing moves row 99 from the session's changes into the stored table. The view must
    // neither lose it nor give it twice.
    ASSERT_EQ(d.db(s, COMMIT).result, 0u);
    EXPECT_EQ(keys_of(d.view(a.id, s, fetch)), (std::vector<uint32_t>{19, 20, 99}));
    ASSERT_EQ(d.table(s, def.name, 100, TA_DROP_TABLE).result, 0u);
    // The old view is asked first, then a new one with the same query. Comparing both error and
    // text makes sure that a kept statement gives the same refusal as a fresh one.
    ViewAnswer dropped = d.view(a.id, s, fetch), fresh = d.view(0, s, fetch_message(q));
    EXPECT_EQ(dropped.code, A_ERROR);
    EXPECT_EQ(dropped.error, fresh.error);
    EXPECT_EQ(dropped.text, fresh.text);
}

// Three ways a view's life shows from outside: closing it, using its id afterwards, and losing it
// with its session.
TEST_F(MsqliteViews, ClosedViewsAreForgottenAndQueuedIdsAloneGetTheIdOnly) {
    ViewAnswer a = d.view(0, s, fetch_message(Query{}));
    ASSERT_EQ(a.code, A_FETCH_END);
    // The close section has its own count and ids, besides the id in the request itself. As no
    // fetch is asked for, only the id is checked.
    ViewAnswer closed = d.view(a.id, s, ViewBody().u8(M_CLOSE).u32(1).u32(a.id).u8(M_END), false);
    EXPECT_EQ(closed.id, a.id);
    // The fetch brings no definition, so once the driver has dropped the view there is nothing
    // left to run and an error is the only possible answer.
    ViewAnswer gone = d.view(a.id, s, ViewBody().u8(M_FETCH).u8(M_END));
    EXPECT_EQ(gone.code, A_ERROR);
    // A detached session's views go with it.
    uint32_t s2 = d.att_session("t2").arg;
    // A view that works is opened in the second session first, so that the error after the detach
    // cannot come from a view that never ran.
    ViewAnswer b = d.view(0, s2, fetch_message(Query{}));
    ASSERT_EQ(b.code, A_FETCH_END);
    EXPECT_EQ(d.det_session(s2).result, 0u);
    uint32_t s3 = d.att_session("t3").arg;
    EXPECT_EQ(d.view(b.id, s3, ViewBody().u8(M_FETCH).u8(M_END)).code, A_ERROR);
}

// Both situations must produce an answer and leave the driver running: the last request here is an
// ordinary view that succeeds.
TEST_F(MsqliteViews, MissingDictionariesAndTimeOutsAreAnswered) {
    Query q;
    // No dictionary was sent for this table. The answer names what is lacking, table and company,
    // so that the client can send it and ask again; it is not a plain error.
    q.table = "tsxyz001";
    ViewAnswer a = d.view(0, s, fetch_message(q));
    ASSERT_EQ(a.code, A_DD_MISSING);
    ASSERT_EQ(a.missing.size(), 1u);
    EXPECT_EQ(a.missing[0].name, "tsxyz001");
    EXPECT_EQ(a.missing[0].company, 100);
    // With a time-out of 0 the time is over at once, which gives error 313 without needing a slow
    // query. The same view with 30 finishes, so the definition itself is not what fails.
    ViewAnswer t = d.view(0, s, definition(Query{}).u8(M_TIMEOUT).u32(0).u8(M_FETCH).u8(M_END));
    EXPECT_EQ(t.code, A_ERROR);
    EXPECT_EQ(t.error, 313u);
    ViewAnswer ok = d.view(0, s, definition(Query{}).u8(M_TIMEOUT).u32(30).u8(M_FETCH).u8(M_END));
    EXPECT_EQ(ok.code, A_FETCH_END);
}

// Faults that appear while rows are read and conditions that cannot be run at all both give an
// error answer, never a partial result.
TEST_F(MsqliteViews, ArithmeticFaultsAndUnrunnableViewsAnswer229AndTheDriverGoesOn) {
    // A null `text` accepts whatever message comes, as long as there is one. In the overflow case
    // key 1 gives 2147483647, which still fits in 32 bits, while key 2 gives 4294967294. SQLite's
    // own integers are 64 bits wide and would hold that, so the driver has to keep to the 32-bit
    // limit itself.
    struct Case {
        Bytes where;
        const char *text;
    } cases[] = {
        {one(cond(OP_GT, sub(X_MUL, col("kkey"), lng(2147483647)), lng(0))), "Integer overflow in expression"},
        {one(cond(OP_GT, sub(X_DIV, col("amount"), lng(0)), lng(1))), "Divide by 0 in expression"},
        {one(cond(OP_GT, sub(X_MOD, col("amount"), lng(0)), lng(1))), "Modulo 0 in expression"},
        {one(cond(OP_EQ, col("nosuch"), lng(1))), nullptr},
        {one(cond(OP_EQ, col("nm"), lng(1))), nullptr},
    };
    for (const auto &c : cases) {
        Query q;
        q.where = c.where;
        ViewAnswer a = d.view(0, s, fetch_message(q));
        EXPECT_EQ(a.code, A_ERROR);
        EXPECT_FALSE(a.text.empty());
        if (c.text) {
            EXPECT_EQ(a.text, c.text);
        }
    }
    // An ordinary view after all the faults shows that the process and its session still work.
    EXPECT_EQ(d.view(0, s, fetch_message(Query{})).code, A_FETCH_END);
}

TEST_F(MsqliteViews, AViewSeesItsSessionsOwnChangesAndNoOtherSessions) {
    uint32_t s2 = d.att_session("t2").arg;
    // Inserted by the second session and left uncommitted. Until the commit the same condition
    // finds nothing for `s` and finds the row for `s2`; afterwards `s` sees it too.
    ASSERT_EQ(d.update(s2, {{def, 100, {{1, RA_INSERT, 0, sample_row(def, 99, "new", 1)}}}}).result, 0u);
    Query q;
    q.where = one(cond(OP_EQ, col("kkey"), lng(99)));
    EXPECT_TRUE(keys_of(d.view(0, s, fetch_message(q))).empty());
    EXPECT_EQ(keys_of(d.view(0, s2, fetch_message(q))), std::vector<uint32_t>{99});
    ASSERT_EQ(d.db(s2, COMMIT).result, 0u);
    EXPECT_EQ(keys_of(d.view(0, s, fetch_message(q))), std::vector<uint32_t>{99});
}

TEST_F(MsqliteViews, OutputFunctionsGroupByHavingAndOrderBy) {
    // amount groups: per group its key count, key sum, smallest name, key average.
    Query q;
    // Must agree with the number of column entries joined below it.
    q.outcount = 5;
    // The first argument picks the function, as the mirror's statement shows: 0 the plain column,
    // 7 the count, 3 the sum, 1 the smallest value, 6 the average. The third argument is the
    // output position, the last two are type and length. The count belongs to no column and has an
    // empty name.
    q.outcols = cat({outcol(0, "amount", 0, 3, 4), outcol(7, "", 1, 3, 4), outcol(3, "kkey", 2, 3, 4),
                     outcol(1, "nm", 3, 7, 12), outcol(6, "kkey", 4, 5, 8)});
    q.group_by = {0};
    // Sorts on output position 2, the sum, with 1 for descending. The sums are 60, 55, 50 and 45
    // for the amounts 0, 300, 200 and 100: no ties, so the row order is fully determined and can
    // be compared row by row.
    q.order_by = {{2, 1}};
    ViewAnswer a = d.view(0, s, fetch_message(q));
    ASSERT_EQ(a.code, A_FETCH_END) << a.text;
    // The shapes have to repeat type and length of the output columns in the same order, or the
    // packed rows would be cut at the wrong places.
    auto rows = decode_reduced_rows({{3, 4, 1}, {3, 4, 1}, {3, 4, 1}, {7, 12, 1}, {5, 8, 1}}, a.space, a.rows);
    sqlite3_stmt *st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(mirror,
                                 "SELECT amount, count(*), sum(kkey), min(nm), avg(kkey) FROM t GROUP BY amount "
                                 "ORDER BY sum(kkey) DESC",
                                 -1, &st, nullptr),
              SQLITE_OK);
    size_t i = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        // Stops before indexing past the end when the driver gave fewer groups than the mirror.
        // Too many groups are caught by the comparison of `i` after the loop.
        ASSERT_LT(i, rows.size());
        EXPECT_EQ(be32(rows[i][0].bytes.data()), uint32_t(sqlite3_column_int(st, 0)));
        EXPECT_EQ(be32(rows[i][1].bytes.data()), uint32_t(sqlite3_column_int(st, 1)));
        EXPECT_EQ(be32(rows[i][2].bytes.data()), uint32_t(sqlite3_column_int(st, 2)));
        std::string nm(rows[i][3].bytes.begin(), rows[i][3].bytes.end());
        // The driver's name is padded with blanks to 12 bytes and the mirror's is not, so it is
        // cut at its first blank.
        EXPECT_EQ(nm.substr(0, nm.find(' ')), reinterpret_cast<const char *>(sqlite3_column_text(st, 3)));
        double avg;
        // The double lies in the answer in the host's byte order, unlike the integers, which are
        // read as big-endian. memcpy avoids an unaligned read.
        std::memcpy(&avg, rows[i][4].bytes.data(), 8);
        EXPECT_DOUBLE_EQ(avg, sqlite3_column_double(st, 4));
        ++i;
    }
    sqlite3_finalize(st);
    EXPECT_EQ(i, rows.size());
    // HAVING COUNT(*) > 5 keeps none of the groups of five; >= 5 keeps all four.
    q.having = one(cond(OP_GT, ViewBody().u8(K_AGGREGATE).u8(0).str("").u8(7).bytes, lng(5)));
    EXPECT_TRUE(d.view(0, s, fetch_message(q)).space.empty());
    // The operand ends with the same function number an output column uses, here 7 for the count.
    // Each group has exactly five rows, so moving from "greater" to "greater or equal" changes the
    // result from nothing to all four groups.
    q.having = one(cond(OP_GE, ViewBody().u8(K_AGGREGATE).u8(0).str("").u8(7).bytes, lng(5)));
    EXPECT_EQ(d.view(0, s, fetch_message(q)).rows, 4u);
}

// Changes made through a view belong to the session's transaction, like single-row changes. The
// test checks them from the changing session and from another one, before and after the commit.
TEST_F(MsqliteViews, UpdateAndDeleteViewsChangeTheSessionsRowsUntilCommit) {
    Query change = change_of(def.name, M_UPDATE, one(cond(OP_LE, col("kkey"), lng(3))), set_to("amount", lng(7)));
    // M_EXEC takes the place of M_FETCH: a change returns no rows, and success has a code of its
    // own.
    ViewAnswer a = d.view(0, s, definition(change).u8(M_EXEC).u8(M_END));
    ASSERT_EQ(a.code, A_SUCCESS) << a.text;
    // The second change hits row 2, which this transaction has already altered. It must build on
    // the session's version of the row: the read further down expects the new name and the amount
    // 7 together.
    change.update = set_to("nm", str("changed"));
    change.where = one(cond(OP_EQ, col("kkey"), lng(2)));
    ASSERT_EQ(d.view(0, s, definition(change).u8(M_EXEC).u8(M_END)).code, A_SUCCESS);
    Query changed = where(one(cond(OP_EQ, col("amount"), lng(7))));
    uint32_t s2 = d.att_session("t2").arg;
    EXPECT_EQ(keys_of(d.view(0, s, fetch_message(changed))), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_TRUE(keys_of(d.view(0, s2, fetch_message(changed))).empty());
    // Read by key and not by a view, to show that both ways of reading see the same changed row.
    EXPECT_EQ(d.read(s, def.name, 100, READ_EQ, key_of(2)).row, sample_row(def, 2, "changed", 7));
    // A row another session holds locked is answered 107 and nothing changes.
    ASSERT_EQ(d.read(s2, def.name, 100, READ_EQ_LOCK, key_of(10)).result, 0u);
    // The condition covers eleven rows, keys 10 to 20, of which only key 10 is locked. The
    // deletion must be all or nothing, so the count afterwards is still 20.
    Query removal = change_of(def.name, M_DELETE, one(cond(OP_GE, col("kkey"), lng(10))));
    ViewAnswer locked = d.view(0, s, definition(removal).u8(M_EXEC).u8(M_END));
    EXPECT_EQ(locked.code, A_ERROR);
    EXPECT_EQ(locked.error, E_RECORD_LOCKED);
    EXPECT_EQ(keys_of(d.view(0, s, fetch_message(Query{}))).size(), size_t(ROWS));
    // Starting at 15 leaves the locked row out: six rows go and 14 remain.
    removal.where = one(cond(OP_GE, col("kkey"), lng(15)));
    ASSERT_EQ(d.view(0, s, definition(removal).u8(M_EXEC).u8(M_END)).code, A_SUCCESS);
    EXPECT_EQ(keys_of(d.view(0, s, fetch_message(Query{}))).size(), size_t(14));
    ASSERT_EQ(d.db(s, COMMIT).result, 0u);
    // The three updated rows survive to the commit, so the refused deletion did not undo the
    // earlier work of the transaction.
    EXPECT_EQ(keys_of(d.view(0, s2, fetch_message(changed))), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(keys_of(d.view(0, s2, fetch_message(Query{}))).size(), size_t(14));
}

// A view read in two companies (211) changes each row in the company it was read in.
TEST_F(MsqliteViews, UpdateAndDeleteViewsChangeEachRowInItsOwnCompany) {
    ASSERT_NO_FATAL_FAILURE(add_company_200());
    // Key 50 now exists in both companies. A change that looked its row up by key alone would hit
    // the wrong one or only one of them.
    ASSERT_EQ(d.update(s, {{def, 100, {{1, RA_INSERT, 0, sample_row(def, 50, "fifty", 3)}}}}).result, 0u);
    // Works on a copy, because the builder's calls extend the object they are called on. The list
    // is a count followed by the companies.
    auto both = [](const ViewBody &body) { return ViewBody(body).u8(M_ALLOWED_COMPNRS).u16(2).u16(100).u16(200); };
    // The condition reaches keys 20 and 50 in company 100 and key 50 in company 200. Each row
    // keeps its own name, which tells the two rows with key 50 apart when they are read back.
    Query change = change_of(def.name, M_UPDATE, one(cond(OP_GE, col("kkey"), lng(20))), set_to("amount", lng(7)));
    ViewAnswer a = d.view(0, s, both(definition(change)).u8(M_EXEC).u8(M_END));
    ASSERT_EQ(a.code, A_SUCCESS) << a.text;
    EXPECT_EQ(d.read(s, def.name, 100, READ_EQ, key_of(20)).row, sample_row(def, 20, "name20", 7));
    EXPECT_EQ(d.read(s, def.name, 100, READ_EQ, key_of(50)).row, sample_row(def, 50, "fifty", 7));
    EXPECT_EQ(d.read(s, def.name, 200, READ_EQ, key_of(50)).row, sample_row(def, 50, "elsewhere", 7));
    EXPECT_EQ(d.read(s, def.name, 200, READ_EQ, key_of(20)).result, E_NOT_FOUND) << "no row moved companies";
    // One deletion has to remove the key from both companies, so both are read afterwards.
    Query removal = change_of(def.name, M_DELETE, one(cond(OP_EQ, col("kkey"), lng(50))));
    ASSERT_EQ(d.view(0, s, both(definition(removal)).u8(M_EXEC).u8(M_END)).code, A_SUCCESS);
    EXPECT_EQ(d.read(s, def.name, 100, READ_EQ, key_of(50)).result, E_NOT_FOUND);
    EXPECT_EQ(d.read(s, def.name, 200, READ_EQ, key_of(50)).result, E_NOT_FOUND);
}

// The query runs once for each row of input, and each output row tells which input row it came
// from.
TEST_F(MsqliteViews, EachInputRowRunsTheQueryOnceInOrderWithItsRowNumber) {
    Query q;
    // input set: 0 the group's row number, 1 the supplied key
    q.incols = ViewBody().u8(S_INCOLS).u16(1).u16(1).u8(3).u16(4).u16(1).u8(S_MAP_IN_OUT).u16(1).u16(0).u16(1).bytes;
    // Two output columns: the key, and by function 9 the number of the input row.
    q.outcount = 2;
    q.outcols = cat({outcol(0, "kkey", 0, 3, 4), outcol(9, "", 1, 3, 4)});
    // The right side is input column 0, the supplied key, so each input row sets its own upper
    // limit.
    q.where = one(cond(OP_LE, col("kkey"), ViewBody().u8(K_INCOL).u16(0).bytes));
    q.order_by = {{0, 1}};
    std::vector<uint8_t> space;
    // The input rows have two four-byte integers, the row number first and the key second. The
    // shapes must match what the definition says about the input columns.
    ReducedWriter w({{3, 4, 1}, {3, 4, 1}});
    // The keys 2, 3 and 1 come in no sorted order, so that a driver that sorted the input would be
    // noticed.
    for (auto [nr, key] : std::vector<std::pair<uint32_t, uint32_t>>{{1, 2}, {2, 3}, {3, 1}}) {
        SetRow r(2, SetValue{RS_VALUE, Bytes(4)});
        put_be32(r[0].bytes.data(), nr);
        put_be32(r[1].bytes.data(), key);
        w.put(r, space);
    }
    ViewBody body = definition(q);
    // The section gives the size in bytes, then the number of rows, then the packed rows; both
    // numbers must agree with what was written.
    body.u8(M_INCOLS).u32(uint32_t(space.size())).u32(3).raw(space).u8(M_FETCH).u8(M_END);
    ViewAnswer a = d.view(0, s, body);
    ASSERT_EQ(a.code, A_FETCH_END) << a.text;
    std::vector<std::pair<uint32_t, uint32_t>> got;
    for (const auto &r : decode_reduced_rows({{3, 4, 1}, {3, 4, 1}}, a.space, a.rows))
        got.emplace_back(be32(r[0].bytes.data()), be32(r[1].bytes.data()));
    // The descending order holds within each input row and not over the whole answer: limit 2
    // gives 2 and 1, limit 3 gives 3, 2 and 1, and limit 1 gives 1.
    EXPECT_EQ(got, (std::vector<std::pair<uint32_t, uint32_t>>{{2, 1}, {1, 1}, {3, 2}, {2, 2}, {1, 2}, {1, 3}}));
}

// Shows how the allowed companies and the company conditions combine. Each output row carries its
// company, so rows from different companies can be told apart.
TEST_F(MsqliteViews, CompaniesOf211CompnrAndCompnrChkEachRowCarryingItsCompany) {
    ASSERT_NO_FATAL_FAILURE(add_company_200());
    Query q;
    q.outcount = 2;
    // Function 8 gives the company of the row as a two-byte number, which is why rows_of reads
    // that column with be16.
    q.outcols = cat({outcol(0, "kkey", 0, 3, 4), outcol(8, "_compnr", 1, 2, 2)});
    Bytes at_least_19 = cond(OP_GE, col("kkey"), lng(19));
    q.where = one(at_least_19);
    auto rows_of = [&](const ViewAnswer &a) {
        std::vector<std::pair<uint32_t, uint16_t>> out;
        for (const auto &r : decode_reduced_rows({{3, 4, 1}, {2, 2, 1}}, a.space, a.rows))
            out.emplace_back(be32(r[0].bytes.data()), be16(r[1].bytes.data()));
        return out;
    };
    using Rows = std::vector<std::pair<uint32_t, uint16_t>>;
    ViewAnswer both = d.view(0, s, definition(q).u8(M_ALLOWED_COMPNRS).u16(2).u16(100).u16(200).u8(M_FETCH).u8(M_END));
    ASSERT_EQ(both.code, A_FETCH_END) << both.text;
    EXPECT_EQ(rows_of(both), (Rows{{19, 100}, {20, 100}, {50, 200}}));
    // The latest 207 names the company of a view without 211.
    ViewAnswer moved = d.view(both.id, s, ViewBody().u8(M_COMPNR).u16(200).u8(M_FETCH).u8(M_END));
    // The first message's company list does not carry over to this run: company 100 is no longer
    // read and only the row with key 50 is left.
    EXPECT_EQ(rows_of(moved), (Rows{{50, 200}}));
    Bytes table_company = ViewBody().u8(K_COMPNR_TABLE).u8(0).bytes;
    // Company values are wrapped in an operand kind of their own, whether they are a number, a
    // text list or a set.
    auto company_op = [](const Bytes &v) { return cat({{K_COMPNR_OPER}, v}); };
    // The first case names "200,100" and still expects company 100 first: the order in the list
    // does not set the order of the rows. The other cases narrow the two allowed companies to one,
    // given as a number, a text and a set.
    struct Case {
        Bytes where;
        Rows rows;
    } cases[] = {
        {cat({{C_AND}, cond(OP_COMPNR, table_company, company_op(str("200,100"))), at_least_19, {END_LIST, END_EXPR}}),
         {{19, 100}, {20, 100}, {50, 200}}},
        {cat({{C_AND},
              cond(OP_COMPNR, table_company, company_op(lng(200))),
              cond(OP_GT, col("kkey"), lng(0)),
              {END_LIST, END_EXPR}}),
         {{50, 200}}},
        {cat({{C_AND}, cond(OP_COMPNR_CHK, table_company, company_op(str("100"))), at_least_19, {END_LIST, END_EXPR}}),
         {{19, 100}, {20, 100}}},
        {cat({{C_AND},
              cond(OP_COMPNR_CHK, table_company, company_op(long_set({200}))),
              at_least_19,
              {END_LIST, END_EXPR}}),
         {{50, 200}}},
    };
    for (const auto &c : cases) {
        Query with = q;
        with.where = c.where;
        ViewAnswer a =
            d.view(0, s, definition(with).u8(M_ALLOWED_COMPNRS).u16(2).u16(100).u16(200).u8(M_FETCH).u8(M_END));
        ASSERT_EQ(a.code, A_FETCH_END) << a.text;
        EXPECT_EQ(rows_of(a), c.rows);
    }
    // A round of the client's company iteration reads only those the Compnr names that 211 allows.
    Query round = q;
    round.where = cases[0].where;
    // The condition names 200 and 100 but this message allows only 100, so what is read is the
    // overlap of the two.
    ViewAnswer first = d.view(0, s, definition(round).u8(M_ALLOWED_COMPNRS).u16(1).u16(100).u8(M_FETCH).u8(M_END));
    ASSERT_EQ(first.code, A_FETCH_END) << first.text;
    EXPECT_EQ(rows_of(first), (Rows{{19, 100}, {20, 100}}));
    // A malformed list must be refused with its text quoted. Reading just the leading digit would
    // silently select company 1.
    Query bad = q;
    bad.where = one(cond(OP_COMPNR_CHK, table_company, company_op(str("1x0"))));
    ViewAnswer refused = d.view(0, s, fetch_message(bad));
    EXPECT_EQ(refused.code, A_ERROR);
    EXPECT_EQ(refused.text, "Incorrect format for companynr specification: '1x0'");
    // A company whose dictionary the driver lacks is asked for.
    ViewAnswer missing = d.view(0, s, definition(q).u8(M_ALLOWED_COMPNRS).u16(1).u16(300).u8(M_FETCH).u8(M_END));
    // Company 300 is allowed by the message but has no dictionary, so the driver asks for it by
    // number instead of leaving it out.
    ASSERT_EQ(missing.code, A_DD_MISSING);
    EXPECT_EQ(missing.missing.at(0).company, 300);
}

// Indexing: an element of an array column, bytes of a string from a position (with a size),
// bytes of an element of a string array; indexes out of range give null, which never holds.
TEST_F(MsqliteViews, IndexingTakesElementsAndBytesAsTheClientDoes) {
    // A record of 24 bytes: the key at 0, three four-byte numbers from 4, and two four-byte
    // strings from 16.
    TableDef arrays;
    arrays.name = "tsarr001";
    arrays.company = 100;
    arrays.columns = {{"kkey", 4, 0, 3, 0, 1, 9, 0}, {"vals", 12, 4, 3, 0, 3, 9, 0}, {"tags", 8, 16, 6, 0, 2, 4, 0}};
    arrays.indexes = {{1, 0, 1, {0}}};
    arrays.real_len = 24;
    ASSERT_EQ(d.dd(s, arrays).result, 0u);
    ASSERT_EQ(d.table(s, arrays.name, 100, CREATE).result, 0u);
    // Fills the record by the offsets declared above. Eight bytes of `tags` are copied, without
    // the terminating zero, so the literal must be exactly that long.
    auto row = [](uint32_t key, std::array<int32_t, 3> vals, const char *tags) {
        std::vector<uint8_t> r(24);
        put_be32(r.data(), key);
        for (int i = 0; i < 3; ++i) put_be32(r.data() + 4 + 4 * i, uint32_t(vals[i]));
        std::memcpy(r.data() + 16, tags, 8);
        return r;
    };
    ASSERT_EQ(d.update(s, {{arrays,
                            100,
                            {{1, RA_INSERT, 0, row(1, {10, 20, 30}, "abcdwxyz")},
                             {2, RA_INSERT, 0, row(2, {5, 25, 35}, "abxxzzzz")},
                             {3, RA_INSERT, 0, row(3, {10, 0, 0}, "    abcd")}}}})
                  .result,
              0u);
    // All three index slots are written even when unused; `none` fills the empty ones, because
    // slots are told apart by position.
    auto indexed = [](const char *column, const Bytes &first, const Bytes &second, const Bytes &size) {
        return cat({{X_INDEX}, col(column), first, second, size});
    };
    const Bytes none{K_NOP};
    // With "abcdwxyz", tags(1, 3) is "cd", and tags(1, 4; 9) is cut at the end of the element to
    // "d". When the key is the index, each row picks another element: row 2 reads its second, 25.
    // Indexes 0 and 4 on `vals` are tried with both "unequal" and "equal" to show that a null
    // satisfies neither.
    struct Case {
        const char *what;
        Bytes where;
        std::vector<uint32_t> keys;
    } cases[] = {
        {"vals(1) = 10", one(cond(OP_EQ, indexed("vals", lng(1), none, none), lng(10))), {1, 3}},
        {"vals(3) > 30", one(cond(OP_GT, indexed("vals", lng(3), none, none), lng(30))), {2}},
        {"vals(kkey) = 20 (element by row)", one(cond(OP_EQ, indexed("vals", col("kkey"), none, none), lng(20))), {}},
        {"vals(kkey) = 25", one(cond(OP_EQ, indexed("vals", col("kkey"), none, none), lng(25))), {2}},
        {"vals(4) is null", one(cond(OP_EQ, indexed("vals", lng(4), none, none), lng(0))), {}},
        {"vals(0) is null", one(cond(OP_NE, indexed("vals", lng(0), none, none), lng(0))), {}},
        {"tags(2) = 'abcd'", one(cond(OP_EQ, indexed("tags", lng(2), none, none), str("abcd"))), {3}},
        {"tags(1, 3) = 'cd'", one(cond(OP_EQ, indexed("tags", lng(1), lng(3), none), str("cd"))), {1}},
        {"tags(1, 1; 2) = 'ab'", one(cond(OP_EQ, indexed("tags", lng(1), lng(1), lng(2)), str("ab"))), {1, 2}},
        {"tags(1, 4; 9) cut to 'd'", one(cond(OP_EQ, indexed("tags", lng(1), lng(4), lng(9)), str("d"))), {1}},
        {"tags(2, 5) past the end", one(cond(OP_EQ, indexed("tags", lng(2), lng(5), none), str(""))), {}},
        {"tags(1, 0; 2) below 1", one(cond(OP_EQ, indexed("tags", lng(1), lng(0), lng(2)), str(""))), {}},
    };
    // The queries return just the key, so keys_of needs this shape instead of its default one.
    std::vector<SetShape> shapes{{3, 4, 1}};
    for (const Case &c : cases) {
        Query q = where(c.where);
        q.table = arrays.name;
        q.outcount = 1;
        q.outcols = outcol(0, "kkey", 0, 3, 4);
        ViewAnswer a = d.view(0, s, fetch_message(q));
        ASSERT_EQ(a.code, A_FETCH_END) << c.what << ": " << a.text;
        EXPECT_EQ(keys_of(a, shapes), c.keys) << c.what;
    }
    // On a string column a first index is a position; a plain array column stays refused.
    Query on_string = where(one(cond(OP_EQ, cat({{X_INDEX}, col("nm"), lng(5), none, lng(1)}), str("1"))));
    // Byte 5 of "name1" and of "name10" to "name19" is "1". On a string that is no array the first
    // slot thus counts bytes, not elements.
    EXPECT_EQ(keys_of(d.view(0, s, fetch_message(on_string))),
              (std::vector<uint32_t>{1, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
    // Without an index there is no single element to compare, so the view is refused and the
    // message names the column.
    Query whole = where(one(cond(OP_EQ, col("vals"), lng(10))));
    whole.table = arrays.name;
    whole.outcount = 1;
    whole.outcols = outcol(0, "kkey", 0, 3, 4);
    ViewAnswer refused = d.view(0, s, fetch_message(whole));
    EXPECT_EQ(refused.code, A_ERROR);
    EXPECT_EQ(refused.text, "array column vals in a condition is not run by msqlite");
}

// Compnr and CompnrChk over an input column: each input row's query reads the companies that
// row names (a number, a company list, none for a null), its rows carrying the row's number.
TEST_F(MsqliteViews, CompaniesOfAnInputColumnAreReadPerInputRow) {
    ASSERT_NO_FATAL_FAILURE(add_company_200());
    Bytes table_company = ViewBody().u8(K_COMPNR_TABLE).u8(0).bytes;
    auto company_op = [](const Bytes &v) { return cat({{K_COMPNR_OPER}, v}); };
    // The company operand is filled from input column 0 and is therefore known only when an input
    // row is processed.
    Bytes from_input = company_op(ViewBody().u8(K_INCOL).u16(0).bytes);
    // key, company, input row number; keys descending within each input row
    using Rows = std::vector<std::tuple<uint32_t, uint16_t, uint32_t>>;
    // The null in the first case yields no rows and no error. In the last case 300 is outside the
    // allowed companies, so that input row gives nothing and its dictionary is not asked for.
    struct Case {
        uint8_t op;
        uint8_t type;  // of the input column: 2 a number, 6 a company list
        std::vector<std::optional<std::string>> inputs;
        Rows rows;
    } cases[] = {
        {OP_COMPNR, 2, {"200", "100", std::nullopt}, {{50, 200, 1}, {20, 100, 2}, {19, 100, 2}}},
        {OP_COMPNR, 6, {"100,200", "200"}, {{50, 200, 1}, {20, 100, 1}, {19, 100, 1}, {50, 200, 2}}},
        {OP_COMPNR_CHK, 2, {"100", "300"}, {{20, 100, 1}, {19, 100, 1}}},
    };
    for (const Case &c : cases) {
        // A number takes two bytes. The list column takes seven, just enough for "100,200";
        // shorter lists are filled up with blanks.
        const uint16_t length = c.type == 2 ? 2 : 7;
        Query q;
        // input set: 0 the group's row number, 1 the company
        q.incols = ViewBody()
                       .u8(S_INCOLS)
                       .u16(1)
                       .u16(1)
                       .u8(c.type)
                       .u16(length)
                       .u16(1)
                       .u8(S_MAP_IN_OUT)
                       .u16(1)
                       .u16(0)
                       .u16(2)
                       .bytes;
        q.outcount = 3;
        q.outcols = cat({outcol(0, "kkey", 0, 3, 4), outcol(8, "_compnr", 1, 2, 2), outcol(9, "", 2, 3, 4)});
        q.where = cat(
            {{C_AND}, cond(c.op, table_company, from_input), cond(OP_GE, col("kkey"), lng(19)), {END_LIST, END_EXPR}});
        q.order_by = {{0, 1}};
        std::vector<uint8_t> space;
        ReducedWriter w({{3, 4, 1}, {c.type, length, 1}});
        uint32_t nr = 0;
        for (const auto &input : c.inputs) {
            SetRow r{SetValue{RS_VALUE, Bytes(4)},
                     SetValue{input ? RS_VALUE : RS_NULL, input ? Bytes(length, ' ') : Bytes()}};
            // Numbering starts at 1. After the loop `nr` is also the count of input rows that the
            // message states.
            put_be32(r[0].bytes.data(), ++nr);
            // Writes over the blanks the value was created with. A null has an empty value, so
            // both writes are limited to inputs that are present.
            if (input && c.type == 2) put_be16(r[1].bytes.data(), uint16_t(std::stoi(*input)));
            if (input && c.type == 6) std::copy(input->begin(), input->end(), r[1].bytes.begin());
            w.put(r, space);
        }
        ViewBody body = definition(q);
        body.u8(M_INCOLS).u32(uint32_t(space.size())).u32(nr).raw(space);
        // The allowed companies have to be in place before the fetch, since each input row is
        // checked against them.
        body.u8(M_ALLOWED_COMPNRS).u16(2).u16(100).u16(200);
        ViewAnswer a = d.view(0, s, body.u8(M_FETCH).u8(M_END));
        ASSERT_EQ(a.code, A_FETCH_END) << a.text;
        Rows got;
        for (const auto &r : decode_reduced_rows({{3, 4, 1}, {2, 2, 1}, {3, 4, 1}}, a.space, a.rows))
            got.emplace_back(be32(r[0].bytes.data()), be16(r[1].bytes.data()), be32(r[2].bytes.data()));
        // Cast to int, because a uint8_t would be printed as a character.
        EXPECT_EQ(got, c.rows) << int(c.op) << " " << int(c.type);
    }
}

// The client has already run these subqueries and sends their results; conditions refer to them by
// position.
TEST_F(MsqliteViews, SubqueryResultsByPositionFeedConditions) {
    // Position 0 holds 7, position 1 holds 0 and position 2 the set of 3 and 5. The existence
    // operators take a zero as "nothing found", and OP_SUBQUERY_EXPR takes the 7 as true.
    struct Case {
        const char *sql;
        Bytes where;
    } cases[] = {
        {"kkey = 7", one(cond(OP_EQ, col("kkey"), subquery_result(0)))},
        {"0", one(cond(OP_EXISTS, {K_NOP}, subquery_result(1)))},
        {"1", one(cond(OP_NOT_EXISTS, {K_NOP}, subquery_result(1)))},
        {"1", one(cond(OP_SUBQUERY_EXPR, subquery_result(0), {K_NOP}))},
        {"kkey IN (3, 5)", one(cond(OP_IN, col("kkey"), subquery_result(2)))},
    };
    for (const auto &c : cases) {
        Query q = where(c.where);
        // The definition announces how many results there are; the message then gives each with
        // its position.
        q.subq_vars = 3;
        ViewBody body = definition(q);
        body.u8(M_SUBQ_RESULT).u8(3).u8(0).raw(lng(7)).u8(1).raw(lng(0)).u8(2).raw(long_set({3, 5}));
        ViewAnswer a = d.view(0, s, body.u8(M_FETCH).u8(M_END));
        ASSERT_EQ(a.code, A_FETCH_END) << c.sql << ": " << a.text;
        EXPECT_EQ(keys_of(a), mirror_keys(c.sql)) << c.sql;
    }
    // A result never sent is refused, not guessed.
    ViewAnswer refused = d.view(0, s, fetch_message(where(one(cond(OP_EQ, col("kkey"), subquery_result(0))))));
    EXPECT_EQ(refused.code, A_ERROR);
}

// Run in process to count SQLite's table-scan steps: joined on integer columns, the inner
// rows are found by the inner table's index, not by a scan for each outer row.
TEST_F(MsqliteViews, AJoinOnIntegerColumnsFindsTheInnerRowsByTheirIndex) {
    Query q = where(one(cond(OP_EQ, col("kkey", 0), col("kkey", 1))));
    // The table is joined to itself: the second argument of col picks the outer table, 0, or the
    // inner one, 1.
    q.second = def.name;
    WireIn in(fetch_message(q).bytes);
    ViewMessage m = read_view_message(in);
    // Asserted before it is dereferenced in the lines below.
    ASSERT_TRUE(m.definition);
    View view;
    view.def = *m.definition;
    view.company = 100;
    Store store(db);
    // As nothing is reported as changed by a transaction, the query reads just the stored tables.
    ViewRunContext ctx{store,
                       Owner{},
                       [&](const std::string &, uint16_t) { return &def; },
                       [](const std::string &, uint16_t company) { return company; },
                       [](const std::string &, uint16_t) { return false; },
                       std::nullopt};
    // The largest value of a single statement is kept and not a sum, so that small statements run
    // besides the query do not add up.
    int64_t scan_steps = 0;  // the most of any statement
    // The profile event comes when a statement finishes, so its counter covers the whole run. The
    // final 0 in the status call reads the counter without resetting it.
    sqlite3_trace_v2(
        store.handle(), SQLITE_TRACE_PROFILE,
        [](unsigned, void *most, void *statement, void *) {
            int64_t steps =
                sqlite3_stmt_status(static_cast<sqlite3_stmt *>(statement), SQLITE_STMTSTATUS_FULLSCAN_STEP, 0);
            *static_cast<int64_t *>(most) = std::max(*static_cast<int64_t *>(most), steps);
            return 0;
        },
        &scan_steps);
    std::optional<ViewRefusal> refused = run_view(view, ctx);
    ASSERT_FALSE(refused) << refused->text;
    // Keys are unique, so each row joins only itself and 20 rows come out.
    EXPECT_EQ(view.rows, ROWS);
    EXPECT_LE(scan_steps, int64_t(2 * ROWS));  // one scan of the outer table; ROWS * ROWS when scanning per row
}

// The scans of stored tables among a plan's steps (a co-routine's rows are scanned too).
int stored_table_scans(const std::string &plan) {
    // A step ends with "; ", and a part starting with "(" ends the list. "CO-ROUTINE v; SCAN v;
    // SCAN t; (..." gives three steps and a result of 1, since scanning `v` reads the co-routine
    // and no stored table.
    std::vector<std::string> steps, routines;
    for (size_t at = 0, end; (end = plan.find("; ", at)) != std::string::npos && plan[at] != '('; at = end + 2)
        steps.push_back(plan.substr(at, end - at));
    // 11 is the length of "CO-ROUTINE ". What follows is the name, turned into the step that its
    // scan would show, so the comparison below can be on whole steps.
    for (const std::string &step : steps)
        if (step.rfind("CO-ROUTINE ", 0) == 0) routines.push_back("SCAN " + step.substr(11));
    int scans = 0;
    for (const std::string &step : steps)
        scans += step.rfind("SCAN ", 0) == 0 && std::find(routines.begin(), routines.end(), step) == routines.end();
    return scans;
}

// A key condition on the string key, and a join on it, find their rows by the key's index:
// strings compare in the collation of the string indexes. So they do when the session's
// transaction changed the table and its rows are read through the session's view.
TEST_F(MsqliteViews, StringKeyConditionsAndJoinsSearchTheKeysIndex) {
    // Each name equals only itself, so the join returns all 20 rows; the mirror's condition
    // expresses just that.
    Query join = where(one(cond(OP_EQ, col("nm", 1), col("nm", 0))));
    join.second = def.name;
    // Rows of a range in the key's order: SQLite reads a small table's range in the order asked.
    auto by_name = [](Query q) {
        q.order_by = {{1, 0}};
        return q;
    };
    // The ranges follow text order: "nm <= 'name15'" holds for name1 and name10 to name15, but not
    // for name2. A single table must not be scanned at all, while a join has to scan its outer
    // table once.
    const struct Case {
        const char *sql;
        Query query;
        int scans;  // of the outer table of a join
    } cases[] = {
        {"nm = 'name7'", where(one(cond(OP_EQ, col("nm"), str("name7   ")))), 0},
        {"nm > 'name3'", by_name(where(one(cond(OP_GT, col("nm"), str("name3"))))), 0},
        {"nm <= 'name15'", by_name(where(one(cond(OP_LE, col("nm"), str("name15"))))), 0},
        {"nm BETWEEN 'name12' AND 'name16'",
         where(one(cond(OP_BETWEEN, col("nm"), sub(X_RANGE, str("name12"), str("name16  "))))), 0},
        {"(nm, kkey) = ('name7', 7)",
         where(one(cond(OP_EQ, combined({col("nm"), col("kkey")}), combined({str("name7"), lng(7)})))), 0},
        {"kkey IN (SELECT kkey FROM t)", join, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        ViewAnswer a = d.view(0, s, fetch_message(c.query));
        ASSERT_EQ(a.code, A_FETCH_END) << a.text;
        std::vector<uint32_t> keys = keys_of(a);
        // The range queries come in name order and mirror_keys in key order, so the driver's keys
        // are sorted before the comparison.
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, mirror_keys(c.sql));
        // Both forms of the statement are planned: the one over the stored rows alone and the one
        // that also brings in a session's changes.
        for (bool touched : {false, true}) {
            std::string plan = view_plan(c.query, touched);
            EXPECT_NE(plan.find("SEARCH"), std::string::npos) << touched << ": " << plan;
            // An automatic index is one SQLite builds for a single run, and a materialized
            // subquery is stored before use. Each costs a pass over all rows, even though the plan
            // may still show a SEARCH.
            EXPECT_EQ(plan.find("AUTOMATIC"), std::string::npos) << touched << ": " << plan;
            EXPECT_EQ(plan.find("MATERIALIZE"), std::string::npos) << touched << ": " << plan;
            // The committed rows of the outer table are scanned; the session's own are searched.
            EXPECT_EQ(stored_table_scans(plan), c.scans) << touched << ": " << plan;
        }
    }
}

// A view of the first table's key and the referred table's name, its REF condition `op` on
// the amount.
Query outer_reference(uint8_t op) {
    // The last argument of the second outcol and of the first col is the table number, 1 for the
    // referred table. The referred key is compared with the amount, and `op` decides what happens
    // when no row matches.
    Query q;
    q.second = "tsref001";
    q.outcount = 2;
    q.outcols = cat({outcol(0, "kkey", 0, 3, 4), outcol(0, "nm", 1, 7, 12, 1)});
    q.where = one(cond(op, col("kkey", 1), col("amount")));
    return q;
}

// Rows of outer_reference(op) as the driver gives them and as the mirror's join does, with
// the state a missing referred row gives its columns.
void expect_outer_reference_rows(DriverProcess &d, uint32_t s, sqlite3 *mirror, uint8_t op) {
    // The view asks for no order, yet its rows are compared in the mirror's key order, so the
    // outer table must be read by key.
    ViewAnswer a = d.view(0, s, fetch_message(outer_reference(op)));
    ASSERT_EQ(a.code, A_FETCH_END) << int(op) << ": " << a.text;
    // Key, state of the name column, and the name. The name is left empty unless the state says
    // that there is a value, since otherwise its bytes carry no meaning.
    std::vector<std::tuple<uint32_t, uint8_t, std::string>> got, want;
    for (const auto &r : decode_reduced_rows({{3, 4, 1}, {7, 12, 1}}, a.space, a.rows)) {
        std::string nm(r[1].bytes.begin(), r[1].bytes.end());
        got.emplace_back(be32(r[0].bytes.data()), r[1].state, r[1].state == RS_VALUE ? nm.substr(0, nm.find(' ')) : "");
    }
    // OP_REF_SKIP drops rows without a referred row, which is an inner join. The other three keep
    // them, which is a left join.
    std::string sql = std::string("SELECT t.kkey, t.amount, r.nm FROM t ") + (op == OP_REF_SKIP ? "" : "LEFT ") +
                      "JOIN r ON r.kkey = t.amount ORDER BY t.kkey";
    sqlite3_stmt *st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(mirror, sql.c_str(), -1, &st, nullptr), SQLITE_OK);
    while (sqlite3_step(st) == SQLITE_ROW) {
        uint32_t key = uint32_t(sqlite3_column_int(st, 0));
        // The names in `r` are all filled, so a null here can only come from the left join finding
        // no row.
        if (sqlite3_column_type(st, 2) != SQLITE_NULL) {
            want.emplace_back(key, RS_VALUE, reinterpret_cast<const char *>(sqlite3_column_text(st, 2)));
            continue;
        }
        bool empty = sqlite3_column_int(st, 1) == 0;
        // OP_REF_CLRUNREF decides by the referring value: key 4 with amount 0 becomes clear, key 2
        // with amount 200 becomes unreferenced. The two operators before it use one state for
        // both.
        uint8_t state = op == OP_REF_CLEAR ? RS_CLEAR : op == OP_REF_UNREF ? RS_UNREF : empty ? RS_CLEAR : RS_UNREF;
        want.emplace_back(key, state, "");
    }
    sqlite3_finalize(st);
    EXPECT_EQ(got, want) << int(op);
}

constexpr uint8_t kReferenceOps[] = {OP_REF_SKIP, OP_REF_CLEAR, OP_REF_UNREF, OP_REF_CLRUNREF};

TEST_F(MsqliteViews, OuterReferencesKeepRowsWithoutAReferredRowInTheirState) {
    // Amounts 200 and 0 refer to no row of the referred table.
    make_referred_table();
    // The whole comparison is repeated for each operator, as they differ only in how the ten
    // unmatched rows come out.
    for (uint8_t op : kReferenceOps) expect_outer_reference_rows(d, s, mirror, op);
}

// A group over a join on the key, and the outer join of a referred table, keep their
// searches of the committed rows' index when the session's own uncommitted rows are read
// too, and give the rows the session sees, with and without such rows.
TEST_F(MsqliteViews, ASessionsOwnRowsKeepTheSearchesOfGroupsAndOuterReferences) {
    make_referred_table();
    Query grouped = where(one(cond(OP_EQ, col("kkey", 1), col("kkey", 0))));
    grouped.second = def.name;
    grouped.outcount = 2;
    grouped.outcols = cat({outcol(0, "amount", 0, 3, 4), outcol(7, "", 1, 3, 4)});
    grouped.group_by = {0};
    // HAVING SUM(kkey) > 0 keeps every group, reading a column of the join.
    grouped.having = one(cond(OP_GT, ViewBody().u8(K_AGGREGATE).u8(0).str("kkey").u8(3).bytes, lng(0)));
    // Run before and after the session's changes, so the same checks cover stored rows alone and
    // stored rows mixed with changes. An ASSERT inside leaves just the lambda.
    auto expect_rows = [&] {
        ViewAnswer a = d.view(0, s, fetch_message(grouped));
        ASSERT_EQ(a.code, A_FETCH_END) << a.text;
        std::vector<std::pair<uint32_t, uint32_t>> got, want;
        for (const auto &r : decode_reduced_rows({{3, 4, 1}, {3, 4, 1}}, a.space, a.rows))
            got.emplace_back(be32(r[0].bytes.data()), be32(r[1].bytes.data()));
        sqlite3_stmt *st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(mirror,
                                     "SELECT a.amount, count(*) FROM t a JOIN t b ON b.kkey = a.kkey GROUP BY "
                                     "a.amount ORDER BY a.amount",
                                     -1, &st, nullptr),
                  SQLITE_OK);
        while (sqlite3_step(st) == SQLITE_ROW)
            want.emplace_back(uint32_t(sqlite3_column_int(st, 0)), uint32_t(sqlite3_column_int(st, 1)));
        sqlite3_finalize(st);
        EXPECT_EQ(got, want);
        for (uint8_t op : kReferenceOps) expect_outer_reference_rows(d, s, mirror, op);
    };
    expect_rows();
    // The session changes a row of each table, adds one and deletes one, uncommitted.
    const TableDef &ref = referred;
    // The old and new images of one update share the number 1; each other change has its own. The
    // group counts go from 5, 5, 5, 5 to 5, 5, 6, 4 for the amounts 0, 100, 200 and 300. The
    // referred keys become 200 and 300, so rows with amount 100 lose their match and those with
    // 200 gain one.
    ASSERT_EQ(d.update(s, {{def,
                            100,
                            {{1, RA_UPDATE_OLD, 0, sample_row(def, 3, "name3", amount_of(3))},
                             {1, RA_UPDATE_NEW, 0, sample_row(def, 3, "name3", 200)},
                             {2, RA_INSERT, 0, sample_row(def, 21, "name21", 100)},
                             {3, RA_DELETE, 0, sample_row(def, 5, "name5", amount_of(5))}}},
                           {ref,
                            100,
                            {{4, RA_INSERT, 0, sample_row(ref, 200, "deux", 0)},
                             {5, RA_DELETE, 0, sample_row(ref, 100, "hundred", 0)}}}})
                  .result,
              0u);
    // The same changes as above, needed because the mirror is the measure for the second round.
    // The padded name of the new row stays null, which does not matter here: neither query reads
    // it.
    ASSERT_EQ(sqlite3_exec(mirror,
                           "UPDATE t SET amount = 200 WHERE kkey = 3; INSERT INTO t(kkey, nm, amount) "
                           "VALUES(21, 'name21', 100); DELETE FROM t WHERE kkey = 5;"
                           "INSERT INTO r VALUES(200, 'deux'); DELETE FROM r WHERE kkey = 100",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    expect_rows();
    // Each search text names the inner table's index and its key column c0, so a search of the
    // outer table cannot satisfy the check.
    const struct {
        Query query;
        const char *search;
    } cases[] = {
        {grouped, "INDEX d_tsabc001_100_x1 (c0=?)"},
        {outer_reference(OP_REF_CLEAR), "INDEX d_tsref001_100_x1 (c0=?) LEFT-JOIN"},
        {outer_reference(OP_REF_CLRUNREF), "INDEX d_tsref001_100_x1 (c0=?) LEFT-JOIN"},
    };
    for (const auto &c : cases)
        for (bool touched : {false, true}) {
            // Planned on a separate connection, so the result depends on `touched` and not on the
            // uncommitted changes made above.
            std::string plan = view_plan(c.query, touched);
            EXPECT_NE(plan.find(c.search), std::string::npos) << touched << ": " << plan;
            EXPECT_EQ(plan.find("AUTOMATIC"), std::string::npos) << touched << ": " << plan;
        }
}

// An inline subquery over the view's second table: function, item column, its own condition.
Bytes inline_subquery(uint8_t function, const std::string &item, const Bytes &where = {}) {
    // The bytes are the function, its column where it has one, the tables read, the condition if
    // present, and an end mark.
    ViewBody b;
    b.u8(K_SUBQUERY).u8(function);
    // Functions 7 and 10, used below for counting and for existence, work on whole rows, so the
    // column count and name are left out.
    if (function != 7 && function != 10) b.u8(1).str(item);
    // One table, number 1: the view's second table, which the query then reads only inside the
    // subquery.
    b.u8(S_QUERY_TBL).u8(1).u8(1);
    // `where` must be a finished condition with its own end, because it is copied in unchanged.
    if (!where.empty()) b.u8(S_WHERE).raw(where);
    return b.u8(S_END_QUERY).bytes;
}

TEST_F(MsqliteViews, InlineSubqueriesReadTheirOwnTablesWithTheirFunction) {
    make_referred_table();
    // Ties the inner key to the amount of the outer row, so the result has to be worked out for
    // each outer row.
    Bytes correlated = one(cond(OP_EQ, col("kkey", 1), col("amount")));
    // The count case selects the amounts 200 and 300: only key 100 lies below either of them,
    // while nothing lies below 0 or 100. The name 'none' finds no row, which makes the subquery
    // null, and no amount equals that.
    struct Case {
        const char *sql;
        Bytes where;
    } cases[] = {
        {"amount IN (SELECT kkey FROM r)", one(cond(OP_IN, col("amount"), inline_subquery(0, "kkey")))},
        {"amount NOT IN (SELECT kkey FROM r)", one(cond(OP_NOT_IN, col("amount"), inline_subquery(0, "kkey")))},
        {"amount = (SELECT max(kkey) FROM r)", one(cond(OP_EQ, col("amount"), inline_subquery(2, "kkey")))},
        {"amount = (SELECT kkey FROM r WHERE nm = 'three')",
         one(cond(OP_EQ, col("amount"), inline_subquery(0, "kkey", one(cond(OP_EQ, col("nm", 1), str("three"))))))},
        {"amount = (SELECT kkey FROM r WHERE nm = 'none')",
         one(cond(OP_EQ, col("amount"), inline_subquery(0, "kkey", one(cond(OP_EQ, col("nm", 1), str("none"))))))},
        {"EXISTS (SELECT 1 FROM r WHERE r.kkey = t.amount)",
         one(cond(OP_EXISTS, {K_NOP}, inline_subquery(10, "", correlated)))},
        {"NOT EXISTS (SELECT 1 FROM r WHERE r.kkey = t.amount)",
         one(cond(OP_NOT_EXISTS, {K_NOP}, inline_subquery(10, "", correlated)))},
        {"(SELECT count(*) FROM r WHERE r.kkey < t.amount) = 1",
         one(cond(OP_EQ, inline_subquery(7, "", one(cond(OP_LT, col("kkey", 1), col("amount")))), lng(1)))},
    };
    for (const auto &c : cases) {
        Query q = where(c.where);
        q.second = "tsref001";
        ViewAnswer a = d.view(0, s, fetch_message(q));
        ASSERT_EQ(a.code, A_FETCH_END) << c.sql << ": " << a.text;
        EXPECT_EQ(keys_of(a), mirror_keys(c.sql)) << c.sql;
    }
    // Without a condition the subquery returns both 100 and 300. SQLite would simply take the
    // first row of such a subquery, so this is checked by its error and not against the mirror.
    Query two = where(one(cond(OP_EQ, col("amount"), inline_subquery(0, "kkey"))));
    two.second = "tsref001";
    ViewAnswer a = d.view(0, s, fetch_message(two));
    EXPECT_EQ(a.code, A_ERROR);
    EXPECT_EQ(a.text, "Subquery should return just 1 result");
}

// Clients may depend on the exact wording, so the texts are compared and not just the error code.
TEST_F(MsqliteViews, BadPatternsAndUnrunnableConditionsAnswerTheEvaluatorsTexts) {
    Bytes nm_and_key = combined({col("nm"), col("kkey")});
    // `text` is only the start of the message: some messages go on with details, and the
    // comparison covers just the length given here.
    struct Case {
        Bytes where;
        const char *text;
    } cases[] = {
        {one(cond(OP_ALIKE, col("nm"), sub(OP_ALIKE, str("name!"), str("!")))), "Invalid escape sequence"},
        {one(cond(OP_LIKE, col("nm"), str("name["))), "yy_expr_compile_low_level failed (expr_err = "},
        {one(cond(OP_LIKE, col("kkey"), str("1"))), "LIKE of a value that is no string"},
        {one(cond(OP_FILLED, col("nm"), {K_NOP})), "Unimplemented operator 18 in eval_expression"},
        {one(cond(OP_EQ, nm_and_key, str("x"))), "Type mismatch: combined and non-combined"},
        {one(cond(OP_IN, col("kkey"), lng(3))), "Incorrect operand2 for IN operator (34)"},
        {one(cond(OP_BETWEEN, col("kkey"), lng(3))), "Expected Subexpr entry"},
        {one(cond(OP_EQ, cat({{X_INDEX}, col("nm"), str("1"), {K_NOP}, {K_NOP}}), str("x"))),
         "Illegal type 33 for get_long_value"},
        {one(cond(OP_EQ, sub(X_CONCAT, col("nm"), lng(1)), str("x"))), "Expected string type"},
    };
    for (const auto &c : cases) {
        ViewAnswer a = d.view(0, s, fetch_message(where(c.where)));
        EXPECT_EQ(a.code, A_ERROR) << c.text;
        EXPECT_EQ(a.text.substr(0, std::strlen(c.text)), c.text);
    }
    // After nine refusals the same session still answers an ordinary view.
    EXPECT_EQ(d.view(0, s, fetch_message(Query{})).code, A_FETCH_END);
}

// Every list ends with its own EndList, a nested one too: one EndList short is a broken body.
TEST(MsqliteViewMessage, AListShortOfItsEndIsRefused) {
    // Left open on purpose: the calls below supply the end marks, two when both lists are closed
    // and one or none for the broken forms.
    const Bytes inner = cat({{C_AND}, cond(OP_EQ, col("kkey"), lng(2)), cond(OP_EQ, col("amount"), lng(3))});
    auto read = [](const Bytes &where) {
        // Qualified, because the lambda's parameter hides the function of the same name.
        WireIn in(fetch_message(msqlite::test::where(where)).bytes);
        return read_view_message(in);
    };
    EXPECT_NO_THROW(read(one(cat({{C_OR}, cond(OP_EQ, col("kkey"), lng(1)), inner, {END_LIST, END_LIST}}))));
    EXPECT_THROW(read(one(cat({{C_OR}, cond(OP_EQ, col("kkey"), lng(1)), inner, {END_LIST}}))), BadRequest);
    EXPECT_THROW(read(one(cat({{C_OR}, cond(OP_EQ, col("kkey"), lng(1)), cond(OP_EQ, col("kkey"), lng(2))}))),
                 BadRequest);
}

// A body that cannot be read is treated differently from a query that cannot be run: the driver
// ends instead of answering, and the database must still be usable afterwards.
TEST_F(MsqliteViews, BrokenBodiesEndTheDriverAndLeaveTheFile) {
    // The fixture's driver is ended first, so the processes started below are alone on the file.
    d.finish();
    const Bytes whole = definition(Query{}).bytes;
    // Each body breaks at another level: the message is cut short, an unknown section stands where
    // the end should be, a set comes where a definition is expected, an operator is unknown, or a
    // list is not closed.
    struct Case {
        const char *what;
        Bytes body;
    } cases[] = {
        {"cut off", Bytes(whole.begin(), whole.begin() + 12)},
        {"no end", cat({definition(Query{}).bytes, {M_FETCH, 99}})},
        {"lying set", cat({ViewBody().u8(M_SELECT).bytes, one(cond(OP_IN, col("kkey"), long_set({1})))})},
        {"unknown operator", definition(where(one(cond(99, col("kkey"), lng(1))))).bytes},
        {"list without end", definition(where(cat({{C_OR}, cond(1, col("kkey"), lng(1)), {END_EXPR}}))).bytes},
    };
    for (const auto &c : cases) {
        // A new process for each case, because each is expected to end on its bad request.
        DriverProcess p;
        ASSERT_EQ(p.attach("db=" + db + ",readwait=300").result, 0u);
        uint32_t sid = p.att_session("x").arg;
        // The request is put together by hand, with the view id 0 and the session id in front of
        // the body, and sent without waiting for an answer.
        Bytes req = ViewBody().u8(TOLVANI_SQL).u32(0).u32(sid).raw(c.body).bytes;
        p.raw(req);
        // The value 2 tells this ending apart from an ordinary one.
        EXPECT_EQ(p.finish(), 2) << c.what;
    }
    DriverProcess p;
    ASSERT_EQ(p.attach("db=" + db).result, 0u);
    uint32_t sid = p.att_session("y").arg;
    // Dictionaries are held by the process and not by the file, so the new driver has to be given
    // this one before it can run a view.
    ASSERT_EQ(p.dd(sid, def).result, 0u);
    // All 20 rows are still there after five drivers ended abruptly on the same file.
    EXPECT_EQ(keys_of(p.view(0, sid, fetch_message(Query{}))).size(), size_t(ROWS));
}

}  // namespace
}  // namespace msqlite::test
