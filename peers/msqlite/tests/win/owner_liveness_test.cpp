// Whether the holder of a lock still runs, as msqlite.exe judges it through OpenProcess: the
// locks of an ended process are dropped, those of a running one are waited out.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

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
        if (ended) EXPECT_EQ(WaitForSingleObject(info.hProcess, 30000), WAIT_OBJECT_0);
    }
    ~OtherProcess() {
        TerminateProcess(info.hProcess, 0);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
    int64_t pid() const { return info.dwProcessId; }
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
