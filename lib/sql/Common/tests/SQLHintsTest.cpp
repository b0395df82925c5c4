// Hints records: copies, the string hint, the trace, the hints clause's hand-over, and the
// database capability words.
#include "sql/Common/SQLHints.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "sql/Common/SQLDatabase.h"
#include "sql/Common/SQLRetrySpec.h"
#include "sql/Templates/Instances/SQLListInstances.h"
#include "sql/Common/SQLRuntimeServices.h"
#include "sql/Logger/tests/SQLTraceCapture.h"
#include "sql/NetWork/SQLDriverLibraryHooks.h"
#include "sql/VTNode/SQLVTHints.h"

namespace {
// Tests hint records, the hand-over from a hints clause, the database capability words and the
// merging of retry lists. Trace output is captured as a string and compared whole. The database
// test plugs a local property block and name function into the driver library's global hooks,
// edits the block between checks, and unhooks both at its end.
std::string traced(const SQLHints &hints) {
    return SQLCapturedTrace(0x40, [&] { hints.Log(); });
}

// 160 bytes just hold the last word that SQLDatabase reads, at offset 156.
unsigned char block[160];
const void *property() { return block; }
void singleRow(char *buffer) { std::strcpy(buffer, "dual"); }
}  // namespace

TEST(SQLHints, TraceListsThePresentHintsInOrder) {
    SQLHints ordered;
    ordered.SetOrdered();
    EXPECT_EQ(traced(ordered), "SQLHints(\n   Ordered\n)\n");
    // The hints are set in a different order from the expected text, so the trace order has to
    // come from Log and not from the calls.
    SQLHints all;
    all.SetNoHints();
    all.SetRowMode(SQL_HINTS_FIRST_ROWS);
    all.SetString("go");
    all.SetBufferSize(8);
    all.SetArrayFetchingEnabled(true);
    EXPECT_EQ(traced(all),
              "SQLHints(\n   Array fetching: True\n   Buffer size: 8\n   String: \"go\"\n   Row mode: first\n   No "
              "hints hint\n)\n");
}

TEST(SQLHints, CopiesOwnTheirStringAndGettersReportAbsence) {
    auto source = std::make_unique<SQLHints>();
    source->SetString("first");
    source->SetString("second");
    SQLHints copy(*source);
    // Destroys the source before the copy is read; a copy that shared the pointer would now refer
    // to freed memory.
    source.reset();
    const char *text = nullptr;
    ASSERT_TRUE(copy.GetString(&text));
    EXPECT_STREQ(text, "second");
    unsigned size = 0;
    EXPECT_FALSE(copy.GetBufferSize(&size));
    SQLHints assigned;
    assigned = copy;
    EXPECT_TRUE(assigned.GetString(&text));
}

TEST(SQLVTHints, ExtractHandsTheRecordOverOnce) {
    SQLVTHints clause;
    // The caller owns the extracted record, hence the unique_ptr; the second call has nothing left
    // to give.
    std::unique_ptr<SQLHints> record(clause.ExtractHints());
    EXPECT_NE(record, nullptr);
    EXPECT_EQ(clause.ExtractHints(), nullptr);
}

TEST(SQLDatabase, CapabilityWordsAndTheirSense) {
    Vozizada_get_server_property = property;
    Vozizada_get_single_row_table_name = singleRow;
    // With all words zero, a getter that tests for a lack reports support (cross join), while one
    // that tests for a feature reports none (varchar).
    std::memset(block, 0, sizeof block);
    SQLDatabase &db = SQLDatabase::Instance();
    EXPECT_EQ(db.SortsNullsAfterData(), TV_TRUE);
    EXPECT_TRUE(db.SupportsCrossJoin());
    EXPECT_FALSE(db.UsesVarchar());
    const uint32_t one = 1, size = 4000;
    // The instance stays the same while the block changes, so the new answers also show that the
    // getters read the block afresh.
    std::memcpy(block + 156, &one, 4);
    std::memcpy(block + 140, &one, 4);
    std::memcpy(block + 152, &one, 4);
    std::memcpy(block + 16, &size, 4);
    EXPECT_EQ(db.SortsNullsAfterData(), TV_FALSE);
    EXPECT_FALSE(db.SupportsCrossJoin());
    EXPECT_TRUE(db.UsesVarchar());
    EXPECT_EQ(db.MaxBindString(), 4000u);
    EXPECT_STREQ(db.GetSingleRowTableName(), "dual");
    // A library that fills the whole buffer gets its terminator forced.
    Vozizada_get_single_row_table_name = [](char *buffer) { std::memset(buffer, 'x', kSingleRowTableNameSize); };
    // The hook writes 256 characters into the 256-byte buffer; the last one gives way to the
    // terminator, which leaves 255.
    EXPECT_EQ(std::string(db.GetSingleRowTableName()), std::string(kSingleRowTableNameSize - 1, 'x'));
    // The hooks are global and point at this test's functions, so they are cleared for whatever
    // runs next.
    Vozizada_get_server_property = nullptr;
    Vozizada_get_single_row_table_name = nullptr;
}

TEST(SQLRetrySpecList, MergeMovesEveryElementAndTakesTheOtherList) {
    SQLRetrySpecList list;
    SQLRetrySpec first;
    first.columnNumber = 1;
    list.Append(first);
    // Merge takes over the list passed to it, so it is created with new and not deleted here.
    list.Merge(new SQLRetrySpecList);  // an empty list changes nothing
    EXPECT_EQ(list.NrElements(), 1);
    auto *other = new SQLRetrySpecList;
    SQLRetrySpec second;
    second.columnNumber = 2;
    second.descending = 1;
    other->Append(second);
    list.Merge(other);
    ASSERT_EQ(list.NrElements(), 2);
    std::string order;
    // Joins the column numbers in list order: "12" shows that the merged element follows the one
    // already there.
    for (Bool more = list.First(); more; more = list.Next()) order += std::to_string(list.GetCurrent().columnNumber);
    EXPECT_EQ(order, "12");
}
