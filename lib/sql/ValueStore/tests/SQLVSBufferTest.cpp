// Row buffers: cache size, spilling to the temporary file and back, relocation of rows
// that grow, nulls and arrays, fixed-size rows, file errors and the row format.
#include "sql/ValueStore/SQLVSBuffer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "al_1/qve_roots.h"
#include "sql/Common/SQLRuntimeServices.h"
#include "sql/Exception/SQLException.h"
#include "sql/Type/SQLColumnDescriptor.h"
#include "sql/ValueStore/SQLVSBufferIdKeySQLVSBufferIdArray.h"
#include "sql/ValueStore/SQLVSRowReader.h"
#include "sql/ValueStore/SQLVSRowWriter.h"
#include "failing_allocator.h"
#include "temp_dir.h"

namespace {
// Lets string literals be passed where the stores take unsigned bytes. The length is given
// separately, so literals may contain zero bytes.
const unsigned char *u(const char *text) { return reinterpret_cast<const unsigned char *>(text); }
std::string textOf(const SQLValueStore &v) {
    return std::string(reinterpret_cast<const char *>(v.Bytes()), v.Length());
}
bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// Temporary files go to a private directory for each test.
class VSBufferTest : public testing::Test {
protected:
    void SetUp() override { set_qve_tmp(dir.path().c_str()); }
    // CacheCapacityFromArgumentOrResource changes the client resources, which outlive a test;
    // fresh values keep that setting from reaching the next one.
    void TearDown() override { SQLRuntime::ClientResources() = SQLRuntime::ClientResourceValues(); }
    zamo_test::TempDir dir;
};

// An INTEGER and a variable STRING column.
struct IntStringRows {
    // columns() hands out pointers to these two members, so an IntStringRows has to outlive the
    // buffer built from it. The tests declare it first for that reason.
    SQLColumnDescriptor id{"id", JSQL_INTEGER, TV_FALSE, 1};
    SQLColumnDescriptor text{"text", JSQL_STRING, 0xFFFFFFFFu, false, SQL_VARIANCE_VARIABLE, TV_TRUE, 1};
    std::vector<const SQLColumnDescriptor *> columns() const { return {&id, &text}; }

    SQLValueStore values[2];
    // Both stores are refilled on every call, so the buffer must have taken its own copy of a row
    // by the time Write returns.
    SQLVSBufferId write(SQLVSBuffer &buffer, int n, const std::string &s) {
        values[0].SetInteger(n);
        values[1].SetString(u(s.c_str()), static_cast<unsigned>(s.size()));
        const SQLValueStore *row[] = {&values[0], &values[1]};
        return buffer.Write(row);
    }
};

std::string label(int i) { return "row-" + std::to_string(i); }
}  // namespace

TEST_F(VSBufferTest, CacheCapacityFromArgumentOrResource) {
    IntStringRows rows;
    struct Case {
        int resource;
        int argument;
        int capacity;
    };
    // An argument of -1 leaves the choice to the resource. Resource values -1, 0 and 1 give 71,
    // values from 2 on are taken as they are, and an argument of 9 wins over a resource of 500.
    const Case cases[] = {{-1, -1, 71}, {0, -1, 71}, {1, -1, 71}, {2, -1, 2}, {500, -1, 500}, {500, 9, 9}};
    for (const auto &c : cases) {
        // The resource is set before the buffer is constructed, so that the constructor can see
        // it.
        SQLRuntime::ClientResources().kelo_sql_cacherows = c.resource;
        SQLVSBuffer buffer(rows.columns(), c.argument);
        EXPECT_EQ(buffer.CacheCapacity(), c.capacity) << c.resource << " " << c.argument;
    }
}

// Row sources hand over a column count and an array of descriptor pointers made with
// new[]; the buffer keeps that array and frees it itself (the leak checker watches this).
TEST_F(VSBufferTest, TakesOverTheColumnArrayOfARowSource) {
    IntStringRows rows;
    // Just the pointer array is allocated here. The descriptors are members of rows and must not
    // be freed with it.
    auto *columns = new SQLColumnDescriptor *[2] { &rows.id, &rows.text };
    {
        SQLVSBuffer buffer(2, columns, 2);
        EXPECT_EQ(buffer.NumCols(), 2);
        EXPECT_FALSE(buffer.FixedRowSize());
        std::vector<SQLVSBufferId> ids;
        // Five rows against a cache of two force a spill, so row 0 is later read back from the
        // file.
        for (int i = 0; i < 5; ++i) ids.push_back(rows.write(buffer, i, label(i)));
        ASSERT_NE(buffer.TempFile(), nullptr);
        const SQLValueStore *first = buffer.GetForRead(ids[0]);
        EXPECT_EQ(first[0].value.i, 0);
        EXPECT_EQ(textOf(first[1]), label(0));
    }
}

TEST_F(VSBufferTest, SpillsAndIteratesInWritingOrderThenEmptyRemovesTheFile) {
    IntStringRows rows;
    SQLVSBuffer buffer(rows.columns());
    std::vector<SQLVSBufferId> ids;
    // Rows 0 to 70 fill the default capacity of 71 exactly; the next write is the first that needs
    // the file.
    for (int i = 0; i < 71; ++i) ids.push_back(rows.write(buffer, i, label(i)));
    EXPECT_EQ(buffer.TempFile(), nullptr);  // everything still fits in memory
    for (int i = 71; i < 100; ++i) ids.push_back(rows.write(buffer, i, label(i)));
    ASSERT_NE(buffer.TempFile(), nullptr);
    // The name is copied because Empty removes the file, and the test still has to look for it
    // afterwards.
    const std::string name = buffer.TempFile()->Name();
    // rfind with position 0 can match at the start alone, so this checks the prefix of the path.
    EXPECT_EQ(name.rfind(dir.path() + "/sql", 0), 0u);
    struct stat info;
    ASSERT_EQ(stat(name.c_str(), &info), 0);
    // Read and write for the owner and nothing for anyone else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    buffer.Iterate();
    int n = 0;
    while (const SQLValueStore *row = buffer.NextRowForRead()) {
        EXPECT_EQ(row[0].value.i, n);
        EXPECT_EQ(textOf(row[1]), label(n));
        ++n;
    }
    EXPECT_EQ(n, 100);
    // Reading by id still works after an iteration has run to its end, for an early row as well as
    // for the last one.
    EXPECT_EQ(textOf(buffer.GetForRead(ids[3])[1]), label(3));
    EXPECT_EQ(buffer.GetForRead(ids[99])[0].value.i, 99);

    buffer.Empty();
    EXPECT_FALSE(exists(name));
    // An emptied buffer accepts rows again, and the iteration must find this one row and none of
    // the hundred before it.
    rows.write(buffer, 7, "again");
    buffer.Iterate();
    ASSERT_NE(buffer.NextRowForRead(), nullptr);
    EXPECT_EQ(buffer.NextRowForRead(), nullptr);
}

TEST_F(VSBufferTest, RowThatGrowsIsRelocatedAndStillVisitedOnceInPlace) {
    IntStringRows rows;
    // Six rows in a cache of two, so row 1 has already gone to the file when the updates begin.
    SQLVSBuffer buffer(rows.columns(), 2);
    std::vector<SQLVSBufferId> ids;
    for (int i = 0; i < 6; ++i) ids.push_back(rows.write(buffer, i, label(i)));
    // Row 1 is in the file; grow it twice, pushing it out of the cache after each change.
    for (const std::string &grown : {std::string(40, 'x'), std::string(300, 'y')}) {
        SQLValueStore *row = buffer.GetForUpdate(ids[1]);
        row[1].SetString(u(grown.c_str()), static_cast<unsigned>(grown.size()));
        // Reading two other rows fills the two-row cache and drives row 1 out, so its changed
        // content has to go through the file. The pointer in row must not be used from here on.
        buffer.GetForRead(ids[4]);
        buffer.GetForRead(ids[5]);
        EXPECT_EQ(textOf(buffer.GetForRead(ids[1])[1]), grown);
    }
    // And shrink it again: it is rewritten in its relocated slot.
    buffer.GetForUpdate(ids[1])[1].SetString(u("s"), 1);
    buffer.GetForRead(ids[4]);
    buffer.GetForRead(ids[5]);
    // A row written after the relocations must still come last in the iteration.
    rows.write(buffer, 6, label(6));

    std::vector<std::string> seen;
    buffer.Iterate();
    while (SQLValueStore *row = buffer.NextRowForUpdate()) seen.push_back(textOf(row[1]));
    // Row 1 appears once, in its original second place and with its last value, no matter where
    // its bytes now lie.
    const std::vector<std::string> expected = {label(0), "s", label(2), label(3), label(4), label(5), label(6)};
    EXPECT_EQ(seen, expected);
}

TEST_F(VSBufferTest, UpdatesDuringIterationAreKept) {
    IntStringRows rows;
    // A cache of three rows makes the buffer evict changed rows while the iteration is still
    // running.
    SQLVSBuffer buffer(rows.columns(), 3);
    for (int i = 0; i < 20; ++i) rows.write(buffer, i, label(i));
    buffer.Iterate();
    while (SQLValueStore *row = buffer.NextRowForUpdate()) {
        row[0].SetInteger(row[0].value.i * 10);
        // Each text grows by eight characters, from 5 to 13 for "row-0", so an updated row no
        // longer has its old size.
        const std::string longer = textOf(row[1]) + "-updated";
        row[1].SetString(u(longer.c_str()), static_cast<unsigned>(longer.size()));
    }
    int n = 0;
    // A second pass shows that the changes were kept and that no row was lost or visited twice:
    // row 3 must read 30 and "row-3-updated", and the count must stay 20.
    buffer.Iterate();
    while (const SQLValueStore *row = buffer.NextRowForRead()) {
        EXPECT_EQ(row[0].value.i, n * 10);
        EXPECT_EQ(textOf(row[1]), label(n) + "-updated");
        ++n;
    }
    EXPECT_EQ(n, 20);
}

TEST_F(VSBufferTest, NullsAndArrayElementsSurviveTheFile) {
    SQLColumnDescriptor scalar("s", JSQL_STRING, 0xFFFFFFFFu, false, SQL_VARIANCE_VARIABLE, TV_TRUE, 1);
    SQLColumnDescriptor array("a", JSQL_INTEGER, TV_TRUE, 3);
    SQLColumnDescriptor ml("m", JSQL_ML_STRING, 0xFFFFFFFFu, true, SQL_VARIANCE_VARIABLE, TV_TRUE, 1);
    // Four rows against a cache of two, so the file has to carry part of them.
    SQLVSBuffer buffer({&scalar, &array, &ml}, 2);
    SQLValueStore values[3];
    const SQLValueStore *row[] = {&values[0], &values[1], &values[2]};
    struct Case {
        bool scalarNull;
        // Index of the one array element that is null in this row.
        int arrayNull;  // -1 none
        bool mlNull;
    };
    const Case cases[] = {{true, 0, false}, {false, 1, true}, {false, -1, false}, {true, 2, true}};
    for (int i = 0; i < 4; ++i) {
        values[0].SetString(u("text"), 4);
        if (cases[i].scalarNull) values[0].SetNull();
        values[1].SetDimension(3);
        for (int e = 0; e < 3; ++e) {
            // The value names its row and element: row 2, element 1 holds 21, so a mix-up between
            // rows or elements shows.
            values[1].Element(e).SetInteger(10 * i + e);
            if (e == cases[i].arrayNull) values[1].Element(e).SetNull();
        }
        values[2].SetMLString(u("en   "), u("hello"), 5);
        if (cases[i].mlNull) values[2].SetNull();
        buffer.Write(row);
    }
    buffer.Iterate();
    for (int i = 0; i < 4; ++i) {
        const SQLValueStore *back = buffer.NextRowForRead();
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back[0].IsNull(), cases[i].scalarNull) << i;
        // The type is expected to be STRING in the rows whose value is null, too.
        EXPECT_EQ(back[0].type, JSQL_STRING);
        if (!cases[i].scalarNull) {
            EXPECT_EQ(textOf(back[0]), "text");
        }
        ASSERT_EQ(back[1].type, JSQL_ARRAY);
        ASSERT_EQ(back[1].ElementCount(), 3);
        for (int e = 0; e < 3; ++e) {
            // Nulls are kept per element: one null element leaves its neighbours and the array
            // itself readable.
            EXPECT_EQ(back[1].Element(e).IsNull(), e == cases[i].arrayNull) << i << " " << e;
            if (e != cases[i].arrayNull) {
                EXPECT_EQ(back[1].Element(e).value.i, 10 * i + e);
            }
        }
        EXPECT_EQ(back[2].IsNull(), cases[i].mlNull);
        if (!cases[i].mlNull) {
            EXPECT_EQ(textOf(back[2]), "hello");
            // A language code is five bytes including its blanks, so the string is built with an
            // explicit length.
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(back[2].LanguageCode()), 5), "en   ");
        }
    }
    EXPECT_NE(buffer.TempFile(), nullptr);
}

// With one data language a multi-language column has depth 1, yet its values are arrays of
// one element; a row read back from the file must keep the shape it was written with.
TEST_F(VSBufferTest, MultiLanguageValueOfOneLanguageKeepsItsArrayShape) {
    const SQLColumnDescriptor variable("m", JSQL_ML_STRING, 0xFFFFFFFFu, true, SQL_VARIANCE_VARIABLE, TV_TRUE, 1);
    const SQLColumnDescriptor fixed("m", JSQL_ML_STRING, 4, true, SQL_VARIANCE_FIXED, TV_TRUE, 1);
    for (const SQLColumnDescriptor *column : {&variable, &fixed}) {
        SQLVSBuffer buffer({column}, 2);
        SQLValueStore value;
        const SQLValueStore *row[] = {&value};
        // Even rows hold an array of one element and odd rows a plain ML string, so neighbouring
        // rows in one column differ in shape. Row 4 is an array whose element is null.
        for (int n = 0; n < 6; ++n) {
            if (n % 2 == 0) {
                value.SetDimension(1);
                value.Element(0).SetMLString(u("und  "), u("ab"), 2);
                if (n == 4) value.Element(0).SetNull();
            } else {
                value.SetMLString(u("en   "), u("cd"), 2);
            }
            buffer.Write(row);
        }
        ASSERT_NE(buffer.TempFile(), nullptr);
        buffer.Iterate();
        for (int n = 0; n < 6; ++n) {
            const SQLValueStore *back = buffer.NextRowForRead();
            ASSERT_NE(back, nullptr);
            if (n % 2 == 1) {
                EXPECT_EQ(back[0].type, JSQL_ML_STRING) << n;
                // The fixed column is four bytes wide and may return "cd" with blanks behind it,
                // so the first two bytes are compared for both columns.
                EXPECT_EQ(textOf(back[0]).substr(0, 2), "cd");
                continue;
            }
            // The array shape is required for row 4 as well, where the single element is null.
            ASSERT_EQ(back[0].type, JSQL_ARRAY) << column->variance << " " << n;
            ASSERT_EQ(back[0].ElementCount(), 1);
            EXPECT_EQ(back[0].Element(0).IsNull(), n == 4);
            if (n != 4) {
                EXPECT_EQ(back[0].Element(0).type, JSQL_ML_STRING);
                EXPECT_EQ(textOf(back[0].Element(0)).substr(0, 2), "ab");
                EXPECT_EQ(std::string(reinterpret_cast<const char *>(back[0].Element(0).LanguageCode()), 5), "und  ");
            }
        }
    }
}

// The cache reuses an evicted row's stores; a null written into a store that last held an
// array must read as null, not as the array of the row before.
TEST_F(VSBufferTest, NullWrittenIntoAReusedArrayStoreStaysNull) {
    SQLColumnDescriptor a("a", JSQL_INTEGER, TV_TRUE, 3);
    // With a single cache row every write or read of another row reuses the same stores.
    SQLVSBuffer buffer({&a}, 1);
    SQLValueStore array, null;
    array.SetDimension(3);
    for (int e = 0; e < 3; ++e) array.Element(e).SetInteger(e + 1);
    // The store gets an INTEGER value before it is nulled, so this is a null scalar and not an
    // array of nulls.
    null.SetInteger(7);
    null.SetNull();
    const SQLValueStore *arrayRow[] = {&array};
    const SQLValueStore *nullRow[] = {&null};
    const SQLVSBufferId first = buffer.Write(arrayRow);
    const SQLVSBufferId second = buffer.Write(nullRow);  // takes over the first row's stores
    const SQLValueStore *back = buffer.GetForRead(second);
    // In the cache the null may appear as a scalar or as an array of null elements, and either
    // form is accepted. Once it has been through the file, the check below expects the array form.
    EXPECT_TRUE(back[0].type != JSQL_ARRAY ? back[0].IsNull() : back[0].Element(0).IsNull());
    back = buffer.GetForRead(first);  // the null row goes to the file and comes back
    ASSERT_EQ(back[0].type, JSQL_ARRAY);
    EXPECT_EQ(back[0].Element(2).value.i, 3);
    // Reading the first row has pushed the null row out, so this one is decoded from the file,
    // into stores that have just held 1, 2, 3.
    back = buffer.GetForRead(second);
    ASSERT_EQ(back[0].type, JSQL_ARRAY);
    for (int e = 0; e < 3; ++e) EXPECT_TRUE(back[0].Element(e).IsNull()) << e;
}

TEST_F(VSBufferTest, FixedSizeRowsComeBackInTheirDeclaredLength) {
    SQLColumnDescriptor i("i", JSQL_INTEGER, TV_FALSE, 1);
    SQLColumnDescriptor r("r", JSQL_REAL, TV_FALSE, 1);
    SQLColumnDescriptor t("t", JSQL_TIMESTAMP, TV_FALSE, 1);
    SQLColumnDescriptor s("s", JSQL_STRING, 6, false, SQL_VARIANCE_FIXED, TV_TRUE, 1);
    SQLColumnDescriptor m("m", JSQL_ML_STRING, 4, false, SQL_VARIANCE_FIXED, TV_TRUE, 2);
    SQLVSBuffer buffer({&i, &r, &t, &s, &m}, 2);
    ASSERT_TRUE(buffer.FixedRowSize());
    // The declared lengths add up to 45 bytes: 4 for the INTEGER, 8 each for REAL and TIMESTAMP, 6
    // for the string, 9 for each of two ML elements (five of code and four of text), and one more
    // byte.
    EXPECT_EQ(buffer.RowSize(), 4u + 8 + 8 + 6 + 2 * 9 + 1);
    SQLValueStore values[5];
    const SQLValueStore *row[] = {&values[0], &values[1], &values[2], &values[3], &values[4]};
    for (int n = 0; n < 5; ++n) {
        values[0].SetInteger(-n);
        values[1].SetInteger(n);  // an INTEGER in a REAL column comes back as REAL
        // 2^35 does not fit in 32 bits, so a timestamp cut to an int would show.
        values[2].SetTimestamp((1LL << 35) + n);
        values[3].SetString(u("ab"), 2);
        values[4].SetDimension(2);
        values[4].Element(0).SetMLString(u("de   "), u("xy"), 2);
        values[4].Element(1).SetMLString(u("fr   "), u("z"), 1);
        // The element is given a value and then nulled; the null must come back although its
        // neighbour in the same column is set.
        values[4].Element(1).SetNull();
        buffer.Write(row);
    }
    buffer.Iterate();
    for (int n = 0; n < 5; ++n) {
        const SQLValueStore *back = buffer.NextRowForRead();
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back[0].value.i, -n);
        EXPECT_EQ(back[1].type, JSQL_REAL);
        EXPECT_EQ(back[1].value.r, n);
        EXPECT_EQ(back[2].value.l, (1LL << 35) + n);
        // Two characters in a column of six come back with four blanks behind them.
        EXPECT_EQ(textOf(back[3]), "ab    ");
        EXPECT_EQ(textOf(back[4].Element(0)), "xy  ");
        EXPECT_TRUE(back[4].Element(1).IsNull());
    }
}

// RAW comparison is not padded, so a RAW column keeps each value's own length in the file:
// a value read back equals the one written whatever the cache size.
TEST_F(VSBufferTest, RawColumnKeepsEachValuesLengthWhateverTheCacheSize) {
    SQLColumnDescriptor w("w", JSQL_RAW, 4, false, SQL_VARIANCE_FIXED, TV_TRUE, 1);
    // One cache row sends values through the file, while a thousand keep them in memory; both must
    // give the same answer.
    for (int cacheRows : {1, 1000}) {
        SQLVSBuffer buffer({&w}, cacheRows);
        // The column is declared fixed with length 4, yet its rows are not of fixed size, because
        // each RAW value stores its own length.
        EXPECT_FALSE(buffer.FixedRowSize());
        SQLValueStore value;
        const SQLValueStore *row[] = {&value};
        std::vector<SQLVSBufferId> ids;
        // The four values are prefixes of one another, from 01 to 01 02 03 04, so length alone
        // tells them apart.
        for (int n = 1; n <= 4; ++n) {
            value.SetRaw(u("\x01\x02\x03\x04"), static_cast<unsigned>(n));
            ids.push_back(buffer.Write(row));
        }
        for (int n = 1; n <= 4; ++n) {
            SQLValueStore expected;
            expected.SetRaw(u("\x01\x02\x03\x04"), static_cast<unsigned>(n));
            const SQLValueStore *back = buffer.GetForRead(ids[static_cast<std::size_t>(n - 1)]);
            EXPECT_EQ(back->Length(), static_cast<unsigned>(n)) << cacheRows;
            // Compare looks at the length once the shared bytes match, so a value padded to four
            // bytes would not equal the one written.
            EXPECT_EQ(SQLValueStore::Compare(back, &expected, SQL_COMP_EQ), TV_TRUE) << cacheRows << " " << n;
        }
    }
}

// The Write that stores a value too long for its fixed column refuses it, whatever the
// cache size; the buffer stays as it was and later Writes go on.
TEST_F(VSBufferTest, ValueLongerThanAFixedColumnIsRefusedAtItsWrite) {
    SQLColumnDescriptor s("s", JSQL_STRING, 2, false, SQL_VARIANCE_FIXED, TV_TRUE, 1);
    SQLColumnDescriptor m("m", JSQL_ML_STRING, 2, false, SQL_VARIANCE_FIXED, TV_TRUE, 2);
    for (int cacheRows : {1, 1000}) {
        SQLVSBuffer buffer({&s, &m}, cacheRows);
        SQLValueStore text, languages;
        const SQLValueStore *row[] = {&text, &languages};
        languages.SetDimension(2);
        languages.Element(0).SetMLString(u("de   "), u("ab"), 2);
        languages.Element(1).SetMLString(u("fr   "), u("c"), 1);
        text.SetString(u("ok"), 2);
        buffer.Write(row);
        // Pass 0 spoils the string column with seven bytes for two, pass 1 a single language
        // element with three bytes for two. The other column stays valid each time.
        for (int tooLong : {0, 1}) {
            if (tooLong == 0)
                text.SetString(u("toolong"), 7);
            else
                languages.Element(1).SetMLString(u("fr   "), u("xyz"), 3);
            try {
                buffer.Write(row);
                // Reached when Write does not throw, and then the failure is recorded.
                ADD_FAILURE() << cacheRows << " " << tooLong;
            } catch (const SQLException &e) {
                // 22001 is the standard SQL state for string data that would be cut off on the
                // right.
                EXPECT_STREQ(e.GetSQLState(), "22001");
            }
            // Both values are made valid again, so the next pass has one fault of its own and the
            // later writes none.
            text.SetString(u("ok"), 2);
            languages.Element(1).SetMLString(u("fr   "), u("c"), 1);
        }
        for (int n = 0; n < 3; ++n) buffer.Write(row);
        buffer.Iterate();
        int rows = 0;
        while (const SQLValueStore *back = buffer.NextRowForRead()) {
            EXPECT_EQ(textOf(back[0]), "ok");
            ++rows;
        }
        // One row from before the refusals and three from after them; a refused row must not leave
        // a trace.
        EXPECT_EQ(rows, 4) << cacheRows;
    }
}

TEST_F(VSBufferTest, TwoBuffersGetTwoFilesAndAnExistingNameIsNotReused) {
    IntStringRows rows;
    // A cache of one row each, so three writes are enough to give both buffers a file.
    SQLVSBuffer a(rows.columns(), 1), b(rows.columns(), 1);
    for (int i = 0; i < 3; ++i) {
        rows.write(a, i, label(i));
        rows.write(b, i, label(i));
    }
    ASSERT_NE(a.TempFile(), nullptr);
    ASSERT_NE(b.TempFile(), nullptr);
    EXPECT_NE(a.TempFile()->Name(), b.TempFile()->Name());

    // Relies on the generated name following from rand(): the same seed before both steps makes
    // the new file's first candidate the name that is already taken.
    std::srand(12345);
    const std::string taken = SQLTempFile::TempName(dir.path(), "sql");
    // The unnamed stream is closed at the end of this statement, so the file exists with its
    // content before SQLTempFile looks for a name.
    std::ofstream(taken) << "someone else's";
    std::srand(12345);
    SQLTempFile file;
    EXPECT_NE(file.Name(), taken);
    std::ifstream in(taken);
    std::string content;
    std::getline(in, content);
    // The existing file must be neither truncated nor written to.
    EXPECT_EQ(content, "someone else's");
}

TEST(SQLTempFileName, Base52DigitsLeastSignificantFirst) {
    const std::string name = SQLTempFile::TempName("", "sql");
    // Makes sure something follows the prefix, as the loop over the digits would otherwise check
    // nothing.
    ASSERT_GT(name.size(), 3u);
    EXPECT_EQ(name.substr(0, 3), "sql");
    for (char c : name.substr(3)) EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(c))) << name;
    // A slash is put between directory and prefix, while the empty directory above yields a name
    // without one.
    EXPECT_EQ(SQLTempFile::TempName("/d", "p").rfind("/d/p", 0), 0u);
}

TEST_F(VSBufferTest, FailedFileWriteRaisesTheFileError) {
    IntStringRows rows;
    SQLVSBuffer buffer(rows.columns(), 1);
    const std::string big(100000, 'b');
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    // Writing past the file size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored the write fails with an error that the buffer can report.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Lowering the soft limit alone allows it to be raised again afterwards without special
    // rights.
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    bool raised = false;
    // The error may surface at a write or not until rows are fetched again, so both stand inside
    // the try block.
    try {
        for (int i = 0; i < 5; ++i) rows.write(buffer, i, big);
        buffer.Iterate();
        while (buffer.NextRowForRead()) {
        }
    } catch (const SQLException &e) {
        raised = true;
        EXPECT_STREQ(e.GetSQLState(), "QP020");
        EXPECT_EQ(e.GetKFXError(), 311);
    }
    // The limit holds for the whole process and is put back before the check, so that other files
    // can be written again.
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_TRUE(raised);
}

TEST_F(VSBufferTest, DamagedFileIsAFileErrorNotACrash) {
    struct Case {
        const char *what;
        // Three 32-bit fields, so 12 bytes are overwritten at the start of the file.
        uint32_t field[3];  // size, state, movedTo written over the first slot's header
    };
    const Case cases[] = {{"state", {16, 9, 0}},
                          {"size beyond the file", {0x7FFFFFF0u, 1, 0}},
                          {"forward beyond the file", {16, 3, 0x7FFFFFF0u}}};
    for (const auto &c : cases) {
        IntStringRows rows;
        SQLVSBuffer buffer(rows.columns(), 1);
        // With one cache row the second write pushes this row into the file, where it takes the
        // first slot at offset 0.
        const SQLVSBufferId first = rows.write(buffer, 1, "abc");
        rows.write(buffer, 2, "def");
        ASSERT_NE(buffer.TempFile(), nullptr);
        // Damage the header through the buffer's own stream, so that no stdio buffer hides it.
        auto *file = const_cast<SQLTempFile *>(buffer.TempFile());
        file->Seek(0, SEEK_SET);
        file->Write(c.field, sizeof c.field);
        try {
            // The cache holds the second row, so this read has to go through the damaged header.
            buffer.GetForRead(first);
            ADD_FAILURE() << c.what;
        } catch (const SQLException &e) {
            EXPECT_STREQ(e.GetSQLState(), "QP020") << c.what;
        }
    }
}

// A BLOB column (a join keeps every column of its buffered side) keeps its bytes and NULL,
// in the cache and in the file.
TEST_F(VSBufferTest, BlobColumnKeepsItsValuesInTheCacheAndTheFile) {
    SQLColumnDescriptor blob("b", JSQL_BLOB, TV_TRUE, 1);
    for (int cacheRows : {1, 1000}) {
        SQLVSBuffer buffer({&blob}, cacheRows);
        SQLValueStore value;
        const SQLValueStore *row[] = {&value};
        // The value begins with a zero byte, so it survives only if the length of 3 is followed
        // and not a terminator.
        value.SetBlob(u("\x00\xFF\x10"), 3);
        const SQLVSBufferId full = buffer.Write(row);
        value.SetBlob(u(""), 0);
        value.SetNull();
        const SQLVSBufferId none = buffer.Write(row);
        // The third row pushes the null row out of the one-row cache, so both reads below come
        // from the file in that pass.
        value.SetBlob(u("\x7F"), 1);
        buffer.Write(row);
        const SQLValueStore *back = buffer.GetForRead(full);
        ASSERT_EQ(back->type, JSQL_BLOB) << cacheRows;
        ASSERT_EQ(back->Length(), 3u) << cacheRows;
        EXPECT_EQ(std::memcmp(back->Bytes(), "\x00\xFF\x10", 3), 0) << cacheRows;
        back = buffer.GetForRead(none);
        EXPECT_TRUE(back->IsNull()) << cacheRows;
    }
}

TEST(SQLVSRowFormat, RoundTripAndTruncatedInput) {
    SQLColumnDescriptor i("i", JSQL_INTERVAL_DAYS, TV_FALSE, 1);
    SQLColumnDescriptor s("s", JSQL_RAW, 0xFFFFFFFFu, false, SQL_VARIANCE_VARIABLE, TV_TRUE, 1);
    std::vector<const SQLColumnDescriptor *> columns{&i, &s};
    // Writer and reader share one layout, because the bytes can be decoded only with the columns
    // they were encoded for.
    SQLVSRowFormat::RowLayout layout(columns);
    EXPECT_FALSE(layout.Fixed());
    SQLVSRowWriter writer(layout);
    SQLVSRowReader reader(layout);
    SQLValueStore values[2];
    values[0].SetIntervalDays(-70000);
    values[1].SetRaw(u("\x00\xFF\x10"), 3);
    std::vector<unsigned char> bytes;
    const uint32_t size = writer.Encode(values, bytes);
    // Twelve bytes: one leading byte, the interval at 1 to 4, the length of the RAW value at 5 to
    // 8 and its three bytes at 9 to 11.
    EXPECT_EQ(size, 1u + 4 + 4 + 3);
    // -70000 is FFFEEE90 in 32 bits, so the first byte of the value is FF.
    EXPECT_EQ(bytes[1], 0xFF);  // -70000 most significant byte first
    SQLValueStore back[2];
    reader.Decode(bytes.data(), size, back);
    EXPECT_EQ(back[0].value.i, -70000);
    EXPECT_EQ(back[1].Length(), 3u);
    // Every shorter length from 0 to 11 must be refused, wherever the cut falls: in the leading
    // byte, a value, the length or the data.
    for (uint32_t cut = 0; cut < size; ++cut) EXPECT_THROW(reader.Decode(bytes.data(), cut, back), SQLException);
    bytes[5] = 0x7F;  // a length far beyond the row
    EXPECT_THROW(reader.Decode(bytes.data(), size, back), SQLException);
}

TEST(SQLVSBufferId, OrderAndSortedArray) {
    SQLValueStore *external[1] = {nullptr};
    // An id holds either a number or a pointer to an outside row; x is of the second kind.
    const SQLVSBufferId a(10u), b(20u), x(external);
    EXPECT_EQ(x.GetKind(), SQLVSBufferId::External);
    EXPECT_EQ(x.GetExternal(), external);
    EXPECT_LT(SQLVSBufferId::Compare(a, b), 0);
    // Numbered ids sort before external ones, and among themselves by number.
    EXPECT_LT(SQLVSBufferId::Compare(b, x), 0);
    EXPECT_EQ(SQLVSBufferId::Compare(a, SQLVSBufferId(10u)), 0);
    SQLVSBufferIdKeySQLVSBufferIdArray index;
    // The larger key goes in first, so the walk below shows that the index sorts its keys and does
    // not keep the order of insertion.
    index.Insert(b, a);
    index.Insert(a, b);
    EXPECT_EQ(index.Lookup(a), b);
    // A second entry for a key is refused even with a different value.
    EXPECT_THROW(index.Insert(a, a), SLExDuplicate);
    // The execution tree walks the index under the stepper's own class name.
    SQLVSBufferIdKeySQLVSBufferIdArraystepper s(index);
    ASSERT_TRUE(s.First());
    EXPECT_EQ(s.GetCurrentKey(), a);
    ASSERT_TRUE(s.Next());
    EXPECT_EQ(s.GetCurrentKey(), b);
    EXPECT_FALSE(s.Next());
}

// Once the cache rows exist and have held their largest values, writing rows (spilling the
// oldest to the file) and reading them back allocates nothing.
TEST_F(VSBufferTest, WarmCacheAllocatesNothingPerRow) {
    IntStringRows rows;
    SQLVSBuffer buffer(rows.columns(), 8);
    const std::string text(16, 't');
    std::vector<SQLVSBufferId> ids;
    // Room for all 2000 ids is taken now, so push_back cannot allocate inside the counted stretch.
    ids.reserve(2000);
    // Fifty writes and reads through eight cache rows warm up the stores and the file path with
    // texts of the same 16 characters that the counted part uses.
    for (int n = 0; n < 50; ++n) ids.push_back(rows.write(buffer, n, text));
    for (int n = 0; n < 50; ++n) buffer.GetForRead(ids[static_cast<std::size_t>(n)]);
    // Counting starts after the warm-up, and the stretch measured covers writes with spills, reads
    // by id and a full iteration.
    const std::size_t before = zamo_test::AllocationCount();
    for (int n = 50; n < 2000; ++n) ids.push_back(rows.write(buffer, n, text));
    // Steps of 7 reach rows from 0 to 1995, nearly all of them long gone from a cache of eight.
    for (int n = 0; n < 2000; n += 7) {
        const SQLValueStore *back = buffer.GetForRead(ids[static_cast<std::size_t>(n)]);
        EXPECT_EQ(back[0].value.i, n);
    }
    buffer.Iterate();
    while (buffer.NextRowForRead() != nullptr) {
    }
    EXPECT_EQ(zamo_test::AllocationCount(), before);
}
