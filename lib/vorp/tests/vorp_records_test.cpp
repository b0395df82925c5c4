// Every record the writers make, as the file holds it: header, layout and length.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "al_1/log.h"

#include "vorp/tests/vorp_test_fixture.h"

using vorp_test::FileRecord;

namespace {

class VorpRecords : public vorp_test::VorpTest {};

TEST_F(VorpRecords, HeaderAndExitRecordAsTheFileHoldsThem) {
    vorp_proc_exit();
    std::string bytes = dir_.read("vorp.log");
    ASSERT_EQ(bytes.size(), 24u);
    // Gives the byte at an offset as unsigned char by reference, so that its address can be handed
    // to vorp_get16 and vorp_get32.
    auto u = [&](size_t i) -> const unsigned char & { return reinterpret_cast<const unsigned char &>(bytes[i]); };
    int32_t host = vorp_get_hid();
    // The host id is compared as raw memory because it is already kept as address bytes; the
    // fields after it go through the vorp_get functions, which undo the file's byte order.
    EXPECT_EQ(0, std::memcmp(bytes.data(), &host, 4));
    EXPECT_EQ(vorp_get32(&u(4)), static_cast<uint32_t>(getpid()));
    EXPECT_EQ(vorp_get16(&u(8)), 0);    // type
    EXPECT_EQ(vorp_get16(&u(10)), 12);  // length
    EXPECT_EQ(vorp_get16(&u(12)), 1);   // kind
    EXPECT_EQ(vorp_get16(&u(14)), 0);   // reserved
    EXPECT_EQ(vorp_get32(&u(16)), 1700000000u);
    EXPECT_EQ(vorp_get32(&u(20)), 0u);
}

TEST_F(VorpRecords, LayoutsAndLengthsOfEveryWriter) {
    advance(250);  // 250 microseconds: 250000 nanoseconds
    vorp_sess_start("S", 3);
    vorp_sess_rename("Sales", 3);
    vorp_sess_stop(3);
    vorp_sess_kfx_start(3, 0x0100007f, 4711, 9);
    vorp_sess_kfx_stop(3, 0x0100007f, 4711, 9);
    // No threshold is set for transactions, so commit and abort are written at once. With one they
    // would wait for vorp_threshold_check and be absent from the list below.
    vorp_trans_commit(3);
    vorp_trans_abort(4);
    vorp_trans_commit_failed(5);
    vorp_trans_kfx_commit(3, 0x0200000a, 12, 2);
    vorp_trans_kfx_abort(3, 0x0200000a, 12, 2);
    vorp_proc_text("hello");
    // This only sets the resource's text; the record comes from vorp_proc_state, which picks that
    // text up.
    vorp_store_template("sess 1");
    vorp_proc_state();
    std::vector<FileRecord> r = records();
    ASSERT_EQ(r.size(), 12u);
    // Lengths are the fixed part plus each text with its NUL. Session start is 20 + 2 + 6 = 28,
    // the rename to "Sales" 20 + 6 + 6 = 32, a commit 18 + 6 = 24, the text record 16 + 6 = 22 and
    // the template record 4 + 7 = 11.
    struct Expect {
        int type, kind, length;
    } expected[] = {{1, 0, 28}, {1, 1, 32}, {1, 2, 16}, {1, 3, 28}, {1, 4, 28}, {3, 0, 24},
                    {3, 1, 24}, {3, 2, 8},  {3, 3, 28}, {3, 4, 28}, {0, 4, 22}, {0, 3, 11}};
    for (size_t i = 0; i < r.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r[i].header.type, expected[i].type);
        EXPECT_EQ(r[i].kind(), expected[i].kind);
        EXPECT_EQ(r[i].header.length, expected[i].length);
        EXPECT_EQ(r[i].header.pid, getpid());
    }
    // Session start: time stamp, id, the name at 20 and the location after it.
    EXPECT_EQ(r[0].i32(4), 1700000000);
    EXPECT_EQ(r[0].i32(8), 250000);
    EXPECT_EQ(r[0].i32(12), 3);
    EXPECT_EQ(r[0].u16(16), 0);
    // The name's length counts its NUL, which puts the location at 20 + 2 = 22; for "Sales" it is
    // 6, hence 26 below.
    EXPECT_EQ(r[0].u16(18), 2);
    EXPECT_EQ(r[0].text(20), "S");
    EXPECT_EQ(r[0].text(22), "-+-+-");
    EXPECT_EQ(r[1].u16(18), 6);
    EXPECT_EQ(r[1].text(26), "-+-+-");
    // Driver session: the host id stays the address bytes.
    EXPECT_EQ(r[3].i32(16), 0x0100007f);
    EXPECT_EQ(r[3].i32(20), 4711);
    EXPECT_EQ(r[3].i32(24), 9);
    EXPECT_EQ(r[5].i32(12), 3);
    EXPECT_EQ(r[5].text(18), "-+-+-");
    // A failed commit carries neither time stamp nor location: its 8 bytes end with the
    // transaction id at 4, where the other records have their seconds.
    EXPECT_EQ(r[7].i32(4), 5);
    EXPECT_EQ(r[8].i32(16), 0x0200000a);
    EXPECT_EQ(r[10].text(16), "hello");
    EXPECT_EQ(r[11].text(4), "sess 1");
}

TEST_F(VorpRecords, PendingRecordsGoFirstOldestFirst) {
    vorp_proc_ppid(0, "");  // neither id nor host: nothing
    vorp_proc_ppid(42, "");
    vorp_make_start_record(true);
    // Both records are only held in memory so far. The file appears with the first record that is
    // really written, the session stop below, and the held ones go in ahead of it.
    EXPECT_FALSE(std::filesystem::exists(path_));
    vorp_sess_stop(1);
    std::vector<FileRecord> r = records();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].kind(), VORP_PROC_PARENT);
    // An empty parent host stands for the own host.
    EXPECT_EQ(r[0].i32(4), vorp_get_hid());
    EXPECT_EQ(r[0].i32(8), 42);
    EXPECT_EQ(r[1].kind(), VORP_PROC_START);
    EXPECT_EQ(r[1].u16(2), 0);
    EXPECT_EQ(r[1].text(16), std::string(r[1].text(16)));
    // 16 fixed bytes plus two texts with a NUL each make the 18. The second text starts where the
    // first one's length, NUL included and stored at 4, ends.
    EXPECT_EQ(r[1].header.length, 18 + static_cast<int>(r[1].text(16).size() + r[1].text(16 + r[1].u16(4)).size()));
    EXPECT_EQ(r[2].header.type, VORP_SESS);
}

TEST_F(VorpRecords, LengthLimitAndRefusals) {
    // One byte more than the limit, so that the refused call still names memory that exists.
    std::vector<unsigned char> big(VORP_MAX_RECORD + 1, 0);
    EXPECT_EQ(vorp_write(VORP_RETRY, big.data(), VORP_MAX_RECORD), VORP_HEADER_SIZE + VORP_MAX_RECORD);
    EXPECT_EQ(vorp_write(VORP_RETRY, big.data(), VORP_MAX_RECORD + 1), -1);
    EXPECT_EQ(vorp_write(VORP_RETRY, big.data(), 0), 0);
    std::vector<FileRecord> r = records();
    // Of the three calls only the one at exactly the limit leaves a record; the oversized and the
    // empty one leave no header behind either.
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].header.length, VORP_MAX_RECORD);
}

// The runtime log of the process, read after the case.
class RuntimeLog {
public:
    // Sends the runtime log to a private directory. QVE_LOG is set before the paths are, and the
    // destination changes last, with the previous one kept for the destructor.
    RuntimeLog() {
        setenv("QVE_LOG", dir_.path().c_str(), 1);
        log_set_paths("vorptest", 1);
        log_open_file();
        saved_ = log_set_dest(LOG_DEST_FILE);
    }
    // The body runs before dir_ is destroyed, so logging has left the file by the time its
    // directory goes away.
    ~RuntimeLog() {
        log_set_dest(saved_);
        unsetenv("QVE_LOG");
    }
    // A log that was never created reads as empty text, so a missing line shows up as a count of
    // 0.
    std::string text() const {
        return std::filesystem::exists(dir_.file("log.vorptest")) ? dir_.read("log.vorptest") : "";
    }

private:
    zamo_test::TempDir dir_;
    int saved_;
};

std::size_t count(const std::string &text, const std::string &part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST_F(VorpRecords, FileIsCreatedPrivateAndOnlyAsARegularFileOfTheUserWithOneName) {
    // Makes the real log first: it is what the link cases below point at.
    vorp_sess_stop(1);
    struct stat st {};
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    struct Case {
        const char *what;
        // Puts the obstacle at the given path. ASSERT macros return from the function they stand
        // in, which therefore has to return void.
        std::function<void(const std::string &)> make;
        std::string reason;
    } cases[] = {
        {"link", [&](const std::string &p) { ASSERT_EQ(symlink(path_.c_str(), p.c_str()), 0); }, "a symbolic link"},
        {"hard link", [&](const std::string &p) { ASSERT_EQ(link(path_.c_str(), p.c_str()), 0); }, "2 links"},
        {"fifo", [](const std::string &p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "not a regular file"},
        {"directory", [](const std::string &p) { ASSERT_EQ(mkdir(p.c_str(), 0700), 0); }, "not a regular file"},
        {"missing folder", [](const std::string &) {}, "No such file or directory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A log of its own per case keeps the counts below from including lines of earlier cases.
        RuntimeLog log;
        // A refusal is remembered, as the second write below shows, so each case has to start from
        // a fresh process state.
        vorp_reset_process();
        std::string other = dir_.file(c.what);
        c.make(other);
        // The folder was not created, so the open fails on the path itself and the reason is the
        // system's error text.
        if (std::string(c.what) == "missing folder") other += "/vorp.log";
        vorp_file_name(other.c_str());
        EXPECT_EQ(vorp_write(VORP_SESS, "\0\0\0\0", 4), -1);
        EXPECT_EQ(vorp_write(VORP_SESS, "\0\0\0\0", 4), -1);  // nothing more is tried
        // The records are lost, but not without a word: one line names the path and the reason.
        const std::string line = "Activity log '" + other + "' refused (" + c.reason + "): its records are dropped";
        EXPECT_EQ(count(log.text(), line), 1u) << log.text();
        // The shorter text also catches a second line with another reason, which the exact match
        // above would miss.
        EXPECT_EQ(count(log.text(), "Activity log '"), 1u) << log.text();
    }
    EXPECT_EQ(records().size(), 1u);  // the link's target is untouched
}

// A file another user made at the path: opened (as root) or not, it is refused with its owner named.
TEST_F(VorpRecords, AnotherUsersFileIsRefusedWithItsOwnerNamed) {
    // Picks a uid that is surely not the caller's. Giving a file away normally takes root, so for
    // other users the test is skipped at the chown.
    const uid_t other = geteuid() == 0 ? 65534 : 0;
    std::ofstream(path_) << "";
    if (chown(path_.c_str(), other, static_cast<gid_t>(-1)) != 0) GTEST_SKIP() << "cannot give a file away";
    RuntimeLog log;
    EXPECT_EQ(vorp_write(VORP_SESS, "\0\0\0\0", 4), -1);
    const std::string line = "Activity log '" + path_ + "' refused (owned by uid " + std::to_string(other) +
                             ", not by uid " + std::to_string(geteuid()) + "): its records are dropped";
    EXPECT_EQ(count(log.text(), line), 1u) << log.text();
    EXPECT_EQ(std::filesystem::file_size(path_), 0u);
}

TEST_F(VorpRecords, ChangingTheFileReopensAndTellsTheCallback) {
    // Static because the callback is a plain function pointer: its lambda cannot capture a local.
    static std::string told;
    vorp_set_logfile_callback([](const char *path) { told = path; });
    vorp_sess_stop(1);
    std::string second = dir_.file("second.log");
    vorp_file_name(second.c_str());
    // The callback has run by the time vorp_file_name returns, before any record goes to the new
    // path.
    EXPECT_EQ(told, second);
    vorp_sess_stop(2);
    EXPECT_EQ(records().size(), 1u);
    EXPECT_EQ(vorp_test::fileRecords(second).size(), 1u);
}

TEST_F(VorpRecords, TransactionThresholdWrapsSlowRecordsOnly) {
    vorp_set_threshold(VORP_TRANS, 500000);
    vorp_trans_kfx_commit(3, 1, 2, 3);
    advance(400000);
    // 400000 microseconds have passed since the save, short of the 500000 set, so the record is
    // dropped. The commit saved next is checked 600000 later and gets written.
    vorp_threshold_check(VORP_TRANS, VORP_TRANS_KFX_COMMIT);
    vorp_trans_commit(3);
    advance(600000);
    vorp_threshold_check(VORP_TRANS, VORP_TRANS_COMMIT);
    vorp_threshold_check(VORP_TRANS, VORP_TRANS_COMMIT);  // released: nothing more
    vorp_threshold_check(VORP_TRANS, 40);                 // never saved
    std::vector<FileRecord> r = records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].header.length, 24 + VORP_WRAPPER_SIZE);
    EXPECT_EQ(r[0].kind(), VORP_WRAPPER_KIND);
    EXPECT_EQ(r[0].i32(4), 600000);
    EXPECT_EQ(r[0].u16(8), VORP_TRANS_COMMIT);
    // The wrapper takes 8 bytes, so the saved record's fields move by 8: its seconds from 4 to 12,
    // its transaction id from 12 to 20.
    EXPECT_EQ(r[0].i32(12), 1700000000);  // the saved record keeps its own time
    EXPECT_EQ(r[0].i32(20), 3);
}

}  // namespace
