// Opening tables: handles with their bind maps, internal cursors per company over the
// servers of the table definitions (copy chain, audit copies, read cursor), the reopening of
// cursors whose buffered updates still wait, and the table entries of driver sessions.
#include <cstdio>
#include <cstring>

#include "al_1/log.h"
#include "dbc/compnr.h"
#include "dbc/dbc_trace.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_server.h"
#include "dbc/kfx_references.h"
#include "dbc/kfx_table_internal.h"
#include "dbc/tabledef.h"
#include "qpd/qpd.h"

namespace {

// Turns a caller's binds into a handle, and a handle plus a company number into a chain of cursors
// spread over the servers of the table definition. kfx_open builds only the handle and its map;
// kfx_get_internal_cursor calls kfx_open_internal when the handle has no cursor yet for a company.
// That in turn gets a table entry per server through kfx_get_table and KfxGetSession, then either
// revives pending cursors or builds a new share with fresh ones. Cursors built together reach
// their row, keys, map and buffered-update record through that one share.
constexpr int kNullVariable = -1;
constexpr int kNoMatch = -2;
constexpr int kCompanyMax = 999;

bool integer_type(int t) { return t >= DD_BYTE && t <= DD_INT32; }
bool real_type(int t) { return t == DD_FLOAT || t == DD_DOUBLE; }
bool string_type(int t) { return t == DD_STRING || t == DD_MBSTRING || t == DD_RAW; }

// Fills one map entry from the dictionary's column and the caller's bind. Anything but 0 is a
// refusal, which kfx_open turns into 503 for a bind without a variable and 504 for a column that
// is unknown or does not fit.
int map_bind(kfx_bind_map *entry, const kfx_bind *bind) {
    if (!bind->variable) return kNullVariable;
    // One byte longer than the bind's name and zero-filled, so a name that uses all
    // KFX_BIND_NAME_SIZE bytes still ends in a null.
    char name[KFX_BIND_NAME_SIZE + 1] = {};
    std::memcpy(name, bind->column, KFX_BIND_NAME_SIZE);
    _dd_column *column = ddcolumn(name);
    if (!column) {
        LOG_MESG("Invalid dd column", 0, "Invalid column '%s'", name);
        return kNoMatch;
    }
    int ct = column->type, vt = bind->type;
    if (ct == 0 || ct == DD_COMBINED) return kNoMatch;
    // Different types pass only inside the integer or the real family: DD_BYTE with DD_INT32 is
    // accepted, while DD_STRING with DD_RAW is refused, because string types must match exactly.
    if (ct != vt && !(integer_type(ct) && integer_type(vt)) && !(real_type(ct) && real_type(vt))) return kNoMatch;
    entry->variable = bind->variable;
    // Strings take the smaller size, so a 30-byte column bound to 20 bytes maps 20; other types
    // keep the bind's size.
    entry->size = string_type(ct) && column->size < bind->size ? column->size : bind->size;
    entry->offset = column->offset;
    entry->column_type = static_cast<uint8_t>(ct);
    entry->variable_type = static_cast<uint8_t>(vt);
    // A depth of 0 means a single element. The smaller side wins: depth 5 with a bind for 3
    // elements maps 3.
    int depth = column->dept ? column->dept : 1;
    entry->count = static_cast<uint8_t>(depth < bind->count ? depth : bind->count);
    if (real_type(ct) && column->domain) {
        entry->diga = column->domain->diga;
        entry->rn = column->domain->rn;
    }
    return 0;
}

bool tables_traced() { return kfx_trace_on(KFX_DEBUG_TABLES); }

// Looks through the transaction's sessions for a cursor already on this table and logical company
// and returns its buffered-update record, so that several opens in one transaction collect their
// updates in one place. Null tells kfx_open_internal to make a new record.
kfx_dub_info *find_table_dub_info(const _dd_table *table, int company, kfx_transaction *transaction) {
    for (_kfx_session *s = transaction->sessions; s; s = s->next_in_trans)
        for (auto *e = static_cast<kfx_table_entry *>(s->tables); e; e = e->next) {
            if (e->info->table != table || e->info->company != company) continue;
            // Pending cursors count too: they are closed, but their buffered rows still belong to
            // this table.
            kfx_internal_cursor *c = e->open ? e->open : e->pending;
            if (c) return c->share->dub;
            LOG_MESG("DubInfo", 0, "Warning: No dub-info table %s%03d", table->name, company);
        }
    return nullptr;
}

bool marked_read(const kfx_internal_cursor *c) {
    const serv_spec *current = c->entry->session->server->current;
    return current && (current->flags & SERV_READ_DRIVER);
}

uint32_t type_word(const kfx_internal_cursor *c) {
    const serv_spec *current = c->entry->session->server->current;
    return current ? server_kfx_type(current) : 0;
}

// Picks the copy that serves reads: the first one marked SERV_READ_DRIVER, otherwise the one with
// the lowest type word. The comparison is strict, so on a tie the earlier copy stays: type words
// 3, 1, 1 give the second cursor. A server without a current spec counts as 0.
kfx_internal_cursor *choose_read_cursor(kfx_internal_cursor *first) {
    if (!first->next_copy || marked_read(first)) return first;
    for (kfx_internal_cursor *c = first->next_copy; c; c = c->next_copy)
        if (marked_read(c)) return c;
    kfx_internal_cursor *best = first;
    for (kfx_internal_cursor *c = first->next_copy; c; c = c->next_copy)
        if (type_word(c) < type_word(best)) best = c;
    return best;
}

void move_pending_to_open(kfx_table_entry *entry, kfx_internal_cursor *c) {
    // Unlinking must come first: it needs the cursor's next pointer to close the gap in the
    // pending list and then clears it.
    kfx_unlink_from_entry(c);
    c->next = entry->open;
    entry->open = c;
}

// The entry of the first visited server has pending cursors: they come back in chain order.
int reopen(kfx_table_entry *first_entry, int servers, kfx_bind_map *map, kfx_internal_cursor **out) {
    kfx_internal_cursor *first = first_entry->pending;
    auto refused = [](const char *format, int a, int b) {
        LOG_MESG("kfx_open_internal", 0, format, a, b);
        kfx_errno = 509;
        return -1;
    };
    if (!first)
        return refused("Copy cursor of server %d is pending but cursor of server %d is not pending", servers - 1, 0);
    move_pending_to_open(first_entry, first);
    int copies = 0;
    for (kfx_internal_cursor *c = first->next_copy; c; c = c->next_copy, ++copies) {
        bool pending = false;
        // Each copy lives in the entry of its own server, so it is looked up there; one that is
        // not pending means the chain was only partly closed, and the reopen is refused with 509.
        for (kfx_internal_cursor *p = c->entry->pending; p; p = p->next) pending = pending || p == c;
        if (!pending)
            return refused("Copy cursor of server %d is pending but cursor of server %d is not pending", 0, copies + 1);
        move_pending_to_open(c->entry, c);
    }
    // The first cursor is not in copies, hence the added one: a chain of three cursors has copies
    // at 2 and needs servers to be 3.
    if (copies + 1 != servers) {
        LOG_MESG("kfx_open_internal", 0, "Number of copy cursors (%d) does not equal number of servers (%d)", copies,
                 servers);
        kfx_errno = 509;
        return -1;
    }
    // The handle that closed them is gone: the share takes the new one's binds.
    first->share->map = map;
    *out = first;
    return 0;
}

}  // namespace

// Finds or creates the one record for a table and logical company. Table entries are matched by
// the address of this record, so a second record for the same pair would make existing entries
// impossible to find.
extern "C" kfx_table_info *kfx_get_table_info(_dd_table *table, int company) {
    for (auto *i = static_cast<kfx_table_info *>(kfx_info.table_records); i; i = i->next)
        if (i->table == table && i->company == company) return i;
    auto *info = kfx_new_record<kfx_table_info>();
    if (!info) return nullptr;
    info->table = table;
    info->company = company;
    info->next = static_cast<kfx_table_info *>(kfx_info.table_records);
    kfx_info.table_records = info;
    return info;
}

// Gives the table entry on the server at the given index: first from a session of this transaction
// with an equal server spec, otherwise on the session kfx_sql_get_server supplies, where the entry
// is added when absent.
extern "C" int KfxGetSession(const char *, kfx_table_info *info, int, kfx_transaction *transaction,
                             table_servers *servers, int index, kfx_table_entry **out) {
    server_spec *chain = servers->servers[index];
    _kfx_session *session = nullptr;
    for (_kfx_session *s = transaction->sessions; s && !session; s = s->next_in_trans) {
        if (compare_single_spec(s->server->chain, chain) != 0) continue;
        for (auto *e = static_cast<kfx_table_entry *>(s->tables); e; e = e->next)
            if (e->info == info) {
                *out = e;
                return 0;
            }
    }
    _kfx_server *server = nullptr;
    // Cleared so that a code set by the call can be told from none at all; 505 is filled in only
    // in the second case.
    kfx_errno = 0;
    if (kfx_sql_get_server(chain, transaction->id, &session, &server, 0) != 0) {
        if (kfx_errno == 0) kfx_errno = 505;
        return -1;
    }
    // The session handed back may already carry an entry for this info; adding another would split
    // the table's cursors over two entries.
    for (auto *e = static_cast<kfx_table_entry *>(session->tables); e; e = e->next)
        if (e->info == info) {
            *out = e;
            return 0;
        }
    auto *entry = kfx_new_record<kfx_table_entry>();
    if (!entry) return -1;
    entry->session = session;
    entry->info = info;
    entry->next = static_cast<kfx_table_entry *>(session->tables);
    session->tables = entry;
    *out = entry;
    return 0;
}

extern "C" kfx_table_entry *kfx_get_table(_dd_table *table, int company, kfx_transaction *transaction,
                                          table_servers *servers, int index) {
    kfx_table_info *info = kfx_get_table_info(table, company);
    if (!info) return nullptr;
    kfx_table_entry *entry = nullptr;
    if (KfxGetSession(table->name, info, company, transaction, servers, index, &entry) != 0) return nullptr;
    return entry;
}

// Checks the names and binds and links a new handle into the transaction. No cursor is opened
// here; that waits until a company is asked for through kfx_get_internal_cursor.
extern "C" int kfx_open(kfx_cursor **out, const char *table, int company, kfx_bind *binds, int bind_count,
                        int transaction_id) {
    if (!table || !*table) {
        LOG_MESG("No table-name", 0, "No table-name specified");
        kfx_errno = 215;
        return -1;
    }
    _dd_table *record = ddtable(table);
    if (!record) {
        kfx_errno = 513;
        LOG_MESG("No DD", 0, "No DD found for %s", table);
        return -1;
    }
    kfx_transaction *transaction = kfx_get_trans_by_id(transaction_id);
    if (!transaction) return -1;
    auto *handle = kfx_new_record<kfx_cursor>();
    if (!handle) return -1;
    if (bind_count > 0) {
        handle->map = kfx_new_record<kfx_bind_map>(bind_count);
        if (!handle->map) {
            mal_free(handle);
            return -1;
        }
        for (int i = 0; i < bind_count; ++i) {
            int mapped = map_bind(&handle->map[i], &binds[i]);
            if (mapped != 0) {
                // One bad bind refuses the whole open. The handle is not yet linked into the
                // transaction, so freeing the map and the handle is enough.
                kfx_errno = mapped == kNullVariable ? 503 : 504;
                mal_free(handle->map);
                mal_free(handle);
                return -1;
            }
            // A bind whose column starts 4 bytes past real_len is remembered as the company bind:
            // with a real_len of 100 that is offset 104.
            if (handle->map[i].offset == record->real_len + 4) handle->compnr_bind = &handle->map[i];
        }
    } else {
        // Without a positive count the pointer is not converted but taken over as a map that is
        // already built, so the caller must pass one in that layout.
        handle->map = reinterpret_cast<kfx_bind_map *>(binds);
    }
    handle->table = record;
    handle->transaction = transaction;
    handle->binds = binds;
    handle->bind_count = bind_count;
    handle->default_company = static_cast<int16_t>(company);
    handle->next = static_cast<kfx_cursor *>(transaction->open_tables);
    transaction->open_tables = handle;
    if (tables_traced()) {
        std::fprintf(stderr, "kfx_open       on %8s company %03d (cursor %p)\n", record->name, company,
                     static_cast<void *>(handle));
        std::fprintf(stderr, "kfx_open on %s company %03d\n", record->name, company);
    }
    *out = handle;
    return 0;
}

// A handle keeps one cursor chain per logical company; the list is searched by that number, and a
// new chain is opened and linked in only when none matches.
extern "C" int kfx_get_internal_cursor(kfx_internal_cursor **out, kfx_cursor *handle, int company) {
    for (kfx_internal_cursor *c = handle->internals; c; c = c->next_in_handle)
        if (c->share->logical == company) {
            *out = c;
            return 0;
        }
    kfx_internal_cursor *c = nullptr;
    if (kfx_open_internal(&c, handle->table, company, handle->map, handle->bind_count, handle->transaction) != 0)
        return -1;
    c->handle = handle;
    if (kfx_info.references_disabled) disable_all_references(c);
    c->next_in_handle = handle->internals;
    handle->internals = c;
    *out = c;
    return 0;
}

// Opens one cursor per server for a table and company and returns the head of the mirror chain;
// audit cursors hang separately on the share. If the table still has pending cursors, those are
// brought back instead and no new share is made.
extern "C" int kfx_open_internal(kfx_internal_cursor **out, _dd_table *table, int company, kfx_bind_map *map,
                                 int bind_count, kfx_transaction *transaction) {
    if (kfx_start() != 0) return -1;
    // The table definition is looked up with the physical number, while table entries and buffered
    // updates go by the logical one. Two companies mapped to the same physical number therefore
    // keep separate entries.
    int physical = compnrLogicToPhysic(compnrGetCompnrData(table->name), company);
    if (physical == -2) return -1;
    if (kfx_trace_on(0x1) && physical != company)
        std::fprintf(stderr, "Warning: compnr %03d mapped to %03d for %s\n", company, physical, table->name);
    table_servers servers{};
    if (client_get_tabledef(table->name, physical, &servers) != 0) {
        kfx_errno = 505;
        return -1;
    }
    if (servers.count <= 0) {
        LOG_MESG("No server", 0, "No server, server_nr: %d, tabledef.nr_server: %d", 0, servers.count);
        kfx_errno = 505;
        return -1;
    }
    int mirrors = 0, last_mirror = 0;
    for (int i = 0; i < servers.count; ++i)
        if ((server_kfx_type(servers.servers[i]->driverArgs) & SERV_TYPE_MASK) != SERV_TYPE_AUDIT) {
            ++mirrors;
            last_mirror = i;
        }
    if ((table->flags & DDT_BLOB) && mirrors > 1) {
        LOG_MESG("BLOB column", 0, "Mirroring of a table containing a BLOB column is not supported");
        kfx_errno = 402;
        return -1;
    }
    kfx_table_entry *entries[TABLE_SERVERS_MAX] = {};
    // All entries are fetched before the first cursor exists, so a server that cannot be reached
    // leaves no half-built chain behind.
    for (int i = servers.count - 1; i >= 0; --i)
        if (!(entries[i] = kfx_get_table(table, company, transaction, &servers, i))) return -1;
    // Audit copies stay open while their cursor waits: the last mirror is the one to ask.
    if (entries[last_mirror]->pending) return reopen(entries[0], mirrors, map, out);

    auto *share = kfx_new_record<kfx_cursor_share>();
    if (!share) return -1;
    auto *set_read = kfx_new_record<kfx_set_read>();
    int key_size = kfx_max_key_size_of_table(table);
    // One block holds two keys of equal size: for a maximum key size of 20 it is 40 bytes and
    // primary_key starts at byte 20. A size of 0 is raised to 1 so that neither half is empty.
    unsigned char *keys = set_read ? kfx_new_record<unsigned char>(2L * (key_size > 0 ? key_size : 1)) : nullptr;
    // From here each allocation is attempted only if the one before it succeeded, so the single
    // test of share->row covers them all.
    kfx_dub_info *dub = keys ? find_table_dub_info(table, company, transaction) : nullptr;
    if (keys && !dub) dub = kfx_new_record<kfx_dub_info>();
    share->row = dub ? kfx_new_record<unsigned char>(table->row_size ? table->row_size : 1) : nullptr;
    if (!share->row) {
        if (keys) mal_free(keys);
        if (set_read) mal_free(set_read);
        // A record found through another cursor has a use count above 0 and must survive; only one
        // just created here still has 0.
        if (dub && dub->use_count == 0) mal_free(dub);
        mal_free(share);
        return -1;
    }
    set_read->key = keys;
    set_read->primary_key = keys + (key_size > 0 ? key_size : 1);
    share->set_read = set_read;
    share->dub = dub;
    share->index = 1;
    share->logical = static_cast<int16_t>(company);
    share->physical = static_cast<int16_t>(physical);
    share->map = map;
    share->bind_count = static_cast<int16_t>(bind_count);
    kfx_internal_cursor *chain = nullptr;
    // Runs backwards because each cursor is put in front of its chain; servers 0, 1, 2 thus end up
    // linked as 0, 1, 2.
    for (int i = servers.count - 1; i >= 0; --i) {
        auto *c = kfx_new_record<kfx_internal_cursor>();
        if (!c) {
            // Both chains go before the share, since kfx_free_chain reaches the buffered-update
            // record through it.
            kfx_free_chain(chain);
            kfx_free_chain(share->audit);
            kfx_release_share(share);
            return -1;
        }
        kfx_table_entry *entry = entries[i];
        c->share = share;
        c->entry = entry;
        c->marker = KFX_CURSOR_VALID;
        c->copy = i > 0;
        c->next = entry->open;
        entry->open = c;
        // Counted once per cursor, audit ones included, to match the one decrement per cursor in
        // kfx_free_chain.
        ++dub->use_count;
        if (kfx_is_audit_cursor(c)) {
            c->next_copy = share->audit;
            share->audit = c;
        } else {
            c->next_copy = chain;
            chain = c;
        }
    }
    // A definition with nothing but audit servers leaves no cursor to return and is refused like
    // one without servers.
    if (!chain) {
        kfx_free_chain(share->audit);
        kfx_release_share(share);
        LOG_MESG("No server", 0, "No server, server_nr: %d, tabledef.nr_server: %d", 0, servers.count);
        kfx_errno = 505;
        return -1;
    }
    // The head must not count as a copy. When server 0 is an audit one, the head comes from server
    // 1 and was marked as a copy in the loop.
    chain->copy = 0;
    if (std::strcmp(chain->entry->info->table->name, table->name) != 0)
        LOG_MESG("Wrong table", 0, "Wrong table attached: srch %s found %s\n", table->name,
                 chain->entry->info->table->name);
    share->read_cursor = choose_read_cursor(chain);
    *out = chain;
    return 0;
}

extern "C" int kfx_set_default_compnr(kfx_cursor *handle, int company) {
    // The unsigned cast covers both ends in one test: -1 becomes 65535 and is refused just as 1000
    // is.
    if (!handle || static_cast<uint16_t>(company) > kCompanyMax) return -1;
    handle->default_company = static_cast<int16_t>(company);
    return 0;
}

// Tests the marker of the given cursor, of the copies after it and of the share's audit cursors.
// Each walk starts only while everything so far was valid; a null cursor gives 509 like a cleared
// marker.
extern "C" int kfx_cursor_check(kfx_internal_cursor *cursor) {
    bool valid = cursor && cursor->marker == KFX_CURSOR_VALID;
    for (kfx_internal_cursor *c = valid ? cursor->next_copy : nullptr; c; c = c->next_copy)
        valid = valid && c->marker == KFX_CURSOR_VALID;
    for (kfx_internal_cursor *c = valid ? cursor->share->audit : nullptr; c; c = c->next_copy)
        valid = valid && c->marker == KFX_CURSOR_VALID;
    if (valid) return 0;
    kfx_errno = 509;
    return -1;
}

// Accepts physical companies 0 to 999. The mapping may give a number outside that range, and such
// a cursor is refused with 519 before it is used.
extern "C" int kfx_attach_cursor(kfx_internal_cursor *cursor) {
    int physical = cursor->share->physical;
    if (physical >= 0 && physical <= kCompanyMax) return 0;
    kfx_errno = 519;
    if (kfx_trace_on(KFX_DEBUG_REQUESTS)) std::fprintf(stderr, "<-> ATT_CURSOR failed, error %d\n", kfx_errno);
    LOG_MESG("Wrong Compnr", 0, "Wrong compnr %d for '%s'.", physical, cursor->entry->info->table->name);
    return -1;
}

// Gets the sessions and table entries for the table's servers without opening a cursor. It stops
// at the first failure and leaves the entries already made in place.
extern "C" int kfx_start_drivers_for_table(_dd_table *table, int company, int transaction_id) {
    kfx_transaction *transaction = kfx_get_trans_by_id(transaction_id);
    if (!transaction) return -1;
    int physical = compnrLogicToPhysic(compnrGetCompnrData(table->name), company);
    table_servers servers{};
    if (client_get_tabledef(table->name, physical, &servers) != 0 || servers.count <= 0) {
        kfx_errno = 505;
        return -1;
    }
    for (int i = 0; i < servers.count; ++i)
        if (!kfx_get_table(table, company, transaction, &servers, i)) return -1;
    return 0;
}

// The name must have exactly DD_TABLE_NAME_LEN characters, otherwise 102; a company outside 0 to
// 999 gives 519. The result is whatever the mapping returns.
extern "C" int kfx_get_physical_compnr(const char *table, int company) {
    if (!table || std::strlen(table) != DD_TABLE_NAME_LEN) {
        kfx_errno = 102;
        return -1;
    }
    if (company < 0 || company > kCompanyMax) {
        kfx_errno = 519;
        return -1;
    }
    return compnrLogicToPhysic(compnrGetCompnrData(table), company);
}
