// Column values: integers and reals read and stored by type, NaN, widening copies between
// sets, qp types, and the dumps.
#include <cmath>

#include "rds_fixture.h"

using namespace rds_test;

namespace {

// Writes numbers into raw row buffers through the column functions, reads them back, and compares
// stored bytes, converted values and dump text with fixed expectations. SetUp opens a 19-byte
// source set with one column of each numeric type, packed without gaps, and a 24-byte set with two
// long and two double columns as the copy target. The tests share these sets and a zeroed row_,
// which the test framework builds afresh for each test, so no stored value leaks from one test
// into another.
class RdsValuesTest : public RdsTest {
protected:
    void SetUp() override {
        RdsTest::SetUp();
        set_ =
            open(19, 19,
                 {col(RDS_CHR, 1, 0), col(RDS_SHT, 2, 1), col(RDS_LNG, 4, 3), col(RDS_FLT, 4, 7), col(RDS_DBL, 8, 11)},
                 RDS_FIXED);
        wide_ =
            open(24, 24, {col(RDS_LNG, 4, 0), col(RDS_LNG, 4, 4), col(RDS_DBL, 8, 8), col(RDS_DBL, 8, 16)}, RDS_FIXED);
    }
    RDS *set_;
    RDS *wide_;
    Bytes row_ = Bytes(19, 0);
};

TEST_F(RdsValuesTest, ValuesRoundTripByType) {
    ASSERT_EQ(0, long_to_rdscol(set_, 0, row_.data(), 200));
    ASSERT_EQ(0, long_to_rdscol(set_, 1, row_.data(), -2));
    ASSERT_EQ(0, long_to_rdscol(set_, 2, row_.data(), -70000));
    ASSERT_EQ(0, double_to_rdscol(set_, 3, row_.data(), 2.75));
    ASSERT_EQ(0, double_to_rdscol(set_, 4, row_.data(), -1.5));
    // Integers are stored high byte first in two's complement: -2 becomes ff fe and -70000 becomes
    // ff fe ee 90. The expected seven bytes span the first three columns, so a wrong offset or
    // byte order shows here even if reading and writing agree with each other.
    EXPECT_EQ((Bytes{200, 0xff, 0xfe, 0xff, 0xfe, 0xee, 0x90}), Bytes(row_.begin(), row_.begin() + 7));
    EXPECT_EQ(200, long_from_rds(set_, row_.data()));
    EXPECT_EQ(-2, long_from_rdscol(set_, 1, row_.data()));
    EXPECT_EQ(-70000, long_from_rdscol(set_, 2, row_.data()));
    // Reading a real as an integer cuts toward zero: 2.75 gives 2 and -1.5 gives -1, not -2.
    EXPECT_EQ(2, long_from_rdscol(set_, 3, row_.data()));
    EXPECT_EQ(-1, long_from_rdscol(set_, 4, row_.data()));
    EXPECT_DOUBLE_EQ(2.75, double_from_rdscol(set_, 3, row_.data()));
    EXPECT_DOUBLE_EQ(-70000, double_from_rdscol(set_, 2, row_.data()));
}

TEST_F(RdsValuesTest, NanBecomesTheLargestValue) {
    ASSERT_EQ(0, double_to_rdscol(set_, 0, row_.data(), NAN));
    ASSERT_EQ(0, double_to_rdscol(set_, 2, row_.data(), NAN));
    ASSERT_EQ(0, double_to_rdscol(set_, 4, row_.data(), NAN));
    // The one-byte column is unsigned, so its largest value is 255, while the four-byte column
    // tops out at 0x7fffffff.
    EXPECT_EQ(255, row_[0]);
    EXPECT_EQ(0x7fffffff, long_from_rdscol(set_, 2, row_.data()));
    EXPECT_EQ(0x7fffffff, long_from_rdscol(set_, 4, row_.data()));
    ASSERT_EQ(0, double_to_rdscol(set_, 2, row_.data(), 1e300));
    EXPECT_EQ(INT32_MAX, long_from_rdscol(set_, 2, row_.data()));
}

TEST_F(RdsValuesTest, CopiesWidenIntegersAndReals) {
    // 250 needs the byte to be widened without a sign; a signed reading would give -6. The
    // two-byte -300 must keep its sign instead.
    long_to_rdscol(set_, 0, row_.data(), 250);
    long_to_rdscol(set_, 1, row_.data(), -300);
    double_to_rdscol(set_, 3, row_.data(), 0.5);
    double_to_rdscol(set_, 4, row_.data(), 9.25);
    Bytes out(24);
    ASSERT_EQ(0, rdscol_to_rdscol(set_, row_.data(), 0, wide_, out.data(), 0));
    ASSERT_EQ(0, rdscol_to_rdscol(set_, row_.data(), 1, wide_, out.data(), 1));
    ASSERT_EQ(0, rdscol_to_rdscol(set_, row_.data(), 3, wide_, out.data(), 2));
    ASSERT_EQ(0, rdscol_to_rdscol(set_, row_.data(), 4, wide_, out.data(), 3));
    EXPECT_EQ(250, long_from_rdscol(wide_, 0, out.data()));
    EXPECT_EQ(-300, long_from_rdscol(wide_, 1, out.data()));
    EXPECT_DOUBLE_EQ(0.5, double_from_rdscol(wide_, 2, out.data()));
    EXPECT_DOUBLE_EQ(9.25, double_from_rdscol(wide_, 3, out.data()));
    // Capture starts before the refused copy of a double into a long column, because the message
    // is written during the call.
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, rdscol_to_rdscol(set_, row_.data(), 4, wide_, out.data(), 0));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("Illegal condition at"));
}

TEST(RdsQpTypes, ColumnTypesMapToOperandKinds) {
    // The index is the column type; 0 and 10 lie just outside the mapped types 1 to 9 and must
    // give 0.
    const int expected[] = {0, 34, 34, 34, 35, 35, 33, 33, 33, 33, 0};
    for (int type = 0; type <= 10; ++type) EXPECT_EQ(expected[type], rdstype_to_qptype(type)) << type;
}

TEST_F(RdsValuesTest, DumpsShowRowsByTypeAndKeepTheReadingState) {
    RDS *set = open(0, 14, {col(RDS_LNG, 4, 0), col(RDS_VSTR, 10, 4)}, RDS_REDUCED);
    Bytes r(14, ' ');
    put32(r.data(), 5);
    memcpy(r.data() + 4, "hi", 2);
    rds_put_seq(set, r.data());
    // The state is set between the two puts, so the first row keeps its text and the second stores
    // a null.
    set_rdscol_state(&set->cols[1], RDS_NULL);
    rds_put_seq(set, r.data());
    rds_start_get_seq(set);
    rds_get_seq(set, r.data());
    // The dump has to walk the rows itself, so the place reached after one read is kept for
    // comparison.
    int32_t position = set->position;
    uint32_t offset = set->offset;
    testing::internal::CaptureStderr();
    dump_rds_info(set);
    std::string dump = testing::internal::GetCapturedStderr();
    EXPECT_EQ(position, set->position);
    EXPECT_EQ(offset, set->offset);
    EXPECT_NE(std::string::npos, dump.find("Dump Info on RDS:")) << dump;
    EXPECT_NE(std::string::npos, dump.find("[ 2] type   7 dept   1 size  10 offset   4")) << dump;
    EXPECT_NE(std::string::npos, dump.find("[lng]5 [vstr(10)]'hi        ' \n")) << dump;
    EXPECT_NE(std::string::npos, dump.find("[lng]5 <null> \n")) << dump;
    EXPECT_NE(std::string::npos, dump.find("[0] 1:[lng]5  2:[vstr(10)]'hi' \n")) << dump;
    // The second row repeats the value 5, so its reduced entry lists just column 2, which changed
    // to null.
    EXPECT_NE(std::string::npos, dump.find("[1] 2:NULL\n")) << dump;
    EXPECT_NE(std::string::npos, dump.find("Reduction at entry 2, total used 25")) << dump;
}

}  // namespace
