// The settings of one msqlite process, from its server arguments in the table definitions
// (EXE_SYSTEM code 6: "db=${QVE}/data/sample.db,sessions=8", arguments split by 0x01 or ',').
#pragma once
#include <cstdint>
#include <map>
#include <string>

namespace msqlite {

struct Config {
    std::string db;          // the SQLite file; ${QVE} expanded
    uint32_t sessions = 8;   // most sessions at once (1-255)
    uint8_t idle = 10;       // session idle limit reported to the client
    bool compmap = false;    // ask the client for the company map (answer 519 to ATT_SERVER)
    int lockwait_ms = 0;     // how long a lock conflict is waited out before the lock error
    int readwait_ms = 5000;  // how long the rest of a started request may take to arrive
    int uxs_mode = 0;        // 1 or 2; 0: the installation's mode file decides
    // Test settings: answer request code -> error number; end the process inside request code.
    std::map<uint8_t, uint32_t> fail;
    int exit_in = -1;
    // Test setting: answer 513 for request code the first N times it names a table.
    std::map<uint8_t, int> nodd;
    // Test setting: the one fault the SQL agent builds into one answer (sql_agent.h).
    std::string sql_lie;
    // The file that receives every statement text the driver runs (empty: none); ${QVE} expanded.
    std::string statement_log;
    // In-process library: push=none refuses every push of the optimiser (the engine-alone
    // reference); the capability switches change what the library reports of its database.
    bool push_none = false;
    // qp=yes: the library's fetches take pushed work as query-processor structures of the
    // engine's bridge instead of native statements.
    bool qp = false;
    bool derived_tables = true, cross_join = true, full_outer_join = true, subqueries_in_aggregates = true;
    bool isnull_columns_only = false, raw_zero_padding = false;

    // Applies one "key=value" argument; false (with `error` set) for an unknown key or a bad value.
    bool set(const std::string &argument, std::string &error);
    // Applies every argument of a driver-arguments text; false at the first bad one.
    bool parse(const std::string &driverArgs, std::string &error);
};

// Replaces every "${QVE}" by the installation root (environment QVE; empty when unset).
std::string expand_qve(const std::string &text);

// The default SQLite file: ${QVE}/data/msqlite.db; empty when QVE is not set.
std::string default_db();

}  // namespace msqlite
