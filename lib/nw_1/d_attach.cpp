// d_attach: loads an in-process driver library once per process, binds and checks its
// entries, hands it the program's shared-memory and chunk-stream functions, and opens
// connections over the chunk stream.
#include <cerrno>
#include <cstring>
#include <string>

#include "al_1/log.h"
#include "al_1/process_identity.h"
#ifdef _WIN32
#include "al_1/al_shm.h"
#endif
#include "al_1/shared_library.h"
#include "nw_1/driver_library.h"
#include "vers/version.h"

namespace {

// The selectors whose texts must agree: release set, port number, release-build line.
constexpr int kVersionSelectors[] = {VERS_RELEASE_SET, VERS_PORT_NUMBER, VERS_BUILD_LINE};

// Together with g_name this tells the state of loading: null means nothing is open, a handle with
// an empty name means a load that stopped half way, and both set mean a library ready for
// connections.
void *g_handle = nullptr;  // kept for the life of the process once loaded
std::string g_name;        // the server loaded for; empty while a load is under way
bool g_bound = false;      // every entry bound and the library initialised
// Filled only after every name was found, but before the release check; d_attach_entries therefore
// goes by g_bound.
DriverLibraryEntries g_entries{};

// Filled by position, so the order must match the ShmComboHooks structure the library reads. The
// Windows table has one more function at its front.
const ShmComboHooks kShmFunctions = {
#ifdef _WIN32
    shm_area_info,
#endif
    shm_brk,        alloc_m_seg, print_m_seg, clean_shm, unlink_shm,          shm_linked, link_shm,
    link_shm_nolog, lock_shm,    unlock_shm,  reset_shm, SetShmBrkErrHandler, ShmGetNode, update_shm_link,
};

// Looks up all the names before storing any, so a library that lacks one leaves g_entries as it
// was.
bool bind_entries(void *handle, const char *library) {
    void *found[DRIVER_LIBRARY_ENTRY_COUNT];
    for (int i = 0; i < DRIVER_LIBRARY_ENTRY_COUNT; ++i) {
        found[i] = sli_fun_sym(handle, driver_library_entry_names[i]);
        if (!found[i]) {
            LOG_MESG("ipc", LOG_DEST_FILE, "Error %d: cannot find function symbol '%s' in '%s'", errno,
                     driver_library_entry_names[i], library);
            return false;
        }
    }
    DriverLibraryEntries &e = g_entries;
    // The index ties each member to its place in driver_library_entry_names. The casts accept any
    // address, so a changed order would compile and call the wrong function.
    e.driver_init = reinterpret_cast<DriverInitFn>(found[0]);
    e.driver_main_loop = reinterpret_cast<DriverMainLoopFn>(found[1]);
    e.setSQLLogger = reinterpret_cast<DriverSetSQLLoggerFn>(found[2]);
    e.newSQLRSFetch = reinterpret_cast<DriverNewSQLRSFetchFn>(found[3]);
    e.getSQLRSNatStatementFactory = reinterpret_cast<DriverNatStatementFactoryFn>(found[4]);
    e.dbs_supports_operator = reinterpret_cast<DriverSupportsOperatorFn>(found[5]);
    e.dbs_get_single_row_table_name = reinterpret_cast<DriverSingleRowTableNameFn>(found[6]);
    e.dbs_get_server_property = reinterpret_cast<DriverServerPropertyFn>(found[7]);
    e.AlShmSetCombo = reinterpret_cast<DriverShmSetComboFn>(found[8]);
    e.IpcDirSetCombo = reinterpret_cast<DriverDirSetComboFn>(found[9]);
    return true;
}

// Building a std::string from a null pointer is undefined, and so is printing one with %s.
const char *text_or_empty(const char *text) { return text ? text : ""; }

bool same_release(void *handle, const char *library) {
    auto version = reinterpret_cast<DriverVersionFn>(sli_get_version_fun_sym(handle, library));
    if (!version) {
        LOG_MESG("ipc", LOG_DEST_FILE, "Error %d: cannot find required function symbol in '%s'", errno, library);
        return false;
    }
    std::string theirs[3], ours[3];
    bool same = true;
    for (int i = 0; i < 3; ++i) {
        // get_version's texts live in a buffer that the next call overwrites.
        theirs[i] = text_or_empty(version(kVersionSelectors[i]));
        ours[i] = text_or_empty(get_version(kVersionSelectors[i]));
        // The loop goes on after a mismatch so that the message below can show all three texts of
        // both sides.
        same = same && theirs[i] == ours[i];
    }
    if (!same)
        LOG_MESG("ipc", LOG_DEST_FILE,
                 "Combo-driver '%s' has wrong version (%s:%s:%s), compared to expected version (%s:%s:%s) of '%s'.\n",
                 library, theirs[0].c_str(), theirs[1].c_str(), theirs[2].c_str(), ours[0].c_str(), ours[1].c_str(),
                 ours[2].c_str(), text_or_empty(log_get_progname()));
    return same;
}

int load(const ipc_server_info *entry) {
    // Cleared before anything can fail: whichever step returns -1, the next d_attach finds no name
    // and tries again instead of connecting to a half-loaded library.
    g_name.clear();
    g_bound = false;
    if (g_handle) sli_close(g_handle);  // a half-way load of which nothing was called
    g_handle = sli_open(entry->program, nullptr);
    if (!g_handle) {
        LOG_MESG("ipc", LOG_DEST_FILE, "Error %d: cannot open shared library '%s'", errno, entry->program);
        return -1;
    }
    if (!bind_entries(g_handle, entry->program) || !same_release(g_handle, entry->program)) return -1;
    // Runs only after the release check, so no entries of a library from another release reach the
    // hooks.
    if (driver_library_hooks) driver_library_hooks(&g_entries);
    // The library's shared-memory and chunk-stream calls go through the functions set here and on
    // the next line, so both must be in place before driver_init runs.
    g_entries.AlShmSetCombo(&kShmFunctions);
    g_entries.IpcDirSetCombo(do_dir_fd_read, do_dir_fd_write, do_dir_fd_close, do_dir_fd_clean);
    g_entries.driver_init(0, 0, 0, 0);
    g_bound = true;
    // Set last, as the name is what lets d_attach reuse the library. It is the server's name, not
    // the program's path.
    g_name = entry->name;
    return 0;
}

// Opens one more connection on the loaded library; no process is started. The streams are filled
// only on success.
int connect(const ipc_server_info *entry, IpcStreams *streams) {
    ipc_connect *c = creat_ipc_connect(entry->flags, g_handle, dir_fd_read, dir_fd_write, dir_fd_close);
    if (!c) return -1;
    // The driver's side of the exchange: the client calls it after each flushed request, and it
    // writes the whole answer before it returns.
    c->main_loop = g_entries.driver_main_loop;
    ComboStarted = 1;
    streams->input = c->input;
    streams->output = c->output;
    return 0;
}

}  // namespace

extern "C" {

// bind_entries finds the members by position in this list: the name at index 8, for example,
// becomes AlShmSetCombo. A new entry needs its place here, in the count and in bind_entries.
const char *const driver_library_entry_names[DRIVER_LIBRARY_ENTRY_COUNT] = {
    "driver_init",
    "driver_main_loop",
    "setSQLLogger",
    "newSQLRSFetch",
    "getSQLRSNatStatementFactory",
    "dbs_supports_operator",
    "dbs_get_single_row_table_name",
    "dbs_get_server_property",
    "AlShmSetCombo",
    "IpcDirSetCombo",
};

// Read only during a load, so it has to be set before the first d_attach; a library already loaded
// is not reported again.
DriverLibraryHooksFn driver_library_hooks = nullptr;

// One library serves the process: the first server loaded successfully fixes the name, and another
// name is refused even if its entry has the same program. The unnamed parameters, mode and extra
// arguments, have no use without a child process.
int d_attach(const ipc_server_info *entry, IpcStreams *streams, int, int, const char *const *) {
    if (!entry || !streams) return -1;
    if (g_handle && !g_name.empty()) {
        if (g_name == entry->name) return connect(entry, streams);
        LOG_MESG("ipc", LOG_DEST_FILE,
                 "A new instance of the combo-driver (%s) did not match with the previously used one (%s). The driver "
                 "cannot be used.",
                 entry->name, g_name.c_str());
        return -1;
    }
    // A handle without a name is left by an earlier load that failed after opening the library;
    // load closes it before opening again.
    if (g_handle)
        LOG_MESG("ipc", LOG_DEST_FILE | LOG_INFORMATION,
                 "A previous try of starting the combo-driver (%s) most probably failed (other log message(s) may "
                 "point to a cause) and a new try will be performed.\n",
                 entry->name);
    if (load(entry) != 0) return -1;
    return connect(entry, streams);
}

// Null as well during a load and after a failed one, so callers never get partly bound entries.
const DriverLibraryEntries *d_attach_entries(void) { return g_bound ? &g_entries : nullptr; }

// The library stays open, so function addresses handed out earlier remain valid. The next d_attach
// loads as if for the first time, and a pointer from d_attach_entries now shows null members.
void d_attach_forget(void) {
    g_handle = nullptr;
    g_name.clear();
    g_bound = false;
    g_entries = {};
}

}  // extern "C"
