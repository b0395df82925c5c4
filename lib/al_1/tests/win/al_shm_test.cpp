// Shared memory on a named file mapping: names and key, linking with the SHMSERV channel,
// allocation in one area from two processes, and the refusals.
#include <gtest/gtest.h>

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "al_1/al_shm.h"
#include "al_1/al_shm_layout.h"
#include "al_1/qve_roots.h"
#include "started_program.h"
#include "temp_dir.h"

namespace {

// Exercises the shared memory code on real kernel objects, partly against a server process. Where
// a server is used, a root is set, the server is started, and the test waits for "ready" in a
// record file before linking, because linking needs objects the server makes. Processes then meet
// through that file and a stop file. The root decides the parameter path, and the path decides the
// object names and the mapping key, so a root is set before linking or creating. Teardown unlinks
// until the count is 0, then ends the server.
TEST(ShmNames, MutexSemaphoresKeyAndPath) {
    EXPECT_EQ(shm_object_name("C:/App/lib/shm_config", 0), "Global\\c:_app_lib_shm_config.0");
    EXPECT_EQ(shm_object_name("C:\\App\\lib\\shm_config", 2), "Global\\c:_app_lib_shm_config.2");
    // "ab": s1 97 then 195, s2 97 then 292: 195 + (292 % 255) x 256.
    EXPECT_EQ(shm_key("ab"), 195 + 37 * 256);
    EXPECT_EQ(shm_key("AB"), shm_key("ab"));
    // s1 stays below 255: 'z' 122 + 'z' 122 + 'z' 122 = 366, less 255 once.
    EXPECT_EQ(shm_key("zzz") % 256, 111);
    set_qve("C:/App");
    shm_set_compat_mode(0);
    EXPECT_STREQ(shm_path(), "C:/App/lib/shm_config");
    // The result tells whether the mode changed: 1 on going from 0 to 1, 0 on setting 1 again.
    EXPECT_EQ(shm_set_compat_mode(1), 1);
    EXPECT_STREQ(shm_path(), "C:/App/lib/shm_param");
    EXPECT_EQ(shm_set_compat_mode(1), 0);
    shm_set_compat_mode(0);
}

// Runs the stand-in manager or client.
HANDLE start(const std::string &arguments) { return zamo_test::start_program(SHMSERV, arguments); }

// Members are destroyed in reverse order, so server_ goes before root_, the folder that holds its
// record file.
class SharedArea : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the server starts, so that a child inheriting the environment sees the same
        // root that set_qve gives this process.
        SetEnvironmentVariableA("QVE", root_.path().c_str());
        set_qve(root_.path().c_str());
        // Every process maps the area where its creator has it: an address far from the heaps.
        server_.start(SHMSERV, "serve 100 \"" + root_.file("record") + "\" 60 100000000000");
        ASSERT_TRUE(waitFor("ready"));
    }
    // Links nest, and a test that stopped at a failed ASSERT may leave more than one, hence the
    // loop.
    void TearDown() override {
        while (shm_linked() > 0) unlink_shm();
        server_.end();
    }
    std::string recorded() const { return zamo_test::read_text(root_, "record"); }
    // The line end is part of the match, so "attach 12" is not met by a record of "attach 123".
    bool waitFor(const std::string &line) const { return zamo_test::wait_for_text(root_, "record", line + "\n"); }
    static std::string pid() { return std::to_string(GetCurrentProcessId()); }
    zamo_test::TempDir root_;
    zamo_test::StartedProgram server_;
};

TEST_F(SharedArea, NestedLinksReportAttachAndTheLastUnlinkDetach) {
    ASSERT_EQ(link_shm(), 0);
    ASSERT_EQ(link_shm(), 0);
    EXPECT_EQ(shm_linked(), 2);
    EXPECT_TRUE(waitFor("attach " + pid()));
    // Here 1 means a link remains and 0 that the last one went. Without a link the result is 1
    // again, told apart by the message on stderr.
    EXPECT_EQ(unlink_shm(), 1);
    EXPECT_EQ(shm_linked(), 1);
    EXPECT_EQ(unlink_shm(), 0);
    EXPECT_TRUE(waitFor("detach " + pid()));
    testing::internal::CaptureStderr();
    EXPECT_EQ(unlink_shm(), 1);
    std::string text = testing::internal::GetCapturedStderr();
    EXPECT_NE(text.find("unlink_shm: Shared memory not attached"), std::string::npos) << text;
}

TEST_F(SharedArea, SegmentsOfAtLeastTwiceTheHeadAndAllocationsInEights) {
    ShmAreaInfo info;
    EXPECT_EQ(shm_area_info(&info), -1);
    EXPECT_EQ(info.address, nullptr);
    ASSERT_EQ(link_shm(), 0);
    ASSERT_EQ(shm_area_info(&info), 0);
    EXPECT_EQ(info.total_size, kShmWinMinimumSize);  // 100 asked for
    long before = info.free_bytes;
    auto *block = static_cast<char *>(shm_brk(1));
    ASSERT_NE(block, nullptr);
    shm_area_info(&info);
    // Sizes are rounded up to a multiple of 8, so one byte costs 8.
    EXPECT_EQ(before - info.free_bytes, 8);
    EXPECT_EQ(block, static_cast<char *>(ShmGetNode()) + kShmWinHeadSize);
    errno = 0;
    EXPECT_EQ(shm_brk(kShmWinMinimumSize + 1), nullptr);
    EXPECT_EQ(errno, EDOM);
    EXPECT_EQ(qshellptrs, static_cast<ShmWinHead *>(ShmGetNode())->common);
    // A head whose free space leaves the view is not linked.
    auto *head = static_cast<ShmWinHead *>(ShmGetNode());
    uint32_t kept = head->free_bytes;
    // 4294967280 free bytes, far more than the area holds.
    head->free_bytes = 0xFFFFFFF0u;
    // A further link would just be counted on top of this one, so the area is let go first to make
    // link_shm attach anew and check the head.
    EXPECT_EQ(unlink_shm(), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(link_shm(), 1);
    std::string text = testing::internal::GetCapturedStderr();
    EXPECT_NE(text.find("link_shm: Cannot link to shared memory (errno "), std::string::npos) << text;
    EXPECT_EQ(shm_linked(), 0);
    // The refused link leaves no pointer to the head, so the mapping is opened directly by its
    // name, the decimal key, to put the old value back.
    HANDLE mapping =
        OpenFileMappingA(FILE_MAP_WRITE, FALSE, ("Global\\" + std::to_string(shm_key(shm_path()))).c_str());
    head = static_cast<ShmWinHead *>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(head, nullptr);
    head->free_bytes = kept;
    UnmapViewOfFile(head);
    CloseHandle(mapping);
    EXPECT_EQ(link_shm(), 0);
}

TEST_F(SharedArea, TwoProcessesAllocateWithoutOverlapAndCleanIsRefusedWhileBothAreAttached) {
    ASSERT_EQ(link_shm(), 0);
    // 16 is already a multiple of 8, so the next block starts exactly 16 bytes further on.
    auto *mine = static_cast<char *>(shm_brk(16));
    ASSERT_NE(mine, nullptr);
    std::memset(mine, 'p', 16);
    HANDLE child = start("client 24 \"" + root_.file("record") + "\" \"" + root_.file("stop") + "\"");
    // The child reports an offset from the head, which means the same in both processes. In this
    // new area it is the head size plus 16.
    ASSERT_TRUE(waitFor("block " + std::to_string(mine + 16 - static_cast<char *>(ShmGetNode()))));
    EXPECT_EQ(std::string(mine + 16, 24), std::string(24, 'c'));  // the child's block, seen here
    EXPECT_EQ(std::string(mine, 16), std::string(16, 'p'));
    testing::internal::CaptureStderr();
    EXPECT_EQ(clean_shm(), -1);
    std::string text = testing::internal::GetCapturedStderr();
    EXPECT_NE(text.find("# of attaches = 1\nCannot remove ..# of attaches not eq 0\n"), std::string::npos) << text;
    EXPECT_EQ(shm_linked(), 1);  // still attached
    // The stop file lets the child end; the wait below is limited to 20 seconds so that a hanging
    // child fails the test instead of blocking it.
    root_.write("stop", "");
    EXPECT_EQ(WaitForSingleObject(child, 20000), WAIT_OBJECT_0);
    CloseHandle(child);
}

// Mapping names are 16-bit sums of the parameter path, so two live installations may share
// one: the roots "abba" and "baab" of one folder do.
class SharedAreaKeys : public ::testing::Test {
protected:
    void TearDown() override {
        while (shm_linked() > 0) unlink_shm();
        server_.end();
    }
    // Must stay first: members are initialized in declaration order, and first_ and second_ are
    // built from it.
    zamo_test::TempDir base_;
    // In the key's second sum a letter counts once for each position from its own to the end. Over
    // four letters the weights are 4, 3, 2, 1: "abba" gives a 4+1 and b 3+2, "baab" gives a 3+2
    // and b 4+1. Both letters weigh 5 either way, and the common rest of the path adds the same to
    // both.
    std::string first_ = base_.file("abba");
    std::string second_ = base_.file("baab");
    zamo_test::StartedProgram server_;
};

TEST_F(SharedAreaKeys, CreatingOverAnotherInstallationsMappingFailsAndLeavesItsAreaAlone) {
    SetEnvironmentVariableA("QVE", first_.c_str());
    server_.start(SHMSERV, "serve 100 \"" + base_.file("record") + "\" 60 100000000000");
    ASSERT_TRUE(zamo_test::wait_for_text(base_, "record", "ready\n"));
    set_qve(first_.c_str());
    int key = shm_key(shm_path());
    ASSERT_EQ(link_shm(), 0);
    auto *block = static_cast<char *>(shm_brk(16));
    ASSERT_NE(block, nullptr);
    std::memset(block, 'a', 16);
    // Kept as an offset because the pointer is of no use once the area is unlinked and attached
    // again.
    long offset = block - static_cast<char *>(ShmGetNode());
    uint32_t nextFree = static_cast<ShmWinHead *>(ShmGetNode())->next_free;
    ASSERT_EQ(unlink_shm(), 0);

    set_qve(second_.c_str());
    // The premise of the test: the mutex and semaphore names differ between the roots, but the
    // mapping name is the same.
    ASSERT_EQ(shm_key(shm_path()), key);
    shm_errno = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(alloc_m_seg(100, 1, nullptr, 0), 0);
    std::string text = testing::internal::GetCapturedStderr();
    // Error 183 is ERROR_ALREADY_EXISTS. Windows hands out the existing mapping in that case, so
    // the creator has to check for it or it would take over the other area.
    EXPECT_NE(text.find("CreateFileMapping for piece \"Global\\" + std::to_string(key) + "\" failed: error 183"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("shmget failed"), std::string::npos) << text;
    EXPECT_EQ(shm_errno, 1);
    EXPECT_EQ(shm_linked(), 0);

    // The owner's area is as it was, and creating it again finds it.
    set_qve(first_.c_str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(alloc_m_seg(100, 1, nullptr, 0), 1);
    text = testing::internal::GetCapturedStderr();
    EXPECT_NE(text.find("Note: Shared memory already created (attached at "), std::string::npos) << text;
    auto *head = static_cast<ShmWinHead *>(ShmGetNode());
    ASSERT_NE(head, nullptr);
    // An unchanged next_free and the old bytes show that the area was attached and not set up
    // afresh.
    EXPECT_EQ(head->next_free, nextFree);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(head) + offset, 16), std::string(16, 'a'));
}

// The pieces a new area is made of, here without the manager: the mutex and the two
// semaphores of the parameter path, and the reserved mapping of a key, made only once.
TEST(SharedAreaPieces, ObjectsOfTheParameterPathAndOneMappingPerKey) {
    zamo_test::TempDir root;
    set_qve(root.path().c_str());
    std::string path = shm_path();
    ASSERT_EQ(create_shmsem(), 0);
    const DWORD rights = SYNCHRONIZE | SEMAPHORE_MODIFY_STATE;
    HANDLE mutex = OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, shm_object_name(path.c_str(), 0).c_str());
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // made without an owner
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    HANDLE channelFree = OpenSemaphoreA(rights, FALSE, shm_object_name(path.c_str(), 1).c_str());
    HANDLE commandSent = OpenSemaphoreA(rights, FALSE, shm_object_name(path.c_str(), 2).c_str());
    ASSERT_NE(channelFree, nullptr);
    ASSERT_NE(commandSent, nullptr);
    EXPECT_EQ(WaitForSingleObject(channelFree, 0), WAIT_OBJECT_0);  // the channel starts free
    // The count is 0 after the wait, so adding 2 would pass the maximum of 1. The call then fails
    // and leaves the count at 0, and the release of 1 that follows succeeds.
    EXPECT_FALSE(ReleaseSemaphore(channelFree, 2, nullptr));        // at most 1
    ReleaseSemaphore(channelFree, 1, nullptr);
    EXPECT_EQ(WaitForSingleObject(commandSent, 0), static_cast<DWORD>(WAIT_TIMEOUT));  // and no command waits
    // A kernel object lives until its last handle is closed, so these must go before the check
    // that destroy_shmsem removes the names.
    CloseHandle(channelFree);
    CloseHandle(commandSent);
    EXPECT_EQ(destroy_shmsem(0), 0);
    EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, shm_object_name(path.c_str(), 0).c_str()), nullptr);  // the last handle

    int key = shm_key(path.c_str());
    ASSERT_EQ(alloc_shm(key, 65536), 1);
    std::string name = "Global\\" + std::to_string(key);
    HANDLE mapping = OpenFileMappingA(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, name.c_str());
    ASSERT_NE(mapping, nullptr);
    auto *view = static_cast<char *>(MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    MEMORY_BASIC_INFORMATION region;
    ASSERT_NE(VirtualQuery(view, &region, sizeof region), 0u);
    // Reserved pages have no storage yet and reading them would fault, so the state is queried and
    // the view is not touched.
    EXPECT_EQ(region.State, static_cast<DWORD>(MEM_RESERVE));  // committed only as it is allocated
    UnmapViewOfFile(view);
    CloseHandle(mapping);
    shm_errno = 0;
    testing::internal::CaptureStderr();
    // The handle opened above is closed, yet the name is still taken: the first alloc_shm keeps
    // the mapping alive.
    EXPECT_EQ(alloc_shm(key, 65536), -1);
    std::string text = testing::internal::GetCapturedStderr();
    EXPECT_NE(text.find("CreateFileMapping for piece \"" + name + "\" failed: error 183"), std::string::npos) << text;
    EXPECT_NE(text.find("shmget failed"), std::string::npos) << text;
    EXPECT_EQ(shm_errno, 1);
}

TEST(SharedAreaMissing, LinkingFailsCleanlyWithoutTheManager) {
    zamo_test::TempDir root;
    set_qve(root.path().c_str());
    testing::internal::CaptureStderr();
    // Missing objects give -1, whereas a head that fails its check gives 1.
    EXPECT_EQ(link_shm(), -1);
    EXPECT_EQ(shm_brk(8), nullptr);
    std::string text = testing::internal::GetCapturedStderr();
    EXPECT_NE(text.find("OpenMutex( '"), std::string::npos) << text;
    EXPECT_NE(text.find("Check whether Shared Memory Manager is running."), std::string::npos) << text;
    EXPECT_EQ(shm_linked(), 0);
    EXPECT_EQ(link_shm_nolog(), -1);
}

}  // namespace
