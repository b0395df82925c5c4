// Access: column names and their syntax, keys packed, unpacked and compared for every
// column type, column lists, defaults written into rows, and reference routes.
#include <cstring>
#include <string>
#include <vector>

#include "al_1/mal.h"
#include "dd_fixture.h"
#include "dd_sample_dumps.h"

using namespace dd_test;

namespace {

// A column record for the row work tests.
_dd_column col(const char *name, int type, int offset, int size, int dept = 1, int flags = 0) {
    _dd_column c{};
    snprintf(c.name, sizeof c.name, "%s", name);
    c.type = static_cast<uint8_t>(type);
    c.offset = static_cast<uint16_t>(offset);
    c.size = static_cast<uint16_t>(size);
    c.dept = static_cast<uint8_t>(dept);
    c.flags = static_cast<uint16_t>(flags);
    return c;
}

// Copies a range into a vector, so that EXPECT_EQ compares contents and prints them when they
// differ.
std::vector<unsigned char> bytes(const unsigned char *p, size_t n) { return std::vector<unsigned char>(p, p + n); }

}  // namespace

// Tests start with the sample dumps on disk. A test that needs another version of a table must
// write it before the first ddtable call for that name, because a loaded table is found again
// without reading its dump.
class DdAccess : public DdFixture {
protected:
    void SetUp() override {
        DdFixture::SetUp();
        write_sample_dumps();
    }
};

// The pairs mark the limits: a column part of two to eight characters passes, while one or nine
// fail. It may start with an underscore or contain a dot, but a leading digit or a hyphen fails.
// In the table part, a digit in third place or a letter in seventh place fails.
TEST_F(DdAccess, ColumnNameSyntax) {
    struct Case {
        const char *name;
        int ok;
    } cases[] = {
        {"pxcus010.ab", 1},  {"pxcus010.a", 0},  {"pxcus010.abcdefghi", 0}, {"pxcus010.abcdefgh", 1},
        {"px1us010.ab", 0},  {"pxcus0x0.ab", 0}, {"pxcus010_ab", 0},        {"pxcus010._b", 1},
        {"pxcus010.a.b", 1}, {"pxcus010.1b", 0}, {"pxcus010.a-b", 0},       {"", 0},
    };
    for (const Case &c : cases) EXPECT_EQ(check_syntax_column_name(c.name), c.ok) << c.name;
    EXPECT_EQ(check_syntax_column_name(nullptr), 0);
}

TEST_F(DdAccess, ColumnsByFullName) {
    _dd_column *c = ddcolumn("pxcus010.name");
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->name, "pxcus010.name");
    // The beginning of an existing column name must not match "name".
    EXPECT_EQ(ddcolumn("pxcus010.n"), nullptr);
    EXPECT_EQ(ddcolumn("pxcus010.nothing"), nullptr);
    EXPECT_EQ(ddcolumn("pxcus010"), nullptr);
    // Cleared first, so that the 513 below can come just from this lookup: ddtable sets it when it
    // finds no dump.
    kfx_errno = 0;
    EXPECT_EQ(ddcolumn("pxnon001.name"), nullptr);
    EXPECT_EQ(kfx_errno, 513);
    EXPECT_EQ(ddtable_from_columnname("pxcus010.name"), ddtable("pxcus010"));
    // Eight characters of table name and the terminator.
    char buffer[9];
    EXPECT_STREQ(ddtablename_from_column(c, buffer), "pxcus010");
    // A null buffer is allowed, and the one-letter column part does not matter, though the syntax
    // check would refuse it.
    EXPECT_STREQ(ddtablename_from_columnname("pxord400.x", nullptr), "pxord400");
    EXPECT_EQ(dd_is_disguised_raw_column(c), 0);
    // The record is built by hand, so the answer cannot depend on a loaded table.
    _dd_column raw = col("kqtxt010.text", DD_STRING, 0, 4);
    EXPECT_EQ(dd_is_disguised_raw_column(&raw), 1);
}

// Packs the second key of the sample table, unpacks it into an empty row and compares the two
// rows, then lists the columns by key and by offset.
TEST_F(DdAccess, KeysOfTheSampleTable) {
    _dd_table *t = ddtable("pxcus010");
    ASSERT_NE(t, nullptr);
    // Indexes are numbered from 1, so number 2 is keys[1]. A number without an index gives null.
    EXPECT_EQ(key_desc(t, 2), &t->keys[1]);
    EXPECT_EQ(key_desc(t, 5), nullptr);
    EXPECT_EQ(search_key_parts(t, 1), t->keys[0].parts);
    // The second key is the longest: 4 bytes of code, 4 of cusno and 10 of name make 18.
    EXPECT_EQ(kfx_max_key_size_of_table(t), 18);
    EXPECT_EQ(is_key_part(t->keys[1].parts, ddcolumn("pxcus010.code")), 1) << "a child of a combined part";
    EXPECT_EQ(is_key_part(t->keys[0].parts, ddcolumn("pxcus010.code")), 0);
    std::vector<unsigned char> row(t->row_size, 0), copy(t->row_size, 0);
    memcpy(row.data(), t->default_row, t->row_size);
    // Offset 14 is the code column, behind 4 bytes of cusno and 10 of name. The other key values
    // come from the default row.
    memcpy(row.data() + 14, "AB12", 4);
    unsigned char packed[64];
    unsigned char *end = kfx_extract_key(packed, row.data(), &t->keys[1]);
    ASSERT_EQ(end - packed, 18);
    // The literal is split because the hex escape would otherwise swallow the letters "ab" after
    // it. The length is given since the text contains zero bytes; 0x2a is the default cusno, 42.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(packed), 18), std::string("AB12\0\0\0\x2a"
                                                                             "ab        ",
                                                                             18));
    EXPECT_EQ(kfx_fill_key(copy.data(), packed, &t->keys[1]), packed + 18);
    EXPECT_EQ(kfx_compare_key_in_row(row.data(), copy.data(), &t->keys[1]), 0);
    // Byte 4 is the first of name. It turns from 'a' to 'b', so the original row now sorts first.
    copy[4] = 'b';
    EXPECT_LT(kfx_compare_key_in_row(row.data(), copy.data(), &t->keys[1]), 0);
    // One place more than the maximum, for the null pointer that ends a list.
    _dd_column *list[DD_LIST_MAX + 1];
    ASSERT_NE(list_index_columns(t, 2, list), nullptr);
    EXPECT_EQ(get_nr_columns(list), 3);
    EXPECT_EQ(list_index_columns(t, 9, list), nullptr);
    // With a null buffer the list is allocated, and the caller must release it with mal_free.
    _dd_column **offsets = sort_columns_by_offset(t, nullptr);
    ASSERT_NE(offsets, nullptr);
    std::vector<std::string> names;
    for (int i = 0; offsets[i] != nullptr; ++i) names.push_back(offsets[i]->name + 9);
    // The combined column ckey is absent, as its bytes belong to columns already listed.
    EXPECT_EQ(names, (std::vector<std::string>{"cusno", "name", "code", "Refcntu", "Refcntd", "amount"}));
    mal_free(offsets);
}

// Shows that packing follows the order of parts and children, not the offsets in the row.
TEST_F(DdAccess, CombinedPartPacksItsChildren) {
    _dd_column a = col("pxt00001.a", DD_INT16, 10, 2), b = col("pxt00001.b", DD_INT32, 0, 4);
    _dd_column c = col("pxt00001.c", DD_DOUBLE, 4, 8);
    _dd_column *children[] = {&a, &b, nullptr};
    _dd_column combined = col("pxt00001.ab", DD_COMBINED, 10, 6);
    combined.children = children;
    _dd_column *parts[] = {&combined, &c, nullptr};
    dd_key key{parts, 1, 1, 0};
    unsigned char row[16], out[16] = {}, packed[32];
    // Each byte holds its offset plus 1, so the packed bytes tell where they came from: a gives 11
    // and 12 from offset 10, b gives 1 to 4 from offset 0, and c gives 5 to 12 from offset 4.
    for (int i = 0; i < 16; ++i) row[i] = static_cast<unsigned char>(i + 1);
    EXPECT_EQ(kfx_extract_key(packed, row, &key) - packed, 14);
    EXPECT_EQ(bytes(packed, 14), (std::vector<unsigned char>{11, 12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(kfx_fill_key(out, packed, &key) - packed, 14);
    // Columns a and c overlap at offsets 10 and 11. Both were packed from the same row, so the
    // order of unpacking does not change the result.
    EXPECT_EQ(bytes(out, 12), bytes(row, 12));
    EXPECT_EQ(_kfx_key_size(parts), 14);
    unsigned char part[8] = {};
    // The count is of parts, not of children: one combined part brings 2 + 4 = 6 bytes.
    EXPECT_EQ(kfx_extract_n_cols(part, row, parts, 1) - part, 6);
    // Unlike kfx_fill_key, which returns the end of the packed bytes, this returns the row.
    EXPECT_EQ(kfx_fill_n_cols(out, packed, parts, 1), out);
}

// Integers are stored with the high byte first. {0xFF, 0xFF} is -1 as DD_INT16 and sorts before 1,
// and {0, 0, 1, 0} is 256 as DD_DATE and sorts after 255. DD_LONG_U is expected to order
// 0xFF000000 before 0, as a signed value would, while DD_RAW compares unsigned bytes, so 0x80
// comes after 0x7F.
TEST_F(DdAccess, PackedValuesCompareByType) {
    struct Case {
        int type;
        int size;
        std::vector<unsigned char> a, b;
        int sign;
    } cases[] = {
        {DD_BYTE, 1, {1}, {200}, -1},
        {DD_ENUM, 1, {3}, {3}, 0},
        {DD_INT16, 2, {0xFF, 0xFF}, {0x00, 0x01}, -1},
        {DD_INT32, 4, {0x80, 0, 0, 0}, {0, 0, 0, 1}, -1},
        {DD_DATE, 4, {0, 0, 1, 0}, {0, 0, 0, 0xFF}, 1},
        {DD_UTC, 4, {0, 0, 0, 2}, {0, 0, 0, 2}, 0},
        {DD_SET, 4, {0, 0, 0, 1}, {0, 0, 0, 4}, -1},
        {DD_LONG_U, 4, {0xFF, 0, 0, 0}, {0, 0, 0, 0}, -1},
        {DD_STRING, 3, {'a', 'b', 'c'}, {'a', 'b', 'd'}, -1},
        {DD_MBSTRING, 3, {'x', 'y', 'z'}, {'x', 'y', 'z'}, 0},
        {DD_RAW, 2, {0x80, 0}, {0x7F, 0}, 1},
    };
    for (const Case &c : cases) {
        _dd_column column = col("pxt00001.v", c.type, 0, c.size);
        _dd_column *list[] = {&column, nullptr};
        int r = kfx_compare_cols(c.a.data(), c.b.data(), list);
        // Just the sign of a comparison is part of the contract, so the result is reduced to -1, 0
        // or 1.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << "type " << c.type;
        r = compare_column(c.a.data(), c.b.data(), &column);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << "type " << c.type;
    }
    float fa = -1.5f, fb = 2.0f;
    double da = 3.0, db = 3.0;
    _dd_column f = col("pxt00001.f", DD_FLOAT, 0, 4), d = col("pxt00001.d", DD_DOUBLE, 4, 8);
    unsigned char ra[12], rb[12];
    memcpy(ra, &fa, 4);
    memcpy(rb, &fb, 4);
    memcpy(ra + 4, &da, 8);
    memcpy(rb + 4, &db, 8);
    // The double comes first in the list though it lies behind the float in the row, so it has to
    // be packed and compared first.
    _dd_column *both[] = {&d, &f, nullptr};
    unsigned char pa[12], pb[12];
    kfx_extract_cols(pa, ra, both);
    kfx_extract_cols(pb, rb, both);
    EXPECT_LT(kfx_compare_cols(pa, pb, both), 0) << "equal doubles, then the floats decide";
    _dd_column blob = col("pxt00001.o", DD_BLOB, 0, 49);
    _dd_column *blobs[] = {&blob, nullptr};
    // A type that cannot be compared counts as equal and leaves one message. The two functions
    // word it differently, which shows which of them met the column.
    EXPECT_EQ(kfx_compare_cols(pa, pb, blobs), 0);
    EXPECT_EQ(logged("unknown type in compare cols 022"), 1) << all_messages();
    EXPECT_EQ(compare_column(ra, rb, &blob), 0);
    EXPECT_EQ(logged("Unknown type in compare_column pxt00001.o : 022"), 1) << all_messages();
}

// The size of a column covers its whole depth. Three DD_INT16 values in 6 bytes get the default 2
// bytes at a time, and the DDC_MULA string of 8 bytes splits into two values of 4, each padded and
// closed by 0x7F. Strings are padded with blanks or cut to size, and raw defaults are pairs of hex
// digits followed by zeros.
TEST_F(DdAccess, DefaultsWrittenIntoRows) {
    struct Case {
        _dd_column column;
        const char *text;
        std::vector<unsigned char> row;
    } cases[] = {
        {col("pxt00001.a", DD_INT16, 0, 6, 3, DDC_ARRAY), "7", {0, 7, 0, 7, 0, 7}},
        {col("pxt00001.m", DD_STRING, 0, 8, 2, DDC_MULA), "ab", {'a', 'b', ' ', 0x7F, 'a', 'b', ' ', 0x7F}},
        {col("pxt00001.r", DD_RAW, 0, 4), "0A0B", {0x0A, 0x0B, 0, 0}},
        {col("pxt00001.v", DD_LONG_V, 0, 4), "5", {0, 0, 0, 5}},
        {col("pxt00001.s", DD_STRING, 0, 4), "", {' ', ' ', ' ', ' '}},
        {col("pxt00001.l", DD_STRING, 0, 3), "toolong", {'t', 'o', 'o'}},
        {col("pxt00001.b", DD_BYTE, 0, 1), "", {0}},
        {col("pxt00001.n", DD_INT32, 0, 4), "-2", {0xFF, 0xFF, 0xFF, 0xFE}},
        {col("pxt00001.o", DD_BLOB, 0, 3), "x", {' ', ' ', ' '}},
        {col("pxt00001.e", DD_ENUM, 0, 2, 2, DDC_ARRAY), "3", {3, 3}},
    };
    for (const Case &c : cases) {
        // Four extra bytes of 0xEE stand behind the column, so a write past its end shows up
        // below.
        std::vector<unsigned char> row(c.row.size() + 4, 0xEE);
        fill_default(&c.column, row.data(), c.text);
        EXPECT_EQ(bytes(row.data(), c.row.size()), c.row) << c.column.name;
        EXPECT_EQ(bytes(row.data() + c.row.size(), 4), (std::vector<unsigned char>(4, 0xEE)))
            << c.column.name << " wrote past its size";
    }
    _dd_column zero = col("pxt00001.z", 0, 0, 0);
    unsigned char row[4] = {};
    fill_default(&zero, row, "1");
    EXPECT_EQ(logged("(2) unknown type in fill_default 00"), 1) << all_messages();
}

TEST_F(DdAccess, ListsExpandCombinedColumnsAndDropNotStoredOnes) {
    _dd_column a = col("pxt00001.a", DD_INT16, 0, 2), b = col("pxt00001.b", DD_INT16, 2, 2, 1, DDC_NOT_STORED);
    _dd_column c = col("pxt00001.c", DD_INT16, 4, 2);
    _dd_column *inner[] = {&b, &c, nullptr};
    _dd_column combined = col("pxt00001.bc", DD_COMBINED, 2, 4);
    combined.children = inner;
    _dd_column *list[] = {&combined, &a, nullptr};
    _dd_column **all = list_all_columns(nullptr, list);
    // A null buffer asks for an allocated list, hence the mal_free below. The combined column is
    // replaced in place by its stored child c, so c comes before a, and b is dropped.
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(get_nr_columns(all), 2);
    EXPECT_EQ(all[0], &c);
    EXPECT_EQ(all[1], &a);
    mal_free(all);
    _dd_column *buffer[DD_LIST_MAX + 1];
    EXPECT_EQ(list_column_columns(&combined, buffer), buffer);
    EXPECT_EQ(get_nr_columns(buffer), 1);
    // A combined column listing itself is cut off instead of looping.
    _dd_column *self[] = {&combined, nullptr};
    combined.children = self;
    // Just column a is left, since the combined column yields nothing but itself.
    EXPECT_EQ(get_nr_columns(list_all_columns(buffer, list)), 1);
    unsigned char packed[8], row[8] = {};
    // Packing has to survive the same loop: the 2 bytes are those of a.
    EXPECT_EQ(kfx_extract_cols(packed, row, list) - packed, 2);
}

TEST_F(DdAccess, RouteOfADirectReference) {
    _dd_table *order = ddtable("pxord400");
    _dd_table *customer = ddtable("pxcus010");
    ASSERT_NE(order, nullptr);
    ASSERT_NE(customer, nullptr);
    dd_ref_node *route[8] = {};
    // ref_route returns the number of steps and fills route, or returns -1 when it finds no way.
    EXPECT_EQ(ref_route(order, customer->primary_column, nullptr, route, 1, 3), 1);
    EXPECT_EQ(route[0], &order->ref_nodes[0]);
    // The same route, this time with the columns to follow given as a null-terminated list.
    _dd_column *path[] = {ddcolumn("pxord400.cusno"), nullptr};
    EXPECT_EQ(ref_route(order, customer->primary_column, path, route, 1, 3), 1);
    // References are followed from the referencing table to its target, so the way back from
    // customer to order does not exist.
    EXPECT_EQ(ref_route(customer, order->primary_column, nullptr, route, 1, 3), -1);
}

TEST_F(DdAccess, RouteOverTwoSteps) {
    dump("dpxlin500", column("pxlin500.linno", "pxnum") +
                          column("pxlin500.ordno", "pxnum", a("REFR", "pxord400.ordno") + a("REMM", "0")) + "I\n" +
                          a("I", "1") + a("K  F", slots({"pxlin500.linno"})));
    // Replaces the sample dump of pxord400 with one that also names pxlin500.ordno as referencing
    // it. dd_link_references matches that entry against the name of the referencing column.
    dump("dpxord400", pxord400() + "R\n" + a("REFC", "pxlin500.ordno   0"));
    _dd_table *line = ddtable("pxlin500");
    _dd_table *order = ddtable("pxord400");
    _dd_table *customer = ddtable("pxcus010");
    ASSERT_NE(line, nullptr);
    ASSERT_NE(order, nullptr);
    ASSERT_NE(customer, nullptr);
    dd_ref_node *route[8] = {};
    EXPECT_EQ(ref_route(line, customer->primary_column, nullptr, route, 0, 3), 2) << all_messages();
    EXPECT_EQ(route[0], &order->ref_nodes[0]) << "the last step first";
    EXPECT_EQ(route[1], &line->ref_nodes[0]);
    // The same search as above with its limit lowered from 3 to 1: the route needs two steps, so
    // none is reported.
    EXPECT_EQ(ref_route(line, customer->primary_column, nullptr, route, 0, 1), -1) << "one step is not enough";
}

// Along the chain of five tables: routes of one to four steps, the last step first.
TEST_F(DdAccess, RoutesAlongAChain) {
    write_chain_dumps();
    struct Case {
        char from, to;
        // The limit counts steps inclusively: a to e takes four, so a limit of 3 gives -1 and a
        // limit of 4 succeeds. From b to a there is no route, as the chain runs one way.
        int max_steps, steps;
    } cases[] = {
        {'a', 'b', 3, 1},  {'a', 'c', 3, 2}, {'a', 'd', 3, 3},  {'b', 'e', 3, 3},
        {'a', 'e', 3, -1}, {'a', 'e', 4, 4}, {'a', 'd', 2, -1}, {'b', 'a', 3, -1},
    };
    for (const Case &c : cases) {
        _dd_table *from = ddtable(chain_table(c.from).c_str());
        _dd_table *to = ddtable(chain_table(c.to).c_str());
        ASSERT_NE(from, nullptr) << all_messages();
        ASSERT_NE(to, nullptr) << all_messages();
        dd_ref_node *route[8] = {};
        const std::string label = std::string(1, c.from) + " to " + c.to + " within " + std::to_string(c.max_steps);
        // An assertion, because the loop below reads as many route entries as the expected count.
        ASSERT_EQ(ref_route(from, to->primary_column, nullptr, route, 0, c.max_steps), c.steps) << label;
        // The last step first: step k leaves the table k + 1 places before the target.
        for (int k = 0; k < c.steps; ++k) {
            ASSERT_NE(route[k], nullptr) << label;
            // The fifth character of a table name is its letter in the chain. For a to d, step 0
            // leads from c to d, step 1 from b to c and step 2 from a to b.
            EXPECT_EQ(route[k]->to[4], c.to - k) << label << " step " << k;
            EXPECT_EQ(route[k]->from[4], c.to - k - 1) << label << " step " << k;
        }
    }
}

TEST_F(DdAccess, ColumnsForRoleConditions) {
    // Negative results tell the failures apart: -1 for a missing table, -2 for a missing column.
    // Otherwise the flags come back, here DDC_CHILD because code belongs to a combined column.
    EXPECT_EQ(dd_column_flags("pxnon001", "name"), -1);
    EXPECT_EQ(dd_column_flags("pxcus010", "nothing"), -2);
    EXPECT_EQ(dd_column_flags("pxcus010", "code"), DDC_CHILD);
    _dd_table *t = ddtable("pxcus010");
    // A copy of the default row supplies the values expected below: 42, "ab" and 1.5.
    std::vector<unsigned char> row(t->default_row, t->default_row + t->row_size);
    yy_value value{};
    ASSERT_EQ(dd_column_value("pxcus010", "cusno", row.data(), 0, &value), 0);
    EXPECT_EQ(value.kind, YY_INTEGER);
    EXPECT_EQ(value.ival, 42);
    // With 0 as the fourth argument the padding blanks are cut off the text.
    ASSERT_EQ(dd_column_value("pxcus010", "name", row.data(), 0, &value), 0);
    EXPECT_EQ(value.kind, YY_TEXT);
    EXPECT_STREQ(value.text, "ab");
    // The argument of a field condition keeps the padding.
    ASSERT_EQ(dd_column_value("pxcus010", "name", row.data(), 1, &value), 0);
    EXPECT_EQ(value.kind, YY_TEXT);
    int size = ddcolumn_by_ddtable(t, "name")->size;
    // Keeps the subtraction below from going negative. With a size of 10, eight blanks must follow
    // "ab".
    ASSERT_GT(size, 2);
    EXPECT_EQ(std::string(value.text), "ab" + std::string(static_cast<size_t>(size - 2), ' '));
    ASSERT_EQ(dd_column_value("pxcus010", "amount", row.data(), 0, &value), 0);
    EXPECT_EQ(value.kind, YY_REAL);
    EXPECT_EQ(value.dval, 1.5);
    // A combined column has no single value, so it fails just as an unknown column does.
    EXPECT_EQ(dd_column_value("pxcus010", "ckey", row.data(), 0, &value), -1);
    EXPECT_EQ(dd_column_value("pxcus010", "nothing", row.data(), 0, &value), -1);
}
