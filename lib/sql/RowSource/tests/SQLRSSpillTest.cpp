// The sort and DISTINCT beyond the key limit: random rows (NULLs, duplicates, ties, texts
// equal under blank padding, texts alike far beyond their first characters, multi-language
// values, NaN and -0) give the same rows with a tiny limit (many runs and partitions,
// merged in several passes) as without one, and the same as std::stable_sort and a
// first-appearance list; their files are gone after Break and after a failure, and the keys
// held stay within the limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <set>

#include "al_1/qve_roots.h"
#include "failing_allocator.h"
#include "mb/uxs.h"
#include "sql/Exception/SQLException.h"
#include "sql/RowSource/SQLRSKeyLimit.h"
#include "sql/RowSource/SQLRSProject.h"
#include "sql/RowSource/SQLRSSort.h"
#include "sql/RowSource/tests/SQLRSTreeSupport.h"
#include "sql/ValueStore/SQLTempFile.h"
#include "temp_dir.h"

using namespace rstest;

namespace {
constexpr int kId = 0, kNumber = 1, kText = 2, kMulti = 3, kReal = 4;
constexpr std::size_t kRows = 3000;

// A limit for the tests' own operators, put back when the test ends.
struct Limit {
    explicit Limit(std::size_t keys) { SQLRSKeyLimit::SetForTests(keys); }
    ~Limit() { SQLRSKeyLimit::SetForTests(0); }
};

// Temporary files go to a directory of the test's own, which must end empty.
class SpillTest : public ::testing::Test {
protected:
    void SetUp() override { set_qve_tmp(dir.path().c_str()); }
    int files() const { return dir.count(); }
    // Reads the tree until it fails: the SQLSTATE ("" for none) and the files left at that
    // moment, before Break. The tree is deleted.
    std::string failureOf(SQLRowSource *root, int &filesLeft) const {
        SQLRSPrepareContext context;
        root->Prepare(&context);
        root->Exec();
        std::string state;
        filesLeft = -1;
        try {
            while (root->Fetch()) {
            }
        } catch (const SQLException &e) {
            state = e.GetSQLState();
            filesLeft = files();
        } catch (const std::bad_alloc &) {
            zamo_test::RefuseAllocations(false);
            state = "out of memory";
            filesLeft = files();
        }
        root->Break();
        delete root;
        return state;
    }
    zamo_test::TempDir dir;
};

void setText(SQLValueStore &v, const std::string &s) {
    v.SetString(reinterpret_cast<const unsigned char *>(s.data()), static_cast<unsigned>(s.size()));
}

const std::vector<std::string> kShortTexts = {"apple", "apple  ", "Apple",     "b",  "b ",  "",
                                              "zz",    "pear",    "p\xC3\xA9", "pe", "a b", "ab"};
// Texts alike in their first eight characters or more, which the sort's text prefixes cannot
// tell apart: blanks, a tab below them, a blank form, a terminator and a long tail after them.
const std::vector<std::string> kLongTexts = {"orchards",
                                             "orchards ",
                                             "orchards\t",
                                             "orchards apple",
                                             "orchards\x9B\x9C\x9D\x41",
                                             std::string("orchards\0pear", 13),
                                             "orchardsapple",
                                             "orchardsapplf",
                                             "orchards" + std::string(300, 'q'),
                                             "orchards" + std::string(300, 'q') + "r",
                                             "orchard",
                                             "Orchards"};

// id, a number of 20 values, a text (some with trailing blanks, which do not count), a
// two-language text and a REAL with NaN and -0; a fifth of each key column NULL.
std::shared_ptr<SQLMemTable> randomTable(std::size_t count, unsigned seed,
                                         const std::vector<std::string> &texts = kShortTexts) {
    auto t = std::make_shared<SQLMemTable>();
    t->columns = {IntColumn("id"), IntColumn("n"), StrColumn("t"),
                  SQLColumnDescriptor("ml", JSQL_ML_STRING, 0xFFFFFFFFu, false, SQL_VARIANCE_VARIABLE, TV_TRUE, 2),
                  SQLColumnDescriptor("r", JSQL_REAL, TV_TRUE, 1)};
    std::mt19937 random(seed);
    const double reals[] = {1.5, -0.0, 0.0, NAN, -2.25, 1e300, 3.0};
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned a = random(), b = random(), c = random(), d = random();
        t->AddRow([&](SQLValueStore *v) {
            v[kId].SetInteger(static_cast<int>(i));
            v[kNumber].SetInteger(static_cast<int>(a % 20) - 5);
            if (a % 5 == 0) v[kNumber].SetNull();
            setText(v[kText], texts[b % texts.size()]);
            if (b % 5 == 1) v[kText].SetNull();
            v[kMulti].SetDimension(2);
            for (int l = 0; l < 2; ++l) {
                const std::string &s = texts[(c >> (4 * l)) % texts.size()];
                v[kMulti].Element(l).SetMLString(reinterpret_cast<const unsigned char *>("en   "),
                                                 reinterpret_cast<const unsigned char *>(s.data()),
                                                 static_cast<unsigned>(s.size()));
                if ((c >> (8 + l)) % 5 == 0) v[kMulti].Element(l).SetNull();
            }
            v[kReal].SetReal(reals[d % 7]);
            if (d % 5 == 4) v[kReal].SetNull();
        });
    }
    return t;
}

// The value a key sorts on: a multi-language value's element of the key's language as text.
void sortValue(const SQLValueStore &v, int language, SQLValueStore &out) {
    if (v.type != JSQL_ARRAY) {
        out.Copy(&v);
    } else if (language < 0 || language >= v.ElementCount() || v.Element(language).IsNull()) {
        out.SetNull();
    } else {
        out.SetString(v.Element(language).Bytes(), v.Element(language).Length());
    }
}

SQLSortSpecList *specList(const std::vector<SQLSortSpec> &items) {
    auto *l = new SQLSortSpecList;
    for (const auto &s : items) l->Append(s);
    return l;
}

// The ids in the order std::stable_sort gives them by the sort's key comparison.
std::vector<int> expectedOrder(const SQLMemTable &t, const std::vector<SQLSortSpec> &keys, Bool nullsAfterData) {
    std::vector<std::size_t> order(t.rows.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        for (const SQLSortSpec &k : keys) {
            SQLValueStore x, y;
            sortValue(t.rows[a][k.GetColumn()], k.GetLanguage(), x);
            sortValue(t.rows[b][k.GetColumn()], k.GetLanguage(), y);
            int c = SQLRSSort::CompareKeyValues(x, y, nullsAfterData);
            if (k.IsDescending()) c = -c;
            if (c != 0) return c < 0;
        }
        return false;
    });
    std::vector<int> ids;
    for (std::size_t i : order) ids.push_back(t.rows[i][kId].value.i);
    return ids;
}

// Every column of a row, as text; multi-language elements and REAL bits included.
std::string rowText(const SQLValueStore *v, int columns) {
    std::string s;
    for (int c = 0; c < columns; ++c) {
        const SQLValueStore &x = v[c];
        if (x.type == JSQL_ARRAY) {
            s += "[";
            for (int e = 0; e < x.ElementCount(); ++e) s += Text(&x.Element(e)) + (x.Element(e).IsNull() ? "" : "'");
            s += "]";
        } else if (x.type == JSQL_REAL && !x.IsNull()) {
            s += std::signbit(x.value.r) ? "-" : "+";
            s += std::isnan(x.value.r) ? "nan" : std::to_string(x.value.r);
        } else {
            s += Text(&x);
        }
        s += "|";
    }
    return s;
}

// Runs a tree, reading each row through reader; the tree is deleted.
std::vector<std::string> readAll(SQLRowSource *root, const std::function<std::string(SQLRowSource *)> &reader) {
    SQLRSPrepareContext context;
    root->Prepare(&context);
    root->Exec();
    std::vector<std::string> out;
    while (root->Fetch()) out.push_back(reader(root));
    return out;
}

std::string outputRow(SQLRowSource *root) {
    std::vector<SQLValueStore> v(static_cast<std::size_t>(root->GetNumCols()));
    for (int c = 0; c < root->GetNumCols(); ++c) v[static_cast<std::size_t>(c)].Copy(root->GetValueStoreAddr(c));
    return rowText(v.data(), root->GetNumCols());
}

TEST_F(SpillTest, ExternalSortMatchesStableSortWithAndWithoutTheLimit) {
    TraceCapture quiet(0);
    struct Case {
        std::vector<SQLSortSpec> keys;
        Bool nullsAfterData;
    };
    const Case cases[] = {
        {{SQLSortSpec(kNumber, -1, 0), SQLSortSpec(kText, -1, 1)}, true},
        {{SQLSortSpec(kText, -1, 0)}, false},
        {{SQLSortSpec(kMulti, 1, 0), SQLSortSpec(kNumber, -1, 1)}, true},
        {{SQLSortSpec(kReal, -1, 1), SQLSortSpec(kMulti, 0, 1)}, false},
        {{SQLSortSpec(kNumber, -1, 1), SQLSortSpec(kReal, -1, 0), SQLSortSpec(kText, -1, 0)}, false},
    };
    for (const auto &table : {randomTable(kRows, 7), randomTable(kRows, 7, kLongTexts)})
        for (const Case &c : cases) {
            const std::vector<int> expected = expectedOrder(*table, c.keys, c.nullsAfterData);
            std::vector<std::string> expectedRows;
            for (int id : expected) expectedRows.push_back(rowText(table->rows[static_cast<std::size_t>(id)].get(), 5));
            for (std::size_t limit : {std::size_t{0}, std::size_t{7}}) {
                Limit keys(limit);
                auto *sort = new SQLRSSort(new SQLRSMemFetch(table, SQLRSMemFetch::RefuseAll), specList(c.keys),
                                           c.nullsAfterData);
                const uint64_t written = SQLTempFile::BytesWritten();
                EXPECT_EQ(readAll(sort, outputRow), expectedRows) << c.keys.size() << " keys, limit " << limit;
                if (limit != 0) {
                    EXPECT_LE(sort->MostKeysHeld(), limit);
                    EXPECT_GT(SQLTempFile::BytesWritten(), written);
                    EXPECT_GT(files(), 0);
                }
                sort->Break();
                EXPECT_EQ(files(), 0) << limit;
                delete sort;
            }
        }
}

// In UTF-T mode texts have no sort prefix: the collation orders every pair, its ties (case
// forms, UTF-T forms of one character) broken by the bytes, in memory and across runs alike.
TEST_F(SpillTest, ExternalSortInUtfTModeMatchesStableSort) {
    TraceCapture quiet(0);
    struct Mode {
        Mode() : saved(UxsSetMode(UXS_MODE_UTFT)) {}
        ~Mode() { UxsSetMode(saved); }
        int saved;
    } utft;
    std::vector<std::string> texts = kLongTexts;
    for (const char *t : {"a\x9b\xbc\xc1\xacz", "a\x9b\xbc\xc1\xac", "A\x9b\xbc\xc1\xacz", "apple", "Apple ", "b"})
        texts.push_back(t);
    const auto table = randomTable(1000, 5, texts);
    const std::vector<SQLSortSpec> cases[] = {{SQLSortSpec(kText, -1, 0)},
                                              {SQLSortSpec(kMulti, 0, 1), SQLSortSpec(kNumber, -1, 0)}};
    for (const auto &keys : cases) {
        std::vector<std::string> expectedRows;
        for (int id : expectedOrder(*table, keys, true))
            expectedRows.push_back(rowText(table->rows[static_cast<std::size_t>(id)].get(), 5));
        for (std::size_t limit : {std::size_t{0}, std::size_t{7}}) {
            Limit held(limit);
            auto *sort = new SQLRSSort(new SQLRSMemFetch(table, SQLRSMemFetch::RefuseAll), specList(keys), true);
            EXPECT_EQ(readAll(sort, outputRow), expectedRows) << keys.size() << " keys, limit " << limit;
            sort->Break();
            delete sort;
        }
    }
}

// The rows of a DISTINCT over the given columns, first appearances in order, by IsIdentical.
std::vector<std::string> firstAppearances(const SQLMemTable &t, const std::vector<int> &columns) {
    std::vector<std::vector<const SQLValueStore *>> seen;
    std::vector<std::string> out;
    for (const auto &row : t.rows) {
        std::vector<const SQLValueStore *> probe;
        for (int c : columns) probe.push_back(&row[c]);
        const bool known = std::any_of(seen.begin(), seen.end(), [&](const auto &other) {
            for (std::size_t i = 0; i < probe.size(); ++i)
                if (!probe[i]->IsIdentical(other[i])) return false;
            return true;
        });
        if (known) continue;
        seen.push_back(probe);
        std::vector<SQLValueStore> values(probe.size());
        for (std::size_t i = 0; i < probe.size(); ++i) values[i].Copy(probe[i]);
        out.push_back(rowText(values.data(), static_cast<int>(values.size())));
    }
    return out;
}

SQLRSSCValueExprRefPtrList *columnsOf(const SQLMemTable &t, const std::vector<int> &columns) {
    auto *list = new SQLRSSCValueExprRefPtrList;
    for (int c : columns) list->Append(RefPtr<SQLRSSCValueExpr>(Col(c, t.columns[static_cast<std::size_t>(c)])));
    return list;
}

TEST_F(SpillTest, BoundedDistinctKeepsFirstAppearanceOrderAndEquality) {
    TraceCapture quiet(0);
    const auto table = randomTable(kRows, 11);
    const std::vector<std::vector<int>> cases = {{kNumber, kText}, {kMulti}, {kReal, kNumber}, {kId}};
    for (const auto &columns : cases) {
        const std::vector<std::string> expected = firstAppearances(*table, columns);
        for (std::size_t limit : {std::size_t{0}, std::size_t{5}}) {
            Limit keys(limit);
            auto *project =
                new SQLRSProject(new SQLRSMemFetch(table, SQLRSMemFetch::RefuseAll), columnsOf(*table, columns), true);
            EXPECT_EQ(readAll(project, outputRow), expected) << columns.size() << " columns, limit " << limit;
            if (limit != 0) {
                EXPECT_LE(project->DistinctRows()->MostKeysHeld(), limit);
            }
            project->Break();
            EXPECT_EQ(files(), 0);
            delete project;
        }
    }
}

// A leaf over table that, at row failAt, fails with a data error of its own or (outOfMemory)
// lets every allocation fail from there on until the failure is seen.
SQLRSMemFetch *failingLeaf(const std::shared_ptr<SQLMemTable> &table, std::size_t failAt, bool outOfMemory = false) {
    auto failing = std::make_shared<SQLMemTable>();
    failing->columns = table->columns;
    failing->generatedCount = table->rows.size();
    failing->generate = [table, failAt, outOfMemory](std::size_t i, SQLValueStore *v) {
        for (std::size_t c = 0; c < table->columns.size(); ++c) v[c].Copy(&table->rows[i][c]);
        if (i == failAt && !outOfMemory) throw SQLException("22000", 999, "failed on purpose");
        if (i == failAt) zamo_test::RefuseAllocations(true);
    };
    return new SQLRSMemFetch(failing, SQLRSMemFetch::RefuseAll);
}

TEST_F(SpillTest, AFailureLeavesNoFileAndReachesTheCaller) {
    TraceCapture quiet(0);
    const auto table = randomTable(kRows, 3);
    Limit keys(5);
    const std::function<SQLRowSource *(SQLRSMemFetch *)> builds[] = {
        [](SQLRSMemFetch *leaf) { return new SQLRSSort(leaf, specList({SQLSortSpec(kText, -1, 0)}), true); },
        [&](SQLRSMemFetch *leaf) {
            return new SQLRSProject(leaf, columnsOf(*table, {kNumber, kText, kReal}), true);
        },
    };
    for (const auto &build : builds) {
        // The child fails after runs and partitions were written.
        int left = 0;
        EXPECT_EQ(failureOf(build(failingLeaf(table, kRows - 10)), left), "22000");
        EXPECT_EQ(left, 0);
        // Memory runs out while keys are stored and spilled.
        EXPECT_EQ(failureOf(build(failingLeaf(table, kRows - 10, true)), left), "out of memory");
        EXPECT_EQ(left, 0);
        // No temporary file can be made: the row buffer's file error, and nothing left.
        set_qve_tmp(dir.file("missing").c_str());
        EXPECT_EQ(failureOf(build(new SQLRSMemFetch(table, SQLRSMemFetch::RefuseAll)), left), "QP020");
        set_qve_tmp(dir.path().c_str());
        EXPECT_EQ(files(), 0);
    }
}

// A key the key rows could not hold (longer than its fixed-size column) is refused whether
// the keys stay in memory or go to disk, and nothing is left behind.
TEST_F(SpillTest, AKeyTooLongForItsColumnIsRefusedWithOrWithoutTheLimit) {
    TraceCapture quiet(0);
    auto table = std::make_shared<SQLMemTable>();
    table->columns = {IntColumn("id"), SQLColumnDescriptor("k", JSQL_STRING, 4, false, SQL_VARIANCE_FIXED, TV_TRUE, 1)};
    for (const char *k : {"abc", "toolong", "ab"})
        table->AddRow([&](SQLValueStore *v) {
            v[0].SetInteger(1);
            setText(v[1], k);
        });
    for (std::size_t limit : {std::size_t{0}, std::size_t{1}}) {
        Limit keys(limit);
        int left = 0;
        EXPECT_EQ(failureOf(new SQLRSSort(new SQLRSMemFetch(table, SQLRSMemFetch::RefuseAll),
                                          specList({SQLSortSpec(1, -1, 0)}), true),
                            left),
                  "22001")
            << limit;
        EXPECT_EQ(left, 0);
    }
}

// Rows of a 200-byte text key, each different, numbered.
std::shared_ptr<SQLMemTable> wideKeys(std::size_t count) {
    auto t = std::make_shared<SQLMemTable>();
    t->columns = {IntColumn("id"),
                  SQLColumnDescriptor("k", JSQL_STRING, 200, false, SQL_VARIANCE_VARIABLE, TV_TRUE, 1)};
    t->generatedCount = count;
    t->generate = [](std::size_t i, SQLValueStore *v) {
        v[0].SetInteger(static_cast<int>(i));
        std::string key(200, 'k');
        const std::string digits = std::to_string((i * 7919) % 1000003);
        key.replace(0, digits.size(), digits);
        setText(v[1], key);
    };
    return t;
}

// The most bytes held while the tree reads all its rows.
std::size_t peakOf(SQLRowSource *root) {
    SQLRSPrepareContext context;
    root->Prepare(&context);
    zamo_test::ResetPeakBytes();
    root->Exec();
    std::size_t rows = 0;
    while (root->Fetch()) ++rows;
    const std::size_t peak = zamo_test::PeakBytes();
    root->Break();
    EXPECT_GT(rows, 0u);
    return peak;
}

TEST_F(SpillTest, KeysInMemoryStayWithinTheLimit) {
    TraceCapture quiet(0);
    Limit keys(200);
    const std::function<SQLRowSource *(std::shared_ptr<SQLMemTable>)> builds[] = {
        [](std::shared_ptr<SQLMemTable> t) {
            return new SQLRSSort(new SQLRSMemFetch(t, SQLRSMemFetch::RefuseAll), specList({SQLSortSpec(1, -1, 0)}),
                                 true);
        },
        [](std::shared_ptr<SQLMemTable> t) {
            return new SQLRSProject(new SQLRSMemFetch(t, SQLRSMemFetch::RefuseAll), columnsOf(*t, {1}), true);
        },
    };
    const char *names[] = {"sort", "distinct"};
    for (int b = 0; b < 2; ++b) {
        const auto &build = builds[b];
        std::size_t peaks[2];
        // Both beyond the merge width in runs, and beyond one split of the partitions.
        const std::size_t counts[2] = {40000, 120000};
        for (int i = 0; i < 2; ++i) {
            SQLRowSource *root = build(wideKeys(counts[i]));
            peaks[i] = peakOf(root);
            delete root;
        }
        // Three times the rows take no more memory, and far less than their keys.
        EXPECT_LT(peaks[1], peaks[0] + peaks[0] / 4) << names[b];
        EXPECT_LT(peaks[1], counts[1] * 200 / 10) << names[b];
    }
}

TEST(SQLRSKeyLimit, FollowsTheCacheSizeWithAFloor) {
    SQLRuntime::ClientResources().kelo_sql_cacherows = 1000;
    EXPECT_EQ(SQLRSKeyLimit::Keys(100000), 1000 * SQLRSKeyLimit::kKeysPerCacheRow);
    SQLRuntime::ClientResources().kelo_sql_cacherows = 0;  // the row buffers' 71
    EXPECT_EQ(SQLRSKeyLimit::Keys(100000), 71 * SQLRSKeyLimit::kKeysPerCacheRow);
    EXPECT_EQ(SQLRSKeyLimit::Keys(32), SQLRSKeyLimit::kFloorBytes / 32);
    // Whole rows: as many as keys, but wide ones no more than fit in the cap.
    EXPECT_EQ(SQLRSKeyLimit::Rows(32), SQLRSKeyLimit::Keys(32));
    constexpr std::size_t wide = 400000;
    EXPECT_EQ(SQLRSKeyLimit::Rows(wide), SQLRSKeyLimit::kKeysPerCacheRow * SQLRSKeyLimit::kFloorBytes / wide);
    EXPECT_LT(SQLRSKeyLimit::Rows(wide), SQLRSKeyLimit::Keys(wide));
    EXPECT_EQ(SQLRSKeyLimit::Rows(std::size_t{1} << 40), 2u);
    SQLRSKeyLimit::SetForTests(3);
    EXPECT_EQ(SQLRSKeyLimit::Keys(32), 3u);
    EXPECT_EQ(SQLRSKeyLimit::Rows(wide), 3u);
    SQLRSKeyLimit::SetForTests(0);
    SQLRuntime::ClientResources() = SQLRuntime::ClientResourceValues();
}

// The index takes the low bits of the row hash and the partitions the high ones: both must
// spread for whole numbers, whose REAL-compatible hash has its low 32 bits zero.
TEST(SQLRSDistinctIndex, RowHashSpreadsOverLowAndHighBits) {
    std::set<uint64_t> low, high;
    SQLValueStore v;
    const SQLValueStore *row[] = {&v};
    for (int i = 0; i < 1024; ++i) {
        v.SetInteger(i);
        const uint64_t h = SQLRSDistinctIndex::HashRow(row, 1);
        low.insert(h & 1023);
        high.insert(h >> 60);
    }
    EXPECT_GT(low.size(), 600u);
    EXPECT_EQ(high.size(), 16u);
    // Equal values under DISTINCT hash alike.
    SQLValueStore one, oneReal, text, padded;
    one.SetInteger(1);
    oneReal.SetReal(1.0);
    setText(text, "ab");
    setText(padded, "ab  ");
    const SQLValueStore *a[] = {&one, &text}, *b[] = {&oneReal, &padded};
    EXPECT_EQ(SQLRSDistinctIndex::HashRow(a, 2), SQLRSDistinctIndex::HashRow(b, 2));
}
}  // namespace
