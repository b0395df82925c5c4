// A copy of the sample installation for one test, in UTF-T mode, that the account running
// the tests may use as both sample users.
#pragma once

#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "temp_dir.h"
#include "zamo_e2e.h"

namespace e2e {

// Gives a test its own installation tree that it may change freely. The constructor copies the
// sample tree into a temporary directory, empties its log, puts the UTF-T store file in place and
// links both sample users to the account's name. Tests then edit the copy by paths relative to its
// root and pass its environment to the program. An account without a passwd entry gives an empty
// name.
inline std::string processUser() {
    struct passwd *self = getpwuid(getuid());
    return self != nullptr ? self->pw_name : "";
}

class Installation {
public:
    Installation() {
        namespace fs = std::filesystem;
        root_ = dir_.file("qve");
        fs::copy(ZAMO_SAMPLE_QVE, root_, fs::copy_options::recursive);
        fs::remove_all(root_ + "/log");
        fs::create_directories(root_ + "/log");
        fs::copy_file(root_ + "/lib/uxs_mbstore6.2.utft", root_ + "/lib/uxs_mbstore6.2",
                      fs::copy_options::overwrite_existing);
        // Appending keeps the settings that the copied user files already hold.
        for (const char *user : {"uadmin", "uclerk"})
            append("lib/user/u/" + std::string(user), "unixuser: " + processUser() + "\n");
    }
    void append(const std::string &relative, const std::string &text) {
        std::ofstream(root_ + "/" + relative, std::ios::app) << text;
    }
    void replace(const std::string &relative, const std::string &text) {
        std::ofstream(root_ + "/" + relative) << text;
    }
    void remove(const std::string &relative) { std::filesystem::remove_all(root_ + "/" + relative); }
    Environment environment(const std::string &user) const { return {{"QVE", root_}, {"QVE_USER", user}}; }
    const std::string &root() const { return root_; }

private:
    zamo_test::TempDir dir_;
    std::string root_;
};

}  // namespace e2e
