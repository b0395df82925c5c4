// The row action table, its lookups and the row trailer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

#include "al_1/data_langs.h"
#include "dbc/kfx_action_codes.h"
#include "dbc/kfx_perm.h"
#include "dbc/kfx_row_actions.h"
#include "dbc/kfx_row_print.h"
#include "qpd/qpd.h"

namespace {

// Checks the table of row action codes, the bytes that follow a row's columns, the status bytes of
// multi-language columns and the printing of rows for traces. The tests describe tables and
// columns by hand in local structures and lay out the row bytes to match, so type, size, offset
// and dept must agree with the bytes. The language tests also load a global language list first,
// because status bytes refer to it.
TEST(RowCodes, NamesAndTypeFlags) {
    struct Case {
        int code;
        const char *name;
        uint32_t flags;
    } cases[] = {
        {1, "db_first", 0x900},
        {6, "db_next(locked)", 0x107900},
        {14, "db_eq(locked)", 0x7b00},
        {21, "db_delete", 0x86400},
        {22, "db_insert", 0x36200},
        {23, "db_update", 0x57e00},
        {25, "db_repair_mlf", 0x300},
        {31, "db_first(delayed)", 0x6900},
        {38, "db_curr(delayed)", 0x6500},
        {42, "db_update(delayed)", 0x56e00},
        {43, "db_check_row_changed", 0x6e00},
        {58, "db_curr(51)", 0x7500},
        {61, "db_delete(51)", 0x86200},
        {64, "db_refcnt(51)", 0x46200},
        {101, "insert(bfrd)", 0},
        {109, "repair(unbfrd)", 0},
        {44, nullptr, 0},
        {26, nullptr, 0},
        {50, nullptr, 0},
        {65, nullptr, 0},
        {114, nullptr, 0},
    };
    // Codes without an entry, such as 26 or 114, give no name and flags 0 without a message. Flags
    // 0 alone do not mean an unknown code: 101 and 109 have a name and no flags.
    for (const Case &c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(type_commu_row_action(c.code), c.flags) << c.code;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.code;
        if (c.name)
            EXPECT_STREQ(kfx_row_action(c.code), c.name);
        else
            EXPECT_EQ(kfx_row_action(c.code), nullptr) << c.code;
    }
}

TEST(RowCodes, ACodeBelowOneIsReported) {
    for (int code : {0, -3}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(type_commu_row_action(code), 0u);
        std::string out = testing::internal::GetCapturedStderr();
        // Searching backwards from position 0 can match only at the very start, so this checks the
        // prefix. The text between the prefix and the code is left open.
        EXPECT_EQ(out.rfind("Wrong command in ", 0), 0u) << out;
        EXPECT_NE(out.find(" command " + std::to_string(code) + "\n"), std::string::npos) << out;
    }
}

TEST(RowCodes, ElementSizes) {
    // Indexed by the type code, from 0 to 18: type 5 takes 8 bytes and type 18, the blob locator,
    // 49. Type 19 lies outside the table and must give 0.
    const int sizes[] = {0, 1, 2, 4, 4, 8, 1, 4, 4, 4, 4, 1, 4, 0, 1, 1, 0, 0, 49};
    for (int type = 0; type <= 18; ++type) EXPECT_EQ(kfx_size_tbl(type), sizes[type]) << type;
    EXPECT_EQ(kfx_size_tbl(19), 0);
}

TEST(RowTrailer, LockIdCompanyAndBlobLocators) {
    _dd_column columns[2] = {};
    columns[0].type = 3;
    columns[0].size = 4;
    columns[1].type = 18;
    columns[1].offset = 4;
    columns[1].size = 49;
    _dd_table table{};
    table.columns = columns;
    table.ncolumns = 2;
    // The row has 53 bytes of columns, 0 to 3 for the number and 4 to 52 for the locator. The lock
    // id follows in 53 to 56 and the company in 57 and 58, which makes 59 bytes.
    table.real_len = 53;
    std::vector<unsigned char> row(59, 0);
    // The dashes show afterwards which bytes of the locator were changed.
    std::memset(row.data() + 4, '-', 49);
    put_dlock_in_row(&table, row.data(), 0x1234ABCDu);
    EXPECT_EQ(get_dlock_from_row(&table, row.data()), 0x1234ABCDu);
    // The highest byte of the lock id comes first, whatever the processor's byte order.
    EXPECT_EQ(row[53], 0x12);
    // The company is a signed 16-bit number with its high byte first, so FF FE reads as -2.
    row[57] = 0xFF;
    row[58] = 0xFE;
    EXPECT_EQ(get_compnr_from_row(&table, row.data()), -2);
    // The id goes into the locator as eight hex digits with leading zeros, after 19 characters: 19
    // + 8 + 22 = 49, so the length does not change.
    put_dlock_in_blob_values(&table, row.data(), 0x00C0FFEEu);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(row.data()) + 4, 49),
              std::string(19, '-') + "00C0FFEE" + std::string(22, '-'));
}

TEST(RowTrailer, HandleQuestionsWithoutAHandle) {
    // A null cursor is a valid question here: it gives a fixed text for the name and -1 for the
    // companies.
    EXPECT_STREQ(get_table_name_from_maincursor(nullptr), "<Unknown table name>");
    EXPECT_EQ(kfx_compnr_from_cursor(nullptr), -1);
    EXPECT_EQ(kfx_get_phys_compnr(nullptr, 1), -1);
}

}  // namespace

namespace {

// A multi-language column of two languages, three text bytes and a status byte each.
TEST(MultiLanguageColumns, UndefinedStatusesOfAFilledValueGetTheCurrentLanguage) {
    _dd_column column{};
    column.type = 6;
    column.size = 8;
    column.dept = 2;
    column.flags = DDC_MULA;
    _dd_table table{};
    table.columns = &column;
    table.ncolumns = 1;
    ASSERT_EQ(read_data_langs_from_buffer("en_US:b\nnl_NL:a\n"), 0);
    // Status 0x3f means that no language is set. It becomes 0x40 plus the current index, here
    // 0x41, and the top bit is kept, so 0xbf becomes 0xc1. A status that is already set, such as
    // 0x40, stays.
    set_current_data_lang_ix(1);
    struct Case {
        std::string value, expected;
    } cases[] = {
        {std::string("ab \x3f   \xbf", 8), std::string("ab \x41   \xc1", 8)},
        {std::string("   \x3f   \x3f", 8), std::string("   \x3f   \x3f", 8)},
        {std::string("\0b \x3f   \x3f", 8), std::string("\0b \x3f   \x3f", 8)},
        {std::string("ab \x40   \x3f", 8), std::string("ab \x40   \x41", 8)},
    };
    // Whether a value is filled is decided for the column as a whole: in the first case the second
    // text is blank and still gets its language. A value that is all blanks, or that starts with a
    // zero byte, is left as it was.
    for (const Case &c : cases) {
        std::vector<unsigned char> row(c.value.begin(), c.value.end());
        unund_mlf_columns(&table, row.data());
        EXPECT_EQ(std::string(row.begin(), row.end()), c.expected);
    }
}

}  // namespace

namespace {

// Values printed as the traces show them, each at its own offset.
TEST(RowPrint, ColumnsAtTheirOffsets) {
    dd_domain text_domain{}, raw_domain{}, number_domain{};
    text_domain.clen = 3;
    raw_domain.clen = 2;
    number_domain.clen = 2;
    _dd_column columns[4] = {};
    columns[0].domain = &number_domain;
    columns[0].type = 2;
    columns[0].size = 2;
    columns[1].domain = &raw_domain;
    columns[1].type = 15;
    columns[1].offset = 2;
    columns[1].size = 2;
    columns[2].domain = &text_domain;
    columns[2].type = 6;
    columns[2].offset = 4;
    columns[2].size = 8;
    columns[2].dept = 2;
    columns[2].flags = DDC_MULA;
    ASSERT_EQ(read_data_langs_from_buffer("en_US:b\nnl_NL:a\n"), 0);
    // The literal is split because "\x41cd" would be read as one long hex escape. The row is 2 + 2
    // + 8 bytes, the last eight being two texts of three characters with a status byte after each.
    std::string row = std::string("\xff\xfe\x0a\xbc", 4) + "ab \x41" + "cd \xc0";
    _dd_column *list[] = {&columns[0], &columns[1], &columns[2], nullptr};
    char text[256];
    char *end = kfx_print_n_cols(text, reinterpret_cast<const unsigned char *>(row.data()), list, 3);
    // FF FE prints as the number -2 and the raw bytes as hex digits. Status 0x41 selects nl_NL,
    // while 0xc0 prints five blanks in place of a language. A space follows each value, the last
    // one included.
    EXPECT_EQ(std::string(text, end), "-2 0ABC 'ab '(nl_NL) 'cd '(     ) ");
    // The count ends the printing before the null at the end of the list does.
    end = kfx_print_n_cols(text, reinterpret_cast<const unsigned char *>(row.data()), list, 1);
    EXPECT_EQ(std::string(text, end), "-2 ");
}

// A packed key prints as the same columns of a row; a table's row prints in row-offset order.
TEST(RowPrint, PackedKeysTableRowsAndThePermissionDump) {
    dd_domain text_domain{}, number_domain{};
    text_domain.clen = 3;
    number_domain.clen = 2;
    _dd_column columns[2] = {};
    columns[0].domain = &text_domain;  // at 0
    columns[0].type = 6;
    columns[0].size = 3;
    columns[1].domain = &number_domain;  // at 3
    columns[1].type = 2;
    columns[1].size = 2;
    columns[1].offset = 3;
    std::string row = std::string("ab ") + std::string("\xff\xfe", 2);
    // In the packed key the columns follow one another in list order, number at 0 and text at 2,
    // while in the row the text is at 0 and the number at 3. Column offsets therefore apply to the
    // row only.
    _dd_column *number_first[] = {&columns[1], &columns[0], nullptr};
    char expected[256];
    kfx_print_n_cols(expected, reinterpret_cast<const unsigned char *>(row.data()), number_first, 2);
    std::string key = std::string("\xff\xfe", 2) + "ab ";
    char text[256];
    EXPECT_EQ(row_from_column(text, number_first, reinterpret_cast<const unsigned char *>(key.data())), text);
    // Both texts are compared up to their zero byte, so both printers have to end what they write.
    EXPECT_STREQ(text, expected);

    _dd_table table{};
    std::strcpy(table.name, "tttttttt");
    table.columns = columns;
    table.ncolumns = 2;
    _dd_column *by_offset[] = {&columns[0], &columns[1], nullptr};
    kfx_print_n_cols(expected, reinterpret_cast<const unsigned char *>(row.data()), by_offset, 2);
    testing::internal::CaptureStderr();
    print_row_from_table(&table, reinterpret_cast<const unsigned char *>(row.data()), "Row:");
    dump_kfx_permission(&table);
    // The title is followed by one space and the row by a line end. With no roles loaded by this
    // test, the dump is its heading alone.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("Row: ") + expected + "\nPermissions for table: tttttttt\n");
}

// The widest values fit the buffers the row traces size: every element of a real array at
// the largest double, with a buffer of exactly the announced size.
TEST(RowPrint, TheWidestRealsFitTheAnnouncedSize) {
    dd_domain element{};
    element.clen = 8;
    _dd_column reals{};
    reals.domain = &element;
    reals.type = 5;
    reals.size = 24;
    reals.dept = 3;
    reals.flags = DDC_ARRAY;
    _dd_column *list[] = {&reals, nullptr};
    std::string row;
    // Reals are stored in the processor's own byte order, so the bytes of the double are copied as
    // they are.
    for (double d : {-DBL_MAX, DBL_MAX, -DBL_MAX}) row.append(reinterpret_cast<const char *>(&d), sizeof d);
    std::vector<char> text(printed_size_of_columns(list));
    char *end = kfx_print_n_cols(text.data(), reinterpret_cast<const unsigned char *>(row.data()), list, 1);
    // The end must lie strictly inside the buffer, which leaves a byte for the closing zero.
    ASSERT_LT(static_cast<size_t>(end - text.data()), text.size());
    // The largest double is about 1.797e308. Printed without an exponent it starts with 1797 and
    // has 309 digits before the point, which is why a small fixed buffer would not do.
    EXPECT_EQ(std::string(text.data(), 5), "-1797");
    EXPECT_EQ(std::count(text.data(), end, ' '), 3);
    // The trace of such a row.
    testing::internal::CaptureStderr();
    print_row_from_column(list, reinterpret_cast<const unsigned char *>(row.data()), "row");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "row " + std::string(text.data(), end) + "\n");
}

}  // namespace
