// The table-dump reader on a dump with every record kind, and the column rules that
// depend on depth, languages, not-stored columns and index numbering.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "dd_fixture.h"
#include "dd_sample_dumps.h"

using namespace dd_test;

namespace {

// Walks to the terminating null pointer. A null list gives an empty vector, so a missing list
// shows up as a failed comparison rather than a crash.
std::vector<std::string> names_of(_dd_column *const *list) {
    std::vector<std::string> names;
    for (int i = 0; list != nullptr && list[i] != nullptr; ++i) names.push_back(list[i]->name);
    return names;
}

// Copies exactly n words and looks for no terminator, so n must not reach past the array. Callers
// pass the whole expected length, counts and closing zeros included.
std::vector<uint16_t> words(const uint16_t *at, size_t n) { return std::vector<uint16_t>(at, at + n); }

}  // namespace

// Every test starts with the px domains, pxcus010 and pxord400 already dumped; the columns in the
// tests' own dumps take their types and sizes from those same domains.
class DdTableReader : public DdFixture {
protected:
    void SetUp() override {
        DdFixture::SetUp();
        write_sample_dumps();
    }
};

TEST_F(DdTableReader, ColumnsAreSortedWithTheirPlacesInTheRow) {
    _dd_table *t = ddtable("pxcus010");
    ASSERT_NE(t, nullptr) << all_messages();
    // The stamp text in the dump is longer than what is kept: only its first 13 characters
    // survive.
    EXPECT_STREQ(t->stamp_u, "cus-upd-stamp");
    EXPECT_STREQ(t->stamp_d, "cus-del");
    // Eight columns come from the dump; the reader adds _compnr, _dlock and one _indexN column for
    // each of the two indexes.
    EXPECT_EQ(t->ncolumns, 12);
    std::vector<std::string> parts;
    // Skips the nine characters of "pxcus010." to leave the bare column name.
    for (int i = 0; i < t->ncolumns; ++i) parts.push_back(t->columns[i].name + 9);
    // The order is by byte value, so capitals come before the underscore and the underscore before
    // small letters. The relation words checked in another test are positions in this order.
    EXPECT_EQ(parts, (std::vector<std::string>{"Refcntd", "Refcntu", "_compnr", "_dlock", "_index1", "_index2",
                                               "amount", "ckey", "code", "cusno", "memo", "name"}));
    // Stored columns follow each other in dump order: cusno 0 to 3, name 4 to 13, code 14 to 17,
    // then the two counters and amount at 26. Combined columns take no room of their own: they
    // start at their first child's offset and add up the children's sizes, so ckey has 4 + 4 = 8
    // and _index2 has 4 + 4 + 10 = 18. Being part of an index alone does not set DDC_CHILD, as
    // name shows.
    struct Place {
        const char *part;
        int offset, size, type, flags;
    } places[] = {
        {"cusno", 0, 4, DD_INT32, DDC_CHILD | DDC_AUDITED},
        {"name", 4, 10, DD_STRING, DDC_AUDITED},
        {"code", 14, 4, DD_STRING, DDC_CHILD},
        {"ckey", 14, 8, DD_COMBINED, 0},
        {"Refcntu", 18, 4, DD_INT32, 0},
        {"amount", 26, 8, DD_DOUBLE, 0},
        {"memo", 34, 10, DD_STRING, DDC_NOT_STORED},
        {"_dlock", 34, 4, DD_INT32, DDC_NOT_STORED},
        {"_compnr", 38, 2, DD_INT16, DDC_NOT_STORED},
        {"_index2", 14, 18, DD_COMBINED, DDC_INDEX},
    };
    for (const Place &p : places) {
        _dd_column *c = ddcolumn_by_ddtable(t, p.part);
        ASSERT_NE(c, nullptr) << p.part;
        EXPECT_EQ(c->offset, p.offset) << p.part;
        EXPECT_EQ(c->size, p.size) << p.part;
        EXPECT_EQ(c->type, p.type) << p.part;
        EXPECT_EQ(c->flags, p.flags) << p.part;
        EXPECT_EQ(c->flags8, p.flags & 0xFF) << p.part;
        EXPECT_EQ(c->dept, 1) << p.part;
    }
    // The stored part ends after amount, 26 + 8 = 34. int_len adds the 4 bytes of _dlock and the 2
    // of _compnr.
    EXPECT_EQ(t->real_len, 34);
    EXPECT_EQ(t->int_len, 40);
    EXPECT_EQ(t->row_size, 50);  // the not-stored memo column reaches beyond int_len
    EXPECT_STREQ(ddcolumn_by_ddtable(t, "_dlock")->domain->name, "Dom.dlock");
    EXPECT_EQ(ddcolumn_by_ddtable(t, "amount")->domain, dddomain("pxamount"));
    EXPECT_EQ(ddcolumn_by_ddtable(t, "_compnr")->domain->digv, 6);
    EXPECT_EQ(t->refcnt_up_column, ddcolumn_by_ddtable(t, "Refcntu"));
    EXPECT_EQ(t->refcnt_down_column, ddcolumn_by_ddtable(t, "Refcntd"));
    EXPECT_EQ(t->rcd_utc_column, nullptr);
}

TEST_F(DdTableReader, DefaultRowHoldsEveryDefaultAndTheCompanyLast) {
    _dd_table *t = ddtable("pxcus010");
    ASSERT_NE(t, nullptr) << all_messages();
    const unsigned char *row = t->default_row;
    // Integers lie in the row with the high byte first, whatever the machine's own order.
    EXPECT_EQ(std::vector<unsigned char>(row, row + 4), (std::vector<unsigned char>{0, 0, 0, 42}));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(row + 4), 10), "ab        ");
    // Offset 26 is not aligned for a double, so the bytes are copied out. Unlike the integers,
    // they are already in the machine's order.
    double amount;
    memcpy(&amount, row + 26, 8);
    EXPECT_EQ(amount, 1.5);
    // The company column overlaps the not-stored memo; its -1 is written after the memo's blanks.
    EXPECT_EQ(row[38], 0xFF);
    EXPECT_EQ(row[39], 0xFF);
    // Byte 34 belongs to both memo and _dlock; the blank shows that memo's default is what remains
    // there.
    EXPECT_EQ(row[34], ' ');
    char text[400];
    defa_domain(t, ddcolumn_by_ddtable(t, "cusno"), text);
    EXPECT_STREQ(text, "42");
    defa_domain(t, ddcolumn_by_ddtable(t, "amount"), text);
    // The text has six decimals although the pxamount domain is declared with two.
    EXPECT_STREQ(text, "1.500000");
    defa_domain(t, ddcolumn_by_ddtable(t, "_compnr"), text);
    EXPECT_STREQ(text, "-1");
}

TEST_F(DdTableReader, KeysIndexColumnsRelationsAuditAndSequence) {
    _dd_table *t = ddtable("pxcus010");
    ASSERT_NE(t, nullptr) << all_messages();
    ASSERT_EQ(t->nkeys, 2);
    EXPECT_EQ(names_of(t->keys[0].parts), (std::vector<std::string>{"pxcus010.cusno"}));
    EXPECT_EQ(t->keys[1].nr, 2);
    EXPECT_EQ(t->keys[1].dupl, 1);
    EXPECT_EQ(t->keys[1].active, 1);
    // The key keeps the combined column as one part, while the children of _index2 below have it
    // replaced by code and cusno.
    EXPECT_EQ(names_of(t->keys[1].parts), (std::vector<std::string>{"pxcus010.ckey", "pxcus010.name"}));
    EXPECT_EQ(t->primary_column, ddcolumn_by_ddtable(t, "cusno"));
    EXPECT_EQ(names_of(ddcolumn_by_ddtable(t, "_index2")->children),
              (std::vector<std::string>{"pxcus010.code", "pxcus010.cusno", "pxcus010.name"}));
    EXPECT_EQ(names_of(ddcolumn_by_ddtable(t, "ckey")->children),
              (std::vector<std::string>{"pxcus010.code", "pxcus010.cusno"}));
    // Relation of the L record (the combined member gives its children), then one per other stored column.
    ASSERT_NE(t->relations, nullptr);
    // The first word counts the relations; each relation is a member count followed by column
    // positions. Here 3, 9, 8, 9 is cusno, then code and cusno from ckey, with the repeat kept.
    // The single ones are Refcntd 0, Refcntu 1, amount 6 and name 11; memo at 10 is not stored and
    // gets none.
    EXPECT_EQ(words(t->relations, 13), (std::vector<uint16_t>{5, 3, 9, 8, 9, 1, 0, 1, 1, 1, 6, 1, 11}));
    ASSERT_NE(t->audit_ranges, nullptr);
    // The neighbours cusno and name merge into one range from 0, 4 + 10 = 14 bytes, and a pair of
    // zeros ends the list. The unknown name in the A record is dropped.
    EXPECT_EQ(words(t->audit_ranges, 4), (std::vector<uint16_t>{0, 14, 0, 0}));
    EXPECT_EQ(names_of(t->sequence_columns), (std::vector<std::string>{"pxcus010.cusno"}));
    ASSERT_EQ(t->nrefc_entries, 1);
    EXPECT_STREQ(t->refc_entries[0].f_name, "pxord400.cusno");
    // In "1cr" the digit gives 2, the second character is shifted by 2 and the third by 5, with r
    // as 1 and c as 2: 2 + 8 + 32 = 42.
    EXPECT_EQ(t->refc_entries[0].flag, 2 + (2 << 2) + (1 << 5));
}

TEST_F(DdTableReader, ReferenceNodesOfAColumn) {
    _dd_table *t = ddtable("pxord400");
    ASSERT_NE(t, nullptr) << all_messages();
    ASSERT_EQ(t->nref_nodes, 1);
    const dd_ref_node &ref = t->ref_nodes[0];
    EXPECT_STREQ(ref.from, "pxord400.cusno");
    EXPECT_STREQ(ref.to, "pxcus010.cusno");
    EXPECT_STREQ(ref.err, "no-customer-x");
    // The same letters in the other order, "1rc", swap the two shifted parts: 2 + 4 + 64 = 70.
    EXPECT_EQ(ref.flag, 2 + (1 << 2) + (2 << 5));
    EXPECT_EQ(ref.column, ddcolumn_by_ddtable(t, "cusno"));
    EXPECT_EQ(ref.table, t);
    EXPECT_EQ(ddcolumn_by_ddtable(t, "cusno")->flags & DDC_HAS_REF, DDC_HAS_REF);
    // No A record: every stored column is audited except the reference counters (none here).
    ASSERT_NE(t->audit_ranges, nullptr);
    // Two 4-byte numbers and the one-byte status make a single range of 9 bytes.
    EXPECT_EQ(words(t->audit_ranges, 4), (std::vector<uint16_t>{0, 9, 0, 0}));
    EXPECT_EQ(t->relations, nullptr);
    // The enum default is stored as its number in the single byte after the two integers, not as
    // the character '2'.
    EXPECT_EQ(t->default_row[8], 2);
}

TEST_F(DdTableReader, DepthGivesArraysAndIsOneWithoutALine) {
    // Depths 0 and 1 and a missing DEP line must all give a plain column; only the two columns of
    // depth 3 become arrays.
    dump("dpztab001", column("pztab001.a", "pxnum", a("DEP", "0")) + column("pztab001.b", "pxnum", a("DEP", "1")) +
                          column("pztab001.c", "pxamount", a("DEP", "3") + a("DEF", "2")) +
                          column("pztab001.d", "pxnum") +
                          column("pztab001.e", "pxsmall", a("DEP", "3") + a("DEF", "7")));
    _dd_table *t = ddtable("pztab001");
    ASSERT_NE(t, nullptr) << all_messages();
    for (const char *part : {"a", "b", "d"}) {
        EXPECT_EQ(ddcolumn_by_ddtable(t, part)->dept, 1) << part;
        EXPECT_EQ(ddcolumn_by_ddtable(t, part)->flags & DDC_ARRAY, 0) << part;
        EXPECT_EQ(ddcolumn_by_ddtable(t, part)->size, 4) << part;
    }
    _dd_column *c = ddcolumn_by_ddtable(t, "c");
    // The size covers all elements, 3 * 8 bytes, while dept holds the element count.
    EXPECT_EQ(c->size, 24);
    EXPECT_EQ(c->dept, 3);
    EXPECT_EQ(c->flags & DDC_ARRAY, DDC_ARRAY);
    // A single DEF value is repeated in every element, not just the first.
    for (int k = 0; k < 3; ++k) {
        double v;
        memcpy(&v, t->default_row + c->offset + 8 * k, 8);
        EXPECT_EQ(v, 2.0);
    }
    _dd_column *e = ddcolumn_by_ddtable(t, "e");
    EXPECT_EQ(std::vector<unsigned char>(t->default_row + e->offset, t->default_row + e->offset + 6),
              (std::vector<unsigned char>{0, 7, 0, 7, 0, 7}));
    EXPECT_EQ(t->nkeys, 0);
    EXPECT_EQ(t->primary_column, nullptr);
    EXPECT_EQ(t->keys, nullptr);
}

TEST_F(DdTableReader, IndexNumbersOutOfOrderNameTheIndexColumns) {
    std::string key = "I\n" + a("I", "1") + a("K  F", slots({"pxtab002.a"})) + "I\n" + a("I", "3") +
                      a("K  F", slots({"pxtab002.b"})) + "I\n" + a("I", "2") + a("K  L", "pxtab002.b") +
                      a("K  F", slots({"pxtab002.a", "pxtab002.b"}));
    dump("dpxtab002", column("pxtab002.a", "pxnum") + column("pxtab002.b", "pxcode") + key);
    _dd_table *t = ddtable("pxtab002");
    ASSERT_NE(t, nullptr) << all_messages();
    EXPECT_EQ(names_of(ddcolumn_by_ddtable(t, "_index1")->children), (std::vector<std::string>{"pxtab002.a"}));
    EXPECT_EQ(names_of(ddcolumn_by_ddtable(t, "_index3")->children), (std::vector<std::string>{"pxtab002.b"}));
    EXPECT_EQ(names_of(ddcolumn_by_ddtable(t, "_index2")->children),
              (std::vector<std::string>{"pxtab002.a", "pxtab002.b"}));
    // Strictly ascending names also rule out duplicates.
    for (int i = 1; i < t->ncolumns; ++i) EXPECT_LT(strcmp(t->columns[i - 1].name, t->columns[i].name), 0);
    // The lookup goes by index number, not by place in the key array.
    EXPECT_EQ(key_desc(t, 3)->parts[0], ddcolumn_by_ddtable(t, "b"));
    EXPECT_EQ(t->primary_column, ddcolumn_by_ddtable(t, "a"));  // the K..L line belongs to index 2
}

TEST_F(DdTableReader, TheHeaderMustEndInAColumnRecord) {
    // Four bad starts: an empty dump, a header with nothing after it, a D record holding only an X
    // line, and an index record before the first column.
    for (const std::string &text : {std::string(), a("RU", "x"), a("RU", "x") + "D\n" + a("X", "y"),
                                    a("RU", "x") + "I\n" + a("I", "1") + column("pxbad001.a", "pxnum")}) {
        dump("dpxbad001", text);
        // Cleared in each round so that the 512 of the previous dump cannot satisfy the check.
        kfx_errno = 0;
        EXPECT_EQ(ddtable("pxbad001"), nullptr) << text;
        EXPECT_EQ(kfx_errno, 512) << text;
    }
    // The failure is reported through kfx_errno alone; no message is logged for it.
    EXPECT_TRUE(dd_test::messages().empty()) << all_messages();
}

TEST_F(DdTableReader, FlagsOfColumnKeysAndCombinedReferences) {
    dump("dpxtab003", column("pxtab003.a", "pxnum", a("F", "")) + column("pxtab003.b", "pxcode") + "F\n" +
                          a("N", "pxtab003.t") + a("T", "") + "F\n" + a("N", "pxtab003.ab") +
                          a("C", slots({"pxtab003.a", "pxtab003.b"})) + a("REFR", "pxcus010.ckey") + a("REMM", "0") +
                          "A\n" + a("X", slots({"pxtab003.none"})));
    _dd_table *t = ddtable("pxtab003");
    ASSERT_NE(t, nullptr) << all_messages();
    // The reference sits on the combined column ab, which alone gets DDC_HAS_REF; its children are
    // marked DDC_CHILD_OF_REF instead. The empty F line adds DDC_FKEY to a.
    EXPECT_EQ(ddcolumn_by_ddtable(t, "a")->flags, DDC_FKEY | DDC_CHILD | DDC_CHILD_OF_REF);
    EXPECT_EQ(ddcolumn_by_ddtable(t, "b")->flags, DDC_CHILD | DDC_CHILD_OF_REF);
    _dd_column *typed = ddcolumn_by_ddtable(t, "t");
    // A field record with a T line and no members still becomes a combined column, of size 0.
    EXPECT_EQ(typed->type, DD_COMBINED);
    EXPECT_EQ(typed->size, 0);
    _dd_column *combined = ddcolumn_by_ddtable(t, "ab");
    EXPECT_EQ(combined->flags, DDC_HAS_REF);
    EXPECT_EQ(combined->offset, 0);
    EXPECT_EQ(combined->size, 8);
    // The mere presence of an A record turns off the default of auditing all stored columns, even
    // when none of its names is found.
    EXPECT_EQ(t->audit_ranges, nullptr) << "the A record names no known column";
    EXPECT_EQ(t->sequence_columns, nullptr);
}

// An L record whose members are all unknown is kept as an empty relation and still counted, so the
// words read 3 relations: {b} as 1, 3, then a bare 0, then {a} as 1, 2.
TEST_F(DdTableReader, UnknownRelationMembersAreSkipped) {
    dump("dpxtab004", column("pxtab004.a", "pxnum") + column("pxtab004.b", "pxnum") +
                          column("pxtab004.c", "pxnum", a("DB", "")) + "L\n" +
                          a("M", slots({"pxtab004.zz", "pxtab004.b"})) + "L\n" + a("M", slots({"pxother1.a"})));
    _dd_table *t = ddtable("pxtab004");
    ASSERT_NE(t, nullptr) << all_messages();
    // _compnr _dlock a b c: the L records give {b} and {}; a gets one of its own; c is not stored.
    EXPECT_EQ(words(t->relations, 6), (std::vector<uint16_t>{3, 1, 3, 0, 1, 2}));
}
