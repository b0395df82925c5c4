// Lookups of the table definitions: the installation's file, the servers of a table and
// company with the audit copy, the read driver, the fixed driver and the audit hosts.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "al_1/debug_level.h"
#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "al_1/qve_files.h"
#include "al_1/qve_roots.h"
#include "al_1/user_info.h"
#include "dbc/auditcols.h"
#include "dbc/dbc_file.h"
#include "dbc/tabledef_state.h"

namespace {

// Answers which servers hold a table and company, which of them to read from, and whether one
// driver serves the table for all companies. The definitions file is read whole but parsed line by
// line as searches need it, and parsed entries stay in memory. client_get_tabledef takes the first
// matching entry, replaces hosts in it by their own definitions and adds or removes audit copies;
// read_driver_for_table and get_audit_hosts choose from its result. table_fixed_driver and
// table_in_driver walk the entries themselves, without a company.
enum class CompanyMatch { none, match, every };

// A pattern is a comma list of "*", whole 8-character table names or 5-character prefixes. For
// table abcde123 the items "abcde" and "abcde123" match; an item of another length, "*" aside,
// matches nothing.
bool tableMatches(const std::string &pattern, const char *table) {
    size_t start = 0;
    for (;;) {
        size_t end = pattern.find(',', start);
        std::string item = pattern.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (item == "*") return true;
        if (item.size() == 8 && item == table) return true;
        if (item.size() == 5 && std::strncmp(table, item.c_str(), 5) == 0) return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

// With company -1 the question is whether the entry covers all companies, and the first item
// decides: "*" gives every, another one match. For a real number the items are compared by value,
// so "010" matches company 10. An empty pattern matches too, but does not count as every.
CompanyMatch companyMatches(const std::string &pattern, int compnr) {
    if (pattern.empty()) return CompanyMatch::match;
    size_t start = 0;
    for (;;) {
        size_t end = pattern.find(',', start);
        std::string item = pattern.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (item == "*") return compnr == -1 ? CompanyMatch::every : CompanyMatch::match;
        if (compnr == -1 || (!item.empty() && std::atoi(item.c_str()) == compnr)) return CompanyMatch::match;
        if (end == std::string::npos) return CompanyMatch::none;
        start = end + 1;
    }
}

bool userListed(const std::string &list) {
    size_t start = 0;
    for (;;) {
        size_t end = list.find(',', start);
        if (list.substr(start, end == std::string::npos ? std::string::npos : end - start) == user_info.user_name)
            return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

// The whole text of an opened table-definitions file; null after logging when it cannot be read.
tabledef_file *readFile(Stream *stream, const std::string &name, const std::string &defaultHost) {
    auto *file = new tabledef_file;
    file->default_host = defaultHost;
    WholeFileResult read = dbc_read_whole(stream, file->text, nullptr);
    // Closes the stream in success and failure alike, so callers must not close it.
    sclose(stream);
    if (read != WholeFileResult::ok) {
        log_mesg(__FILE__, __LINE__, "tabledef", 0, "%s open error %d", name.c_str(), errno);
        delete file;
        return nullptr;
    }
    // Makes sure the last line ends in a newline, so parseNext can rely on find returning a
    // position.
    file->text += '\n';
    return file;
}

tabledef_file *readOwnFile() {
    TabledefState &s = tabledef_state();
    if (s.own != nullptr || s.ownTried) return s.own;
    // Set while the file is being opened and read, so a lookup started from within that work gets
    // null instead of starting a second read. A failure clears it again.
    s.ownTried = true;
    errno = 0;
    std::string name = std::string("lib/tabledef") + get_release();
    Stream *stream = open_qve_file("%s", name.c_str());
    if (stream == nullptr) {
        log_mesg(__FILE__, __LINE__, "tabledef", 0, "%s open error %d", name.c_str(), errno);
        s.ownTried = false;  // tried again at the next lookup
        return nullptr;
    }
    std::string expanded = get_last_exploded_fname_ptr();
    // The host in front of the expanded name becomes the default host: when the file was opened as
    // "h1!/path", a plain "oracle" in it means oracle on h1.
    size_t bang = expanded.find('!');
    s.own = readFile(stream, name, bang != std::string::npos ? expanded.substr(0, bang) : std::string());
    if (s.own == nullptr) s.ownTried = false;
    return s.own;
}

// The table definitions of another host, always a file of that host; read once.
tabledef_file *readNestedFile(serv_spec *host) {
    // Kept in the shared definition, so tables naming the same host use one parsed file. A failed
    // read stores nothing and is tried again on the next call.
    if (host->nested != nullptr) return host->nested;
    errno = 0;
    std::string name = std::string(host->name) + "!${QVE}/lib/tabledef" + get_release();
    Stream *stream = sopen(name.c_str(), "rt");
    if (stream == nullptr) {
        log_mesg(__FILE__, __LINE__, "tabledef", 0, "%s open error %d", name.c_str(), errno);
        return nullptr;
    }
    host->nested = readFile(stream, name, host->name);
    return host->nested;
}

// Parses on to the next entry; false at the end of what can be parsed.
bool parseNext(tabledef_file *file) {
    while (!file->ended && file->position < file->text.size()) {
        size_t end = file->text.find('\n', file->position);
        std::string line = file->text.substr(file->position, end - file->position);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') {
            file->position = end + 1;
            continue;
        }
        // A leading {user,user} limits the line to those users; for others, or without the closing
        // brace, the line is skipped as if absent.
        if (line[0] == '{') {
            size_t close = line.find('}');
            if (close == std::string::npos || !userListed(line.substr(1, close - 1))) {
                file->position = end + 1;
                continue;
            }
            line.erase(0, close + 1);
        }
        size_t first = line.find(':');
        size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        // A line without two colons ends the parsing for good: nothing from that line on is read,
        // while entries already stored remain usable.
        if (second == std::string::npos) {
            file->ended = true;
            return false;
        }
        // For "abcde:100,200:oracle&db2" the tables are "abcde" and the companies "100,200"; the
        // rest, with a possible third colon for the audit field, goes to parse_servers.
        tabledef_entry entry{line.substr(0, first), line.substr(first + 1, second - first - 1), nullptr};
        entry.servers = parse_servers(line.c_str() + second + 1, file->default_host);
        // Stored even when no server came out of the text: the entry still matches and ends a
        // search, with no servers to offer.
        file->entries.push_back(entry);
        file->position = end + 1;
        return true;
    }
    return false;
}

// The first entry for the table and company, parsing on as far as needed.
const tabledef_entry *findEntry(tabledef_file *file, const char *table, int compnr) {
    size_t i = 0;
    for (;; ++i) {
        // More text is parsed once the stored entries are used up. As the first match wins, a line
        // with "*" for both tables and companies hides the lines after it.
        if (i == file->entries.size() && !parseNext(file)) return nullptr;
        const tabledef_entry &entry = file->entries[i];
        if (tableMatches(entry.tables, table) && companyMatches(entry.companies, compnr) != CompanyMatch::none)
            return &file->entries[i];
    }
}

bool readAuditHosts() {
    TabledefState &s = tabledef_state();
    if (s.auditHostsRead) return true;
    Stream *stream = open_qve_file("lib/audit_hosts");
    // A missing file is a valid state, with no hosts listed, and is remembered. A file with errors
    // returns false without setting the mark, so the next call reads it again.
    if (stream == nullptr) {
        s.auditHostsRead = true;
        return true;
    }
    std::string text;
    WholeFileResult read = dbc_read_whole(stream, text, nullptr);
    sclose(stream);
    if (read != WholeFileResult::ok) return false;
    // Collected locally and stored once the whole file has been accepted, so an error halfway
    // leaves the shared state untouched.
    std::map<int, std::string> hosts;
    std::string defaultHost;
    const char *caller = "Reading audit_hosts file";
    size_t start = 0;
    text += '\n';
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line[0] == '#') continue;
        size_t colon = line.find(':');
        if (colon == std::string::npos) {
            log_mesg(__FILE__, __LINE__, caller, 0, "Colon missing; format must be <compnrs>:<hostname>");
            return false;
        }
        std::string host = line.substr(colon + 1), list = line.substr(0, colon);
        size_t at = 0;
        for (;;) {
            size_t comma = list.find(',', at);
            std::string item = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
            if (item == "*") {
                defaultHost = host;
            } else {
                char *stop = nullptr;
                long number = std::strtol(item.c_str(), &stop, 10);
                // The item must be a number from 0 to 999 with nothing behind it: "12" and "007"
                // pass, while "12x", "1000" and an empty item do not.
                if (item.empty() || *stop != '\0' || number < 0 || number > 999) {
                    log_mesg(__FILE__, __LINE__, caller, 0, "Invalid compnr %s; format must be <compnrs>:<hostname>",
                             item.c_str());
                    return false;
                }
                auto found = hosts.find(static_cast<int>(number));
                // Naming a company twice is fine with the same host: after "1,2:h1" the line
                // "2:h1" passes and "2:h2" fails.
                if (found != hosts.end() && found->second != host) {
                    log_mesg(__FILE__, __LINE__, caller, 0, "Conflicting hostnames for compnr %03d (%s and %s)",
                             static_cast<int>(number), found->second.c_str(), host.c_str());
                    return false;
                }
                hosts[static_cast<int>(number)] = host;
            }
            if (comma == std::string::npos) break;
            at = comma + 1;
        }
    }
    s.auditHosts = hosts;
    s.auditDefaultHost = defaultHost;
    s.auditHostsRead = true;
    return true;
}

// The audit copy, built once from the company of the first lookup that needs it.
server_spec *auditCopy(int compnr, const std::string &fileHost) {
    TabledefState &s = tabledef_state();
    if (s.auditCopy != nullptr) return s.auditCopy;
    if (!readAuditHosts()) return nullptr;
    auto found = s.auditHosts.find(compnr);
    // The company's own line comes first, then the "*" line, then the host of the definitions
    // file. With "100:h1" and "*:h2", company 100 gives h1 and company 200 gives h2.
    std::string host = found != s.auditHosts.end()   ? found->second
                       : !s.auditDefaultHost.empty() ? s.auditDefaultHost
                                                     : fileHost;
    const char *name = std::getenv("KFX_AUDIT_SERVER");
    serv_spec *driverArgs = define_driver(name != nullptr && *name != '\0' ? name : "audit", "", host, false);
    if (driverArgs != nullptr) s.auditCopy = new_server_spec(driverArgs);
    return s.auditCopy;
}

bool isAudit(const server_spec *copy) { return (copy->driverArgs->flags & SERV_TYPE_MASK) == SERV_TYPE_AUDIT; }

int failLookup(const char *table, int compnr) {
    log_mesg(__FILE__, __LINE__, "tabledef", 0, "could not read tabledef for t%s%03d", table, compnr);
    kfx_errno = 505;
    return -1;
}

}  // namespace

extern "C" int client_get_tabledef(const char *table, int compnr, table_servers *out) {
    TabledefState &s = tabledef_state();
    out->count = 0;
    // Servers from specify_server replace the file altogether; fileHost then stays empty.
    server_spec *servers = s.fixed;
    std::string fileHost;
    if (servers == nullptr) {
        tabledef_file *file = readOwnFile();
        if (file == nullptr) return failLookup(table, compnr);
        fileHost = file->default_host;
        const tabledef_entry *entry = findEntry(file, table, compnr);
        servers = entry != nullptr ? entry->servers : nullptr;
    }
    auto add = [&](server_spec *copy) {
        if (out->count == TABLE_SERVERS_MAX) {
            log_mesg(__FILE__, __LINE__, "tabledef", 0, "More than %d servers defined for table %s compnr %d",
                     TABLE_SERVERS_MAX, table, compnr);
            return false;
        }
        out->servers[out->count++] = copy;
        return true;
    };
    for (server_spec *copy = servers; copy != nullptr; copy = copy->next_copy) {
        // decides walks the alternatives of this copy until one is a driver or a host whose file
        // can be read. With "h1|oracle" and h1 unreadable, h1 is marked unavailable and oracle
        // decides.
        server_spec *decides = copy;
        tabledef_file *nested = nullptr;
        // A host's table definitions stand in for the copy; one that cannot be read leaves
        // the decision to the next alternative.
        while (decides != nullptr && (decides->driverArgs->flags & SERV_TYPE_MASK) == SERV_TYPE_HOST) {
            nested = readNestedFile(decides->driverArgs);
            if (nested != nullptr) break;
            decides->driverArgs->flags |= SERV_UNAVAILABLE;
            decides = decides->alternative;
        }
        if (decides == nullptr) return failLookup(table, compnr);
        // The whole copy goes in, an unavailable head included, so its chain of alternatives stays
        // complete.
        if (nested == nullptr) {
            if (!add(copy)) return failLookup(table, compnr);
            continue;
        }
        // A host's file without an entry for the table adds nothing; if no other copy adds a
        // server, the count check at the end reports it.
        const tabledef_entry *entry = findEntry(nested, table, compnr);
        for (server_spec *c = entry != nullptr ? entry->servers : nullptr; c != nullptr; c = c->next_copy) {
            // Definitions nest one level: a further host in them is not followed.
            if ((c->driverArgs->flags & SERV_TYPE_MASK) == SERV_TYPE_HOST) continue;
            if (!add(c)) return failLookup(table, compnr);
        }
    }
    // Tables with this prefix end up without audit copies: those found are squeezed out in place,
    // so oracle, audit, db2 becomes oracle, db2, and the branch that would add one is not reached.
    if (std::strncmp(table, "kqaud", 5) == 0) {
        int kept = 0;
        for (int i = 0; i < out->count; ++i)
            if (!isAudit(out->servers[i])) out->servers[kept++] = out->servers[i];
        out->count = static_cast<int16_t>(kept);
    } else if (audit_using_auditcols() && !s.audit_disabled && auditcols_some_column_is_logged(table, compnr)) {
        if (out->count == TABLE_SERVERS_MAX) {
            log_mesg(__FILE__, __LINE__, "tabledef", 0,
                     "Cannot define audit server for table %s compnr %d (max. number of copy servers (%d) exceeded)",
                     table, compnr, TABLE_SERVERS_MAX);
            return -1;
        }
        server_spec *audit = auditCopy(compnr, fileHost);
        if (audit == nullptr) {
            kfx_errno = 505;
            return -1;
        }
        out->servers[out->count++] = audit;
    }
    if (DEBUG_LEVEL & 0x20) {
        std::fprintf(stderr, "Driver(s) for %s%03d, total %d:\n", table, compnr, out->count);
        for (int i = 0; i < out->count; ++i)
            for (server_spec *a = out->servers[i]; a != nullptr; a = a->alternative)
                std::fprintf(stderr, "[%d] dr_type '%s' specs '%s' (type 0%o addr %p)\n", i + 1, a->driverArgs->name,
                             a->driverArgs->driverArgs != nullptr ? a->driverArgs->driverArgs : "",
                             a->driverArgs->flags, static_cast<void *>(a));
        dump_server_list();
    }
    // Also reached when the filter above took the sole server away.
    if (out->count == 0) {
        log_mesg(__FILE__, __LINE__, "server_spec", 0, "no server defined for '%s%03d', cannot start driver", table,
                 compnr);
        kfx_errno = 505;
        return -1;
    }
    return 0;
}

extern "C" server_spec *read_driver_for_table(const char *table, int compnr) {
    table_servers servers{};
    server_spec *chosen = nullptr;
    if (client_get_tabledef(table, compnr, &servers) == 0) {
        // The loop runs on, so among several read-marked copies the last one is chosen. Without a
        // mark the first copy that is not audit serves. Just the head of a copy is examined, not
        // its alternatives.
        for (int i = 0; i < servers.count; ++i)
            if (servers.servers[i]->driverArgs->flags & SERV_READ_DRIVER) chosen = servers.servers[i];
        for (int i = 0; chosen == nullptr && i < servers.count; ++i)
            if (!isAudit(servers.servers[i])) chosen = servers.servers[i];
    }
    // Covers both a failed lookup and a list that holds nothing but audit copies.
    if (chosen == nullptr) {
        log_mesg(__FILE__, __LINE__, "server_spec", 0, "No ReadDriver defined for '%s%03d'", table, compnr);
        kfx_errno = 505;
    }
    return chosen;
}

extern "C" serv_spec *get_dbc_read_driver(const char *table, int compnr) {
    server_spec *copy = read_driver_for_table(table, compnr);
    return copy != nullptr ? copy->driverArgs : nullptr;
}

namespace {

// Per copy the first available alternative; the first read driver wins, else the first non-audit one.
serv_spec *readAlternative(server_spec *servers) {
    serv_spec *fallback = nullptr;
    for (server_spec *copy = servers; copy != nullptr; copy = copy->next_copy) {
        server_spec *a = copy;
        while (a != nullptr && (a->driverArgs->flags & SERV_UNAVAILABLE)) a = a->alternative;
        if (a == nullptr) continue;
        if (a->driverArgs->flags & SERV_READ_DRIVER) return a->driverArgs;
        if (fallback == nullptr && (a->driverArgs->flags & SERV_TYPE_MASK) != SERV_TYPE_AUDIT) fallback = a->driverArgs;
    }
    return fallback;
}

// Compares pointers, which works because define_driver hands out one record per definition. A null
// driverArgs finds nothing and gives null.
server_spec *copyOf(server_spec *servers, serv_spec *driverArgs) {
    for (server_spec *copy = servers; copy != nullptr; copy = copy->next_copy)
        for (server_spec *a = copy; a != nullptr; a = a->alternative)
            if (a->driverArgs == driverArgs) return a;
    return nullptr;
}

}  // namespace

namespace {

// The read alternative that every entry of the file for the table agrees on, up to and
// including the first entry for every company, with its element in the first entry; false
// when the entries differ or none is for every company.
bool agreedReadDriver(tabledef_file *file, const char *table, serv_spec *&chosen, server_spec *&element) {
    bool first = true;
    for (size_t i = 0;; ++i) {
        // The file ended without an entry for all companies, so some company may have no server
        // and no common answer exists.
        if (i == file->entries.size() && !parseNext(file)) return false;
        tabledef_entry &entry = file->entries[i];
        if (!tableMatches(entry.tables, table)) continue;
        serv_spec *alternative = readAlternative(entry.servers);
        // "abcde:100:oracle" followed by "abcde:*:oracle" agree on one definition; with db2 in the
        // second line they differ and the table has no fixed driver. An entry without a usable
        // driver counts as a null choice and must agree too.
        if (!first && alternative != chosen) return false;
        if (first) element = copyOf(entry.servers, alternative);
        chosen = alternative;
        first = false;
        // Lookups of this table stop here at the latest, so entries behind this one need not
        // agree.
        if (companyMatches(entry.companies, -1) == CompanyMatch::every) return true;
    }
}

bool isHost(const serv_spec *driverArgs) { return (driverArgs->flags & SERV_TYPE_MASK) == SERV_TYPE_HOST; }

}  // namespace

extern "C" server_spec *table_fixed_driver(const char *table) {
    TabledefState &s = tabledef_state();
    for (;;) {
        serv_spec *chosen = nullptr;
        server_spec *element = nullptr;
        if (s.fixed != nullptr) {
            chosen = readAlternative(s.fixed);
            element = copyOf(s.fixed, chosen);
        } else {
            tabledef_file *file = readOwnFile();
            if (file == nullptr || !agreedReadDriver(file, table, chosen, element)) return nullptr;
        }
        if (chosen == nullptr) return nullptr;
        if (!isHost(chosen)) return element;
        // A host's table definitions decide, by the same rule applied once inside them; one
        // that cannot be read is passed over in a new choice.
        tabledef_file *nested = readNestedFile(chosen);
        // The repetition ends because readAlternative passes over unavailable definitions, so each
        // failed turn rules out one more host.
        if (nested == nullptr) {
            chosen->flags |= SERV_UNAVAILABLE;
            continue;
        }
        serv_spec *inner = nullptr;
        server_spec *innerElement = nullptr;
        // A host chosen inside the nested file is not followed further; the answer is then null.
        if (!agreedReadDriver(nested, table, inner, innerElement) || inner == nullptr || isHost(inner)) return nullptr;
        return innerElement;
    }
}

// Returns 1 when the driver holds the table for at least one company; audit drivers are accepted
// whatever the table. The comparison is by value, so driverArgs need not come from the definitions
// list.
extern "C" int table_in_driver(const char *table, serv_spec *driverArgs) {
    if ((driverArgs->flags & SERV_TYPE_MASK) == SERV_TYPE_AUDIT) return 1;
    auto holds = [&](server_spec *servers) {
        for (server_spec *copy = servers; copy != nullptr; copy = copy->next_copy)
            for (server_spec *a = copy; a != nullptr; a = a->alternative)
                if (!(a->driverArgs->flags & SERV_UNAVAILABLE) && compare_serv_spec(a->driverArgs, driverArgs) == 0)
                    return true;
        return false;
    };
    TabledefState &s = tabledef_state();
    if (s.fixed != nullptr) return holds(s.fixed) ? 1 : 0;
    tabledef_file *file = readOwnFile();
    if (file == nullptr) return 0;
    // Matching entries are tried until one holds the driver; the first entry covering all
    // companies is the last that counts, as lookups do not get past it.
    for (size_t i = 0;; ++i) {
        if (i == file->entries.size() && !parseNext(file)) return 0;
        tabledef_entry &entry = file->entries[i];
        if (!tableMatches(entry.tables, table)) continue;
        if (holds(entry.servers)) return 1;
        if (companyMatches(entry.companies, -1) == CompanyMatch::every) return 0;
    }
}

extern "C" int get_audit_hosts(const char *table, int compnr, char *buffer, int size) {
    table_servers servers{};
    if (size <= 0 || client_get_tabledef(table, compnr, &servers) != 0) return -1;
    std::string hosts;
    for (int i = 0; i < servers.count; ++i) {
        if (!isAudit(servers.servers[i])) continue;
        const char *name = servers.servers[i]->driverArgs->name;
        const char *bang = std::strchr(name, '!');
        if (!hosts.empty()) hosts += ',';
        // A name without '!' has no separate host: "h1!audit" and "audit" together give
        // "h1,localhost".
        hosts += bang != nullptr ? std::string(name, bang) : "localhost";
    }
    // Cuts the list to size - 1 characters. Without an audit copy the caller gets an empty string
    // and 0.
    std::snprintf(buffer, static_cast<size_t>(size), "%s", hosts.c_str());
    return 0;
}
