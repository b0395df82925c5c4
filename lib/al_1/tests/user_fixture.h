// A fixture installation for the user set-up: the user variables cleared, a program name,
// the terminal tty1 and default resources in the GMT0 zone. Each test runs in a process
// of its own, so the set-up that runs once per process is fresh in every test.
#pragma once

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "al_1/process_identity.h"
#include "config_fixture.h"

class UserFixture : public ConfigFixture {
public:
    static std::string process_user() {
        struct passwd *self = getpwuid(getuid());
        return self != nullptr ? self->pw_name : "";
    }

protected:
    void SetUp() override {
        ConfigFixture::SetUp();
        for (const char *name :
             {"QVE_USER", "USER", "QVE_USER_AS_FOUND_BY_SSO", "IPC_BOOT_USER", "GETCWD", "QVE_COMPNR", "QVE_DATA_LANG",
              "KELOTZ", "BMASK", "USE_BMASK_AS_ABSOLUTE", "KELO_SCM_GRP", "QVE_LANG", "QVE_STD_PROGRAM",
              "HIGH_ASCII_TOLERANCE", "SH_TABLE", "HIDE_FORMAT_ERRORS"})
            unsetenv(name);
        setenv("T", "/dev/tty1", 1);
        root_ = use_installation();
        BaseInit("/opt/bin/zamo -x");
        dir_.write("inst/lib/defaults/all", "timezone: GMT0\nusertype: U\n");
    }

    void write(const std::string &relative, const std::string &content) { dir_.write("inst/" + relative, content); }
    void user_file(const std::string &user, const std::string &lines) { write("lib/user/u/u" + user, lines); }

    std::string root_;
};
