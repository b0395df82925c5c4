// UPDATE and DELETE views on tables with references: the driver does the reference work of
// the equivalent row writes, checked against SQLite running the same statements on tables
// with the equivalent foreign keys.
#include "view_bodies.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <tuple>

namespace msqlite::test {
namespace {

constexpr uint32_t CREATE = 4 | 0xc000, COMMIT = 1, ABORT = 3;
constexpr uint16_t MANDATORY = 1;
// Each constant carries one mode number twice, in the bits from 2 up and again from 5 up: CASCADE
// is 2 << 5 | 2 << 2 = 72. Bit 0 stays free, so MANDATORY can be or-ed in without disturbing
// either copy (73).
constexpr uint16_t COUNTED = 1 << 5 | 1 << 2, CASCADE = 2 << 5 | 2 << 2, NULLIFY = 3 << 5 | 3 << 2,
                   LOOKUP = 4 << 5 | 4 << 2;

// The company must agree with the 100 used in the create calls, the loaded rows, the reads and the
// view definitions; otherwise the tests would address different tables.
TableDef table(const std::string &name) {
    TableDef t = sample_table(name);
    t.company = 100;
    return t;
}

// Parent tpare001 (keys 1-6) is referenced through "amount" by tkidt001 (counted in the
// parent's Refcntd and Refcntu), tcasc001 (deletes cascade), tnull001 (deletes nullify) and
// tlook001 (restricted by lookup). The mirror holds the same rows with the same foreign keys.
struct ViewReferences : ::testing::Test {
    // Named after the running test, so tests of this fixture do not share a database. Kept as a
    // member because one test attaches further drivers to it.
    std::string db = fresh_db(::testing::UnitTest::GetInstance()->current_test_info()->name());
    TableDef parent = table("tpare001"), kid = table("tkidt001"), casc = table("tcasc001"), nul = table("tnull001"),
             look = table("tlook001");
    DriverProcess d;
    uint32_t s = 0;
    // Starts as null because TearDown also runs when an assertion in SetUp fails before the mirror
    // is opened, and sqlite3_close accepts null.
    sqlite3 *mirror = nullptr;

    void SetUp() override {
        // The parent's side of the references. Their order matters: the dictionary test expects
        // the missing tables to be asked for in this order.
        parent.to_refs = {{"tkidt001.amount", "", COUNTED},
                          {"tcasc001.amount", "", CASCADE},
                          {"tnull001.amount", "", NULLIFY},
                          {"tlook001.amount", "", LOOKUP}};
        // The child's side names both ends and must carry the same mode as the parent's entry;
        // MANDATORY is added on this side only.
        kid.from_refs = {{"tkidt001.amount", "tpare001.kkey", uint16_t(COUNTED | MANDATORY)}};
        casc.from_refs = {{"tcasc001.amount", "tpare001.kkey", uint16_t(CASCADE | MANDATORY)}};
        nul.from_refs = {{"tnull001.amount", "tpare001.kkey", uint16_t(NULLIFY | MANDATORY)}};
        look.from_refs = {{"tlook001.amount", "tpare001.kkey", uint16_t(LOOKUP | MANDATORY)}};
        ASSERT_EQ(d.attach("db=" + db + ",readwait=300").result, 0u);
        s = d.att_session("refs").arg;
        for (const TableDef *t : all()) {
            ASSERT_EQ(d.dd(s, *t).result, 0u);
            ASSERT_EQ(d.table(s, t->name, 100, CREATE).result, 0u);
        }
        ASSERT_EQ(sqlite3_open(":memory:", &mirror), SQLITE_OK);
        std::string sql =
            "PRAGMA foreign_keys=ON; CREATE TABLE parent(kkey INTEGER PRIMARY KEY, nm TEXT, amount INTEGER);"
            "CREATE TABLE kid(kkey INTEGER PRIMARY KEY, nm TEXT, amount INTEGER REFERENCES parent ON DELETE RESTRICT);"
            "CREATE TABLE casc(kkey INTEGER PRIMARY KEY, nm TEXT, amount INTEGER REFERENCES parent ON DELETE CASCADE);"
            "CREATE TABLE nul(kkey INTEGER PRIMARY KEY, nm TEXT, amount INTEGER REFERENCES parent ON DELETE SET NULL);"
            "CREATE TABLE look(kkey INTEGER PRIMARY KEY, nm TEXT, amount INTEGER REFERENCES parent ON DELETE "
            "RESTRICT);";
        std::vector<TableRows> rows;
        // Builds both copies of a row from one key and amount, so driver and mirror cannot start
        // out different: {11, 3} becomes key 11, name "n11", amount 3 on both sides. The key also
        // serves as the record's sequence number.
        auto add = [&](const TableDef &t, const char *mirrored, uint32_t flags,
                       std::initializer_list<std::pair<uint32_t, uint32_t>> keys) {
            TableRows r{t, 100, {}};
            for (auto [key, amount] : keys) {
                std::string name = "n" + std::to_string(key);
                r.records.push_back({key, RA_INSERT, flags, sample_row(t, key, name, amount)});
                sql += std::string("INSERT INTO ") + mirrored + " VALUES(" + std::to_string(key) + ",'" + name + "'," +
                       std::to_string(amount) + ");";
            }
            rows.push_back(std::move(r));
        };
        // Parents come first because the mirror checks each insert at once, and a child's parent
        // must already be there.
        add(parent, "parent", 0, {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}});
        // The driver counts the kids' parents as it does for a client that leaves it the counting.
        add(kid, "kid", AF_DRIVER_COUNTS, {{11, 3}, {12, 1}, {13, 2}, {14, 3}, {15, 1}, {16, 2}, {17, 3}, {18, 1}});
        // Parent 4 has two cascading children and one to nullify, parent 5 has one of each, and
        // parent 6 is held only by lookup row 41. The kids refer to parents 1 to 3, three, two and
        // three times.
        add(casc, "casc", 0, {{21, 4}, {22, 4}, {23, 5}});
        add(nul, "nul", 0, {{31, 4}, {32, 5}});
        add(look, "look", 0, {{41, 6}});
        ASSERT_EQ(d.update(s, rows).result, 0u);
        // Committed so that other sessions and the separate driver processes start from these
        // rows, and so that an undone change has a known state to return to.
        ASSERT_EQ(d.db(s, COMMIT).result, 0u);
        ASSERT_EQ(sqlite3_exec(mirror, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    void TearDown() override { sqlite3_close(mirror); }

    // expect_same_as_mirror pairs this order by position with its list of mirror names, so a table
    // added here needs its counterpart at the same place there.
    std::vector<const TableDef *> all() const { return {&parent, &kid, &casc, &nul, &look}; }

    using Row = std::tuple<uint32_t, std::string, uint32_t>;

    // The rows of a table as the session's view reads them: key, name, amount.
    std::vector<Row> driver_rows(const TableDef &t, uint32_t session) {
        Query q;
        q.table = t.name;
        // The default query sorts by its first column, the key, and allows 100 rows per fetch. No
        // table here holds more than eight, so a single answer is expected to reach the end.
        ViewAnswer a = d.view(0, session, fetch_message(q));
        EXPECT_EQ(a.code, A_FETCH_END) << a.text;
        std::vector<Row> out;
        for (const auto &r : decode_reduced_rows(default_shapes(), a.space, a.rows)) {
            std::string nm(r[1].bytes.begin(), r[1].bytes.end());
            // The name is cut at its first blank to drop the padding that the mirror's text lacks.
            // Test names must therefore contain no blanks.
            out.emplace_back(be32(r[0].bytes.data()), nm.substr(0, nm.find(' ')), be32(r[2].bytes.data()));
        }
        return out;
    }
    // The same of the mirror's table; a nullified reference reads 0 as the driver writes it.
    std::vector<Row> mirror_rows(const std::string &name, const std::string &columns = "nm, coalesce(amount, 0)") {
        std::vector<Row> out;
        // `columns` must yield exactly two values, a non-null text and then an integer, since the
        // loop reads them by position. Sorting by key matches the order of the driver's rows.
        std::string sql = "SELECT kkey, " + columns + " FROM " + name + " ORDER BY kkey";
        sqlite3_stmt *st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(mirror, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
        while (sqlite3_step(st) == SQLITE_ROW)
            out.emplace_back(uint32_t(sqlite3_column_int(st, 0)),
                             reinterpret_cast<const char *>(sqlite3_column_text(st, 1)),
                             uint32_t(sqlite3_column_int(st, 2)));
        sqlite3_finalize(st);
        return out;
    }
    // Each parent's Refcntd and Refcntu as the driver holds them, as key, both counters.
    std::vector<std::pair<uint32_t, std::pair<uint32_t, uint32_t>>> driver_counters(uint32_t session) {
        Query q;
        q.table = parent.name;
        // The replacement still has three columns, which is why the query's default outcount of 3
        // fits. Changing their number means setting outcount and the decoding shapes as well.
        q.outcols = cat({outcol(0, "kkey", 0, 3, 4), outcol(0, "Refcntd", 1, 3, 4), outcol(0, "Refcntu", 2, 3, 4)});
        ViewAnswer a = d.view(0, session, fetch_message(q));
        EXPECT_EQ(a.code, A_FETCH_END) << a.text;
        std::vector<std::pair<uint32_t, std::pair<uint32_t, uint32_t>>> out;
        for (const auto &r : decode_reduced_rows({{3, 4, 1}, {3, 4, 1}, {3, 4, 1}}, a.space, a.rows))
            out.push_back({be32(r[0].bytes.data()), {be32(r[1].bytes.data()), be32(r[2].bytes.data())}});
        return out;
    }
    // What the counters must be: the number of kids referring to each parent.
    std::vector<std::pair<uint32_t, std::pair<uint32_t, uint32_t>>> mirror_counters() {
        std::vector<std::pair<uint32_t, std::pair<uint32_t, uint32_t>>> out;
        // The empty text fills the name position that mirror_rows requires. Both counters are
        // expected to equal the count: as loaded, parent 1 gives {1, {3, 3}} and parent 4 gives
        // {4, {0, 0}}.
        for (const Row &r : mirror_rows("parent p", "'', (SELECT count(*) FROM kid WHERE kid.amount = p.kkey)"))
            out.push_back({std::get<0>(r), {std::get<2>(r), std::get<2>(r)}});
        return out;
    }
    // Uses EXPECT throughout, so one mismatch does not hide those in other tables; the label tells
    // which step they belong to. The session matters, as changes not yet committed are compared
    // through the one that made them.
    void expect_same_as_mirror(const std::string &label, uint32_t session) {
        const char *mirrored[] = {"parent", "kid", "casc", "nul", "look"};
        for (size_t i = 0; i < all().size(); ++i)
            EXPECT_EQ(driver_rows(*all()[i], session), mirror_rows(mirrored[i])) << label << ": " << mirrored[i];
        EXPECT_EQ(driver_counters(session), mirror_counters()) << label;
    }
    static Query change(const TableDef &t, uint8_t statement, Bytes condition, Bytes update = {}) {
        return change_of(t.name, statement, std::move(condition), std::move(update));
    }
    ViewAnswer exec(const Query &q, uint32_t session) { return d.view(0, session, definition(q).u8(M_EXEC).u8(M_END)); }
};

// The cases build on each other and must keep their order. Parent 3 is refused while kids 11 to 14
// refer to it, and the same deletion succeeds once the case before it has removed them. Nothing is
// committed between cases, so the comparison after a refusal also shows that earlier accepted
// changes survived it.
TEST_F(ViewReferences, ChangesCountCascadeAndRefuseAsRowWritesDoAndFailWhole) {
    // Checks the starting state, including the driver's own counting of the kids, so that a
    // loading error is not mistaken for a fault of the first change.
    expect_same_as_mirror("as loaded", s);
    struct Case {
        const char *sql;
        Query view;
        uint32_t error;  // 0 for a change SQLite's foreign keys let through
        const char *text;
    } cases[] = {
        {"UPDATE kid SET amount = 3 WHERE kkey <= 13",
         change(kid, M_UPDATE, one(cond(OP_LE, col("kkey"), lng(13))), set_to("amount", lng(3))), 0, ""},
        {"DELETE FROM kid WHERE kkey >= 17", change(kid, M_DELETE, one(cond(OP_GE, col("kkey"), lng(17)))), 0, ""},
        {"UPDATE kid SET amount = 99 WHERE kkey >= 12",
         change(kid, M_UPDATE, one(cond(OP_GE, col("kkey"), lng(12))), set_to("amount", lng(99))), 606,
         "Reference does not exist: "},
        {"DELETE FROM parent WHERE kkey = 3", change(parent, M_DELETE, one(cond(OP_EQ, col("kkey"), lng(3)))), 605,
         "There are still references for this table ("},
        // Parents 4 and 5 could go, 6 is held by its lookup child: none goes.
        {"DELETE FROM parent WHERE kkey >= 4", change(parent, M_DELETE, one(cond(OP_GE, col("kkey"), lng(4)))), 605,
         "There are still references for this table ("},
        {"DELETE FROM parent WHERE kkey BETWEEN 4 AND 5",
         change(parent, M_DELETE, one(cond(OP_BETWEEN, col("kkey"), sub(X_RANGE, lng(4), lng(5))))), 0, ""},
        {"UPDATE parent SET nm = 'renamed' WHERE kkey = 1",
         change(parent, M_UPDATE, one(cond(OP_EQ, col("kkey"), lng(1))), set_to("nm", str("renamed"))), 0, ""},
        {"DELETE FROM kid WHERE amount = 3", change(kid, M_DELETE, one(cond(OP_EQ, col("amount"), lng(3)))), 0, ""},
        {"DELETE FROM parent WHERE kkey = 3", change(parent, M_DELETE, one(cond(OP_EQ, col("kkey"), lng(3)))), 0, ""},
    };
    for (const auto &c : cases) {
        ViewAnswer a = exec(c.view, s);
        int mirrored = sqlite3_exec(mirror, c.sql, nullptr, nullptr, nullptr);
        // Tests the case table itself: an expected error must be one that SQLite refuses too, and
        // an expected success one it accepts.
        EXPECT_EQ(mirrored == SQLITE_OK, c.error == 0) << c.sql << ": SQLite disagrees";
        if (c.error) {
            EXPECT_EQ(a.code, A_ERROR) << c.sql;
            EXPECT_EQ(a.error, c.error) << c.sql << ": " << a.text;
            // rfind from position 0 matches only at the start, so the details following the fixed
            // wording are left open.
            EXPECT_EQ(a.text.rfind(c.text, 0), 0u) << c.sql << ": " << a.text;
        } else {
            EXPECT_EQ(a.code, A_SUCCESS) << c.sql << ": " << a.text;
        }
        expect_same_as_mirror(c.sql, s);
    }
    ASSERT_EQ(d.db(s, COMMIT).result, 0u);
    // A second session reads the result, showing that it holds outside the session that made the
    // changes.
    uint32_t other = d.att_session("other").arg;
    expect_same_as_mirror("committed", other);
}

// A cascade that meets a child row another session holds answers 107 and changes nothing.
TEST_F(ViewReferences, ALockedChildRowUndoesTheWholeChange) {
    uint32_t other = d.att_session("other").arg;
    // Row 23 belongs to parent 5, while the children of parent 4 are free. The deletion of both
    // parents thus has work it could do as well as a row it cannot get.
    ASSERT_EQ(d.read(other, casc.name, 100, READ_EQ_LOCK, key_of(23)).result, 0u);
    ViewAnswer a = exec(change(parent, M_DELETE, one(cond(OP_BETWEEN, col("kkey"), sub(X_RANGE, lng(4), lng(5))))), s);
    EXPECT_EQ(a.code, A_ERROR);
    EXPECT_EQ(a.error, E_RECORD_LOCKED) << a.text;
    // The mirror has not been changed, so parent 4 and its children must still be present. The
    // comparison also requires that plain views can read row 23 while the other session holds it.
    expect_same_as_mirror("after the lock conflict", s);
    // Ending the other session's transaction releases row 23, after which deleting parent 5 must
    // succeed.
    ASSERT_EQ(d.db(other, ABORT).result, 0u);
    ASSERT_EQ(exec(change(parent, M_DELETE, one(cond(OP_EQ, col("kkey"), lng(5)))), s).code, A_SUCCESS);
    ASSERT_EQ(sqlite3_exec(mirror, "DELETE FROM parent WHERE kkey = 5", nullptr, nullptr, nullptr), SQLITE_OK);
    expect_same_as_mirror("after the lock was gone", s);
}

// The client refuses changes of primary keys before it sends a view; the driver refuses them
// too, whether rows match or not, on tables with references and without.
TEST_F(ViewReferences, KeyChangesAreRefused) {
    // Key 2 exists only in the parent table, 41 only in the lookup table and 77 in neither, so
    // both tables meet one matching key and two that match nothing.
    for (const TableDef *t : {&parent, &look})
        for (int32_t key : {2, 41, 77}) {
            ViewAnswer a =
                exec(change(*t, M_UPDATE, one(cond(OP_EQ, col("kkey"), lng(key))), set_to("kkey", lng(9))), s);
            EXPECT_EQ(a.code, A_ERROR) << t->name << " " << key;
            EXPECT_EQ(a.error, E_QUERY);
            EXPECT_EQ(a.text, "Updates on primary key are not allowed.");
        }
    expect_same_as_mirror("after the refusals", s);
}

// A driver that lacks the dictionaries of the tables the reference work reaches asks for them
// (220) before it changes anything.
TEST_F(ViewReferences, DictionariesOfReferencingAndReferencedTablesAreAskedFor) {
    // A separate process on the same database, given only the parent's definition, so it has not
    // received the children's from the fixture's driver.
    DriverProcess late;
    ASSERT_EQ(late.attach("db=" + db + ",readwait=300").result, 0u);
    uint32_t ls = late.att_session("late").arg;
    ASSERT_EQ(late.dd(ls, parent).result, 0u);
    Query removal = change(parent, M_DELETE, one(cond(OP_EQ, col("kkey"), lng(4))));
    ViewAnswer a = late.view(0, ls, definition(removal).u8(M_EXEC).u8(M_END));
    ASSERT_EQ(a.code, A_DD_MISSING) << a.text;
    std::vector<std::string> names;
    // Only the first eight characters, the length of the table names, are compared.
    for (const auto &m : a.missing) names.push_back(m.name.substr(0, 8));
    // The lookup and counted tables are requested although none of their rows refers to parent 4:
    // the request follows the declared references, not the data.
    EXPECT_EQ(names, (std::vector<std::string>{"tkidt001", "tcasc001", "tnull001", "tlook001"}));
    for (const TableDef *t : {&kid, &casc, &nul, &look}) ASSERT_EQ(late.dd(ls, *t).result, 0u);
    // The same view is sent again once the dictionaries are supplied. Row 21, a child of parent 4,
    // must then be gone through the cascade.
    ASSERT_EQ(late.view(0, ls, definition(removal).u8(M_EXEC).u8(M_END)).code, A_SUCCESS);
    EXPECT_EQ(late.read(ls, casc.name, 100, READ_EQ, key_of(21)).result, E_NOT_FOUND);

    // The opposite direction: this driver knows only the child, and moving kid 11 from parent 3 to
    // 1 needs the parent's definition. The parent's other children are not asked for.
    DriverProcess child_only;
    ASSERT_EQ(child_only.attach("db=" + db + ",readwait=300").result, 0u);
    uint32_t cs = child_only.att_session("child").arg;
    ASSERT_EQ(child_only.dd(cs, kid).result, 0u);
    Query moving = change(kid, M_UPDATE, one(cond(OP_EQ, col("kkey"), lng(11))), set_to("amount", lng(1)));
    a = child_only.view(0, cs, definition(moving).u8(M_EXEC).u8(M_END));
    ASSERT_EQ(a.code, A_DD_MISSING) << a.text;
    // Fatal on purpose, because the next line indexes the first entry.
    ASSERT_EQ(a.missing.size(), 1u);
    EXPECT_EQ(a.missing[0].name.substr(0, 8), "tpare001");
}

}  // namespace
}  // namespace msqlite::test
