// An installation with a dictionary directory for one test: dumps are written as text,
// log messages are collected, and the dictionary starts as the database client starts it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "al_1/user_info.h"
#include "mb/uxs.h"
#include "qpd/qpd.h"
#include "temp_dir.h"

namespace dd_test {

// One attribute line: the key in characters 1-4, a separator, the value.
inline std::string a(const std::string &key, const std::string &value) {
    std::string k = key;
    k.resize(4, ' ');
    return ":" + k + " " + value + "\n";
}

// Full column names in slots of 17 characters.
inline std::string slots(const std::vector<std::string> &names) {
    std::string value;
    for (const std::string &name : names) {
        std::string slot = name;
        slot.resize(17, ' ');
        value += slot;
    }
    while (!value.empty() && value.back() == ' ') value.pop_back();
    return value;
}

// An F record of a column with a domain.
inline std::string column(const std::string &name, const std::string &domain, const std::string &more = "") {
    return "F\n" + a("N", name) + a("DO", domain) + more;
}

inline std::vector<std::string> &messages() {
    static std::vector<std::string> all;
    return all;
}

inline void collect(const char *text) { messages().push_back(text); }

}  // namespace dd_test

class DdFixture : public testing::Test {
protected:
    void SetUp() override {
        // The runtime keeps the installation root of the process once it is first used, so
        // every test of a process shares one directory, emptied before each test.
        for (const auto &entry : std::filesystem::directory_iterator(qve_.path())) std::filesystem::remove_all(entry);
        for (const char *name : {"QVE_REM", "DEBUG_LEVEL", "QVE_TMP", "PACKAGE_COMB"}) unsetenv(name);
        setenv("QVE", qve_.path().c_str(), 1);
        qve_.write("tmp/.keep", "");
        qve_.write("lib/fd6.2.std", "# dictionary dumps\n?px,?py,?pz:${QVE}/dd\n");
        user_info = UserInfo{};
        strcpy(user_info.pacc, "std");
        strcpy(user_info.user_name, "tester");
        user_info.language = '2';
        dd_test::messages().clear();
        log_set_log_hook(dd_test::collect);
        log_set_dest(LOG_CALL_HOOK);
        kfx_errno = 0;
        // Comparison and case conversion bind the converter library on first use.
        UxsSetMode(UXS_MODE_CLASSIC);
        setenv("LD_LIBRARY_PATH", UXSCONVERT_LIBRARY_DIR, 1);
        init_local_dd();
        init_dd_mode(4);
    }

    // Writes the dump named file (e.g. "dpxcus010", "dpx.pd", "dpxcus010.new").
    void dump(const std::string &file, const std::string &text) const {
        qve_.write("dd/" + file.substr(0, 6) + "/" + file, text);
    }

    // The dumps of dd_sample_dumps.h: domains of px, pxcus010 and pxord400.
    void write_sample_dumps() const;
    // The dumps of the five-table reference chain of dd_sample_dumps.h.
    void write_chain_dumps() const;

    // The collected messages that contain text.
    static int logged(const std::string &text) {
        int n = 0;
        for (const std::string &m : dd_test::messages()) n += m.find(text) != std::string::npos;
        return n;
    }
    static std::string all_messages() {
        std::string all;
        for (const std::string &m : dd_test::messages()) all += m + "|";
        return all;
    }

    static inline zamo_test::TempDir qve_;
};
