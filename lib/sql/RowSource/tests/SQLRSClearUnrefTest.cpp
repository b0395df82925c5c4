// Clear/unref over an in-memory leaf: fills by mode and key, empty values by type, array
// elements, untreated columns passed through, and the errors of types without an empty value.
#include <gtest/gtest.h>

#include "sql/Exception/SQLException.h"
#include "sql/RowSource/SQLRSClearUnref.h"
#include "sql/RowSource/tests/SQLRSTreeSupport.h"

using namespace rstest;

namespace {
using Op = SQLRSClearUnref::Op;

// Checks how NULL values are replaced on their way up from a one-row table. The helpers build the
// row, wrap the leaf in a clear/unref operator with the given ops, and return its rows as
// comma-separated text. An op names the column ids it treats, a mode and, for ClearUnref, a key
// whose values decide between blank and fill character. Where the text form is not enough, a test
// prepares, executes and fetches the operator itself and looks at the value stores.
std::shared_ptr<SQLMemTable> oneRow(std::vector<SQLColumnDescriptor> columns,
                                    const std::function<void(SQLValueStore *)> &fill) {
    auto t = std::make_shared<SQLMemTable>();
    t->columns = std::move(columns);
    t->AddRow(fill);
    return t;
}

SQLColumnDescriptor fixedText(unsigned length) {
    return SQLColumnDescriptor("", JSQL_STRING, length, false, SQL_VARIANCE_FIXED, TV_TRUE, 1);
}

std::vector<std::string> run(std::shared_ptr<SQLMemTable> t, std::vector<std::unique_ptr<Op>> ops) {
    // The '*' is the fill character, so an unreferenced text of length 3 shows as "***".
    SQLRSClearUnref c(new SQLRSMemFetch(t, SQLRSMemFetch::RefuseAll), std::move(ops), '*');
    return Rows(&c);
}

// The ops come as raw pointers because an initializer list can only copy its elements, and a
// unique_ptr cannot be copied. The fold appends them in argument order.
template <class... Ops>
std::vector<std::unique_ptr<Op>> ops(Ops *...o) {
    std::vector<std::unique_ptr<Op>> v;
    (v.emplace_back(o), ...);
    return v;
}

TEST(ClearUnref, FillsByMode) {
    struct Case {
        const char *name;
        SQLRSClearUnref::Mode mode;
        // A function and not a list, so that a fresh key is made for the op when its case runs; an
        // empty one stands for no key.
        std::function<pSQLRSSCValueExprList *()> key;
        std::string row;
    };
    // Column 0 is a NULL text and shows the mode: "***" for unref, empty for clear. Column 1 is a
    // NULL integer and becomes 0 either way. Column 2 is treated but has a value, so "keep" stays;
    // column 3 is in no op.
    const std::vector<Case> cases = {
        {"unref", SQLRSClearUnref::Unref, nullptr, "***,0,keep,pass"},
        {"clear", SQLRSClearUnref::Clear, nullptr, ",0,keep,pass"},
        {"key_blank", SQLRSClearUnref::ClearUnref,
         [] {
             // One empty part is enough to make the whole key empty, although the other part is
             // "x"; the row is cleared.
             return Exprs({Str("  "), Str("x")});
         },
         ",0,keep,pass"},
        {"key_null", SQLRSClearUnref::ClearUnref, [] { return Exprs({Null()}); }, ",0,keep,pass"},
        {"key_zero", SQLRSClearUnref::ClearUnref, [] { return Exprs({Int(0)}); }, ",0,keep,pass"},
        {"key_full", SQLRSClearUnref::ClearUnref,
         [] {
             // Both parts have a value, so the row is treated as unreferenced and filled with
             // "***".
             return Exprs({Str("x"), Int(3)});
         },
         "***,0,keep,pass"},
    };
    for (const Case &c : cases) {
        auto t = oneRow({fixedText(3), IntColumn(), fixedText(4), fixedText(4)}, [](SQLValueStore *v) {
            v[0].SetNull();
            v[1].SetNull();
            v[2].SetString(reinterpret_cast<const unsigned char *>("keep"), 4);
            v[3].SetString(reinterpret_cast<const unsigned char *>("pass"), 4);
        });
        auto rows = run(t, ops(new Op({0, 1, 2}, c.mode, c.key ? c.key() : nullptr)));
        ASSERT_EQ(rows.size(), 1u) << c.name;
        EXPECT_EQ(rows[0], c.row) << c.name;
    }
}

TEST(ClearUnref, ArrayElementsAndMultiLanguageValues) {
    auto t = oneRow({SQLColumnDescriptor("", JSQL_INTEGER, TV_TRUE, 3),
                     SQLColumnDescriptor("", JSQL_ML_STRING, 2, false, SQL_VARIANCE_FIXED, TV_TRUE, 1)},
                    [](SQLValueStore *v) {
                        // The array gets its dimension before its elements are set. With NULL, 5,
                        // NULL the fill has to work per element and give 0, 5, 0.
                        v[0].SetDimension(3);
                        v[0].Element(0).SetNull();
                        v[0].Element(1).SetInteger(5);
                        v[0].Element(2).SetNull();
                        v[1].SetNull();
                    });
    // Built directly and not through run(), since the test needs the value stores after the fetch.
    SQLRSClearUnref c(new SQLRSMemFetch(t, SQLRSMemFetch::RefuseAll), ops(new Op({0, 1}, SQLRSClearUnref::Unref)), '#');
    SQLRSPrepareContext context;
    c.Prepare(&context);
    c.Exec();
    ASSERT_TRUE(c.Fetch());
    const SQLValueStore *a = c.GetValueStoreAddr(0);
    EXPECT_EQ(a->Element(0).value.i, 0);
    EXPECT_EQ(a->Element(1).value.i, 5);
    EXPECT_EQ(a->Element(2).value.i, 0);
    const SQLValueStore *m = c.GetValueStoreAddr(1);
    ASSERT_EQ(m->type, JSQL_ML_STRING);
    // The language code is compared over five bytes, blanks included: "und" is padded on the
    // right.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(m->LanguageCode()), 5), "und  ");
    // The declared length is 2, so the fill character '#' appears twice.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(m->Bytes()), m->Length()), "##");
    c.Break();
}

TEST(ClearUnref, TypesWithoutAnEmptyValueAreErrors) {
    auto t =
        oneRow({SQLColumnDescriptor("", JSQL_INTERVAL_DAYS, TV_TRUE, 1)}, [](SQLValueStore *v) { v[0].SetNull(); });
    try {
        run(t, ops(new Op({0}, SQLRSClearUnref::Clear)));
        // Reached only if nothing was thrown; without it a run that succeeds would pass the test.
        FAIL();
    } catch (const SQLException &e) {
        // State, number and message are all compared, because another failure could raise an
        // SQLException too.
        EXPECT_STREQ(e.GetSQLState(), "QP999");
        EXPECT_EQ(e.GetKFXError(), 215);
        EXPECT_EQ(std::string(e.GetMessageText()->GetString()), "Unexpected SQL type 32");
    }
}

// A BLOB key is empty as a RAW one is: without bytes or with zero bytes only.
TEST(ClearUnref, BlobKeyIsEmptyWithoutNonZeroBytes) {
    const SQLColumnDescriptor blob("", JSQL_BLOB, TV_TRUE, 1);
    // The explicit length 2 keeps the zero bytes, at which a plain literal would end. In the last
    // case a single non-zero byte after a zero one makes the key full, so the text is filled.
    const struct {
        std::string bytes;
        std::string row;
    } cases[] = {{"", ""}, {std::string("\0\0", 2), ""}, {std::string("\0b", 2), "***"}};
    for (const auto &c : cases) {
        auto t = oneRow({fixedText(3), blob}, [&](SQLValueStore *v) {
            v[0].SetNull();
            v[1].SetBlob(reinterpret_cast<const unsigned char *>(c.bytes.data()),
                         static_cast<unsigned>(c.bytes.size()));
        });
        auto rows = run(t, ops(new Op({0}, SQLRSClearUnref::ClearUnref, Exprs({Col(1, blob)}))));
        ASSERT_EQ(rows.size(), 1u) << c.bytes.size();
        // The blob is the key but not a treated column; it passes through and Rows shows it as
        // "?".
        EXPECT_EQ(rows[0], c.row + ",?") << c.bytes.size();
    }
}

TEST(ClearUnref, TraceAndClone) {
    auto t = oneRow({fixedText(3)}, [](SQLValueStore *v) { v[0].SetNull(); });
    SQLRSClearUnref c(new SQLRSMemFetch(t, SQLRSMemFetch::RefuseAll),
                      ops(new Op({0}, SQLRSClearUnref::ClearUnref, Exprs({Int(1)}))), '*');
    // Cloning is refused with an exception, and the operator stays usable for the log below.
    EXPECT_THROW(c.Clone(nullptr), SQLException);
    TraceCapture trace(0x102);
    c.Log();
    const std::string text = trace.Text();
    // Each fragment is searched from the start of the trace, so their order is not checked.
    for (const char *line :
         {"SQLRSClearUnref(", "SQLRSClearUnrefOp(", "ColIds: 0 ", "Mode: ClearUnref", "Foreign Key: ", "Child:"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}
}  // namespace
