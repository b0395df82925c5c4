// Foreign keys as packed bytes over a small set of columns built here: taken out of a row,
// their empty values, and whether they are filled.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "al_1/kfx_errno.h"
#include "dbc/kfx_references.h"
#include "qpd/qpd.h"

namespace {

// Runs the three key functions over column descriptions built by hand. column fills in one
// description and Key gathers those the tests share, each test passing the ones it needs as an
// array closed by a null pointer. Expected keys are spelled out byte by byte, so width, order and
// padding are all checked.
_dd_column column(const char *name, uint8_t type, uint16_t size, uint16_t offset) {
    _dd_column c{};
    std::strcpy(c.name, name);
    c.type = type;
    c.size = size;
    c.offset = offset;
    return c;
}

struct Key {
    _dd_column text = column("tttttttt.t", DD_STRING, 3, 0);
    _dd_column number = column("tttttttt.n", DD_INT32, 4, 3);
    _dd_column real = column("tttttttt.r", DD_DOUBLE, 8, 7);
    _dd_column raw = column("tttttttt.w", DD_RAW, 2, 15);
    _dd_column combined = column("tttttttt.k", DD_COMBINED, 0, 0);
    // The number comes before the text although it lies behind it in the row, so the packed order
    // must follow this list and not the offsets.
    std::vector<_dd_column *> children{&number, &text, nullptr};
    // combined points into this object's own vector, so a copied Key would still refer to the
    // original; use it in place.
    Key() { combined.children = children.data(); }
};

TEST(RefKeys, ACombinedColumnIsPackedAsItsChildrenBackToBack) {
    Key k;
    std::vector<unsigned char> row = {'a', 'b', 'c', 0, 0, 0, 7};
    unsigned char key[16] = {};
    // Row bytes 3 to 6 go first, then 0 to 2: 4 + 3 = 7.
    unsigned char *end = extract_frgn_key(&k.combined, key, row.data());
    EXPECT_EQ(end - key, 7);
    EXPECT_EQ(std::vector<unsigned char>(key, end), (std::vector<unsigned char>{0, 0, 0, 7, 'a', 'b', 'c'}));
}

TEST(RefKeys, NullifiedKeysAreBlanksAndZeros) {
    Key k;
    _dd_column *columns[] = {&k.text, &k.combined, &k.real, &k.raw, nullptr};
    // The 0xee filling makes a byte that nullify_key skipped show up.
    std::vector<unsigned char> key(32, 0xee);
    unsigned char *end = nullify_key(columns, key.data());
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end - key.data(), 3 + 7 + 8 + 2);
    std::vector<unsigned char> want = {' ', ' ', ' ', 0, 0, 0, 0, ' ', ' ', ' '};
    // Ten more zeros: eight for the double, two for the raw column.
    want.resize(20, 0);
    EXPECT_EQ(std::vector<unsigned char>(key.begin(), key.begin() + 20), want);
    EXPECT_EQ(dbc_chk_key_filled(columns, key.data()), 0);
}

TEST(RefKeys, AKeyIsFilledWhenEveryColumnHoldsAValue) {
    Key k;
    _dd_column *columns[] = {&k.combined, nullptr};
    struct Case {
        std::vector<unsigned char> key;
        int filled;
    } cases[] = {
        {{0, 0, 0, 7, 'a', ' ', ' '}, 1},
        {{0, 0, 0, 0, 'a', ' ', ' '}, 0},  // the number is 0
        {{0, 0, 0, 7, ' ', ' ', ' '}, 0},  // the text is blank
        {{0, 0, 0, 7, 0, 0, 0}, 0},
    };
    for (const auto &c : cases) EXPECT_EQ(dbc_chk_key_filled(columns, c.key.data()), c.filled);
}

TEST(RefKeys, ABlobColumnCannotBeAKey) {
    _dd_column blob = column("tttttttt.b", DD_BLOB, 40, 0);
    _dd_column *columns[] = {&blob, nullptr};
    unsigned char key[64] = {};
    kfx_errno = 0;
    EXPECT_EQ(nullify_key(columns, key), nullptr);
    EXPECT_EQ(kfx_errno, 512);
    kfx_errno = 0;
    EXPECT_EQ(dbc_chk_key_filled(columns, key), -1);
    EXPECT_EQ(kfx_errno, 512);
}

}  // namespace
