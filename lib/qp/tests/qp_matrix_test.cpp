// The dependency matrix: tables numbered over the handle's queries, dependencies recorded
// before it exists replayed into it, a cell keeping the strongest.
#include <gtest/gtest.h>

#include "qp/qpc_matrix.h"
#include "qp_dictionary_fixture.h"

namespace {

using QpMatrixTest = QpDictionaryTest;

// With one table there is nothing to depend on, so the matrix stays null and code using it has to
// allow for that. The order is 1 here, while numbering with a matrix starts at 0.
TEST_F(QpMatrixTest, ASingleTableGetsOrderOneAndNoMatrix) {
    SqlId *id = parse("select name from pxcus010");
    ASSERT_NE(nullptr, id) << reports();
    EXPECT_EQ(nullptr, id->matrix);
    EXPECT_EQ(1, id->top->tables->order);
}

TEST_F(QpMatrixTest, TablesOfEveryQueryAreNumberedInChainOrder) {
    SqlId *id = parse(
        "select x.name from pxcus010 x, pxord400 o where exists (select * from pxord400 p where p.cusno = x.cusno)");
    ASSERT_NE(nullptr, id) << reports();
    ASSERT_NE(nullptr, id->matrix);
    ASSERT_EQ(3, id->matrix->n);
    // The number runs on across queries: the outer two tables take 0 and 1, the one in the
    // subquery takes 2. Entries are indexed by that same number.
    int16_t expected = 0;
    for (QpcQuery *q = id->top; q != nullptr; q = q->next)
        for (QpcTable *t = q->tables; t != nullptr; t = t->next) {
            EXPECT_EQ(expected, t->order) << t->name;
            EXPECT_EQ(t, id->matrix->entries[expected].table);
            ++expected;
        }
    for (int cell = 0; cell < 9; ++cell) EXPECT_EQ(0, id->matrix->cells[cell]);
}

TEST_F(QpMatrixTest, PendingDependenciesAreReplayedAndCellsKeepTheStrongest) {
    SqlId *id = parse("select x.name from pxcus010 x, pxord400 o");
    ASSERT_NE(nullptr, id) << reports();
    QpcTable *second = id->top->tables, *first = second->next;
    // As the parser records them, before the matrix exists.
    SqlId *previous = Qpc_top;
    // Without a matrix set_dependency has no argument that names the handle, so it records the
    // dependency in the handle that Qpc_top points at.
    Qpc_top = id;
    TableMatrix *matrix = id->matrix;
    id->matrix = nullptr;
    // The calls alternate and end with DEP_JOIN, so finding DEP_REFERENCE afterwards proves that
    // the strongest is kept and not the latest.
    for (int i = 0; i < 12; ++i) ASSERT_EQ(0, set_dependency(nullptr, first, second, i % 2 ? DEP_JOIN : DEP_REFERENCE));
    ASSERT_EQ(0, set_dependency(nullptr, second, first, DEP_SUBQUERY));
    EXPECT_EQ(13, id->npending);
    ASSERT_EQ(0, make_table_matrix(id));
    Qpc_top = previous;
    ASSERT_NE(nullptr, id->matrix);
    EXPECT_NE(matrix, id->matrix);
    const int n = id->matrix->n;
    // The row is the first table passed and the column the second. With n = 2 and the orders 1 and
    // 0 this is cell 1 * 2 + 0 = 2, and the opposite direction is cell 1.
    EXPECT_EQ(DEP_REFERENCE, id->matrix->cells[first->order * n + second->order]);
    EXPECT_EQ(DEP_SUBQUERY, id->matrix->cells[second->order * n + first->order]);
    // Once it exists a dependency goes into it, and a weaker one changes nothing.
    ASSERT_EQ(0, set_dependency(id->matrix, first, second, DEP_JOIN));
    EXPECT_EQ(DEP_REFERENCE, id->matrix->cells[first->order * n + second->order]);
    ASSERT_EQ(0, set_dependency(id->matrix, first, second, DEP_COMPNR));
    EXPECT_EQ(DEP_COMPNR, id->matrix->cells[first->order * n + second->order]);
    // Still the 12 + 1 from before: neither the replay nor a dependency entered directly changes
    // the count.
    EXPECT_EQ(13, id->npending);
}

}  // namespace
