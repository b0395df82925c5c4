// Type rules of classic operands: folding, compatibility, host variables taking a type,
// combined lists, enumeration constants, arithmetic and indexing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qp/qp_oper.h"
#include "qp/qp_trace.h"
#include "qp/qp_types.h"
#include "qpd/dd_records.h"

namespace {

// Builds operands by hand, without parsing a statement, and runs the type functions on them:
// folding, pairwise checking, arithmetic and indexing. SetUp points the global Qpc_top at a handle
// with its own memory id and routes reports through collect into one static list. The functions
// return a type or a yes/no result and may also change the operand they are given, so the tests
// look at the result, the reports and the operand afterwards. The list outlives a test and grows
// with each report, so it has to be cleared before a check that expects exactly one message.
std::vector<std::string> &errors() {
    static std::vector<std::string> all;
    return all;
}
// The first argument is dropped, so the tests compare message texts only.
void collect(int, const char *text) { errors().push_back(text); }

class QpTypesTest : public testing::Test {
protected:
    void SetUp() override {
        handle_.mal_id = mal_reserve_id(0, 4096, nullptr, "qp types test");
        // A failure here leaves SetUp before Qpc_top is set, and the test body is then skipped,
        // but TearDown still runs.
        ASSERT_NE(0, handle_.mal_id);
        Qpc_top = &handle_;
        errors().clear();
        qpc_set_error_callback(collect);
        set_column(number_, "t.number", DD_INT32, 0);
        set_column(name_, "t.name", DD_STRING, 0);
        set_column(names_, "t.names", DD_STRING, DDC_ARRAY);
        set_column(amounts_, "t.amounts", DD_DOUBLE, DDC_ARRAY);
        set_column(colour_, "t.colour", DD_ENUM, 0);
        colour_.domain = &colours_;
        strcpy(colours_.name, "colours");
        strcpy(sizes_.name, "sizes");
    }
    void TearDown() override {
        // The callback and Qpc_top are global and would outlive the fixture. Both are reset before
        // the memory id is freed, so neither refers to a handle that is gone.
        qpc_set_error_callback(nullptr);
        Qpc_top = nullptr;
        mal_free_id(handle_.mal_id);
    }
    static void set_column(_dd_column &c, const char *name, int type, int flags) {
        strcpy(c.name, name);
        c.type = static_cast<uint8_t>(type);
        c.flags = static_cast<uint16_t>(flags);
    }
    // The operand keeps a pointer to the column and no copy, so the column must live as long as
    // the operand is used.
    QpOperand *column(_dd_column &c) {
        auto *use = qpc_new<QpcCol>();
        use->column = &c;
        auto *op = qpc_new<QpOperand>();
        op->kind = QPC_COL;
        op->val.col = use;
        return op;
    }
    // Sets the kind alone. It serves for plain constants, whose type follows from the kind, and as
    // the base of the other builders, which then fill in the matching member of val.
    QpOperand *constant(int kind) {
        auto *op = qpc_new<QpOperand>();
        op->kind = static_cast<int16_t>(kind);
        return op;
    }
    QpOperand *hostvar() {
        auto *v = qpc_new<QpcHostvar>();
        v->type = QPT_UNKNOWN;
        auto *op = constant(QPC_HOSTVAR);
        op->val.hostvar = v;
        return op;
    }
    QpOperand *enum_constant(dd_domain &domain, int value) {
        auto *e = qpc_new<QpEnumRec>();
        e->domain = &domain;
        e->value = value;
        auto *op = constant(QP_ENUM);
        op->val.enm = e;
        return op;
    }
    QpOperandList *list(std::vector<QpOperand *> ops) {
        QpOperandList *head = nullptr;
        // Each element is put in front of the list, so walking backwards keeps the caller's order:
        // for {a, b}, b goes in first and a ends up as the head. An empty vector gives a null
        // list.
        for (auto it = ops.rbegin(); it != ops.rend(); ++it) {
            auto *e = qpc_new<QpOperandList>();
            e->operand = *it;
            e->next = head;
            head = e;
        }
        return head;
    }
    QpOperand *braced(std::vector<QpOperand *> ops) {
        auto *op = constant(QPC_COMBINED);
        op->val.list = list(std::move(ops));
        return op;
    }
    QpOperand *combined_column(std::vector<QpOperand *> children) {
        auto *pair = qpc_new<QpcCombColRec>();
        pair->children = list(std::move(children));
        auto *op = constant(QPC_COMB_COL);
        op->val.comb_col = pair;
        return op;
    }
    int indexing(QpOperand *base, bool second, bool size) {
        // Parts that are not asked for stay null through the zero initialisation, and that is how
        // chk_indexing sees how many subscripts there are and whether a length is given. The
        // result is the type after indexing, or 0 when it is refused.
        QpcSubexprRec ix = {};
        ix.oper = OP_INDEX;
        ix.first = base;
        ix.second = constant(QP_LONG);
        if (second) ix.second_index = constant(QP_LONG);
        if (size) ix.size = constant(QP_LONG);
        return chk_indexing(&ix);
    }
    std::string only_error() const {
        // With no report or several, the count is returned in place of a text, so a comparison
        // with a message fails and shows how many there were.
        return errors().size() == 1 ? errors()[0] : "(" + std::to_string(errors().size()) + " errors)";
    }

    SqlId handle_ = {};
    _dd_column number_ = {}, name_ = {}, names_ = {}, amounts_ = {}, colour_ = {};
    dd_domain colours_ = {}, sizes_ = {};
};

TEST_F(QpTypesTest, FoldedTypesOfOperandKinds) {
    EXPECT_EQ(QPT_UNKNOWN, get_qp_type(nullptr));
    EXPECT_EQ(QPT_STRING, get_qp_type(constant(QP_STRING)));
    EXPECT_EQ(QPT_NUMBER, get_qp_type(constant(QP_DOUBLE)));
    EXPECT_EQ(QPT_NUMBER, get_qp_type(constant(QPC_COMPNR_TBL)));
    // A set has no folded type, and neither has a null operand or an untyped host variable. That
    // is unknown, which differs from the error type.
    EXPECT_EQ(QPT_UNKNOWN, get_qp_type(constant(QP_SET)));
    EXPECT_EQ(QPT_NUMBER, get_qp_type(column(number_)));
    EXPECT_EQ(QPT_STRING, get_qp_type(column(name_)));
    EXPECT_EQ(QPT_COMBINED, get_qp_type(braced({})));
    EXPECT_EQ(QPT_UNKNOWN, get_qp_type(hostvar()));
    EXPECT_STREQ("[STRING]", qp_type_name(QPT_STRING));
    EXPECT_STREQ("??", qp_type_name(QPT_ERROR));
}

TEST_F(QpTypesTest, DictionaryTypesMapToTypesAndKinds) {
    struct Case {
        int dd;
        int type;
        int kind;
    };
    // Types are finer than kinds: DD_STRING gives type 9, DD_BLOB and DD_MBSTRING give 8, yet the
    // kind is QP_STRING for all three.
    const Case cases[] = {{DD_BYTE, 6, QP_LONG},     {DD_SET, 6, QP_LONG},    {DD_FLOAT, 7, QP_DOUBLE},
                          {DD_STRING, 9, QP_STRING}, {DD_BLOB, 8, QP_STRING}, {DD_MBSTRING, 8, QP_STRING}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dd);
        EXPECT_EQ(c.type, kfxtype_to_type(c.dd));
        EXPECT_EQ(c.kind, kfxtype_to_qpctype(c.dd));
    }
    // Types without a mapping are traced to stderr, which is captured to check the texts. The last
    // text is compared only up to "at ", because a position follows it.
    testing::internal::CaptureStderr();
    EXPECT_EQ(QPT_COMBINED, kfxtype_to_type(DD_COMBINED));
    EXPECT_EQ(0, kfxtype_to_qpctype(DD_COMBINED));
    EXPECT_EQ(QPT_ERROR, kfxtype_to_type(DD_RAW));
    std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, trace.find("Undefined type 13 in kfxtype_to_qpctype\n"));
    EXPECT_NE(std::string::npos, trace.find("Illegal condition at "));
}

TEST_F(QpTypesTest, DifferentKnownTypesAreReportedOnlyWhenAsked) {
    // With 0 as third argument the mismatch still gives 0 but nothing is reported, so a caller can
    // probe quietly.
    EXPECT_EQ(0, qpc_type_check(column(number_), constant(QP_STRING), 0));
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(0, qpc_type_check(column(number_), constant(QP_STRING), 1));
    EXPECT_EQ("Type incompatibility: [NUMBER] and [STRING]", only_error());
    EXPECT_EQ(1, qpc_type_check(column(number_), constant(QP_DOUBLE), 1));
}

TEST_F(QpTypesTest, HostVariableTakesTheTypeItIsFirstComparedWith) {
    QpOperand *v = hostvar();
    EXPECT_EQ(1, qpc_type_check(column(name_), v, 1));
    // The check writes the column's type into the host variable. The next check therefore sees a
    // string against a number and fails, although the variable itself was never bound.
    EXPECT_EQ(QPT_STRING, v->val.hostvar->type);
    EXPECT_EQ(0, qpc_type_check(v, constant(QP_LONG), 1));
    EXPECT_EQ("Type incompatibility: [STRING] and [NUMBER]", only_error());
}

TEST_F(QpTypesTest, EarlierTypeErrorIsNotReportedAgain) {
    _dd_column raw = {};
    set_column(raw, "t.raw", DD_RAW, 0);
    testing::internal::CaptureStderr();
    // The raw column already folds to an error with its own trace, so the check fails without
    // adding a second message.
    EXPECT_EQ(0, qpc_type_check(column(raw), constant(QP_LONG), 1));
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(errors().empty());
}

TEST_F(QpTypesTest, BracedListsPairWithCombinedColumnsFromTheFront) {
    // The pairs are long with number and string with name. The third element has no partner and is
    // not held against the list.
    QpOperand *three = braced({constant(QP_LONG), constant(QP_STRING), constant(QP_STRING)});
    EXPECT_EQ(1, qpc_type_check(three, combined_column({column(number_), column(name_)}), 1));
    EXPECT_TRUE(errors().empty());
    QpOperand *swapped = braced({constant(QP_STRING), constant(QP_LONG)});
    EXPECT_EQ(0, qpc_type_check(swapped, combined_column({column(number_), column(name_)}), 1));
    // Both pairs differ here, string with number and long with name, but only the first one is
    // reported.
    EXPECT_EQ("Type incompatibility: [STRING] and [NUMBER]", only_error());
}

TEST_F(QpTypesTest, CombinedAgainstPlainIsAMismatch) {
    EXPECT_EQ(0, qpc_type_check(constant(QP_LONG), combined_column({column(number_)}), 1));
    // A list of one element is still combined and is not unwrapped to match a plain column.
    EXPECT_EQ(0, qpc_type_check(braced({constant(QP_LONG)}), column(number_), 1));
    ASSERT_EQ(2u, errors().size());
    EXPECT_EQ("Type mismatch: combined and non-combined", errors()[0]);
    EXPECT_EQ(1, qpc_type_check(braced({}), braced({}), 1));
}

TEST_F(QpTypesTest, EnumConstantBecomesItsValueUnlessDomainsDiffer) {
    QpOperand *red = enum_constant(colours_, 3);
    EXPECT_EQ(1, qpc_type_check(column(colour_), red, 1));
    // The operand is rewritten in place: its kind becomes QP_LONG and val.lng holds 3. Code that
    // keeps such an operand must look at the kind again after a check.
    EXPECT_EQ(QP_LONG, red->kind);
    EXPECT_EQ(3, red->val.lng);
    QpOperand *large = enum_constant(sizes_, 2);
    // Different domains are reported, yet the check returns 1 and the constant stays an
    // enumeration. The result alone does not show the conflict.
    EXPECT_EQ(1, qpc_type_check(column(colour_), large, 1));
    EXPECT_EQ(QP_ENUM, large->kind);
    EXPECT_EQ("Incompatible domains sizes and colours (column t.colour)\n", only_error());
    // The number column has no domain to conflict with, so the constant is converted.
    QpOperand *alone = enum_constant(sizes_, 5);
    EXPECT_EQ(1, qpc_type_check(alone, column(number_), 1));
    EXPECT_EQ(QP_LONG, alone->kind);
}

TEST_F(QpTypesTest, SubExpressionOperandsAreCheckedAgainstTheOtherSide) {
    QpOperand *sum = make_sub_expr(column(number_), hostvar(), OP_ADD);
    ASSERT_NE(nullptr, sum);
    EXPECT_EQ(QPT_NUMBER, get_qp_type(sum));
    EXPECT_EQ(0, qpc_type_check(sum, constant(QP_STRING), 1));
    EXPECT_EQ("Type incompatibility: [NUMBER] and [STRING]", only_error());
}

TEST_F(QpTypesTest, ArithmeticTypeRules) {
    struct Case {
        int first;
        int second;
        int oper;
        int type;
        const char *error;
    };
    // Operands must first agree with each other, then suit the operator. String minus long fails
    // on the first rule; string divided by string agrees but fails on the second, as does
    // concatenating two longs. A set is of unknown type, so its concatenation stays unknown
    // without a report.
    const Case cases[] = {
        {QP_LONG, QP_DOUBLE, OP_MUL, QPT_NUMBER, nullptr},
        {QP_STRING, QP_STRING, OP_CONCAT, QPT_STRING, nullptr},
        {QP_SET, QP_STRING, OP_CONCAT, QPT_UNKNOWN, nullptr},
        {QP_STRING, QP_LONG, OP_SUB, QPT_ERROR, "Type incompatibility: [STRING] and [NUMBER]"},
        {QP_STRING, QP_STRING, OP_DIV, QPT_ERROR,
         "Type incompatibility for numeric operation (type 2 expected [NUMBER])"},
        {QP_LONG, QP_LONG, OP_CONCAT, QPT_ERROR,
         "Type incompatibility for string operation (type 3 expected [STRING])"},
        {QP_STRING, QP_STRING, OP_RANGE, QPT_STRING, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.oper);
        errors().clear();
        QpOperand *op = make_sub_expr(constant(c.first), constant(c.second), c.oper);
        // An operand comes back even when the types are wrong; the failure is in the
        // subexpression's type, so callers have to look there and not for null.
        ASSERT_NE(nullptr, op);
        EXPECT_EQ(c.type, op->val.subexpr->type);
        EXPECT_EQ(c.error ? std::string(c.error) : std::string(), errors().empty() ? "" : errors()[0]);
    }
}

TEST_F(QpTypesTest, IndexingRules) {
    struct Case {
        _dd_column *base;
        bool second;
        bool size;
        int type;
        const char *error;
    };
    // One subscript on a plain string is allowed, but two need an array. A length needs a string:
    // number_ with a length is refused for the substring, though it is no array either.
    const Case cases[] = {
        {&name_, false, false, QPT_STRING, nullptr},
        {&name_, false, true, QPT_STRING, nullptr},
        {&names_, true, true, QPT_STRING, nullptr},
        {&name_, true, false, 0, "Subscript for non-array column (t.name) not allowed"},
        {&amounts_, false, false, QPT_NUMBER, nullptr},
        {&number_, false, true, 0, "Substring for non-string column (t.number) not allowed"},
        {&number_, false, false, 0, "Subscript for non-array column (t.number) not allowed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.base->name);
        errors().clear();
        EXPECT_EQ(c.type, indexing(column(*c.base), c.second, c.size));
        EXPECT_EQ(c.error ? std::string(c.error) : std::string(), errors().empty() ? "" : errors()[0]);
    }
    // The last case left a report behind. After clearing, the single error expected at the end
    // also shows that the string constant and the host variable were accepted silently.
    errors().clear();
    EXPECT_EQ(QPT_STRING, indexing(constant(QP_STRING), true, true));
    // The comparison inside turns the expected QPT_UNKNOWN into QPT_NUMBER, so this checks that
    // indexing an untyped host variable leaves the type unknown.
    EXPECT_EQ(QPT_NUMBER, indexing(hostvar(), false, false) == QPT_UNKNOWN ? QPT_NUMBER : 0);
    EXPECT_EQ(0, indexing(constant(QP_LONG), false, true));
    // An operand that is not a column has no name to show, and a dash takes its place.
    EXPECT_EQ("Substring for non-string column (-) not allowed", only_error());
}

}  // namespace
