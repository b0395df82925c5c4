// The row-buffer bytes of each result-column type as the put callback receives them.
#include <cstdint>

#include "SQLInterfaceFixture.h"
#include "al_1/float_forms.h"

namespace {

using legacy_test::SQLInterfaceSession;

std::vector<unsigned char> bigEndian(uint32_t v) {
    return {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
            static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
}
std::vector<unsigned char> portable(double v) {
    std::vector<unsigned char> bytes(8);
    double_in(v, bytes.data());
    return bytes;
}
std::vector<unsigned char> text(const std::string &s) { return std::vector<unsigned char>(s.begin(), s.end()); }

std::string hex(const std::vector<unsigned char> &bytes) {
    std::string out;
    char two[3];
    for (unsigned char b : bytes) std::snprintf(two, sizeof two, "%02x", b), out += two;
    return out;
}

TEST_F(SQLInterfaceSession, EachResultTypeArrivesInItsRowBufferForm) {
    kfx_internal_cursor *cursor = create();
    insert(cursor, [](const _dd_table *dd, unsigned char *row) {
        putNumber(dd, row, "cusno", 7);
        putText(dd, row, "name", "Jansen");
        putNumber(dd, row, "since", 730120);
        putNumber(dd, row, "rcd_utc", 1700000000);
        const float rate = 2.5f;
        std::memcpy(field(dd, row, "rate"), &rate, sizeof rate);
        const double limit = 1234.5;
        std::memcpy(field(dd, row, "limit"), &limit, sizeof limit);
        const _dd_column *phones = ddcolumn_by_ddtable(dd, "phones");
        std::memset(row + phones->offset, ' ', phones->size);
        std::memcpy(row + phones->offset, "0201", 4);
        std::memcpy(row + phones->offset + phones->size / 2, "030", 3);
        std::memcpy(field(dd, row, "note"), "\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    });
    commit();
    struct Case {
        const char *item;
        unsigned char type;
        int depth;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"cusno", 3, 1, bigEndian(7)},
        {"cusno - 8 AS below", 3, 1, bigEndian(0xFFFFFFFF)},
        {"CASE WHEN cusno = 7 THEN NULL ELSE cusno END AS nothing", 3, 1, bigEndian(0)},
        {"since", 7, 1, bigEndian(730120)},
        {"rcd_utc", 8, 1, bigEndian(1700000000)},
        {"rate", 5, 1, portable(2.5)},
        {"limit", 5, 1, portable(1234.5)},
        // Strings are as long as their text (the locale bounds them at width times its
        // longest character), an array's elements as long as its longest.
        {"name", 6, 1, text("Jansen")},
        {"phones", 6, 2, text("0201030 ")},
        {"note", 15, 1, {1, 2, 3, 4, 5, 6, 7, 8}},
        // A BLOB column holds its locator; the row's is blank.
        {"photo", 18, 1, std::vector<unsigned char>(49, ' ')},
    };
    for (const Case &c : cases) {
        firstRow(("SELECT " + std::string(c.item) + " FROM pxcus010").c_str());
        ASSERT_EQ(recorder.puts.size(), 1u) << c.item;
        const legacy_test::Put &put = recorder.puts[0];
        EXPECT_EQ(put.type, c.type) << c.item;
        EXPECT_EQ(put.depth, c.depth) << c.item;
        EXPECT_EQ(hex(put.bytes), hex(c.bytes)) << c.item;
    }
}

// The trace switch is read once per process, from the first fetch on.
TEST_F(SQLInterfaceSession, ThePutTraceDumpsEachFieldWhenSwitchedOn) {
    setenv("KELO_DEBUG_PUT_EXTVAR", "1", 1);
    customers(1);
    QPCStatement *handle = parse("SELECT cusno, phones FROM pxcus010");
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(sql_exec(handle, 1), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(sql_fetch(handle), 0);
    const std::string trace = testing::internal::GetCapturedStderr();
    unsetenv("KELO_DEBUG_PUT_EXTVAR");
    EXPECT_NE(trace.find("put_extvar(): size = 4 type = 3 dept = 1 data = '00000001'\n"), std::string::npos) << trace;
    // Blank texts are empty: the field of each element is as long as the longest text.
    EXPECT_NE(trace.find("put_extvar(): size = 0 type = 6 dept = 2 data = '' ''\n"), std::string::npos) << trace;
}

// Without character lengths (decided once per process) a string fills its column's width.
TEST_F(SQLInterfaceSession, WithoutCharacterLengthsAStringFillsItsWidth) {
    setenv("KELO_SQL_CLB", "1", 1);
    customers(1);
    firstRow("SELECT name FROM pxcus010");
    unsetenv("KELO_SQL_CLB");
    ASSERT_EQ(recorder.puts.size(), 1u);
    EXPECT_EQ(std::string(recorder.puts[0].bytes.begin(), recorder.puts[0].bytes.end()), "n1" + std::string(28, ' '));
}

}  // namespace
