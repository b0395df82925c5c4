// The log of a test program as a file in a folder of its own.
#pragma once

#include <cstdlib>
#include <string>

#include "al_1/log.h"
#include "temp_dir.h"

namespace nw_test {

class LogFile {
public:
    explicit LogFile(const char *program) : program_(program) {
        _putenv_s("USE_LOGFILE", "1");
        _putenv_s("QVE_LOG", dir_.path().c_str());
        log_set_paths(program, 1);
        saved_ = log_set_dest(LOG_DEST_FILE);
        log_open_file();
    }
    ~LogFile() {
        log_set_dest(saved_);
        _putenv_s("USE_LOGFILE", "");
        _putenv_s("QVE_LOG", "");
    }
    std::string text() const { return dir_.count() ? dir_.read(program_ + ".log") : ""; }

private:
    std::string program_;
    zamo_test::TempDir dir_;
    int saved_ = 0;
};

}  // namespace nw_test
