// The one database view of an UPDATE or DELETE: every table of the statement, its SET list,
// its WHERE conditions and host variables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qp/qpc_update_execution.h"
#include "qp/qpc_views.h"
#include "qp_dictionary_fixture.h"

namespace {

// Parses a statement, makes its single view with make_update_view and compares the view with the
// parsed handle. The comparisons are by pointer: the view refers to the query's own tables,
// conditions and host variables. view() keeps the handle in id_ for that, and leaves id_ null when
// parsing fails, so a test must assert the view before using it.
class QpUpdateViewTest : public QpDictionaryTest {
protected:
    DbView *view(const std::string &statement) {
        SqlId *id = parse(statement);
        EXPECT_NE(nullptr, id) << reports();
        if (id == nullptr) return nullptr;
        id_ = id;
        return make_update_view(id);
    }
    template <typename T>
    static std::vector<T *> elements(T **array) {
        std::vector<T *> out;
        // The arrays end with a null pointer. A null array also reads as empty.
        for (; array != nullptr && *array != nullptr; ++array) out.push_back(*array);
        return out;
    }
    SqlId *id_ = nullptr;
};

TEST_F(QpUpdateViewTest, AnUpdateViewCarriesTheSetListConditionsAndHostVariables) {
    DbView *v = view("update pxcus010 set name = :n where cusno = :c and code = 'a'");
    ASSERT_NE(nullptr, v);
    EXPECT_EQ(DBV_UPDATE, v->flags);
    EXPECT_EQ(id_->top, v->query);
    EXPECT_EQ(id_->top->set, v->update);
    EXPECT_EQ(std::vector<QpcTable *>{id_->top->tables}, elements(v->tables));
    // The two sides of the "and" are separate nodes linked by next, and each becomes a condition
    // of its own.
    std::vector<QpExprNode *> where = {id_->top->where, id_->top->where->next};
    EXPECT_EQ(where, elements(v->conditions));
    std::vector<QpcHostvar *> vars = {id_->hostvars, id_->hostvars->next};
    EXPECT_EQ(vars, elements(v->hostvars));
    EXPECT_EQ(DBV_READY, v->result_state);
    EXPECT_EQ(DBV_SENT_NOTHING, v->send_state);
    EXPECT_EQ(v, id_->db_views);
}

TEST_F(QpUpdateViewTest, ADeleteViewHoldsTheTablesOfEveryQueryInQueryOrder) {
    // Deleting from pxcus010 or pxord400 is refused at parse because of their references, so a
    // table without any is added.
    dump("dpxlog900", dd_test::column("pxlog900.nr", "pxnum") + "I\n" + dd_test::a("I", "1") + dd_test::a("A", "1") +
                          dd_test::a("K  F", "pxlog900.nr"));
    DbView *v = view("delete from pxlog900 where nr in (select cusno from pxcus010)");
    ASSERT_NE(nullptr, v);
    EXPECT_EQ(DBV_DELETE, v->flags);
    EXPECT_EQ(nullptr, v->update);
    EXPECT_EQ(nullptr, v->hostvars);
    std::vector<std::string> names;
    for (QpcTable *t : elements(v->tables)) names.push_back(t->name);
    EXPECT_EQ((std::vector<std::string>{"pxlog900", "pxcus010"}), names);
    EXPECT_EQ(1u, elements(v->conditions).size());
}

}  // namespace
