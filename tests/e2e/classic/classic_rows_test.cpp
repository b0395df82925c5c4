// Row cases of classic statements on one msqlite driver and on two, each compared with what
// SQLite answers for the same SQL on the drivers' own files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "classic/classic_sample.h"

namespace {

using zamo_test::classic_caller;

// A statement and its SQL over the stored tables (customers c0 cusno, c9 visits; orders c0 ordno,
// c1 cusno, c2 qty; lines c0 linno, c1 ordno, c2 qty); every table name is unique over the
// files, so the same SQL serves one file and two.
struct RowCase {
    const char *statement;
    const char *sql;
};

// The sample's customers, orders and lines in a driver file, compared with SQLite there.
class RowsSample : public zamo_test::ClassicSample {
protected:
    // The rows are the starting state of each case, not audited changes.
    void SetUp() override {
        ClassicSample::SetUp();
        std::filesystem::remove(root_ + "/lib/audit_cols");
    }

    // Customers 1-4, orders 10-15 of customers 1, 3 and 4, lines 1-8 of orders 10-13 and 15;
    // another company's customers and orders are numbered from `shift` on.
    void rows(int company = 1, long shift = 0) {
        insert("pxcus010",
               {{{"cusno", 1 + shift}, {"visits", 2}},
                {{"cusno", 2 + shift}, {"visits", 0}},
                {{"cusno", 3 + shift}, {"visits", 3}},
                {{"cusno", 4 + shift}, {"visits", 5}}},
               company);
        insert("pxord400",
               {{{"ordno", 10 + shift}, {"cusno", 1 + shift}, {"qty", 5}},
                {{"ordno", 11 + shift}, {"cusno", 1 + shift}, {"qty", 7}},
                {{"ordno", 12 + shift}, {"cusno", 3 + shift}, {"qty", 1}},
                {{"ordno", 13 + shift}, {"cusno", 3 + shift}, {"qty", 2}},
                {{"ordno", 14 + shift}, {"cusno", 3 + shift}, {"qty", 2}},
                {{"ordno", 15 + shift}, {"cusno", 4 + shift}, {"qty", 9}}},
               company);
        if (shift != 0) return;
        insert("pylin500",
               {{{"linno", 1}, {"ordno", 10}, {"qty", 10}},
                {{"linno", 2}, {"ordno", 10}, {"qty", 20}},
                {{"linno", 3}, {"ordno", 11}, {"qty", 30}},
                {{"linno", 4}, {"ordno", 12}, {"qty", 40}},
                {{"linno", 5}, {"ordno", 13}, {"qty", 50}},
                {{"linno", 6}, {"ordno", 13}, {"qty", 60}},
                {{"linno", 7}, {"ordno", 13}, {"qty", 70}},
                {{"linno", 8}, {"ordno", 15}, {"qty", 80}}},
               company);
    }

    // Executes for the company and compares every row with SQLite's on file a (and b).
    void expect_rows(QPCStatement *handle, const std::string &sql, const std::string &second, int company = 1) {
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(sql_exec(handle, company), 0) << kfx_errno << classic_caller.errors << log();
        const std::string sqlite = sqlite_rows("a", sql, second);
        EXPECT_EQ(fetch_all(handle), sqlite + (sqlite.empty() ? "end 111" : "end 110")) << classic_caller.errors;
    }
};

// Where the customers live: on the orders' driver, or on a driver of their own.
enum class Layout { one_driver, two_drivers };

class ClassicRows : public RowsSample, public testing::WithParamInterface<Layout> {
protected:
    void start_layout() {
        if (GetParam() == Layout::one_driver) {
            start(db("a"));
        } else {
            start_tables("pxcus010:*:" + db("a") + "\n*:*:" + db("b"));
        }
    }
    std::string second() const { return GetParam() == Layout::one_driver ? "" : "b"; }

    void expect_rows(const RowCase &c) {
        SCOPED_TRACE(c.statement);
        RowsSample::expect_rows(parse(c.statement), c.sql, second());
    }
};

INSTANTIATE_TEST_SUITE_P(Layouts, ClassicRows, testing::Values(Layout::one_driver, Layout::two_drivers),
                         [](const testing::TestParamInfo<Layout> &info) {
                             return info.param == Layout::one_driver ? "OneDriver" : "TwoDrivers";
                         });

const RowCase joins[] = {
    {"select c.cusno, c.visits, o.ordno from pxcus010 c, pxord400 o where c.cusno = o.cusno order by o.ordno",
     "SELECT c.c0, c.c9, o.c0 FROM d_pxcus010_001 c, d_pxord400_001 o WHERE c.c0 = o.c1 ORDER BY o.c0"},
    {"select o.ordno, c.visits from pxord400 o, pxcus010 c where o.cusno = c.cusno and c.visits > 2 "
     "order by c.visits desc, o.ordno",
     "SELECT o.c0, c.c9 FROM d_pxord400_001 o, d_pxcus010_001 c WHERE o.c1 = c.c0 AND c.c9 > 2 "
     "ORDER BY c.c9 DESC, o.c0"},
    {"select c.cusno, o.ordno, l.linno from pxcus010 c, pxord400 o, pylin500 l "
     "where c.cusno = o.cusno and o.ordno = l.ordno and l.qty >= 30 order by l.linno desc",
     "SELECT c.c0, o.c0, l.c0 FROM d_pxcus010_001 c, d_pxord400_001 o, d_pylin500_001 l "
     "WHERE c.c0 = o.c1 AND o.c0 = l.c1 AND l.c2 >= 30 ORDER BY l.c0 DESC"},
    {"select o.ordno, l.linno, l.qty from pxord400 o, pylin500 l where o.ordno = l.ordno order by o.ordno, l.linno",
     "SELECT o.c0, l.c0, l.c2 FROM d_pxord400_001 o, d_pylin500_001 l WHERE o.c0 = l.c1 ORDER BY 1, 2"},
};

TEST_P(ClassicRows, JoinsGiveSQLitesRows) {
    start_layout();
    rows();
    for (const RowCase &c : joins) expect_rows(c);
}

// The classic AVG over integers is an integer average.
const RowCase groups[] = {
    {"select c.cusno, count(*) :n, avg(o.qty) from pxcus010 c, pxord400 o where c.cusno = o.cusno "
     "group by c.cusno having count(*) > 1 order by c.cusno",
     "SELECT c.c0, COUNT(*), SUM(o.c2) / COUNT(*) FROM d_pxcus010_001 c, d_pxord400_001 o WHERE c.c0 = o.c1 "
     "GROUP BY c.c0 HAVING COUNT(*) > 1 ORDER BY c.c0"},
    {"select c.visits, sum(o.qty), min(o.ordno), max(o.ordno) from pxcus010 c, pxord400 o "
     "where c.cusno = o.cusno group by c.visits having avg(o.qty) < 8 order by c.visits desc",
     "SELECT c.c9, SUM(o.c2), MIN(o.c0), MAX(o.c0) FROM d_pxcus010_001 c, d_pxord400_001 o "
     "WHERE c.c0 = o.c1 GROUP BY c.c9 HAVING SUM(o.c2) / COUNT(*) < 8 ORDER BY c.c9 DESC"},
    {"select o.cusno, avg(l.qty), count(*) :n from pxord400 o, pylin500 l where o.ordno = l.ordno "
     "group by o.cusno order by o.cusno",
     "SELECT o.c1, SUM(l.c2) / COUNT(*), COUNT(*) FROM d_pxord400_001 o, d_pylin500_001 l WHERE o.c0 = l.c1 "
     "GROUP BY o.c1 ORDER BY o.c1"},
    // The average of no rows is null, which reaches the caller as zero.
    {"select count(*) :n, avg(visits) from pxcus010 where visits > 100",
     "SELECT COUNT(*), IFNULL(SUM(c9) / COUNT(*), 0) FROM d_pxcus010_001 WHERE c9 > 100"},
};

TEST_P(ClassicRows, ClientSortAndGroupGiveSQLitesRows) {
    start_layout();
    rows();
    for (const RowCase &c : groups) expect_rows(c);
}

const RowCase subqueries[] = {
    {"select ordno from pxord400 where cusno in (select cusno from pxcus010 where visits > 2) order by ordno",
     "SELECT c0 FROM d_pxord400_001 WHERE c1 IN (SELECT c0 FROM d_pxcus010_001 WHERE c9 > 2) ORDER BY c0"},
    // The visits arrive unsorted (2, 0, 3, 5): the client's set must be searchable all the same.
    {"select ordno from pxord400 where qty in (select visits from pxcus010) order by ordno",
     "SELECT c0 FROM d_pxord400_001 WHERE c2 IN (SELECT c9 FROM d_pxcus010_001) ORDER BY c0"},
    {"select ordno from pxord400 where qty not in (select visits from pxcus010) order by ordno",
     "SELECT c0 FROM d_pxord400_001 WHERE c2 NOT IN (SELECT c9 FROM d_pxcus010_001) ORDER BY c0"},
    {"select cusno from pxcus010 where cusno not in (select cusno from pxord400) order by cusno",
     "SELECT c0 FROM d_pxcus010_001 WHERE c0 NOT IN (SELECT c1 FROM d_pxord400_001) ORDER BY c0"},
    {"select c.cusno from pxcus010 c where exists (select * from pxord400 o where o.cusno = c.cusno and o.qty > 5) "
     "order by c.cusno",
     "SELECT c.c0 FROM d_pxcus010_001 c WHERE EXISTS (SELECT * FROM d_pxord400_001 o WHERE o.c1 = c.c0 AND o.c2 > 5) "
     "ORDER BY c.c0"},
    {"select c.cusno from pxcus010 c where not exists (select * from pxord400 o where o.cusno = c.cusno) "
     "order by c.cusno",
     "SELECT c.c0 FROM d_pxcus010_001 c WHERE NOT EXISTS (SELECT * FROM d_pxord400_001 o WHERE o.c1 = c.c0) "
     "ORDER BY c.c0"},
    {"select c.cusno from pxcus010 c where c.visits = (select count(*) from pxord400 o where o.cusno = c.cusno) "
     "order by c.cusno",
     "SELECT c.c0 FROM d_pxcus010_001 c WHERE c.c9 = (SELECT COUNT(*) FROM d_pxord400_001 o WHERE o.c1 = c.c0) "
     "ORDER BY c.c0"},
    {"select ordno from pxord400 where qty = (select visits from pxcus010 where cusno = 4) order by ordno",
     "SELECT c0 FROM d_pxord400_001 WHERE c2 = (SELECT c9 FROM d_pxcus010_001 WHERE c0 = 4) ORDER BY c0"},
    {"select ordno from pxord400 where qty = (select visits from pxcus010 where cusno = 9) order by ordno",
     "SELECT c0 FROM d_pxord400_001 WHERE c2 = (SELECT c9 FROM d_pxcus010_001 WHERE c0 = 9) ORDER BY c0"},
    {"select ordno from pxord400 where qty < (select max(visits) from pxcus010) order by ordno",
     "SELECT c0 FROM d_pxord400_001 WHERE c2 < (SELECT MAX(c9) FROM d_pxcus010_001) ORDER BY c0"},
};

TEST_P(ClassicRows, SubqueriesOnAnotherDriverGiveSQLitesRows) {
    start_layout();
    rows();
    for (const RowCase &c : subqueries) expect_rows(c);
}

TEST_P(ClassicRows, AScalarSubqueryOfTwoRowsFailsTheFetch) {
    start_layout();
    rows();
    QPCStatement *handle =
        parse("select ordno from pxord400 where qty = (select visits from pxcus010 where cusno < 3)");
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(sql_exec(handle, 1), 0) << kfx_errno << classic_caller.errors << log();
    EXPECT_EQ(sql_fetch(handle), -1);
    EXPECT_EQ(kfx_errno, 301);
    // The client's own evaluation reports the error; the driver's text becomes the handle's.
    int error = 0;
    char *text = nullptr;
    ASSERT_EQ(sql_get_error(handle, &error, &text), 0);
    EXPECT_EQ(error, 301);
    const std::string said = classic_caller.errors + (text != nullptr ? text : "");
    EXPECT_NE(said.find("Subquery should return just 1 result"), std::string::npos) << said;
}

// Every execution reads the host variables again; the rows follow their new values.
TEST_P(ClassicRows, ChangedHostVariablesGiveSQLitesRows) {
    start_layout();
    rows();
    const RowCase cases[] = {
        {"select c.cusno, o.ordno from pxcus010 c, pxord400 o where c.cusno = o.cusno and o.qty > :q order by o.ordno",
         "SELECT c.c0, o.c0 FROM d_pxcus010_001 c, d_pxord400_001 o WHERE c.c0 = o.c1 AND o.c2 > ?1 ORDER BY o.c0"},
        {"select cusno from pxcus010 where cusno in (select cusno from pxord400 where qty > :q) order by cusno",
         "SELECT c0 FROM d_pxcus010_001 WHERE c0 IN (SELECT c1 FROM d_pxord400_001 WHERE c2 > ?1) ORDER BY c0"},
    };
    for (const RowCase &c : cases) {
        SCOPED_TRACE(c.statement);
        QPCStatement *handle = parse(c.statement);
        ASSERT_NE(handle, nullptr);
        for (long q : {1L, 6L, 99L, 0L}) {
            classic_caller.host = q;
            std::string sql = c.sql;
            for (size_t at = sql.find("?1"); at != std::string::npos; at = sql.find("?1"))
                sql.replace(at, 2, std::to_string(q));
            SCOPED_TRACE(q);
            RowsSample::expect_rows(handle, sql, second());
        }
    }
}

TEST_P(ClassicRows, AsSetWithTwoRowsGivesTheFirstTwo) {
    start_layout();
    rows();
    const RowCase cases[] = {
        {"select linno from pylin500 order by linno desc as set with 2 rows",
         "SELECT c0 FROM d_pylin500_001 ORDER BY c0 DESC LIMIT 2"},
        {"select c.cusno, o.ordno from pxcus010 c, pxord400 o where c.cusno = o.cusno order by o.ordno desc "
         "as set with 2 rows",
         "SELECT c.c0, o.c0 FROM d_pxcus010_001 c, d_pxord400_001 o WHERE c.c0 = o.c1 ORDER BY o.c0 DESC LIMIT 2"},
    };
    for (const RowCase &c : cases) expect_rows(c);
}

// Companies 1 and 3 on drivers of their own; company 2 of the px tables lives in company 1.
class ClassicCompanies : public RowsSample {
protected:
    void SetUp() override {
        RowsSample::SetUp();
        // The drivers map company 2 themselves once the client has sent them the map.
        start_tables("*:1:" + db("a", ",compmap=yes") + "\n*:3:" + db("b", ",compmap=yes"));
        rows(1);
        rows(3, 100);
    }
};

TEST_F(ClassicCompanies, CompaniesOnTwoDriversGiveSQLitesRows) {
    const RowCase cases[] = {
        {"select cusno, visits, _compnr from pxcus010 where _compnr in (1, 3) order by cusno",
         "SELECT * FROM (SELECT c0, c9, 1 FROM d_pxcus010_001 UNION ALL SELECT c0, c9, 3 FROM d_pxcus010_003) "
         "ORDER BY 1"},
        // Company 2 reads company 1's rows under its own number.
        {"select cusno, _compnr from pxcus010 where _compnr in (2, 3) and visits > 0 order by cusno desc",
         "SELECT * FROM (SELECT c0, 2 FROM d_pxcus010_001 WHERE c9 > 0 UNION ALL "
         "SELECT c0, 3 FROM d_pxcus010_003 WHERE c9 > 0) ORDER BY 1 DESC"},
        // Customers of company 3 with the orders of company 1 numbered 100 below.
        {"select c.cusno, o.ordno, c.visits from pxcus010 c, pxord400 o where c._compnr = 3 and o._compnr = 1 "
         "and c.cusno = o.cusno + 100 and o.qty > 1 order by o.ordno desc",
         "SELECT c.c0, o.c0, c.c9 FROM d_pxcus010_003 c, d_pxord400_001 o WHERE c.c0 = o.c1 + 100 AND o.c2 > 1 "
         "ORDER BY o.c0 DESC"},
        {"select cusno, count(*) :n from pxord400 where _compnr in (1, 3) group by cusno order by cusno",
         "SELECT c1, COUNT(*) FROM (SELECT c1 FROM d_pxord400_001 UNION ALL SELECT c1 FROM d_pxord400_003) "
         "GROUP BY c1 ORDER BY c1"},
    };
    for (const RowCase &c : cases) {
        SCOPED_TRACE(c.statement);
        expect_rows(parse(c.statement), c.sql, "b");
    }
}

// A host variable and the execution's company move the query from one driver to the other.
TEST_F(ClassicCompanies, ChangedCompaniesMoveTheQueryBetweenDrivers) {
    QPCStatement *variable = parse("select cusno, _compnr from pxcus010 where _compnr = :c order by cusno");
    QPCStatement *execution = parse("select ordno, qty from pxord400 where qty > 1 order by ordno");
    for (long company : {1L, 3L, 2L, 3L}) {
        SCOPED_TRACE(company);
        const std::string table = company == 3 ? "d_pxcus010_003" : "d_pxcus010_001";
        classic_caller.host = company;
        expect_rows(variable, "SELECT c0, " + std::to_string(company) + " FROM " + table + " ORDER BY c0", "b");
        const std::string orders = company == 3 ? "d_pxord400_003" : "d_pxord400_001";
        expect_rows(execution, "SELECT c0, c2 FROM " + orders + " WHERE c2 > 1 ORDER BY c0", "b",
                    static_cast<int>(company));
    }
}

}  // namespace
