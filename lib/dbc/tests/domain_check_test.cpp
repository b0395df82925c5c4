// Domain checks of single values and rows: every result and its message.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "al_1/data_langs.h"
#include "al_1/user_info.h"
#include "dbc/kfx_domain.h"
#include "mb/uxs.h"
#include "mb/uxs_locale.h"
#include "qpd/qpd.h"
#include "yy_1/yy_expr.h"

namespace {

// One column of one domain, its value at offset 4 of a row.
struct Column {
    // column.domain points at this member and domain.attrs into the string below, and the
    // destructor frees the range. A copied Column would point into the original and free the range
    // twice, so build it in place.
    dd_domain domain{};
    _dd_column column{};
    std::string attrs;
    std::vector<unsigned char> row;

    Column(int type, int clen, const char *range = nullptr, const char *legal = "", const char *illegal = "") {
        domain.type = static_cast<uint8_t>(type);
        domain.clen = static_cast<int16_t>(clen);
        // Without range text the pointer stays null and no range is tested. The destructor passes
        // it to yy_free_express in either case.
        if (range) domain.range = yy_expr_compile(range, yy_expr_runtime_alloc);
        // Five NUL-terminated strings in a row: the legal characters, the illegal ones and three
        // empty ones. Legal "abc" with illegal "#" gives abc, NUL, #, NUL and three more NULs.
        attrs = std::string(legal) + '\0' + illegal + '\0' + '\0' + '\0' + '\0';
        domain.attrs = attrs.data();
        column.domain = &domain;
        column.type = static_cast<uint8_t>(type);
        column.offset = 4;
        column.size = static_cast<uint16_t>(clen);
        column.dept = 1;
        std::strcpy(column.name, "pxcus010.value");
        // Four bytes before the value, clen for it and 16 spare, all zero. A value that is never
        // set therefore reads as zero, which the raw zero cases and the mandatory check in
        // OffMeansValid use.
        row.assign(4 + clen + 16, 0);
    }
    ~Column() { yy_free_express(domain.range); }
    Column &mandatory() {
        // With this bit a zero or blank value fails as FILL; without it such a value passes.
        column.flags |= 0x2;
        return *this;
    }
    Column &bytes(const std::string &value) {
        // Copies just the given bytes without padding, so a shorter value is followed by NULs, not
        // blanks. Cases that need blanks spell them out.
        std::memcpy(row.data() + 4, value.data(), value.size());
        return *this;
    }
    Column &be(long value) {
        // Fills from the last byte backwards, giving big-endian order at the column's size: -7 in
        // two bytes becomes F9 in row[5], then FF in row[4].
        for (int i = column.size - 1; i >= 0; --i, value >>= 8) row[4 + i] = static_cast<unsigned char>(value);
        return *this;
    }
    template <typename T>
    Column &native(T value) {
        // Reals are stored in the machine's own byte order, unlike the integers above, so T must
        // be float for type 4 and double for type 5.
        std::memcpy(row.data() + 4, &value, sizeof value);
        return *this;
    }
    // The check's result and message.
    std::string check() const {
        // A passing check leaves the message empty, which is why success reads "ok: ".
        return std::string(kfx_dd_check_column(&column, row.data()) ? "ok" : "fails") + ": " + getMessage();
    }
};

class DomainCheck : public testing::Test {
protected:
    // These settings are process-wide and the tests change them, so each test starts from checks
    // on, high characters not tolerated and mode 1. TearDown leaves the tolerance alone, as the
    // next SetUp sets it again.
    void SetUp() override {
        saved_ = user_info.domaincheck;
        user_info.domaincheck = 1;
        UxsSetHighAsciiToleranceMode(0);
        UxsSetMode(1);
    }
    void TearDown() override {
        user_info.domaincheck = saved_;
        UxsSetMode(1);
    }
    short saved_ = 0;
};

// A case of the table: the column's domain and value, and the result with its message.
struct Case {
    const char *name;
    int type, clen;
    const char *range;
    std::string value;  // bytes; a number for integer types
    std::string expected;
    bool mandatory = false;
    int digv = 0;
    char convert = 0;
    const char *legal = "", *illegal = "";
    bool tolerant = false;
};

std::string run(const Case &c) {
    Column column(c.type, c.clen, c.range, c.legal, c.illegal);
    if (c.mandatory) column.mandatory();
    column.domain.digv = static_cast<uint8_t>(c.digv);
    column.domain.convert = c.convert;
    // Set for every case, so a tolerant case does not affect the one after it.
    UxsSetHighAsciiToleranceMode(c.tolerant);
    // The value text is stored as the type needs: integers, dates and times big-endian, reals
    // native, and strings, raw bytes and BLOBs as they are.
    switch (c.type) {
        case 1:
        case 2:
        case 3:
        case 7:
        case 8:
            column.be(std::stol(c.value));
            break;
        case 4:
            column.native(std::stof(c.value));
            break;
        case 5:
            column.native(std::stod(c.value));
            break;
        default:
            column.bytes(c.value);
    }
    return column.check();
}

const std::string kFails = "fails: pxcus010.value not according to ";

TEST_F(DomainCheck, EveryResultAndItsMessage) {
    // An optional 0 passes outside [1, 5] because an unfilled value skips the range. A digv of 3
    // sets the limit at 1000: 1000 fails, 999.99 passes, and so does -5000, since the sign is not
    // dropped. The byte 200 is shown as 200, not -56. The float nearest to 1e24 is
    // 1000000013848427855085568, hence those digits in the message.
    const Case cases[] = {
        {"mandatory 0", 3, 4, nullptr, "0", kFails + "FILL (value 0)", true},
        {"optional 0 outside the range", 3, 4, "$$ in [1, 5]", "0", "ok: "},
        {"in range", 2, 2, "$$ in [1, 5]", "5", "ok: "},
        {"out of range", 2, 2, "$$ in [1, 5]", "-7", kFails + "RANG (value -7)"},
        {"one byte is unsigned", 1, 1, "$$ in [1, 5]", "200", kFails + "RANG (value 200)"},
        {"real over digv", 5, 8, nullptr, "1000", kFails + "DIGV (value 1000.000000)", false, 3},
        {"real under digv", 5, 8, nullptr, "999.99", "ok: ", false, 3},
        {"digv compares the value", 5, 8, nullptr, "-5000", "ok: ", false, 3},
        {"float over digv", 4, 4, nullptr, "1000", kFails + "DIGV (value 1000.000000)", false, 3},
        // Large values are shown whole, with every digit and the fraction.
        {"large float", 4, 4, nullptr, "1e24", kFails + "DIGV (value 1000000013848427855085568.000000)", false, 3},
        {"large real", 5, 8, nullptr, "1e31", kFails + "DIGV (value 9999999999999999635896294965248.000000)", false, 3},
        {"float range", 4, 4, "$$ in [1, 5]", "7.5", kFails + "RANG (value 7.500000)"},
        {"mandatory date 0", 7, 4, nullptr, "0", kFails + "FILL (value 0)", true},
        {"time", 8, 4, nullptr, "1", "ok: ", true},
        {"raw zero", 15, 3, nullptr, "", kFails + "FILL (value '000000')", true},
        {"raw", 15, 3, nullptr, "\xab\x01", "ok: ", true},
        {"optional raw zero", 15, 3, nullptr, "", "ok: "},
        {"BLOB", 18, 49, nullptr, "", "ok: ", true},
        {"blank mandatory", 6, 4, nullptr, "    ", kFails + "FILL (value '    ')", true},
        {"blank optional", 6, 4, nullptr, "    ", "ok: "},
        {"a leading NUL is not blank", 6, 4, "$$ = \"x\"", "", kFails + "RANG (value '')", true},
        {"string range", 6, 4, "$$ = \"ab\"", "ab", "ok: "},
        {"high byte", 6, 4, nullptr, "a\xe9  ", kFails + "NOHI (value 'a\xe9  ')"},
        {"high byte tolerated", 6, 4, nullptr, "a\xe9  ", "ok: ", false, 0, 0, "", "", true},
        {"illegal", 6, 4, nullptr, "a#  ", kFails + "ILCH (value 'a#  ')", false, 0, 0, "", "#"},
        {"legal", 6, 4, nullptr, "ab d", kFails + "LECH (value 'ab d')", false, 0, 0, "abc"},
        {"legal with blanks", 6, 4, nullptr, "a  c", "ok: ", false, 0, 0, "abc"},
        {"upper", 6, 4, nullptr, "ABc ", kFails + "CONV:u (value 'ABc ')", false, 0, 'u'},
        {"upper ordinals", 6, 4, nullptr, "A\xaa\xba ", "ok: ", false, 0, 'u', "", "", true},
        {"lower", 6, 4, nullptr, "abC ", kFails + "CONV:l (value 'abC ')", false, 0, 'l'},
        {"multibyte high byte", 14, 4, nullptr, "a\xe9  ", "ok: "},
        {"multibyte upper ordinal", 14, 6, nullptr, "A\x9b\xbc\x81\xba ", "ok: ", false, 0, 'u'},
        {"multibyte illegal", 14, 6, nullptr, "a\x9b\xbc\x81\xba ", kFails + "ILCH (value 'a\x9b\xbc\x81\xba ')", false,
         0, 0, "", "\x9b\xbc\x81\xba"},
    };
    for (const Case &c : cases) EXPECT_EQ(run(c), c.expected) << c.name;
}

TEST_F(DomainCheck, MultibyteStringsMeasureTheirWidthUpToTheLastNonBlank) {
    Column words(14, 8);
    // "ab cd" is five positions wide, counting the inner blank but not the three trailing ones. A
    // limit of 3 therefore fails in mode 2 and a limit of 5 passes.
    words.domain.positions = 3;
    words.bytes("ab cd   ");
    EXPECT_EQ(words.check(), "ok: ") << "mode 1 has no width test";
    UxsSetMode(2);
    EXPECT_EQ(words.check(), kFails + "PLEN (value 'ab cd   ')");
    words.domain.positions = 5;
    EXPECT_EQ(words.check(), "ok: ");
}

TEST_F(DomainCheck, MultiLanguageElementsNameTheirLanguage) {
    ASSERT_EQ(read_data_langs_from_buffer("en_US:b\nnl_NL:a\n"), 0);
    Column names(6, 3, nullptr, "ab");
    names.column.flags |= DDC_MULA;
    names.column.dept = 2;
    // The size covers the whole column: two elements of three text bytes plus one closing byte.
    // "ab " fits the legal characters, as blanks are allowed, and "xy " does not, so the message
    // must quote the second element and its language.
    names.column.size = 8;
    names.row.assign(4 + 8 + 8, 0);
    names.bytes(std::string("ab ") + '\x40' + "xy " + '\x41');
    std::string message = names.check();
    EXPECT_EQ(message, kFails + "LECH (value 'xy ') language: nl_NL");
}

TEST_F(DomainCheck, OffMeansValid) {
    user_info.domaincheck = 0;
    // The row is all zero and the column mandatory, which would fail as FILL with checking on.
    Column empty(3, 4);
    empty.mandatory();
    EXPECT_EQ(kfx_dd_check_column(&empty.column, empty.row.data()), 1);
    EXPECT_EQ(kfx_dd_check_enabled(), 0);
}

// Tells whether a column has anything to check. A temporary argument lives until the call returns,
// so the pointers inside it stay valid.
int constrained(const Column &c) { return kfx_dd_column_has_domain_constraints(&c.column); }

TEST_F(DomainCheck, Constraints) {
    EXPECT_EQ(constrained(Column(3, 4, "$$ in [1, 5]")), 1);
    EXPECT_EQ(constrained(Column(3, 4)), 0);
    Column real(5, 8);
    real.domain.digv = 2;
    EXPECT_EQ(constrained(real), 1);
    EXPECT_EQ(constrained(Column(6, 4)), 1);  // high characters not tolerated
    // A plain type 6 column is constrained only by the ban on high characters, so it becomes free
    // once they are tolerated. A list of legal characters constrains it again.
    UxsSetHighAsciiToleranceMode(1);
    EXPECT_EQ(constrained(Column(6, 4)), 0);
    EXPECT_EQ(constrained(Column(6, 4, nullptr, "ab")), 1);
    EXPECT_EQ(constrained(Column(14, 4)), 0);
    // Mode 2 adds the width test, and that alone makes a plain type 14 column constrained.
    UxsSetMode(2);
    EXPECT_EQ(constrained(Column(14, 4)), 1);
}

}  // namespace
