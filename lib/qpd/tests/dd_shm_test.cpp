// Dictionary objects in shared memory: a loader process reads dumps into the area, and
// another process takes the tables and domain lists from there instead of from the files.
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "al_1/debug_level.h"
#include "al_1/process_identity.h"
#include "al_1/qve_roots.h"
#include "al_1/shm.h"
#include "al_1/shm_directory.h"
#include "dd_fixture.h"
#include "dd_sample_dumps.h"

using namespace dd_test;

namespace {

constexpr uintptr_t kAreaAddress = 0x200000000000;

void *area_alloc(long size) { return shm_brk(size); }

// The loader: creates the area and loads the current dictionary; exits with the number of
// unexpected results.
int load_into_area() {
    if (alloc_m_seg(1L << 22, 8, reinterpret_cast<void *>(kAreaAddress), 0) != 1) return 100;
    ShmInitGlobals(area_alloc, qshellptrs);
    ShmSetPacComb("std");
    init_global_dd(area_alloc);
    int failures = 0;
    failures += ShmReadDDDomainList("dpx.pd") < 0;
    failures += ShmReadDDDomainList("dpx.pd") != 2;
    failures += ShmReadDDDomainList("dpx.pd.new") != -1;
    failures += ShmReadDDTable("dpxcus010") < 0;
    failures += ShmReadDDTable("dpxord400") < 0;
    failures += ShmReadDDTable("dpxcus010") != 2;
    failures += ShmReadDDTable("dpxcus010.new") != -1;
    failures += ShmReadDDTable("dpxnone01") != -1;
    // A loader process never reads dumps for itself.
    failures += ddtable("pxcus010") != nullptr;
    unlink_shm();
    return failures;
}

// A second loading after the domain dump was replaced: the new list is a new object, and the
// table's object for it joins the chain of the unchanged table dump.
int reload_after_new_domains(const std::string &domain_dump) {
    if (link_shm_nolog() != 0) return 100;
    ShmInitGlobals(area_alloc, qshellptrs);
    ShmSetPacComb("std");
    init_global_dd(area_alloc);
    std::string replacement = domain_dump + ".tmp";
    FILE *out = fopen(replacement.c_str(), "w");
    if (out == nullptr) return 101;
    fputs((px_domains() + "D\n" + a("N", "pxextra") + a("T", "l")).c_str(), out);
    fclose(out);
    if (rename(replacement.c_str(), domain_dump.c_str()) != 0) return 102;
    int failures = 0;
    failures += ShmReadDDDomainList("dpx.pd") < 0;
    failures += ShmReadDDTable("dpxcus010") != 0;
    failures += ShmReadDDTable("dpxcus010") != 2;
    unlink_shm();
    return failures;
}

int run_child(int (*body)(const std::string &), const std::string &argument) {
    pid_t child = fork();
    if (child == 0) _exit(body(argument));
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace

class DdShm : public DdFixture {
protected:
    void SetUp() override {
        DdFixture::SetUp();
        BaseInit("/opt/bin/Zamo.x -opt");
        set_qve(qve_.path().c_str());
        qve_.write("lib/shm_config", "shm_segment_size: 4194304\nshm_max_segments: 8\n");
        ShmSetAlloc(nullptr);
        write_sample_dumps();
        dump("dpxcus010.new", column("pxcus010.cusno", "pxnum"));
    }
    void TearDown() override {
        while (shm_linked() > 0) unlink_shm();
        if (link_shm_nolog() == 0) clean_shm();
        key_t key = ftok(qve_.file("lib/shm_config").c_str(), 1);
        EXPECT_EQ(shmget(key, 0, 0), -1) << "area left behind";
    }
};

TEST_F(DdShm, TablesOfTheLoaderAreSharedWithAnotherProcess) {
    pid_t loader = fork();
    ASSERT_GE(loader, 0);
    if (loader == 0) _exit(load_into_area());
    int status = 0;
    ASSERT_EQ(waitpid(loader, &status, 0), loader);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    ASSERT_EQ(link_shm_nolog(), 0);
    ShmInitGlobals(nullptr, qshellptrs);
    EXPECT_EQ(ShmLoadPossible(), 0);
    DEBUG_LEVEL = 0x8000;
    testing::internal::CaptureStderr();
    _dd_table *customer = ddtable("pxcus010");
    std::string trace = testing::internal::GetCapturedStderr();
    DEBUG_LEVEL = 0;
    ASSERT_NE(customer, nullptr) << all_messages();
    auto in_area = [](const void *p) {
        auto address = reinterpret_cast<uintptr_t>(p);
        return address >= kAreaAddress && address < kAreaAddress + (1UL << 32);
    };
    EXPECT_TRUE(in_area(customer)) << trace;
    EXPECT_NE(trace.find("load from srdd"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Domain dump"), std::string::npos) << trace;
    EXPECT_TRUE(in_area(dddomain_list("px")));
    EXPECT_EQ(ddcolumn("pxcus010.name")->domain, dddomain("pxname"));
    EXPECT_EQ(ddcolumn_by_ddtable(customer, "name")->offset, 4);
    // The referencing table came along from the area too, and the links are this process's own.
    _dd_table *order = ddtable_local("pxord400");
    ASSERT_NE(order, nullptr);
    EXPECT_TRUE(in_area(order));
    EXPECT_EQ(local_ddtable("pxcus010")->links[0], &order->ref_nodes[0]);
    EXPECT_FALSE(in_area(local_ddtable("pxcus010")));
    // The new dictionary is never in the area: mode 3 reads the dump.
    init_dd_mode(3);
    _dd_table *fresh = ddtable("pxcus010");
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(in_area(fresh));
}

TEST_F(DdShm, TableObjectsForOtherDomainListsFormAChain) {
    ASSERT_EQ(run_child([](const std::string &) { return load_into_area(); }, ""), 0);
    ASSERT_EQ(run_child(reload_after_new_domains, qve_.file("dd/dpx.pd/dpx.pd")), 0);
    ASSERT_EQ(link_shm_nolog(), 0);
    ShmInitGlobals(nullptr, qshellptrs);
    _dd_table *customer = ddtable("pxcus010");
    ASSERT_NE(customer, nullptr) << all_messages();
    EXPECT_NE(dddomain("pxextra"), nullptr) << "the list of the current domain dump";
    EXPECT_EQ(ddcolumn("pxcus010.name")->domain, dddomain("pxname")) << "the table object made for that list";
}
