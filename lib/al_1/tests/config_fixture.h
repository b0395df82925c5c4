// A fixture installation in a temporary directory, with the working directory moved into it
// and the installation variables cleared. State read once per process is fresh in every
// test because each test runs in a process of its own.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "temp_dir.h"

class ConfigFixture : public testing::Test {
protected:
    void SetUp() override {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        saved_cwd_ = cwd;
        for (const char *name : {"QVE", "QVE_TMP", "QVE_REM", "QVE_BIN", "DEBUG_LEVEL", "QVE_LIB_PATH", "QVE_SHLIB",
                                 "DYN_PATH_ELEMS", "QVE_LOCALE", "AL_TEXT_LANG", "PACKAGE_COMB"})
            unsetenv(name);
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(chdir(saved_cwd_.c_str()), 0); }

    // The installation root below the temporary directory, named in the environment.
    std::string use_installation(const std::string &relative = "inst") {
        std::string root = dir_.file(relative);
        dir_.write(relative + "/tmp/.keep", "");
        setenv("QVE", root.c_str(), 1);
        return root;
    }

    zamo_test::TempDir dir_;

private:
    std::string saved_cwd_;
};
