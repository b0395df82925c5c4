// The driver's answers: filing by SQL id, the missing-dictionary exchange, and every answer
// that breaks the protocol raising QP511 from the operation that consumes it while the
// next statement on the driver still runs.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "al_1/kfx_errno.h"
#include "sql/Exception/SQLException.h"
#include "sql/Logger/tests/SQLTraceCapture.h"
#include "sql/NetWork/SQLDatabaseInstance.h"
#include "sql/NetWork/SQLNetAgentClient.h"
#include "sql/NetWork/tests/SQLAgentClientFixture.h"
#include "sql/NetWork/tests/SQLTestServerSpecs.h"
#include "sql/Type/SQLColumnDescriptor.h"
#include "sql/ValueStore/SQLValueStore.h"

namespace {

// Plays prepared byte strings to the agent client as the driver's answers and checks what each
// operation returns, raises or sends. A test prepares and attaches a statement through the
// fixture, queues its answer in the scripted driver, and then calls the operation that consumes
// it. A query's Exec needs no answer, so the answer is met by Fetch or SkipRows, while a DELETE
// meets it in Exec. The statements of the fixture share one output value, and the last tests feed
// in answers that break the protocol.
class AnswerTest : public AgentClientFixture {};

TEST_F(AnswerTest, AnswersAreFiledUnderTheirOwnStatements) {
    unsigned five = attachedQuery();
    unsigned seven = attachedQuery();
    client().Exec(five);
    client().Exec(seven);
    // One buffer carries answers for both statements, so fetching the first must also file the
    // second one's end of set.
    driver.answers.push_back(Framed({IntegerRows(static_cast<int>(five), {50}), EndOfSet(static_cast<int>(seven))}));
    ASSERT_EQ(client().Fetch(five), 1);
    EXPECT_EQ(client().Record(seven)->pendingAnswers.size(), 1u);
    // The filed answer is consumed once: this call takes the end of set, and the same call two
    // lines below finds nothing left.
    EXPECT_EQ(client().HandleReturnPacket(client().Record(seven)), SQLNetAgentClient::EndOfSetReached);
    // Both queries are bound to the same output, so this also shows that the end of set did not
    // touch the fetched value.
    EXPECT_EQ(output.value.i, 50);
    EXPECT_EQ(client().HandleReturnPacket(client().Record(seven)), SQLNetAgentClient::NoAnswer);
}

TEST_F(AnswerTest, AnEmptyAnswerFilesNothing) {
    SQLTokenString none;
    kfx_commu record{};
    // A null answer of length 0 must count as success, with one trace line and no read through the
    // pointer.
    record.sql_answer = nullptr;
    std::string trace = SQLCapturedTrace(SQLLogger::CommunicationPackets,
                                         [&] { EXPECT_EQ(SQLNetAgentClientPacketsHandler(&record, 0), 0); });
    EXPECT_EQ(trace, "Client receives no packets.\n");
}

TEST_F(AnswerTest, AnAnswerForAnUnknownStatementIsDropped) {
    unsigned id = attachedQuery();
    client().Exec(id);
    // The unknown id comes first, so the row behind it is reached only if dropping an answer does
    // not end the walk through the buffer.
    driver.answers.push_back(Framed({EndOfSet(9999), IntegerRows(static_cast<int>(id), {3})}));
    ASSERT_EQ(client().Fetch(id), 1);
    EXPECT_EQ(output.value.i, 3);
}

TEST_F(AnswerTest, MissingDictionariesAreSentToTheFlushedSessionAndFiledInOrder) {
    unsigned id = attachedQuery();
    // Another driver's statement executed later must not receive the dictionaries.
    driver.driver = 1;
    unsigned other = attachedQuery();
    client().Exec(other);
    driver.answers.push_back(Framed({EndOfSet(static_cast<int>(other))}));
    client().Fetch(other);
    client().Exec(id);
    // Announces two tables, each as a name and a 16-bit number: ttest001 with 1 and tab with -2.
    Bytes missing = Items().Token(SQLNWTMissingDDs).Bs2(2).Memory("ttest001").Bs2(1).Memory("tab").Bs2(-2).bytes;
    driver.answers.push_back(Framed({missing, EndOfSet(static_cast<int>(id))}));
    // The nested request's answer: the rows the driver held back.
    driver.answers.push_back(Framed({IntegerRows(static_cast<int>(id), {8})}));
    // This one fetch takes both queued buffers. The missing-dictionary frame triggers the nested
    // request, whose row is filed before the outer buffer's next frame is read, so the row is
    // delivered now and the end of set by the next fetch.
    ASSERT_EQ(client().Fetch(id), 1);
    EXPECT_EQ(output.value.i, 8);
    ASSERT_EQ(driver.dictionaries.size(), 1u);
    EXPECT_EQ(driver.dictionaries[0].session, &driver.sessions[0]);
    // Each entry takes 10 bytes: the name filled with zeros to 8, then the number high byte first.
    // The name tab gets five zeros, and -2 becomes FF FE.
    EXPECT_EQ(driver.dictionaries[0].entries,
              (Bytes{'t', 't', 'e', 's', 't', '0', '0', '1', 0x00, 0x01, 't', 'a', 'b', 0, 0, 0, 0, 0, 0xFF, 0xFE}));
    // The last send must be the nested request alone, a single packet asking the driver to handle
    // what it held back.
    std::vector<SentPacket> pending = driver.Packets(driver.sent.size() - 1);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].head, SQLNWTPacketForDriver);
    EXPECT_EQ(pending[0].kind, SQLNWTHandlePendingPackets);
    EXPECT_EQ(driver.sentTo.back(), &driver.servers[0]);
    // The nested answer was filed before the outer end of set.
    EXPECT_EQ(client().Fetch(id), 0);

    // The database client's flush of the first driver, after the other driver's statement
    // was the last to execute: the dictionaries still go to the flushed driver's session.
    client().Exec(other);
    driver.answers.push_back(Framed({EndOfSet(static_cast<int>(other))}));
    client().Fetch(other);
    // This time no rows are queued for the nested request, and the flush must still return 0.
    driver.answers.push_back(Framed({Items().Token(SQLNWTMissingDDs).Bs2(1).Memory("ttest002").Bs2(1).bytes}));
    EXPECT_EQ(client().FlushSession(&driver.sessions[0]), 0);
    ASSERT_EQ(driver.dictionaries.size(), 2u);
    EXPECT_EQ(driver.dictionaries[1].session, &driver.sessions[0]);
    EXPECT_EQ(driver.sentTo.back(), &driver.servers[0]);
}

TEST_F(AnswerTest, AnUnknownDictionaryFailsTheFlushWith513) {
    unsigned id = attachedQuery();
    client().Exec(id);
    // Makes the scripted driver's dictionary call fail with this error, which has to come out of
    // Fetch unchanged.
    driver.dictionaryError = 513;
    driver.answers.push_back(Framed({Items().Token(SQLNWTMissingDDs).Bs2(1).Memory("tnone000").Bs2(0).bytes}));
    try {
        client().Fetch(id);
        FAIL() << "no exception";
    } catch (const SQLException &e) {
        EXPECT_EQ(e.GetKFXError(), 513);
    }
    // The driver got the packets: they are not queued twice.
    driver.answers.push_back(Framed({EndOfSet(static_cast<int>(id))}));
    EXPECT_EQ(client().Fetch(id), 0);
    // The last send holds the four packets once each, in the order in which the client issued
    // them.
    EXPECT_EQ(driver.Kinds(driver.sent.size() - 1),
              (std::vector<int>{SQLNWTPacketPrepare, SQLNWTPacketAttach, SQLNWTPacketExec, SQLNWTPacketFetch}));
}

// One lie of the driver: the answer bytes for the statement, and which operation meets it.
struct Lie {
    const char *name;
    // A function rather than fixed bytes, because the statement's id is known only once the loop
    // has prepared it.
    std::function<Bytes(int id)> answer;
    enum Operation { Fetch, Exec, Skip } operation;
    // Matched as a substring, so it has to be specific enough to tell this fault from the others.
    const char *fault;  // part of the QP511 text
};

// The claimed count is independent of the rows supplied, which lets an entry claim 2 rows and
// deliver 1. A well-formed row for the single column is a one-byte null map, 0x80 when the value
// is present, followed by the value.
Bytes rowsWith(int id, int count, const Bytes &rows) {
    return Items().Token(SQLNWTResultSet).Bs4(id).Bs4(count).Raw(rows).bytes;
}

// Each entry is meant to break one rule and leave the rest of the answer well formed, so the text
// found names that rule.
const Lie lies[] = {
    {"frame past the buffer", [](int id) { return Items().Bs4(40).Raw(EndOfSet(id)).bytes; }, Lie::Fetch,
     "past the buffer's end"},
    {"frame length of another type", [](int id) { return Items().Bs2(6).Raw(EndOfSet(id)).bytes; }, Lie::Fetch,
     "packet length is SQLNWTbs2, not SQLNWTbs4"},
    {"SQL id of another type", [](int) { return Framed({Items().Token(SQLNWTEndOfSet).Bs2(1).bytes}); }, Lie::Fetch,
     "SQL id is SQLNWTbs2"},
    {"unknown answer kind", [](int id) { return Framed({Items().Token(77).Bs4(id).bytes}); }, Lie::Fetch,
     "unknown answer kind 77"},
    {"unknown item type",
     [](int id) {
         // Three bytes, the size of a token item, but with a type byte that no item has; the check
         // must stop at the kind, before the id.
         return Framed({Items().Raw({9, 0, 200}).Bs4(id).bytes});
     },
     Lie::Fetch, "kind is item type 9"},
    {"row count 0", [](int id) { return Framed({rowsWith(id, 0, {})}); }, Lie::Fetch, "row count 0 below 1"},
    {"fewer rows than claimed", [](int id) { return Framed({rowsWith(id, 2, Items().Memory("\x80").Bs4(1).bytes)}); },
     Lie::Fetch, "row 2 of 2 missing"},
    {"short null map", [](int id) { return Framed({rowsWith(id, 1, Items().Memory("").bytes)}); }, Lie::Fetch,
     "null map of 0 bytes"},
    {"value of the wrong type",
     [](int id) { return Framed({rowsWith(id, 1, Items().Memory("\x80").Memory("4").bytes)}); }, Lie::Fetch,
     "INTEGER value is SQLNWTmemory"},
    {"value cut off",
     [](int id) {
         // An INTEGER item takes 5 bytes, a type byte and 4 of value; here the frame ends after 2
         // value bytes.
         return Framed({rowsWith(id, 1, Items().Memory("\x80").Raw({3, 0, 0}).bytes)});
     },
     Lie::Fetch, "INTEGER value cut off"},
    {"unknown statement state",
     [](int id) {
         // The other fields of the diagnostic record are well formed, so only the state token 31
         // can be refused.
         return Framed({Items().Token(SQLNWTDiagRec).Bs4(id).Token(31).Memory("42000").Bs4(1).Memory("").bytes});
     },
     Lie::Fetch, "unknown statement state 31"},
    {"rows processed for a query", [](int id) { return Framed({RowsProcessed(id, 1)}); }, Lie::Fetch,
     "Unexpected NrRowsProcessed packet"},
    {"no answer at all", [](int) { return Bytes{}; }, Lie::Fetch, "Expected return packet"},
    {"negative MissingDDs count", [](int) { return Framed({Items().Token(SQLNWTMissingDDs).Bs2(-1).bytes}); },
     Lie::Fetch, "table count -1 is negative"},
    {"MissingDDs name cut",
     [](int) { return Framed({Items().Token(SQLNWTMissingDDs).Bs2(2).Memory("t").Bs2(0).bytes}); }, Lie::Fetch,
     "missing table name"},
    {"negative rows processed", [](int id) { return Framed({RowsProcessed(id, -1)}); }, Lie::Exec,
     "rows processed -1 is negative"},
    {"end of set for a delete", [](int id) { return Framed({EndOfSet(id)}); }, Lie::Exec,
     "SQLNetAgentClient::Exec: Unexpected packet"},
    {"no answer for a delete", [](int) { return Bytes{}; }, Lie::Exec, "SQLNetAgentClient::Exec: Unexpected packet"},
    {"rows for a skip", [](int id) { return Framed({IntegerRows(id, {1})}); }, Lie::Skip,
     "SQLNetAgentClient::Fetch: Unexpected RowAvailable packet"},
    {"no answer for a skip", [](int) { return Bytes{}; }, Lie::Skip,
     "SQLNetAgentClient::Fetch: Expected return packet"},
};

TEST_F(AnswerTest, EveryLieRaisesQP511FromTheConsumingOperationAndTheDriverStillServes) {
    for (const Lie &lie : lies) {
        SCOPED_TRACE(lie.name);
        // Exec consumes an answer only for a DELETE, so the Exec entries need one; Fetch and Skip
        // entries work on a query.
        unsigned id = lie.operation == Lie::Exec ? attachedDelete() : attachedQuery();
        driver.answers.push_back(lie.answer(static_cast<int>(id)));
        try {
            switch (lie.operation) {
                case Lie::Fetch:
                    // A missing row shows when it is fetched.
                    client().Exec(id);
                    // Most entries raise on the first fetch. The entry that claims 2 rows but
                    // holds 1 delivers its row first and raises on the second.
                    for (int row = 0; row < 3; ++row) client().Fetch(id);
                    break;
                case Lie::Exec:
                    client().Exec(id);
                    break;
                case Lie::Skip:
                    client().Exec(id);
                    client().SkipRows(id, 3);
                    break;
            }
            // Unlike FAIL, this does not leave the test, so the remaining entries still run.
            ADD_FAILURE() << "no exception";
        } catch (const SQLException &e) {
            EXPECT_STREQ(e.GetSQLState(), "QP511");
            EXPECT_EQ(e.GetKFXError(), 511);
            std::string text = e.GetMessageText()->GetString();
            EXPECT_NE(text.find(lie.fault), std::string::npos) << text;
        }
        // The next statement on that driver runs.
        unsigned next = attachedQuery();
        // A fresh statement on the same driver must get its own row, which shows that nothing of
        // the broken answer is left to disturb it.
        client().Exec(next);
        driver.answers.push_back(Framed({IntegerRows(static_cast<int>(next), {42})}));
        ASSERT_EQ(client().Fetch(next), 1);
        EXPECT_EQ(output.value.i, 42);
        client().Break(next);
        // Break must also accept the statement that has just raised; an exception here would
        // escape the loop and fail the test.
        client().Break(id);
    }
}

TEST_F(AnswerTest, TheHandlerNeverThrowsAndKeepsTheFaultsText) {
    // Two bytes cannot hold the 5-byte length item that opens a frame. The handler has to report
    // this through its result of -1 and kfx_errno, not by an exception.
    Bytes garbage = {7, 0};
    kfx_commu record{};
    record.sql_answer = garbage.data();
    EXPECT_EQ(SQLNetAgentClientPacketsHandler(&record, static_cast<long>(garbage.size())), -1);
    EXPECT_EQ(kfx_errno, 511);
}

}  // namespace
