// Role conditions and field permissions against the sample dictionary: columns are looked
// up at load time and their values read from a row at evaluation.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "al_1/kfx_errno.h"
#include "al_1/user_info.h"
#include "dbc/dbc_layers.h"
#include "dbc/kfx_perm.h"
#include "dbc_fixture.h"
#include "qpd/qpd.h"
#include "yy_1/yy_expr.h"

namespace {

namespace fs = std::filesystem;

// Loads role files against a copy of the sample dictionary and evaluates the permissions they give
// on a row filled by hand. load() writes the text of one role, runs the role loader and keeps its
// stderr in log_. The tests then set columns in row_ by their dictionary offsets and ask for the
// row or field permission of that role. The dictionary has to be open before load(), since field
// entries are checked against it while loading.
class SampleDictionary : public DbcFixture {
protected:
    void SetUp() override {
        DbcFixture::SetUp();
        fs::copy(SAMPLE_QVE_SOURCE "/dd", root() + "/dd", fs::copy_options::recursive);
        // This file, picked by the package combination set in the next line, points the lookups at
        // the copied dictionary, so both come before the dictionary is initialised.
        write("lib/fd6.2.std", "?px,?py:${QVE}/dd\n");
        std::strcpy(user_info.pacc, "std");
        init_local_dd();
        init_dd_mode(4);
        dbc_use_data_dictionary();
        table_ = ddtable("pxcus010");
        ASSERT_NE(table_, nullptr);
        row_.assign(2048, '\0');
    }
    int load(const std::string &text) {
        write("lib/roles/db/s/s", "s\n" + text);
        user_info.usertype = 'U';
        user_info.roles = const_cast<char *>("s");
        kfx_errno = 0;
        testing::internal::CaptureStderr();
        int result = kfx_load_roles();
        log_ = testing::internal::GetCapturedStderr();
        return result;
    }
    const _dd_column &column(const char *part) { return *ddcolumn_by_ddtable(table_, part); }
    void setText(const char *part, const std::string &text) {
        // The whole column is blanked first, or a shorter text would keep the tail of the last
        // one: "Utrecht" over "Amsterdam" would read "Utrechtam". The text must not be longer than
        // the column.
        const _dd_column &c = column(part);
        std::memset(&row_[c.offset], ' ', c.size);
        std::memcpy(&row_[c.offset], text.data(), text.size());
    }
    roleT *role() { return rpl_get_role(ROLE_TYPE_TABLE, ROLE_FIRST); }

    _dd_table *table_ = nullptr;
    std::string row_, log_;
};

TEST_F(SampleDictionary, ATableConditionReadsTheRowsText) {
    ASSERT_EQ(load("pxcus010:*:W:city = \"Amsterdam\"\n"), 0) << log_;
    // The row holds city padded with blanks and the condition has none, so the match shows that a
    // table condition compares the text without its padding.
    setText("city", "Amsterdam");
    EXPECT_EQ(get_row_perm_from_role(role(), "pxcus010", 1, row_.data()), PERM_WRITE);
    setText("city", "Utrecht");
    EXPECT_EQ(get_row_perm_from_role(role(), "pxcus010", 1, row_.data()), PERM_NONE);
}

TEST_F(SampleDictionary, UnknownAndRawColumnsGiveNoValue) {
    // An unknown column in a table condition does not stop the load. It has no value at
    // evaluation, so the condition grants nothing. Number 5 falls under the * entry and number 1
    // under 001.
    ASSERT_EQ(load("pxcus010:*:W:nosuch = 1\npxcus010:001:W:note = \"x\"\n"), 0) << log_;
    testing::internal::CaptureStderr();
    EXPECT_EQ(get_row_perm_from_role(role(), "pxcus010", 5, row_.data()), PERM_NONE);
    EXPECT_EQ(get_row_perm_from_role(role(), "pxcus010", 1, row_.data()), PERM_NONE);
    testing::internal::GetCapturedStderr();
}

TEST_F(SampleDictionary, FieldPermissionsCheckTheirColumnAtLoadTime) {
    // Here the unknown column is the target of the permission and not part of a condition, so the
    // load itself fails.
    EXPECT_EQ(load("pxcus010.nosuch:*:R\n"), -1);
    EXPECT_NE(log_.find("Permission for unknown column nosuch in table pxcus010"), std::string::npos) << log_;
}

// A field condition tests the field as stored, trailing blanks and all: it strips them itself.
TEST_F(SampleDictionary, AFieldEntryOfAKnownColumnLoads) {
    ASSERT_EQ(load("pxcus010.city:*:R\npxcus010.name:001:W:strip($$) = \"Kees\"\n"
                   "pxcus010.name:002:W:$$ = \"Kees\"\n"),
              0)
        << log_;
    // The city entry has no condition, so it can be asked without a row, and * covers number 3.
    // The name entries need the row, and a condition that is false gives PERM_NO_FIELD.
    EXPECT_EQ(get_field_perm_from_role(role(), "pxcus010", "pxcus010.city", 3, nullptr), PERM_READ);
    setText("name", "Kees");
    EXPECT_EQ(get_field_perm_from_role(role(), "pxcus010", "pxcus010.name", 1, row_.data()), PERM_WRITE);
    EXPECT_EQ(get_field_perm_from_role(role(), "pxcus010", "pxcus010.name", 2, row_.data()), PERM_NO_FIELD);
    setText("name", "Piet");
    EXPECT_EQ(get_field_perm_from_role(role(), "pxcus010", "pxcus010.name", 1, row_.data()), PERM_NO_FIELD);
}

TEST_F(SampleDictionary, AFieldConditionReadsAByteAsSignedAndATableConditionAsUnsigned) {
    ASSERT_EQ(load("pxcus010.grade:*:W:$$ < 0\npxcus010:*:D:grade = 255\n"), 0) << log_;
    // The same byte FF is -1 to the field condition, which makes $$ < 0 true, and 255 to the table
    // condition. With 1 in its place the field condition is false.
    row_[column("grade").offset] = '\xFF';
    EXPECT_EQ(get_field_perm_from_role(role(), "pxcus010", "pxcus010.grade", 1, row_.data()), PERM_WRITE);
    EXPECT_EQ(get_row_perm_from_role(role(), "pxcus010", 1, row_.data()), PERM_DELETE);
    row_[column("grade").offset] = 1;
    EXPECT_EQ(get_field_perm_from_role(role(), "pxcus010", "pxcus010.grade", 1, row_.data()), PERM_NO_FIELD);
}

// Its address is what the next test looks for. If called, it gives no value.
void ownResolver(yy_value *result, yy_value *) { result->kind = YY_NONE; }

TEST_F(SampleDictionary, AConditionPutsBackTheResolverItFound) {
    ASSERT_EQ(load("pxcus010:*:W:city = \"Amsterdam\"\npxcus010.name:*:W:strip($$) = \"Kees\"\n"), 0) << log_;
    setText("city", "Amsterdam");
    setText("name", "Kees");
    yy_getid_fn before = nullptr, after = nullptr;
    yy_get_setid_getid(nullptr, &before);
    // This holds only while nothing earlier in the process has installed a resolver.
    ASSERT_EQ(before, nullptr) << "a fresh process has none";
    EXPECT_EQ(get_row_perm_from_role(role(), "pxcus010", 1, row_.data()), PERM_WRITE);
    yy_get_setid_getid(nullptr, &after);
    EXPECT_EQ(after, nullptr);
    yy_set_setid_getid(nullptr, ownResolver, nullptr, nullptr);
    // The permission is still granted with ownResolver installed, although that one gives no
    // value: the evaluation uses its own resolver for $$ and then restores the one it found.
    EXPECT_EQ(get_field_perm_from_role(role(), "pxcus010", "pxcus010.name", 1, row_.data()), PERM_WRITE);
    yy_get_setid_getid(nullptr, &after);
    EXPECT_EQ(after, ownResolver);
}

}  // namespace
