// Parsing of msqlite's server arguments.
#include "config.h"

#include "sql_agent.h"

#include <cstdlib>

namespace msqlite {

namespace {

bool number(const std::string &v, long lo, long hi, long &out) {
    // Nine characters at most keep the value below 2147483647, so strtol cannot overflow even
    // where long has 32 bits. An empty text is refused here because strtol would turn it into 0
    // without complaint.
    if (v.empty() || v.size() > 9) return false;
    char *end = nullptr;
    out = std::strtol(v.c_str(), &end, 10);
    // The end test refuses trailing characters: "12x" stops at the x. On failure out may already
    // be overwritten, so callers use it after a true result and not otherwise.
    return *end == '\0' && out >= lo && out <= hi;
}

// Any other word returns false and leaves out untouched, so a setting keeps its earlier value.
bool yes_no(const std::string &v, bool &out) {
    if (v == "yes" || v == "1" || v == "on")
        out = true;
    else if (v == "no" || v == "0" || v == "off")
        out = false;
    else
        return false;
    return true;
}

}  // namespace

std::string expand_qve(const std::string &text) {
    const char *root = std::getenv("QVE");
    std::string r = root ? root : "", out = text;
    // The search resumes behind the inserted root, so a root that itself contains "${QVE}" is not
    // expanded again and the loop ends.
    for (size_t at = 0; (at = out.find("${QVE}", at)) != std::string::npos; at += r.size()) out.replace(at, 6, r);
    return out;
}

std::string default_db() {
    const char *root = std::getenv("QVE");
    return root && *root ? expand_qve("${QVE}/data/msqlite.db") : std::string();
}

bool Config::set(const std::string &argument, std::string &error) {
    size_t eq = argument.find('=');
    // Without '=' the whole argument is the key and the value is empty, so a bare "qp" is refused
    // as a bad value.
    std::string key = argument.substr(0, eq), value = eq == std::string::npos ? "" : argument.substr(eq + 1);
    long n = 0;
    bool ok = true;
    if (key == "db") {
        const char *root = std::getenv("QVE");
        // Tested before the expansion, which would turn "${QVE}/data/x.db" into "/data/x.db" when
        // the root is unset.
        if (value.find("${QVE}") != std::string::npos && (!root || !*root)) {
            error = "db names ${QVE} but QVE is not set";
            return false;
        }
        db = expand_qve(value);
        ok = !db.empty();
    } else if (key == "sessions") {
        // The comma expression stores the number once the range test has passed; 255 is the limit
        // that later has to fit the narrower types.
        ok = number(value, 1, 255, n) && (sessions = uint32_t(n), true);
    } else if (key == "idle") {
        ok = number(value, 1, 255, n) && (idle = uint8_t(n), true);
    } else if (key == "compmap") {
        ok = yes_no(value, compmap);
    } else if (key == "lockwait") {
        ok = number(value, 0, 600000, n) && (lockwait_ms = int(n), true);
    } else if (key == "readwait") {
        ok = number(value, 1, 600000, n) && (readwait_ms = int(n), true);
    } else if (key == "mode") {
        ok = number(value, 1, 2, n) && (uxs_mode = int(n), true);
    } else if (key == "fail") {  // fail=CODE:ERROR
        size_t colon = value.find(':');
        long code = 0, err = 0;
        // "12:402" gives code 12 and error 402. The error starts at 1 because Driver::injected()
        // returns 0 for no fault.
        ok = colon != std::string::npos && number(value.substr(0, colon), 0, 255, code) &&
             number(value.substr(colon + 1), 1, 999, err);
        // A repeated code replaces its entry, while different codes add up.
        if (ok) fail[uint8_t(code)] = uint32_t(err);
    } else if (key == "nodd") {  // nodd=CODE:TIMES
        size_t colon = value.find(':');
        long code = 0, times = 0;
        ok = colon != std::string::npos && number(value.substr(0, colon), 0, 255, code) &&
             number(value.substr(colon + 1), 1, 100000, times);
        // Driver::pretends_missing() counts this number down to 0.
        if (ok) nodd[uint8_t(code)] = int(times);
    } else if (key == "sqllie") {
        ok = SqlAgent::known_lie(value) && (sql_lie = value, true);
    } else if (key == "sqllog") {
        ok = !value.empty() && (statement_log = expand_qve(value), true);
    } else if (key == "push") {
        ok = value == "none" || value == "all";
        push_none = value == "none";
    } else if (key == "qp") {
        ok = yes_no(value, qp);
    } else if (key == "derived") {
        ok = yes_no(value, derived_tables);
    } else if (key == "crossjoin") {
        ok = yes_no(value, cross_join);
    } else if (key == "fulljoin") {
        ok = yes_no(value, full_outer_join);
    } else if (key == "subqagg") {
        ok = yes_no(value, subqueries_in_aggregates);
    } else if (key == "isnullcols") {
        ok = yes_no(value, isnull_columns_only);
    } else if (key == "rawpad") {
        ok = yes_no(value, raw_zero_padding);
    } else if (key == "exit") {
        ok = number(value, 0, 255, n) && (exit_in = int(n), true);
    } else {
        error = "unknown setting '" + key + "'";
        return false;
    }
    if (!ok) error = "bad value for '" + key + "': '" + value + "'";
    return ok;
}

bool Config::parse(const std::string &driverArgs, std::string &error) {
    size_t start = 0;
    // The loop also runs when start equals the size, which yields an empty argument after a
    // trailing separator; end + 1 then passes the size and ends it.
    while (start <= driverArgs.size()) {
        size_t end = driverArgs.find_first_of(std::string("\x01,", 2), start);
        if (end == std::string::npos) end = driverArgs.size();
        std::string arg = driverArgs.substr(start, end - start);
        while (!arg.empty() && arg.front() == ' ') arg.erase(0, 1);
        while (!arg.empty() && arg.back() == ' ') arg.pop_back();
        // Settings ahead of a bad one stay applied, which is why exe_system() parses into a copy.
        if (!arg.empty() && !set(arg, error)) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace msqlite
