// libmsqlib.so: the msqlite driver as an in-process driver library. The host writes each
// request into its chunk stream and calls driver_main_loop, which answers it with msqlite's
// own driver; table leaves read through the library's fetch in their driver session.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

#include "driver.h"
#include "inproc_channel.h"
#include "msqlib_fetch.h"
#include "native_factory.h"
#include "native_fetch.h"
#include "qp_fetch.h"
#include "al_1/shm.h"
#include "nw_1/driver_library.h"
#include "server_property.h"
#include "sql/Common/SQLDatabase.h"
#include "sql/Logger/SQLLogger.h"
#include "vers/version.h"

namespace {

struct Library {
    msqlib::InprocChannel channel;
    std::unique_ptr<msqlite::Driver> driver;
    bool reported = false;  // the addresses are in the statement log

    msqlite::Driver &current() {
        // A driver the client let go of starts afresh for the next connection.
        if (!driver || driver->detached()) {
            driver.reset();
            driver = std::make_unique<msqlite::Driver>(channel, channel, true);
            reported = false;
        }
        return *driver;
    }
    // What the library binds to: written once the settings have named the log.
    void report() {
        if (reported || !driver) return;
        reported = true;
        char line[256];
        std::snprintf(line, sizeof line, "msqlib: isComboDriver %p = %d", reinterpret_cast<void *>(&isComboDriver),
                      isComboDriver());
        driver->log_statement(line);
        std::snprintf(line, sizeof line, "msqlib: SQLLogger %p", static_cast<void *>(SQLLogger::Instance()));
        driver->log_statement(line);
        std::snprintf(line, sizeof line, "msqlib: SQLDatabase %p", static_cast<void *>(&SQLDatabase::Instance()));
        driver->log_statement(line);
        // The library's shared-memory calls go to the program's functions.
        std::snprintf(line, sizeof line, "msqlib: shm_linked() = %d", shm_linked());
        driver->log_statement(line);
        std::snprintf(line, sizeof line, "msqlib: ShmGetNode() = %p", ShmGetNode());
        driver->log_statement(line);
    }
};

Library &library() {
    static Library *instance = new Library;  // lives as long as the process: never unloaded
    return *instance;
}

}  // namespace

extern "C" {

void driver_init(int, int, int, int) { library().current(); }

int driver_main_loop(ipc_connect *connection, int, int) {
    Library &lib = library();
    msqlite::Driver &driver = lib.current();
    lib.channel.use(connection);
    return driver.serve_one() == msqlite::Driver::Served::ANSWERED ? 0 : -1;
}

void setSQLLogger(SQLLogger *logger) {
    if (logger) SQLLogger::SetInstance(logger);
}

SQLRSFetch *newSQLRSFetch(const char *table, int company, const SQLIndexHints *hints, int, int *error) {
    Library &lib = library();
    msqlite::Driver &driver = lib.current();
    lib.report();
    SQLRSFetch *fetch = msqlib::MsqlibFetch::Create(driver, table, company, hints, error);
    // A table whose columns all have a native form takes pushed work as native SQL, or with
    // qp=yes as the structures of the query processor; push=none keeps every table read
    // plain, the engine doing the rest.
    if (fetch && !driver.settings().push_none)
        if (SQLRSFetch *pushing = driver.settings().qp ? msqlib::CreateQPFetch(driver, table, company, hints)
                                                       : msqlib::SQLRSNatFetch::Create(driver, table, company, hints)) {
            delete fetch;
            fetch = pushing;
        }
    driver.log_statement(std::string("msqlib: fetch ") + table + " company " + std::to_string(company) +
                         (fetch ? "" : ": error " + std::to_string(*error)));
    return fetch;
}

SQLRSNatStatementFactory *getSQLRSNatStatementFactory(void) { return &msqlib::NativeFactory::Instance(); }

// The query processor (qp=yes) evaluates what it renders; otherwise no classic operator is
// evaluated inside the library.
int dbs_supports_operator(int op, _qp_operand *left, _qp_operand *right) {
    return library().current().settings().qp ? msqlib::QPSupportsOperator(op, left, right) : 1;
}

void dbs_get_single_row_table_name(char *buffer) {
    std::string name = library().current().single_row_view();
    std::snprintf(buffer, DRIVER_SINGLE_ROW_TABLE_NAME_SIZE, "%s", name.c_str());
}

// SQLite's capabilities, less what the settings switch off.
const void *dbs_get_server_property(void) {
    static msqlib::ServerProperty property;
    property = msqlib::kServerProperty;
    const msqlite::Config &settings = library().current().settings();
    property.lacksDerivedTables = !settings.derived_tables;
    property.lacksCrossJoin = !settings.cross_join;
    property.lacksFullOuterJoin = !settings.full_outer_join;
    property.subqueriesInAggregates = settings.subqueries_in_aggregates;
    property.columnRefsOnlyInIsNull = settings.isnull_columns_only;
    property.zeroPaddingRawsForUnion = settings.raw_zero_padding;
    return &property;
}

// The library's build identification, compared with the host's when it is loaded.
const char *get_libmsqlib_version(int selector) { return get_version(selector); }

}  // extern "C"

// The entries have the forms the host binds them with.
static_assert(std::is_same_v<decltype(&driver_init), DriverInitFn>);
static_assert(std::is_same_v<decltype(&driver_main_loop), DriverMainLoopFn>);
static_assert(std::is_same_v<decltype(&setSQLLogger), DriverSetSQLLoggerFn>);
static_assert(std::is_same_v<decltype(&newSQLRSFetch), DriverNewSQLRSFetchFn>);
static_assert(std::is_same_v<decltype(&getSQLRSNatStatementFactory), DriverNatStatementFactoryFn>);
static_assert(std::is_same_v<decltype(&dbs_supports_operator), DriverSupportsOperatorFn>);
static_assert(std::is_same_v<decltype(&dbs_get_single_row_table_name), DriverSingleRowTableNameFn>);
static_assert(std::is_same_v<decltype(&dbs_get_server_property), DriverServerPropertyFn>);
static_assert(std::is_same_v<decltype(&get_libmsqlib_version), DriverVersionFn>);
