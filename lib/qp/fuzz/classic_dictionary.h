// The small dictionary of the classic parser's fuzz target and benchmark: a customer table
// with a number, a name, a combined key and two indexes, an order table that refers to it.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "al_1/log.h"
#include "al_1/user_info.h"
#include "mb/uxs.h"
#include "qpd/qpd.h"

inline std::string classic_attr(const std::string &key, const std::string &value) {
    std::string k = key;
    k.resize(4, ' ');
    return ":" + k + " " + value + "\n";
}

inline void classic_write_file(const std::string &path, const std::string &text) {
    FILE *f = fopen(path.c_str(), "w");
    if (f == nullptr) abort();
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

// Writes the dumps and the dictionary path under root.
inline void classic_write_dictionary(const std::string &root) {
    for (const char *dir : {"/tmp", "/lib", "/dd", "/dd/dpx.pd", "/dd/dpxcus", "/dd/dpxord"})
        mkdir((root + dir).c_str(), 0700);
    classic_write_file(root + "/lib/fd6.2.std", "# dictionary dumps\n?px:${QVE}/dd\n");
    classic_write_file(root + "/dd/dpx.pd/dpx.pd", "D\n" + classic_attr("N", "pxnum") + classic_attr("T", "l") +
                                                       classic_attr("DIGV", "9") + "D\n" + classic_attr("N", "pxname") +
                                                       classic_attr("T", "s") + classic_attr("CL", "10") + "D\n" +
                                                       classic_attr("N", "pxstatus") + classic_attr("T", "e23") +
                                                       classic_attr("B", "3") + "x001open~Open~Offen\n");
    classic_write_file(root + "/dd/dpxcus/dpxcus010",
                       "F\n" + classic_attr("N", "pxcus010.cusno") + classic_attr("DO", "pxnum") + "F\n" +
                           classic_attr("N", "pxcus010.name") + classic_attr("DO", "pxname") + "F\n" +
                           classic_attr("N", "pxcus010.ckey") + classic_attr("C", "pxcus010.name    pxcus010.cusno") +
                           "I\n" + classic_attr("I", "1") + classic_attr("A", "1") +
                           classic_attr("K  F", "pxcus010.cusno") + "I\n" + classic_attr("I", "2") +
                           classic_attr("A", "1") + classic_attr("K  F", "pxcus010.ckey"));
    classic_write_file(root + "/dd/dpxord/dpxord400",
                       "F\n" + classic_attr("N", "pxord400.ordno") + classic_attr("DO", "pxnum") + "F\n" +
                           classic_attr("N", "pxord400.cusno") + classic_attr("DO", "pxnum") +
                           classic_attr("REFR", "pxcus010.cusno") + classic_attr("REMM", "1rc") + "F\n" +
                           classic_attr("N", "pxord400.status") + classic_attr("DO", "pxstatus") + "I\n" +
                           classic_attr("I", "1") + classic_attr("A", "1") + classic_attr("K  F", "pxord400.ordno"));
}

// Writes the dictionary under root and starts it as the client does, log messages going to
// the hook; converter_dir holds the converter library.
inline void classic_start_dictionary(const std::string &root, const char *converter_dir, LogHook hook) {
    classic_write_dictionary(root);
    setenv("QVE", root.c_str(), 1);
    user_info = UserInfo{};
    strcpy(user_info.pacc, "std");
    strcpy(user_info.user_name, "classic");
    user_info.language = '2';
    log_set_log_hook(hook);
    log_set_dest(LOG_CALL_HOOK);
    UxsSetMode(UXS_MODE_CLASSIC);
    setenv("LD_LIBRARY_PATH", converter_dir, 1);
    init_local_dd();
    init_dd_mode(4);
}
