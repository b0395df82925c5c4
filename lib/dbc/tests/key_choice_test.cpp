// The index chosen for column lists over a small dictionary record built here.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dbc/kfx_key_choice.h"
#include "qpd/qpd.h"

namespace {

// Table t with columns a, b, c, d and the indexes the case gives.
struct Table {
    // The record, the keys and the combined column hold pointers into the members of this struct,
    // so a Table has to stay where it was built.
    _dd_column columns[5] = {};
    std::vector<std::vector<_dd_column *>> parts;
    std::vector<dd_key> keys;
    _dd_table record{};

    // Each pair gives an index: its members as positions in columns, then 1 if duplicates are
    // allowed or 0 if it is unique.
    Table(const std::vector<std::pair<std::vector<int>, int>> &indexes) {
        const char *names[] = {"tttttttt.a", "tttttttt.b", "tttttttt.c", "tttttttt.d", "tttttttt._index2"};
        for (int i = 0; i < 5; ++i) {
            std::strcpy(columns[i].name, names[i]);
            columns[i].type = i == 4 ? DD_COMBINED : DD_INT32;
            columns[i].size = 4;
            columns[i].offset = static_cast<uint16_t>(4 * i);
        }
        parts.reserve(indexes.size() + 1);
        for (const auto &[members, dupl] : indexes) {
            parts.emplace_back();
            for (int m : members) parts.back().push_back(&columns[m]);
            // Column lists end with a null pointer, in the indexes as well as in the list choose()
            // passes.
            parts.back().push_back(nullptr);
            // Indexes are numbered from 1 in the order given.
            keys.push_back(
                dd_key{parts.back().data(), static_cast<uint8_t>(keys.size() + 1), 1, static_cast<uint8_t>(dupl)});
        }
        // The combined column names index 2 by its members.
        if (keys.size() >= 2) {
            // The copy includes the closing null. With fewer than two indexes the combined column
            // has no children.
            combined.assign(parts[1].begin(), parts[1].end());
            columns[4].children = combined.data();
        }
        record.columns = columns;
        record.ncolumns = 5;
        // Taken after the last push_back, since a growing vector would move the keys.
        record.keys = keys.data();
        record.nkeys = static_cast<uint8_t>(keys.size());
        std::strcpy(record.name, "tttttttt");
    }
    std::vector<_dd_column *> combined;
};

struct Choice {
    int kind, count, index;
};

Choice choose(Table &t, std::vector<int> given) {
    std::vector<_dd_column *> list;
    for (int g : given) list.push_back(&t.columns[g]);
    list.push_back(nullptr);
    Choice c{};
    dd_key *key = nullptr;
    EXPECT_EQ(key_for_cols(&t.record, list.data(), &c.kind, &c.count, &key), 0);
    // Index numbers start at 1, so 0 means that no key came back.
    c.index = key ? key->nr : 0;
    return c;
}

// The values are positions in Table::columns, with INDEX2 for the combined column.
enum { A, B, C, D, INDEX2 };

// A lower kind is better. Kind 1 is a unique index whose members are all given, 2 the same with
// duplicates, 3 a longer index that starts with all the given columns, 4 one that serves only some
// of them, and 5 none. The count is the number of given columns served, not the index's length:
// (a, b) over (a) gives 2 for kinds 1 and 2.
TEST(KeyForCols, TheEdgeCasesOfTheChoice) {
    struct Case {
        const char *name;
        std::vector<std::pair<std::vector<int>, int>> indexes;  // members, duplicates
        std::vector<int> given;
        Choice expected;
    } cases[] = {
        {"(a, b) over unique (a)", {{{A}, 0}}, {A, B}, {1, 2, 1}},
        {"(a, b) over a duplicate index (a, b, c)", {{{D}, 0}, {{A, B, C}, 1}}, {A, B}, {3, 2, 2}},
        {"(a, b) over a duplicate index (a, b)", {{{D}, 0}, {{A, B}, 1}}, {A, B}, {2, 2, 2}},
        {"(a, c) over (a, b): one column served", {{{D}, 0}, {{A, B}, 1}}, {A, C}, {4, 1, 2}},
        {"the longer prefix wins", {{{D}, 0}, {{A, C}, 1}, {{A, B, C}, 1}}, {A, B, D}, {4, 2, 3}},
        {"a better kind wins over a longer prefix", {{{D}, 0}, {{A, B, C, D}, 1}, {{A}, 1}}, {A, B}, {2, 2, 3}},
        {"nothing serves: kind 5 on index 1", {{{D}, 0}, {{B}, 0}}, {A}, {5, 0, 1}},
        {"the unique index ends the search", {{{A}, 0}, {{A, B}, 1}}, {A, B}, {1, 2, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Table t(c.indexes);
        Choice got = choose(t, c.given);
        EXPECT_EQ(got.kind, c.expected.kind);
        EXPECT_EQ(got.count, c.expected.count);
        EXPECT_EQ(got.index, c.expected.index);
    }
}

TEST(KeyForCols, ACombinedIndexColumnNamesItsIndex) {
    Table unique({{{D}, 0}, {{A, B}, 0}});
    // The single combined column is replaced by the members of index 2, so the count is 2 here and
    // 3 for (a, b, c) below.
    Choice got = choose(unique, {INDEX2});
    EXPECT_EQ(got.kind, 1);
    EXPECT_EQ(got.count, 2);
    EXPECT_EQ(got.index, 2);
    Table duplicates({{{D}, 0}, {{A, B, C}, 1}});
    got = choose(duplicates, {INDEX2});
    EXPECT_EQ(got.kind, 2);
    EXPECT_EQ(got.count, 3);
}

}  // namespace
