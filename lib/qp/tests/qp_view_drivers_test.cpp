// The driver of each table: one entry per driver, company numbers constant, from host
// variables or mapping to several drivers, a company without a driver, and the check on
// re-execution that rebuilds the views only when a driver changed.
#include "dbc/tabledef.h"
#include "qp_views_fixture.h"

namespace {

// Checks which driver each table gets and when build_db_views makes the views anew. It returns 0
// when it built them, 1 when the existing ones still hold and -1 on failure. In the dictionary
// used here pxcus010 is on dbA, while pxord400 is on dbA for company 100, on dbB for 200 and has
// no driver for 300. Tables are looked up in the parsed handle after a build, because their
// driver, flags and company number are filled in there.
class ViewDrivers : public QpViewsTest {
protected:
    static const char *driver_of(const QpcTable *t) {
        // This is asked first, so that the definition is followed only for an entry that stands
        // for a real driver.
        if (is_unknown_driver(t->driver)) return "unknown";
        return t->driver != nullptr ? t->driver->definition->driverArgs->driverArgs : "none";
    }
    static QpcTable *table(SqlId *id, const char *name) {
        // Searches the tables of every query in the statement. The name is the alias where one is
        // given, so pxord400 o is found as "o".
        for (QpcQuery *q = id->top; q != nullptr; q = q->next)
            for (QpcTable *t = q->tables; t != nullptr; t = t->next)
                if (std::strcmp(t->name, name) == 0) return t;
        return nullptr;
    }
};

TEST_F(ViewDrivers, DefinitionsOfOneDriverShareAnEntry) {
    server_spec a = *read_driver_for_table("pxcus010", 100);
    server_spec copy = a;  // another record of the same driver
    server_spec other = *read_driver_for_table("pxord400", 200);
    DriverEntry *entry = add_driver(&a);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(add_driver(&a), entry);
    // Entries are matched by what the definition says and not by its address, so a copy finds the
    // same entry.
    EXPECT_EQ(add_driver(&copy), entry);
    EXPECT_NE(add_driver(&other), entry);
    EXPECT_TRUE(is_unknown_driver(&unknown_driver));
    // The entry links to itself, so a walk along next from it never reaches null.
    EXPECT_EQ(unknown_driver.next, &unknown_driver);
    EXPECT_FALSE(is_unknown_driver(entry));
}

TEST_F(ViewDrivers, CompanyNumbersChooseTheDriver) {
    // A condition on _compnr outweighs the execution's company: with company 100 and _compnr = 200
    // the table goes to dbB and keeps 200. Sets and lists are fixed only if their companies share
    // a driver; 100 and 200 together do not, so the driver is unknown until a row gives the
    // company. A compnr_kept of -1 means the number is not compared.
    const struct {
        const char *what, *text;
        int compnr;
        const char *driver;
        int flags, compnr_kept;
    } cases[] = {
        {"the execution's company", "select ordno from pxord400", 200, "dbB", 0, 200},
        {"a constant company", "select ordno from pxord400 where _compnr = 200", 100, "dbB", QTBL_DRIVER_FIXED, 200},
        {"a set on one driver", "select ordno from pxord400 where _compnr in (100)", 200, "dbA", QTBL_DRIVER_FIXED,
         100},
        {"a set on two drivers", "select ordno from pxord400 where _compnr in (100, 200)", 100, "unknown",
         QTBL_DRIVERS_PER_COMPNR, -1},
        {"a list on two drivers", "select ordno from pxord400 where _compnr = '100,200'", 100, "unknown",
         QTBL_DRIVERS_PER_COMPNR, -1},
        {"a list on one driver", "select ordno from pxord400 where _compnr = '200'", 100, "dbB", QTBL_DRIVER_FIXED,
         200},
        {"a column of another table", "select ordno from pxord400 o, pxcus010 x where o._compnr = x.cusno", 100,
         "unknown", QTBL_COMPNR_BY_EXPR, -1},
        {"one driver for every company", "select name from pxcus010 where _compnr = 300", 300, "dbA",
         QTBL_DRIVER_FIXED | QTBL_DRIVER_ASKED, -1},
    };
    for (const auto &c : cases) {
        SqlId *id = build(c.text, c.compnr);
        ASSERT_NE(id, nullptr) << c.what << ": " << reports();
        // Only the join uses the alias o; the other statements have a single table, which is taken
        // instead.
        QpcTable *t = table(id, "o") != nullptr ? table(id, "o") : id->top->tables;
        EXPECT_STREQ(driver_of(t), c.driver) << c.what;
        // Only these four flags are compared. The asked flag is also expected whenever the table
        // has a company set, so the cases need not list it.
        EXPECT_EQ(t->flags & (QTBL_DRIVER_FIXED | QTBL_DRIVERS_PER_COMPNR | QTBL_COMPNR_BY_EXPR | QTBL_DRIVER_ASKED),
                  c.flags | (t->compnr_set != nullptr ? QTBL_DRIVER_ASKED : 0))
            << c.what;
        if (c.compnr_kept >= 0) {
            EXPECT_EQ(t->compnr, c.compnr_kept) << c.what;
        }
    }
}

TEST_F(ViewDrivers, ACompanyWithoutDriverFailsTheExecution) {
    // Company 300 has a driver for pxcus010 but none for pxord400, and one such table is enough to
    // fail the whole build.
    EXPECT_EQ(build("select x.name from pxcus010 x, pxord400 o where x.cusno = o.cusno", 300), nullptr);
    EXPECT_EQ(result_, -1);
    EXPECT_EQ(reports(), "0:No database specified for 'o' (company 300)");
    EXPECT_EQ(kfx_errno, 505);
}

TEST_F(ViewDrivers, ReExecutionRebuildsOnlyWhenADriverChanged) {
    SqlId *id = build("select x.name, o.ordno from pxcus010 x, pxord400 o where x.cusno = o.cusno", 100);
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(result_, 0);
    EXPECT_EQ(views(id), "[o,x] 0x428 conds=1 out=x.name,o.ordno");
    const DbView *first = id->db_views;
    EXPECT_EQ(build_db_views(id), 1);
    EXPECT_EQ(id->db_views, first);
    // Company 200 moves only o, to dbB. The shared view is split in two, and the join condition
    // goes to the view of x, which takes o.cusno as input from the view of o.
    id->compnr = 200;
    EXPECT_EQ(build_db_views(id), 0);
    EXPECT_EQ(views(id), "[o] 0x409 conds=0 out=o.cusno,o.ordno | [x] 0x468 conds=1 in=o(o.cusno) out=x.name,RowNr");
    EXPECT_EQ(eval(id->top), "0x5 [DBView,DBView,EndQ]");
    EXPECT_EQ(build_db_views(id), 1);
}

TEST_F(ViewDrivers, AHostVariableCompanyIsCheckedOnEveryExecution) {
    SqlId *id = parse("select ordno from pxord400 where _compnr = :c");
    ASSERT_NE(id, nullptr) << reports();
    id->compnr = 100;
    long company = 100;
    ASSERT_EQ(classic_sql_bind_input(id, "c", CLASSIC_BIND_LONG, 4, &company), 0);
    ASSERT_EQ(build_db_views(id), 0);
    EXPECT_STREQ(driver_of(id->top->tables), "dbA");
    // The value can change between executions, so the driver is not marked fixed and is looked up
    // each time. The same company gives 1, and changing it to 200 gives 0 and dbB.
    EXPECT_EQ(id->top->tables->flags & QTBL_DRIVER_FIXED, 0);
    EXPECT_EQ(build_db_views(id), 1);
    company = 200;
    ASSERT_EQ(classic_sql_bind_input(id, "c", CLASSIC_BIND_LONG, 4, &company), 0);
    EXPECT_EQ(build_db_views(id), 0);
    EXPECT_STREQ(driver_of(id->top->tables), "dbB");
    EXPECT_EQ(id->top->tables->compnr, 200);
}

TEST_F(ViewDrivers, ATableWhoseCompaniesSpanDriversGetsAViewOfItsOwn) {
    SqlId *id = build(
        "select x.name, o.ordno from pxcus010 x, pxord400 o where x.cusno = o.cusno and o._compnr in (100, 200)", 100);
    ASSERT_NE(id, nullptr) << reports();
    // With company 100 alone both tables share one view on dbA. A set reaching into dbB leaves the
    // driver of o unknown, so o cannot share a view with x.
    EXPECT_EQ(views(id), "[o] 0x609 conds=1 out=o.cusno,o.ordno | [x] 0x468 conds=1 in=o(o.cusno) out=x.name,RowNr");
    EXPECT_TRUE(is_unknown_driver(table(id, "o")->driver));
}

}  // namespace

namespace {

// A host variable whose companies come to span two drivers moves the table to the driver
// known per row, and the views are built again for it.
TEST_F(ViewDrivers, CompaniesThatComeToSpanDriversRebuildTheViews) {
    SqlId *id = parse("select ordno from pxord400 where _compnr = :c");
    ASSERT_NE(id, nullptr) << reports();
    id->compnr = 100;
    ASSERT_EQ(classic_sql_bind_input(id, "c", CLASSIC_BIND_STRING, 3, "100"), 0);
    ASSERT_EQ(build_db_views(id), 0);
    EXPECT_STREQ(driver_of(id->top->tables), "dbA");
    EXPECT_EQ(id->db_views->flags & DBV_COMPNR_DRIVER, 0);
    // The variable now holds a list, with its length given as 7 characters. Its companies no
    // longer share a driver, so the build returns 0 and the new view carries DBV_COMPNR_DRIVER.
    ASSERT_EQ(classic_sql_bind_input(id, "c", CLASSIC_BIND_STRING, 7, "100,200"), 0);
    EXPECT_EQ(build_db_views(id), 0);
    EXPECT_STREQ(driver_of(id->top->tables), "unknown");
    EXPECT_EQ(id->db_views->flags & DBV_COMPNR_DRIVER, DBV_COMPNR_DRIVER);
}

}  // namespace
