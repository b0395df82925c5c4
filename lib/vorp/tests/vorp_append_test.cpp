// Processes appending to one file at once: every record stays whole.
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "vorp/tests/vorp_test_fixture.h"

namespace {

// Forks four writers that append session records to the fixture's file at the same time, waits for
// them, and then reads the file back in the parent. Size, order and content of each record can be
// recomputed from its id, so a torn, lost or mixed record shows up.
class VorpAppend : public vorp_test::VorpTest {};

constexpr int kProcesses = 4;
constexpr int kRecords = 10000;

TEST_F(VorpAppend, FourProcessesAppendingAtOnceLeaveWholeRecords) {
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            vorp_set_clock(nullptr);
            // Lengths from 28 to about 4 kB, so that writes of several sizes meet.
            std::string name;
            for (int i = 0; i < kRecords; ++i) {
                // Lengths run 1, 38, 75 and so on, wrapping within 1 to 4000; the letter
                // identifies the process.
                name.assign(static_cast<size_t>(1 + (i * 37) % 4000), static_cast<char>('a' + p));
                vorp_sess_start(name.c_str(), i);
            }
            // _exit skips the exit handlers and stdio buffers inherited from the test runner.
            _exit(0);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Starts non-zero, so the check below passes only if fileRecords sets it.
    size_t rest = 1;
    std::vector<vorp_test::FileRecord> records = vorp_test::fileRecords(path_, &rest);
    EXPECT_EQ(rest, 0u);
    ASSERT_EQ(records.size(), static_cast<size_t>(kProcesses * kRecords));
    std::map<int32_t, int> next;  // per writer: the next id in its order
    for (const vorp_test::FileRecord &r : records) {
        int id = r.i32(12);
        // Writers may interleave freely, but the ids of one pid must count up from 0 without gaps.
        ASSERT_EQ(id, next[r.header.pid]++);
        std::string name = r.text(20);
        ASSERT_EQ(name.size(), static_cast<size_t>(1 + (id * 37) % 4000));
        ASSERT_EQ(name.find_first_not_of(name[0]), std::string::npos);
        // The value at 18 is the second text's offset, counted from 20 where the texts begin.
        ASSERT_EQ(r.text(20 + r.u16(18)), "-+-+-");
    }
    EXPECT_EQ(next.size(), static_cast<size_t>(kProcesses));
}

}  // namespace
