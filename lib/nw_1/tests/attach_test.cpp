// attach_process starts a program of the driver list over pipes or a socket pair: what the
// child sees, the attach errors, and the lost-connection path when the child dies.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "al_1/qve_roots.h"
#include "al_1/stream.h"
#include "nw_1/ipc.h"
#include "temp_dir.h"

namespace {

// Starts a probe program through attach_process and checks what it reports about itself. The
// fixture writes a driver list and some unusable programs under a temporary root; read_report then
// parses the lines the child sends on its channel, up to "end", into a Report. After the report
// the same channel carries one-letter requests, with "e" answered by an echo and "k" used where
// the child is to die. Tests that expect the process to end run inside EXPECT_EXIT, so the runner
// survives.
struct Report {
    // Keyed by the reported index, so the order of the lines does not matter and an argument that
    // was not reported reads as an empty string.
    std::map<int, std::string> argv;
    int argc = 0;
    std::string env, fds;
};

// End of input and an empty line both give an empty string; read_report stops at either, so a
// child that dies early cannot keep it looping.
std::string read_line(Stream *in) {
    std::string line;
    int c;
    while ((c = sgetc(in)) != -1 && c != '\n') line += static_cast<char>(c);
    return line;
}

Report read_report(Stream *in) {
    Report r;
    for (std::string line = read_line(in); line != "end" && !line.empty(); line = read_line(in)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        // For "argv 6 value with blanks" the key is "argv" and rest is "6 value with blanks". The
        // index is 6, and everything after the first blank of rest is the value, so blanks inside
        // an argument survive.
        std::string rest = line.size() > key.size() + 1 ? line.substr(key.size() + 1) : "";
        if (key == "argc") r.argc = std::stoi(rest);
        if (key == "argv") {
            int i = std::stoi(rest);
            r.argv[i] = rest.substr(rest.find(' ') + 1);
        }
        if (key == "env") r.env = rest;
        if (key == "fds") r.fds = rest;
    }
    return r;
}

// Descriptors of this process without the close-on-exec mark.
std::set<std::string> inheritable_descriptors() {
    std::set<std::string> out;
    DIR *d = opendir("/proc/self/fd");
    // The listing itself opens a descriptor, which is gone after closedir and must not count.
    int own = dirfd(d);
    while (dirent *e = readdir(d)) {
        int fd = atoi(e->d_name);
        if (e->d_name[0] == '.' || fd == own) continue;
        int flags = fcntl(fd, F_GETFD);
        // A failed fcntl gives -1, and that descriptor is left out.
        if (flags >= 0 && !(flags & FD_CLOEXEC)) out.insert(e->d_name);
    }
    closedir(d);
    return out;
}

class Attach : public ::testing::Test {
protected:
    void SetUp() override {
        set_qve(dir.path().c_str());
        ipc_forget_files();
        // The second word selects the channel: "p" entries are expected to get pipes and "s"
        // entries a socket pair. The "d" entry names a library and must not start as a program.
        dir.write("lib/ipc_info", "pdrv p " IPC_PROBE_CHILD
                                  "\n"
                                  "sdrv s " IPC_PROBE_CHILD
                                  "\n"
                                  "missing p ${QVE}/bin/none\n"
                                  "plain p ${QVE}/bin/plain\n"
                                  "broken s ${QVE}/bin/broken\n"
                                  "lib d libnothing.so\n");
        dir.write("bin/plain", "not a program");
        // Without an execute bit the file exists but cannot be run.
        chmod(dir.file("bin/plain").c_str(), 0600);
        dir.write("bin/broken", "#!/nonexistent/interpreter\n");
        // Executable this time, so the start fails only at the interpreter, which does not exist.
        chmod(dir.file("bin/broken").c_str(), 0700);
    }
    void TearDown() override { ipc_forget_files(); }
    zamo_test::TempDir dir;
};

TEST_F(Attach, ChildSeesItsArgumentsEnvironmentAndOnlyItsDescriptors) {
    // Each flags value is checked twice: as what attach_process hands back and as the child's
    // argv[2].
    const struct {
        const char *name;
        int flags;
        const char *kind;
    } cases[] = {{"pdrv", 321, "/PIPE"}, {"sdrv", 289, "/LSOCKET"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        IpcStreams first{}, streams{};
        // An earlier channel whose descriptors the new child must not inherit.
        ASSERT_EQ(attach_process(c.name, &first, 1, 0, nullptr, nullptr), 0);
        // Reads the whole report, so the first child is known to be running before the second one
        // starts.
        Report earlier = read_report(first.input);
        const char *extra[] = {"-x", "value with blanks"};
        int flags = 0;
        ASSERT_EQ(attach_process(c.name, &streams, 1, 2, extra, &flags), 0);
        EXPECT_EQ(flags, c.flags);
        Report r = read_report(streams.input);
        // Five arguments of the channel's own, argv[0] to argv[4], and then the two extra ones.
        ASSERT_EQ(r.argc, 7);
        EXPECT_EQ(r.argv[1], std::to_string(getpid()));
        EXPECT_EQ(r.argv[2], std::to_string(c.flags));
        EXPECT_EQ(r.argv[5], "-x");
        EXPECT_EQ(r.argv[6], "value with blanks");
        EXPECT_EQ(r.argv[0].rfind(std::string(c.name) + " (", 0), 0u) << r.argv[0];
        EXPECT_NE(r.argv[0].find(":" + std::to_string(getpid()) + c.kind), std::string::npos) << r.argv[0];
        EXPECT_EQ(r.env, r.argv[0]);
        // Exactly what the test process itself lets children inherit, and the channel's.
        std::set<std::string> expected = inheritable_descriptors();
        // The child reports its own descriptor numbers in argv[3] and argv[4], so these are added
        // to what any child would inherit.
        expected.insert({r.argv[3], r.argv[4]});
        // Keeps the comparison below honest: if the first channel's descriptor were inheritable,
        // it would appear in both sets and the leak would go unnoticed.
        EXPECT_EQ(expected.count(std::to_string(sfileno(first.input))), 0u);
        std::istringstream fds(r.fds);
        std::set<std::string> seen;
        for (std::string fd; fds >> fd;) seen.insert(fd);
        EXPECT_EQ(seen, expected) << r.fds;
        if (std::string(c.name) == "sdrv") {
            // A socket carries both directions, so one descriptor serves for reading and writing.
            EXPECT_EQ(r.argv[3], r.argv[4]);
        }
        EXPECT_GE(sfileno(streams.input), 0);
        // The channel carries requests and answers.
        sputs("ehello\n", streams.output);
        sflush(streams.output);
        EXPECT_EQ(read_line(streams.input), "hello");
        // Primed with "x" so that the check after the call proves that the buffer was written.
        char host[128] = "x";
        EXPECT_EQ(ipc_control(streams.input, IPC_CTL_HOSTNAME, host), 0);
        EXPECT_STREQ(host, "");
        // The q goes out before the closes, since the second close waits for the child.
        sputs("q", streams.output);
        sflush(streams.output);
        EXPECT_EQ(sclose(streams.output), 0);
        EXPECT_EQ(sclose(streams.input), 0);  // waits for the child
        sputs("q", first.output);
        sclose(first.output);
        sclose(first.input);
        (void)earlier;
    }
}

TEST_F(Attach, UnstartablePrograms) {
    // In order: no such file, no execute permission, no interpreter, a library entry, and a name
    // that is not in the list.
    const char *names[] = {"missing", "plain", "broken", "lib", "absent"};
    for (const char *name : names) {
        SCOPED_TRACE(name);
        IpcStreams streams{};
        EXPECT_EQ(attach_process(name, &streams, 1, 0, nullptr, nullptr), -1);
        // A failed attach must leave no stream behind that a caller might close.
        EXPECT_EQ(streams.input, nullptr);
    }
    IpcStreams streams{};
    EXPECT_EQ(attach_process("host!drv", &streams, 1, 0, nullptr, nullptr), -1);  // remote start not built in
    EXPECT_EQ(nw_geterror(), NW_LOCAL_FAILURE);
}

int deaths = 0;
void on_death(Stream *, void *argument) {
    ++deaths;
    // Printed to stderr because EXPECT_EXIT matches its pattern against that stream.
    fprintf(stderr, "death handler %s\n", static_cast<const char *>(argument));
}

TEST_F(Attach, ChildKilledMidRequestTakesTheLostConnectionPath) {
    for (const char *name : {"pdrv", "sdrv"}) {
        SCOPED_TRACE(name);
        // Only the lost-connection path gives exit code 1; a failed attach ends with 7 and a
        // normal return from sgetc with 0, and both fail the test.
        EXPECT_EXIT(
            {
                IpcStreams streams{};
                if (attach_process(name, &streams, 1, 0, nullptr, nullptr) != 0) exit(7);
                read_report(streams.input);
                IpcSetOnTermination(streams.input, on_death, const_cast<char *>("ran"));
                sputs("k", streams.output);
                sflush(streams.output);
                sgetc(streams.input);
                exit(0);
            },
            ::testing::ExitedWithCode(1), "death handler ran");
    }
}

TEST_F(Attach, ToleratedErrorsReportEndOfInput) {
    IpcStreams streams{};
    ASSERT_EQ(attach_process("sdrv", &streams, 1, 0, nullptr, nullptr), 0);
    read_report(streams.input);
    ASSERT_EQ(ipc_control(streams.input, IPC_CTL_TOLERATE_ON, nullptr), 0);
    sputs("k", streams.output);
    sflush(streams.output);
    // With tolerance on, the dead child shows up as end of input and the process lives on.
    EXPECT_EQ(sgetc(streams.input), -1);
    EXPECT_EQ(ipc_control(streams.input, IPC_CTL_TOLERATE_OFF, nullptr), 0);
    // Switched on again before the closes, because the child at the other end is already gone.
    ASSERT_EQ(ipc_control(streams.input, IPC_CTL_TOLERATE_ON, nullptr), 0);
    sclose(streams.output);
    sclose(streams.input);
}

TEST(IpcControl, NonChannelStreamsAreRefused) {
    char buffer[16];
    // A memory stream has no connection record, so each call has to answer -1.
    Stream *memory = sopenFixedByteArray(buffer, sizeof buffer, "r");
    EXPECT_EQ(ipc_control(memory, IPC_CTL_TOLERATE_ON, nullptr), -1);
    EXPECT_EQ(IpcSetOnTermination(memory, nullptr, nullptr), -1);
    EXPECT_EQ(ipc_client_pid(memory), -1);
    EXPECT_EQ(ipc_protocol_error(memory, "test"), -1);
    sclose(memory);
}

}  // namespace
