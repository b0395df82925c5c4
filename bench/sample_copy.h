// A copy of the sample installation for a benchmark: logs directory, the UTF-T mode file, the
// super user `admin` mapped to this process's user, msqlite as the only driver on one file.
#pragma once

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "temp_dir.h"

inline void prepare_sample_copy(const std::string &root, const std::string &database) {
    namespace fs = std::filesystem;
    fs::copy(ZAMO_SAMPLE_QVE, root, fs::copy_options::recursive);
    fs::create_directories(root + "/log");
    fs::create_directories(root + "/data");
    fs::copy_file(root + "/lib/uxs_mbstore6.2.utft", root + "/lib/uxs_mbstore6.2",
                  fs::copy_options::overwrite_existing);
    std::ofstream(root + "/lib/user/u/uadmin", std::ios::app) << "unixuser: " << getpwuid(getuid())->pw_name << "\n";
    std::ofstream(root + "/lib/ipc_info") << "msqlite p " MSQLITE_PROGRAM "\n";
    std::ofstream(root + "/lib/tabledef6.2") << "*:*:msqlite(db=" << root << "/data/" << database << ")\n";
    setenv("QVE", root.c_str(), 1);
    setenv("QVE_USER", "admin", 1);
    setenv("LD_LIBRARY_PATH", UXSCONVERT_DIR, 1);
}

// A private copy of the sample installation with its rows, made at the first call and
// removed when the process ends.
struct SampleCopy {
    zamo_test::TempDir dir;
    SampleCopy() { prepare_sample_copy(dir.path() + "/qve", "sample.db"); }
};
inline const SampleCopy &sample_rows_copy() {
    static SampleCopy copy;
    return copy;
}

// A table's dictionary dump in the copy: d<name> in the folder of its first five characters.
inline void write_table_dump(const std::string &root, const std::string &name, const std::string &text) {
    std::string folder = root + "/dd/d" + name.substr(0, 5);
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/d" + name) << text;
}
