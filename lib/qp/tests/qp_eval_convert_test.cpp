// Column values as operands, view functions of aggregates, averages of group rows, rounding
// comparisons of reals and company-number lists and sets.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "qp_eval_fixture.h"

namespace {

using QpEvalConvertTest = QpEvalTest;

// Each case gives raw column bytes and a wanted kind, where 0 leaves the choice to the column
// type. Integers may become reals and reals may become integers, but a number does not become a
// string, nor a string a number.
TEST_F(QpEvalConvertTest, ColumnValuesBecomeOperandsOfTheKindsTheirTypesAllow) {
    // The bits are copied with memcpy, which avoids reading a float through an integer pointer,
    // and are then laid out big-endian as in a row.
    auto float_bytes = [](float f) {
        uint32_t u;
        memcpy(&u, &f, 4);
        return be32(static_cast<int32_t>(u));
    };
    auto double_bytes = [](double d) {
        uint64_t u;
        memcpy(&u, &d, 8);
        rds_test::Bytes b(8);
        // The highest byte goes first: for i = 0 the shift is 56 and for i = 7 it is 0. The double
        // 0.25 therefore starts with the bytes 3f d0.
        for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(u >> (56 - 8 * i));
        return b;
    };
    struct Case {
        const char *what;
        int dd_type;
        int length;
        rds_test::Bytes bytes;
        int kind;
        // For reals the text shows the digits in parentheses; in these rows they equal the column
        // length, 2, 4 or 8.
        const char *value;
    } cases[] = {
        {"byte", DD_BYTE, 1, {200}, 0, "L 200"},
        {"enum byte", DD_ENUM, 1, {3}, QP_LONG, "L 3"},
        {"byte as real", DD_BYTE, 1, {3}, QP_DOUBLE, "error"},
        {"short", DD_INT16, 2, {0x80, 0x00}, 0, "L -32768"},
        {"short as real", DD_INT16, 2, {0x00, 0x05}, QP_DOUBLE, "D 5 (2)"},
        {"long", DD_INT32, 4, be32(-5), 0, "L -5"},
        {"date", DD_DATE, 4, be32(730000), 0, "L 730000"},
        {"set type 12", DD_SET, 4, be32(6), 0, "L 6"},
        {"long as string", DD_INT32, 4, be32(1), QP_STRING, "error"},
        {"float", DD_FLOAT, 4, float_bytes(1.5f), 0, "D 1.5 (4)"},
        {"float as long truncates", DD_FLOAT, 4, float_bytes(-2.75f), QP_LONG, "L -2"},
        {"NaN as long", DD_DOUBLE, 8, double_bytes(NAN), QP_LONG, "L 2147483647"},
        {"huge as long", DD_DOUBLE, 8, double_bytes(1e300), QP_LONG, "L 2147483647"},
        {"double", DD_DOUBLE, 8, double_bytes(0.25), 0, "D 0.25 (8)"},
        {"string", DD_STRING, 3, text("abc"), 0, "'abc'"},
        {"string with its terminator", DD_STRING, 4, {'a', 'b', 0, 'z'}, 0, "'ab'"},
        {"empty string", DD_STRING, 0, {}, 0, "error"},
        {"string as long", DD_STRING, 3, text("abc"), QP_LONG, "error"},
        {"combined", DD_COMBINED, 4, be32(1), 0, "error"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The converted value may live in this buffer, so it has to exist until the text has been
        // made from it.
        QpcValueBuffer buffer;
        QpOperand result{};
        // A refused conversion leaves this text in place, so failures are compared in the same way
        // as values.
        std::string got = "error";
        if (dbccol_to_operand(c.bytes.data(), c.dd_type, c.length, &buffer, c.kind, &result) == 0) {
            // Print through the fixture's text of a constant operand.
            got = value(&result);
        }
        EXPECT_EQ(c.value, got);
    }
    // Drops the messages of the refused conversions above, since the last check of this test
    // expects exactly one message.
    reports();
    // Without a buffer the value lives under the handle.
    QpOperand result{};
    // The source bytes are a temporary that is gone after this statement, so the string read on
    // the next line has to be a copy.
    ASSERT_EQ(0, dbccol_to_operand(text("xy").data(), DD_STRING, 2, nullptr, 0, &result));
    EXPECT_STREQ("xy", result.val.str);
    ASSERT_EQ(0, dbccol_to_operand(be32(4).data(), DD_INT32, 4, nullptr, QP_DOUBLE, &result));
    EXPECT_EQ(4.0, result.val.dbl->value);
    EXPECT_EQ(-1, dbccol_to_operand(be32(4).data(), DD_INT32, 4, nullptr, QP_STRING, &result));
    EXPECT_EQ("Converting dbs type 3 to qp type 33 not allowed\n", reports());
}

// Count, minimum, maximum and exists do not depend on the column type, while sums and averages
// split into an integer and a real form.
TEST_F(QpEvalConvertTest, AggregatesMapToTheirViewFunctions) {
    auto col = [this](int dd_type) {
        auto *c = make<QpcCol>();
        c->column = make<_dd_column>();
        c->column->type = static_cast<uint8_t>(dd_type);
        return c;
    };
    EXPECT_EQ(DBV_COUNT, map_qpc_to_dbv_func(QSEL_COUNT, nullptr));
    EXPECT_EQ(DBV_MIN, map_qpc_to_dbv_func(QSEL_MIN, col(DD_STRING)));
    EXPECT_EQ(DBV_MAX, map_qpc_to_dbv_func(QSEL_MAX, col(DD_INT32)));
    EXPECT_EQ(DBV_EXISTS, map_qpc_to_dbv_func(QSEL_EXISTS_ITEM, nullptr));
    EXPECT_EQ(DBV_NONE, map_qpc_to_dbv_func(0, col(DD_INT32)));
    // Dates, enumerations and sets are stored as integers too, so they share the integer forms.
    for (int type : {DD_BYTE, DD_INT16, DD_INT32, DD_DATE, DD_UTC, DD_LONG_U, DD_LONG_V, DD_ENUM, DD_SET}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(DBV_SUM_L, map_qpc_to_dbv_func(QSEL_SUM, col(type)));
        EXPECT_EQ(DBV_AVG_L, map_qpc_to_dbv_func(QSEL_AVG, col(type)));
    }
    EXPECT_EQ(DBV_SUM_D, map_qpc_to_dbv_func(QSEL_SUM, col(DD_FLOAT)));
    EXPECT_EQ(DBV_AVG_D, map_qpc_to_dbv_func(QSEL_AVG, col(DD_DOUBLE)));
    testing::internal::CaptureStderr();
    // The constants are converted to int because a braced list in a loop needs one element type
    // and 0 is already an int.
    for (int type : {0, int{DD_STRING}, int{DD_COMBINED}, int{DD_MBSTRING}, int{DD_BLOB}})
        EXPECT_EQ(DBV_NONE, map_qpc_to_dbv_func(QSEL_SUM, col(type))) << type;
    // Without a column there is no type to choose by, so an average maps to DBV_NONE, while a
    // count needs no column at all.
    EXPECT_EQ(DBV_NONE, map_qpc_to_dbv_func(QSEL_AVG, nullptr));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("Illegal condition at"));
}

// The averages replace the sums within the row itself, each in its column's own type, so integer
// columns lose their fraction.
TEST_F(QpEvalConvertTest, AveragesDivideTheSumsOfAGroupRowByItsCount) {
    std::vector<RdsCol> cols = {rds_test::col(RDS_LNG, 4, 0),  rds_test::col(RDS_CHR, 1, 4),
                                rds_test::col(RDS_SHT, 2, 5),  rds_test::col(RDS_LNG, 4, 7),
                                rds_test::col(RDS_FLT, 4, 11), rds_test::col(RDS_DBL, 8, 15),
                                rds_test::col(RDS_STR, 2, 23)};
    // The columns are packed without gaps, 4+1+2+4+4+8+2 = 25 bytes, so most of them are not
    // aligned and the row is filled by bytes or through helpers.
    RDS *set = rds_open(25, 25, 7, cols.data(), id_, RDS_FIXED, &handle_.rds_list);
    ASSERT_NE(nullptr, set);
    unsigned char row[25] = {};
    rds_test::put32(row, 4);
    row[4] = 10;
    row[5] = 0xff;
    row[6] = 0xf6;  // -10
    rds_test::put32(row + 7, -7);
    double_to_rdscol(set, 4, row, 5.0);
    double_to_rdscol(set, 5, row, 1.0);
    // The list holds column numbers counted from 1 and ends with 0. Column 1 is the count, and 2
    // to 6 are the sums to divide.
    const int16_t avg[] = {2, 3, 4, 5, 6, 0};
    ASSERT_EQ(0, count_avg(set, avg, 1, row));
    EXPECT_EQ(2, row[4]);
    // The sum -10 divided by 4 is -2.5, stored as -2. The reader counts columns from 0, so index 2
    // is column number 3 of the list.
    EXPECT_EQ(-2, long_from_rdscol(set, 2, row));
    EXPECT_EQ(-1, long_from_rdscol(set, 3, row));  // truncated toward zero
    EXPECT_EQ(1.25, double_from_rdscol(set, 4, row));
    EXPECT_EQ(0.25, double_from_rdscol(set, 5, row));
    const int16_t none[] = {0};
    EXPECT_EQ(0, count_avg(set, none, 1, row));
    // Column 7 is a string, which cannot be averaged, so the call fails and names the type on
    // stderr.
    const int16_t strings[] = {7, 0};
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, count_avg(set, strings, 1, row));
    EXPECT_EQ("Illegal type 6 for AVG\n", testing::internal::GetCapturedStderr());
}

TEST_F(QpEvalConvertTest, RealsCompareRoundedToTheirDigits) {
    EXPECT_EQ(0, qp_cmp_double(2, 1.004, 1.0));
    // In binary 1.005 lies slightly below its decimal value, so rounding it naively could give
    // 1.00; the comparison has to treat it as 1.01.
    EXPECT_EQ(1, qp_cmp_double(2, 1.005, 1.0));
    EXPECT_EQ(-1, qp_cmp_double(2, -1.005, -1.0));
    // A negative number of digits falls back to 6, where 1.0000006 rounds up to 1.000001 and is
    // therefore greater.
    EXPECT_EQ(1, qp_cmp_double(-1, 1.0000006, 1.0));  // 6 digits
    // A comparison with NaN gives 0, the same code as equal.
    EXPECT_EQ(0, qp_cmp_double(6, NAN, 1.0));
    EXPECT_EQ(QP_LONG, select_qptype(QP_LONG, QP_LONG));
    EXPECT_EQ(QP_DOUBLE, select_qptype(QP_LONG, QP_STRING));
}

// The list is read from the left only as far as needed. "010," is accepted for company 10, found
// before the trailing comma matters, but "020," is an error for 10 because the search goes on past
// the comma. Each number needs three digits, so "01" and the empty string fail.
TEST_F(QpEvalConvertTest, CompanySpecificationsListThreeDigitNumbers) {
    struct Case {
        const char *companies;
        int company;
        int expected;
    } cases[] = {
        {"010,020", 20, 0}, {"010,020", 10, 0}, {"010,020", 30, 1}, {"100", 100, 0}, {"010;020", 20, -1}, {"01", 1, -1},
        {"010,02", 20, -1}, {"010,", 10, 0},    {"020,", 10, -1},   {"0a0", 0, -1},  {"", 0, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.companies);
        EXPECT_EQ(c.expected, compare_compnr(c.company, c.companies));
        std::string report = reports();
        EXPECT_EQ(
            c.expected < 0 ? "Incorrect format for companynr specification: '" + std::string(c.companies) + "'" : "",
            report);
    }
}

TEST_F(QpEvalConvertTest, CompanySetsHoldEachNumberOnceAndAKeptSetIsOnlyRewound) {
    // Rewinds before reading so that earlier reads do not matter, and again afterwards so that the
    // set is left at its start.
    auto numbers = [](RDS *set) {
        std::string out;
        unsigned char row[4];
        rds_start_get_seq(set);
        while (rds_get_seq(set, row) == 0) out += std::to_string(long_from_rds(set, row)) + " ";
        rds_start_get_seq(set);
        return out;
    };
    RDS *plain = nullptr;
    // The repeated 020 is stored once and the numbers come back in ascending order, not in the
    // order of the list.
    ASSERT_EQ(0, make_compnr_set(&plain, "020,010,020", 0));
    EXPECT_EQ("10 20 ", numbers(plain));
    // With 0 as the last argument an existing set gets new contents: 300 replaces 10 and 20.
    ASSERT_EQ(0, make_compnr_set(&plain, "300", 0));
    EXPECT_EQ("300 ", numbers(plain));
    RDS *kept = nullptr;
    ASSERT_EQ(0, make_compnr_set(&kept, "001", 1));
    // With 1 the set already there is kept, so "002" is not added and the set still holds just 1.
    ASSERT_EQ(0, make_compnr_set(&kept, "002", 1));
    EXPECT_EQ("1 ", numbers(kept));
    EXPECT_EQ(-1, make_compnr_set(&plain, "100;200", 0));
    EXPECT_EQ("Incorrect format for companynr specification: '100;200'", reports());
    // The numbers of a table's company operations, unique.
    RDS *all = rds_open_set(4, RDS_LNG, 0, 1 | 2 | 4, id_, &handle_.rds_list);
    auto entry = [this](QpOperand *op, QpcCompnrEntry *next) {
        auto *e = make<QpcCompnrEntry>();
        e->operand = op;
        e->next = next;
        return e;
    };
    // The four entries cover a number, a string list, a set of two-byte rows and a set of one-byte
    // rows. Both 5 and 7 occur twice, yet the result is 5 7 9 200.
    QpcCompnrEntry *entries = entry(
        lng(5),
        entry(str("005,007"), entry(long_set({9, 7}, true, RDS_SHT), entry(long_set({200}, true, RDS_CHR), nullptr))));
    ASSERT_EQ(0, find_all_compnrs_for_table(all, entries));
    EXPECT_EQ("5 7 9 200 ", numbers(all));
    EXPECT_EQ(-1, find_all_compnrs_for_table(all, entry(dbl(1.5, 1), nullptr)));
    EXPECT_EQ("Expected LONG for compnr, found type 35\n", reports());
    // A string operand must follow the three-digit format, so "5" is refused although the plain
    // number 5 is accepted above.
    EXPECT_EQ(-1, find_all_compnrs_for_table(all, entry(str("5"), nullptr)));
    EXPECT_EQ("Incorrect format for companynr specification: '5'", reports());
    // A set is accepted only if its column holds integers; this one holds reals, and the message
    // goes to stderr instead of the reports.
    QpOperand *reals = operand(QP_SET);
    reals->val.set = rds_open_set(8, RDS_DBL, 0, 1 | 2, id_, &handle_.rds_list);
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, find_all_compnrs_for_table(all, entry(reals, nullptr)));
    EXPECT_EQ("Expected SetOfLONG for compnr\n", testing::internal::GetCapturedStderr());
}

}  // namespace
