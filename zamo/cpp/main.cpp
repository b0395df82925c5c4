// The program's entry: the unexpected-exit mark, the at-exit handler, the network fetch as
// the creator of table leaves, the in-process channel as taker of result sets, and the one
// application object, whose command loop gives the exit status.
#include <cstdlib>

#include "Application.h"
#include "FatalExit.h"
#include "nw_1/ipc_dir.h"
#include "qp/rds.h"
#include "sql/RowSource/SQLRSNetFetch.h"

int main(int argc, char **argv) {
    _exitIsUnexpected = 1;
    markServerProcess();
    std::atexit(_at_exit_handler);
    ::setenv("USR_DBC_RES", "lib/defaults/db_resource.zamo", 1);
    // The tables of statements are read through their drivers' SQL agents.
    SQLRSNetFetch::InstallCreator();
    // A result set bound for an in-process driver library is read by it in place, not copied.
    rds_set_direct_transfer_hook(ipc_dir_register_rds);
    _theApp = new Application(argc > 0 ? argv[0] : "zamo");
    int status = _theApp->Run(argc, argv);
    delete _theApp;
    _theApp = nullptr;
    _exitIsUnexpected = 0;
    return status;
}
