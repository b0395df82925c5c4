// Whether the holder of a lock still runs, as msqlite.exe judges it through OpenProcess: the
// locks of an ended process are dropped, those of a running one are waited out. And two driver
// processes on one file: SQLite's own lock keeps a second writer out while the first holds
// the file, and the row locks of a driver that was ended go with it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "started_program.h"
#include "store.h"
#include "temp_dir.h"

namespace {

// A table of one 4-byte key.
msqlite::TableDef keyed() {
    msqlite::TableDef t;
    t.name = "tlive001";
    t.company = 100;
    t.columns = {{"kkey", 4, 0, 3, 0, 1, 9, 0}};
    t.indexes = {{1, 0, 1, {0}}};
    t.real_len = 4;
    return t;
}

// Another process: suspended until it is ended, or one that has ended already.
struct OtherProcess {
    PROCESS_INFORMATION info{};
    explicit OtherProcess(bool ended) {
        char command[] = "cmd.exe /c exit 0";
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        EXPECT_TRUE(CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, ended ? 0 : CREATE_SUSPENDED, nullptr,
                                   nullptr, &startup, &info));
        if (ended) {
            EXPECT_EQ(WaitForSingleObject(info.hProcess, 30000), WAIT_OBJECT_0);
        }
    }
    ~OtherProcess() {
        TerminateProcess(info.hProcess, 0);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
    int64_t pid() const { return info.dwProcessId; }
};

// A second driver process on the store's file (store_holder): holds the file or a lock of key 7
// until it is released or ended.
class Holder {
public:
    Holder(const std::string &db, const char *what)
        : ready_(CreateEventA(nullptr, TRUE, FALSE, name("ready").c_str())),
          release_(CreateEventA(nullptr, TRUE, FALSE, name("release").c_str())) {
        process_ =
            zamo_test::start_program(STORE_HOLDER_BIN, db + " " + what + " " + name("ready") + " " + name("release"));
    }
    ~Holder() {
        end();
        CloseHandle(ready_);
        CloseHandle(release_);
    }
    // Whether it holds what it was asked to within 30 s.
    bool holds() const {
        HANDLE both[] = {ready_, process_};
        return process_ != nullptr && WaitForMultipleObjects(2, both, FALSE, 30000) == WAIT_OBJECT_0;
    }
    // Lets it go and end on its own: its exit code.
    DWORD release() {
        SetEvent(release_);
        DWORD code = 1;
        if (WaitForSingleObject(process_, 30000) == WAIT_OBJECT_0) GetExitCodeProcess(process_, &code);
        return code;
    }
    // Ends it at once, as a crash would.
    void end() {
        if (process_ == nullptr) return;
        TerminateProcess(process_, 9);
        WaitForSingleObject(process_, 30000);
        CloseHandle(process_);
        process_ = nullptr;
    }

private:
    static std::string name(const char *what) {
        return "msqlite-holder-" + std::to_string(GetCurrentProcessId()) + "-" + what;
    }
    HANDLE ready_, release_;
    HANDLE process_ = nullptr;
};

// A store of one table in a directory of its own, waiting for no lock.
class OwnerLiveness : public ::testing::Test {
protected:
    zamo_test::TempDir dir;
    msqlite::Store store{dir.path() + "/live.db"};
    const msqlite::Owner self{int64_t(GetCurrentProcessId()), 1};

    void SetUp() override {
        store.set_wait(0);
        ASSERT_EQ(store.create_table(keyed(), 100), 0u);
    }
    uint32_t lockKey(const msqlite::Owner &owner) {
        std::vector<uint8_t> key = {0, 0, 0, 7};
        return store.write([&] { return store.lock(owner, "tlive001", 100, {key}); });
    }
};

}  // namespace

TEST_F(OwnerLiveness, LocksOfAnEndedProcessAreDropped) {
    OtherProcess ended(true);
    ASSERT_EQ(lockKey({ended.pid(), 1}), 0u);
    EXPECT_EQ(lockKey(self), 0u);
}

TEST_F(OwnerLiveness, LocksOfARunningProcessHold) {
    OtherProcess running(false);
    ASSERT_EQ(lockKey({running.pid(), 1}), 0u);
    EXPECT_EQ(lockKey(self), 107u);
    store.drop_dead_owners();
    EXPECT_EQ(lockKey(self), 107u);
}

TEST_F(OwnerLiveness, AWriterHoldingTheFileKeepsTheOtherDriverOutUntilItEnds) {
    Holder holder(dir.path() + "/live.db", "file");
    ASSERT_TRUE(holder.holds());
    store.set_wait(200);
    try {
        lockKey(self);
        ADD_FAILURE() << "a write went through while another process held the file";
    } catch (const msqlite::StoreError &e) {
        EXPECT_EQ(e.error, 202u) << e.what();
    }
    EXPECT_EQ(holder.release(), 0u);
    EXPECT_EQ(lockKey(self), 0u);
}

TEST_F(OwnerLiveness, TheLocksOfAnotherDriverHoldWhileItRunsAndGoWhenItIsEnded) {
    Holder holder(dir.path() + "/live.db", "lock");
    ASSERT_TRUE(holder.holds());
    EXPECT_EQ(lockKey(self), 107u);
    holder.end();
    EXPECT_EQ(lockKey(self), 0u);
}
