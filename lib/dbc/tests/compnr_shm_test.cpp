// The company map's shared-memory copy: made once per environment string, found by every
// process of the installation, one copy when two processes race, and a full area refused.
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "al_1/tests/shm_area_fixture.h"
#include "dbc/compnr.h"
#include "dbc/compnr_shm.h"
#include "dbc/kfx_client.h"

namespace {

// Runs each test against a shared-memory area of its own making: a list parsed from text is copied
// in under an environment string, then looked up or counted by that string.
class CompnrShm : public ShmAreaFixture {
protected:
    // The resource is switched on after the base setup. With it at 0, compnrToShMemory still
    // returns 0 but shares nothing, and the tests below would have no copy to find.
    void SetUp() override {
        ShmAreaFixture::SetUp();
        kfx_info.resources.use_shm_info = 1;
    }
    // Parses map text into a list that the caller must release with compnrFreeList. The stream
    // reads from the local copy, so it is closed before that copy goes out of scope.
    CompnrSpec *list(const std::string &text) {
        std::string copy = text;
        Stream *in = sopenFixedByteArray(copy.data(), static_cast<long>(copy.size()), "r");
        CompnrSpec *l = compnrClientRead(in);
        sclose(in);
        return l;
    }
    // Counts copies by searching the printed dump. The closing quote in the needle keeps env-a
    // from also matching a longer name that starts the same way.
    int environmentsNamed(const std::string &environment) {
        testing::internal::CaptureStdout();
        compnrPrintShmData(nullptr);
        std::string out = testing::internal::GetCapturedStdout();
        int count = 0;
        std::string needle = "compnr environment = '" + environment + "'";
        for (size_t at = out.find(needle); at != std::string::npos; at = out.find(needle, at + 1)) ++count;
        return count;
    }
};

// The xyabc scope must hold both its own pair and the one from xy, so company 1 has two logical
// numbers there, 100 and 200. The list that compnrFindInfo returns is freed separately from the
// original.
TEST_F(CompnrShm, ACopyIsFoundByItsEnvironmentString) {
    create_area();
    CompnrSpec *own = list("xy:1:100\nxyabc:1:200\n");
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(compnrToShMemory("env-a", own), 0);
    EXPECT_EQ(compnrUsesShm(), 1);
    CompnrSpec *found = compnrFindInfo("env-a");
    ASSERT_NE(found, nullptr);
    int specs = 0;
    for (CompnrSpec *s = found; s != nullptr; s = s->next) {
        ++specs;
        if (s->scope == "xyabc") {
            EXPECT_EQ(compnrLogicToPhysic(&s->map, 100), 1);  // inherited before the copy
            EXPECT_EQ(compnrLogicToPhysic(&s->map, 200), 1);
            const short *logicals = nullptr;
            EXPECT_EQ(compnrGetLogicCompnrs(&s->map, 1, &logicals), 2);
        }
    }
    EXPECT_EQ(specs, 2);
    EXPECT_EQ(compnrFindInfo("env-b"), nullptr);
    ASSERT_EQ(compnrToShMemory("env-a", own), 0);  // already there: no second copy
    EXPECT_EQ(environmentsNamed("env-a"), 1);
    compnrFreeList(found);
    compnrFreeList(own);
}

// Both children must exit with 0, so the one that loses the race has to treat the existing copy as
// success.
TEST_F(CompnrShm, TwoProcessesRacingMakeOneCopy) {
    create_area();
    CompnrSpec *own = list("xy:1:100\n");
    pid_t children[2];
    for (pid_t &child : children) {
        child = fork();
        // _exit ends the child at once, without running the rest of the test or the exit handlers
        // it inherited from the parent.
        if (child == 0) _exit(compnrToShMemory("env-race", own) == 0 ? 0 : 1);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // The copy was made in the children, so the parent updates its link to the area before it
    // looks.
    update_shm_link();
    EXPECT_EQ(environmentsNamed("env-race"), 1);
    compnrFreeList(own);
}

// The first attempt fails with -1 and the repeat with -2, so a caller can tell the two apart.
// After the failure no partial copy may be found under env-big.
TEST_F(CompnrShm, AFullAreaIsRefusedAndNotTriedAgain) {
    create_area(65536, 1);
    std::string text;
    // Adding 10000000 and dropping the first digit pads the number to seven digits: 42 becomes
    // 0000042 and the scope t0000042. All 3000 scopes are thus distinct and of equal length.
    for (int i = 0; i < 3000; ++i) text += "t" + std::to_string(10000000 + i).substr(1) + ":1:2,3,4,5,6\n";
    CompnrSpec *big = list(text);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(compnrToShMemory("env-big", big), -1);
    EXPECT_EQ(compnrToShMemory("env-big", big), -2);
    EXPECT_EQ(compnrFindInfo("env-big"), nullptr);
    compnrFreeList(big);
}

// Returning 0 here means that there was nothing to do, not that a copy exists; compnrUsesShm tells
// the difference.
TEST_F(CompnrShm, WithoutTheResourceNothingIsShared) {
    create_area();
    kfx_info.resources.use_shm_info = 0;
    CompnrSpec *own = list("xy:1:100\n");
    EXPECT_EQ(compnrToShMemory("env-off", own), 0);
    EXPECT_EQ(compnrUsesShm(), 0);
    compnrFreeList(own);
}

}  // namespace
