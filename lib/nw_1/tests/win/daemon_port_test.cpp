// The login daemon's port (a given port, the rexec configuration library remcfg.dll in the
// Windows directory's kelo\bin, the services file, the defaults) and rexec's port (KeloRexec,
// exec, else 512). They change the machine's kelo\bin, registry and services file.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <string>

#include "al_1/qve_roots.h"
#include "kcrypt/kcrypt.h"
#include "nw_1/ipc.h"
#include "nw_1/kelologin.h"
#include "nw_1/sock.h"
#include "temp_dir.h"

namespace {

std::string windows_path(const char *relative) {
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof windows);
    return std::string(windows) + relative;
}

// Replaces the prefix's services file for the life of the object.
class ServicesFile {
public:
    // The file holds these lines.
    explicit ServicesFile(const std::string &lines) : ServicesFile() { write(lines); }
    // The file keeps its lines but those of the Kelo services (a remote site the test run
    // started may have named its daemons there).
    static std::unique_ptr<ServicesFile> without_kelo_services() {
        std::unique_ptr<ServicesFile> file(new ServicesFile());
        std::istringstream in(file->saved_);
        std::string kept, line;
        while (std::getline(in, line))
            if (line.rfind("Kelo", 0) != 0) kept += line + "\n";
        file->write(kept);
        return file;
    }
    ~ServicesFile() { write(saved_); }

private:
    ServicesFile() : path_(windows_path("\\system32\\drivers\\etc\\services")) {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream old;
        old << in.rdbuf();
        saved_ = old.str();
    }
    void write(const std::string &lines) const { std::ofstream(path_, std::ios::binary | std::ios::trunc) << lines; }

    std::string path_, saved_;
};

// Puts a remcfg library (or none) into kelo\bin and the port into the registry (0: none).
class DaemonPort : public ::testing::Test {
protected:
    void TearDown() override {
        install(nullptr);
        write_port(0);
    }
    void install(const char *library) {
        std::string target = windows_path("\\kelo\\bin\\remcfg.dll");
        DeleteFileA(target.c_str());
        if (!library) return;
        CreateDirectoryA(windows_path("\\kelo").c_str(), nullptr);
        CreateDirectoryA(windows_path("\\kelo\\bin").c_str(), nullptr);
        ASSERT_TRUE(CopyFileA((std::string(REMCFG_DIR) + "/" + library).c_str(), target.c_str(), FALSE));
    }
    void write_port(DWORD port) {
        if (port == 0) {
            RegDeleteKeyValueA(HKEY_CURRENT_USER, "Software\\Kelo\\remcfg", "DaemonPort");
            return;
        }
        ASSERT_EQ(
            RegSetKeyValueA(HKEY_CURRENT_USER, "Software\\Kelo\\remcfg", "DaemonPort", REG_DWORD, &port, sizeof port),
            ERROR_SUCCESS);
    }
};

TEST_F(DaemonPort, GivenPortLibraryPortAndDefaults) {
    struct Case {
        const char *library;
        DWORD registry;
        int kind, given, expected;
    } cases[] = {
        {"remcfg.dll", 7777, 2, 7001, 7001},             // a given port is used as it is
        {"remcfg.dll", 7777, 3, 0, 7777},                // the library's port
        {"remcfg.dll", 7777, 4, 0, 7250},                // not asked for KeloASM
        {"remcfg.dll", 0, 3, 0, 7150},                   // the library has none
        {"remcfg_without_entry.dll", 7777, 2, 0, 7150},  // no entry point
        {nullptr, 7777, 2, 0, 7150},                     // no library
        {nullptr, 0, 1, 0, 512},
    };
    auto services = ServicesFile::without_kelo_services();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.library ? c.library : "no library") + " kind " + std::to_string(c.kind));
        install(c.library);
        write_port(c.registry);
        EXPECT_EQ(DetermineDaemonPort(c.kind, c.given), c.expected);
    }
}

// The service lookups are cached for the process: each case runs in a child of its own.
TEST_F(DaemonPort, TheServicesFileNamesTheDaemonsPorts) {
    ServicesFile services("KeloLogin 7351/tcp\nKeloASM 7451/tcp\n");
    EXPECT_EXIT(exit(DetermineDaemonPort(2, 0) == 7351 && DetermineDaemonPort(4, 0) == 7451 ? 0 : 2),
                ::testing::ExitedWithCode(0), "");
}

// A peer on a loopback port that records the rexec command it is sent and refuses it.
std::string rexec_command_seen_at(int listener) {
    int s = SockAccept(listener, 0);
    if (s < 0) return "";
    std::string fields;
    char c;
    for (int ends = 0; ends < 4 && recv(s, &c, 1, 0) == 1;)
        if ((fields += c, c == '\0')) ++ends;
    send(s, "\1no\n", 4, 0);
    SockClose(s);
    size_t command = fields.rfind('\0', fields.size() - 2);
    return command == std::string::npos ? "" : fields.substr(command + 1, fields.size() - command - 2);
}

int attach_colon_name() {
    char password[64];
    KeloGenericEncrypt("pw", password, sizeof password, KCRYPT_LEGACY, 0);
    std::string name = std::string(":user1:") + password + ":/qve@127.0.0.1!drv";
    IpcStreams streams{};
    return attach_process(name.c_str(), &streams, 1, 0, nullptr, nullptr);
}

// The whole case runs in the child: a death test's child runs the test from its start.
bool rexec_reaches_port_named_by(const char *service) {
    char host[128];
    int port = 0;
    int listener = SockListenUnique(0, host, sizeof host, &port);
    if (listener < 0) return false;
    bool ok;
    {
        ServicesFile services(std::string(service) + " " + std::to_string(port) + "/tcp\n");
        auto seen = std::async(std::launch::async, [&] { return rexec_command_seen_at(listener); });
        ok = attach_colon_name() == -1 && nw_geterror() == NW_LOGON_REFUSED &&
             seen.wait_for(std::chrono::seconds(20)) == std::future_status::ready &&
             seen.get().rfind("/qve/bin/ipc_boot", 0) == 0;
    }
    SockClose(listener);
    return ok;
}

TEST_F(DaemonPort, RexecTakesKeloRexecThenExec) {
    EXPECT_EXIT(exit(rexec_reaches_port_named_by("KeloRexec") ? 0 : 2), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(exit(rexec_reaches_port_named_by("exec") ? 0 : 2), ::testing::ExitedWithCode(0), "");
}

}  // namespace
