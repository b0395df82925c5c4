// The fetch of a table leaf from an in-process driver library: when the library is asked,
// what it is handed, the dictionary round of 513, its errors, and the driver process case.
#include "sql/RowSource/SQLRSComboFetch.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbc/tests/dbc_fixture.h"
#include "sql/Exception/SQLExKFXError.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/NetWork/tests/SQLScriptedDriver.h"
#include "sql/RowSource/tests/SQLRSMemFetch.h"
#include "sql/RowSource/tests/SQLRSTreeSupport.h"
#include "sql/Schema/tests/SQLDictionaryDouble.h"
#include "sql/Statement/SQLStatementExecContext.h"

namespace {

// The library's factory: answers each call with the next scripted error (0: a fetch).
struct FakeLibrary {
    // Call n is answered with errors[n] and calls past the end with 0, so {513} lets the first
    // call fail and the second succeed.
    std::vector<int> errors;
    // Holds table/company/hint count/ansi for each call, failed ones included. A null hints
    // pointer shows as -1.
    std::vector<std::string> calls;
    SQLLogger *logger = nullptr;
    // The hooks are static functions without an instance and reach the test's library through this
    // pointer, so it must be set before a hook runs.
    static FakeLibrary *active;

    static SQLRSFetch *fetch(const char *table, int company, const SQLIndexHints *hints, int ansi, int *error) {
        FakeLibrary &self = *active;
        self.calls.push_back(std::string(table) + "/" + std::to_string(company) + "/" +
                             std::to_string(hints ? hints->count : -1) + "/" + std::to_string(ansi));
        // The call is already recorded, so its own index is size() - 1.
        const size_t n = self.calls.size() - 1;
        *error = n < self.errors.size() ? self.errors[n] : 0;
        if (*error != 0) return nullptr;
        return new SQLRSMemFetch(rstest::Table({{"1", "2", "x"}}), SQLRSMemFetch::RefuseAll);
    }
    static void setLogger(SQLLogger *logger) { active->logger = logger; }
};
FakeLibrary *FakeLibrary::active = nullptr;

class ComboFetch : public DbcFixture {
protected:
    void SetUp() override {
        DbcFixture::SetUp();
        // The entry is for pxcus, which gives pxcus010 a read driver. The last test replaces it
        // with pxord to take that driver away.
        write("lib/tabledef6.2", "pxcus:*:msqlib(db=a)\n");
        FakeLibrary::active = &library;
        ComboFetchFactory = FakeLibrary::fetch;
        CombosetSQLLogger = FakeLibrary::setLogger;
        // The creator captures this, so TearDown has to put the previous one back before the
        // fixture is gone.
        previous = SQLRSFetchFactory::Install([this](const char *table, int company, const SQLIndexHints *) {
            created.push_back(std::string(table) + "/" + std::to_string(company));
            return new SQLRSMemFetch(rstest::Table({{"2", "3", "y"}}), SQLRSMemFetch::RefuseAll);
        });
        driver.servers[0].attach_flags = KFX_ATTACH_IN_PROCESS;
    }
    void TearDown() override {
        SQLRSFetchFactory::Install(previous);
        ComboFetchFactory = nullptr;
        CombosetSQLLogger = nullptr;
        FakeLibrary::active = nullptr;
        DbcFixture::TearDown();
    }
    // 0x3D0 is 0x3C0 plus 0x10, the bit that reaches the library as ansi 1. The hints and the
    // context are locals that end with this call, while the returned fetch lives on.
    std::unique_ptr<SQLRSFetch> fetch(int prepareMode = 0x3D0, int mayAsk = 1) {
        SQLStatementExecContext context{prepareMode, 1, mayAsk};
        SQLIndexHints hints;
        hints.count = 1;
        return std::unique_ptr<SQLRSFetch>(SQLRSCreateTableFetch("pxcus010", 7, &hints, &context));
    }
    // Gives 0 when body throws nothing, so an expected number other than 0 also proves that an
    // SQLException was raised.
    int kfxErrorOf(const std::function<void()> &body) {
        try {
            body();
        } catch (const SQLException &e) {
            return e.GetKFXError();
        }
        return 0;
    }

    SQLDictionaryDouble dictionary;
    ScriptedDriver driver;
    FakeLibrary library;
    std::vector<std::string> created;
    SQLRSFetchFactory::Creator previous;
};

TEST_F(ComboFetch, AnInProcessDriverGivesTheLibrarysFetchWithAMapper) {
    std::unique_ptr<SQLRSFetch> made = fetch();
    EXPECT_EQ(library.calls, std::vector<std::string>{"pxcus010/7/1/1"});  // unmapped company, ANSI bit
    EXPECT_EQ(library.logger, SQLLogger::Instance());
    // The mapper tells the two routes apart: in the driver process case it is null.
    ASSERT_NE(made->GetSessionIdMapper(), nullptr);
    EXPECT_TRUE(created.empty());
}

TEST_F(ComboFetch, WithoutTheAnsiBitTheLibraryIsToldZero) {
    fetch(0x3C0);
    EXPECT_EQ(library.calls, std::vector<std::string>{"pxcus010/7/1/0"});
}

TEST_F(ComboFetch, AMissingDictionaryIsSentAndTheLibraryAskedOnceMore) {
    // Call 0 takes the 513 and call 1 lies past the list and gets 0, hence two calls and a fetch.
    library.errors = {513};
    std::unique_ptr<SQLRSFetch> made = fetch();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(library.calls.size(), 2u);
    ASSERT_EQ(driver.dictionaries.size(), 1u);
    EXPECT_EQ(driver.dictionaries[0].session, &driver.sessions[0]);
    // Eight characters of the name, a zero byte and a byte 7, the company asked for, make 10
    // bytes. The length is passed because the string would otherwise end at the zero byte.
    EXPECT_EQ(std::string(driver.dictionaries[0].entries.begin(), driver.dictionaries[0].entries.end()),
              std::string("pxcus010\0\x07", 10));
}

// Every error the dictionary does not mend reaches the statement as that database error.
TEST_F(ComboFetch, AnErrorThatRemainsIsRaisedWithItsNumber) {
    struct Case {
        std::vector<int> errors;
        int raised;
        size_t dictionariesSent;
    };
    // A second 513 is raised after one dictionary was sent, 604 is raised at once without a
    // dictionary, and 208 on the second try replaces the first 513.
    for (const Case &c : {Case{{513, 513}, 513, 1}, Case{{604}, 604, 0}, Case{{513, 208}, 208, 1}}) {
        // The number of recorded calls selects the scripted error. Without this reset the 604 case
        // would start at index 2, past its list, and succeed.
        library.calls.clear();
        driver.dictionaries.clear();
        library.errors = c.errors;
        EXPECT_EQ(kfxErrorOf([&] { fetch(); }), c.raised);
        EXPECT_EQ(driver.dictionaries.size(), c.dictionariesSent);
    }
}

TEST_F(ComboFetch, AFailedDictionaryRequestRaisesItsError) {
    library.errors = {513};
    // This number equals the library's own error, so the single library call below is what shows
    // that the second try was not made.
    driver.dictionaryError = 513;
    EXPECT_EQ(kfxErrorOf([&] { fetch(); }), 513);
    EXPECT_EQ(library.calls.size(), 1u);
}

TEST_F(ComboFetch, AFailedDriverLookupRaisesItsError) {
    // The lookup comes before the library is asked, so its error leaves no call behind.
    driver.getServerError = 525;
    EXPECT_EQ(kfxErrorOf([&] { fetch(); }), 525);
    EXPECT_TRUE(library.calls.empty());
}

TEST_F(ComboFetch, ADriverProcessGetsTheInstalledFetch) {
    driver.servers[0].attach_flags = 0;
    std::unique_ptr<SQLRSFetch> made = fetch();
    // The creator receives the company as the caller gave it, 7, just as the library does in the
    // other case.
    EXPECT_EQ(created, std::vector<std::string>{"pxcus010/7"});
    EXPECT_TRUE(library.calls.empty());
    EXPECT_EQ(made->GetSessionIdMapper(), nullptr);
}

// Without permission from the context no driver is asked while the tree is built; a table
// without a read driver is left to the fetch creator.
TEST_F(ComboFetch, TheDriverIsNotAskedWhenTheLibraryMayNotServe) {
    // Armed as a tripwire: a driver lookup in either fetch would raise 525 and end the test. The
    // first fetch is held back by mayAsk 0, the second by the table file that no longer names
    // pxcus.
    driver.getServerError = 525;
    fetch(0x3D0, 0);
    write("lib/tabledef6.2", "pxord:*:msqlib(db=a)\n");
    fetch();
    EXPECT_TRUE(library.calls.empty());
    EXPECT_EQ(created.size(), 2u);
}

}  // namespace
