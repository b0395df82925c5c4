// The older object directory: index sizing, file-name and section-name lookups per
// package combination, stale nodes, locale tables and hiding.
#include <gtest/gtest.h>
#include <utime.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "al_1/shm_nodes_layout.h"
#include "al_1/tests/shm_area_fixture.h"

namespace {

// Objects are entered in the older directory of a real shared memory area and looked up again by
// file name and by section name. The objects are made-up addresses, such as 0x2010 for object(1),
// which are compared but not read through. Lookups by section depend on the combination set last
// with ShmSetPacComb, and both kinds of lookup depend on the file's modification time. The last
// test needs no area: it starts fresh processes to see which kind the environment selects.
void *object(int n) { return reinterpret_cast<void *>(static_cast<uintptr_t>(0x2000 + 16 * n)); }

class ShmNodesTest : public ShmAreaFixture {
protected:
    void SetUp() override {
        ShmAreaFixture::SetUp();
        // The area has to exist before the steps below, which set shm_brk as allocator and build
        // the directory in it.
        create_area(1L << 20, 8, nullptr, 0);
        ShmSetAlloc(shm_brk);  // the current combination is the one set, as in the loader
        shmSetAlloc(shm_brk);
        // Ties the directory to its slot in qshellptrs, the slot root() reads. The index arrays
        // are created after this.
        shmSetShmContents(&qshellptrs[kShmSlotOldObjects], kShmDirectoryVersion);
        srddInitNodeArrays(3000);
        ShmSetPacComb("pc1");
    }
    // The allocators and the directory pointer are reset while the area still exists; the base
    // class then removes the area and checks that no segment or semaphore is left.
    void TearDown() override {
        shmSetAlloc(nullptr);
        ShmSetAlloc(nullptr);
        shmSetShmContents(nullptr, kShmDirectoryVersion);
        ShmAreaFixture::TearDown();
    }
    static ShmNodeRoot *root() { return static_cast<ShmNodeRoot *>(qshellptrs[kShmSlotOldObjects]); }
    // The file has to exist on disk, because an add fails for a file that cannot be opened and a
    // lookup compares modification times. Returns the full path.
    std::string file(const std::string &name) {
        qve_.write("dd/" + name, "contents");
        return qve_.file("dd/" + name);
    }
};

TEST_F(ShmNodesTest, IndexesAreSizedFromTheSizingFile) {
    ASSERT_NE(root(), nullptr);
    EXPECT_EQ(shmGetVersion(root()), kShmDirectoryVersion);
    EXPECT_EQ(root()->index_size, 1009u);
    EXPECT_EQ(root()->multiplier, 509u);
    srddInitNodeArrays(90000);  // indexes exist already
    EXPECT_EQ(root()->index_size, 1009u);
}

TEST_F(ShmNodesTest, ObjectsAreFoundByFileAndBySectionInTheirCombination) {
    std::string tab = file("tab.dd");
    EXPECT_EQ(shmAddObjectToShm("pc1", "tab", tab.c_str(), SHM_OBJ_TABLE_DEFINITION, object(1)), 0);
    // 0 means added, 2 means that a current node for this file and combination is already there.
    EXPECT_EQ(shmAddObjectToShm("pc1", "tab", tab.c_str(), SHM_OBJ_TABLE_DEFINITION, object(1)), 2);
    // The combination is part of the file-name hash: another one gets nodes of its own.
    EXPECT_EQ(shmAddObjectToShm("pc2", "tab", tab.c_str(), SHM_OBJ_TABLE_DEFINITION, object(2)), 0);
    EXPECT_EQ(shmGetObjectByFN(tab.c_str(), "pc1"), object(1));
    EXPECT_EQ(shmGetObjectByFN(tab.c_str(), "pc2"), object(2));
    // This lookup takes no combination and uses the current one, which SetUp made "pc1".
    EXPECT_EQ(shmGetObject("tab"), object(1));
    ShmSetPacComb("pc2");
    EXPECT_EQ(shmGetObject("tab"), object(2));
    ShmSetPacComb("pc3");
    EXPECT_EQ(shmGetObject("tab"), nullptr);
    // A section of the tools package is shared by every combination.
    std::string tools = file("kqtab.dd");
    EXPECT_EQ(shmAddObjectToShm("pc1", "kqtab", tools.c_str(), SHM_OBJ_TABLE_DEFINITION, object(3)), 0);
    // The current combination is still "pc3", which has no nodes of its own, yet the section added
    // under "pc1" is found.
    EXPECT_EQ(shmGetObject("kqtab"), object(3));
}

TEST_F(ShmNodesTest, ChangedFileMakesItsNodeStale) {
    std::string tab = file("tab.dd");
    ASSERT_EQ(shmAddObjectToShm("pc1", "tab", tab.c_str(), SHM_OBJ_TABLE_DEFINITION, object(1)), 0);
    // A time 100 seconds ahead differs from the recorded one even if the clock or file system
    // counts in whole seconds.
    utimbuf later{time(nullptr) + 100, time(nullptr) + 100};
    ASSERT_EQ(utime(tab.c_str(), &later), 0);
    EXPECT_EQ(shmGetObjectByFN(tab.c_str(), "pc1"), nullptr);
    EXPECT_EQ(shmGetObject("tab"), nullptr);
    // A stale node does not count as present, so the result is 0 and not 2, and both lookups then
    // lead to the new object.
    EXPECT_EQ(shmAddObjectToShm("pc1", "tab", tab.c_str(), SHM_OBJ_TABLE_DEFINITION, object(2)), 0);
    EXPECT_EQ(shmGetObjectByFN(tab.c_str(), "pc1"), object(2));
    EXPECT_EQ(shmGetObject("tab"), object(2));
}

TEST_F(ShmNodesTest, LocaleTablesHaveNoSectionNode) {
    std::string locale = file("uxs_locale");
    EXPECT_EQ(shmAddObjectToShm(nullptr, "uxs_locale", locale.c_str(), SHM_OBJ_LOCALE_TABLE, object(1)), 0);
    // The second add brings another object but is refused with 2, and the first object stays, as
    // the last check shows.
    EXPECT_EQ(shmAddObjectToShm(nullptr, "uxs_locale", locale.c_str(), SHM_OBJ_LOCALE_TABLE, object(2)), 2);
    EXPECT_EQ(shmGetObject("uxs_locale"), nullptr);
    // The name is relative to the installation root, which the base fixture sets to the directory
    // that file() writes into.
    EXPECT_EQ(shmGetUxsObject("dd/uxs_locale"), object(1));
}

TEST_F(ShmNodesTest, AddsThatCannotBeMade) {
    std::string tab = file("tab.dd");
    struct Case {
        const char *what;
        const char *section;
        const char *file;
        int kind;
    } cases[] = {
        {"negative kind", "tab", tab.c_str(), -1},
        {"no section", nullptr, tab.c_str(), 3},
        {"no file", "tab", nullptr, 3},
        {"file that does not open", "gone", "/no/such/file.dd", 3},
    };
    for (const Case &c : cases) EXPECT_EQ(shmAddObjectToShm("pc1", c.section, c.file, c.kind, object(1)), -1) << c.what;
    // The failed add must not leave a section node without its file behind.
    EXPECT_EQ(shmGetObject("gone"), nullptr);
    // Without an allocator this process cannot add, so a call with otherwise good arguments fails
    // as well.
    shmSetAlloc(nullptr);
    EXPECT_EQ(shmIamSrddInit(), 0);
    EXPECT_EQ(shmAddObjectToShm("pc1", "tab", tab.c_str(), 3, object(1)), -1);
}

TEST_F(ShmNodesTest, HiddenObjectsAreNoLongerFound) {
    std::string tab = file("tab.dd");
    ASSERT_EQ(shmAddObjectToShm("pc1", "tab", tab.c_str(), SHM_OBJ_TABLE_DEFINITION, object(1)), 0);
    EXPECT_EQ(shmHideObjectInShm("pc1", "tab", tab.c_str()), 0);
    EXPECT_EQ(shmGetObjectByFN(tab.c_str(), "pc1"), nullptr);
    EXPECT_EQ(shmGetObject("tab"), nullptr);
    // Once hidden, the node is not found by a further hide either, which gives -1.
    EXPECT_EQ(shmHideObjectInShm("pc1", "tab", tab.c_str()), -1);
}

// Holds copies of the strings, so the records stay valid after the callback has returned.
struct Seen {
    std::string file, section, pac_comb;
    int kind;
};

// Here user is the vector passed to SshmLoop. A std::string cannot be built from a null pointer,
// so the loop has to pass a string even for a locale table added with a null combination.
void remember(void *user, const char *file, const char *section, const char *pac_comb, void *, int kind) {
    static_cast<std::vector<Seen> *>(user)->push_back({file, section, pac_comb, kind});
}

TEST_F(ShmNodesTest, LoopVisitsEveryFileNode) {
    std::string tab = file("tab.dd"), locale = file("uxs_locale");
    ASSERT_EQ(shmAddObjectToShm("pc1", "tab", tab.c_str(), SHM_OBJ_TABLE_DEFINITION, object(1)), 0);
    ASSERT_EQ(shmAddObjectToShm(nullptr, "uxs_locale", locale.c_str(), SHM_OBJ_LOCALE_TABLE, object(2)), 0);
    std::vector<Seen> seen;
    SshmLoop(remember, &seen);
    // The locale table counts too: it has a file node although it has no section node.
    ASSERT_EQ(seen.size(), 2u);
    int tables = 0;
    // The entry is picked by its kind, since the order of the visits is not part of the check.
    for (const Seen &s : seen)
        if (s.kind == SHM_OBJ_TABLE_DEFINITION) {
            ++tables;
            EXPECT_EQ(s.file, tab);
            EXPECT_EQ(s.section, "tab");
            EXPECT_EQ(s.pac_comb, "pc1");
        }
    EXPECT_EQ(tables, 1);
    char expanded[1024];
    // A plain path of an existing file comes back unchanged, while a missing file gives -1.
    EXPECT_EQ(shmExpandDescr(tab.c_str(), expanded, sizeof expanded), 0);
    EXPECT_EQ(std::string(expanded), tab);
    EXPECT_EQ(shmExpandDescr("/no/such/file", expanded, sizeof expanded), -1);
}

// The kind is read once per process, so each setting is tried in a fresh one.
int kind_with(const char *type, const char *sds) {
    // Null removes the variable, which is a different case from an empty value and also clears one
    // inherited from the shell.
    if (type != nullptr)
        setenv("SHMTYPE", type, 1);
    else
        unsetenv("SHMTYPE");
    if (sds != nullptr)
        setenv("SHMSDS", sds, 1);
    else
        unsetenv("SHMSDS");
    // The kind travels to the parent as the exit status, so it must lie between 0 and 255. The
    // function does not return.
    exit(ShmGetType());
}

TEST(ShmKindTest, VariablesChooseTheKind) {
    // This style runs the test program anew for each case, so the child has not read the kind yet.
    // The fast style forks and would pass on a kind this process had already read.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char *type;
        const char *sds;
        int kind;
    } cases[] = {
        {nullptr, nullptr, SHM_KIND_DYNAMIC | SHM_KIND_SDS}, {"static", nullptr, SHM_KIND_STATIC | SHM_KIND_SDS},
        {"Static", "0", SHM_KIND_DYNAMIC | SHM_KIND_NODES},  {"static", "0", SHM_KIND_STATIC | SHM_KIND_NODES},
        {nullptr, "00", SHM_KIND_DYNAMIC | SHM_KIND_SDS},
    };
    // Only the exact text "static" gives the static kind, so "Static" counts as dynamic. Only the
    // exact "0" in SHMSDS selects nodes; "00" or no value gives the SDS kind.
    for (const Case &c : cases)
        EXPECT_EXIT(kind_with(c.type, c.sds), ::testing::ExitedWithCode(c.kind), "")
            << (c.type ? c.type : "-") << " " << (c.sds ? c.sds : "-");
    GTEST_FLAG_SET(death_test_style, "fast");
}

}  // namespace
