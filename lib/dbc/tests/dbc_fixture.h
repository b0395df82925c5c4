// A fixture installation for the database client's tests: a temporary root named by QVE,
// the working directory moved into it, and helpers to write its files and catch the log.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "al_1/stream.h"
#include "al_1/user_info.h"
#include "temp_dir.h"

// Closes a memory stream written by a body writer and returns what it holds.
inline std::string takeBytes(Stream *stream) {
    void *start = nullptr;
    long length = 0;
    getByteArrayProperties(stream, &start, &length);
    std::string bytes(static_cast<char *>(start), static_cast<size_t>(length));
    sclose(stream);
    return bytes;
}

class DbcFixture : public testing::Test {
protected:
    void SetUp() override {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        saved_cwd_ = cwd;
        for (const char *name : {"QVE", "QVE_TMP", "QVE_REM", "QVE_BIN", "DEBUG_LEVEL", "KFX_DEBUG", "KFX_AUDIT_SERVER",
                                 "KFX_DRIVER", "USR_DBC_RES", "DB_MANUAL"})
            unsetenv(name);
        root_ = dir_.file("qve");
        dir_.write("qve/tmp/.keep", "");
        dir_.write("qve/log/.keep", "");
        setenv("QVE", root_.c_str(), 1);
        setenv("QVE_LOG", (root_ + "/log").c_str(), 1);
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(chdir(saved_cwd_.c_str()), 0); }

    void write(const std::string &relative, const std::string &content) { dir_.write("qve/" + relative, content); }
    const std::string &root() const { return root_; }
    // The package directory that gives the tools release okq63b (package combination std).
    void installTools() {
        write("lib/fd6.2.std", "okq:${QVE}/tools/okq63b\n");
        write("tools/okq63b/okqiex/oiex1287", "tools object\n");
        std::strcpy(user_info.pacc, "std");
    }

    zamo_test::TempDir dir_;

private:
    std::string saved_cwd_, root_;
};
