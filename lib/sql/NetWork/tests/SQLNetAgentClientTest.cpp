// The agent client against a scripted driver: what each operation queues, when a buffer
// goes out, the statement states, re-attaching, and the ends of sessions and drivers.
#include "sql/NetWork/SQLNetAgentClient.h"

#include <gtest/gtest.h>

#include <climits>

#include "dbc/kfx_version_texts.h"
#include "hal/hal.h"
#include "sql/Exception/SQLException.h"
#include "sql/NetWork/SQLDatabaseInstance.h"
#include "sql/NetWork/SQLSessionIdMapper.h"
#include "sql/NetWork/tests/SQLAgentClientFixture.h"
#include "sql/NetWork/tests/SQLTestServerSpecs.h"
#include "sql/Parameter/SQLParameter.h"
#include "sql/Type/SQLColumnDescriptor.h"
#include "sql/ValueStore/SQLValueStore.h"

namespace {

using Stmt = SQLNetAgentClientStatementData;

// driver.sent gains one entry per exchange, so Kinds(i) and Packets(i) describe the i-th one,
// counted from 0. An answer has to be pushed to driver.answers before the call that triggers its
// exchange.
class AgentClientTest : public AgentClientFixture {};

TEST_F(AgentClientTest, IdsAreConsecutiveAndShareTheirCounterWithMappers) {
    // Three ids are drawn from one counter, by the client, the mapper and the client again, giving
    // n, n+1 and n+2. Separate counters would make second equal to n+1.
    unsigned first = client().Prepare(0, &plan);
    SQLSessionIdMapper mapper(new SQLDatabaseInstance(TestServerSpec("driverA")));
    unsigned second = client().Prepare(0, &plan);
    EXPECT_EQ(mapper.GetSQLId(), first + 1);
    EXPECT_EQ(second, first + 2);
}

TEST_F(AgentClientTest, FirstContactSendsTheLanguageLevelAlone) {
    // Attaching is what makes the first contact: one exchange happens although nothing has been
    // executed yet, and the statement's own prepare and attach are not part of it.
    attachedQuery();
    ASSERT_EQ(driver.sent.size(), 1u);
    std::vector<SentPacket> packets = driver.Packets(0);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].head, SQLNWTPacketForDriver);
    EXPECT_EQ(packets[0].kind, SQLNWTLanguageLevel);
    EXPECT_EQ(packets[0].body, Items().Bs4(1).bytes);
    // A second statement on the same driver meets it again without a packet.
    attachedQuery();
    EXPECT_EQ(driver.sent.size(), 1u);
}

TEST_F(AgentClientTest, AQueryExecutionGoesOutWithTheFirstFetchInItsOrder) {
    unsigned id = attachedQuery();
    SQLParameter parameter;
    parameter.SetType(JSQL_INTEGER, 0, 1);
    parameter.BindInteger(7);
    client().SetMaxRows(id, 50);
    HAL_clock now;
    HAL_getclock(&now);
    // The deadline is an absolute clock second, while the packet carries the seconds that remain
    // when it is built.
    client().SetTimeOut(id, now.seconds + 100);
    client().BindParam(id, &parameter);
    // For a query Exec returns 0 and sends nothing; the execution waits so that it can share one
    // exchange with the first fetch.
    EXPECT_EQ(client().Exec(id), 0);
    EXPECT_EQ(driver.sent.size(), 1u);  // the language level only

    driver.answers.push_back(Framed({IntegerRows(static_cast<int>(id), {4, 5})}));
    ASSERT_EQ(client().Fetch(id), 1);
    EXPECT_EQ(output.value.i, 4);
    ASSERT_EQ(driver.sent.size(), 2u);
    // The order on the wire is fixed and does not follow the calls: BindParam was called last but
    // its packet precedes the row limit and the time-out, and prepare and attach come before them
    // all.
    EXPECT_EQ(driver.Kinds(1),
              (std::vector<int>{SQLNWTPacketPrepare, SQLNWTPacketAttach, SQLNWTPacketBindParams, SQLNWTPacketSetMaxRows,
                                SQLNWTPacketSetTimeOut, SQLNWTPacketExec, SQLNWTPacketFetch}));
    std::vector<SentPacket> packets = driver.Packets(1);
    EXPECT_EQ(packets[0].body, Items().Bs4(0).Token(SQLNWTRSTable).Memory("ttest001").bytes);
    // The attach packet carries the driver's own session id, 100 for the first driver; the
    // re-attach test sees 101 for the second.
    EXPECT_EQ(packets[1].body, Items().Bs4(100).bytes);
    // One binding is a count of 1, the parameter's id, the type token 102 and then the value 7.
    EXPECT_EQ(packets[2].body, Items().Bs4(1).Bs4(static_cast<int>(parameter.GetId())).Token(102).Bs4(7).bytes);
    EXPECT_EQ(packets[3].body, Items().Bs4(50).bytes);
    // This body is decoded instead of compared, because the clock may pass to the next second
    // between SetTimeOut and Exec, turning 100 into 99. The item takes 5 bytes: one for its kind
    // and four for the integer.
    SQLTokenString timeOut(reinterpret_cast<const char *>(packets[4].body.data()), 5);
    int seconds = timeOut.GetBs4();
    EXPECT_TRUE(seconds == 100 || seconds == 99) << seconds;
    EXPECT_EQ(packets[6].body, Items().Bs4(5).bytes);  // rds_full
    for (const SentPacket &p : packets) EXPECT_EQ(p.id, static_cast<int>(id));

    // The second row comes from the batch; then the end of set.
    EXPECT_EQ(client().Fetch(id), 1);
    EXPECT_EQ(output.value.i, 5);
    driver.answers.push_back(Framed({EndOfSet(static_cast<int>(id))}));
    EXPECT_EQ(client().Fetch(id), 0);
    EXPECT_EQ(driver.Kinds(2), (std::vector<int>{SQLNWTPacketFetch}));
    // Reaching the end of the set does not end the execution: the statement stays Executed until
    // it is broken.
    EXPECT_EQ(client().Record(id)->state, Stmt::Executed);
}

TEST_F(AgentClientTest, TimeOutSecondsAtTheirBounds) {
    struct Case {
        long deadline;
        int expected;
    };
    HAL_clock now;
    HAL_getclock(&now);
    // A deadline the clock's int cannot hold is none.
    const long beyond = static_cast<long>(INT_MAX) + now.seconds;
    // A deadline of 0 travels as 0, meaning none. One that is now or five seconds past travels as
    // 1, since 0 would turn an expired deadline into no deadline at all.
    for (Case c : {Case{0, 0}, Case{now.seconds - 5, 1}, Case{now.seconds, 1}, Case{beyond, 0}}) {
        unsigned id = attachedQuery();
        client().SetTimeOut(id, c.deadline);
        client().Exec(id);
        driver.answers.push_back(Framed({EndOfSet(static_cast<int>(id))}));
        client().Fetch(id);
        // The last exchange is read because only the first pass has the additional language level
        // exchange. Each pass uses a new statement, so prepare and attach take places 0 and 1 and
        // the time-out is at 2.
        std::vector<SentPacket> packets = driver.Packets(driver.sent.size() - 1);
        ASSERT_EQ(packets[2].kind, SQLNWTPacketSetTimeOut);
        EXPECT_EQ(packets[2].body, Items().Bs4(c.expected).bytes) << c.deadline;
    }
}

TEST_F(AgentClientTest, BreakCloseAndDestroyWaitForTheNextFlush) {
    unsigned id = attachedQuery();
    // The statement is brought to Executed with row 2 still unread in the batch, so that there is
    // something for Break to abandon.
    client().Exec(id);
    driver.answers.push_back(Framed({IntegerRows(static_cast<int>(id), {1, 2})}));
    client().Fetch(id);
    // Close of an executed, unbroken statement queues nothing.
    client().Close(id);
    EXPECT_EQ(client().Record(id)->state, Stmt::Executed);
    // The states are undone one step at a time: Break takes Executed to Attached and Close takes
    // Attached to Prepared. That is why the earlier Close, called without a Break, had no effect.
    client().Break(id);
    EXPECT_EQ(client().Record(id)->state, Stmt::Attached);
    client().Close(id);
    EXPECT_EQ(client().Record(id)->state, Stmt::Prepared);
    client().Destroy(id);
    // Taken after all three calls; since their packets are found together in exchange number
    // before, none of them caused an exchange of its own.
    size_t before = driver.sent.size();
    EXPECT_EQ(client().FlushSession(&driver.sessions[0]), 0);
    ASSERT_EQ(driver.sent.size(), before + 1);
    EXPECT_EQ(driver.Kinds(before), (std::vector<int>{SQLNWTPacketBreak, SQLNWTPacketClose, SQLNWTPacketDestroy}));
    for (const SentPacket &p : driver.Packets(before)) EXPECT_EQ(p.id, static_cast<int>(id));
}

TEST_F(AgentClientTest, FlushSessionExchangesEvenWithNothingQueued) {
    attachedQuery();
    EXPECT_EQ(client().FlushSession(&driver.sessions[0]), 0);
    ASSERT_EQ(driver.sent.size(), 2u);
    // The exchange takes place with an empty message, so a caller can count on FlushSession
    // reaching a driver the client has met.
    EXPECT_TRUE(driver.sent[1].empty());
    // A driver the client never met has no buffer: nothing to send.
    EXPECT_EQ(client().FlushSession(&driver.sessions[1]), 0);
    EXPECT_EQ(driver.sent.size(), 2u);
}

TEST_F(AgentClientTest, ReattachToAnotherDriverDestroysOnTheOldAndPreparesAgain) {
    // The statement is first run to its end, broken and closed on the first driver, so the move
    // starts from Prepared with a Break and a Close still queued there.
    unsigned id = attachedQuery();
    client().Exec(id);
    driver.answers.push_back(Framed({EndOfSet(static_cast<int>(id))}));
    client().Fetch(id);
    client().Break(id);
    client().Close(id);
    // From here on the scripted side hands out its second driver, so the next Attach meets a
    // driver that does not know this statement.
    driver.driver = 1;
    client().Attach(id, 1, &database);
    // The state describes what the current driver knows. The new one has received only its
    // language level, so the statement counts as not created there.
    EXPECT_EQ(client().Record(id)->state, Stmt::NotCreated);
    // The new driver's first contact; the old driver's Destroy waits in its buffer.
    EXPECT_EQ(driver.sentTo.back(), &driver.servers[1]);
    // The old session must still be flushed after the move: until then the first driver has not
    // been told to drop the statement.
    client().FlushSession(&driver.sessions[0]);
    EXPECT_EQ(driver.Kinds(driver.sent.size() - 1),
              (std::vector<int>{SQLNWTPacketBreak, SQLNWTPacketClose, SQLNWTPacketDestroy}));
    client().Exec(id);
    driver.answers.push_back(Framed({EndOfSet(static_cast<int>(id))}));
    client().Fetch(id);
    EXPECT_EQ(driver.sentTo.back(), &driver.servers[1]);
    // Exec has to send the plan again, because the prepare that the first driver received means
    // nothing to the second.
    EXPECT_EQ(driver.Kinds(driver.sent.size() - 1),
              (std::vector<int>{SQLNWTPacketPrepare, SQLNWTPacketAttach, SQLNWTPacketExec, SQLNWTPacketFetch}));
    EXPECT_EQ(driver.Packets(driver.sent.size() - 1)[1].body, Items().Bs4(101).bytes);
}

TEST_F(AgentClientTest, ExecOfAnExecutedQueryBreaksItFirstWithoutDoublingTheBinding) {
    unsigned id = attachedQuery();
    SQLParameter parameter;
    parameter.SetType(JSQL_INTEGER, 0, 1);
    parameter.BindInteger(1);
    client().BindParam(id, &parameter);
    client().Exec(id);
    driver.answers.push_back(Framed({IntegerRows(static_cast<int>(id), {1, 2})}));
    client().Fetch(id);
    // A new execution while rows are still waiting in the driver.
    parameter.BindInteger(2);
    // The new value is bound while the first execution is still open, so the break that Exec makes
    // must not lose it or leave it in the packet twice.
    client().BindParam(id, &parameter);
    client().Exec(id);
    driver.answers.push_back(Framed({IntegerRows(static_cast<int>(id), {9})}));
    ASSERT_EQ(client().Fetch(id), 1);
    // Row 2 of the first execution was still in the client's batch; getting 9 shows that the batch
    // was dropped with the break.
    EXPECT_EQ(output.value.i, 9);
    std::vector<SentPacket> packets = driver.Packets(driver.sent.size() - 1);
    EXPECT_EQ(driver.Kinds(driver.sent.size() - 1),
              (std::vector<int>{SQLNWTPacketBreak, SQLNWTPacketBindParams, SQLNWTPacketExec, SQLNWTPacketFetch}));
    // The count is 1 and the value 2: the binding of the first execution is gone, and the new one
    // is present once. Its packet follows the Break, so the driver receives it for the new
    // execution.
    EXPECT_EQ(packets[1].body, Items().Bs4(1).Bs4(static_cast<int>(parameter.GetId())).Token(102).Bs4(2).bytes);
}

TEST_F(AgentClientTest, SearchedDeleteExecutesAtOnceAndCountsRows) {
    unsigned id = attachedDelete(16);
    // The answer is queued before Exec, unlike for a query, because a delete has no fetch to wait
    // for and exchanges inside Exec.
    driver.answers.push_back(Framed({RowsProcessed(static_cast<int>(id), 3)}));
    EXPECT_EQ(client().Exec(id), 3);
    EXPECT_EQ(driver.Kinds(1), (std::vector<int>{SQLNWTPacketPrepare, SQLNWTPacketAttach, SQLNWTPacketExec}));
    EXPECT_EQ(driver.Packets(1)[0].body, Items().Bs4(16).Token(SQLNWTETDelete).bytes);
    // No result set is left open, so the statement returns to Attached instead of Executed, and
    // the next Exec needs neither a Break nor a new attach.
    EXPECT_EQ(client().Record(id)->state, Stmt::Attached);
    // Executed again: only the execution.
    driver.answers.push_back(Framed({RowsProcessed(static_cast<int>(id), 0)}));
    EXPECT_EQ(client().Exec(id), 0);
    EXPECT_EQ(driver.Kinds(2), (std::vector<int>{SQLNWTPacketExec}));
}

TEST_F(AgentClientTest, ADiagnosticRecordRaisesTheDriversErrorAndState) {
    unsigned id = attachedQuery();
    client().Exec(id);
    // The SQL state is given seven characters to show that the exception keeps the first five. The
    // record also tells which state the driver left the statement in.
    driver.answers.push_back(Framed({DiagRec(static_cast<int>(id), SQLNWTStmtPrepared, "42S02xx", 1234, "no table")}));
    try {
        client().Fetch(id);
        FAIL() << "no exception";
    } catch (const SQLException &e) {
        EXPECT_STREQ(e.GetSQLState(), "42S02");
        EXPECT_EQ(e.GetKFXError(), 1234);
        EXPECT_STREQ(e.GetMessageText()->GetString(), "no table");
    }
    // The client takes over the state named in the diagnostic record, although its own packets had
    // already attached the statement. This decides what the next Exec must send.
    EXPECT_EQ(client().Record(id)->state, Stmt::Prepared);
    // The next execution sends the attach again, not the prepare.
    client().Exec(id);
    driver.answers.push_back(Framed({EndOfSet(static_cast<int>(id))}));
    client().Fetch(id);
    EXPECT_EQ(driver.Kinds(driver.sent.size() - 1),
              (std::vector<int>{SQLNWTPacketAttach, SQLNWTPacketExec, SQLNWTPacketFetch}));
}

TEST_F(AgentClientTest, SkipRowsUsesTheBatchThenAsksTheDriver) {
    unsigned id = attachedQuery();
    client().Exec(id);
    driver.answers.push_back(Framed({IntegerRows(static_cast<int>(id), {1, 2, 3})}));
    client().Fetch(id);
    driver.answers.push_back(Framed({RowsProcessed(static_cast<int>(id), 4)}));
    // The fetch took one of three rows, leaving two in the batch. Skipping 10 uses those two and
    // asks the driver for the other 8; it reports 4, so the result is 2 + 4 = 6.
    EXPECT_EQ(client().SkipRows(id, 10), 6);
    std::vector<SentPacket> packets = driver.Packets(driver.sent.size() - 1);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].kind, SQLNWTPacketSkipRows);
    // The packet asks for the remaining 8 rows, not the 10 of the call, followed by the same 5
    // that a fetch packet carries.
    EXPECT_EQ(packets[0].body, Items().Bs4(8).Bs4(5).bytes);
}

TEST_F(AgentClientTest, EndServerDestroysTheDriversStatementsAndForgetsItsBuffer) {
    unsigned id = attachedQuery();
    client().Exec(id);
    driver.answers.push_back(Framed({EndOfSet(static_cast<int>(id))}));
    client().Fetch(id);
    // Ending the server sends the Destroy at once, without a separate flush, and resets both the
    // state and the buffer pointer of the statement.
    EXPECT_EQ(client().EndServer(&driver.servers[0]), 0);
    EXPECT_EQ(driver.Kinds(driver.sent.size() - 1), (std::vector<int>{SQLNWTPacketDestroy}));
    EXPECT_EQ(client().Record(id)->state, Stmt::NotCreated);
    EXPECT_EQ(client().Record(id)->packetBuffer, nullptr);
    // A new driver process of the same id is met anew.
    size_t before = driver.sent.size();
    // Had the old buffer survived, the client would take the driver for one already met and leave
    // out the language level.
    client().Attach(id, 1, &database);
    EXPECT_EQ(driver.Kinds(before), (std::vector<int>{SQLNWTLanguageLevel}));
}

TEST_F(AgentClientTest, FailedExchangesKeepThePacketsAndReportToTheLog) {
    unsigned id = attachedQuery();
    client().Exec(id);
    // The driver has not heard of this execution, so no Break packet is queued for it; the last
    // check finds Exec directly followed by Fetch.
    client().Break(id);
    // The failure applies to one exchange, so it is set again before the flush below.
    driver.failNextExchange = 522;
    try {
        client().Fetch(id);
        FAIL() << "no exception";
    } catch (const SQLException &e) {
        EXPECT_EQ(e.GetKFXError(), 522);
    }
    // The database client's flush answers -1 and writes nothing on standard output.
    driver.failNextExchange = 522;
    testing::internal::CaptureStdout();
    // FlushSession turns the failure into a return value, where Fetch threw it as an exception.
    EXPECT_EQ(client().FlushSession(&driver.sessions[0]), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The packets stayed and go out with the next exchange.
    client().FlushSession(&driver.sessions[0]);
    // All four packets survive two failed exchanges in their order, including the Fetch queued by
    // the call that threw.
    EXPECT_EQ(driver.Kinds(driver.sent.size() - 1),
              (std::vector<int>{SQLNWTPacketPrepare, SQLNWTPacketAttach, SQLNWTPacketExec, SQLNWTPacketFetch}));
}

TEST_F(AgentClientTest, VersionMismatchNamesBothReleases) {
    unsigned id = client().Prepare(0, &plan);
    // The error stays in force for both passes of the loop. Each pass attaches the same statement
    // again, so a failed Attach must leave it usable.
    driver.getServerError = 511;
    struct Case {
        const char *port;
        const char *ending;
    };
    // An empty port text leaves out the parentheses altogether instead of printing an empty pair.
    for (Case c : {Case{"", "server Vessing Set version 9.9"}, Case{"p64", "server Vessing Set version 9.9 (p64)"}}) {
        kfx_set_version_mismatch("9.9", c.port);
        try {
            client().Attach(id, 1, &database);
            FAIL() << "no exception";
        } catch (const SQLException &e) {
            std::string text = e.GetMessageText()->GetString();
            EXPECT_STREQ(e.GetSQLState(), "QP999");
            EXPECT_EQ(e.GetKFXError(), 511);
            // rfind with position 0 tests for a prefix. Only the start and the end of the text are
            // compared, because the client's own version stands between them and changes with the
            // build.
            EXPECT_EQ(text.rfind("Version of client versus server not correct; client Vessing Set version ", 0), 0u)
                << text;
            EXPECT_EQ(text.substr(text.size() - std::string(c.ending).size()), c.ending) << text;
        }
    }
    driver.getServerError = 505;
    try {
        client().Attach(id, 1, &database);
        FAIL() << "no exception";
    } catch (const SQLException &e) {
        EXPECT_EQ(e.GetKFXError(), 505);
    }
}

TEST_F(AgentClientTest, SessionMapperRefusesADriverProcess) {
    SQLSessionIdMapper mapper(new SQLDatabaseInstance(TestServerSpec("driverA")));
    // Mapping is refused while the driver runs as its own process. The refusal is not remembered:
    // the same mapper answers once the server is flagged as in-process.
    EXPECT_THROW(mapper.MapSessionId(1), SQLException);
    driver.servers[0].attach_flags = KFX_ATTACH_IN_PROCESS;
    // Session 1 of the caller becomes 100, the id that the attach packets carry for this driver.
    EXPECT_EQ(mapper.MapSessionId(1), 100u);
}

}  // namespace
