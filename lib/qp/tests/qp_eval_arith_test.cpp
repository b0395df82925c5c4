// Arithmetic, concatenation and indexing of sub-expressions: integer and real results, the
// error texts, nulls, and the folding of constant sub-expressions into a cached value.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "qp_eval_fixture.h"

namespace {

using QpEvalArithTest = QpEvalTest;

TEST_F(QpEvalArithTest, OperatorsGiveTheirValuesAndErrorTexts) {
    struct Case {
        const char *what;
        // A function instead of a finished operand, so each expression is built just before it is
        // evaluated.
        std::function<QpOperand *()> expr;
        // "L" marks an integer and "D" a real with its digits in parentheses; strings are quoted,
        // and "null" and "error" stand for themselves.
        const char *value;
        const char *report;
    };
    const Case cases[] = {
        {"7 + 2", [&] { return sub(OP_ADD, lng(7), lng(2)); }, "L 9", ""},
        {"7 - 9", [&] { return sub(OP_SUB, lng(7), lng(9)); }, "L -2", ""},
        {"7 * 3", [&] { return sub(OP_MUL, lng(7), lng(3)); }, "L 21", ""},
        {"7 / 2 is real", [&] { return sub(OP_DIV, lng(7), lng(2)); }, "D 3.5 (6)", ""},
        {"7 \\ 2", [&] { return sub(OP_REM, lng(7), lng(2)); }, "L 1", ""},
        {"-7 \\ 2 takes the dividend's sign", [&] { return sub(OP_REM, lng(-7), lng(2)); }, "L -1", ""},
        {"7 \\ 0", [&] { return sub(OP_REM, lng(7), lng(0)); }, "error", "Modulo 0 in expression"},
        {"7 / 0", [&] { return sub(OP_DIV, lng(7), lng(0)); }, "error", "Divide by 0 in expression"},
        {"7.5 / 0.0", [&] { return sub(OP_DIV, dbl(7.5, 1), dbl(0, 1)); }, "error", "Divide by 0 in expression"},
        {"MIN \\ -1 is 0", [&] { return sub(OP_REM, lng(INT32_MIN), lng(-1)); }, "L 0", ""},
        {"7.0 \\ -1.0 is 0", [&] { return sub(OP_REM, dbl(7, 2), dbl(-1, 2)); }, "D 0 (2)", ""},
        {"7.9 \\ 2.0 over integers", [&] { return sub(OP_REM, dbl(7.9, 3), dbl(2, 1)); }, "D 1 (1)", ""},
        {"7.0 \\ 0.5: the divisor truncates to 0", [&] { return sub(OP_REM, dbl(7, 1), dbl(0.5, 1)); }, "error",
         "Modulo 0 in expression"},
        {"MAX + 1", [&] { return sub(OP_ADD, lng(INT32_MAX), lng(1)); }, "error", "Integer overflow in expression"},
        {"MIN - 1", [&] { return sub(OP_SUB, lng(INT32_MIN), lng(1)); }, "error", "Integer overflow in expression"},
        {"65536 * 65536", [&] { return sub(OP_MUL, lng(65536), lng(65536)); }, "error",
         "Integer overflow in expression"},
        {"a real takes the smaller diga", [&] { return sub(OP_ADD, dbl(1.25, 2), dbl(1, 4)); }, "D 2.25 (2)", ""},
        {"an integer counts 6 digits", [&] { return sub(OP_MUL, lng(2), dbl(1.5, 8)); }, "D 3 (6)", ""},
        {"null + 1", [&] { return sub(OP_ADD, null_value(), lng(1)); }, "null", ""},
        {"1 / null", [&] { return sub(OP_DIV, lng(1), null_value()); }, "null", ""},
        {"'ab' & 'cd'", [&] { return sub(OP_CONCAT, str("ab"), str("cd")); }, "'abcd'", ""},
        {"'ab' & null", [&] { return sub(OP_CONCAT, str("ab"), null_value()); }, "null", ""},
        {"'ab' & 1", [&] { return sub(OP_CONCAT, str("ab"), lng(1)); }, "error", ""},
        {"(1 + 2) * 3", [&] { return sub(OP_MUL, sub(OP_CALL, sub(OP_ADD, lng(1), lng(2)), nullptr), lng(3)); }, "L 9",
         ""},
        {"RNG is not evaluated", [&] { return sub(OP_RANGE, lng(1), lng(2)); }, "error", ""},
        {"'a' + 1", [&] { return sub(OP_ADD, str("a"), lng(1)); }, "error", "Illegal type 33 for get_dbl_value"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.value, value(c.expr()));
        // Compared in every case, also those without a message, so a report left over from the
        // case before would show up here. Not every error has a text: 'ab' & 1 fails silently.
        EXPECT_EQ(c.report, reports());
    }
}

TEST_F(QpEvalArithTest, AConcatenationLongerThanItsBufferFailsAndOneThatFitsDoesNot) {
    // Half the buffer, rounded up, so that two halves always fill it and leave no room for the
    // closing zero byte. With a buffer of 100 that is 50 + 50 = 100 characters, one too many.
    std::string half((QPC_VALUE_BUFFER + 1) / 2, 'x');
    EXPECT_EQ("error", value(sub(OP_CONCAT, str(half.c_str()), str(half.c_str()))));
    EXPECT_EQ("String too long in expression", reports());
    // The longest second part that still fits. With a buffer of 100 it has 49 characters, the
    // joined string has 99, and the two quotes added by value make 101, the buffer size plus one.
    std::string fits(QPC_VALUE_BUFFER - 1 - half.size(), 'y');
    EXPECT_EQ(QPC_VALUE_BUFFER + 1, value(sub(OP_CONCAT, str(half.c_str()), str(fits.c_str()))).size());
    // The largest column of a view's row fits its value buffer.
    std::string longest(RDS_MAX_ROW, 'z');
    // Compared inside EXPECT_TRUE, so a failure does not print two strings of the full row size.
    EXPECT_TRUE(value(column(DD_STRING, RDS_MAX_ROW, text(longest))) == "'" + longest + "'");
}

TEST_F(QpEvalArithTest, ADeeplyNestedExpressionFailsInsteadOfExhaustingTheStack) {
    // Nests the additions on the left. The innermost operand is a column, so no level is constant
    // and none can be answered from a cached value; the evaluation has to go down the whole chain.
    auto chain = [this](int depth) {
        QpOperand *op = column(DD_INT32, 4, be32(1));
        for (int i = 0; i < depth; ++i) op = sub(OP_ADD, op, lng(1));
        return op;
    };
    // 60 additions of 1 to a column value of 1 give 61. The permitted depth lies somewhere from 60
    // up to below 5000.
    EXPECT_EQ("L 61", value(chain(60)));
    EXPECT_EQ("", reports());
    EXPECT_EQ("error", value(chain(5000)));
    EXPECT_EQ("Expression nested too deeply", reports());
}

TEST_F(QpEvalArithTest, AConstantSubExpressionIsComputedOnceAndAColumnOneEveryTime) {
    QpOperand *constant = sub(OP_CONCAT, str("ab"), str("cd"));
    EXPECT_EQ("'abcd'", value(constant));
    // The first evaluation leaves its result in the sub-expression itself.
    ASSERT_NE(nullptr, constant->val.subexpr->computed);
    // The cached copy answers from now on, even when the operands change.
    constant->val.subexpr->first = str("zz");
    EXPECT_EQ("'abcd'", value(constant));
    QpOperand *real = sub(OP_DIV, lng(1), lng(4));
    EXPECT_EQ("D 0.25 (6)", value(real));
    ASSERT_NE(nullptr, real->val.subexpr->computed);
    // A real is held through a pointer, so the cached operand must have that pointer set, not just
    // its kind.
    EXPECT_NE(real->val.subexpr->computed->val.dbl, nullptr);
    // A failure keeps nothing; a column is never constant.
    QpOperand *failing = sub(OP_DIV, lng(1), lng(0));
    EXPECT_EQ("error", value(failing));
    // With no cached value, a later evaluation computes again and fails again, instead of
    // returning an unfinished result.
    EXPECT_EQ(nullptr, failing->val.subexpr->computed);
    // Takes away the division message before the checks go on.
    reports();
    QpOperand *col = column(DD_INT32, 4, be32(5));
    QpOperand *with_column = sub(OP_ADD, col, lng(1));
    EXPECT_EQ("L 6", value(with_column));
    EXPECT_EQ(nullptr, with_column->val.subexpr->computed);
    // Overwrites the four bytes of the column in the view's row, as the fetch of another row
    // would. The sum becomes 9 + 1 = 10; a cached result would still be 6.
    rds_test::put32(reinterpret_cast<unsigned char *>(col->val.col->table->view->outcols[0].value), 9);
    EXPECT_EQ("L 10", value(with_column));
    // A range is not constant even with two constant bounds, in line with its evaluation, which
    // gives an error. Parentheses, an OP_CALL without a second operand, are constant when their
    // content is.
    EXPECT_EQ(0, is_constant_expr(sub(OP_RANGE, lng(1), lng(2))->val.subexpr));
    EXPECT_EQ(1, is_constant_expr(sub(OP_CALL, sub(OP_ADD, lng(1), lng(2)), nullptr)->val.subexpr));
}

TEST_F(QpEvalArithTest, IndexingTakesElementsAndBytesAndGivesNullOutsideTheValue) {
    rds_test::Bytes vals;
    // Packs the three integers with the high byte first into 12 bytes, which the column below
    // divides into 3 elements of 4.
    for (int v : {10, 20, 30})
        for (unsigned char b : be32(v)) vals.push_back(b);
    auto V = [&] { return column(DD_INT32, 12, vals, 3); };
    // The length covers all elements, so 8 bytes in 2 elements give "abcd" and "wxyz".
    auto T = [&] { return column(DD_STRING, 8, text("abcdwxyz"), 2); };
    auto N = [&] { return column(DD_STRING, 10, text("name1     ")); };
    // The arguments of indexed are the value, the first index, the second index and the size. For
    // a column with several elements the first index picks the element and the second the starting
    // byte: tags(1, 3) is "cd". For a single string the first index is the starting byte, so nm(5;
    // 1) takes the "1" of "name1". Positions count from 1. A size that reaches too far is cut at
    // the end of the element, so tags(1, 4; 9) gives "d" and nothing of "wxyz".
    struct Case {
        const char *what;
        std::function<QpOperand *()> expr;
        const char *value;
    } cases[] = {
        {"vals(1)", [&] { return indexed(V(), lng(1), nullptr, nullptr); }, "L 10"},
        {"vals(3)", [&] { return indexed(V(), lng(3), nullptr, nullptr); }, "L 30"},
        {"vals(4) is null", [&] { return indexed(V(), lng(4), nullptr, nullptr); }, "null"},
        {"vals(0) is null", [&] { return indexed(V(), lng(0), nullptr, nullptr); }, "null"},
        {"vals(1 + 1)", [&] { return indexed(V(), sub(OP_ADD, lng(1), lng(1)), nullptr, nullptr); }, "L 20"},
        {"vals(2.7) truncates", [&] { return indexed(V(), dbl(2.7, 1), nullptr, nullptr); }, "L 20"},
        {"vals(null) is null", [&] { return indexed(V(), null_value(), nullptr, nullptr); }, "null"},
        {"tags(2)", [&] { return indexed(T(), lng(2), nullptr, nullptr); }, "'wxyz'"},
        {"tags(1, 3)", [&] { return indexed(T(), lng(1), lng(3), nullptr); }, "'cd'"},
        {"tags(1, 1; 2)", [&] { return indexed(T(), lng(1), lng(1), lng(2)); }, "'ab'"},
        {"tags(1, 4; 9) is cut", [&] { return indexed(T(), lng(1), lng(4), lng(9)); }, "'d'"},
        {"tags(2, 5) past the end", [&] { return indexed(T(), lng(2), lng(5), nullptr); }, "null"},
        {"tags(1, 0; 2) below 1", [&] { return indexed(T(), lng(1), lng(0), lng(2)); }, "null"},
        {"tags(1, 2; -1) a negative size", [&] { return indexed(T(), lng(1), lng(2), lng(-1)); }, "null"},
        {"tags(1, 2; 0) no bytes", [&] { return indexed(T(), lng(1), lng(2), lng(0)); }, "''"},
        {"tags(3, 1) no such element", [&] { return indexed(T(), lng(3), lng(1), nullptr); }, "null"},
        {"nm(5; 1)", [&] { return indexed(N(), lng(5), nullptr, lng(1)); }, "'1'"},
        {"nm(3)", [&] { return indexed(N(), lng(3), nullptr, nullptr); }, "'me1     '"},
        {"nm(11) past the end", [&] { return indexed(N(), lng(11), nullptr, nullptr); }, "null"},
        {"'hello'(2; 3)", [&] { return indexed(str("hello"), lng(2), nullptr, lng(3)); }, "'ell'"},
        {"nm(null; 1)", [&] { return indexed(N(), lng(1), nullptr, null_value()); }, "null"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.value, value(c.expr()));
    }
    // Positions outside the value and null indexes give null without a message; they are not
    // errors.
    EXPECT_EQ("", reports());
    // An index that is no number is an error and does have a message, unlike one that is out of
    // range.
    EXPECT_EQ("error", value(indexed(N(), str("x"), nullptr, nullptr)));
    EXPECT_EQ("Illegal type 33 for get_long_value", reports());
}

}  // namespace
