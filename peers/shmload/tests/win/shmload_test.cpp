// The loader under Windows: it links the area of the shared-memory manager (shmserv), fills
// it with objects made from files, and this process finds them there by name and package
// combination. Windows files have no inode for the directory service, so these areas hold
// object nodes (SHMSDS=0).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "al_1/al_shm.h"
#include "al_1/qve_roots.h"
#include "al_1/shm.h"
#include "al_1/shm_directory.h"
#include "al_1/stream.h"
#include "al_1/user_info.h"
#include "shmload_object.h"
#include "started_program.h"
#include "temp_dir.h"

namespace {

class LoaderOnWindows : public ::testing::Test {
protected:
    void SetUp() override {
        // The area's mapping is named by a 16-bit sum of the parameter path, which roots of
        // tests running at the same time may share: a root whose name is taken by a live
        // area is not used.
        for (int attempt = 0; attempt < 20 && key_in_use(); ++attempt) root_ = std::make_unique<zamo_test::TempDir>();
        ASSERT_FALSE(key_in_use());
        SetEnvironmentVariableA("QVE", root_->path().c_str());
        set_qve(root_->path().c_str());
        _putenv_s("SHMSDS", "0");  // the loader inherits it
        root_->write("lib/shm_config", "shm_segment_size: 1048576\nshm_max_segments: 1\n");
        root_->write("lib/srddtab", std::string(3000, 'x'));  // sizes the nodes' indexes
        // The manager maps the area far from the heaps, where every process maps it too.
        server_.start(SHMSERV, "serve 1048576 \"" + root_->file("record") + "\" 60 100000000000");
        ASSERT_TRUE(wait_for("ready\n"));
    }
    void TearDown() override {
        while (shm_linked() > 0) unlink_shm();
        server_.end();
    }
    std::string recorded() const { return zamo_test::read_text(*root_, "record"); }
    bool wait_for(const std::string &text) const { return zamo_test::wait_for_text(*root_, "record", text); }
    // Runs the loader to its end (20 s at most); its exit status, its output in output and
    // its process id in pid.
    int run(const std::string &arguments, std::string *output = nullptr, DWORD *pid = nullptr) {
        std::string out_file = root_->file("loader.out");
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE out = CreateFileA(out_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
        if (out == INVALID_HANDLE_VALUE) return -1;
        HANDLE loader = zamo_test::start_program(SHMLOAD_PROGRAM, arguments, out);
        CloseHandle(out);
        if (loader == nullptr) return -1;
        DWORD status = 0;
        if (WaitForSingleObject(loader, 20000) != WAIT_OBJECT_0) {
            ADD_FAILURE() << "the loader did not end";
            TerminateProcess(loader, 9);
            WaitForSingleObject(loader, 10000);
        }
        GetExitCodeProcess(loader, &status);
        if (pid != nullptr) *pid = GetProcessId(loader);
        CloseHandle(loader);
        if (output != nullptr) {
            *output = zamo_test::read_text(*root_, "loader.out");
        }
        return static_cast<int>(status);
    }
    std::string data_file(const std::string &name, const std::string &content) {
        root_->write("dd/" + name, content);
        return root_->file("dd/" + name);
    }
    // The bytes of the object found for the file in the combination, or "<none>"; by its
    // section name and by its file name, which must give the same object.
    static std::string find(const std::string &file, const char *pac_comb) {
        snprintf(user_info.pacc, sizeof user_info.pacc, "%s", pac_comb);
        std::string section = file.substr(file.rfind('/') + 1);
        struct stat status {};
        void *by_section = ShmGetObject(file.c_str(), section.c_str(), nullptr, &status, pac_comb);
        void *by_file = ShmGetObjectByFN(file.c_str(), nullptr, &status, pac_comb);
        if (by_section != by_file) return "<by section and by file differ>";
        if (by_section == nullptr) return "<none>";
        auto *loaded = static_cast<const ShmLoadedFile *>(by_section);
        return std::string(loaded->data(), static_cast<size_t>(loaded->size));
    }
    bool key_in_use() const {
        set_qve(root_->path().c_str());
        std::string name = "Global\\" + std::to_string(shm_key(shm_path()));
        HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str());
        if (mapping == nullptr) return false;
        CloseHandle(mapping);
        return true;
    }
    std::unique_ptr<zamo_test::TempDir> root_ = std::make_unique<zamo_test::TempDir>();
    zamo_test::StartedProgram server_;
};

TEST_F(LoaderOnWindows, TheFilledAreaIsReadByAnotherProcess) {
    std::string first = data_file("first.dd", "table first");
    std::string second = data_file("second.dd", std::string(3000, 'x'));
    std::string output;
    DWORD loader = 0;
    ASSERT_EQ(run("-c pc1 create \"" + first + "\" \"" + second + "\"", &output, &loader), 0) << output;
    EXPECT_NE(output.find(first + " 0\n"), std::string::npos) << output;  // added
    EXPECT_NE(output.find(second + " 0\n"), std::string::npos) << output;
    // The loader linked the manager's area, and left it again.
    EXPECT_TRUE(wait_for("attach " + std::to_string(loader) + "\ndetach " + std::to_string(loader) + "\n"))
        << recorded();
    ASSERT_EQ(run("-c pc2 load \"" + second + "\""), 0);  // the same file, another combination

    ASSERT_EQ(link_shm(), 0);
    ShmInitGlobals(nullptr, qshellptrs);
    const struct {
        std::string file;
        const char *pac_comb;
        std::string expected;
    } cases[] = {
        {first, "pc1", "table first"},
        {second, "pc1", std::string(3000, 'x')},
        {second, "pc2", std::string(3000, 'x')},
        {first, "pc2", "<none>"},  // loaded for pc1 only
    };
    for (const auto &c : cases) EXPECT_EQ(find(c.file, c.pac_comb), c.expected) << c.file << " " << c.pac_comb;
}

TEST_F(LoaderOnWindows, AFileTheAreaCannotHoldFailsTheLoader) {
    std::string huge = data_file("huge.dd", std::string(2 * 1048576, 'h'));
    std::string output;
    EXPECT_EQ(run("create \"" + huge + "\"", &output), 1);
    ASSERT_EQ(link_shm(), 0);
    ShmInitGlobals(nullptr, qshellptrs);
    EXPECT_EQ(find(huge, ""), "<none>");
}

}  // namespace
