// Preparing stays linear in the size of a statement: doubling the named parameters, the
// select items or the operands of an AND list at most about doubles the work, counted in
// name comparisons and in allocations rather than in time.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>

#include "failing_allocator.h"
#include "sql/Statement/tests/SQLPrepareTreeFixture.h"
#include "sql/VTNode/SQLVTreeData.h"

namespace {

using PrepareLinearityTest = PrepareTreeTest;

// The text of n elements: head, element 0 .. n-1 joined by separator, tail.
std::string listOf(int n, const char *head, const std::function<std::string(int)> &element, const char *separator,
                   const char *tail) {
    std::string text = head;
    for (int i = 0; i < n; ++i) text += (i ? separator : "") + element(i);
    return text + tail;
}

// What measure counts while text prepares (which must succeed).
std::size_t cost(const std::string &text, const std::function<std::size_t()> &measure) {
    const std::size_t before = measure();
    try {
        SQLPrepareTree(text.c_str(), 0);
    } catch (const SQLException &e) {
        ADD_FAILURE() << e.GetSQLState() << " " << e.GetMessageText()->GetString();
    }
    return measure() - before;
}

TEST_F(PrepareLinearityTest, DoublingAStatementAtMostAboutDoublesItsCost) {
    const auto parameters = [](int n) {
        return listOf(
            n, "SELECT name FROM pxcus010 WHERE cusno IN (", [](int i) { return ":p" + std::to_string(i); }, ", ", ")");
    };
    const auto selectItems = [](int n) {
        return listOf(
            n, "SELECT ", [](int) { return std::string("cusno"); }, ", ", " FROM pxcus010");
    };
    const auto andList = [](int n) {
        return listOf(
            n, "SELECT name FROM pxcus010 WHERE ", [](int i) { return "cusno = " + std::to_string(i); }, " AND ", "");
    };
    struct Case {
        const char *what;
        std::function<std::string(int)> text;
        std::function<std::size_t()> measure;
    } cases[] = {
        {"named parameters, name comparisons", parameters, SQLVTreeData::NameComparisons},
        {"named parameters, bytes", parameters, zamo_test::AllocatedBytes},
        {"select items, bytes", selectItems, zamo_test::AllocatedBytes},
        {"AND operands, allocations", andList, zamo_test::AllocationCount},
    };
    for (const Case &c : cases) {
        const std::size_t single = cost(c.text(2000), c.measure);
        const std::size_t twice = cost(c.text(4000), c.measure);
        EXPECT_LE(twice, single * 9 / 4 + 100) << c.what << ": " << single << " then " << twice;
    }
}

// A name used again finds the parameter it named first.
TEST_F(PrepareLinearityTest, RepeatedNamesShareTheirParameter) {
    SQLPreparedTree tree =
        SQLPrepareTree("SELECT name FROM pxcus010 WHERE cusno = :a AND amount = :b OR cusno = :a", 0);
    ASSERT_EQ(tree.NrParameters(), 2);
    EXPECT_EQ(tree.GetParameter(0)->GetType(), JSQL_REAL);
}

}  // namespace
