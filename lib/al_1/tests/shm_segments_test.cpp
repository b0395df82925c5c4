// Segments of the shared-memory area in one process: links, allocation, new segments,
// the semaphore, reset, removal, printing and combined mode.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/sem.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "al_1/tests/shm_area_fixture.h"

namespace {

// Far from the system's own mappings, so that every segment lands at base + index x step.
void *const kBase = reinterpret_cast<void *>(0x210000000000UL);

// Each test makes its own area or kernel objects. System V segments and semaphores outlive the
// process that made them, so their ids are noted through remember_ids, shmids_ and semids_;
// remember_ids is called again after an allocation that adds a segment.
class ShmSegmentsTest : public ShmAreaFixture {};

// Creation counts as the first link. unlink_shm returns 0 when it gives up the last link and 1
// when links remain or there was none.
TEST_F(ShmSegmentsTest, LinksCountUntilTheLastUnlink) {
    create_area();
    EXPECT_EQ(shm_linked(), 1);
    ASSERT_EQ(unlink_shm(), 0);
    EXPECT_EQ(ShmGetNode(), nullptr);

    ASSERT_EQ(link_shm(), 0);
    ASSERT_EQ(link_shm(), 0);
    EXPECT_EQ(shm_linked(), 2);
    EXPECT_EQ(unlink_shm(), 1);  // still linked once
    EXPECT_NE(ShmGetNode(), nullptr);
    // With one link left the pointer table must still lead into the mapped head; it becomes null
    // only with the last unlink.
    EXPECT_EQ(qshellptrs, head()->common);
    EXPECT_EQ(unlink_shm(), 0);
    EXPECT_EQ(ShmGetNode(), nullptr);
    EXPECT_EQ(qshellptrs, nullptr);
    EXPECT_EQ(unlink_shm(), 1);  // not linked
}

TEST_F(ShmSegmentsTest, CreationFillsTheHead) {
    create_area(100, 40, nullptr, 0);  // too small, too many
    // The size of 100 is raised to the minimum and the 40 segments are cut to the maximum, rather
    // than the request being refused.
    EXPECT_EQ(head()->segment_size, kShmMinimumSize);
    EXPECT_EQ(head()->maximum_segments, kShmMaxSegments);
    // No address was asked for, so the place where the first segment landed becomes the base.
    EXPECT_EQ(head()->base_address, reinterpret_cast<char *>(head()));
    const ShmSegmentEntry &first = head()->segments[0];
    EXPECT_EQ(first.address, reinterpret_cast<char *>(head()));
    // The head occupies the start of the first segment. Free space begins kShmDataOffset bytes in,
    // and the free length is shorter by the same amount.
    EXPECT_EQ(first.free_pointer, first.address + kShmDataOffset);
    EXPECT_EQ(first.free_length, kShmMinimumSize - static_cast<long>(kShmDataOffset));
    // A value of 1 means the semaphore is free, 0 that it is held.
    EXPECT_EQ(semctl(head()->semid, 0, GETVAL), 1);
    // A second creation finds the area and only links it again.
    EXPECT_EQ(alloc_m_seg(65536, 8, nullptr, 0), 1);
    EXPECT_EQ(shm_linked(), 2);
    EXPECT_EQ(used_segments(), 1);
}

TEST_F(ShmSegmentsTest, BlocksAreRoundedAndZeroFilled) {
    create_area();
    struct Case {
        long size;
        long rounded;
    } cases[] = {{1, 8}, {8, 8}, {9, 16}, {0, 0}, {1000, 1000}};
    // Sizes go up to the next multiple of 8, so 9 takes 16 bytes. Size 0 takes nothing, yet
    // returns the current free pointer and not null.
    for (const Case &c : cases) {
        char *before = head()->segments[0].free_pointer;
        auto *block = static_cast<unsigned char *>(shm_brk(c.size));
        ASSERT_EQ(block, reinterpret_cast<unsigned char *>(before)) << c.size;
        EXPECT_EQ(head()->segments[0].free_pointer - before, c.rounded) << c.size;
        for (long i = 0; i < c.rounded; ++i) ASSERT_EQ(block[i], 0);
        // Dirtying the whole rounded block makes an overlap visible, because the next block is
        // then no longer all zero.
        memset(block, 0xff, c.rounded);
    }
    char *text = shm_strsave("company table");
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "company table");
}

TEST_F(ShmSegmentsTest, OversizedRequestsFailWithoutTakingSpace) {
    create_area();
    char *before = head()->segments[0].free_pointer;
    for (long size : {65537L, -1L, 1L << 40}) {
        // Cleared in each round, or the EDOM of the round before would satisfy the check.
        errno = 0;
        EXPECT_EQ(shm_brk(size), nullptr) << size;
        EXPECT_EQ(errno, EDOM) << size;
    }
    EXPECT_EQ(head()->segments[0].free_pointer, before);
    // The semaphore must be free after the refusals, or the next allocation would wait on it.
    EXPECT_EQ(semctl(head()->semid, 0, GETVAL), 1);
}

TEST_F(ShmSegmentsTest, NewSegmentsLandAtBasePlusIndexTimesStep) {
    const long step = 1L << 20;
    // After one block of 60000 bytes less than 5536 of the 65536 remain, so each further block of
    // that size needs a new segment.
    create_area(65536, 4, kBase, step);
    ASSERT_EQ(head()->base_address, kBase);
    for (int i = 0; i < 3; ++i) ASSERT_NE(shm_brk(60000), nullptr);  // one per segment
    remember_ids();
    ASSERT_EQ(used_segments(), 3);
    // The step is larger than a segment: the three start at the base, 1048576 and 2097152 bytes
    // above it, with unused addresses between them.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(head()->segments[i].address, static_cast<char *>(kBase) + i * step);
    // A small block still fits in the first segment with room.
    char *small = static_cast<char *>(shm_brk(16));
    // The search for room starts again at the first segment, although the third was the last one
    // used.
    EXPECT_GE(small, head()->segments[0].address);
    EXPECT_LT(small, head()->segments[0].address + 65536);
}

TEST_F(ShmSegmentsTest, SemaphoreOfANewAreaStartsFreeAndGoesWithDestroy) {
    int semid = create_shmsem();
    ASSERT_GE(semid, 0);
    EXPECT_EQ(semctl(semid, 0, GETVAL), 1);
    EXPECT_EQ(destroy_shmsem(semid), 0);
    // Asking for the value of a removed set fails, which shows that the semaphore is really gone.
    EXPECT_EQ(semctl(semid, 0, GETVAL), -1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(destroy_shmsem(semid), -1);  // gone already
    std::string text = testing::internal::GetCapturedStderr();
    EXPECT_NE(text.find("semctl failed"), std::string::npos) << text;
}

TEST_F(ShmSegmentsTest, SegmentsAreMadeOnceUnderAKey) {
    // IPC_PRIVATE yields a new segment on every call, so this one cannot collide with a segment
    // under a key.
    int own = alloc_shm(IPC_PRIVATE, 8192);
    ASSERT_NE(own, -1);
    // Noted at once, so that the id is on record even if an assertion below ends the test.
    shmids_.push_back(own);
    shmid_ds status;
    ASSERT_EQ(shmctl(own, IPC_STAT, &status), 0);
    EXPECT_EQ(status.shm_segsz, 8192u);
    EXPECT_EQ(status.shm_nattch, 0u);  // made, not attached

    // ftok builds the key from an existing file, so the configuration file must be there.
    key_t key = ftok(qve_.file("lib/shm_config").c_str(), 1);
    int keyed = alloc_shm(key, 4096);
    ASSERT_NE(keyed, -1);
    shmids_.push_back(keyed);
    // With size and flags 0 shmget only looks up: it finds the segment under the key and makes
    // none.
    EXPECT_EQ(shmget(key, 0, 0), keyed);
    shm_errno = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(alloc_shm(key, 4096), -1);  // someone's segment is never taken over
    std::string text = testing::internal::GetCapturedStderr();
    EXPECT_NE(text.find("shmget failed"), std::string::npos) << text;
    EXPECT_EQ(shm_errno, 1);
    // The refused second call must leave the first segment in place.
    EXPECT_EQ(shmctl(keyed, IPC_STAT, &status), 0);
    shmctl(own, IPC_RMID, nullptr);
    shmctl(keyed, IPC_RMID, nullptr);
}

// A global, because the handler takes no argument through which a counter could be passed.
int g_handler_calls = 0;
// Returning 1 lets shm_brk come back with null where it would otherwise end the process.
int refuse_quietly() {
    ++g_handler_calls;
    return 1;
}

TEST_F(ShmSegmentsTest, ExhaustedAreaAsksTheHandler) {
    create_area(65536, 2, kBase, 1L << 20);
    g_handler_calls = 0;
    SetShmBrkErrHandler(refuse_quietly);
    ASSERT_NE(shm_brk(60000), nullptr);
    ASSERT_NE(shm_brk(60000), nullptr);
    remember_ids();
    EXPECT_EQ(shm_brk(60000), nullptr);
    // Asked a second time to show that the handler is called for each failed request, not just the
    // first.
    EXPECT_EQ(shm_brk(60000), nullptr);
    EXPECT_EQ(g_handler_calls, 2);
    EXPECT_EQ(shm_errno, 1);
    EXPECT_EQ(used_segments(), 2);
    EXPECT_EQ(semctl(head()->semid, 0, GETVAL), 1);  // the lock was given back
    // The handler is a setting of the process; left in place, it would also answer for later
    // tests.
    SetShmBrkErrHandler(nullptr);
}

TEST_F(ShmSegmentsTest, ExhaustedAreaWithoutHandlerAborts) {
    create_area(65536, 1, nullptr, 0);
    SetShmBrkErrHandler(nullptr);
    ASSERT_NE(shm_brk(60000), nullptr);
    // The statement runs in a child process, so the abort does not end the test program.
    EXPECT_DEATH(shm_brk(60000), "no more shared memory space");
}

TEST_F(ShmSegmentsTest, UpdateFollowsSegmentsOfOtherProcesses) {
    create_area(65536, 4, kBase, 1L << 20);
    // The child inherits the attached first segment and allocates through the same shared head.
    pid_t child = fork();
    // _exit keeps the child from running the test program's exit handlers; its status reports
    // whether both blocks were obtained.
    if (child == 0) _exit(shm_brk(60000) != nullptr && shm_brk(60000) != nullptr ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The first block fits the first segment, the second needs a new one.
    ASSERT_EQ(used_segments(), 2);
    // The second segment was attached by the child alone. The parent sees it listed in the shared
    // head but has to map it before using its address.
    EXPECT_EQ(update_shm_link(), 0);
    remember_ids();
    // The new segment is mapped here now: its contents can be read.
    EXPECT_EQ(head()->segments[1].address[0], 0);
}

TEST_F(ShmSegmentsTest, UpdateWithoutNewSegmentsLeavesTheSemaphoreAlone) {
    create_area();
    // The test holds the semaphore itself, so a second lock inside update_shm_link could not
    // succeed.
    ASSERT_EQ(lock_shm(), 1);
    alarm(10);  // were the semaphore taken again here, this would block until the alarm
    EXPECT_EQ(update_shm_link(), 0);
    alarm(0);
    // The unlock succeeds, so the update did not give the semaphore away either.
    EXPECT_EQ(unlock_shm(), 1);
}

TEST_F(ShmSegmentsTest, DeadHolderGivesTheSemaphoreBack) {
    create_area();
    int semid = head()->semid;
    pid_t child = fork();
    if (child == 0) {
        lock_shm();
        _exit(0);  // dies holding it
    }
    // The child must have ended before the value is read, as the kernel undoes its semaphore
    // operation at exit.
    waitpid(child, nullptr, 0);
    EXPECT_EQ(semctl(semid, 0, GETVAL), 1);
}

TEST_F(ShmSegmentsTest, ResetEmptiesTheAreaAndKeepsTheFirstSegment) {
    create_area(65536, 4, kBase, 1L << 20);
    // Fills a common slot, so that the reset has something to clear.
    qshellptrs[6] = shm_brk(60000);
    ASSERT_NE(shm_brk(60000), nullptr);
    remember_ids();
    ASSERT_EQ(used_segments(), 2);
    ASSERT_EQ(reset_shm(), 0);
    EXPECT_EQ(shm_linked(), 1);  // the caller's link stays
    EXPECT_EQ(used_segments(), 1);
    EXPECT_EQ(head()->common[6], nullptr);
    EXPECT_EQ(head()->segments[0].free_length, 65536 - static_cast<long>(kShmDataOffset));
    EXPECT_EQ(shmctl(shmids_.back(), IPC_STAT, nullptr), -1);
    char *block = static_cast<char *>(shm_brk(8));
    // The first block after a reset lies directly behind the head again, where the first block of
    // a new area would.
    EXPECT_EQ(block, head()->segments[0].address + kShmDataOffset);
}

TEST_F(ShmSegmentsTest, CleanRemovesSegmentsAndSemaphores) {
    create_area(65536, 4, kBase, 1L << 20);
    ASSERT_NE(shm_brk(60000), nullptr);
    ASSERT_NE(shm_brk(60000), nullptr);
    remember_ids();
    int audit_semid = semget(IPC_PRIVATE, 1, IPC_CREAT | 0600);
    ASSERT_NE(audit_semid, -1);
    semids_.push_back(audit_semid);
    // The slot holds a pointer to the semaphore id stored in the area, not the id itself, so the
    // id must be written before the area is cleaned.
    auto *audit = static_cast<int32_t *>(shm_brk(8));
    *audit = audit_semid;
    qshellptrs[kShmSlotAuditSeqNr] = audit;
    EXPECT_EQ(clean_shm(), 0);
    EXPECT_EQ(ShmGetNode(), nullptr);
    EXPECT_EQ(shm_linked(), 0);
    // With the area gone there is nothing to link to, which is reported as 1.
    EXPECT_EQ(link_shm_nolog(), 1);
    EXPECT_EQ(clean_shm(), 0);  // nothing to remove
}

// Print callback that appends to the string passed as out. Text beyond 511 characters in one call
// is cut, while the returned length is that of the uncut text.
int collect(void *out, const char *format, ...) {
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    int written = vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    static_cast<std::string *>(out)->append(line);
    return written;
}

TEST_F(ShmSegmentsTest, PrintShowsHeadPointersAndSegments) {
    create_area();
    qshellptrs[6] = shm_brk(8);
    std::string text;
    ASSERT_EQ(print_m_seg(collect, &text), 0);
    EXPECT_NE(text.find("SEMID " + std::to_string(head()->semid) + "\n"), std::string::npos);
    EXPECT_NE(text.find("Qshell common ptrs :\n"), std::string::npos);
    EXPECT_NE(text.find("Isam                \t0x"), std::string::npos);  // no directory: older names
    // The one block of 8 bytes comes on top of the head, which counts as used space too.
    EXPECT_NE(text.find("USED BYTES " + std::to_string(kShmDataOffset + 8) + " FREE BYTES"), std::string::npos);
    EXPECT_NE(text.find("SEG [0] ATCH_ADDR"), std::string::npos);
    // Printing must leave the caller's link count as it was.
    EXPECT_EQ(shm_linked(), 1);
}

TEST_F(ShmSegmentsTest, CompatibilityModeChoosesTheParameterFile) {
    create_area();
    ASSERT_EQ(unlink_shm(), 0);
    EXPECT_EQ(shm_get_compat_mode(), 0);
    // The setter stores any nonzero value as 1 and returns whether the mode changed: 0 to 5 gives
    // 1, then 1 again gives 0, and back to 0 gives 1.
    EXPECT_EQ(shm_set_compat_mode(5), 1);
    EXPECT_EQ(shm_get_compat_mode(), 1);
    EXPECT_EQ(shm_set_compat_mode(1), 0);
    EXPECT_EQ(link_shm_nolog(), 1);  // there is no shm_param
    EXPECT_EQ(shm_set_compat_mode(0), 1);
    EXPECT_EQ(link_shm_nolog(), 0);
    EXPECT_EQ(get_shm_tiv(), 100);
}

// Combined mode cannot be left again, so it runs in a child of its own.
std::string g_calls;
// Each fake adds its own word to g_calls, so the string records which hooks ran and in what order.
// The comma expression does this before giving the result.
void *fake_brk(long) { return g_calls += "brk ", nullptr; }
int fake_alloc(long, int, void *, long) { return g_calls += "alloc ", 1; }
int fake_print(ShmPrintFn, void *) { return g_calls += "print ", 0; }
int fake_clean() { return g_calls += "clean ", 0; }
int fake_unlink() { return g_calls += "unlink ", 0; }
// An unusual 7, so that the caller can tell a forwarded result from a real link count.
int fake_linked() { return g_calls += "linked ", 7; }
int fake_link() { return g_calls += "link ", 0; }
int fake_link_nolog() { return g_calls += "nolog ", 0; }
int fake_lock() { return g_calls += "lock ", 1; }
int fake_unlock() { return g_calls += "unlock ", 1; }
int fake_reset() { return g_calls += "reset ", 0; }
void fake_handler(ShmBrkErrHandlerFn) { g_calls += "handler "; }
void *g_fake_head[200];
// Leaves no word in g_calls, so the expected string does not depend on how often the head is asked
// for.
void *fake_node() { return g_fake_head; }
int fake_update() { return g_calls += "update ", 0; }

// Drives every entry point once in combined mode; exits 0 when each reached its hook.
[[noreturn]] void run_in_combined_mode() {
    // The hooks are matched by position. Several share one type, so two swapped entries would
    // compile; the order of words in g_calls reveals them.
    ShmComboHooks hooks{fake_brk,        fake_alloc, fake_print,  fake_clean, fake_unlink,  fake_linked, fake_link,
                        fake_link_nolog, fake_lock,  fake_unlock, fake_reset, fake_handler, fake_node,   fake_update};
    // The local structure stays valid for all calls below, because this function ends in exit and
    // never returns.
    AlShmSetCombo(&hooks);
    shm_brk(8);
    alloc_m_seg(1, 1, nullptr, 0);
    print_m_seg(nullptr, nullptr);
    clean_shm();
    unlink_shm();
    int linked = shm_linked();
    link_shm();
    link_shm_nolog();
    lock_shm();
    unlock_shm();
    reset_shm();
    SetShmBrkErrHandler(nullptr);
    update_shm_link();
    // In combined mode the pointer table has to lead into the host's head, at the offset of
    // common.
    bool pointers =
        qshellptrs == reinterpret_cast<void **>(reinterpret_cast<char *>(g_fake_head) + offsetof(ShmHead, common));
    // The words follow the order of the calls above, so a call added or moved there must be
    // changed here as well.
    bool same = g_calls == "brk alloc print clean unlink linked link nolog lock unlock reset handler update ";
    fprintf(stderr, "%s\n", g_calls.c_str());
    exit(same && pointers && linked == 7 && ShmGetNode() == g_fake_head ? 0 : 1);
}

TEST(ShmComboTest, EveryEntryPointForwardsToTheHost) {
    EXPECT_EXIT(run_in_combined_mode(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
