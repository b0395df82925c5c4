// The program's entry: the unexpected-exit mark, the at-exit handler that sends the
// last fatal message, and the one application object.
#include <unistd.h>

#include <cstdlib>

#include "Application.h"
#include "pending_deps.h"

int _exitIsUnexpected = 0;

namespace {

pid_t sServerPid = 0;
bool sFatalMessageSent = false;

}  // namespace

// Sends the fatal message of this process unless one was sent already; false when the
// message could not or must not be sent.
bool sendFatalMessageOnce(const char *text) {
    if (sFatalMessageSent || _theApp == nullptr || ::getpid() != sServerPid) return false;
    // Sending needs the converter; when loading it failed there is nothing to send with.
    if (UxsConvertGetStatus() == 1) return false;
    sFatalMessageSent = true;
    try {
        _theApp->SendLastFatalErrorMessage(text);
    } catch (...) {
        return false;  // the client is gone or the text did not convert: nothing more to do
    }
    return true;
}

extern "C" void _zamo_server_death(void) {
    sendFatalMessageOnce("Connection failure; lost connection with database driver");
}

extern "C" void _at_exit_handler(void) {
    if (_exitIsUnexpected) sendFatalMessageOnce("Unexpected exit of database client (check log messages)");
}

extern "C" int is_shdbdbapi(void) { return 0; }

int main(int argc, char **argv) {
    _exitIsUnexpected = 1;
    sServerPid = ::getpid();
    std::atexit(_at_exit_handler);
    ::setenv("USR_DBC_RES", "lib/defaults/db_resource.zamo", 1);
    _theApp = new Application(argc > 0 ? argv[0] : "zamo");
    int status = _theApp->Run(argc, argv);
    delete _theApp;
    _theApp = nullptr;
    _exitIsUnexpected = 0;
    return status;
}
