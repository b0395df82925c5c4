// Two processes share one area: the loader creates and fills it, this process links it,
// finds the objects by file identity and outlives a loader that dies holding the lock.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "al_1/shm.h"
#include "al_1/shm_directory.h"
#include "al_1/stream.h"
#include "al_1/user_info.h"
#include "al_1/tests/shm_area_fixture.h"
#include "shmload_object.h"

namespace {

// What start hands back: the caller must reap pid with waitpid and close out. Both stay -1 when no
// pipe could be made.
struct Child {
    pid_t pid = -1;
    int out = -1;  // the child's standard output
};

class LoaderTest : public ShmAreaFixture {
protected:
    // Forks and runs the loader without waiting for it, so a test can act while it is alive; run
    // adds the waiting.
    Child start(const std::vector<std::string> &arguments) {
        int pipe_ends[2];
        if (pipe(pipe_ends) != 0) return {};
        pid_t pid = fork();
        if (pid == 0) {
            // Descriptor 1 becomes the pipe's write end. Closing both original ends leaves it as
            // the loader's only one, so the pipe reaches its end of data when the loader ends.
            dup2(pipe_ends[1], 1);
            close(pipe_ends[0]);
            close(pipe_ends[1]);
            // Set after the fork, so the loader works on the test's own root and this process's
            // environment stays as it was.
            setenv("QVE", qve_.path().c_str(), 1);
            std::vector<char *> argv{const_cast<char *>(SHMLOAD_PROGRAM)};
            for (const std::string &argument : arguments) argv.push_back(const_cast<char *>(argument.c_str()));
            argv.push_back(nullptr);
            execv(SHMLOAD_PROGRAM, argv.data());
            // Reached only when execv fails. _exit skips the exit handlers and buffered output
            // copied from the test process; run then reports 127.
            _exit(127);
        }
        // The parent's write end has to go, or read_all would wait for an end of data that never
        // comes.
        close(pipe_ends[1]);
        return {pid, pipe_ends[0]};
    }

    static std::string read_all(int fd) {
        std::string text;
        char buffer[512];
        ssize_t got;
        while ((got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, got);
        return text;
    }

    // Runs the loader to its end; its exit status, and its output in output.
    int run(const std::vector<std::string> &arguments, std::string *output = nullptr) {
        Child child = start(arguments);
        // The output is drained before waitpid: a loader that fills the pipe blocks until someone
        // reads, and waiting for it first would hang both.
        std::string text = read_all(child.out);
        close(child.out);
        int status = 0;
        waitpid(child.pid, &status, 0);
        if (output != nullptr) *output = text;
        // A loader ended by a signal gives -1, which no exit status (0 to 255) can be mistaken
        // for.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string data_file(const std::string &name, const std::string &content) {
        qve_.write("dd/" + name, content);
        return qve_.file("dd/" + name);
    }

    // The bytes of the object found for the file, or "<none>".
    static std::string find(const std::string &file, const char *pac_comb) {
        // The stream is handed over by address, so the pointer is tested after the lookup and not
        // before it.
        Stream *stream = sopen(file.c_str(), "r");
        struct stat status {};
        void *object = ShmGetObject(file.c_str(), nullptr, &stream, &status, pac_comb);
        if (stream != nullptr) sclose(stream);
        if (object == nullptr) return "<none>";
        auto *loaded = static_cast<const ShmLoadedFile *>(object);
        return std::string(loaded->data(), loaded->size);
    }

    // The kind is read once per process: this runs in a child started with SHMSDS=0, and
    // removes the area itself since the child ends here.
    [[noreturn]] void read_object_nodes() {
        qve_.write("lib/srddtab", std::string(3000, 'x'));
        std::string tab = data_file("tab.dd", "node rows");
        // The checks stop at the first failure: no loader is started unless this process uses
        // object nodes, and nothing is linked unless the load succeeded.
        bool ok = ShmTypeIsNodes() && run({"-c", "pc1", "create", tab}) == 0 && link_shm() == 0;
        if (ok) {
            ShmInitGlobals(nullptr, qshellptrs);
            snprintf(user_info.pacc, sizeof user_info.pacc, "pc1");
            struct stat status {};
            auto *by_section =
                static_cast<const ShmLoadedFile *>(ShmGetObject(tab.c_str(), "tab.dd", nullptr, &status, "pc1"));
            auto *by_file = static_cast<const ShmLoadedFile *>(ShmGetObjectByFN(tab.c_str(), nullptr, &status, "pc1"));
            // The pointers are compared as well as the bytes: section name and file name must lead
            // to one and the same object.
            ok = by_section != nullptr && by_section == by_file &&
                 std::string(by_section->data(), by_section->size) == "node rows";
            snprintf(user_info.pacc, sizeof user_info.pacc, "pc2");
            ok = ok && ShmGetObject(tab.c_str(), "tab.dd", nullptr, &status, "pc2") == nullptr;
        }
        while (shm_linked() > 0) unlink_shm();
        // Links once more only to remove the area. The link in the next line must then answer 1,
        // which shows that nothing is left.
        if (link_shm_nolog() == 0) clean_shm();
        exit(ok && link_shm_nolog() == 1 ? 0 : 1);
    }

    // Needs an area that the loader has already created. The link comes before ShmInitGlobals
    // because qshellptrs is null while no area is linked.
    void link_and_bind() {
        ASSERT_EQ(link_shm(), 0);
        remember_ids();
        ShmInitGlobals(nullptr, qshellptrs);
    }
};

TEST_F(LoaderTest, ObjectsAreFoundByFileIdentityAndPackageCombination) {
    std::string first = data_file("first.dd", "table first");
    std::string second = data_file("second.dd", std::string(3000, 'x'));
    ASSERT_EQ(run({"-c", "pc1", "create", first, second}), 0);
    ASSERT_EQ(run({"-c", "pc2", "load", second}), 0);  // same file, other combination
    link_and_bind();

    struct Case {
        std::string file;
        const char *pac_comb;
        std::string expected;
    } cases[] = {
        {first, "pc1", "table first"},           {second, "pc1", std::string(3000, 'x')},
        {second, "pc2", std::string(3000, 'x')}, {first, "pc2", "<none>"},  // loaded for pc1 only
        {first, nullptr, "table first"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(find(c.file, c.pac_comb), c.expected) << c.file << " " << (c.pac_comb ? c.pac_comb : "-");
    std::string printed;
    ASSERT_EQ(run({"print"}, &printed), 0);
    EXPECT_NE(printed.find("version 0x08040303 (caller is using dynamic shm directory service)\n"), std::string::npos)
        << printed;
    EXPECT_NE(printed.find("Compnrs"), std::string::npos);  // the names of the current layout

    // A file changed since it was loaded is read again by its user, not taken from the area.
    utimbuf later{time(nullptr) + 100, time(nullptr) + 100};
    // Content and size stay the same and only the times move, so the time alone must make the
    // loaded object count as outdated.
    ASSERT_EQ(utime(first.c_str(), &later), 0);
    EXPECT_EQ(find(first, "pc1"), "<none>");
    EXPECT_EQ(unlink_shm(), 0);
    EXPECT_EQ(ShmGetNode(), nullptr);
}

TEST_F(LoaderTest, SegmentsAddedLaterAreAttachedAtTheirPlace) {
    std::string first = data_file("first.dd", std::string(40000, 'a'));
    ASSERT_EQ(run({"create", first}), 0);
    link_and_bind();
    EXPECT_EQ(find(first, nullptr), std::string(40000, 'a'));

    // The loader needs two more segments for these; this process follows without relinking.
    std::string second = data_file("second.dd", std::string(50000, 'b'));
    std::string third = data_file("third.dd", std::string(50000, 'c'));
    ASSERT_EQ(run({"load", second, third}), 0);
    EXPECT_EQ(find(second, nullptr), std::string(50000, 'b'));
    EXPECT_EQ(find(third, nullptr), std::string(50000, 'c'));

    ASSERT_NE(head(), nullptr);
    EXPECT_EQ(used_segments(), 3);
    // Segment i must lie at base + i * step: the first at the base itself, the third two steps
    // above it.
    for (int i = 0; i < used_segments(); ++i)
        EXPECT_EQ(head()->segments[i].address, head()->base_address + i * head()->step);
    // link_and_bind noted the ids when there was one segment; the two added since are picked up
    // here.
    remember_ids();
}

TEST_F(LoaderTest, ReaderOutlivesLoaderKilledWhileHoldingTheSemaphore) {
    ASSERT_EQ(run({"create"}), 0);
    link_and_bind();
    int semid = head()->semid;

    // start and not run, because the loader must still be alive and holding the lock during the
    // checks below.
    Child holder = start({"hold"});
    char line[16] = {};
    // This read blocks until the loader reports, so the semaphore is known to be taken before its
    // value is checked. One byte is left over to keep the text terminated.
    ASSERT_GT(read(holder.out, line, sizeof line - 1), 0);
    EXPECT_STREQ(line, "locked\n");
    EXPECT_EQ(semctl(semid, 0, GETVAL), 0);
    // SIGKILL cannot be caught, so the loader gets no chance to unlock. Waiting for its end comes
    // before the next GETVAL, since the kernel undoes the semaphore operation as the process
    // exits.
    kill(holder.pid, SIGKILL);
    waitpid(holder.pid, nullptr, 0);
    close(holder.out);

    // The kernel gave the semaphore back: this process can take it and allocate.
    EXPECT_EQ(semctl(semid, 0, GETVAL), 1);
    EXPECT_EQ(lock_shm(), 1);
    EXPECT_EQ(unlock_shm(), 1);
    EXPECT_NE(shm_brk(16), nullptr);
}

// A refused clean must leave the area usable, which print shows; once this process has unlinked,
// the same command succeeds and a new link finds no area.
TEST_F(LoaderTest, RemovalWaitsForTheLastOtherProcess) {
    ASSERT_EQ(run({"create"}), 0);
    link_and_bind();
    std::string output;
    EXPECT_EQ(run({"clean"}), 1);  // this process is still attached
    EXPECT_EQ(run({"print"}, &output), 0);
    EXPECT_EQ(unlink_shm(), 0);
    EXPECT_EQ(run({"clean"}), 0);
    EXPECT_EQ(link_shm_nolog(), 1);
}

TEST_F(LoaderTest, ObjectNodesAreFoundBySectionName) {
    // In this style the death test runs the test program afresh, so its child reads SHMSDS=0 at
    // its own start instead of inheriting a kind that was already read. The variable must
    // therefore be set before EXPECT_EXIT.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("SHMSDS", "0", 1);
    EXPECT_EXIT(read_object_nodes(), ::testing::ExitedWithCode(0), "");
    // Tests that follow in this process, and the loaders they start, must not inherit the setting.
    unsetenv("SHMSDS");
    GTEST_FLAG_SET(death_test_style, "fast");
}

TEST_F(LoaderTest, WithoutAnAreaTheProcessCarriesOn) {
    std::string file = data_file("plain.dd", "read by hand");
    struct Case {
        const char *name;
        bool parameter_file;
    } cases[] = {{"no parameter file", false}, {"parameter file but no area", true}};
    // In both cases the calls must answer 1 and leave no link behind, and a lookup must find
    // nothing, so that callers fall back to the file.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.parameter_file)
            ::unlink(qve_.file("lib/shm_config").c_str());
        else
            qve_.write("lib/shm_config", "shm_segment_size: 65536\n");
        EXPECT_EQ(link_shm_nolog(), 1);
        EXPECT_EQ(shm_linked(), 0);
        EXPECT_EQ(qshellptrs, nullptr);
        EXPECT_EQ(update_shm_link(), 1);
        EXPECT_EQ(unlink_shm(), 1);
        EXPECT_EQ(find(file, "pc1"), "<none>");
        EXPECT_EQ(print_m_seg(nullptr, nullptr), 1);
    }
}

TEST_F(LoaderTest, BadParameterFilesAreRefused) {
    // Each text fails another check of read_params: no number at all, 33 segments where 32 is the
    // limit, a step of 4096 below the segment size of 65536, and a minus sign, which strtoull
    // alone would accept and wrap to a huge value.
    const char *cases[] = {
        "shm_segment_size: lots\n",
        "shm_max_segments: 33\n",
        "shm_segment_size: 65536\nshm_step: 4096\n",
        "shm_segment_size: -5\n",
    };
    for (const char *text : cases) {
        qve_.write("lib/shm_config", text);
        EXPECT_EQ(run({"create"}), 1) << text;
        // The refused create must not have left an area behind.
        EXPECT_EQ(link_shm_nolog(), 1) << text;
    }
}

}  // namespace
