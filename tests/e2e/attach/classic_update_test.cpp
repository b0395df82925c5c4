// Classic UPDATE and DELETE run as one view on msqlite: the rows afterwards are those SQLite
// leaves after the equivalent statement on the same rows, also when the statement runs again
// with a new caller value; SET values that do not fit their column are refused before.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "al_1/kfx_errno.h"
#include "classic_session.h"
#include "qp/classic_sql.h"

namespace {

using zamo_test::g_errors;
using zamo_test::g_q;

// Items of a table without references: a 2-byte quantity (0-9999) and a 1-byte grade.
const char *kItems =
    "F\n:N    pxitm080.itmno\n:DO   pxcusno\nF\n:N    pxitm080.qty\n:DO   pxqty\n"
    "F\n:N    pxitm080.grade\n:DO   pxgrade\nI\n:I    1\n:A    1\n:DU   0\n:K  F pxitm080.itmno\n";

class ClassicUpdate : public zamo_test::ClassicSession {
protected:
    void SetUp() override {
        ClassicSession::SetUp();
        std::filesystem::create_directories(root_ + "/dd/dpxitm");
        std::ofstream(root_ + "/dd/dpxitm/dpxitm080") << kItems;
    }
    // Items 1-5 with quantities 10-50 and grades 1-3.
    void items() {
        start();
        insert("pxitm080", {"itmno", "qty", "grade"}, {{1, 10, 1}, {2, 20, 2}, {3, 30, 3}, {4, 40, 1}, {5, 50, 2}});
    }
    // The statement executed with the caller value q, and the same in SQLite with q in its place.
    void run(SqlId *id, long q, const std::string &sql) {
        g_q = q;
        ASSERT_EQ(classic_sql_exec(id, 1), 0) << sql << " " << kfx_errno << g_errors << log();
        std::string equivalent = sql;
        equivalent.replace(equivalent.find(":q"), 2, std::to_string(q));
        mirror_.exec(equivalent);
    }
    // The table's rows as the classic processor reads them, and as SQLite has them.
    void expect_same_rows() {
        SqlId *id = parse("select itmno, qty, grade from pxitm080 order by itmno");
        ASSERT_NE(id, nullptr);
        ASSERT_EQ(classic_sql_exec(id, 1), 0) << kfx_errno << g_errors << log();
        EXPECT_EQ(fetch_all(id), mirror_.rows("SELECT itmno, qty, grade FROM pxitm080 ORDER BY itmno", "pxitm080"));
        EXPECT_EQ(classic_sql_close(id), 0);
    }
};

TEST_F(ClassicUpdate, UpdatesAndDeletesLeaveTheRowsSqliteLeaves) {
    items();
    struct Case {
        const char *statement;
        const char *sql;  // the same in SQLite
        long first, again;
    } cases[] = {
        {"update pxitm080 set qty = :q, grade = 3 where qty < 35 and itmno > 1",
         "UPDATE pxitm080 SET qty = :q, grade = 3 WHERE qty < 35 AND itmno > 1", 25, 60},
        {"update pxitm080 set grade = :q where grade = 3 or itmno = 1",
         "UPDATE pxitm080 SET grade = :q WHERE grade = 3 OR itmno = 1", 7, 3},
        {"delete from pxitm080 where qty > :q and grade <> 7", "DELETE FROM pxitm080 WHERE qty > :q AND grade <> 7", 45,
         35},
        {"delete from pxitm080 where qty = :q and itmno > 2 or itmno = 1",
         "DELETE FROM pxitm080 WHERE qty = :q AND itmno > 2 OR itmno = 1", 10, 60},
    };
    for (const Case &c : cases) {
        SqlId *id = parse(c.statement);
        ASSERT_NE(id, nullptr);
        run(id, c.first, c.sql);
        expect_same_rows();
        // Again with a new value: the same view, the new value.
        run(id, c.again, c.sql);
        expect_same_rows();
        EXPECT_EQ(classic_sql_close(id), 0);
    }
    // The changes are the transaction's: committed, they stay.
    ASSERT_EQ(kfx_exec_db(KFX_COMMIT_TRANS, t_), 0) << kfx_errno << g_errors << log();
    expect_same_rows();
}

TEST_F(ClassicUpdate, SetValuesThatDoNotFitTheirColumnAreRefusedWith205) {
    // The dictionary's checks are the user's.
    std::ofstream(root_ + "/lib/user/u/uadmin", std::ios::app) << "domaincheck: 1\n";
    items();
    struct Case {
        const char *statement;
        long q;
        const char *error;
    } cases[] = {
        {"update pxitm080 set grade = 128 where itmno = 1", 0, "Value too large for column pxitm080.grade"},
        {"update pxitm080 set grade = -1 where itmno = 1", 0, "Value too small for column pxitm080.grade"},
        {"update pxitm080 set qty = :q where itmno = 1", 40000, "Value too large for column pxitm080.qty"},
        {"update pxitm080 set qty = :q where itmno = 1", -40000, "Value too small for column pxitm080.qty"},
        {"update pxitm080 set qty = :q where itmno = 1", 10000, "Value not in range"},
    };
    for (const Case &c : cases) {
        SqlId *id = parse(c.statement);
        ASSERT_NE(id, nullptr);
        g_errors.clear();
        g_q = c.q;
        EXPECT_EQ(classic_sql_exec(id, 1), -1) << c.statement << " " << c.q;
        EXPECT_EQ(kfx_errno, 205) << c.statement << " " << c.q;
        EXPECT_NE(g_errors.find(c.error), std::string::npos) << c.statement << " " << c.q << ": " << g_errors;
        EXPECT_EQ(classic_sql_close(id), 0);
    }
    expect_same_rows();  // nothing reached the driver
    // A refused value does not stay with the statement: run again with one that fits.
    SqlId *id = parse("update pxitm080 set qty = :q where itmno = 1");
    ASSERT_NE(id, nullptr);
    g_q = 10000;
    EXPECT_EQ(classic_sql_exec(id, 1), -1);
    run(id, 9999, "UPDATE pxitm080 SET qty = :q WHERE itmno = 1");
    expect_same_rows();
    EXPECT_EQ(classic_sql_close(id), 0);
}

}  // namespace
