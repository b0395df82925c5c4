// The shared directory service: identity matching, package contexts, sorted blocks that
// split and share entries, replacement, and the path rules of tools objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "al_1/shm_sds_layout.h"
#include "al_1/tests/shm_area_fixture.h"

namespace {

// Registers made-up object pointers in a shared directory with sds_add and checks what the search,
// replace and loop calls make of them. An entry is reached through its device node, that node's
// chain of blocks, and the inode order inside a block; the fixture's helpers read this structure
// directly from the objects slot of qshellptrs. Except in the stream test, the identities are
// fabricated stat records, so device, inode and time can be varied one by one without real files.
// The area must exist before the allocator and pointer table are handed over.
struct stat status_of(uint64_t device, uint64_t inode, time_t mtime = 1000) {
    struct stat status {};
    status.st_dev = device;
    status.st_ino = inode;
    status.st_mtime = mtime;
    return status;
}

// Distinct objects to register: any address will do, the directory never follows them.
void *object(int n) { return reinterpret_cast<void *>(static_cast<uintptr_t>(0x1000 + 16 * n)); }

class ShmSdsTest : public ShmAreaFixture {
protected:
    // The area comes first because ShmInitGlobals is handed qshellptrs, which has a table to point
    // to only while an area is linked.
    void SetUp() override {
        ShmAreaFixture::SetUp();
        create_area(1L << 20, 8, nullptr, 0);
        ASSERT_EQ(ShmTypeIsSDS(), 1);
        ShmInitGlobals(shm_brk, qshellptrs);
    }
    // Allocator and directory base are settings of the process, not of the fixture object; left
    // alone, they would carry over into the next test.
    void TearDown() override {
        ShmSetAlloc(nullptr);
        sds_set_base(nullptr, kShmDirectoryVersion);
        ShmAreaFixture::TearDown();
    }

    // Walks the node list from its head, so index 0 is the first node. An index past the end gives
    // null, which lets a test prove that the list has no further node.
    static SdsDeviceNode *device(int index) {
        auto *node = static_cast<SdsDeviceNode *>(qshellptrs[kShmSlotObjects]);
        while (index-- > 0 && node != nullptr) node = node->next;
        return node;
    }
    // Gives the shape of the chain, such as {128, 129} after a split. The node must not be null.
    static std::vector<int> block_counts(const SdsDeviceNode *node) {
        std::vector<int> counts;
        for (const SdsBlock *block = node->first; block != nullptr; block = block->next) counts.push_back(block->count);
        return counts;
    }
    // Inodes in list order across the device's blocks, checking the back links on the way.
    static std::vector<uint64_t> inodes(const SdsDeviceNode *node) {
        std::vector<uint64_t> all;
        const SdsBlock *previous = nullptr;
        // The trailing pointer starts as null, so the first block is required to have no back link
        // and each later one must point to the block just visited.
        for (const SdsBlock *block = node->first; block != nullptr; previous = block, block = block->next) {
            EXPECT_EQ(block->previous, previous);
            for (int i = 0; i < block->count; ++i) all.push_back(block->entries[i].inode);
            // An empty block has no last entry: count - 1 would be index -1.
            if (block->count > 0) {
                EXPECT_EQ(block->highest_inode, block->entries[block->count - 1].inode);
            }
        }
        return all;
    }
};

// Each case that must miss differs from the registered file in one respect, so a hit there names
// the part of the identity that was not compared.
TEST_F(ShmSdsTest, ObjectsMatchTheWholeIdentity) {
    struct stat file = status_of(7, 42, 5000);
    ASSERT_EQ(sds_add("/qve/dd/tab.dd", &file, object(1), "pc1"), 0);
    EXPECT_EQ(ShmGetVersion(qshellptrs[kShmSlotObjects]), kShmDirectoryVersion);
    struct Case {
        const char *what;
        const char *name;
        struct stat status;
        // Null asks for the file in whatever context it was added.
        const char *context;
        void *expected;
    } cases[] = {
        {"same file", "/qve/dd/tab.dd", status_of(7, 42, 5000), "pc1", object(1)},
        {"same file under another directory", "/other/tab.dd", status_of(7, 42, 5000), "pc1", object(1)},
        {"without context", "/qve/dd/tab.dd", status_of(7, 42, 5000), nullptr, object(1)},
        {"other time", "/qve/dd/tab.dd", status_of(7, 42, 5001), "pc1", nullptr},
        {"other base name", "/qve/dd/tab2.dd", status_of(7, 42, 5000), "pc1", nullptr},
        {"other inode", "/qve/dd/tab.dd", status_of(7, 43, 5000), "pc1", nullptr},
        {"other device", "/qve/dd/tab.dd", status_of(8, 42, 5000), "pc1", nullptr},
        {"remote host", "box!/qve/dd/tab.dd", status_of(7, 42, 5000), "pc1", nullptr},
        {"other context", "/qve/dd/tab.dd", status_of(7, 42, 5000), "pc2", nullptr},
        {"context compared over 8 bytes", "/qve/dd/tab.dd", status_of(7, 42, 5000), "pc1xxxxxxx", nullptr},
    };
    // The last context is ten characters long. Its first eight, pc1xxxxx, already differ from pc1,
    // while a comparison over the three characters of pc1 alone would have matched.
    for (const Case &c : cases) EXPECT_EQ(sds_search(c.name, &c.status, c.context), c.expected) << c.what;
}

TEST_F(ShmSdsTest, ContextsOfOneFile) {
    struct stat file = status_of(1, 10);
    EXPECT_EQ(sds_add("/d/f", &file, object(1), "pc1"), 0);
    // The result 3 means that file and context are already there. The refused pointer is not
    // stored: the search for pc1 below still gives object(1), not object(9).
    EXPECT_EQ(sds_add("/d/f", &file, object(9), "pc1"), 3);
    EXPECT_EQ(sds_add("/d/f", &file, object(2), "pc2"), 0);
    EXPECT_EQ(sds_search("/d/f", &file, "pc1"), object(1));
    EXPECT_EQ(sds_search("/d/f", &file, "pc2"), object(2));
    EXPECT_EQ(sds_search("/d/f", &file, nullptr), object(2));  // the one added last
    EXPECT_EQ(sds_add("/d/f", &file, object(3), nullptr), 3);  // any context counts
}

// The nodes are added as local 5, hostA 5, local 3, but listed as local 3, local 5, hostA 5: by
// host first, then by device number.
TEST_F(ShmSdsTest, HostsAndDevicesKeepTheirOwnNodes) {
    struct stat file = status_of(5, 10);
    struct stat lower = status_of(3, 10);
    ASSERT_EQ(sds_add("/d/f", &file, object(1), nullptr), 0);
    ASSERT_EQ(sds_add("hostA!/d/f", &file, object(2), nullptr), 0);
    ASSERT_EQ(sds_add("/d/f", &lower, object(3), nullptr), 0);  // goes before device 5
    EXPECT_EQ(sds_search("/d/f", &file, nullptr), object(1));
    EXPECT_EQ(sds_search("hostA!/d/f", &file, nullptr), object(2));
    EXPECT_EQ(sds_search("/d/f", &lower, nullptr), object(3));
    EXPECT_EQ(device(0)->device, 3u);
    // A path without a host prefix is filed under the empty host name, which sorts before hostA.
    EXPECT_STREQ(device(0)->host, "");
    EXPECT_EQ(device(1)->device, 5u);
    EXPECT_STREQ(device(2)->host, "hostA");
    // Null at index 3 proves that the three adds made three nodes and no more.
    EXPECT_EQ(device(3), nullptr);
}

TEST_F(ShmSdsTest, FullBlockSplitsAroundANewEntry) {
    // The even inodes 2 to 512 make 256 entries, exactly one full block, and leave odd gaps for a
    // later insert.
    for (uint64_t inode = 2; inode <= 512; inode += 2) {
        struct stat file = status_of(1, inode);
        ASSERT_EQ(sds_add("/d/f", &file, object(1), nullptr), 0);
    }
    ASSERT_EQ(block_counts(device(0)), std::vector<int>{256});
    // The full block is halved into inodes 2 to 256 and 258 to 512, 128 entries each. 301 belongs
    // to the upper half, which grows to 129.
    struct stat inside = status_of(1, 301);
    ASSERT_EQ(sds_add("/d/f", &inside, object(2), nullptr), 0);
    EXPECT_EQ(block_counts(device(0)), (std::vector<int>{128, 129}));

    for (uint64_t inode = 2; inode <= 512; inode += 2) {
        struct stat file = status_of(2, inode);
        ASSERT_EQ(sds_add("/d/f", &file, object(1), nullptr), 0);
    }
    // 1000 lies above the highest inode, 512, so nothing has to move: the full block stays at 256
    // and the new entry opens a block of its own.
    struct stat above = status_of(2, 1000);
    ASSERT_EQ(sds_add("/d/f", &above, object(3), nullptr), 0);
    EXPECT_EQ(block_counts(device(1)), (std::vector<int>{256, 1}));
    for (int d = 0; d < 2; ++d) {
        // Collecting the inodes also checks back links and highest inodes, so both ways of growing
        // are tested for intact chains.
        std::vector<uint64_t> all = inodes(device(d));
        EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    }
    EXPECT_EQ(sds_search("/d/f", &inside, nullptr), object(2));
    EXPECT_EQ(sds_search("/d/f", &above, nullptr), object(3));
}

TEST_F(ShmSdsTest, ManyFilesInRandomOrderStaySortedAndFound) {
    std::vector<uint64_t> wanted;
    // Multiples of 7, from 7 to 21000, leave gaps that a search can fall into.
    for (uint64_t inode = 1; inode <= 3000; ++inode) wanted.push_back(inode * 7);
    // The seed is fixed, so a failing order comes back on the next run.
    std::mt19937 random(12345);
    std::shuffle(wanted.begin(), wanted.end(), random);
    for (uint64_t inode : wanted) {
        struct stat file = status_of(9, inode);
        // The pointer is derived from the inode, so a search that lands on a neighbouring entry
        // returns a visibly different object.
        ASSERT_EQ(sds_add("/d/f", &file, object(static_cast<int>(inode)), nullptr), 0) << inode;
    }
    std::vector<uint64_t> all = inodes(device(0));
    std::vector<uint64_t> sorted = wanted;
    std::sort(sorted.begin(), sorted.end());
    // Equality with the sorted input shows more than order: no inode was lost or entered twice
    // while blocks split.
    EXPECT_EQ(all, sorted);
    // Only the upper limit is checked, because the fill of each block depends on the insert order.
    for (int count : block_counts(device(0))) EXPECT_LE(count, 256);
    for (uint64_t inode : wanted) {
        struct stat file = status_of(9, inode);
        ASSERT_EQ(sds_search("/d/f", &file, nullptr), object(static_cast<int>(inode))) << inode;
    }
    // 8 lies between the stored inodes 7 and 14, so the search has to miss in the middle of a
    // block's range, not beyond the end.
    struct stat missing = status_of(9, 8);
    EXPECT_EQ(sds_search("/d/f", &missing, nullptr), nullptr);
}

TEST_F(ShmSdsTest, RenamedFileStartsAgainAndChangedFileIsReplaced) {
    struct stat file = status_of(1, 10, 100);
    ASSERT_EQ(sds_add("/d/old.dd", &file, object(1), "pc1"), 0);
    ASSERT_EQ(sds_add("/d/new.dd", &file, object(2), "pc1"), 0);  // inode reused
    EXPECT_EQ(sds_search("/d/old.dd", &file, "pc1"), nullptr);
    EXPECT_EQ(sds_search("/d/new.dd", &file, "pc1"), object(2));

    // Same inode and name, but the time moves from 100 to 200, as after a rewrite of the file.
    struct stat changed = status_of(1, 10, 200);
    EXPECT_EQ(ShmAddOrReplaceObject("pc1", "new.dd", "/d/new.dd", SHM_OBJ_TABLE_DEFINITION, object(3), &changed), 1);
    EXPECT_EQ(sds_search("/d/new.dd", &changed, "pc1"), object(3));
    // The old time no longer matches, so the entry was replaced and not kept beside the new one.
    EXPECT_EQ(sds_search("/d/new.dd", &file, "pc1"), nullptr);
    // The inode and time are known but the base name is not, so there is no entry to change.
    EXPECT_EQ(sds_change("/d/other.dd", &changed, object(4), "pc1"), -1);
}

TEST_F(ShmSdsTest, AddsThatCannotBeMade) {
    // Inode 0 is refused even though the allocator works at this point.
    struct stat no_inode = status_of(1, 0);
    EXPECT_EQ(sds_add("/d/f", &no_inode, object(1), nullptr), -1);
    struct stat file = status_of(1, 5);
    // Without an allocator nothing can be added, and the failed add must leave no entry behind for
    // the search to find.
    ShmSetAlloc(nullptr);
    EXPECT_EQ(ShmLoadPossible(), 0);
    EXPECT_EQ(sds_add("/d/f", &file, object(1), nullptr), -1);
    EXPECT_EQ(sds_search("/d/f", &file, nullptr), nullptr);
    ShmSetAlloc(shm_brk);
    EXPECT_EQ(ShmLoadPossible(), 1);
    // The same add succeeds once the allocator is back, so the failure above came from the
    // allocator alone.
    ASSERT_EQ(sds_add("/d/f", &file, object(1), nullptr), 0);
    // A directory of another version is neither searched nor extended.
    sds_set_base(qshellptrs[kShmSlotObjects], kShmDirectoryVersion + 1);
    // The entry is still in memory; only the expected version is one too high, and that alone
    // hides it.
    EXPECT_EQ(sds_search("/d/f", &file, nullptr), nullptr);
    EXPECT_EQ(sds_add("/d/g", &file, object(2), nullptr), -1);
}

// Holds its own copy of the name, so it stays valid whatever happens to the callback's argument
// afterwards.
struct Visit {
    std::string name;
    uint64_t inode;
    void *object;
};

// The user pointer given to sds_loop comes back here as the vector to fill.
void record(void *user, const char *name, const struct stat *status, void *object, SdsContextEntry *) {
    static_cast<std::vector<Visit> *>(user)->push_back({name, static_cast<uint64_t>(status->st_ino), object});
}

// Local entries come before those of box, inode 10 before 20, and for one file the context added
// last comes first, hence object(2) before object(1).
TEST_F(ShmSdsTest, LoopVisitsEveryContextInListOrder) {
    struct stat first = status_of(1, 20), second = status_of(1, 10);
    ASSERT_EQ(sds_add("/d/b", &first, object(1), "pc1"), 0);
    ASSERT_EQ(sds_add("/d/b", &first, object(2), "pc2"), 0);
    ASSERT_EQ(sds_add("box!/d/a", &second, object(3), nullptr), 0);
    ASSERT_EQ(sds_add("/d/a", &second, object(4), nullptr), 0);
    std::vector<Visit> visits;
    sds_loop(record, &visits);
    // Asserted, because the checks below index the vector up to 3.
    ASSERT_EQ(visits.size(), 4u);
    EXPECT_EQ(visits[0].name, "a");
    EXPECT_EQ(visits[0].object, object(4));
    EXPECT_EQ(visits[1].name, "b");
    EXPECT_EQ(visits[1].object, object(2));
    EXPECT_EQ(visits[2].object, object(1));
    // The name is rebuilt from host and base name; the directory /d is not part of it.
    EXPECT_EQ(visits[3].name, "box!a");
}

TEST_F(ShmSdsTest, FrontReadsTheStatusFromTheOpenStream) {
    // A real file is needed, since the lookup takes the identity from the stream it opens.
    qve_.write("dd/tab.dd", "rows");
    std::string name = qve_.file("dd/tab.dd");
    struct stat real;
    ASSERT_EQ(stat(name.c_str(), &real), 0);
    // Registered under the status that stat reports, which the one read from the open stream has
    // to match.
    ASSERT_EQ(ShmAddObject("pc1", "tab.dd", name.c_str(), SHM_OBJ_TABLE_DEFINITION, object(1), &real), 0);

    char path[1024];
    snprintf(path, sizeof path, "%s", name.c_str());
    Stream *stream = nullptr;
    EXPECT_EQ(ShmOpenAndGetObjectByFN(path, &stream, "pc1"), object(1));
    ASSERT_NE(stream, nullptr);
    // A hit leaves the stream open, and closing it is up to the caller.
    sclose(stream);
    struct stat empty {};
    stream = nullptr;
    EXPECT_EQ(ShmGetObject(name.c_str(), nullptr, &stream, &empty, "pc1"), nullptr);  // no stream, no status
    char missing[1024] = "/no/such/file.dd";
    EXPECT_EQ(ShmOpenAndGetObjectByFN(missing, &stream, "pc1"), nullptr);
    EXPECT_EQ(stream, nullptr);
}

// Runs without the fixture, since the decision rests on the path text and needs no shared area.
TEST(ShmContextTest, ToolsObjectsShareOneContext) {
    struct Case {
        const char *path;
        bool tools;
    } cases[] = {
        {"/qve/okq6.2/file", true},  // 6-character directory
        {"/qve/dtl621/file", true},
        {"/qve/rkq6201/file", true},  // 7 characters
        {"/qve/otl62/file", false},   // 5 characters never
        {"/qve/akq621/file", false},
        {"/qve/oxx621/file", false},
        {"/qve/okq62012/file", false},  // 8 characters
        {"dkq", true},                  // no '/': the path itself
        {"file", false},
        {"dkq621/file", false},  // no '/' before the directory
    };
    // For a tools path ShmHaveContext drops the given context and returns null, so objects of
    // different contexts meet in one entry; other paths keep theirs.
    for (const Case &c : cases) {
        EXPECT_EQ(ShmIsObjectKQ(c.path), c.tools ? 1 : 0) << c.path;
        EXPECT_EQ(ShmHaveContext(c.path, "pc1") == nullptr, c.tools) << c.path;
    }
    EXPECT_EQ(ShmHaveContext("/qve/app/file", nullptr), nullptr);
}

}  // namespace
