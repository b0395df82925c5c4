// Logger masks from both resources, indentation, stream operators and manipulators.
#include "sql/Logger/SQLLogger.h"

#include <gtest/gtest.h>

#include <string>

#include "sql/Common/SQLRuntimeServices.h"
#include "sql/Logger/SQLLogOutput.h"
#include "sql/Type/SQLColumnDescriptor.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {
// Checks the masks built from the two trace resources, then the exact text a logger writes to
// standard error. Mask tests change the process-wide ClientResources and put default values back,
// because loggers built later read them in their constructor. Output tests install the fixture's
// logger as the instance, since value operators write through the instance and not through their
// left operand.
long maskFor(int keloSqlTrace, int kqSqlTrace) {
    auto &resources = SQLRuntime::ClientResources();
    resources.kelo_sql_trace = keloSqlTrace;
    resources.kq_sql_trace = kqSqlTrace;
    const long mask = SQL_get_log_flags();
    resources = SQLRuntime::ClientResourceValues();
    return mask;
}

// A logger of its own for each test, installed as the instance.
class LoggerTest : public testing::Test {
protected:
    void SetUp() override {
        // Read directly, because Instance() would create a logger where there was none; a null is
        // put back as it was.
        previous = SQLLogger::_instance;
        SQLLogger::SetInstance(&logger);
    }
    // The fixture's logger dies with the test, so the instance must not go on pointing to it.
    void TearDown() override { SQLLogger::SetInstance(previous); }
    SQLLogger logger;
    SQLLogger *previous = nullptr;
};
}  // namespace

TEST(SQLLogFlags, MaskFromBothResources) {
    struct Case {
        int kelo;
        int kq;
        long mask;
    };
    // 0x4810 joins the three table rows to 0x1BF, the negative value leaves only the kelo bit, and
    // 0x1 has no table row and adds nothing.
    const Case cases[] = {{0, 0, 0},         {0x400, 0, 0x400}, {0, 0x4810, 0x1BF}, {0, 0x10, 0x3C},
                          {0, 0x800, 0x103}, {0, 0x4000, 0x80}, {1, -0x4810, 1},    {0x1000, 0x1, 0x1000}};
    for (const auto &c : cases) EXPECT_EQ(maskFor(c.kelo, c.kq), c.mask) << c.kelo << " " << c.kq;
}

TEST(SQLLogFlags, FlagsAreSetWhenTheyShareABit) {
    struct Case {
        int kelo;
        int flag;
        bool set;
    };
    // Tree::Rs is 0x102, so 0x2 or 0x100 alone is enough while 0x1 shares nothing. Always has all
    // bits set and so matches any mask but zero.
    const Case cases[] = {
        {0x400, SQLLogger::Interface, true}, {0x400, SQLLogger::InterfaceDetailed, false},
        {0x800, SQLLogger::Interface, true}, {0x800, SQLLogger::InterfaceDetailed, true},
        {0x2, SQLLogger::Tree::Rs, true},    {0x100, SQLLogger::Tree::Rs, true},
        {0x1, SQLLogger::Tree::Rs, false},   {0, SQLLogger::Always, false},
        {0x40, SQLLogger::Always, true},     {0x1000, SQLLogger::Optim::SimplifyTree, true},
    };
    for (const auto &c : cases) {
        // The resource must be set before the logger is built, as the constructor takes the mask
        // from it.
        SQLRuntime::ClientResources().kelo_sql_trace = c.kelo;
        SQLLogger logger;
        EXPECT_EQ(logger.LogFlagIsSet(c.flag), c.set) << std::hex << c.kelo << " " << c.flag;
    }
    SQLRuntime::ClientResources() = SQLRuntime::ClientResourceValues();
}

TEST(SQLLogFlags, InitLogFlagsEntryRereadsTheResources) {
    SQLLogger *logger = SQLLogger::Instance();
    EXPECT_FALSE(logger->LogFlagIsSet(SQLLogger::Always));
    SQLRuntime::ClientResources().kq_sql_trace = 0x10;
    // The existing instance keeps its old mask until this call; 0x10 then gives 0x3C, which
    // contains the Expr bit 0x20.
    EXPECT_EQ(SQLLoggerInitLogFlags(), 0);
    EXPECT_TRUE(logger->LogFlagIsSet(SQLLogger::Eval::Expr));
    SQLRuntime::ClientResources() = SQLRuntime::ClientResourceValues();
}

TEST_F(LoggerTest, IndentsThreeBlanksPerLevelAfterALineEnd) {
    CaptureStderr();
    // Blanks are written with the first text of a line, so incind before endl affects the next
    // line. Three decind from level 2 stop at 0, which leaves "third" at the margin.
    logger << "first" << incind << endl
           << "second" << incind << endl
           << 7 << decind << decind << decind << endl
           << "third";
    EXPECT_EQ(GetCapturedStderr(), "first\n   second\n      7\nthird");
    EXPECT_EQ(logger.Indent(), 0);
}

TEST_F(LoggerTest, ValueFormats) {
    CaptureStderr();
    // The number 0 cast to SQLTruthValue has no name and prints as <?>, and the pointer appears in
    // hexadecimal without a 0x prefix.
    logger << 5 << " " << 4000000000u << " " << -7L << " " << 1.5 << " " << -9000000000LL << " " << true << " " << false
           << " " << TV_UNKNOWN << " " << static_cast<SQLTruthValue>(0) << " "
           << reinterpret_cast<const void *>(0x123456789abcULL);
    EXPECT_EQ(GetCapturedStderr(), "5 4000000000 -7 1.500000 -9000000000 True False UNKNOWN <?> 123456789abc");
}

TEST_F(LoggerTest, TypeNames) {
    CaptureStderr();
    logger << JSQL_UNDEFINED << "," << JSQL_INTERVAL_SECONDS << "," << JSQL_ARRAY << "," << JSQL_BLOB << ","
           << static_cast<SQLType>(3);
    EXPECT_EQ(GetCapturedStderr(), "JSQL_UNDEFINED,JSQL_INTERVAL_SECONDS,JSQL_ARRAY,JSQL_BLOB,Unknown type 3");
}

TEST_F(LoggerTest, ValuesGoToTheInstanceManipulatorsToTheLoggerPassed) {
    SQLLogger other;
    CaptureStderr();
    logger << incind;
    other << endl;  // changes only other's line state, but the text goes through the instance
    // No newline has passed through logger itself, so its atLineStart is still 0 and "x" gets no
    // blanks although its indent is 1.
    logger << "x";
    other << "y";
    EXPECT_EQ(GetCapturedStderr(), "\nxy");
    EXPECT_EQ(other.Indent(), 0);
    EXPECT_EQ(logger.Indent(), 1);
}

TEST_F(LoggerTest, SetSQLLoggerInstallsAnotherInstance) {
    SQLLogger replacement;
    // TearDown puts the former instance back after this local logger is gone.
    setSQLLogger(&replacement);
    EXPECT_EQ(SQLLogger::Instance(), &replacement);
}

TEST_F(LoggerTest, ColumnDescriptorTraceForm) {
    struct Case {
        SQLColumnDescriptor descriptor;
        const char *text;
    };
    // Only TV_TRUE adds "nullable"; TV_FALSE and TV_UNKNOWN both leave it out. An integer built
    // without a length shows length=0.
    const Case cases[] = {
        {SQLColumnDescriptor("name", JSQL_STRING, 20, true, SQL_VARIANCE_VARIABLE, TV_TRUE, 1),
         "ColumnDescriptor(\"name\",JSQL_STRING(MB)(VAR),length=20,depth=1,nullable)"},
        {SQLColumnDescriptor("n", JSQL_INTEGER, TV_FALSE, 3), "ColumnDescriptor(\"n\",JSQL_INTEGER,length=0,depth=3)"},
        {SQLColumnDescriptor("s", JSQL_STRING, 8, false, SQL_VARIANCE_EXEC_FIXED, TV_UNKNOWN, 1),
         "ColumnDescriptor(\"s\",JSQL_STRING(Exec fixed),length=8,depth=1)"},
    };
    for (const auto &c : cases) {
        // Capturing starts anew for each case, so each text is compared alone.
        CaptureStderr();
        logger << c.descriptor;
        EXPECT_EQ(GetCapturedStderr(), c.text);
    }
}
