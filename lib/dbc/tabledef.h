// Table definitions: which drivers hold each table and company (lib/tabledef<release>),
// the process-wide list of driver definitions, the read driver and the fixed driver.
#pragma once

#include <cstdint>

// Flags of a driver definition.
enum ServSpecFlags : uint32_t {
    SERV_TYPE_MASK = 0x3f,
    SERV_TYPE_AUDIT = 8,
    SERV_TYPE_RDBMS = 16,
    SERV_TYPE_HOST = 32,  // not a driver: a host whose table definitions apply
    SERV_HAS_HOST = 0x40,
    SERV_READ_DRIVER = 0x200,
    SERV_UNAVAILABLE = 0x400,
};

constexpr int TABLE_SERVERS_MAX = 10;

struct tabledef_file;

// One distinct driver definition.
struct serv_spec {
    uint32_t flags;
    char *name;        // "host!driver" with a host; for type 32 the host
    char *driverArgs;  // arguments separated by 0x01; null for type 32
    serv_spec *next;
    tabledef_file *nested;  // type 32: the host's table definitions once read
};

// One copy of a table's servers: the definition, the next copy, the next alternative.
struct server_spec {
    serv_spec *driverArgs;
    server_spec *next_copy;
    server_spec *alternative;
};

struct table_servers {
    int16_t count;
    server_spec *servers[TABLE_SERVERS_MAX];
};

extern "C" {

// Makes the servers text the entry for every table and company; a second call is logged and ignored.
void specify_server(const char *servers);
// 0, or -1 with kfx_errno 505 (logged).
int client_get_tabledef(const char *table, int compnr, table_servers *out);
// The copy to read from, or null (logged, 505).
server_spec *read_driver_for_table(const char *table, int compnr);
serv_spec *get_dbc_read_driver(const char *table, int compnr);
server_spec *table_fixed_driver(const char *table);
int table_in_driver(const char *table, serv_spec *driverArgs);
// 0 when the chains of alternatives are equal, else 1.
int compare_single_spec(const server_spec *a, const server_spec *b);
int compare_serv_spec(const serv_spec *a, const serv_spec *b);
uint32_t server_kfx_type(const serv_spec *driverArgs);
void kfx_disable_audit(void);
// The hosts of the table's audit copies joined by ','; buffer of size bytes. 0 or -1.
int get_audit_hosts(const char *table, int compnr, char *buffer, int size);
void dump_server_list(void);

}  // extern "C"
