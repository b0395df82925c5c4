// The msqlite driver's request loop and the handler of every request code.
#include "driver.h"

#include "blob_changes.h"
#include "protocol.h"
#include "sql_agent.h"
#include "hal/hal.h"

#include <cctype>
#include <cstdio>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <sqlite3.h>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace msqlite {

namespace {

// The channel is looked at between two batches, so this number bounds how much reading a newly
// arrived request has to wait for.
constexpr size_t kReadAheadRows = 64;  // rows read ahead between two looks at the channel

void say(const std::string &text) { std::fprintf(stderr, "msqlite[%d]: %s\n", int(::getpid()), text.c_str()); }

std::string table_name_field(const std::string &name) {  // 8 bytes, blank padded
    // Names go over the wire in exactly 8 bytes: longer ones are cut, and "tcmcs" gets three
    // blanks. Callers send .data() with a fixed length of 8 and rely on this.
    std::string n = name.substr(0, 8);
    n.resize(8, ' ');
    return n;
}

}  // namespace

Driver::Driver(int in_fd, int out_fd) : in_(in_fd), out_(out_fd) {}

Driver::Driver(Channel &in, Channel &out, bool in_process) : in_(in), out_(out), in_process_(in_process) {}

// Sessions that are still attached when the driver goes away are ended in the store, so their
// uncommitted rows and locks go with them. Without a store nothing was written and there is
// nothing to end.
Driver::~Driver() {
    if (statement_log_ >= 0) ::close(statement_log_);
    if (!store_) return;
    for (auto &[id, s] : sessions_) store_->end(s.owner, s.changes);
}

// holding_ is set before the first request because store() passes it on when it opens the file; a
// caller that uses serve_one() directly does not get held transactions this way. The result is 0
// for an orderly end and 2 for a lost client or a failure.
int Driver::run() {
    holding_ = true;
    for (;;) {
        switch (serve_one()) {
            case Served::ANSWERED:
                if (!settle_between_requests()) return 2;
                break;
            case Served::ENDED:
                return 0;
            case Served::LOST:
                // After DET_SERVER the client may close its end without waiting for more, so a
                // lost channel is then a normal end.
                return detached_ ? 0 : 2;
            case Served::FAILED:
                return 2;
        }
    }
}

// Decides between two requests whether the transaction the store holds open goes on or is settled
// now. False means the file failed and run() has to end.
bool Driver::settle_between_requests() {
    if (!store_ || !store_->holding()) return true;
    using std::chrono::milliseconds;
    // While the hold is younger than Store::kHoldMs, a client that goes on sending keeps it open,
    // so requests in quick succession share one transaction. Once it is older it is settled
    // without a look at the channel, and the checkpoint below is left out because the client may
    // be busy.
    const bool idle = store_->held_for() < milliseconds(Store::kHoldMs);
    if (idle && !in_.idle(kIdleBeforeCommitMs)) return true;
    try {
        store_->settle();
        // The log is copied back into the file while the client is quiet, not inside its stream.
        if (idle && store_->log_grown() && in_.idle(kIdleBeforeCheckpointMs)) store_->checkpoint();
        return true;
    } catch (const StoreError &e) {
        say(std::string("database failure, driver ends: ") + e.what());
        return false;
    }
}

// Serves one request from its code to its answer and reports the outcome to the loop. ENDED means
// that the channel closed before a request code, LOST that it closed inside a request, and FAILED
// that the driver cannot go on after a malformed request or a database failure.
Driver::Served Driver::serve_one() {
    // While the client works on the rows of the last answer, the next rows of its scan are
    // read, until its next request arrives.
    if (agent_ && !in_process_)
        while (agent_->reads_ahead() && in_.idle(0)) agent_->read_ahead(kReadAheadRows);
    uint8_t code;
    try {
        // A client may stay silent between requests for as long as it likes, so the wait for the
        // code has no limit. Once the code is there, the rest of the request must arrive within
        // readwait_ms.
        in_.disarm();
        code = in_.u8();
    } catch (const ChannelEnd &) {
        return Served::ENDED;
    }
    try {
        in_.arm(config_.readwait_ms);
        handle(code);
        delay_if_asked(code);
        out_.flush();
        return Served::ANSWERED;
    } catch (const ChannelEnd &e) {
        say(std::string("lost the client: ") + e.what());
        return Served::LOST;
    } catch (const BadRequest &e) {
        say("request " + std::to_string(code) + " refused, driver ends: " + e.what());
    } catch (const StoreError &e) {
        say(std::string("database failure, driver ends: ") + e.what());
    }
    return Served::FAILED;
}

// The first switch decides whether open result sets are read to their end, the second picks the
// handler. A code that is not in the first list gets the settling, so a new request that may write
// the file is covered without an entry there.
void Driver::handle(uint8_t code) {
    switch (code) {  // requests that may write the file first take the open result sets whole
        case SQL_MESSAGE:
        case DD_INFO_TABLE:
        case PERMISSION:
        case SEND_COMPNR:
        case AUDITCOLS:
        case EXE_SYSTEM:
        case EXE_SESSION:
        case ATT_SERVER:
        case ATT_SESSION:
            break;
        default:
            if (agent_) agent_->settle();
    }
    // A handler must take in its request body completely, even when it will answer with an error;
    // bytes left over would be read as the next request code.
    switch (code) {
        case ATT_SERVER:
            return att_server();
        case DET_SERVER:
            return det_server();
        case ATT_SESSION:
            return att_session();
        case DET_SESSION:
            return det_session();
        case EXE_TBL_CNTR:
            return exe_tbl_cntr();
        case EXE_DB_CNTR:
            return exe_db_cntr();
        case EXE_SESSION:
            return exe_session();
        case EXE_SYSTEM:
            return exe_system();
        case DD_INFO_TABLE:
            return dd_info_table();
        case PERMISSION:
            return permission();
        case SQL_MESSAGE:
            return sql_message();
        case EXE_UPDATE:
            return exe_update();
        case EXE_ROW_CNTR:
            return exe_row_cntr();
        case SEND_COMPNR:
            return send_compnr();
        case AUDITCOLS:
            return auditcols();
        case ALTER_TABLE:
            return alter_table();
        case TOLVANI_SQL:
            return tolvani_sql();
        case EXE_BLOB:
            return exe_blob();
        default:
            // The length of an unknown request cannot be told, so the stream has no point at which
            // to resume and the driver ends.
            throw BadRequest("unknown request code " + std::to_string(code));
    }
}

// pretends_missing() stands last, so its countdown moves for tables whose dictionary is really
// held. It shares the counter of SQL_MESSAGE.
bool Driver::lacks_table(const std::string &name, uint16_t company) {
    std::string stored = storage_name(name);
    return stored.empty() || !dictionary(stored, company) || pretends_missing(SQL_MESSAGE);
}

void Driver::log_statement(const std::string &text) {
    if (config_.statement_log.empty()) return;
    // The log is opened with the first statement, and the descriptor then stays open until the
    // destructor closes it.
    if (statement_log_ < 0) {
        statement_log_ = HAL_openPrivateFile(config_.statement_log.c_str(), HAL_PRIVATE_APPEND);
        if (statement_log_ < 0) {
            say("cannot write the statement log " + config_.statement_log);
            // Clearing the path switches the log off, so the failure is reported once and not
            // again for the next statement.
            config_.statement_log.clear();
            return;
        }
    }
    std::string line = text + "\n";
    // The text and its newline go out in one write. A short or failed write is reported and the
    // request continues, since the log is no part of the answer.
    if (::write(statement_log_, line.data(), line.size()) != ssize_t(line.size())) say("statement log write failed");
}

// Returns the name of a view with exactly one row, or an empty text when it cannot be made; a
// StoreError from opening the file ends up as the empty text as well, so callers need no handler.
std::string Driver::single_row_view() {
    static const char kName[] = "one_row";
    try {
        char *error = nullptr;
        // A TEMP view belongs to this connection and leaves the database file's schema alone. IF
        // NOT EXISTS makes repeated calls harmless.
        int rc = sqlite3_exec(store().handle(), "CREATE TEMP VIEW IF NOT EXISTS one_row AS SELECT 1 AS x", nullptr,
                              nullptr, &error);
        if (rc != SQLITE_OK) say(std::string("cannot make the one-row view: ") + (error ? error : "?"));
        // sqlite3_free takes the null pointer that is left when no error text was set.
        sqlite3_free(error);
        return rc == SQLITE_OK ? kName : "";
    } catch (const StoreError &e) {
        say(e.what());
        return "";
    }
}

// 0 stands for "no fault set"; handlers start from this value and go on to their own checks while
// it is 0.
uint32_t Driver::injected(uint8_t code) const {
    auto it = config_.fail.find(code);
    return it == config_.fail.end() ? 0 : it->second;
}

// Counts down per request code: with nodd=20:2 the first two questions for code 20 answer true,
// the third and later ones false. Callers ask it last, after the real dictionary test, so a table
// that is really missing does not use up a turn.
bool Driver::pretends_missing(uint8_t code) {
    auto it = config_.nodd.find(code);
    if (it == config_.nodd.end() || it->second == 0) return false;
    --it->second;
    return true;
}

// _exit runs no destructors, so the sessions are not ended in the store, as when a process dies.
// Handlers call this after reading the request and before answering it. The default of -1 matches
// no request code.
void Driver::exit_if_asked(uint8_t code) {
    if (config_.exit_in == code) {
        say("ends inside request " + std::to_string(code) + " as its settings ask");
        ::_exit(3);
    }
}

void Driver::delay_if_asked(uint8_t code) const {
    auto it = config_.delay_ms.find(code);
    if (it != config_.delay_ms.end()) std::this_thread::sleep_for(std::chrono::milliseconds(it->second));
}

// Opens the file on first use, so settings that arrive before then can still choose it. Afterwards
// the same store is returned for the life of the driver.
Store &Driver::store() {
    if (!store_) {
        // The default is written back into config_, so that exe_system() later compares new
        // settings with the path that is really open.
        if (config_.db.empty()) config_.db = default_db();
        if (config_.db.empty()) throw StoreError(402, "no db setting and QVE is not set");
        store_ = std::make_unique<Store>(config_.db);
        store_->set_wait(config_.lockwait_ms);
        store_->drop_dead_owners();
        store_->hold_transactions(holding_);
    }
    // Repeated on each call because a later EXE_SYSTEM may have changed lockwait after the file
    // was opened.
    store_->set_wait(config_.lockwait_ms);
    return *store_;
}

Session *Driver::session(uint32_t id) {
    auto it = sessions_.find(id);
    return it == sessions_.end() ? nullptr : &it->second;
}

// Dictionaries are held under the logical company while rows are stored under the physical one, so
// two companies that share a table each need their own dictionary from the client.
const TableDef *Driver::dictionary(const std::string &name, uint16_t company) const {
    auto it = dicts_.find({name, company});
    return it == dicts_.end() ? nullptr : &it->second;
}

// A 4-byte count, then 10 bytes per table: 8 of name and 2 of company. Two missing tables make 24
// bytes.
void Driver::write_missing(const std::vector<MissingDD> &missing) {
    out_.u32(uint32_t(missing.size()));
    for (const auto &m : missing) {
        out_.bytes(table_name_field(m.name).data(), 8);
        out_.u16(m.company);
    }
}

// The setting goes first, then the installation's mode file; when the directory or the file is not
// there the mode is 1.
int Driver::uxs_mode() const {
    if (config_.uxs_mode) return config_.uxs_mode;
    // The installation's mode file: lib/uxs_mbstore<major>.<minor>, first line "UTF-T" = mode 2.
    std::string lib = expand_qve("${QVE}/lib");
    DIR *d = ::opendir(lib.c_str());
    if (!d) return 1;
    std::string file;
    while (dirent *e = ::readdir(d)) {
        std::string n = e->d_name;
        // "uxs_mbstore" has 11 characters, so a name such as "uxs_mbstore7.6" has 14, with digits
        // at positions 11 and 13 and the dot at 12.
        if (n.size() == 14 && n.compare(0, 11, "uxs_mbstore") == 0 && std::isdigit((unsigned char)n[11]) &&
            n[12] == '.' && std::isdigit((unsigned char)n[13]))
            file = lib + "/" + n;
    }
    ::closedir(d);
    if (file.empty()) return 1;
    std::ifstream f(file);
    std::string line;
    std::getline(f, line);
    return line.compare(0, 5, "UTF-T") == 0 ? 2 : 1;
}

// ATT_SERVER: server id, two format words, protocol, logon name, tools release, company
// environment, optional "NO REFS", driver arguments, data languages.
void Driver::att_server() {
    // The values are not needed, but they are taken in wire order so that the protocol number that
    // follows is read from the right place.
    in_.u32();
    in_.u16();
    in_.u16();
    uint32_t protocol = in_.u32();
    in_.str(64);   // logon name
    in_.str(64);   // tools release
    in_.str(512);  // company environment
    std::string driverArgs = in_.str(1024);
    // The optional field is recognised by its text: when this string is "NO REFS", the driver
    // arguments follow as another string. apply_records() then strips the reference work from the
    // records it gets.
    no_refs_ = driverArgs == "NO REFS";
    if (no_refs_) driverArgs = in_.str(1024);
    uint32_t languages = in_.u32();
    if (languages > 256) throw BadRequest("too many data languages");
    data_languages_.clear();
    // A changed version makes touch() copy the dictionary again for a table a session has already
    // changed.
    ++sources_version_;
    for (uint32_t i = 0; i < languages; ++i) {
        data_languages_.push_back(in_.str(64));
        in_.u8();  // its attributes
    }
    exit_if_asked(ATT_SERVER);
    uint32_t result = injected(ATT_SERVER);
    // The checks run from cheap to costly and stop at the first failure, so a client with another
    // protocol number does not cause the file to be opened here.
    if (result == 0 && protocol != SQL_PROTOCOL) result = 511;
    if (result == 0) {
        try {
            store();
        } catch (const StoreError &e) {
            say(e.what());
            result = e.error;
        }
    }
    // Asks the client for its company map. Once SEND_COMPNR has been read, received() is true and
    // the next attach goes through.
    if (result == 0 && config_.compmap && !compnr_.received()) result = E_COMPNR;
    // The answer has the same fields on success and on failure, with the result last, so the
    // client can read it without knowing the outcome.
    out_.u32(config_.sessions);
    out_.u32(uint32_t(::getpid()));
    out_.u32(LEVEL_BLOB | (uxs_mode() == 2 ? LEVEL_UTFT : 0));
    out_.u32(SQL_PROTOCOL);
    out_.u8(config_.idle);
    out_.u32(result);
}

void Driver::det_server() {
    exit_if_asked(DET_SERVER);
    // Each session gives up its rows and locks, its views and its open result sets before the map
    // is cleared, because rollback() and the two end calls need the session or its id.
    for (auto &[id, s] : sessions_) {
        rollback(s);
        views_.drop_session(id);
        if (agent_) agent_->end_session(id);
    }
    sessions_.clear();
    detached_ = true;
    out_.u32(injected(DET_SERVER));
}

void Driver::att_session() {
    std::string name = in_.str(64);
    exit_if_asked(ATT_SESSION);
    uint32_t result = injected(ATT_SESSION);
    // The limit is checked before an id is handed out, so a refused attach uses up no number and
    // answers with id 0.
    if (result == 0 && sessions_.size() >= config_.sessions) result = E_NO_RESOURCE;
    uint32_t id = 0;
    if (result == 0) {
        id = next_session_++;
        Session &s = sessions_[id];
        // The process id together with the session id tells the owners of rows and locks apart
        // when several drivers work on one file.
        s.owner = Owner{int64_t(::getpid()), int64_t(id)};
        s.name = name;
    }
    out_.u32(id);
    // The session exists even when the answer asks for the company map, and the id sent along with
    // it is already valid.
    out_.u32(result == 0 && config_.compmap && !compnr_.received() ? E_COMPNR : result);
}

void Driver::det_session() {
    uint32_t id = in_.u32();
    in_.u8();  // mode
    exit_if_asked(DET_SESSION);
    uint32_t result = injected(DET_SESSION);
    Session *s = session(id);
    if (result == 0 && !s) result = E_INVALID_SESSION;
    if (result == 0) {
        // The rollback has to come before the erase, since s points into the map.
        rollback(*s);
        sessions_.erase(id);
        views_.drop_session(id);
        if (agent_) agent_->end_session(id);
    }
    out_.u32(result);
}

void Driver::rollback(Session &s) {
    // Tests store_ instead of calling store(), so that ending a session which did no database work
    // does not open the file.
    if (store_) store_->end(s.owner, s.changes);
    s.forget();
}

// An empty result covers both a missing table and a missing row; callers that must tell them apart
// test the table first. The owner is passed when the session has changes of this table, so that
// its own uncommitted rows are part of the answer.
std::optional<std::vector<uint8_t>> Driver::visible(Session &s, const std::string &name, uint16_t phys,
                                                    const std::vector<uint8_t> &pk) {
    if (!store().table_exists(name, phys)) return std::nullopt;
    return store().read(s.changes.count({name, phys}) ? &s.owner : nullptr, name, phys, pk);
}

uint32_t Driver::lock_rows(Session &s, const std::string &name, uint16_t phys, std::vector<std::vector<uint8_t>> keys) {
    return store().lock(s.owner, name, phys, keys);
}

// The session keeps its own copy of the dictionary, because DD_INFO_TABLE may replace the held one
// while changes still wait for the commit. The pointer alone would not show that, as the
// replacement takes the same place in the map; the version does.
TableChanges &Driver::touch(Session &s, const TableDef &def, uint16_t phys) {
    TableChanges &t = s.changes[{def.name, phys}];
    if (t.source != &def || t.version != sources_version_) {  // a dictionary held is copied once
        t.def = def;
        t.source = &def;
        t.version = sources_version_;
    }
    return t;
}

void Driver::stage(Session &s, const TableDef &def, uint16_t phys, const std::vector<uint8_t> &pk,
                   const std::vector<uint8_t> *img) {
    // The table has to be entered in s.changes along with its rows, since the commit and the reads
    // of the session go by that map.
    touch(s, def, phys);
    store().stage(s.owner, def, phys, pk, img);
}

// A lock conflict becomes an ordinary answer and the session goes on. Other store errors are
// thrown on to serve_one(), which ends the driver.
uint32_t Driver::busy_answer(const StoreError &e) {
    if (e.error != E_DB_LOCKED) throw e;  // any other failure of the file ends the driver
    say(e.what());
    return E_DB_LOCKED;
}

// Runs attempt inside one write of the store and turns a lock conflict into its error number.
// Callers that change the session's own lists pass an undo that sets them back to a mark taken
// before, so that memory and file agree after a failure.
uint32_t Driver::in_write(const std::function<uint32_t()> &attempt, const std::function<void()> &undo, bool undoable) {
    try {
        return store().write(attempt, undo, false, undoable);
    } catch (const StoreError &e) {
        return busy_answer(e);
    }
}

// EXE_TBL_CNTR: session, table name, company, action word, argument, sequence number.
void Driver::exe_tbl_cntr() {
    uint32_t sid = in_.u32();
    std::string raw = in_.str(64);
    uint16_t logical = in_.u16();
    uint32_t action = in_.u32();
    uint32_t arg = in_.u32();
    in_.u32();  // sequence number
    exit_if_asked(EXE_TBL_CNTR);
    std::string name = storage_name(raw);
    uint32_t result = injected(EXE_TBL_CNTR);
    Session *s = session(sid);
    if (result == 0 && !s) result = E_INVALID_SESSION;
    if (result == 0 && name.empty()) result = E_ILLEGAL_ARGUMENT;
    // The low byte alone selects the action: 0x105 and 5 are the same one.
    uint8_t a = uint8_t(action & 0xff);
    uint16_t phys = compnr_.physical(name, logical);
    const TableDef *def = result == 0 ? dictionary(name, logical) : nullptr;
    if (result == 0 && (!def || pretends_missing(EXE_TBL_CNTR))) {  // every action names a table the driver must know
        out_.u32(arg);
        out_.u32(E_NO_DD);
        write_missing({{name, logical}});
        return;
    }
    if (result == 0) {
        Store &st = store();
        const ChangeKey key{name, phys};
        // A table that this session dropped through RA_DROP_REFS counts as missing from then on,
        // although the store still has it until the transaction ends.
        auto exists = [&] {
            auto t = s->changes.find(key);
            return st.table_exists(name, phys) && !(t != s->changes.end() && t->second.dropped);
        };
        const Session::ChangesMark before = s->mark();
        auto undo = [&] { s->back_to(before); };
        // Takes the table lock and runs the change in the same write, so no other writer comes
        // between them. When the lock is refused, the change is not tried.
        auto locked = [&](const std::function<void()> &then) {
            return in_write(
                [&]() -> uint32_t {
                    uint32_t r = st.lock_table(s->owner, name, phys);
                    if (r == 0 && then) then();
                    return r;
                },
                undo);
        };
        try {
            switch (a) {
                case TA_CREATE_TABLE:
                    result = st.create_table(*def, phys);
                    break;
                case TA_DROP_TABLE:  // takes effect at once
                    if (!exists())
                        result = E_TABLE_MISSING;
                    else if ((result = locked({})) == 0) {
                        // The session's pending changes of the table go first; left in the map,
                        // they would have the commit work on a table that is gone.
                        s->changes.erase(key);
                        result = st.drop_table(name, phys);
                    }
                    break;
                case TA_CLEAR_TABLE:  // part of the session's transaction
                    result = exists() ? locked([&] {
                        touch(*s, *def, phys);
                        st.stage_clear(s->owner, *def, phys);
                    })
                                      : E_TABLE_MISSING;
                    break;
                case TA_LOCK_TABLE:
                    result = exists() ? locked({}) : E_TABLE_MISSING;
                    break;
                case TA_NR_ROWS:
                    if (!exists())
                        result = E_TABLE_MISSING;
                    else
                        arg = uint32_t(st.count(s->changes.count(key) ? &s->owner : nullptr, *def, phys));
                    break;
                case TA_CLR_REF_CNT:
                    result = exists() ? locked([&] {
                        // Rows come from the session's own view and are staged with both counters
                        // at 0, so this too is part of the transaction and an abort takes it back.
                        for (auto &[pk, img] : st.scan(s->changes.count(key) ? &s->owner : nullptr, *def, phys)) {
                            for (const char *cn : {"Refcntd", "Refcntu"}) {
                                int c = def->column_by_name(cn);
                                // Leaves out tables without the counter column and rows too short
                                // to hold its four bytes.
                                if (c >= 0 && def->columns[c].offset + 4u <= img.size())
                                    put_be32(img.data() + def->columns[c].offset, 0);
                            }
                            stage(*s, *def, phys, pk, &img);
                        }
                    })
                                      : E_TABLE_MISSING;
                    break;
                case TA_CREATE_INDEX:
                    result = st.create_index(*def, phys, uint8_t(arg));
                    break;
                case TA_DROP_INDEX:
                    result = st.drop_index(name, phys, uint8_t(arg));
                    break;
                // These are accepted as done, since the driver has no work for them; a client that
                // sends them must not see an error.
                case TA_UPD_STATISTICS:
                case TA_CHANGE_ORDER:
                case TA_ALTER_TABLE:
                case TA_START_IMPORT:
                case TA_END_IMPORT:
                    break;
                default:
                    result = E_ILLEGAL_ARGUMENT;
            }
        } catch (const StoreError &e) {
            result = busy_answer(e);
        }
    }
    // The argument goes back as it came, except for TA_NR_ROWS, which has put the row count into
    // it.
    out_.u32(arg);
    out_.u32(result);
}

// EXE_DB_CNTR: session, action word, three notification values.
void Driver::exe_db_cntr() {
    uint32_t sid = in_.u32();
    uint32_t action = in_.u32();
    in_.u32();
    in_.u32();
    in_.u32();
    uint8_t a = uint8_t(action & 0xff);
    uint32_t result = injected(EXE_DB_CNTR);
    Session *s = session(sid);
    if (result == 0 && !s) result = E_INVALID_SESSION;
    // When the commit has changes to write, the exit is not taken here: the flag passed to
    // commit() below lets the process end inside the commit instead.
    if (a != DA_COMMIT || !s || !s->dirty()) exit_if_asked(EXE_DB_CNTR);
    if (result == 0) {
        switch (a) {
            // The order matters: no commit while rows wait for a dictionary, then the rows, then
            // the BLOB changes, and the session's lists are cleared last because both steps read
            // them.
            case DA_COMMIT: {
                if (!s->parked.empty())
                    result = E_ILLEGAL_STATE;  // rows still wait for their dictionary
                else if (s->dirty())
                    result = store().commit(s->owner, s->changes, config_.exit_in == EXE_DB_CNTR);
                if (result == 0) result = apply_blob_changes(store(), *s);
                // A commit without changes and a failed one both take the rollback, which also
                // gives up locks the session holds without having changed a row.
                if (result == 0 && s->dirty())
                    s->forget();  // its rows and locks went with the commit
                else
                    rollback(*s);  // the transaction is over and its locks go
                break;
            }
            case DA_ABORT:
            case DA_AUDIT_ABORT:
                rollback(*s);
                break;
            case DA_SET_READONLY:
                // exe_update() then refuses requests that carry rows.
                s->read_only = true;
                break;
            case DA_START:
                s->in_transaction = true;
                break;
            case DA_NOT_ACTIVE:
            case DA_PREPARE_COMMIT:
            case DA_AUDIT_COMMIT:
                break;
            default:
                result = E_ILLEGAL_ARGUMENT;
        }
    }
    out_.u32(result);
    bool notifies = a == DA_COMMIT || a == DA_AUDIT_COMMIT;
    // A commit answer carries a part that other actions do not have: the notification with its
    // running number, or the word 0xffffffff in its place. Leaving it out would shift what the
    // client reads next.
    if (notifies && audit_ && result == 0)
        s->trail.write_notification(out_, ++audit_commits_, uint32_t(::time(nullptr)));
    else if (notifies)
        out_.u32(0xffffffffu);  // no notification follows
    // The records kept for the audit trail belong to the transaction and go when it is aborted.
    if (s && (a == DA_ABORT || a == DA_AUDIT_ABORT)) s->trail.discard();
}

// EXE_SESSION: session, code, block. The answer block is empty.
void Driver::exe_session() {
    uint32_t sid = in_.u32();
    in_.u32();
    in_.block(in_.u16());
    exit_if_asked(EXE_SESSION);
    uint32_t result = injected(EXE_SESSION);
    if (result == 0 && !session(sid)) result = E_INVALID_SESSION;
    out_.u16(0);
    out_.u32(result);
}

// EXE_SYSTEM: code, block. 5 version exchange, 6 server name and arguments, 9 a property.
void Driver::exe_system() {
    uint32_t code = in_.u32();
    std::vector<uint8_t> block = in_.block(in_.u16());
    exit_if_asked(EXE_SYSTEM);
    uint32_t result = injected(EXE_SYSTEM);
    std::string answer;
    if (result == 0 && code == SYS_VERSION) {
        static const uint8_t version[4] = {0, 0, 4, 1};
        // The four bytes have to match exactly; a mismatch gets the same 511 as a wrong protocol
        // number in ATT_SERVER.
        if (block.size() != 4 || std::memcmp(block.data(), version, 4) != 0) result = 511;
    } else if (result == 0 && code == SYS_SERVER_SPEC) {
        // The first byte is the length of the server name, followed by the name and then the
        // arguments. With a length of 3, the name is bytes 1 to 3 and the arguments start at byte
        // 4; the block must have at least 4 bytes.
        if (block.empty() || size_t(block[0]) + 1 > block.size()) {
            result = E_ILLEGAL_ARGUMENT;
        } else {
            std::string driverArgs(block.begin() + 1 + block[0], block.end());
            audit_ = is_audit_name(std::string(block.begin() + 1, block.begin() + 1 + block[0]));
            std::string error;
            // Parsed into a copy, so a refused text changes no setting, while settings the new
            // text does not name keep their values.
            Config next = config_;
            if (!next.parse(driverArgs, error)) {
                say("server arguments refused: " + error);
                result = 402;
            } else if (store_ && next.db != config_.db) {
                result = 402;  // one file per process once it is open
            } else {
                config_ = next;
            }
        }
    } else if (result == 0 && code == SYS_TEXT) {
        // Settings texts (the activity log's file and template); kept for the tests to ask.
        last_text_.assign(block.begin(), std::find(block.begin(), block.end(), uint8_t(0)));
    } else if (result == 0 && code == SYS_PROPERTY) {
        // A block of another size gives key 0, which matches no property. An unknown key is
        // answered with an empty text and success.
        uint32_t key = block.size() == 4 ? be32(block.data()) : 0;
        if (key == 0x70)
            answer = "msqlite 1";
        else if (key == 0x71)
            answer = "1.0";
        else if (key == PROPERTY_LAST_TEXT)
            answer = last_text_;
    }
    out_.u16(uint16_t(answer.size()));
    out_.bytes(answer.data(), answer.size());
    out_.u32(result);
}

void Driver::dd_info_table() {
    uint32_t sid = in_.u32();
    TableDef def = read_table_def(in_);
    exit_if_asked(DD_INFO_TABLE);
    uint32_t result = injected(DD_INFO_TABLE);
    if (result == 0 && !session(sid)) result = E_INVALID_SESSION;
    if (result == 0) {
        // std::move is a mere cast here: the key is built from def.name before the assignment
        // empties def.
        dicts_[{def.name, def.company}] = std::move(def);
        // The entry may be a replacement at the same address, so the version is what tells touch()
        // about it.
        ++sources_version_;
    }
    out_.u32(result);
}

// PERMISSION: roles, each a name and its keys' entries; the client enforces them, the driver
// only takes them in.
void Driver::permission() {
    // Three nested lists, each ended by an empty string: roles, the keys of a role and the entries
    // of a key. Nothing is kept, but the lists have to be walked to find the end of the request.
    for (;;) {
        uint16_t len = in_.u16();
        std::string role = in_.str(256);
        // The length counts the closing zero byte, so a role of five characters comes with 6 and
        // the empty role that ends the list with 1.
        if (len != role.size() + 1) throw BadRequest("role name length does not match");
        if (role.empty()) break;
        for (;;) {
            std::string key = in_.str(1024);
            if (key.empty()) break;  // end of the role's keys
            for (;;) {
                in_.u16();  // permission bits
                // 0 means that no condition text follows. Unlike the role's length, this one does
                // not count the closing zero byte.
                uint16_t cond = in_.u16();
                if (cond) {
                    std::string text = in_.str(65535);
                    if (text.size() != cond) throw BadRequest("condition length does not match");
                }
                std::string next = in_.str(1024);
                if (next.empty()) break;  // end of the key's entries
            }
        }
    }
    exit_if_asked(PERMISSION);
    out_.u32(injected(PERMISSION));
}

void Driver::send_compnr() {
    compnr_.read(in_);
    // Tables may now belong to other physical companies, so copies made under the old map must be
    // refreshed.
    ++sources_version_;
    exit_if_asked(SEND_COMPNR);
    out_.u32(injected(SEND_COMPNR));
}

// AUDITCOLS: configuration id, then key and level pairs up to an empty key.
void Driver::auditcols() {
    in_.u32();
    for (;;) {
        // The empty key ends the list and has no level behind it, so the test stands before the
        // second read.
        if (in_.str(256).empty()) break;
        in_.u32();
    }
    exit_if_asked(AUDITCOLS);
    out_.u32(injected(AUDITCOLS));
}

// ALTER_TABLE: name, company, alteration value, session, default row. The driver rewrites the
// table's rows into the layout of the dictionary it now holds for the table.
void Driver::alter_table() {
    std::string name = storage_name(in_.str(64));
    uint32_t company = in_.u32();
    in_.u32();  // alteration value: every alteration is a rewrite into the current layout
    uint32_t sid = in_.u32();
    uint32_t len = in_.u32();
    if (len > 30966) throw BadRequest("default row too long");
    std::vector<uint8_t> default_row = in_.block(len);
    exit_if_asked(ALTER_TABLE);
    uint32_t result = injected(ALTER_TABLE);
    Session *s = session(sid);
    if (result == 0 && !s) result = E_INVALID_SESSION;
    if (result == 0 && (name.empty() || company > 999)) result = E_ILLEGAL_ARGUMENT;
    const TableDef *def = result == 0 ? dictionary(name, uint16_t(company)) : nullptr;
    bool missing = result == 0 && (!def || pretends_missing(ALTER_TABLE));
    if (result == 0 && def) {
        uint16_t phys = compnr_.physical(name, uint16_t(company));
        if (s->changes.count({name, phys}))
            result = 203;  // not inside a transaction that changed the table
        else if ((result = in_write([&] { return store().lock_table(s->owner, name, phys); })) == 0)
            result = store().alter_table(*def, phys, default_row);
    }
    out_.u32(missing ? E_NO_DD : result);
    out_.u32(missing ? 1 : 0);
    // The entry has a fixed 20 bytes and is sent even when no dictionary is missing, then filled
    // with zeros. The name takes 8 bytes and the company two, high byte first: company 300 becomes
    // 1 and 44.
    uint8_t entries[20] = {};
    if (missing) {
        std::memcpy(entries, table_name_field(name).data(), 8);
        entries[8] = uint8_t(company >> 8);
        entries[9] = uint8_t(company);
    }
    out_.bytes(entries, 20);
    out_.u32(missing || result ? uint32_t(-1) : 0);
}

// EXE_BLOB: session, action; for 110-113 table, column, company, offset, in-process flag, size,
// uuid and the data.
void Driver::exe_blob() {
    uint32_t sid = in_.u32();
    uint32_t action = in_.u32();
    // Actions outside this range are taken to end after the action word, so nothing further is
    // read before the refusal.
    if (action < BLOB_READ || action > BLOB_SIZE) {
        exit_if_asked(EXE_BLOB);
        out_.u32(injected(EXE_BLOB) ? injected(EXE_BLOB) : E_ILLEGAL_ARGUMENT);
        return;
    }
    std::string table = storage_name(in_.str(64)), column = in_.str(64);
    uint16_t company = in_.u16();
    uint32_t offset = in_.u32();
    uint16_t inproc = in_.u16();
    uint32_t size = in_.u32();
    std::vector<uint8_t> uuid = in_.block(22);
    // An address means something inside one process and nowhere else, so this form is accepted
    // from an in-process client alone.
    if (inproc != 0 && !in_process_) throw BadRequest("in-process BLOB transfer on a process channel");
    if (size > MAX_BLOCK) throw BadRequest("BLOB piece too long");
    // Every action carries its size in bytes (a read: the room). In process the client's
    // buffer itself is named by its address.
    uint8_t *client_buffer = nullptr;
    std::vector<uint8_t> data;
    if (inproc != 0 && size != 0) {
        // The address comes as two 32-bit words, the high one first, and replaces the data in the
        // request. The client's buffer must hold size bytes and stay in place until the request is
        // answered, as a read is copied straight into it. A size of 0 carries no address.
        uint64_t high = in_.u32(), low = in_.u32();
        client_buffer = reinterpret_cast<uint8_t *>(uintptr_t((high << 32) | low));
        if (!client_buffer) throw BadRequest("in-process BLOB buffer without an address");
        if (action == BLOB_APPEND) data.assign(client_buffer, client_buffer + size);
    } else {
        data = in_.block(size);
    }
    exit_if_asked(EXE_BLOB);
    uint32_t result = injected(EXE_BLOB);
    if (result == 0 && !session(sid)) result = E_INVALID_SESSION;
    if (result == 0 && (table.empty() || column.empty() || column.size() > 8 || company > 999)) result = E_BAD_BLOB;
    // The key uses the physical company, so logical companies that share one see the same BLOB.
    std::string key = table + "/" + std::to_string(compnr_.physical(table, company)) + "/" + column + "/" +
                      std::string(uuid.begin(), uuid.end());
    std::vector<uint8_t> value;
    Session *s = result == 0 ? session(sid) : nullptr;
    try {
        if (result == 0) value = blob_seen(store(), *s, key);
        if (result == 0 && action == BLOB_APPEND) {
            // An offset beyond the end is refused, since it would leave a gap of undefined bytes.
            if (offset > value.size())
                result = E_BAD_BLOB;
            else {
                // The value is cut at the offset before the piece is added: 10 bytes with a piece
                // of 3 at offset 6 become 9 bytes. Offset 0 therefore starts the value afresh. The
                // result stays in the session until the commit.
                value.resize(offset);
                value.insert(value.end(), data.begin(), data.end());
                s->blobs[key] = value;
            }
        } else if (result == 0 && action == BLOB_CLEAR) {
            // An entry without a value records the removal; having no entry at all would mean that
            // this session did not touch the BLOB.
            s->blobs[key] = std::nullopt;
            value.clear();
        }
    } catch (const StoreError &e) {
        result = busy_answer(e);
    }
    out_.u32(result);
    if (action == BLOB_READ) {
        std::vector<uint8_t> piece;
        // A read past the end gives an empty piece and no error. With 250 bytes, offset 200 and
        // room for 100, the piece is the last 50.
        if (result == 0 && offset < value.size())
            piece.assign(value.begin() + offset,
                         value.begin() + offset + std::min<size_t>(size, value.size() - offset));
        out_.u16(client_buffer ? 1 : 0);
        out_.u32(uint32_t(piece.size()));
        if (client_buffer)
            std::memcpy(client_buffer, piece.data(), piece.size());
        else
            out_.bytes(piece.data(), piece.size());
    } else if (action == BLOB_SIZE) {
        out_.u32(result == 0 ? uint32_t(value.size()) : 0);
    }
}

// EXE_ROW_CNTR: session, table name, company, read kind, key.
void Driver::exe_row_cntr() {
    uint32_t sid = in_.u32();
    std::string name = storage_name(in_.str(64));
    uint16_t logical = in_.u16();
    uint32_t kind = in_.u32();
    std::vector<uint8_t> key = in_.block(in_.u16());
    exit_if_asked(EXE_ROW_CNTR);
    uint32_t result = injected(EXE_ROW_CNTR);
    Session *s = session(sid);
    if (result == 0 && !s) result = E_INVALID_SESSION;
    if (result == 0 && (name.empty() || kind > 8)) result = E_ILLEGAL_ARGUMENT;
    const TableDef *def = result == 0 ? dictionary(name, logical) : nullptr;
    if (result == 0 && (!def || pretends_missing(EXE_ROW_CNTR))) {
        out_.u16(0);
        out_.u32(E_NO_DD);
        write_missing({{name, logical}});
        return;
    }
    std::optional<std::vector<uint8_t>> row;
    if (result == 0) {
        const Index *pk = def->primary();
        uint16_t phys = compnr_.physical(name, logical);
        // The tests run in a fixed order: key length, table, lock, row. The lock is taken before
        // the row is read, so the row cannot change in between. Its branch has an empty body
        // because the condition has already stored the error in result.
        if (!pk || def->key_length(*pk) != key.size())
            result = E_ILLEGAL_KEY;
        else if (!store().table_exists(name, phys))
            result = E_TABLE_MISSING;
        else if ((kind == READ_EQ_LOCK || kind == READ_EQ_REF_LOCK) &&
                 (result = in_write([&] { return lock_rows(*s, name, phys, {key}); })) != 0) {
        } else if (!(row = visible(*s, name, phys, key))) {
            result = E_NOT_FOUND;
        } else if (kind >= 3) {
            // The reference check may need dictionaries of other tables. If some are missing, they
            // are named to the client in place of the row.
            std::vector<MissingDD> missing;
            result = check_restricted(*s, *def, logical, *row, kind, missing);
            if (result == E_NO_DD) {
                out_.u16(0);
                out_.u32(E_NO_DD);
                write_missing(missing);
                return;
            }
        }
    }
    // A row can have been read and then refused by the reference check, so both conditions are
    // needed before it is sent.
    if (row && result == 0) {
        out_.u16(uint16_t(row->size()));
        out_.bytes(row->data(), row->size());
    } else {
        out_.u16(0);
    }
    out_.u32(result);
}

// EXE_UPDATE: session, table count, per table its name, company and update rows; a count of 0
// continues with the rows that waited for their dictionaries.
void Driver::exe_update() {
    uint32_t sid = in_.u32();
    uint16_t tables = in_.u16();
    // The whole request is read before the session is looked at, so an error answer leaves the
    // channel at the start of the next request.
    std::vector<ParkedRows> sections;
    for (uint16_t t = 0; t < tables; ++t) {
        ParkedRows p;
        // The name field has no closing zero when all 8 bytes are used, so the string is built
        // with its length and its blank or zero padding is cut off.
        char name[8];
        in_.bytes(name, 8);
        std::string raw(name, 8);
        while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\0')) raw.pop_back();
        p.name = storage_name(raw);
        if (p.name.empty()) throw BadRequest("update rows of a table without a name");
        p.company = in_.u16();
        uint32_t size = in_.u32();
        if (size > MAX_BLOCK) throw BadRequest("update rows too long");
        // A section of size 0 has neither a row count nor rows behind it.
        if (size > 0) {
            p.count = in_.u32();
            p.space = in_.block(size);
        }
        sections.push_back(std::move(p));
    }
    exit_if_asked(EXE_UPDATE);
    uint32_t result = injected(EXE_UPDATE);
    Session *s = session(sid);
    if (result == 0 && !s) result = E_INVALID_SESSION;
    // A request without tables brings no new rows and passes even in a read-only session.
    if (result == 0 && s->read_only && !sections.empty()) result = E_READ_ONLY;
    if (result != 0) {
        out_.u32(result);
        return;
    }
    // New rows queue behind those already waiting. If dictionaries are missing they stay parked,
    // the client sends the dictionaries, and a request with 0 tables takes them up again. Until
    // then exe_db_cntr() refuses to commit.
    for (auto &p : sections) s->parked.push_back(std::move(p));
    std::vector<MissingDD> missing;
    for (const auto &p : s->parked)
        if (!dictionary(p.name, p.company)) missing.push_back({p.name, p.company});
    // Each section's records, decoded once for the dictionary check and for the write.
    std::vector<std::optional<std::vector<UpdateRecord>>> decoded(s->parked.size());
    if (missing.empty())
        for (size_t i = 0; i < s->parked.size(); ++i) {  // complex records need the dictionaries of their cascades
            const ParkedRows &p = s->parked[i];
            const TableDef &def = *dictionary(p.name, p.company);
            bool cascades = false, counts = false, checks = false;
            try {
                // A section that cannot be decoded is passed over here with decoded[i] left empty;
                // the write below decodes it again and reports the reason with the table's name.
                decoded[i] = decode_update_rows(def, p.space, p.count);
                for (const auto &r : *decoded[i]) {
                    bool clears = r.action == RA_CLEAR_REFS || r.action == RA_DROP_REFS;
                    // Clearing a table reaches into other tables when the driver keeps the
                    // counters, so in that case it needs the same dictionaries as a complex
                    // delete.
                    cascades |= r.action == RA_COMPLEX_DELETE || r.action == RA_COMPLEX_UPDATE ||
                                (clears && (r.flags & AF_DRIVER_COUNTS));
                    counts |= (r.flags & AF_DRIVER_COUNTS) != 0;
                    checks |= (r.flags & AF_DRIVER_CHECKS) != 0;
                }
            } catch (const BadRequest &) {
            }
            std::set<std::string> seen;
            if (cascades || checks) missing_for_cascade(def, p.company, cascades, checks, seen, missing);
            if (counts) missing_parents(def, p.company, missing);
        }
    // The pretence applies to requests that bring rows. The continuation with 0 tables is exempt,
    // or the parked rows would be held up a second time.
    if (missing.empty() && !sections.empty() && pretends_missing(EXE_UPDATE))
        for (const auto &p : sections) missing.push_back({p.name, p.company});
    if (!missing.empty()) {
        out_.u32(E_NO_DD);
        write_missing(missing);
        return;
    }
    // The queue is emptied before the write, so rows that fail are not tried again with the next
    // update. The order stays the same, which keeps work[i] and decoded[i] in step.
    std::vector<ParkedRows> work = std::move(s->parked);
    s->parked.clear();
    if (audit_) {  // an audit driver keeps what the main driver took, as it came
        for (const auto &p : work) {
            try {
                s->trail.add(p.name, p.company, decode_update_rows(*dictionary(p.name, p.company), p.space, p.count));
            } catch (const BadRequest &) {
            }
        }
        out_.u32(0);
        return;
    }
    // The whole update is one write transaction: each record's lock, its old-image compare and
    // its change happen with no other writer in between.
    const ParkedRows *failed = nullptr;
    std::string text;
    // Marks the session's lists before the first record, so that a failure in a later section also
    // takes back what earlier sections entered.
    const Session::ChangesMark before = s->mark();
    uint32_t err = in_write(
        [&]() -> uint32_t {
            for (size_t i = 0; i < work.size(); ++i) {
                const ParkedRows &p = work[i];
                const TableDef &def = *dictionary(p.name, p.company);
                // Set before the section is applied, because the error answer below takes the
                // table's name and company from it.
                failed = &p;
                text.clear();
                uint32_t e;
                try {
                    // A section that did not decode is decoded again for its reason.
                    e = apply_records(*s, def, p.company,
                                      decoded[i] ? *decoded[i] : decode_update_rows(def, p.space, p.count), text);
                } catch (const BadRequest &bad) {
                    e = E_ILLEGAL_ARGUMENT;
                    text = bad.what();
                }
                if (e) return e;
            }
            failed = nullptr;
            return 0;
        },
        [&] { s->back_to(before); });
    // A lock conflict may come from the store itself, before a section was begun, so it is
    // answered without naming one. Other errors are returned from inside the loop, where failed is
    // set; a new error path has to keep to that.
    if (err == 0 || err == E_DB_LOCKED) {
        out_.u32(err);
        return;
    }
    // The detailed answer is the outer code, the record's own error, the table's name in 8 bytes,
    // its company, and the text with its length in front.
    out_.u32(E_BUFFERED);
    out_.u32(err);
    out_.bytes(table_name_field(failed->name).data(), 8);
    out_.u16(failed->company);
    out_.u32(uint32_t(text.size()));
    out_.bytes(text.data(), text.size());
}

uint32_t Driver::apply_records(Session &s, const TableDef &def, uint16_t logical,
                               const std::vector<UpdateRecord> &records, std::string &text) {
    // Rows are stored, locked and found by their packed primary key, so nothing can be done for a
    // table without one.
    const Index *pkx = def.primary();
    if (!pkx) {
        text = "table has no primary index";
        return E_ILLEGAL_KEY;
    }
    uint16_t phys = compnr_.physical(def.name, logical);
    if (!store().table_exists(def.name, phys)) {
        text = "table does not exist";
        return E_TABLE_MISSING;
    }
    touch(s, def, phys);
    // Every row is locked before it is compared or changed.
    auto lock = [&](const std::vector<uint8_t> &pk) -> uint32_t {
        uint32_t e = lock_rows(s, def.name, phys, {pk});
        if (e) text = "row is locked";
        return e;
    };
    auto fail = [&](uint32_t e, const char *why) {
        text = why;
        return e;
    };
    // Both are references into the session, so an old image that ends one section or request can
    // meet its new image in the next.
    std::optional<std::vector<uint8_t>> &old_image = s.old_image;
    bool &skip_new = s.skip_new;
    for (const auto &given : records) {
        // A client that switched references off leaves the driver none to do.
        UpdateRecord rec = no_refs_ ? without_references(given) : given;
        std::vector<uint8_t> pk = def.pack(*pkx, rec.row);
        switch (rec.action) {
            case RA_INSERT: {
                if (uint32_t e = lock(pk)) return e;
                // With AF_IGNORE_DUPLICATE the existing row stays as it is. The break also passes
                // over the parent counters, which would otherwise count the same row twice.
                if (visible(s, def.name, phys, pk)) {
                    if (rec.flags & AF_IGNORE_DUPLICATE) break;
                    return fail(E_DUPLICATE, "duplicate primary key");
                }
                stage(s, def, phys, pk, &rec.row);
                // No old row and a new one: the counters of the parents this row refers to are
                // brought up to date in the same write.
                if (rec.flags & AF_DRIVER_COUNTS)
                    if (uint32_t e = parent_counters(s, def, logical, nullptr, &rec.row, rec.flags, text)) return e;
                break;
            }
            case RA_DELETE:
            case RA_COMPLEX_DELETE:
            case RA_UPDATE_OLD: {
                if (uint32_t e = lock(pk)) return e;
                // A delete with AF_PROMOTE takes the lock and leaves the row in place.
                if (rec.action == RA_DELETE && (rec.flags & AF_PROMOTE)) break;
                auto cur = visible(s, def.name, phys, pk);
                skip_new = false;
                if (!cur) {
                    if (rec.flags & AF_IGNORE_NOT_FOUND) {
                        // A missing row that may be ignored has no old image to offer, so the new
                        // image that follows must be passed over. The flag carries this to the
                        // next record, which clears it; without it that record would fail with
                        // E_ILLEGAL_STATE.
                        skip_new = rec.action == RA_UPDATE_OLD;
                        break;
                    }
                    return fail(E_NOT_FOUND, "row not found");
                }
                // The client sends the row as it read it. A difference in a single byte means that
                // someone changed it since, and the record is refused unless its flags allow it.
                if (*cur != rec.row && !(rec.flags & AF_IGNORE_CHANGED))
                    return fail(E_CHANGED, "row changed since it was read");
                if (rec.action == RA_UPDATE_OLD) {
                    // An update comes as two records; the first has locked and compared the row,
                    // and its image waits here for the second.
                    old_image = rec.row;
                    break;
                }
                if (uint32_t e =
                        delete_row(s, def, logical, phys, pk, *cur, rec.flags, rec.action == RA_COMPLEX_DELETE, text))
                    return e;
                break;
            }
            case RA_UPDATE_NEW:
            case RA_COMPLEX_UPDATE: {
                if (skip_new) {
                    skip_new = false;
                    break;
                }
                if (!old_image) return fail(E_ILLEGAL_STATE, "new image without its old image");
                // The pair was meant to lock and compare the row; the old image is dropped so that
                // it cannot join a later record.
                if (rec.flags & AF_CHECK_ONLY) {
                    old_image.reset();
                    break;
                }
                // Taken out of the session before the update runs, so a failure does not leave an
                // image behind for the next record.
                std::vector<uint8_t> before = std::move(*old_image);
                old_image.reset();
                if (uint32_t e = update_row(s, def, logical, phys, before, rec.row, rec.flags,
                                            rec.action == RA_COMPLEX_UPDATE, text))
                    return e;
                break;
            }
            case RA_REFCNT: {
                if (uint32_t e = lock(pk)) return e;
                auto cur = visible(s, def.name, phys, pk);
                if (!cur) return fail(E_NOT_FOUND, "row of the reference counter not found");
                for (const char *cn : {"Refcntd", "Refcntu"}) {
                    int c = def.column_by_name(cn);
                    // A table may have one of the counters or none; columns that are absent or not
                    // 4 bytes long are passed over.
                    if (c < 0 || def.columns[c].size != 4) continue;
                    uint16_t at = def.columns[c].offset;
                    // With the counter at 5, a value of 4 gives 5 + 2 = 7, -6 gives 2, and 7 sets
                    // it to (7 - 1) / 2 = 3. A value of -12 would give -1 and is refused.
                    int32_t v = int32_t(be32(rec.row.data() + at)), now = int32_t(be32(cur->data() + at));
                    // even values are twice the change; odd ones set the counter to (v - 1) / 2
                    int32_t next = (v & 1) ? (v - 1) / 2 : now + v / 2;
                    if (next < 0) return fail(E_REFCNT, "reference counter below zero");
                    put_be32(cur->data() + at, uint32_t(next));
                }
                // The row staged is the current one with new counters, so the other columns of the
                // client's record do not overwrite anything.
                stage(s, def, phys, pk, &*cur);
                break;
            }
            case RA_REPAIR: {
                if (uint32_t e = lock(pk)) return e;
                // A repair writes the given row over an existing one without comparing the old
                // contents and without touching reference counters.
                if (!visible(s, def.name, phys, pk)) {
                    if (rec.flags & AF_IGNORE_NOT_FOUND) break;
                    return fail(E_NOT_FOUND, "row not found");
                }
                stage(s, def, phys, pk, &rec.row);
                break;
            }
            case RA_CLEAR_REFS:
            case RA_DROP_REFS: {
                // The records above lock single rows; here the whole table is emptied, so the
                // table itself is locked.
                if (uint32_t e = store().lock_table(s.owner, def.name, phys)) return fail(e, "table is locked");
                // The references are dealt with while the rows can still be read; after the staged
                // clear there would be nothing left to derive them from.
                if (uint32_t e = clear_with_references(s, def, logical, phys, rec.flags, text)) return e;
                store().stage_clear(s.owner, def, phys);
                // For the rest of the transaction exe_tbl_cntr() treats the table as missing.
                if (rec.action == RA_DROP_REFS) s.changes[{def.name, phys}].dropped = true;
                break;
            }
            default:
                // The first failing record ends the section. What earlier records staged is not
                // taken back here but by the caller, whose write and undo span the whole update.
                return fail(E_ILLEGAL_ARGUMENT, "unknown record action");
        }
    }
    return 0;
}

}  // namespace msqlite
