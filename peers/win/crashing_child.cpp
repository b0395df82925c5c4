// A program that crashes the way the tests ask, so that they see the crash report, the
// minidump and the exit code from outside: "crash" after start-up, "again" inside an
// emergency callback (a second exception while the first is reported), "signal" through
// the signal handler of the emergency set-up.
#include <windows.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "al_1/emergency.h"
#include "al_1/log.h"
#include "al_1/process_identity.h"

namespace {

// Leaves a file behind so that the test sees the callback ran.
int markEmergency(int) {
    if (const char *marker = std::getenv("CRASH_MARKER")) {
        if (FILE *file = std::fopen(marker, "w")) std::fclose(file);
    }
    return 0;
}

int crashAgain(int) {
    RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 0, nullptr);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    BaseInit(argv[0]);  // installs the exception filter
    log_set_dest(LOG_DEST_FILE);
    log_set_paths(log_get_progname(), 1);
    log_open_file();
    add_emergency(markEmergency, 0);
    if (argc > 1 && std::strcmp(argv[1], "again") == 0) add_emergency(crashAgain, 0);
    if (argc > 1 && std::strcmp(argv[1], "signal") == 0) {
        init_emergency();
        std::raise(SIGSEGV);
    }
    RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 0, nullptr);
    return 0;
}
