// The optimiser's cost of a table and the order of a query's tables: levels of tables free
// of dependencies, joins placed one at a time, the fixed order of the ORDERED hint, and the
// report of tables that wait for each other.
#include <gtest/gtest.h>

#include <string>

#include "al_1/kfx_errno.h"
#include "qp/qp_oper.h"
#include "qp/qpc_optimise.h"
#include "qp_dictionary_fixture.h"

namespace {

class QpTableOrderTest : public QpDictionaryTest {
protected:
    void TearDown() override {
        Qpc_debug = 0;
        QpDictionaryTest::TearDown();
    }
    // Runs the step on the parsed text's handle made current, as the execution does.
    template <typename Step>
    std::string with_handle(const std::string &text, Step step) {
        SqlId *id = parse(text);
        if (id == nullptr) return reports();
        SqlId *previous = Qpc_top;
        Qpc_top = id;
        std::string out = step(id);
        Qpc_top = previous;
        return out;
    }
    static QpcTable *table(SqlId *id, const std::string &name) {
        for (QpcQuery *q = id->top; q != nullptr; q = q->next)
            for (QpcTable *t = q->tables; t != nullptr; t = t->next)
                if (name == t->name) return t;
        return nullptr;
    }
    // The cost of the named table, with the reports of the walk.
    std::string cost(const std::string &text, const std::string &name) {
        return with_handle(text, [&](SqlId *id) {
            QpcTable *t = table(id, name);
            if (t == nullptr) return std::string("no table");
            std::string out = std::to_string(calc_table_cost(id->top, t));
            return reports().empty() ? out : out + " " + reports();
        });
    }
    // "name=level ..." over the tables of every query in matrix order, or the error.
    std::string order(const std::string &text) {
        return with_handle(text, [&](SqlId *id) {
            kfx_errno = 0;
            if (reorder_tables(id->top, id->matrix) < 0) return "error " + std::to_string(kfx_errno) + " " + reports();
            std::string out;
            for (QpcQuery *q = id->top; q != nullptr; q = q->next)
                for (QpcTable *t = q->tables; t != nullptr; t = t->next)
                    out += (out.empty() ? "" : " ") + std::string(t->name) + "=" + std::to_string(t->order);
            return out;
        });
    }
};

TEST_F(QpTableOrderTest, ATableCostsWhatItsBestConditionLets) {
    const std::string two = "select x.name from pxcus010 x, pxord400 o where ";
    struct Case {
        std::string statement;
        const char *table;
        const char *cost;
    } cases[] = {
        {"select name from pxcus010", "pxcus010", "0"},
        {"select name from pxcus010 where cusno = 5", "pxcus010", "3"},
        {"select name from pxcus010 where {code, cusno, name} = {'a', 1, 'b'}", "pxcus010", "4"},
        {"select name from pxcus010 where code = 'ab'", "pxcus010", "5"},
        {"select name from pxcus010 where name = 'ab'", "pxcus010", "6"},
        {"select name from pxcus010 where cusno = 5 and name = 'ab'", "pxcus010", "3"},
        {"select name from pxcus010 where cusno between 1 and 5", "pxcus010", "3"},
        // No key serves a negation, a list, a pattern or arithmetic.
        {"select name from pxcus010 where cusno <> 5", "pxcus010", "6"},
        {"select name from pxcus010 where cusno in (1, 2)", "pxcus010", "6"},
        {"select name from pxcus010 where name like 'a%'", "pxcus010", "6"},
        {"select name from pxcus010 where cusno + 1 = 5", "pxcus010", "6"},
        // Every branch of an OR list must be read: a key helps none of them.
        {"select name from pxcus010 where cusno = 5 or cusno = 6", "pxcus010", "6"},
        {two + "x.cusno = o.cusno or x.cusno = 1", "x", "6"},
        {two + "x.cusno = 1 or x.cusno = o.cusno", "x", "8"},
        // A WHERE list is an AND level: conditions that restrict no table leave it unrestricted.
        {"select name from pxcus010 where :a = 1 or :a = 2", "pxcus010", "8"},
        {two + "o.ordno = 1 or o.ordno = 2", "x", "8"},
        // A join needs the other table first; a condition on the other table alone restricts
        // nothing here.
        {two + "x.cusno = o.cusno", "x", "8"},
        {two + "o.ordno = 1", "x", "8"},
        {two + "x.cusno = o.cusno and x.cusno = 5", "x", "3"},
        // A reference through the key.
        {"select name from pxcus010 where 5 refers to pxcus010.cusno", "pxcus010", "2"},
        // A subquery's columns of an outer table cannot use its keys.
        {"select x.name from pxcus010 x where exists (select * from pxord400 o where x.cusno = 5)", "x", "6"},
        {"select x.name from pxcus010 x where x.cusno in (select o.cusno from pxord400 o where o.ordno = x.cusno)", "x",
         "8"},
        // The table's own company number: by constants it restricts nothing, by a table
        // still to be read it waits, by its own column it is refused.
        {"select name from pxcus010 where _compnr = 1", "pxcus010", "8"},
        {"select name from pxcus010 where _compnr = 1 or _compnr = 2", "pxcus010", "8"},
        {two + "x._compnr = o.ordno", "x", "8"},
        {"select name from pxcus010 where _compnr = cusno", "pxcus010",
         "-1 0:Illegal usage of companynr specification"},
    };
    for (const Case &c : cases) EXPECT_EQ(c.cost, cost(c.statement, c.table)) << c.statement;
}

TEST_F(QpTableOrderTest, AReferenceTableOperandCostsTwo) {
    EXPECT_EQ("2", with_handle("select name from pxcus010 where cusno = 5", [](SqlId *id) {
                  auto *e = static_cast<QpExpr *>(id->top->where->child);
                  e->first->kind = QPC_REF_TABLE;
                  e->first->val.table = id->top->tables;
                  return std::to_string(calc_table_cost(id->top, id->top->tables));
              }));
}

TEST_F(QpTableOrderTest, TheSearchModeOfAColumnIsFoundOnceAndTraced) {
    Qpc_debug = QP_TRACE_ERRORS;
    testing::internal::CaptureStderr();
    std::string out = with_handle("select name from pxcus010 where code = 'ab' and code <> 'b'",
                                  [](SqlId *id) { return std::to_string(calc_table_cost(id->top, id->top->tables)); });
    std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ("5", out);
    const std::string line = "Srch mode for pxcus010.code: index 2 mode 3 eq 1\n";
    ASSERT_NE(std::string::npos, trace.find(line)) << trace;
    EXPECT_EQ(std::string::npos, trace.find(line, trace.find(line) + 1)) << trace;
}

TEST_F(QpTableOrderTest, WhatTheCostWalkDoesNotHandleIsTracedAndCountsAsNothing) {
    struct Case {
        int oper, kind;
        const char *trace;
    } cases[] = {
        {OP_DBVIEW, QPC_COL, "Illegal combination "},
        {OP_EQ, QPC_HAVING, "Illegal combination "},
        {OP_EQ, 99, "Unexpected type 99 in do_on_operand in Client, fmode 1 \n"},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStderr();
        std::string out = with_handle("select name from pxcus010 where cusno = 5", [&](SqlId *id) {
            auto *e = static_cast<QpExpr *>(id->top->where->child);
            e->oper = static_cast<int16_t>(c.oper);
            e->first->kind = static_cast<int16_t>(c.kind);
            return std::to_string(calc_table_cost(id->top, id->top->tables));
        });
        std::string trace = testing::internal::GetCapturedStderr();
        EXPECT_EQ("8", out) << c.trace;
        EXPECT_NE(std::string::npos, trace.find(c.trace)) << trace;
    }
}

TEST_F(QpTableOrderTest, TablesGetLevelsByTheirDependenciesAndCosts) {
    const std::string two = "select x.name from pxcus010 x, pxord400 o";
    struct Case {
        std::string statement;
        const char *order;
    } cases[] = {
        // Without dependencies every table is free at once.
        {two, "o=1 x=1"},
        {two + " where x.cusno = 1", "o=1 x=1"},
        // A join: the cheaper side goes first, alone; of equal costs the first in matrix
        // order, unless a later table carries the whole ORDER BY.
        {two + " where x.cusno = o.cusno and x.cusno = 5", "o=2 x=1"},
        {two + " where x.cusno = o.cusno", "o=1 x=2"},
        {two + " where x.cusno = o.cusno order by x.name", "o=2 x=1"},
        {"select x.name, o.ordno from pxcus010 x, pxord400 o where x.cusno = o.cusno order by x.name, o.ordno",
         "o=1 x=2"},
        // A comparison of two columns of one table: it waits until no table is free.
        {two + " where x.cusno = x.cusno", "o=1 x=2"},
        // The ORDERED hint keeps the order in which the tables were named.
        {two + " where x.cusno = 5 hint ordered", "o=2 x=1"},
        {"select x.name from pxord400 o, pxcus010 x where x.cusno = 5 hint ordered", "x=2 o=1"},
        // A correlated subquery waits for the outer table; an outer table compared with a
        // subquery waits for the subquery's tables.
        {"select x.name from pxcus010 x where exists (select * from pxord400 p where p.cusno = x.cusno)", "x=1 p=2"},
        {"select x.name from pxcus010 x where x.cusno in (select p.cusno from pxord400 p)", "x=2 p=1"},
        // A reference: the referring table waits for the referred one.
        {"select ordno from pxord400 where cusno refers to pxcus010", "pxcus010=1 pxord400=2"},
        // The company number of one table given by a column of another.
        {two + " where x._compnr = o.ordno", "o=1 x=2"},
        {two + " where x._compnr = x.cusno", "error 301 0:Illegal usage of companynr specification"},
    };
    for (const Case &c : cases) EXPECT_EQ(c.order, order(c.statement)) << c.statement;
}

TEST_F(QpTableOrderTest, OrderingAgainGivesTheSameLevelsOrTheSameReport) {
    struct Case {
        const char *statement;
        const char *order;
    } cases[] = {
        {"select x.name from pxcus010 x, pxord400 o where x.cusno = o.cusno", "o=1 x=2"},
        // A failed ordering that placed a table already: the same report again.
        {"select a.name from pxcus010 a, pxord400 b, pxord400 c where b._compnr = c.ordno and b.cusno refers to a "
         "and a referred by b.cusno",
         "error 301 0:Unsupported cross dependency detected in query:;0:Table b depends on table a (Refers to);0:Table "
         "a depends on table b (Refers to)"},
    };
    for (const Case &c : cases) {
        std::string twice = with_handle(c.statement, [&](SqlId *id) {
            std::string out;
            for (int round = 0; round < 2; ++round) {
                kfx_errno = 0;
                qp_test::reported().clear();
                if (reorder_tables(id->top, id->matrix) < 0) {
                    out += "error " + std::to_string(kfx_errno) + " " + reports() + "|";
                    continue;
                }
                std::string levels;
                for (QpcTable *t = id->top->tables; t != nullptr; t = t->next)
                    levels += (levels.empty() ? "" : " ") + std::string(t->name) + "=" + std::to_string(t->order);
                out += levels + "|";
            }
            return out;
        });
        std::string once = std::string(c.order) + "|";
        EXPECT_EQ(once + once, twice) << c.statement;
    }
}

TEST_F(QpTableOrderTest, ASingleTableKeepsOrderOneWithoutAMatrix) {
    EXPECT_EQ("pxcus010=1", order("select name from pxcus010 where cusno = 5"));
}

TEST_F(QpTableOrderTest, TablesThatReferToEachOtherAreReportedAsACycle) {
    EXPECT_EQ(
        "error 301 0:Unsupported cross dependency detected in query:;"
        "0:Table pxcus010 depends on table pxord400 (Refers to);0:Table pxord400 depends on table pxcus010 (Refers to)",
        order("select ordno from pxord400 where pxord400.cusno refers to pxcus010 and pxcus010 referred by "
              "pxord400.cusno"));
}

TEST_F(QpTableOrderTest, TheCycleReportNamesCorrelationNamesOfAnyLength) {
    const std::string a(300, 'a'), b(200, 'b');
    EXPECT_EQ("error 301 0:Unsupported cross dependency detected in query:;0:Table " + b + " depends on table " + a +
                  " (Compnr);0:Table " + a + " depends on table " + b + " (Compnr)",
              order("select " + a + ".name from pxcus010 " + a + ", pxord400 " + b + " where " + a + "._compnr = " + b +
                    ".ordno and " + b + "._compnr = " + a + ".cusno"));
}

TEST_F(QpTableOrderTest, TheMatrixIsTracedBeforeAndAfterOrdering) {
    Qpc_debug = QP_TRACE_DEPENDENCIES;
    testing::internal::CaptureStderr();
    EXPECT_EQ("o=1 x=2", order("select x.name from pxcus010 x, pxord400 o where x.cusno = o.cusno"));
    std::string trace = testing::internal::GetCapturedStderr();
    for (const char *line :
         {"Initial Matrix\nTable      Nr Id Cst Dep |  0 |  1 |\n---------- -- -- --- --- +----+----+\n",
          "Dependencies for table 'o'.\n", "Table 'x' depends on 'o' val 2\n", "After Calculating Dependencies\n",
          "New Matrix after handling Table: o\n", "After Ordering Tables\n"})
        EXPECT_NE(std::string::npos, trace.find(line)) << line << "\n" << trace;

    testing::internal::CaptureStderr();
    EXPECT_EQ("o=2 x=1", order("select x.name from pxcus010 x, pxord400 o where x.cusno = o.cusno order by x.name"));
    trace = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, trace.find("Order by defined on table x; handle this table first\n")) << trace;
}

}  // namespace
