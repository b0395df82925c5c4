// Temporary directories go with the process that made them, also when it ends through exit(),
// and their removal touches nothing outside them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "child_exit.h"
#include "deadline_io.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(TempDir, ExitRemovesTheDirectoriesTheProcessMade) {
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(report[0]);
        zamo_test::TempDir onStack;
        // Not deleted anywhere, so only the handler run by exit() can remove its directory.
        auto *onHeap = new zamo_test::TempDir;
        onStack.write("sub/file", "text");
        onHeap->write("file", "text");
        std::string paths = onStack.path() + '\n' + onHeap->path() + '\n';
        // The extra byte sends the closing NUL that receive_text_within waits for. On failure
        // _exit skips the exit handlers and gives a status other than the expected 1.
        if (write(report[1], paths.c_str(), paths.size() + 1) < 0) _exit(2);
        std::exit(1);  // no destructor runs
    }
    // With the parent's write end closed, a child that dies early shows as end of data instead of
    // using up the deadline.
    close(report[1]);
    std::string paths;
    bool reported = zamo_test::receive_text_within(report[0], paths);
    close(report[0]);
    // The directories go while the child exits, so it must be reaped before their absence is
    // checked.
    EXPECT_EQ(zamo_test::exitStatusWithin(child, 10), 1);
    ASSERT_TRUE(reported);
    size_t end = paths.find('\n');
    ASSERT_NE(end, std::string::npos) << paths;
    // Each path ends in a newline: for "a\nb\n" the size is 4 and end is 1, so the second part
    // starts at 2 with length 1, "b".
    for (const std::string &path : {paths.substr(0, end), paths.substr(end + 1, paths.size() - end - 2)}) {
        ASSERT_EQ(path.rfind(fs::temp_directory_path().string() + "/zamo-test-", 0), 0u) << path;
        EXPECT_FALSE(fs::exists(path)) << path;
    }
}

TEST(TempDir, AForkedChildLeavesItsParentsDirectories) {
    zamo_test::TempDir dir;
    dir.write("file", "text");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // exit() runs the handler inherited from the parent, but the copied record names the parent's
    // process id, so remove_made returns at once.
    if (child == 0) std::exit(0);
    EXPECT_EQ(zamo_test::exitStatusWithin(child, 10), 0);
    EXPECT_EQ(dir.read("file"), "text");
}

TEST(TempDir, RemovalFollowsNoLink) {
    zamo_test::TempDir outside;
    outside.write("kept/file", "text");
    {
        zamo_test::TempDir dir;
        fs::create_directory_symlink(outside.file("kept"), dir.file("to-folder"));
        fs::create_symlink(outside.file("kept/file"), dir.file("to-file"));
        dir.write("sub/file", "text");
        // A link one level down checks the recursive part of the removal too.
        fs::create_directory_symlink(outside.path(), dir.file("sub/to-outside"));
    }
    EXPECT_EQ(outside.read("kept/file"), "text");
    EXPECT_EQ(outside.count(), 1);
}

// A directory moved away and its path taken by another one, or by a link: the helper removes
// neither what it no longer made nor through the link.
TEST(TempDir, AReplacedPathIsLeftAlone) {
    for (bool byLink : {false, true}) {
        SCOPED_TRACE(byLink ? "a link" : "another directory");
        zamo_test::TempDir keep;
        auto dir = std::make_unique<zamo_test::TempDir>();
        std::string path = dir->path();
        dir->write("file", "text");
        // The directory keeps its inode under the new name, so whatever takes the old path differs
        // from the record. Lying below keep, it is removed along with it.
        fs::rename(path, keep.file("moved"));
        if (byLink)
            fs::create_directory_symlink(keep.file("moved"), path);
        else
            fs::create_directory(path);
        // Runs the destructor, which must notice the replacement and return before remove_all.
        dir.reset();
        EXPECT_EQ(keep.read("moved/file"), "text");
        // symlink_status looks at the link itself, not at the folder it leads to.
        EXPECT_TRUE(fs::exists(fs::symlink_status(path)));
        // The TempDir has already dropped its record, so the test removes the replacement; for a
        // link, only the link goes.
        fs::remove(path);
    }
}

}  // namespace
