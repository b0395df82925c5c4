// The text reader over an in-memory text table: lines joined in line order, blank and
// missing texts, one tree per company (given the logical number), re-attaching after a
// session closed, and text_content reading through it.
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "sql/Exception/SQLException.h"
#include "sql/RowSource/SC/SQLRSSCTextContent.h"
#include "sql/RowSource/TextReader/SQLTextReader.h"
#include "sql/RowSource/tests/SQLRSTreeSupport.h"
#include "sql/Schema/SQLSchema.h"
#include "sql/Schema/tests/SQLDictionaryDouble.h"

using namespace rstest;

namespace {
// Runs the real reader against a fake dictionary and an in-memory leaf that a replaced fetch
// factory supplies. The fixture fills the table, installs the factory and drops any reader left by
// an earlier test, so that build counts start at zero. The factory records the company of every
// request and can be told to fail once, either at creation or later in optimisation. The tests
// read through one helper and then look at the result, the number of builds, the recorded
// companies and the session the leaf is attached to.
const SQLDDColumn ctxt{"ctxt", 1, 4, 1, 0, 0, nullptr};
const SQLDDColumn clan{"clan", 6, 1, 1, 0, 4, nullptr};
const SQLDDColumn seqe{"seqe", 1, 4, 1, 0, 5, nullptr};
const SQLDDColumn text{"text", 6, 20, 1, 0, 9, nullptr};
const SQLDDColumn *const cols[] = {&ctxt, &clan, &seqe, &text};
const SQLDDTable kqtxt{"kqtxt010", cols, 4, {nullptr, nullptr}, nullptr};

// A text table whose optimisation fails; it says when it is deleted.
class FailingOptimisation : public SQLRSMemFetch {
public:
    // The flag belongs to the fixture, so it can still be read after the tree, and this leaf with
    // it, is gone.
    FailingOptimisation(std::shared_ptr<const SQLMemTable> table, Mode mode, bool *deleted)
        : SQLRSMemFetch(std::move(table), mode), deleted(deleted) {}
    ~FailingOptimisation() override { *deleted = true; }
    SQLRowSource *OptimizeTree(SQLHints *, List<const SQLRSSCSearchCond *> *) override {
        throw SQLException("HY000", 505, SQLString("driver lost"));
    }

private:
    bool *deleted;
};

// (text number, language, line, text)
using Line = std::tuple<int, char, int, std::string>;

class TextReader : public ::testing::TestWithParam<SQLRSMemFetch::Mode> {
protected:
    TextReader() {
        dictionary.Table(kqtxt);
        // The tests still expect 100 and 200 to arrive at the factory as given: the reader must
        // not apply an offset itself.
        dictionary.compnrOffsets["kqtxt010"] = 7;
        SQLSchemaPtr schema = SQLSchemaMgr::GetSchema("kqtxt010");
        table = std::make_shared<SQLMemTable>();
        for (int c = 0; c < schema->GetNumCols(); ++c) table->columns.push_back(*schema->GetColumnDescriptor(c));
        // The positions are looked up by name, so the rows below do not depend on the order in
        // which the schema holds its columns.
        const int ids[] = {schema->GetColumnId("ctxt"), schema->GetColumnId("clan"), schema->GetColumnId("seqe"),
                           schema->GetColumnId("text")};
        const std::vector<Line> lines = {{1, 'e', 2, "big  "}, {1, 'e', 3, "world   "}, {1, 'e', 1, "Hello "},
                                         {1, 'd', 1, "Hallo"}, {2, 'e', 1, "   "},      {2, 'e', 2, " "}};
        for (const Line &l : lines)
            table->AddRow([&](SQLValueStore *v) {
                // Columns other than the four set below would otherwise be left without a defined
                // value.
                for (int c = 0; c < schema->GetNumCols(); ++c) v[c].SetNull();
                v[ids[0]].SetInteger(std::get<0>(l));
                const char language = std::get<1>(l);
                v[ids[1]].SetString(reinterpret_cast<const unsigned char *>(&language), 1);
                v[ids[2]].SetInteger(std::get<2>(l));
                v[ids[3]].SetString(reinterpret_cast<const unsigned char *>(std::get<3>(l).data()),
                                    static_cast<unsigned>(std::get<3>(l).size()));
            });
        const SQLRSMemFetch::Mode mode = GetParam();
        // Install hands back the creator that was active before; the destructor puts it back.
        previous =
            SQLRSFetchFactory::Install([this, mode](const char *, int company, const SQLIndexHints *) -> SQLRSFetch * {
                // Recorded before the failure switches are looked at, so a refused request is
                // counted as well.
                companies.push_back(company);
                if (failNext) {
                    // The switch is cleared before the throw, so just one build fails and the next
                    // one succeeds.
                    failNext = false;
                    throw SQLException("HY000", 505, SQLString("no driver"));
                }
                if (failOptimisation) {
                    failOptimisation = false;
                    return new FailingOptimisation(table, mode, &failedTreeDeleted);
                }
                // The tree owns the leaf; this pointer may be used only while the tree built with
                // it exists.
                leaf = new SQLRSMemFetch(table, mode);
                return leaf;
            });
        // Must come after Install in effect: the next Instance() call starts a reader without a
        // tree, whose first build goes through the factory above.
        SQLTextReader::DeleteInstance();
    }
    ~TextReader() override {
        // The reader goes first, while the dictionary and the table that its tree was built on are
        // still alive.
        SQLTextReader::DeleteInstance();
        SQLRSFetchFactory::Install(previous);
    }
    std::string read(int number, char language, int company = 100, unsigned session = 1) {
        SQLValueStore result;
        SQLTextReader::Instance()->ReadText(number, static_cast<unsigned char>(language), company, session, &result);
        if (result.IsNull()) return "NULL";
        // The quotes keep an empty text ('') distinct from the word NULL.
        return "'" + std::string(reinterpret_cast<const char *>(result.Bytes()), result.Length()) + "'";
    }

    SQLDictionaryDouble dictionary;
    std::shared_ptr<SQLMemTable> table;
    std::vector<int> companies;
    SQLRSMemFetch *leaf = nullptr;
    bool failNext = false;
    bool failOptimisation = false;
    bool failedTreeDeleted = false;
    SQLRSFetchFactory::Creator previous;
};

TEST_P(TextReader, JoinsTheLinesInLineOrder) {
    EXPECT_EQ(read(1, 'e'), "'Hello big  world'");
    EXPECT_EQ(read(1, 'd'), "'Hallo'");
    // The lines "   " and " " join to four blanks, which are all stripped; since rows were found,
    // the result is empty and not NULL.
    EXPECT_EQ(read(2, 'e'), "''");
    EXPECT_EQ(read(3, 'e'), "NULL");
    EXPECT_EQ(read(1, 'x'), "NULL");
    // Five reads with different numbers and languages share one tree, because these values are
    // only bound again.
    EXPECT_EQ(SQLTextReader::Instance()->Builds(), 1);
}

TEST_P(TextReader, OneTreePerCompanyGivenTheLogicalNumber) {
    read(1, 'e', 100);
    read(1, 'e', 200);
    read(1, 'e', 100);
    // The reader keeps just the tree of the last company, so going back to 100 costs a third
    // build.
    EXPECT_EQ(SQLTextReader::Instance()->Builds(), 3);
    EXPECT_EQ(companies, (std::vector<int>{100, 200, 100}));
}

TEST_P(TextReader, ReattachesAfterASessionClosed) {
    read(1, 'e', 100, 1);
    EXPECT_EQ(leaf->attachedSession, 1);
    // The tree is attached to session 1, yet passing 2 closes it too: the argument does not select
    // anything.
    SQLTextReader::Instance()->DetachFromSession(2);
    EXPECT_EQ(leaf->attachedSession, -1);
    EXPECT_EQ(read(1, 'e', 100, 1), "'Hello big  world'");
    EXPECT_EQ(leaf->attachedSession, 1);
    // A new session closes and attaches the same tree, so the build count below stays at 1.
    read(1, 'e', 100, 3);
    EXPECT_EQ(leaf->attachedSession, 3);
    EXPECT_EQ(SQLTextReader::Instance()->Builds(), 1);
}

TEST_P(TextReader, AFailedBuildLeavesNoTreeAndTheNextReadBuildsAndAttaches) {
    read(1, 'e', 100, 1);
    // The tree for company 100 is dropped before the factory is asked, so after the throw there is
    // none at all.
    failNext = true;
    EXPECT_THROW(read(1, 'e', 200, 1), SQLException);
    EXPECT_EQ(read(1, 'e', 200, 1), "'Hello big  world'");
    // The session number is the same as before the failure, but the new tree still had to be
    // attached, which works because a build resets the session to 0.
    EXPECT_EQ(leaf->attachedSession, 1);
}

TEST_P(TextReader, AFailedOptimisationDeletesTheTreeItWasBuilding) {
    failOptimisation = true;
    // The throw comes after the operators have been put on top of the leaf, so deleting the leaf
    // shows that the whole chain was released.
    EXPECT_THROW(read(1, 'e'), SQLException);
    EXPECT_TRUE(failedTreeDeleted);
    EXPECT_EQ(read(1, 'e'), "'Hello big  world'");
}

TEST_P(TextReader, TextContentReadsThroughTheReader) {
    auto t = std::make_shared<SQLMemTable>();
    t->columns = {IntColumn("company")};
    t->AddRow([](SQLValueStore *v) { v[0].SetInteger(300); });
    SQLRSSCTextContent content(Int(1), Str("e"), Col(0), "pxtab010");
    SQLRSMemFetch rows(t, SQLRSMemFetch::RefuseAll);
    SQLRSPrepareContext context;
    rows.Prepare(&context);
    const SQLValueStore *store = rows.GetValueStoreAddr(0);
    context.Scope()->PushMap(
        1, new const SQLValueStore *[1] { store });
    context.Scope()->PushRowSource(&rows);
    const SQLValueStore *result = content.Prepare(&context);
    // The scope is taken down before execution, so Evaluate has to work with what Prepare
    // resolved.
    context.Scope()->PopMap();
    context.Scope()->PopRowSource();
    rows.Exec();
    ASSERT_TRUE(rows.Fetch());
    content.Evaluate();
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(result->Bytes()), result->Length()), "Hello big  world");
    // The company is read from the row's column, 300, and not from a fixed value.
    EXPECT_EQ(companies, std::vector<int>{300});
    rows.Break();
}

// The results must be the same whether the leaf refuses what optimisation offers it or takes it
// over.
INSTANTIATE_TEST_SUITE_P(BothModes, TextReader,
                         ::testing::Values(SQLRSMemFetch::RefuseAll, SQLRSMemFetch::AcceptAndEvaluate));
}  // namespace
