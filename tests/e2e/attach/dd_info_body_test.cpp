// The DD_INFO_TABLE body of the sample's tables, read back with the stand-in driver's own
// decoder, and the dictionary that does not hold together and sends nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "al_1/kfx_errno.h"
#include "al_1/stream.h"
#include "dbc/dbc_commu.h"
#include "dbc/dbc_commu_seams.h"
#include "dbc/dd_info_body.h"
#include "dbc/kfx_client.h"
#include "qpd/qpd.h"
#include "table_def.h"
#include "dd_body.h"
#include "sample_session.h"

namespace {

// Encodes table dictionaries with the client's writer and decodes the bytes with msqlite's reader,
// so that both ends are held to one format. The fixture logs on and installs refs_off as the hook
// that tells whether references are disabled; a test steers it through this flag. Each test gets
// its bytes from body and either compares the decoded definition with the client's own table or
// checks the error and that nothing was written.
int g_refs_off = 0;
int refs_off() { return g_refs_off; }

class DdInfoBody : public zamo_test::SampleSession {
protected:
    void SetUp() override {
        SampleSession::SetUp();
        logOn(db("sample"));
        kfx_references_disabled_hook = refs_off;
    }

    // The body of the table for company 7, or the error.
    int body(const _dd_table *table, std::string &bytes) {
        int result = 0;
        bytes = zamo_test::dd_body(table, 7, &result);
        return result;
    }
    msqlite::TableDef decoded(const std::string &bytes) {
        msqlite::WireIn in(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        return msqlite::read_table_def(in);
    }
};

TEST_F(DdInfoBody, TheSampleTablesTravelWhole) {
    for (const char *name : {"pxcus010", "pxord400", "pylin500"}) {
        SCOPED_TRACE(name);
        _dd_table *t = ddtable(name);
        ASSERT_NE(t, nullptr);
        std::string bytes;
        ASSERT_EQ(body(t, bytes), 0);
        msqlite::TableDef def = decoded(bytes);
        EXPECT_EQ(def.name, name);
        EXPECT_EQ(def.company, 7);
        // get_nr_columns is given no length, so the list itself has to show where it ends; the
        // array has one place more than DD_LIST_MAX.
        std::vector<_dd_column *> stored(DD_LIST_MAX + 1);
        sort_columns_by_offset(t, stored.data());
        ASSERT_EQ(def.columns.size(), static_cast<size_t>(get_nr_columns(stored.data())));
        for (size_t i = 0; i < def.columns.size(); ++i) {
            EXPECT_EQ(def.columns[i].offset, stored[i]->offset);
            EXPECT_EQ(def.columns[i].size, stored[i]->size);
            // Decoded column names come without their table: linno there is pylin500.linno here.
            EXPECT_EQ(std::string(t->name) + "." + def.columns[i].name, stored[i]->name);
        }
        ASSERT_EQ(def.indexes.size(), t->nkeys);
        for (size_t k = 0; k < def.indexes.size(); ++k) {
            std::vector<_dd_column *> parts(DD_LIST_MAX + 1);
            list_all_columns(parts.data(), t->keys[k].parts);
            ASSERT_EQ(def.indexes[k].columns.size(), static_cast<size_t>(get_nr_columns(parts.data())));
            // An index holds positions in def.columns, so each is resolved to a column first and
            // compared by its offset.
            for (size_t j = 0; j < def.indexes[k].columns.size(); ++j)
                EXPECT_EQ(def.columns[def.indexes[k].columns[j]].offset, parts[j]->offset);
        }
        EXPECT_EQ(def.from_refs.size(), t->nref_nodes);
    }
    // The customers' combined name key travels with its stored children.
    std::string bytes;
    ASSERT_EQ(body(ddtable("pxcus010"), bytes), 0);
    msqlite::TableDef def = decoded(bytes);
    int combined = 0;
    for (const auto &[name, children] : def.combined) {
        _dd_column *c = ddcolumn(("pxcus010." + name).c_str());
        ASSERT_NE(c, nullptr) << name;
        EXPECT_EQ(c->type, DD_COMBINED);
        std::vector<_dd_column *> expanded(DD_LIST_MAX + 1);
        list_column_columns(c, expanded.data());
        ASSERT_EQ(children.size(), static_cast<size_t>(get_nr_columns(expanded.data()))) << name;
        for (size_t j = 0; j < children.size(); ++j) EXPECT_EQ(def.columns[children[j]].offset, expanded[j]->offset);
        // Adds 1 for namekey alone; the check after the loop fails if that key is absent, which
        // the loop by itself would not notice.
        combined += name == "namekey";
    }
    EXPECT_EQ(combined, 1);
}

TEST_F(DdInfoBody, DisabledReferencesSendNone) {
    _dd_table *t = ddtable("pylin500");
    ASSERT_NE(t, nullptr);
    // Without references of its own the table would pass the checks below even if the hook were
    // ignored.
    ASSERT_GT(t->nref_nodes, 0);
    g_refs_off = 1;
    std::string bytes;
    ASSERT_EQ(body(t, bytes), 0);
    msqlite::TableDef def = decoded(bytes);
    EXPECT_TRUE(def.from_refs.empty());
    EXPECT_TRUE(def.to_refs.empty());
    EXPECT_EQ(def.ref_mode, 0);
    // The flag outlives the test, and later ones expect references to be sent.
    g_refs_off = 0;
}

// A relation naming a column that is not kept in the database fails before a byte is written.
TEST_F(DdInfoBody, ARelationOnAColumnNotStoredSendsNothing) {
    _dd_table *source = ddtable("pxcus010");
    ASSERT_NE(source, nullptr);
    // The relations are replaced in a copy, so the session's own table entry keeps its pointer.
    _dd_table copy = *source;
    int not_stored = -1;
    // Ends with the last column flagged as not stored, or -1 when there is none.
    for (int i = 0; i < copy.ncolumns; ++i)
        if (copy.columns[i].flags & DDC_NOT_STORED) not_stored = i;
    ASSERT_GE(not_stored, 0);
    uint16_t relations[] = {1, 1, static_cast<uint16_t>(not_stored)};
    copy.relations = relations;
    std::string bytes;
    EXPECT_EQ(body(&copy, bytes), -1);
    EXPECT_EQ(kfx_errno, 215);
    // dd_body flushes the stream before it returns, so bytes still buffered at the failure would
    // show up here.
    EXPECT_TRUE(bytes.empty());
}

}  // namespace
