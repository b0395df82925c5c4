// d_attach over test driver libraries: every refusal with its message and nothing of the
// library called, the reload after a half-way load, one library per process, the second
// connection over the loaded library, the fallback to the process entry while a connection
// is open, and the library's private chunk-stream and shared-memory copies reaching the
// program's.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "al_1/log.h"
#include "al_1/qve_roots.h"
#include "al_1/shared_library.h"
#include "al_1/shm_state.h"
#include "al_1/stream.h"
#include "nw_1/driver_library.h"
#include "temp_dir.h"
#include "vers/version.h"

namespace {

// These two record what attach_process does with driver_library_hooks. SetUp zeroes them before a
// test, so a count of 0 means that no library got as far as being announced, and 1 means that
// exactly one did.
int g_hook_calls = 0;
const DriverLibraryEntries *g_hooked = nullptr;
void record_hooks(const DriverLibraryEntries *entries) {
    ++g_hook_calls;
    g_hooked = entries;
}

// Only its address matters: the tests compare it with the pointer found in shm_state(), to see
// whose copy of the state a library wrote to.
int brk_handler() { return 0; }

// A test library of COMBO_FIXTURE_DIR, only when it is loaded already.
class Fixture {
public:
    // RTLD_NOLOAD makes dlopen give a handle only for a library that is resident already, so
    // looking for one never loads it and cannot falsify loaded(). A handle that is found counts as
    // one more reference and keeps the library mapped for as long as this object lives.
    explicit Fixture(const std::string &name)
        : handle(dlopen((std::string(COMBO_FIXTURE_DIR) + "/lib" + name + ".so").c_str(), RTLD_NOW | RTLD_NOLOAD)) {}
    ~Fixture() {
        if (handle) dlclose(handle);
    }
    // Each object owns one dlopen reference. A copy would give the same reference back twice.
    Fixture(const Fixture &) = delete;
    Fixture &operator=(const Fixture &) = delete;
    bool loaded() const { return handle != nullptr; }
    void *raw() const { return handle; }
    std::string calls() const { return probe<const char *(*)()>("combo_fixture_calls")(); }
    void clear() const { probe<void (*)()>("combo_fixture_clear")(); }
    int is_combo() const { return probe<int (*)()>("combo_fixture_is_combo")(); }
    void set_brk_handler(ShmBrkErrHandlerFn h) const {
        probe<void (*)(ShmBrkErrHandlerFn)>("combo_fixture_set_brk_handler")(h);
    }
    // F has to be the exact type of the symbol, since the cast checks nothing. Plain void * serves
    // for comparing addresses. The helpers above call the result at once, so a test establishes
    // loaded() before it uses them.
    template <class F>
    F probe(const char *name) const {
        return reinterpret_cast<F>(dlsym(handle, name));
    }

private:
    void *handle;
};

class DAttach : public ::testing::Test {
protected:
    // The driver list, the log, the attached library and ComboStarted belong to the process and
    // not to the fixture, so each is put back here. A test may also call this by hand to start
    // afresh in the middle.
    void SetUp() override {
        set_qve(dir.path().c_str());
        ipc_forget_files();
        sli_addlibpath(COMBO_FIXTURE_DIR);
        // alpha has two entries on purpose: the library comes first, and the process entry answers
        // while ComboStarted is set. Each of the other names has one library entry, so a refusal
        // there has nothing to fall back on.
        dir.write("lib/ipc_info",
                  "alpha d combo_fixture\n"
                  "alpha p " IPC_PROBE_CHILD
                  "\n"
                  "beta d combo_other\n"
                  "wrongdate d combo_wrong_date\n"
                  "noversion d combo_no_version\n"
                  "missing d combo_missing_entry\n"
                  "absent d combo_absent\n");
        setenv("QVE_LOG", dir.path().c_str(), 1);
        log_set_paths("dattach", 1);
        old_dest = log_set_dest(LOG_DEST_FILE);
        log_open_file();
        // Without this the library an earlier test attached would still count as the previously
        // used one, and another server's name would be refused for that reason instead of its own.
        d_attach_forget();
        ComboStarted = 0;
        g_hook_calls = 0;
        g_hooked = nullptr;
        driver_library_hooks = record_hooks;
        // A library can stay mapped from an earlier test and still hold that test's record of
        // calls. One that is not resident has nothing to clear.
        for (const char *name : {"combo_fixture", "combo_other"})
            if (Fixture f(name); f.loaded()) f.clear();
    }
    void TearDown() override {
        log_set_dest(old_dest);
        unsetenv("QVE_LOG");
        driver_library_hooks = nullptr;
        ComboStarted = 0;
        ipc_forget_files();
    }
    std::string logged() const { return dir.read("log.dattach"); }
    // Both directions have to be closed, because ComboStarted falls back to 0 only with the second
    // close of a library connection.
    static void close(IpcStreams &streams) {
        sclose(streams.input);
        sclose(streams.output);
    }
    zamo_test::TempDir dir;
    int old_dest = 0;
};

TEST_F(DAttach, RefusedLibrariesAreNotCalledAndTheNextTryLoadsAgain) {
    // absent fails in the opening itself, so nothing stays resident and the next try has nothing
    // to report. The other three are opened first and refused on a missing symbol or on their
    // version.
    const struct {
        const char *server;
        const char *library;
        const char *message;
        bool half_way;  // the library was opened: the next try says so
    } cases[] = {
        {"absent", "combo_absent", "cannot open shared library 'combo_absent'", false},
        {"missing", "combo_missing_entry",
         "cannot find function symbol 'dbs_get_server_property' in 'combo_missing_entry'", true},
        {"noversion", "combo_no_version", "cannot find required function symbol in 'combo_no_version'", true},
        {"wrongdate", "combo_wrong_date", "Combo-driver 'combo_wrong_date' has wrong version (", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.server);
        // The attach of alpha that ends each pass leaves g_hook_calls at 1, while the checks below
        // want 0 for the next refused library.
        SetUp();
        IpcStreams streams{};
        int flags = 0;
        EXPECT_EQ(attach_process(c.server, &streams, 1, 0, nullptr, &flags), -1);
        // The flags are filled in although the attach fails. The in-process bit proves that the
        // library entry was the one chosen.
        EXPECT_EQ(flags & IPC_INPROCESS, IPC_INPROCESS);
        EXPECT_EQ(streams.input, nullptr);
        EXPECT_EQ(ComboStarted, 0);
        EXPECT_EQ(g_hook_calls, 0);
        EXPECT_EQ(d_attach_entries(), nullptr);
        EXPECT_EQ(isComboDriver(), 0);
        Fixture refused(c.library);
        EXPECT_EQ(refused.loaded(), c.half_way);
        if (refused.loaded()) {
            EXPECT_EQ(refused.calls(), "");
            EXPECT_EQ(refused.is_combo(), 0);
            // A refused library was not joined to the program, so a handler set through it must
            // stay in its own copy of the state and leave the program's pointer null.
            shm_state().brk_handler = nullptr;
            refused.set_brk_handler(brk_handler);
            EXPECT_EQ(shm_state().brk_handler, nullptr);
        }
        std::string log = logged();
        EXPECT_NE(log.find(c.message), std::string::npos) << log;

        // A refusal must not block a good library afterwards. The notice names the server of the
        // new try, alpha, and not the one that failed before.
        ASSERT_EQ(attach_process("alpha", &streams, 1, 0, nullptr, nullptr), 0);
        const char *notice =
            "A previous try of starting the combo-driver (alpha) most probably failed (other log message(s) may point "
            "to a cause) and a new try will be performed.";
        EXPECT_EQ(logged().find(notice) != std::string::npos, c.half_way) << logged();
        close(streams);
        d_attach_forget();
    }
}

TEST_F(DAttach, TheWrongVersionMessageGivesBothSetsOfTexts) {
    IpcStreams streams{};
    ASSERT_EQ(attach_process("wrongdate", &streams, 1, 0, nullptr, nullptr), -1);
    // The library's release and port texts equal the program's, so the date 1999-12-31 alone makes
    // it wrong.
    std::string expected = std::string("Combo-driver 'combo_wrong_date' has wrong version (") +
                           get_version(VERS_RELEASE_SET) + ":" + get_version(VERS_PORT_NUMBER) + ":1999-12-31)";
    // Only the end of the program's own set is compared: its build line, the closing bracket and
    // then the " of '" that follows it in the message.
    std::string ours = std::string(":") + get_version(VERS_BUILD_LINE) + ")";
    std::string log = logged();
    EXPECT_NE(log.find(expected), std::string::npos) << log;
    EXPECT_NE(log.find(ours + " of '"), std::string::npos) << log;
}

TEST_F(DAttach, ALibraryIsLoadedOnceAndServesOnlyItsServer) {
    IpcStreams first{};
    ASSERT_EQ(attach_process("alpha", &first, 1, 0, nullptr, nullptr), 0);
    Fixture alpha("combo_fixture");
    ASSERT_TRUE(alpha.loaded());
    EXPECT_EQ(alpha.calls(), "driver_init(0,0,0,0) combo=1");
    EXPECT_EQ(g_hook_calls, 1);
    ASSERT_EQ(g_hooked, d_attach_entries());
    EXPECT_EQ(reinterpret_cast<void *>(g_hooked->driver_main_loop), alpha.probe<void *>("driver_main_loop"));
    EXPECT_EQ(reinterpret_cast<void *>(g_hooked->dbs_get_server_property),
              alpha.probe<void *>("dbs_get_server_property"));
    EXPECT_EQ(ComboStarted, 1);

    // While the connection is open the name gives its process entry.
    IpcStreams process{};
    int flags = 0;
    // ComboStarted is 1 now, so the lookup passes over the d entry of alpha and takes its p entry.
    // The mask shows the pipe bit alone.
    ASSERT_EQ(attach_process("alpha", &process, 1, 0, nullptr, &flags), 0);
    EXPECT_EQ(flags & (IPC_INPROCESS | IPC_PIPE), IPC_PIPE);
    close(process);

    // The connection counts as open until both of its streams are closed, so the first close must
    // leave ComboStarted at 1.
    sclose(first.input);
    EXPECT_EQ(ComboStarted, 1);
    sclose(first.output);
    EXPECT_EQ(ComboStarted, 0);

    // Another server's library is not loaded beside it.
    IpcStreams other{};
    // Nothing is open at this point, yet beta is refused: the library used before binds the
    // process, not the open connection. The check after it shows that the library of beta was not
    // even opened.
    EXPECT_EQ(attach_process("beta", &other, 1, 0, nullptr, nullptr), -1);
    EXPECT_FALSE(Fixture("combo_other").loaded());
    std::string log = logged();
    EXPECT_NE(log.find("A new instance of the combo-driver (beta) did not match with the previously used one (alpha). "
                       "The driver cannot be used."),
              std::string::npos)
        << log;

    IpcStreams second{};
    ASSERT_EQ(attach_process("alpha", &second, 1, 0, nullptr, &flags), 0);
    EXPECT_EQ(flags & IPC_INPROCESS, IPC_INPROCESS);
    // The record still holds the single driver_init of the first attach and the hook count is
    // still 1, so the second connection reused the loaded library without starting it again.
    EXPECT_EQ(alpha.calls(), "driver_init(0,0,0,0) combo=1");
    EXPECT_EQ(g_hook_calls, 1);
    ipc_connect *c = ipc_connection_of(second.output);
    ASSERT_NE(c, nullptr);
    // dlopen gives the same handle for a library that is loaded already, so the connection's
    // handle can be compared with the one Fixture got.
    EXPECT_EQ(c->library, alpha.raw());
    EXPECT_EQ(reinterpret_cast<void *>(c->main_loop), alpha.probe<void *>("driver_main_loop"));
    close(second);
}

TEST_F(DAttach, TheMainLoopAnswersOverTheProgramsChunkStream) {
    IpcStreams streams{};
    ASSERT_EQ(attach_process("alpha", &streams, 1, 0, nullptr, nullptr), 0);
    ipc_connect *c = ipc_connection_of(streams.output);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->main_loop, nullptr);
    // One short request and one of 9000 bytes, which is more than the 4096 handed to the main
    // loop.
    for (const std::string &request : {std::string("ping"), std::string(9000, 'r')}) {
        ASSERT_EQ(swrite_blok(request.data(), static_cast<long>(request.size()), streams.output),
                  static_cast<long>(request.size()));
        // Client and driver share one thread here. The request has to be in the chunk stream
        // before main_loop is called, since nobody could deliver the rest while it runs.
        ASSERT_EQ(sflush(streams.output), 0);
        EXPECT_EQ(c->main_loop(c, c->flags, 4096), 0);
        // The 5 is the length of "echo:", so the answer to "ping" has 9 bytes.
        std::string answer(5 + request.size(), '\0');
        ASSERT_EQ(sread_blok(answer.data(), static_cast<long>(answer.size()), streams.input),
                  static_cast<long>(answer.size()));
        EXPECT_EQ(answer, "echo:" + request);
        // Zero shows that the loop consumed the whole request and that the answer was read to its
        // end, so the next round starts on an empty stream.
        EXPECT_EQ(ipc_dir_available(), 0);
    }
    close(streams);
}

TEST_F(DAttach, TheLibrarysCopiesReachTheProgramWhoseOwnStayUnforwarded) {
    IpcStreams streams{};
    ASSERT_EQ(attach_process("alpha", &streams, 1, 0, nullptr, nullptr), 0);
    Fixture alpha("combo_fixture");
    EXPECT_EQ(alpha.is_combo(), 1);
    // The same function gives 1 inside the library and 0 in the program, because each has its own
    // copy. Only the library's copy is redirected; the program's read pointer still names its own
    // do_dir_fd_read.
    EXPECT_EQ(isComboDriver(), 0);
    EXPECT_EQ(dir_fd_read, do_dir_fd_read);
    EXPECT_FALSE(shm_state().combo);
    shm_state().brk_handler = nullptr;
    alpha.set_brk_handler(brk_handler);
    EXPECT_EQ(shm_state().brk_handler, brk_handler);
    // shm_state() outlives the test, so the handler is taken out again.
    shm_state().brk_handler = nullptr;
    close(streams);
}

}  // namespace
