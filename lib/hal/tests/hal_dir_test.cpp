// Directory walks: masks, trees, slots and their release.
#include <algorithm>
#include <cerrno>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "hal/hal.h"
#include "temp_dir.h"

namespace {

// Checks the directory-walk calls against a small tree that the fixture builds: a 5-byte file, a
// folder with one file in it, and a symbolic link to the first file. Tests open a slot, drain it
// through HAL_readdir, compare what came out and give the slot back with HAL_closedir. Slots come
// from a fixed pool of HAL_DIR_SLOTS, so one left open here would later break the test that needs
// to take them all.
std::vector<std::string> names(int slot, int mask = 0) {
    std::vector<std::string> out;
    while (HalDirEntry *e = HAL_readdir(slot, mask)) out.push_back(e->name);
    return out;
}

// Directories list their entries in no fixed order, so most comparisons go through a set. A name
// returned twice would collapse into one and go unnoticed.
std::set<std::string> as_set(const std::vector<std::string> &v) { return {v.begin(), v.end()}; }

class HalDirTest : public ::testing::Test {
protected:
    zamo_test::TempDir dir;
    void SetUp() override {
        dir.write("f", "12345");
        dir.write("s/g", "x");
        // The relative target resolves against the link's own folder, so following the link
        // reaches the 5-byte file.
        ASSERT_EQ(0, symlink("f", dir.file("link").c_str()));
    }
};

TEST_F(HalDirTest, EmptyDirectoryLeavesItsSlotFree) {
    mkdir(dir.file("empty").c_str(), 0755);
    int slot = HAL_opendir(dir.file("empty").c_str(), nullptr);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(nullptr, HAL_readdir(slot, 0));
    // Getting the same number again without a close in between shows that an open which finds no
    // entries keeps no slot. Rewinding such a number answers -3, while closing it still answers 0.
    EXPECT_EQ(slot, HAL_opendir(dir.file("empty").c_str(), nullptr));
    EXPECT_EQ(-3, HAL_rewinddir(slot));
    EXPECT_EQ(0, HAL_closedir(slot));
}

TEST_F(HalDirTest, EntriesCarryTypeSizeAndAccess) {
    int slot = HAL_opendir(dir.path().c_str(), nullptr);
    ASSERT_GE(slot, 0);
    // Without this flag a walk that returned nothing would pass, since the checks sit inside the
    // loop.
    bool saw_file = false;
    while (HalDirEntry *e = HAL_readdir(slot, 0)) {
        if (std::string(e->name) == "f") {
            saw_file = true;
            EXPECT_EQ(HAL_TYPE_REGULAR, e->type);
            EXPECT_EQ(5, e->size);
            EXPECT_EQ(1, e->name_length);
            EXPECT_TRUE(e->access & HAL_ACCESS_READ);
            EXPECT_TRUE(e->access & HAL_ACCESS_WRITE);
        }
        if (std::string(e->name) == "s") {
            // A folder's size is reported as 0, not as the size the file system gives for it.
            EXPECT_EQ(0, e->size);
        }
    }
    EXPECT_TRUE(saw_file);
    EXPECT_EQ(0, HAL_closedir(slot));
}

TEST_F(HalDirTest, MasksSelectEntries) {
    // One mask is given at open, the other at each read, and an entry must pass both. Without
    // HAL_TYPE_SYMLINK in the open mask the link counts as what it points to, so reading with
    // HAL_TYPE_REGULAR yields both f and link.
    struct Case {
        int walk_mask;
        int read_mask;
        std::set<std::string> expected;
    } cases[] = {
        {HAL_DEFAULT_MASK, 0, {"f", "s", "link"}},  // the link is followed to a regular file
        {HAL_DEFAULT_MASK, HAL_TYPE_REGULAR, {"f", "link"}},
        {HAL_DEFAULT_MASK, HAL_TYPE_DIRECTORY, {"s"}},
        {HAL_TYPE_SYMLINK, 0, {"link"}},  // links are not followed
        {HAL_TYPE_SYMLINK | HAL_TYPE_REGULAR, 0, {"f", "link"}},
    };
    for (const Case &c : cases) {
        int slot = HAL_opendirExt(dir.path().c_str(), nullptr, c.walk_mask);
        ASSERT_GE(slot, 0);
        EXPECT_EQ(c.expected, as_set(names(slot, c.read_mask))) << c.walk_mask << "/" << c.read_mask;
        HAL_closedir(slot);
    }
}

TEST_F(HalDirTest, BadMasksSlotsAndPaths) {
    errno = 0;
    EXPECT_EQ(nullptr, HAL_readdir(0, 15));
    EXPECT_EQ(EINVAL, errno);
    // A slot number outside the pool gives null on read and -3 on rewind and close.
    EXPECT_EQ(nullptr, HAL_readdir(64, 0));
    EXPECT_EQ(-3, HAL_rewinddir(64));
    EXPECT_EQ(-3, HAL_closedir(64));
    // A path that is a plain file and one that does not exist both answer -2; a refused depth,
    // below, answers -1 with EINVAL.
    EXPECT_EQ(-2, HAL_opendir(dir.file("f").c_str(), nullptr));
    EXPECT_EQ(-2, HAL_opendir(dir.file("missing").c_str(), nullptr));
    errno = 0;
    EXPECT_EQ(-1, HAL_opentreeExt(dir.path().c_str(), nullptr, 257, 0));
    EXPECT_EQ(EINVAL, errno);
}

TEST_F(HalDirTest, RewindRestartsTheWalk) {
    int slot = HAL_opendir(dir.path().c_str(), nullptr);
    std::vector<std::string> once = names(slot);
    EXPECT_EQ(0, HAL_rewinddir(slot));
    // The lists are compared as vectors, so the second walk must repeat the order too.
    EXPECT_EQ(once, names(slot));
    HAL_closedir(slot);
}

TEST_F(HalDirTest, AllSlotsTakenGivesEmfile) {
    std::vector<int> slots;
    for (int i = 0; i < HAL_DIR_SLOTS; ++i) {
        int slot = HAL_opendir(dir.path().c_str(), nullptr);
        ASSERT_GE(slot, 0);
        slots.push_back(slot);
    }
    errno = 0;
    EXPECT_EQ(-1, HAL_opendir(dir.path().c_str(), nullptr));
    EXPECT_EQ(EMFILE, errno);
    for (int slot : slots) HAL_closedir(slot);
}

TEST_F(HalDirTest, TreeListsParentsBeforeContents) {
    // Removing the link leaves exactly three paths for the tree walk to find.
    unlink(dir.file("link").c_str());
    // Tree entries carry the given path as prefix; a trailing slash must not be doubled in them.
    std::string top = dir.path() + "/";
    int slot = HAL_opentree(top.c_str(), nullptr, 0);
    ASSERT_GE(slot, 0);
    std::vector<std::string> got = names(slot);
    EXPECT_EQ(as_set(got), (std::set<std::string>{top + "f", top + "s", top + "s/g"}));
    // Gives the position of a name in the walk, or the walk's length when the name is absent.
    auto at = [&](const std::string &n) { return std::find(got.begin(), got.end(), n) - got.begin(); };
    EXPECT_LT(at(top + "s"), at(top + "s/g"));
    HAL_closedir(slot);

    slot = HAL_opentree(dir.path().c_str(), nullptr, 1);  // one level: no contents of s
    EXPECT_EQ(as_set(names(slot)), (std::set<std::string>{dir.file("f"), dir.file("s")}));
    HAL_closedir(slot);
}

TEST_F(HalDirTest, TreeMaskDecidesWhatIsKeptAndEntered) {
    unlink(dir.file("link").c_str());
    int slot = HAL_opentreeExt(dir.path().c_str(), nullptr, 0, HAL_TYPE_REGULAR);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(as_set(names(slot)), (std::set<std::string>{dir.file("f")}));  // s is neither kept nor entered
    HAL_closedir(slot);
    slot = HAL_opentreeExt(dir.path().c_str(), nullptr, 0, HAL_TYPE_DIRECTORY);
    // The folder is kept and entered, but the regular file inside it fails the mask.
    EXPECT_EQ(as_set(names(slot)), (std::set<std::string>{dir.file("s")}));
    HAL_closedir(slot);
    EXPECT_EQ(-2, HAL_opentree(dir.file("f").c_str(), nullptr, 3));
}

TEST_F(HalDirTest, RootsPathListsTheRoot) {
    int slot = HAL_opendir(HAL_ROOTS_PATH, nullptr);
    ASSERT_GE(slot, 0);
    HalDirEntry *e = HAL_readdir(slot, 0);
    ASSERT_NE(nullptr, e);
    EXPECT_STREQ("/", e->name);
    EXPECT_EQ(HAL_TYPE_DIRECTORY, e->type);
    HAL_closedir(slot);
}

}  // namespace
