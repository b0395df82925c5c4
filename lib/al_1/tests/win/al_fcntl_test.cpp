// POSIX record locks over Windows byte-range locks. Windows locks belong to a handle, so a
// second handle on the file sees them as another process would; a child process checks
// that they hold between processes too.
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "al_1/al_fcntl.h"
#include "al_1/stream.h"
#include "temp_dir.h"

namespace {

enum Seen { FREE = 0, READ = 1, WRITE = 2 };

// What another handle finds at one offset: no lock, a shared or an exclusive one.
Seen probe(HANDLE other, uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    if (LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        UnlockFile(other, at.Offset, at.OffsetHigh, 1, 0);
        return FREE;
    }
    if (LockFileEx(other, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        UnlockFile(other, at.Offset, at.OffsetHigh, 1, 0);
        return READ;
    }
    return WRITE;
}

// Runs of (count, kind) laid end to end.
std::vector<Seen> runs(const std::vector<std::pair<int, Seen>> &pieces) {
    std::vector<Seen> out;
    for (const auto &[count, kind] : pieces) out.insert(out.end(), static_cast<size_t>(count), kind);
    return out;
}

struct flock request(short type, int64_t start, int64_t length, short whence = SEEK_SET) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = whence;
    lock.l_start = start;
    lock.l_len = length;
    return lock;
}

class RecordLocks : public ::testing::Test {
protected:
    void SetUp() override {
        dir_.write("data", std::string(200, 'x'));
        fd_ = _open(dir_.file("data").c_str(), _O_RDWR | _O_BINARY);
        ASSERT_GE(fd_, 0);
        other_ = CreateFileA(dir_.file("data").c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(other_, INVALID_HANDLE_VALUE);
    }
    void TearDown() override {
        CloseHandle(other_);
        if (fd_ >= 0) al_fcntl_close(fd_);
    }
    int lock(short type, int64_t start, int64_t length, short whence = SEEK_SET) {
        struct flock r = request(type, start, length, whence);
        return al_fcntl(&r, fd_, F_SETLK);
    }
    // The lock seen at each offset of [0, end).
    std::vector<Seen> seen(uint64_t end) {
        std::vector<Seen> out;
        for (uint64_t at = 0; at < end; ++at) out.push_back(probe(other_, at));
        return out;
    }
    zamo_test::TempDir dir_;
    int fd_ = -1;
    HANDLE other_ = INVALID_HANDLE_VALUE;
};

struct Step {
    short type;
    int64_t start, length;
};

struct Case {
    const char *name;
    std::vector<Step> steps;
    std::vector<std::pair<int, Seen>> expected;  // runs over [0, 120)
};

TEST_F(RecordLocks, RequestsLeaveWhatPosixWould) {
    const std::vector<Case> cases = {
        {"read inside write splits it",
         {{F_WRLCK, 0, 100}, {F_RDLCK, 40, 20}},
         {{40, WRITE}, {20, READ}, {40, WRITE}, {20, FREE}}},
        {"unlock inside write",
         {{F_WRLCK, 0, 100}, {F_UNLCK, 10, 10}},
         {{10, WRITE}, {10, FREE}, {80, WRITE}, {20, FREE}}},
        {"same read twice", {{F_RDLCK, 0, 10}, {F_RDLCK, 0, 10}}, {{10, READ}, {110, FREE}}},
        {"write over two reads and the gap",
         {{F_RDLCK, 10, 10}, {F_RDLCK, 30, 10}, {F_WRLCK, 5, 40}},
         {{5, FREE}, {40, WRITE}, {75, FREE}}},
        {"negative length counts back", {{F_WRLCK, 50, -20}}, {{30, FREE}, {20, WRITE}, {70, FREE}}},
        {"unlock of everything", {{F_RDLCK, 0, 30}, {F_WRLCK, 40, 30}, {F_UNLCK, 0, 0}}, {{120, FREE}}},
        {"to the end, then a hole",
         {{F_WRLCK, 50, 0}, {F_UNLCK, 60, 10}},
         {{50, FREE}, {10, WRITE}, {10, FREE}, {50, WRITE}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const Step &s : c.steps) ASSERT_EQ(lock(s.type, s.start, s.length), 0);
        EXPECT_EQ(seen(120), runs(c.expected));
        ASSERT_EQ(lock(F_UNLCK, 0, 0), 0);
    }
}

TEST_F(RecordLocks, ALockToTheEndCoversEveryLaterOffset) {
    ASSERT_EQ(lock(F_WRLCK, 50, 0), 0);
    EXPECT_EQ(probe(other_, 49), FREE);
    for (uint64_t at : {uint64_t{50}, uint64_t{1} << 40, (uint64_t{1} << 63) + 7, UINT64_MAX - 1})
        EXPECT_EQ(probe(other_, at), WRITE) << at;
    ASSERT_EQ(lock(F_UNLCK, 60, 10), 0);
    EXPECT_EQ(probe(other_, 65), FREE);
    EXPECT_EQ(probe(other_, uint64_t{1} << 40), WRITE);
}

TEST_F(RecordLocks, StartsFromTheCurrentPositionOrTheEnd) {
    ASSERT_EQ(_lseeki64(fd_, 20, SEEK_SET), 20);
    ASSERT_EQ(lock(F_WRLCK, 5, 5, SEEK_CUR), 0);
    ASSERT_EQ(lock(F_RDLCK, -10, 10, SEEK_END), 0);  // the file holds 200 bytes
    EXPECT_EQ(_lseeki64(fd_, 0, SEEK_CUR), 20);      // the position is kept
    EXPECT_EQ(seen(30), runs({{25, FREE}, {5, WRITE}}));
    EXPECT_EQ(probe(other_, 189), FREE);
    EXPECT_EQ(probe(other_, 190), READ);
    EXPECT_EQ(probe(other_, 199), READ);
}

TEST_F(RecordLocks, AConflictFailsAtOnceAndKeepsTheEarlierLocks) {
    ASSERT_EQ(lock(F_WRLCK, 0, 10), 0);
    ASSERT_EQ(lock(F_RDLCK, 20, 10), 0);
    OVERLAPPED at{};
    at.Offset = 25;
    ASSERT_TRUE(LockFileEx(other_, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));  // a reader at 25
    errno = 0;
    EXPECT_EQ(lock(F_WRLCK, 0, 40), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(GetLastError(), 13u);
    UnlockFile(other_, 25, 0, 1, 0);
    // Rolled back: the write lock and the read lock are as before, and nothing else is held.
    EXPECT_EQ(seen(40), runs({{10, WRITE}, {10, FREE}, {10, READ}, {10, FREE}}));
}

TEST_F(RecordLocks, RefusesOtherCommandsAndTypes) {
    struct flock r = request(F_WRLCK, 0, 10);
    errno = 0;
    EXPECT_EQ(al_fcntl(&r, fd_, F_SETLKW), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_COMMAND));
    EXPECT_EQ(al_fcntl(&r, fd_, F_GETLK), -1);
    r.l_type = 3;
    errno = 0;
    EXPECT_EQ(al_fcntl(&r, fd_, F_SETLK), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(probe(other_, 0), FREE);
}

TEST_F(RecordLocks, ClosingReleasesEveryLock) {
    ASSERT_EQ(lock(F_WRLCK, 0, 10), 0);
    ASSERT_EQ(lock(F_RDLCK, 50, 0), 0);
    EXPECT_EQ(al_fcntl_close(fd_), 0);
    fd_ = -1;
    EXPECT_EQ(probe(other_, 5), FREE);
    EXPECT_EQ(probe(other_, 60), FREE);
}

TEST_F(RecordLocks, StreamLocksRunOnTheEmulation) {
    Stream *stream = sopen(dir_.file("data").c_str(), "r+");
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(stream_lock(stream, 2, 10, 5), 0);  // write lock of [10, 15)
    ASSERT_EQ(stream_lock(stream, 3, 0, 0), 0);   // read lock of the whole file
    EXPECT_EQ(seen(20), runs({{20, READ}}));      // the whole-file read lock took over [10, 15)
    ASSERT_EQ(stream_unlock(stream, 3, 0, 0), 0);
    EXPECT_EQ(probe(other_, 12), FREE);
    ASSERT_EQ(stream_lock(stream, 4, 0, 0), 0);
    EXPECT_EQ(probe(other_, 150), WRITE);
    sclose(stream);  // closing releases them and forgets the descriptor
    EXPECT_EQ(probe(other_, 150), FREE);
    Stream *again = sopen(dir_.file("data").c_str(), "r+");  // may get the same descriptor
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(stream_lock(again, 2, 0, 1), 0);
    EXPECT_EQ(probe(other_, 0), WRITE);  // locked anew, not taken for one the old stream held
    sclose(again);
}

// The child tries a write lock on [0, 10) of the file and exits with 0 when it was granted
// and 13 when it was refused.
void lockInChild(const std::string &path) {
    int fd = _open(path.c_str(), _O_RDWR | _O_BINARY);
    struct flock r = request(F_WRLCK, 0, 10);
    std::exit(al_fcntl(&r, fd, F_SETLK) == 0 ? 0 : errno);
}

TEST_F(RecordLocks, HoldAgainstAnotherProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_EQ(lock(F_RDLCK, 5, 1), 0);
    EXPECT_EXIT(lockInChild(dir_.file("data")), ::testing::ExitedWithCode(EACCES), "");
    ASSERT_EQ(lock(F_UNLCK, 0, 0), 0);
    EXPECT_EXIT(lockInChild(dir_.file("data")), ::testing::ExitedWithCode(0), "");
}

}  // namespace
