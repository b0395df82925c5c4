// msqlite driven over its channel as the database client drives it.
#include "driver_process.h"
#include "protocol.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace msqlite::test {
namespace {

// The low bits hold the action code and the high bits carry flags with it, so 4 | 0xc000 is action
// 4. CREATE, CLEAR, LOCK and NR_ROWS go to table(), while COMMIT and ABORT go to db(); the two
// sets of codes overlap, so a code sent through the wrong call means something else.
constexpr uint32_t CREATE = 4 | 0xc000, CLEAR = 5 | 0x6000, LOCK = 7 | 0x6000, NR_ROWS = 8, COMMIT = 1, ABORT = 3;

// With flags left at 0 the record asks for neither an ignore rule nor reference work by the
// driver.
UpdateRecord rec(uint32_t action, std::vector<uint8_t> row, uint32_t flags = 0) {
    return {1, action, flags, std::move(row)};
}

// One EXE_UPDATE request and the answer it must get.
struct UpdateCase {
    // A refused record shows in two places: result is then E_BUFFERED for the request as a whole,
    // and detail holds the error of the record that failed. A case that must pass has 0 in both.
    const char *what;
    std::vector<UpdateRecord> records;
    uint32_t result, detail;
};

// Each test gets a database file named after itself, so tests do not see each other's rows. The
// name can be asked for here because gtest builds the fixture while its test is already the
// current one.
struct MsqliteDriver : ::testing::Test {
    std::string db = fresh_db(::testing::UnitTest::GetInstance()->current_test_info()->name());
    TableDef def = [] {
        TableDef t = sample_table();
        t.company = 100;
        return t;
    }();

    // A driver on the test's file with one session that knows the sample table; creates it once.
    uint32_t open(DriverProcess &d, const std::string &extra = "", bool create = false) {
        // extra is glued straight onto the file name, so it must start with a comma, as in
        // ",lockwait=150".
        Answer a = d.attach("db=" + db + extra);
        EXPECT_EQ(a.result, 0u);
        Answer s = d.att_session("t1");
        EXPECT_EQ(s.result, 0u);
        EXPECT_EQ(d.dd(s.arg, def).result, 0u);
        // The table lives in the file and outlasts the driver, so only the first driver on a file
        // creates it. The dictionary is sent each time, because a newly started driver does not
        // know it.
        if (create) {
            EXPECT_EQ(d.table(s.arg, def.name, 100, CREATE).result, 0u);
        }
        return s.arg;
    }
    // Leaves the row uncommitted: the caller has to commit before another session or a later
    // driver can see it.
    uint32_t insert(DriverProcess &d, uint32_t s, uint32_t key, const std::string &name, uint32_t amount = 0) {
        return d.update(s, {{def, 100, {rec(RA_INSERT, sample_row(def, key, name, amount))}}}).result;
    }
    // Sends the cases in their order on one session.
    void expect_answers(DriverProcess &d, uint32_t s, const std::vector<UpdateCase> &cases) {
        // Nothing is committed or aborted between cases, so each one starts from what the earlier
        // ones left in the session. Reordering a list can change its expected answers.
        for (const auto &c : cases) {
            Answer a = d.update(s, {{def, 100, c.records}});
            EXPECT_EQ(a.result, c.result) << c.what;
            EXPECT_EQ(a.detail, c.detail) << c.what;
        }
    }
};

TEST_F(MsqliteDriver, AttachAnswersSessionsProtocolAndLevel) {
    DriverProcess d;
    Answer a = d.attach("db=" + db + ",sessions=3,idle=7,mode=2");
    EXPECT_EQ(a.result, 0u);
    EXPECT_EQ(a.sessions, 3u);
    EXPECT_EQ(a.protocol, 10u);
    EXPECT_EQ(a.idle, 7);
    EXPECT_EQ(a.pid, uint32_t(d.pid()));
    EXPECT_EQ(a.level & 0x200, 0x200u);
    EXPECT_EQ(a.level & 0x2, 0x2u);
    EXPECT_EQ(d.system(9, {0, 0, 0, 0x70}).result, 0u);
    EXPECT_EQ(d.det_server().result, 0u);
    // Closing the channel after a proper detach is an orderly end with status 0; a driver that
    // gives up on a malformed request ends with 2 instead.
    EXPECT_EQ(d.finish(), 0);
}

TEST_F(MsqliteDriver, AttachWithoutAFileToUseIsRefused) {
    const char *qve = std::getenv("QVE");
    // Copied before unsetenv, which may invalidate the pointer from getenv. The variable has to be
    // gone before the driver starts, since a child process inherits the environment of that
    // moment.
    std::string saved = qve ? qve : "";
    ::unsetenv("QVE");
    DriverProcess d;
    EXPECT_EQ(d.attach("sessions=2").result, 402u);  // no db and no QVE to find the default under
    if (qve) ::setenv("QVE", saved.c_str(), 1);
}

TEST_F(MsqliteDriver, VersionMismatchAndBadArgumentsAreRefused) {
    DriverProcess d;
    // The version is a four-byte block; 0, 0, 4, 1 is accepted in the manual start test below. The
    // refusal does not end the driver, which still answers the next request.
    EXPECT_EQ(d.system(5, {0, 0, 3, 9}).result, 511u);
    // The block starts with the driver name behind its length byte, 7 for "msqlite", and the
    // argument text follows with neither a length nor a NUL.
    std::vector<uint8_t> driverArgs{7, 'm', 's', 'q', 'l', 'i', 't', 'e'};
    for (char c : std::string("colour=blue")) driverArgs.push_back(uint8_t(c));
    EXPECT_EQ(d.system(6, driverArgs).result, 402u);
}

TEST_F(MsqliteDriver, SocketPairStartWorksLikePipes) {
    DriverProcess d(true);
    uint32_t s = open(d, "", true);
    EXPECT_EQ(insert(d, s, 1, "one"), 0u);
    EXPECT_EQ(d.db(s, COMMIT).result, 0u);
    EXPECT_EQ(d.read(s, def.name, 100, READ_EQ, key_of(1)).row, sample_row(def, 1, "one", 0));
}

TEST_F(MsqliteDriver, CompanyMapIsAskedForAndApplied) {
    DriverProcess d;
    // With compmap=yes the attach itself answers E_COMPNR, and so does a session request, until
    // compnr() has delivered the map. Only then does att_session give a usable id.
    EXPECT_EQ(d.attach("db=" + db + ",compmap=yes").result, E_COMPNR);
    Answer s0 = d.att_session("early");
    EXPECT_EQ(s0.result, E_COMPNR);
    EXPECT_EQ(d.compnr("/qve@host x", {{"tsabc", 1, {100, 200}}}).result, 0u);
    uint32_t s = d.att_session("t1").arg;
    // The two definitions differ in nothing but the company. Since the map puts both companies on
    // one table, the row inserted through company 100 is found through company 200.
    TableDef d100 = def, d200 = def;
    d100.company = 100;
    d200.company = 200;
    d.dd(s, d100);
    d.dd(s, d200);
    ASSERT_EQ(d.table(s, def.name, 100, CREATE).result, 0u);
    EXPECT_EQ(d.table(s, def.name, 200, CREATE).result, E_TABLE_EXISTS);  // same physical table
    EXPECT_EQ(d.update(s, {{d100, 100, {rec(RA_INSERT, sample_row(def, 5, "five", 0))}}}).result, 0u);
    EXPECT_EQ(d.db(s, COMMIT).result, 0u);
    EXPECT_EQ(d.read(s, def.name, 200, READ_EQ, key_of(5)).result, 0u);
}

TEST_F(MsqliteDriver, SessionsUpToTheLimit) {
    DriverProcess d;
    d.attach("db=" + db + ",sessions=2");
    // Declarators in one declaration are evaluated from left to right, so c is certain to be the
    // third request and the one over the limit of 2.
    Answer a = d.att_session("a"), b = d.att_session("b"), c = d.att_session("c");
    EXPECT_EQ(a.result, 0u);
    EXPECT_EQ(b.result, 0u);
    EXPECT_NE(a.arg, b.arg);
    EXPECT_EQ(c.result, E_NO_RESOURCE);
    EXPECT_EQ(d.det_session(a.arg).result, 0u);
    EXPECT_EQ(d.att_session("c").result, 0u);
    // Detaching a made room for another session, but the old id does not come back to life: it
    // stays invalid even though the freed place is taken again.
    EXPECT_EQ(d.det_session(a.arg).result, E_INVALID_SESSION);
    EXPECT_EQ(d.db(999, COMMIT).result, E_INVALID_SESSION);
}

TEST_F(MsqliteDriver, UnknownTableAnswers513WithItsName) {
    DriverProcess d;
    d.attach("db=" + db);
    uint32_t s = d.att_session("t").arg;
    Answer r = d.read(s, "xxyyy001", 7, READ_EQ, key_of(1));
    ASSERT_EQ(r.result, E_NO_DD);
    ASSERT_EQ(r.missing.size(), 1u);
    EXPECT_EQ(r.missing[0].name, "xxyyy001");
    EXPECT_EQ(r.missing[0].company, 7);
    // Each of these actions must ask for the dictionary before it looks at the table, and the
    // session stays usable after each refusal.
    for (uint32_t action : {CREATE, NR_ROWS, CLEAR, LOCK}) {
        Answer t = d.table(s, "xxyyy001", 7, action);
        EXPECT_EQ(t.result, E_NO_DD) << action;
        EXPECT_EQ(t.missing.size(), 1u) << action;
    }
    // Update rows wait for their dictionary; the continuation applies them.
    Answer u = d.update(s, {{def, 100, {}}});
    // Naming a table is enough to need its dictionary, even with an empty list of records.
    EXPECT_EQ(u.result, E_NO_DD);
    d.dd(s, def);
    EXPECT_EQ(d.table(s, def.name, 100, CREATE).result, 0u);
    d.update(s, {{def, 100, {}}});
    // An update that names no tables is the continuation a client sends after it has supplied the
    // dictionaries asked for. MissingChildDictionaryIsAskedForFirst uses it with a real record
    // waiting.
    EXPECT_EQ(d.update(s, {}).result, 0u);
}

TEST_F(MsqliteDriver, OwnChangesAreSeenOnlyByTheirSessionUntilCommit) {
    DriverProcess d;
    uint32_t a = open(d, "", true);
    // Session b never sends the dictionary and can still read the table: a definition given by one
    // session serves the other sessions of the same driver.
    uint32_t b = d.att_session("t2").arg;
    ASSERT_EQ(insert(d, a, 7, "seven", 70), 0u);
    EXPECT_EQ(d.read(a, def.name, 100, READ_EQ, key_of(7)).row, sample_row(def, 7, "seven", 70));
    EXPECT_EQ(d.read(b, def.name, 100, READ_EQ, key_of(7)).result, E_NOT_FOUND);
    // The row count follows the same rule as reads: a counts its own uncommitted insert and gets
    // 1, while b still gets 0.
    EXPECT_EQ(d.table(a, def.name, 100, NR_ROWS).arg, 1u);
    EXPECT_EQ(d.table(b, def.name, 100, NR_ROWS).arg, 0u);
    Answer c = d.db(a, COMMIT);
    EXPECT_EQ(c.result, 0u);
    EXPECT_EQ(c.arg, 0xffffffffu);
    EXPECT_EQ(d.read(b, def.name, 100, READ_EQ, key_of(7)).row, sample_row(def, 7, "seven", 70));
}

TEST_F(MsqliteDriver, ReadOnlyTransactionRefusesUpdatesUntilItEnds) {
    DriverProcess d;
    uint32_t s = open(d, "", true);
    // Action 2 with flag 0x8000 opens the read-only transaction. The refused insert answers
    // E_READ_ONLY as the result of the request, not as a detail under E_BUFFERED, and the same
    // insert passes once COMMIT has ended the transaction.
    EXPECT_EQ(d.db(s, 2 | 0x8000).result, 0u);
    EXPECT_EQ(insert(d, s, 1, "one"), E_READ_ONLY);
    EXPECT_EQ(d.db(s, COMMIT).result, 0u);
    EXPECT_EQ(insert(d, s, 1, "one"), 0u);
}

TEST_F(MsqliteDriver, AbortForgetsTheSessionsChanges) {
    DriverProcess d;
    uint32_t s = open(d, "", true);
    insert(d, s, 1, "one");
    EXPECT_EQ(d.db(s, ABORT).result, 0u);
    EXPECT_EQ(d.read(s, def.name, 100, READ_EQ, key_of(1)).result, E_NOT_FOUND);
}

TEST_F(MsqliteDriver, UpdatesAndDeletesCompareTheOldImage) {
    DriverProcess d;
    uint32_t s = open(d, "", true);
    auto row = sample_row(def, 3, "three", 30), moved = sample_row(def, 3, "three", 31);
    insert(d, s, 3, "three", 30);
    d.db(s, COMMIT);
    // An update travels as an old image followed by a new one. The committed amount is 30, so an
    // old image with 29 fails with E_CHANGED, and a new image without an old one is an illegal
    // state. The matching update must come last: it turns the amount into 31, after which row
    // would no longer be a current image.
    std::vector<UpdateCase> cases = {
        {"stale old image",
         {rec(RA_UPDATE_OLD, sample_row(def, 3, "three", 29)), rec(RA_UPDATE_NEW, moved)},
         E_BUFFERED,
         E_CHANGED},
        {"missing row", {rec(RA_DELETE, sample_row(def, 4, "four", 0))}, E_BUFFERED, E_NOT_FOUND},
        {"missing row ignored", {rec(RA_DELETE, sample_row(def, 4, "four", 0), AF_IGNORE_NOT_FOUND)}, 0, 0},
        {"duplicate insert", {rec(RA_INSERT, row)}, E_BUFFERED, E_DUPLICATE},
        {"duplicate ignored", {rec(RA_INSERT, row, AF_IGNORE_DUPLICATE)}, 0, 0},
        {"new image alone", {rec(RA_UPDATE_NEW, moved)}, E_BUFFERED, E_ILLEGAL_STATE},
        {"matching update", {rec(RA_UPDATE_OLD, row), rec(RA_UPDATE_NEW, moved)}, 0, 0},
    };
    expect_answers(d, s, cases);
    EXPECT_EQ(d.db(s, COMMIT).result, 0u);
    EXPECT_EQ(d.read(s, def.name, 100, READ_EQ, key_of(3)).row, moved);
    // The delete has to carry the image that is stored now, the one with amount 31.
    EXPECT_EQ(d.update(s, {{def, 100, {rec(RA_DELETE, moved)}}}).result, 0u);
    d.db(s, COMMIT);
    EXPECT_EQ(d.read(s, def.name, 100, READ_EQ, key_of(3)).result, E_NOT_FOUND);
}

// An insert is refused at once when the session sees a row under its key, its own uncommitted
// rows and deletes included.
TEST_F(MsqliteDriver, InsertsSeeTheSessionsOwnChanges) {
    DriverProcess d;
    uint32_t s = open(d, "", true);
    auto committed = sample_row(def, 5, "five", 50), again = sample_row(def, 5, "five", 51);
    auto fresh = sample_row(def, 6, "six", 60), other = sample_row(def, 6, "six", 61);
    insert(d, s, 5, "five", 50);
    d.db(s, COMMIT);
    // The cases build on each other. The first leaves fresh (amount 60) in the session and refuses
    // other; the ignored duplicate changes nothing, so the fourth case can still delete with the
    // image of fresh and then insert other (61). The fifth replaces committed (50) by again (51),
    // so in the last case key 5 is taken by the session's own row.
    std::vector<UpdateCase> cases = {
        // the records before the refused one stay
        {"new key twice in one request", {rec(RA_INSERT, fresh), rec(RA_INSERT, other)}, E_BUFFERED, E_DUPLICATE},
        {"own new row", {rec(RA_INSERT, other)}, E_BUFFERED, E_DUPLICATE},
        {"own new row ignored", {rec(RA_INSERT, other, AF_IGNORE_DUPLICATE)}, 0, 0},
        {"own new row deleted and inserted again", {rec(RA_DELETE, fresh), rec(RA_INSERT, other)}, 0, 0},
        {"committed row deleted and inserted again", {rec(RA_DELETE, committed), rec(RA_INSERT, again)}, 0, 0},
        {"committed row inserted again", {rec(RA_INSERT, committed)}, E_BUFFERED, E_DUPLICATE},
    };
    expect_answers(d, s, cases);
    EXPECT_EQ(d.read(s, def.name, 100, READ_EQ, key_of(6)).row, other);
    EXPECT_EQ(d.db(s, COMMIT).result, 0u);
    EXPECT_EQ(d.read(s, def.name, 100, READ_EQ, key_of(5)).row, again);
    EXPECT_EQ(d.read(s, def.name, 100, READ_EQ, key_of(6)).row, other);
}

TEST_F(MsqliteDriver, UniqueIndexConflictFailsTheCommitAndKeepsTheFile) {
    DriverProcess d;
    uint32_t s = open(d, "", true);
    // Both inserts are accepted because only the key is checked at once. The equal names break
    // unique index 2, which shows at commit; the whole transaction is then dropped, so not even
    // key 1 remains.
    insert(d, s, 1, "same");
    insert(d, s, 2, "same");
    EXPECT_EQ(d.db(s, COMMIT).result, E_DUPLICATE);
    EXPECT_EQ(d.read(s, def.name, 100, READ_EQ, key_of(1)).result, E_NOT_FOUND);
}

TEST_F(MsqliteDriver, ReferenceCountersMoveByTheirDeltas) {
    DriverProcess d;
    uint32_t s = open(d, "", true);
    insert(d, s, 9, "nine");
    // The change goes into the Refcntd field at offset 16 (4 bytes of key and 12 of name come
    // before it) as twice the number to count: 2 adds one and -2 takes one away. Thus 2, 2 and -2
    // leave the counter at 1. The row is found by its key alone, since the empty name here does
    // not match the stored "nine".
    auto delta = [&](int32_t down) {
        auto r = sample_row(def, 9, "", 0);
        put_be32(r.data() + 16, uint32_t(down));
        return rec(RA_REFCNT, r);
    };
    EXPECT_EQ(d.update(s, {{def, 100, {delta(2), delta(2), delta(-2)}}}).result, 0u);
    d.db(s, COMMIT);
    auto row = d.read(s, def.name, 100, READ_EQ, key_of(9)).row;
    // 28 is 4 + 12 + 4 + 4 + 4 for key, name, two counters and amount. The test must stop on
    // another size, because the next line reads at offset 16.
    ASSERT_EQ(row.size(), 28u);
    EXPECT_EQ(be32(row.data() + 16), 1u);
    // -4 would take two from a counter that stands at 1. It may not fall below zero, so the record
    // is refused with E_REFCNT.
    EXPECT_EQ(d.update(s, {{def, 100, {delta(-4)}}}).detail, E_REFCNT);
    d.db(s, ABORT);
    EXPECT_EQ(d.table(s, def.name, 100, 9 | 0xe000).result, 0u);  // clr_ref_cnt
    d.db(s, COMMIT);
    EXPECT_EQ(be32(d.read(s, def.name, 100, READ_EQ, key_of(9)).row.data() + 16), 0u);
}

TEST_F(MsqliteDriver, ClearTableIsPartOfTheTransaction) {
    DriverProcess d;
    uint32_t s = open(d, "", true);
    insert(d, s, 1, "a");
    insert(d, s, 2, "b");
    d.db(s, COMMIT);
    EXPECT_EQ(d.table(s, def.name, 100, CLEAR).result, 0u);
    EXPECT_EQ(d.table(s, def.name, 100, NR_ROWS).arg, 0u);
    // The session saw 0 rows after its clear, and the abort brings both back. Only the second
    // clear, which is committed, is final.
    d.db(s, ABORT);
    EXPECT_EQ(d.table(s, def.name, 100, NR_ROWS).arg, 2u);
    d.table(s, def.name, 100, CLEAR);
    d.db(s, COMMIT);
    EXPECT_EQ(d.table(s, def.name, 100, NR_ROWS).arg, 0u);
    // Action 6 drops the table. The driver still has its dictionary, so the next request answers
    // E_TABLE_MISSING and not E_NO_DD.
    EXPECT_EQ(d.table(s, def.name, 100, 6 | 0xc000).result, 0u);
    EXPECT_EQ(d.table(s, def.name, 100, NR_ROWS).result, E_TABLE_MISSING);
}

TEST_F(MsqliteDriver, LocksConflictAcrossProcessesAfterTheWaitAndNotWithinOne) {
    {  // create the table and one row
        DriverProcess d;
        uint32_t s = open(d, "", true);
        insert(d, s, 1, "one");
        d.db(s, COMMIT);
    }
    DriverProcess p1, p2;
    // lockwait is in milliseconds. The long 2000 for p1 and the short 150 for p2 let the timings
    // below tell an answer given at once from one given after the wait.
    uint32_t a = open(p1, ",lockwait=2000");
    uint32_t a2 = p1.att_session("sibling").arg;
    uint32_t b = open(p2, ",lockwait=150");
    ASSERT_EQ(p1.read(a, def.name, 100, READ_EQ_LOCK, key_of(1)).result, 0u);
    auto t0 = std::chrono::steady_clock::now();
    // Two sessions of one driver conflict over the row as well, but the answer comes without using
    // the 2000 ms: waiting would block the very process that has to serve the holder's commit.
    EXPECT_EQ(p1.read(a2, def.name, 100, READ_EQ_LOCK, key_of(1)).result, E_RECORD_LOCKED);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1500));  // siblings never wait
    t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(p2.read(b, def.name, 100, READ_EQ_LOCK, key_of(1)).result, E_RECORD_LOCKED);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(150));
    EXPECT_EQ(p2.read(b, def.name, 100, READ_EQ, key_of(1)).result, 0u);  // plain reads pass
    // A lock on the whole table cannot be had while another process holds a lock on one of its
    // rows.
    EXPECT_EQ(p2.table(b, def.name, 100, LOCK).result, E_TABLE_LOCKED);
    // The end of the transaction releases a's row lock, so p2 can now take it.
    p1.db(a, COMMIT);
    EXPECT_EQ(p2.read(b, def.name, 100, READ_EQ_LOCK, key_of(1)).result, 0u);
}

TEST_F(MsqliteDriver, KilledDriverKeepsCommittedRowsAndDropsOpenOnesAndItsLocks) {
    {
        DriverProcess d;
        uint32_t s = open(d, "", true);
        insert(d, s, 1, "kept");
        d.db(s, COMMIT);
        // At the kill one row is still uncommitted and a lock on key 1 is held. The next driver on
        // the file must find key 1, miss key 2, and get the lock on key 1 at once.
        insert(d, s, 2, "open");
        d.read(s, def.name, 100, READ_EQ_LOCK, key_of(1));
        d.kill_now();
    }
    DriverProcess d;
    uint32_t s = open(d);
    EXPECT_EQ(d.read(s, def.name, 100, READ_EQ, key_of(1)).row, sample_row(def, 1, "kept", 0));
    EXPECT_EQ(d.read(s, def.name, 100, READ_EQ, key_of(2)).result, E_NOT_FOUND);
    EXPECT_EQ(d.read(s, def.name, 100, READ_EQ_LOCK, key_of(1)).result, 0u);
}

TEST_F(MsqliteDriver, DriverEndingInsideACommitWritesNothingOfIt) {
    {
        DriverProcess d;
        uint32_t s = open(d, ",exit=5", true);
        for (uint32_t k = 1; k <= 10; ++k) insert(d, s, k, "r" + std::to_string(k));
        // The commit is written by hand because no answer will come: d.db() would wait for one,
        // but with this exit argument the driver ends in the middle of the commit with status 3.
        d.out().u8(EXE_DB_CNTR);
        for (uint32_t v : {s, COMMIT, 0u, 0u, 0u}) d.out().u32(v);
        d.out().flush();
        EXPECT_EQ(d.finish(), 3);
    }
    DriverProcess d;
    uint32_t s = open(d);
    // None of the ten rows may be there. A count between 1 and 9 would mean that a commit can be
    // applied in part.
    EXPECT_EQ(d.table(s, def.name, 100, NR_ROWS).arg, 0u);
}

TEST_F(MsqliteDriver, InjectedErrorAnswersTheChosenRequest) {
    DriverProcess d;
    // The second number, 522, is the result to give back. The setting hits the row read but
    // neither the requests of open() nor the row count that follows.
    uint32_t s = open(d, ",fail=12:522", true);
    EXPECT_EQ(d.read(s, def.name, 100, READ_EQ, key_of(1)).result, 522u);
    EXPECT_EQ(d.table(s, def.name, 100, NR_ROWS).result, 0u);
}

// Loaded into its client the driver takes BLOB data by address: an append reads the client's
// buffer, a read fills it and answers no data. A driver process refuses that form.
TEST_F(MsqliteDriver, InProcessBlobsCrossAsAddresses) {
    DriverProcess d{DriverProcess::InProcess{}};
    uint32_t s = open(d, "", true);
    uint8_t part[] = {7, 8, 9};
    // In the BLOB tests action 111 appends, 110 reads, 112 clears and 113 answers the size.
    EXPECT_EQ(d.blob_in_place(s, 111, def.name, "doc", 100, 0, part, 3).result, 0u);
    uint8_t room[8] = {};
    // Reading from offset 1 of the value 7, 8, 9 leaves two bytes, although there is room for
    // eight. The size of row tells how many were read, and the third byte of room stays 0 because
    // the driver writes no further than the value goes.
    Answer read = d.blob_in_place(s, 110, def.name, "doc", 100, 1, room, sizeof room);
    EXPECT_EQ(read.result, 0u);
    EXPECT_EQ(read.arg, 1u) << "no data follows";
    EXPECT_EQ(read.row.size(), 2u);
    EXPECT_EQ(std::vector<uint8_t>(room, room + 3), (std::vector<uint8_t>{8, 9, 0}));
    EXPECT_EQ(d.blob(s, 113, def.name, "doc", 100, 0, {}).arg, 3u);
    EXPECT_EQ(d.finish(), 0);

    DriverProcess process;
    s = open(process);
    // An address from this process means nothing in another one. The driver process ends with
    // status 2 instead of answering, so the helper meets the end of the channel.
    EXPECT_THROW(process.blob_in_place(s, 111, def.name, "doc", 100, 0, part, 3), ChannelEnd);
    EXPECT_EQ(process.finish(), 2);
}

TEST_F(MsqliteDriver, BlobValuesAppendReadSizeAndClear) {
    DriverProcess d;
    uint32_t s = open(d, "", true);
    std::vector<uint8_t> part1{1, 2, 3}, part2{4, 5};
    EXPECT_EQ(d.blob(s, 111, def.name, "doc", 100, 0, part1).result, 0u);
    // An append names the offset where it continues: 3 is the length after part1, and the value
    // becomes 1 to 5. Offset 9 further down does not meet the end at 5 and is refused.
    EXPECT_EQ(d.blob(s, 111, def.name, "doc", 100, 3, part2).result, 0u);
    EXPECT_EQ(d.blob(s, 113, def.name, "doc", 100, 0, {}).arg, 5u);
    EXPECT_EQ(d.blob(s, 110, def.name, "doc", 100, 1, {}, 3).row, (std::vector<uint8_t>{2, 3, 4}));
    EXPECT_EQ(d.blob(s, 111, def.name, "doc", 100, 9, part2).result, E_BAD_BLOB);
    EXPECT_EQ(d.blob(s, 112, def.name, "doc", 100, 0, {}).result, 0u);
    // A cleared value has size 0; asking for its size is no error.
    EXPECT_EQ(d.blob(s, 113, def.name, "doc", 100, 0, {}).arg, 0u);
    EXPECT_EQ(d.blob(s, 120, def.name, "doc", 100, 0, {}).result, E_ILLEGAL_ARGUMENT);
}

TEST_F(MsqliteDriver, MalformedRequestsEndTheDriverWithoutHarm) {
    {
        DriverProcess d;
        uint32_t s = open(d, ",readwait=200", true);
        insert(d, s, 1, "safe");
        d.db(s, COMMIT);
    }
    // Each case is one raw request. The lying block length announces 0xffff bytes and sends a
    // single one, and the cut off request stops inside its first number.
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"unknown code", {99}},
        {"lying block length", {EXE_SESSION, 0, 0, 0, 1, 0, 0, 0, 2, 0xff, 0xff, 'a'}},
        {"cut off", {EXE_ROW_CNTR, 0, 0}},
        {"text without end", std::vector<uint8_t>(5000, 'x')},
        {"bad dictionary", {DD_INFO_TABLE, 0, 0, 0, 1, '#', '#', 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    // Turns the first 'x' of the fourth case into a request code, so that the other 4999 bytes are
    // read as a session name whose NUL never comes. The index depends on the order of the list.
    cases[3].bytes[0] = ATT_SESSION;
    for (const auto &c : cases) {
        // Every case needs a driver of its own, because a malformed request ends the one that
        // reads it.
        DriverProcess d;
        open(d, ",readwait=200");
        d.raw(c.bytes);
        EXPECT_EQ(d.finish(), 2) << c.what;
    }
    DriverProcess d;
    uint32_t s = open(d);
    EXPECT_EQ(d.read(s, def.name, 100, READ_EQ, key_of(1)).row, sample_row(def, 1, "safe", 0));
}

}  // namespace
}  // namespace msqlite::test

namespace msqlite::test {
namespace {

constexpr int kManualStartDeadlineMs = 10000;

// Opens one end of a FIFO without waiting for ever: a write end opens once the driver has
// opened (or is opening) its reading end; -1 when that did not happen before the deadline.
int open_fifo_within(const std::string &path, int flags) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kManualStartDeadlineMs);
    for (;;) {
        // With O_NONBLOCK the reading end of a FIFO opens at once, while the writing end fails
        // with ENXIO as long as nobody has the other end open for reading. Without the flag, open
        // would block for ever if the driver never came.
        int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            // The descriptor is blocking again by now, so later reads and writes wait for the
            // driver instead of failing with EAGAIN.
            return fd;
        }
        // ENXIO only means that the reader is not there yet and is tried again every 10 ms. Any
        // other error, such as a missing path, will not go away by waiting.
        if (errno != ENXIO || std::chrono::steady_clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The client's two FIFO ends and the driver started on them; a driver the test gave up on
// is ended.
struct ManualStart {
    // Owns the two descriptors and the child until each is set to -1. The test on pid matters:
    // kill with -1 would signal every process this user may signal, and with 0 the whole process
    // group.
    pid_t pid;
    int from = -1, to = -1;
    ~ManualStart() {
        if (to >= 0) ::close(to);
        if (from >= 0) ::close(from);
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

TEST(MsqliteManualStart, OpensTheClientsFifosInTheirOrder) {
    std::string dir = fresh_db("manual");
    // Only the directory of the fresh path is used; the database file itself plays no part in this
    // test.
    dir = dir.substr(0, dir.rfind('/'));
    std::string to_client = dir + "/dbs.to.client.t1", to_driver = dir + "/client.to.dbs.t1";
    ::unlink(to_client.c_str());
    ::unlink(to_driver.c_str());
    // mkfifo fails when the name exists, so FIFOs left by an earlier run are removed first.
    ASSERT_EQ(::mkfifo(to_client.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(to_driver.c_str(), 0600), 0);
    pid_t pid = ::fork();
    // The environment is changed in the child only. DB_MANUAL holds the same t1 that ends both
    // FIFO names, and QVE_TMP the directory they are in. If execl fails, _exit leaves without
    // running the parent's test cleanup a second time.
    if (pid == 0) {
        ::setenv("DB_MANUAL", "t1", 1);
        ::setenv("QVE_TMP", dir.c_str(), 1);
        ::execl(std::getenv("MSQLITE_BIN"), "msqlite", (char *)nullptr);
        ::_exit(127);
    }
    // Set up before the first ASSERT, since a failing ASSERT returns from the test and the
    // destructor must then end the driver.
    ManualStart client{pid};
    // The reading end first: it opens at once; the writing end opens once the driver, having
    // opened its writing end, opens its reading end.
    client.from = open_fifo_within(to_client, O_RDONLY);
    ASSERT_GE(client.from, 0);
    client.to = open_fifo_within(to_driver, O_WRONLY);
    ASSERT_GE(client.to, 0) << "the driver did not open its FIFOs";
    WireOut out(client.to);
    WireIn in(client.from);
    // The version request in its raw form: code 5 as four bytes, the block length 4 as two, then
    // the four version bytes. Its answer is a two-byte 0 and a four-byte result.
    out.u8(EXE_SYSTEM);
    out.u32(5);
    out.u16(4);
    for (uint8_t b : {0, 0, 4, 1}) out.u8(b);
    out.flush();
    ASSERT_FALSE(in.idle(kManualStartDeadlineMs)) << "no answer";
    EXPECT_EQ(in.u16(), 0);
    EXPECT_EQ(in.u32(), 0u);
    ::close(client.to);
    ::close(client.from);
    // Both ends are closed already. Marking them keeps the destructor from closing the same
    // numbers again, which might belong to other files by then.
    client.to = client.from = -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The child has been waited for, so its pid may be given to another process and must not be
    // signalled any more.
    client.pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(MsqliteSqlMessage, LanguageLevelThroughTheDriver) {
    DriverProcess d;
    d.attach("db=" + fresh_db("sqlmsg"));
    d.out().u8(SQL_MESSAGE);
    // An empty message is still answered: its length word 0 gets a length word 0 back.
    d.out().u32(0);
    d.out().flush();
    EXPECT_EQ(d.in().u32(), 0u);  // no answers
    std::vector<uint8_t> p{3, 0, 0, 0, 11, 7, 0, 3, 7, 0, 7, 3, 0, 0, 0, 1};
    d.out().u8(SQL_MESSAGE);
    d.out().u32(uint32_t(p.size()));
    d.out().bytes(p.data(), p.size());
    d.out().flush();
    // The answer has the same form as the request, a length word and then that many bytes. The
    // block is read to the end so that the channel stands at a message boundary.
    uint32_t n = d.in().u32();
    EXPECT_EQ(n, 18u);
    d.in().block(n);
}

}  // namespace
}  // namespace msqlite::test

namespace msqlite::test {
namespace {

TEST(MsqliteAlterTable, RowsMoveIntoTheNewLayoutByColumnName) {
    std::string db = fresh_db("alter");
    TableDef before = sample_table();
    before.company = 100;
    DriverProcess d;
    d.attach("db=" + db);
    uint32_t s = d.att_session("t").arg;
    d.dd(s, before);
    ASSERT_EQ(d.table(s, before.name, 100, 4 | 0xc000).result, 0u);
    d.update(s, {{before, 100, {{1, RA_INSERT, 0, sample_row(before, 1, "one", 11)}}}});
    d.db(s, 1);
    // The new layout puts a 2-byte column "flag" in front of "amount" and drops "Refcntu".
    TableDef after = before;
    // The second and third numbers are a column's size and offset. Refcntd ends at 20, flag takes
    // 20 and 21, and amount moves from 24 to 22, so the row is 22 + 4 = 26 bytes long.
    after.columns = {{"kkey", 4, 0, 3, 0, 1, 9, 0},
                     {"nm", 12, 4, 6, 0, 1, 12, 0},
                     {"Refcntd", 4, 16, 3, 0, 1, 9, 0},
                     {"flag", 2, 20, 2, 0, 1, 4, 0},
                     {"amount", 4, 22, 3, 0, 1, 9, 0}};
    after.real_len = 26;
    // The new definition replaces the old one in the driver while the stored table still has the
    // old layout; the alter request then brings the table in line.
    d.dd(s, after);
    std::vector<uint8_t> defaults(32, 0);
    // The defaults are laid out like a row of the new table. flag is a big-endian number at offset
    // 20, so its low byte is at 21.
    defaults[21] = 7;  // "flag" defaults to 7
    auto alter = [&](const std::string &name) {
        d.out().u8(ALTER_TABLE);
        d.out().str(name);
        d.out().u32(100);
        d.out().u32(1);
        d.out().u32(s);
        d.out().u32(uint32_t(defaults.size()));
        d.out().bytes(defaults.data(), defaults.size());
        d.out().flush();
        // The numbers must be taken in the order they arrive, and the 20-byte block before ret has
        // to be read as well, or ret would come from the wrong place.
        uint32_t result = d.in().u32(), count = d.in().u32();
        d.in().block(20);
        uint32_t ret = d.in().u32();
        return std::tuple(result, count, ret);
    };
    EXPECT_EQ(alter(before.name), std::tuple(0u, 0u, 0u));
    auto row = d.read(s, before.name, 100, READ_EQ, key_of(1)).row;
    // The key and the name keep their places, flag gets its default 7, and amount keeps 11
    // although its offset changed: values are matched by column name and not by position.
    ASSERT_EQ(row.size(), 26u);
    EXPECT_EQ(be16(row.data() + 20), 7);
    EXPECT_EQ(be32(row.data() + 22), 11u);
    EXPECT_EQ(std::string(row.begin() + 4, row.begin() + 7), "one");
    EXPECT_EQ(std::get<0>(alter("zzzzz001")), E_NO_DD);
}

}  // namespace
}  // namespace msqlite::test

namespace msqlite::test {
namespace {

TableDef child_table(const std::string &name) {
    TableDef d;
    d.name = name;
    d.company = 100;
    // ckey at offset 0 is the key, and pref at offset 4 holds the key of the parent row. A pref of
    // 0 is a blank reference.
    d.columns = {{"ckey", 4, 0, 3, 0, 1, 9, 0}, {"pref", 4, 4, 3, 0, 1, 9, 0}};
    d.indexes = {{1, 0, 1, {0}}};
    d.real_len = 8;
    return d;
}

std::vector<uint8_t> child_row(uint32_t key, uint32_t parent) {
    std::vector<uint8_t> r(8);
    put_be32(r.data(), key);
    put_be32(r.data() + 4, parent);
    return r;
}

// A parent whose rows are referenced by three children: cascade, nullify, restricted by lookup.
struct References : ::testing::Test {
    // The tests start from a parent table and three child tables that are already filled and
    // committed, with driver d and session s kept open for them.
    std::string db = fresh_db(::testing::UnitTest::GetInstance()->current_test_info()->name());
    TableDef parent = [] {
        TableDef t = sample_table("tpare001");
        t.company = 100;
        // Keeps the key index and drops the unique index on the name.
        t.indexes.resize(1);
        // The mode is written into two bit fields, from bit 5 and from bit 2: 2 cascades (2 << 5 |
        // 2 << 2 is 72), 3 nullifies and 4 restricts by lookup. Mode 1, used further down, is a
        // reference kept by counters.
        t.to_refs = {{"tcasc001.pref", "", uint16_t(2 << 5 | 2 << 2)},
                     {"tnull001.pref", "", uint16_t(3 << 5 | 3 << 2)},
                     {"tlook001.pref", "", uint16_t(4 << 5 | 4 << 2)}};
        return t;
    }();
    TableDef casc = child_table("tcasc001"), nul = child_table("tnull001"), look = child_table("tlook001");
    DriverProcess d;
    uint32_t s = 0;

    void SetUp() override {
        d.attach("db=" + db);
        s = d.att_session("refs").arg;
        for (const TableDef *t : {&parent, &casc, &nul, &look}) {
            d.dd(s, *t);
            ASSERT_EQ(d.table(s, t->name, 100, 4 | 0xc000).result, 0u);
        }
        // Parent 1 has the cascading child 10 and the nullified child 20, parent 2 the restricting
        // child 30, and parent 3 only the cascading child 11. The expected answers of all tests on
        // this fixture follow from this layout.
        ASSERT_EQ(d.update(s, {{parent,
                                100,
                                {rec(1, sample_row(parent, 1, "p1", 0)), rec(1, sample_row(parent, 2, "p2", 0)),
                                 rec(1, sample_row(parent, 3, "p3", 0))}},
                               {casc, 100, {rec(1, child_row(10, 1)), rec(1, child_row(11, 3))}},
                               {nul, 100, {rec(1, child_row(20, 1))}},
                               {look, 100, {rec(1, child_row(30, 2))}}})
                      .result,
                  0u);
        ASSERT_EQ(d.db(s, 1).result, 0u);
    }
    // Hides the three-argument rec above inside these tests, so a record with flags has to be
    // built another way, for instance by with_flags.
    static UpdateRecord rec(uint32_t action, std::vector<uint8_t> row) { return {1, action, 0, std::move(row)}; }
};

TEST_F(References, ComplexDeleteCascadesAndNullifies) {
    EXPECT_EQ(d.update(s, {{parent, 100, {rec(RA_COMPLEX_DELETE, sample_row(parent, 1, "p1", 0))}}}).result, 0u);
    EXPECT_EQ(d.read(s, casc.name, 100, READ_EQ, key_of(10)).result, E_NOT_FOUND);  // seen inside the session
    EXPECT_EQ(d.db(s, 1).result, 0u);
    EXPECT_EQ(d.read(s, casc.name, 100, READ_EQ, key_of(10)).result, E_NOT_FOUND);
    // The nullified child stays and only loses its reference, while child 11 of parent 3 is not
    // touched.
    EXPECT_EQ(d.read(s, nul.name, 100, READ_EQ, key_of(20)).row, child_row(20, 0));
    EXPECT_EQ(d.read(s, casc.name, 100, READ_EQ, key_of(11)).row, child_row(11, 3));
}

TEST_F(References, RestrictedChildrenRefuseTheDeleteAndTheReadModes) {
    Answer a = d.update(s, {{parent, 100, {rec(RA_COMPLEX_DELETE, sample_row(parent, 2, "p2", 0))}}});
    EXPECT_EQ(a.result, E_BUFFERED);
    EXPECT_EQ(a.detail, 605u);
    d.db(s, 3);
    // Parent 2 is held by lookup child 30, which makes read kinds 3 and 4 refuse. Kind 5 judges by
    // the parent's counters, which nobody has raised here.
    EXPECT_EQ(d.read(s, parent.name, 100, 3, key_of(2)).result, 605u);
    EXPECT_EQ(d.read(s, parent.name, 100, 4, key_of(2)).result, 605u);
    EXPECT_EQ(d.read(s, parent.name, 100, 3, key_of(3)).result, 0u);    // only a cascading child
    EXPECT_EQ(d.read(s, parent.name, 100, 7, key_of(3)).result, 605u);  // every reference counts
    EXPECT_EQ(d.read(s, parent.name, 100, 5, key_of(3)).result, 0u);    // counters are 0
}

TEST_F(References, ComplexUpdateCarriesTheNewKeyToTheChildren) {
    // The old image gives key 3 and the complex update key 33. Child 11 still exists but now
    // points to 33, so it is never left with a parent that is gone.
    EXPECT_EQ(d.update(s, {{parent,
                            100,
                            {rec(RA_UPDATE_OLD, sample_row(parent, 3, "p3", 0)),
                             rec(RA_COMPLEX_UPDATE, sample_row(parent, 33, "p3", 0))}}})
                  .result,
              0u);
    d.db(s, 1);
    EXPECT_EQ(d.read(s, casc.name, 100, READ_EQ, key_of(11)).row, child_row(11, 33));
    EXPECT_EQ(d.read(s, parent.name, 100, READ_EQ, key_of(3)).result, E_NOT_FOUND);
    EXPECT_EQ(d.read(s, parent.name, 100, READ_EQ, key_of(33)).result, 0u);
}

TEST_F(References, MissingChildDictionaryIsAskedForFirst) {
    DriverProcess other;
    other.attach("db=" + db);
    uint32_t s2 = other.att_session("x").arg;
    other.dd(s2, parent);
    Answer a = other.update(s2, {{parent, 100, {rec(RA_COMPLEX_DELETE, sample_row(parent, 1, "p1", 0))}}});
    ASSERT_EQ(a.result, E_NO_DD);
    // All three child definitions are asked for in one answer, even that of tlook001, which has no
    // row for parent 1: without the dictionary the driver cannot look there.
    EXPECT_EQ(a.missing.size(), 3u);
    for (const TableDef *t : {&casc, &nul, &look}) other.dd(s2, *t);
    // The delete is not sent again. It has waited in the driver, and this empty continuation
    // carries it out.
    EXPECT_EQ(other.update(s2, {}).result, 0u);
    EXPECT_EQ(other.db(s2, 1).result, 0u);
    EXPECT_EQ(other.read(s2, casc.name, 100, READ_EQ, key_of(10)).result, E_NOT_FOUND);
}

}  // namespace
}  // namespace msqlite::test

namespace msqlite::test {
namespace {

TEST_F(References, DriverKeepsTheParentsCountersWhenAskedTo) {
    TableDef kid = child_table("tkidt001");
    kid.from_refs = {{"tkidt001.pref", "tpare001.kkey", uint16_t(1 << 5 | 1 << 2)}};
    d.dd(s, kid);
    ASSERT_EQ(d.table(s, kid.name, 100, 4 | 0xc000).result, 0u);
    auto counters = [&](uint32_t key) {
        auto row = d.read(s, parent.name, 100, READ_EQ, key_of(key)).row;
        // 28 bytes is a full parent row with its two counters at 16 and 20. A pair of 99 stands
        // for a row that was not found, so that it cannot pass for zero counters.
        return row.size() == 28 ? std::pair(be32(row.data() + 16), be32(row.data() + 20)) : std::pair(99u, 99u);
    };
    auto with = [](uint32_t action, std::vector<uint8_t> row) {
        return UpdateRecord{1, action, AF_DRIVER_COUNTS, std::move(row)};
    };
    EXPECT_EQ(d.update(s, {{kid, 100, {with(RA_INSERT, child_row(1, 1)), with(RA_INSERT, child_row(2, 1))}}}).result,
              0u);
    EXPECT_EQ(counters(1), std::pair(2u, 2u));
    EXPECT_EQ(d.update(s, {{kid, 100, {with(RA_DELETE, child_row(1, 1))}}}).result, 0u);
    // Parent 1 had 2; the delete leaves 1, and moving child 2 to parent 2 takes that one away and
    // adds one there. The result is 0 for parent 1 and 1 for parent 2.
    EXPECT_EQ(
        d.update(s, {{kid, 100, {with(RA_UPDATE_OLD, child_row(2, 1)), with(RA_UPDATE_NEW, child_row(2, 2))}}}).result,
        0u);
    EXPECT_EQ(d.db(s, 1).result, 0u);
    EXPECT_EQ(counters(1), std::pair(0u, 0u));
    EXPECT_EQ(counters(2), std::pair(1u, 1u));
    // Parent 9 does not exist, so there is no counter to raise and the insert is refused with 606.
    Answer missing = d.update(s, {{kid, 100, {with(RA_INSERT, child_row(3, 9))}}});
    EXPECT_EQ(missing.detail, 606u);
    d.db(s, 3);
    EXPECT_EQ(d.update(s, {{kid, 100, {rec(RA_INSERT, child_row(4, 2))}}}).result, 0u);  // the client counts
    d.db(s, 1);
    EXPECT_EQ(counters(2), std::pair(1u, 1u));
}

}  // namespace
}  // namespace msqlite::test

namespace msqlite::test {
namespace {

std::pair<uint32_t, uint32_t> counters_of(DriverProcess &d, uint32_t s, const TableDef &t, uint32_t key) {
    auto row = d.read(s, t.name, 100, READ_EQ, key_of(key)).row;
    return row.size() == 28 ? std::pair(be32(row.data() + 16), be32(row.data() + 20)) : std::pair(99u, 99u);
}

UpdateRecord with_flags(uint32_t action, uint32_t flags, std::vector<uint8_t> row) {
    return UpdateRecord{1, action, flags, std::move(row)};
}

TEST_F(References, CountingAMissingRowAnswersNotFound) {
    auto r = sample_row(parent, 77, "", 0);
    // Asks for one more on the counter of key 77. The driver reports the missing row instead of
    // creating one to hold the count.
    put_be32(r.data() + 16, 2u);
    Answer a = d.update(s, {{parent, 100, {rec(RA_REFCNT, r)}}});
    EXPECT_EQ(a.result, E_BUFFERED);
    EXPECT_EQ(a.detail, E_NOT_FOUND);
}

// Plain deletes and key updates refuse while a restricted-by-lookup child row exists only
// when the driver was given the check; the parent's own counters refuse them always.
TEST_F(References, PlainWritesRefuseRestrictedChildrenWhenTheDriverChecks) {
    auto p2 = sample_row(parent, 2, "p2", 0), moved = sample_row(parent, 22, "p2", 0),
         renamed = sample_row(parent, 2, "two", 0);
    struct Case {
        std::vector<UpdateRecord> records;
        uint32_t detail;
    } cases[] = {
        {{with_flags(RA_DELETE, AF_DRIVER_CHECKS, p2)}, 605},
        {{with_flags(RA_UPDATE_OLD, AF_DRIVER_CHECKS, p2), with_flags(RA_UPDATE_NEW, AF_DRIVER_CHECKS, moved)}, 605},
        {{with_flags(RA_UPDATE_OLD, AF_DRIVER_CHECKS, p2), with_flags(RA_UPDATE_NEW, AF_DRIVER_CHECKS, renamed)}, 0},
        {{rec(RA_DELETE, p2)}, 0},
    };
    for (const auto &c : cases) {
        Answer a = d.update(s, {{parent, 100, c.records}});
        EXPECT_EQ(c.detail ? a.detail : a.result, c.detail);
        // The accepted cases change parent 2, so each case is undone before the next one uses the
        // same old image.
        d.db(s, 3);
    }
    auto counted = sample_row(parent, 1, "p1", 0);
    put_be32(counted.data() + 16, 2u);
    ASSERT_EQ(d.update(s, {{parent, 100, {rec(RA_REFCNT, counted)}}}).result, 0u);
    ASSERT_EQ(d.db(s, 1).result, 0u);
    // The row is read back because the commit changed its counter; the delete has to carry the
    // image that is stored now.
    auto now = d.read(s, parent.name, 100, READ_EQ, key_of(1)).row;
    Answer a = d.update(s, {{parent, 100, {rec(RA_DELETE, now)}}});
    EXPECT_EQ(a.detail, 605u);
    // 605 is also the answer for a child found by lookup. The text shows that here the counters
    // refused, without any check flag.
    EXPECT_NE(a.text.find("counted"), std::string::npos) << a.text;
}

// A child counted through an optional and a mandatory reference: blank keys.
TEST_F(References, OptionalReferencesCountOnlyFilledKeysMandatoryEveryKey) {
    TableDef opt = child_table("topti001"), man = child_table("tmand001");
    // The lowest two bits say how a blank key is treated: 36 | 2 is an optional reference, which
    // skips it, and 36 | 1 a mandatory one, which looks for a parent with key 0 and fails with
    // 606.
    opt.from_refs = {{"topti001.pref", "tpare001.kkey", uint16_t(1 << 5 | 1 << 2 | 2)}};
    man.from_refs = {{"tmand001.pref", "tpare001.kkey", uint16_t(1 << 5 | 1 << 2 | 1)}};
    for (const TableDef *t : {&opt, &man}) {
        d.dd(s, *t);
        ASSERT_EQ(d.table(s, t->name, 100, 4 | 0xc000).result, 0u);
    }
    EXPECT_EQ(d.update(s, {{opt, 100, {with_flags(RA_INSERT, AF_DRIVER_COUNTS, child_row(1, 0))}}}).result, 0u);
    EXPECT_EQ(d.update(s, {{man, 100, {with_flags(RA_INSERT, AF_DRIVER_COUNTS, child_row(1, 0))}}}).detail, 606u);
    d.db(s, 3);
    EXPECT_EQ(d.update(s, {{opt, 100, {with_flags(RA_INSERT, AF_DRIVER_COUNTS, child_row(2, 1))}}}).result, 0u);
    EXPECT_EQ(d.update(s, {{man, 100, {with_flags(RA_INSERT, AF_DRIVER_COUNTS, child_row(2, 1))}}}).result, 0u);
    ASSERT_EQ(d.db(s, 1).result, 0u);
    // Children with pref 1 count under both kinds of reference, so one row in each table gives
    // parent 1 a count of 2.
    EXPECT_EQ(counters_of(d, s, parent, 1), std::pair(2u, 2u));
}

// Clearing and dropping with the reference work given to the driver.
TEST_F(References, ClearAndDropCountDownCascadeAndRefuseRestrictedRows) {
    TableDef kid = child_table("tkidt001");
    kid.from_refs = {{"tkidt001.pref", "tpare001.kkey", uint16_t(1 << 5 | 1 << 2 | 1)}};
    d.dd(s, kid);
    ASSERT_EQ(d.table(s, kid.name, 100, 4 | 0xc000).result, 0u);
    ASSERT_EQ(d.update(s, {{kid,
                            100,
                            {with_flags(RA_INSERT, AF_DRIVER_COUNTS, child_row(1, 1)),
                             with_flags(RA_INSERT, AF_DRIVER_COUNTS, child_row(2, 3))}}})
                  .result,
              0u);
    ASSERT_EQ(d.db(s, 1).result, 0u);
    // Three flag bits, 19 to 21, set together.
    const uint32_t all = 0x380000;
    // Parent 1 is counted by a kid, parent 2 held by a restricted-by-lookup child.
    EXPECT_EQ(d.update(s, {{parent, 100, {with_flags(RA_CLEAR_REFS, all, sample_row(parent, 0, "", 0))}}}).detail,
              605u);
    d.db(s, 3);
    // Without the driver's counting the clear stays as it was: the kid's counts stay high.
    EXPECT_EQ(d.update(s, {{kid, 100, {rec(RA_CLEAR_REFS, child_row(0, 0))}}}).result, 0u);
    d.db(s, 3);
    // Dropping counts down every parent its rows point to: the kids' rows refer to parents 1 and
    // 3, and both return to 0.
    EXPECT_EQ(d.update(s, {{kid, 100, {with_flags(RA_DROP_REFS, all, child_row(0, 0))}}}).result, 0u);
    ASSERT_EQ(d.db(s, 1).result, 0u);
    EXPECT_EQ(counters_of(d, s, parent, 1), std::pair(0u, 0u));
    EXPECT_EQ(counters_of(d, s, parent, 3), std::pair(0u, 0u));
    // Child 30 was the last obstacle. With it gone the clear goes through, deleting children 10
    // and 11 by cascade and keeping 20 with a blank reference.
    EXPECT_EQ(d.update(s, {{look, 100, {rec(RA_DELETE, child_row(30, 2))}}}).result, 0u);
    EXPECT_EQ(d.update(s, {{parent, 100, {with_flags(RA_CLEAR_REFS, all, sample_row(parent, 0, "", 0))}}}).result, 0u);
    ASSERT_EQ(d.db(s, 1).result, 0u);
    EXPECT_EQ(d.read(s, casc.name, 100, READ_EQ, key_of(10)).result, E_NOT_FOUND);
    EXPECT_EQ(d.read(s, casc.name, 100, READ_EQ, key_of(11)).result, E_NOT_FOUND);
    EXPECT_EQ(d.read(s, nul.name, 100, READ_EQ, key_of(20)).row, child_row(20, 0));
    EXPECT_EQ(d.read(s, parent.name, 100, READ_EQ, key_of(1)).result, E_NOT_FOUND);
}

}  // namespace
}  // namespace msqlite::test
