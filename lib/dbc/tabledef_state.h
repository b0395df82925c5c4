// The table definitions' process-wide state, shared by the reader and the lookups.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "dbc/tabledef.h"

struct tabledef_entry {
    std::string tables, companies;
    server_spec *servers;
};

struct tabledef_file {
    std::string text;  // the file, a newline and its terminator
    size_t position = 0;
    bool ended = false;  // a line without its colons stops the parse there
    std::vector<tabledef_entry> entries;
    std::string default_host;
};

struct TabledefState {
    tabledef_file *own = nullptr;
    bool ownTried = false;
    serv_spec *specs = nullptr;
    server_spec *fixed = nullptr;
    bool audit_disabled = false;
    bool auditHostsRead = false;
    std::map<int, std::string> auditHosts;
    std::string auditDefaultHost;
    server_spec *auditCopy = nullptr;
};

TabledefState &tabledef_state();
serv_spec *define_driver(const std::string &name, const std::string &driverArgs, const std::string &defaultHost,
                         bool read);
server_spec *new_server_spec(serv_spec *driverArgs);
// The servers text of an entry (with its audit field); null when it defines none.
server_spec *parse_servers(const char *text, const std::string &defaultHost);
