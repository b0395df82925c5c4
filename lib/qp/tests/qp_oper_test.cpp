// The operator table: names and clause flags, the LIKE pairs, nameless codes, and codes
// that were never defined.
#include <gtest/gtest.h>

#include <cstring>

#include "qp/qp_oper.h"

namespace {

// Checks the process-wide operator table, which is indexed by operator code and read through
// oper_name, oper_flags and the two clause tests. SetUpTestSuite fills the table once if nobody
// has done so. The tests then cover named, nameless and undefined codes, and the last one fills
// the table again on purpose.
class QpOperTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // A filled entry carries its own code, so 0 means not yet defined. Without this check a
        // second definition would trace a duplicate.
        if (qp_oper[OP_EQ].code == 0) qp_define_oper();
    }
};

TEST_F(QpOperTest, NamesAndClauseFlags) {
    struct Case {
        int code;
        const char *name;
        int where;
        int having;
    };
    // OP_LIKE and OP_ALIKE share the name "LIKE", so a name does not lead back to a single code.
    const Case cases[] = {
        {OP_EQ, "=", 1, 1},
        {OP_REF_LE, "#<=", 1, 1},
        {OP_LIKE, "LIKE", 1, 1},
        {OP_ALIKE, "LIKE", 1, 1},
        {OP_NOT_ALIKE, "NOT LIKE", 1, 1},
        {OP_NOT_INRANGE, "NOT_INRANGE", 1, 1},
        {OP_EXISTS, "EXISTS", 1, 0},
        {OP_DBVIEW, "DBView", 0, 0},
        {QP_NULL_VALUE, "QpNullValue", 1, 0},
        {QPC_COL, "QpcCol", 1, 0},
        {QPC_HAVING, "QpcHaving", 0, 1},
        {QPC_HOSTVAR, "QpcHostvar", 1, 1},
        {OP_REM, "\\", 0, 0},
        {OP_INDEX, "(,,)", 0, 0},
        {DBV_HINTS, "DBV_HINTS", 0, 0},
        {DBV_RCV_ERROR, "DBV_RCV_ERROR", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_NE(nullptr, oper_name(c.code));
        EXPECT_STREQ(c.name, oper_name(c.code));
        EXPECT_EQ(c.where, qp_where_oper(c.code));
        EXPECT_EQ(c.having, qp_having_oper(c.code));
    }
}

TEST_F(QpOperTest, NamelessCodesKeepTheirFlags) {
    // A null name does not mean an undefined code: 60 has flags and no name, so callers that print
    // names must expect null.
    EXPECT_EQ(nullptr, oper_name(60));
    EXPECT_EQ(10, oper_flags(60));
    EXPECT_EQ(1, qp_having_oper(62));
}

TEST_F(QpOperTest, EveryDefinedEntryCarriesItsCode) {
    int defined = 0;
    for (int code = 0; code < QP_OPER_CODES; ++code)
        if (qp_oper[code].code != 0) {
            EXPECT_EQ(code, qp_oper[code].code);
            ++defined;
        }
    // Adding or removing an operator changes this count, which has to be adjusted along with the
    // table.
    EXPECT_EQ(121, defined);
}

TEST_F(QpOperTest, UndefinedCodeIsTracedAndAnswersTheEmptyEntry) {
    testing::internal::CaptureStderr();
    // An undefined code is traced and does not abort: 19 gives a null name and 300 gives flag 0.
    EXPECT_EQ(nullptr, oper_name(19));
    EXPECT_EQ(0, qp_where_oper(300));
    std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, trace.find("Illegal condition at "));
}

TEST_F(QpOperTest, DefiningTwiceTracesDuplicates) {
    testing::internal::CaptureStderr();
    qp_define_oper();
    std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, trace.find("Duplicate entry 1\n"));
    // The table remains usable after the duplicates.
    EXPECT_STREQ("=", oper_name(OP_EQ));
}

}  // namespace
