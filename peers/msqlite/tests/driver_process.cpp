// Test side of the driver protocol: a started msqlite and requests written from their layouts.
#include "driver_process.h"

#include "driver.h"
#include "protocol.h"

#include <sqlite3.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace msqlite::test {

// Plays the client to a msqlite driver, which is either a forked process behind pipes or a socket
// pair, or a Driver loop on a thread of the test. A request method writes its fields in wire
// order, flushes and reads the answer to its end, because bytes left over would be taken for the
// next answer. Requests split into a send and an answer half let a test act in between. finish()
// closes the request channel and collects the exit status; the helpers at the end build sample
// rows and database paths.
DriverProcess::DriverProcess(bool sockets) {
    const char *bin = std::getenv("MSQLITE_BIN");
    if (!bin) throw std::runtime_error("MSQLITE_BIN is not set");
    int a[2], b[2];
    if (sockets) {
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, a) != 0) throw std::runtime_error("socketpair");
    } else if (::pipe(a) != 0 || ::pipe(b) != 0) {
        throw std::runtime_error("pipe");
    }
    // Taken before the fork, so that the child passes on the id of the test process and not its
    // own.
    std::string client = std::to_string(::getpid());
    pid_ = ::fork();
    // The child leaves only through execl or _exit, so it never runs the exit handler that removes
    // the test directory.
    if (pid_ == 0) {
        std::string w, r;
        if (sockets) {
            ::close(a[0]);
            w = r = std::to_string(a[1]);
        } else {
            ::close(a[0]);
            ::close(b[1]);
            // The driver writes answers to a[1] and reads requests from b[0]. It has closed its
            // copy of b[1], which would otherwise keep its own request pipe open and hide the end
            // of input.
            w = std::to_string(a[1]);
            r = std::to_string(b[0]);
        }
        std::string desc = "msqlite (test:" + client + (sockets ? "/LSOCKET)" : "/PIPE)");
        ::execl(bin, desc.c_str(), client.c_str(), sockets ? "289" : "321", w.c_str(), r.c_str(), (char *)nullptr);
        ::_exit(127);
    }
    if (sockets) {
        ::close(a[1]);
        from_driver_ = to_driver_ = a[0];
    } else {
        ::close(a[1]);
        ::close(b[0]);
        from_driver_ = a[0];
        to_driver_ = b[1];
    }
    in_ = std::make_unique<WireIn>(from_driver_);
    out_ = std::make_unique<WireOut>(to_driver_);
}

// Runs the driver in this process, so both sides share one address space, as blob_in_place needs.
// The pipes are laid out as for a forked driver.
DriverProcess::DriverProcess(InProcess) {
    int a[2], b[2];
    if (::pipe(a) != 0 || ::pipe(b) != 0) throw std::runtime_error("pipe");
    from_driver_ = a[0];
    to_driver_ = b[1];
    // The thread gets its two descriptors by value, since the arrays are gone once the constructor
    // returns. It owns them and closes them itself.
    loop_ = std::thread([this, requests = b[0], answers = a[1]] {
        FdChannel in(requests), out(answers);
        {
            // The inner scope destroys the driver before its channels are closed.
            Driver driver(in, out, true);
            loop_status_ = driver.run();
        }
        ::close(requests);
        ::close(answers);
    });
    in_ = std::make_unique<WireIn>(from_driver_);
    out_ = std::make_unique<WireOut>(to_driver_);
}

// A forked driver is killed first, so the wait in finish() cannot hang on it. A loop on a thread
// ends when its request pipe is closed.
DriverProcess::~DriverProcess() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
    if (pid_ > 0 || loop_.joinable()) finish();
}

// Returns the loop's status, the exit code of the process, or 128 plus the signal that ended it
// (137 after SIGKILL, which is 9). It gives -1 when there is nothing left to wait for.
int DriverProcess::finish() {
    if (to_driver_ >= 0) ::close(to_driver_);
    to_driver_ = -1;
    if (loop_.joinable()) {
        // The answer pipe stays open until the loop has ended, so a last answer does not meet a
        // closed pipe. The join also makes loop_status_ readable here.
        loop_.join();
        if (from_driver_ >= 0) ::close(from_driver_);
        from_driver_ = -1;
        return loop_status_;
    }
    if (from_driver_ >= 0 && from_driver_ != to_driver_) ::close(from_driver_);
    from_driver_ = -1;
    int status = 0;
    if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_) {
        // Marks the process as collected, so the destructor neither signals nor waits for that id
        // again.
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return -1;
}

// Needs a started process: kill() takes an id that is not positive for a group or for every
// process. finish() then collects it, and its status is dropped.
void DriverProcess::kill_now() {
    ::kill(pid_, SIGKILL);
    finish();
}

// Sends the bytes as they stand and reads nothing; an answer they cause is left for the caller.
void DriverProcess::raw(const std::vector<uint8_t> &bytes) {
    out_->bytes(bytes.data(), bytes.size());
    out_->flush();
}

// Only E_NO_DD is followed by a list: a count, then per table 8 name bytes and a 16-bit company.
// Other results pass through without a read. The padding blanks are cut from the names.
Answer DriverProcess::read_missing(Answer a) {
    if (a.result == E_NO_DD) {
        uint32_t n = in_->u32();
        for (uint32_t i = 0; i < n; ++i) {
            char name[8];
            in_->bytes(name, 8);
            std::string s(name, 8);
            while (!s.empty() && s.back() == ' ') s.pop_back();
            a.missing.push_back({s, in_->u16()});
        }
    }
    return a;
}

Answer DriverProcess::system(uint32_t code, const std::vector<uint8_t> &block) {
    out_->u8(EXE_SYSTEM);
    out_->u32(code);
    out_->u16(uint16_t(block.size()));
    out_->bytes(block.data(), block.size());
    out_->flush();
    Answer a;
    a.row = in_->block(in_->u16());
    a.result = in_->u32();
    return a;
}

Answer DriverProcess::attach(const std::string &arguments) {
    Answer v = system(SYS_VERSION, {0, 0, 4, 1});
    // A refused version ends the attach here, before anything else is sent.
    if (v.result) return v;
    // The block is the byte 7, the letters of "msqlite" and the arguments, with each comma turned
    // into the byte 1. So "fail=17:107,nodd=17:3" travels as two settings around that byte. The
    // same arguments go out again below with their commas kept.
    std::vector<uint8_t> driverArgs{7};
    for (char c : std::string("msqlite")) driverArgs.push_back(uint8_t(c));
    for (char c : arguments) driverArgs.push_back(c == ',' ? 0x01 : uint8_t(c));
    system(SYS_SERVER_SPEC, driverArgs);
    out_->u8(ATT_SERVER);
    out_->u32(1);
    out_->u16(1);
    out_->u16(1);
    out_->u32(SQL_PROTOCOL);
    out_->str("tester");
    out_->str("6.2.0");
    out_->str("/qve@host 261227 01:00:00");
    out_->str("/qve@host std msqlite " + arguments);
    out_->u32(2);
    out_->str("en_US");
    out_->u8(0);
    out_->str("nl_NL");
    out_->u8(1);
    out_->flush();
    Answer a;
    a.sessions = in_->u32();
    a.pid = in_->u32();
    a.level = in_->u32();
    a.protocol = in_->u32();
    a.idle = in_->u8();
    a.result = in_->u32();
    return a;
}

Answer DriverProcess::att_session(const std::string &name) {
    out_->u8(ATT_SESSION);
    out_->str(name);
    out_->flush();
    Answer a;
    // The id of the new session, which later requests carry, arrives ahead of the result.
    a.arg = in_->u32();
    a.result = in_->u32();
    return a;
}

Answer DriverProcess::det_session(uint32_t id) {
    out_->u8(DET_SESSION);
    out_->u32(id);
    out_->u8(2);
    out_->flush();
    Answer a;
    a.result = in_->u32();
    return a;
}

Answer DriverProcess::det_server() {
    out_->u8(DET_SERVER);
    out_->flush();
    Answer a;
    a.result = in_->u32();
    return a;
}

Answer DriverProcess::dd(uint32_t session, const TableDef &def) {
    out_->u8(DD_INFO_TABLE);
    out_->u32(session);
    write_table_def(*out_, def);
    out_->flush();
    Answer a;
    a.result = in_->u32();
    return a;
}

Answer DriverProcess::table(uint32_t session, const std::string &name, uint16_t company, uint32_t action,
                            uint32_t arg) {
    send_table(session, name, company, action, arg);
    return table_answer();
}

// The sending half of table(). The caller must collect the answer with table_answer() before it
// reads any other.
void DriverProcess::send_table(uint32_t session, const std::string &name, uint16_t company, uint32_t action,
                               uint32_t arg) {
    out_->u8(EXE_TBL_CNTR);
    out_->u32(session);
    out_->str(name);
    out_->u16(company);
    out_->u32(action);
    out_->u32(arg);
    out_->u32(1);
    out_->flush();
}

Answer DriverProcess::table_answer() {
    Answer a;
    a.arg = in_->u32();
    a.result = in_->u32();
    return read_missing(a);
}

Answer DriverProcess::db(uint32_t session, uint32_t action) {
    out_->u8(EXE_DB_CNTR);
    out_->u32(session);
    out_->u32(action);
    out_->u32(0);
    out_->u32(0);
    out_->u32(0);
    out_->flush();
    Answer a;
    a.result = in_->u32();
    // Only the low byte of the action decides whether a number follows the result: 0x101 masks to
    // 1 and reads one, 0x102 does not.
    if ((action & 0xff) == 1 || (action & 0xff) == 7) a.arg = in_->u32();
    return a;
}

Answer DriverProcess::update(uint32_t session, const std::vector<TableRows> &tables) {
    send_update(session, tables);
    return update_answer();
}

void DriverProcess::send_update(uint32_t session, const std::vector<TableRows> &tables) {
    out_->u8(EXE_UPDATE);
    out_->u32(session);
    out_->u16(uint16_t(tables.size()));
    for (const auto &t : tables) {
        std::string n = t.def.name;
        // The name field is exactly 8 bytes wide, so a shorter name is filled with blanks.
        n.resize(8, ' ');
        out_->bytes(n.data(), 8);
        out_->u16(t.company);
        std::vector<uint8_t> space = encode_update_rows(t.def, t.records);
        out_->u32(uint32_t(space.size()));
        // The record count travels only with a block that is not empty; for a table without record
        // bytes, the zero size is the last field.
        if (!space.empty()) {
            out_->u32(uint32_t(t.records.size()));
            out_->bytes(space.data(), space.size());
        }
    }
    out_->flush();
}

Answer DriverProcess::update_answer() {
    Answer a;
    a.result = in_->u32();
    // A buffered change that failed brings its own error number, table and message. The 16-bit
    // field between name and text is not kept but must be read to reach the text.
    if (a.result == E_BUFFERED) {
        a.detail = in_->u32();
        char name[8];
        in_->bytes(name, 8);
        a.detail_table.assign(name, 8);
        in_->u16();
        auto text = in_->block(in_->u32());
        a.text.assign(text.begin(), text.end());
    }
    return read_missing(a);
}

ViewAnswer DriverProcess::view(uint32_t id, uint32_t session, const ViewBody &body, bool body_expected) {
    out_->u8(TOLVANI_SQL);
    out_->u32(id);
    out_->u32(session);
    out_->bytes(body.bytes.data(), body.bytes.size());
    out_->flush();
    ViewAnswer a;
    a.id = in_->u32();
    // With `body_expected` false the answer ends after the id, and reading on would block or eat
    // the next answer.
    if (!body_expected) return a;
    a.code = in_->u8();
    // The code decides what follows. Here it is a list of 10-byte entries, 8 name bytes and a
    // big-endian company; unlike in read_missing, the names keep their blanks.
    if (a.code == 220) {
        uint32_t n = in_->u32();
        for (uint32_t i = 0; i < n; ++i) {
            auto entry = in_->block(10);
            a.missing.push_back({std::string(entry.begin(), entry.begin() + 8), be16(entry.data() + 8)});
        }
    } else if (a.code == 221 || a.code == 222) {
        uint32_t size = in_->u32();
        // A size of 0 ends the answer; the row count is present only before a block.
        if (size) {
            a.rows = in_->u32();
            a.space = in_->block(size);
        }
    } else if (a.code == 229) {
        a.error = in_->u32();
        a.text = in_->str();
    }
    return a;
}

Answer DriverProcess::read(uint32_t session, const std::string &name, uint16_t company, uint32_t kind,
                           const std::vector<uint8_t> &key) {
    out_->u8(EXE_ROW_CNTR);
    out_->u32(session);
    out_->str(name);
    out_->u16(company);
    out_->u32(kind);
    out_->u16(uint16_t(key.size()));
    out_->bytes(key.data(), key.size());
    out_->flush();
    Answer a;
    // The row comes before the result, so its length has to be read even when the read failed.
    a.row = in_->block(in_->u16());
    a.result = in_->u32();
    return read_missing(a);
}

Answer DriverProcess::compnr(const std::string &env,
                             const std::vector<std::tuple<std::string, uint16_t, std::vector<uint16_t>>> &nodes) {
    out_->u8(SEND_COMPNR);
    out_->str(env);
    out_->u32(uint32_t(nodes.size()));
    for (const auto &[driverArgs, phys, logical] : nodes) {
        out_->str(driverArgs);
        out_->u32(1);
        out_->u16(phys);
        out_->u16(uint16_t(logical.size()));
        for (auto l : logical) out_->u16(l);
    }
    out_->flush();
    Answer a;
    a.result = in_->u32();
    return a;
}

// Sends the address of `buffer` in place of the data, so it works only with a driver in this
// process. The buffer must hold `size` bytes and stay valid until the answer has arrived.
Answer DriverProcess::blob_in_place(uint32_t session, uint32_t action, const std::string &table,
                                    const std::string &column, uint16_t company, uint32_t offset, uint8_t *buffer,
                                    uint32_t size) {
    out_->u8(EXE_BLOB);
    out_->u32(session);
    out_->u32(action);
    out_->str(table);
    out_->str(column);
    out_->u16(company);
    out_->u32(offset);
    out_->u16(1);
    out_->u32(size);
    // The locator is the same 22 bytes as in blob(), so both reach the same value for a given
    // table, column and company.
    out_->bytes("0123456789abcdefghijkl", 22);
    if (size != 0) {
        const uint64_t address = reinterpret_cast<uintptr_t>(buffer);
        // The address goes as two 32-bit halves, the high one first.
        out_->u32(uint32_t(address >> 32));
        out_->u32(uint32_t(address));
    }
    out_->flush();
    Answer a;
    a.result = in_->u32();
    if (action == 110) {
        a.arg = in_->u16();  // the in-process flag: no data follows
        // Only the length is answered; the row is sized to it and holds zeros, while the data
        // itself is expected in `buffer`.
        a.row.resize(in_->u32());
    } else if (action == 113) {
        a.arg = in_->u32();
    }
    return a;
}

Answer DriverProcess::blob(uint32_t session, uint32_t action, const std::string &table, const std::string &column,
                           uint16_t company, uint32_t offset, const std::vector<uint8_t> &data, uint32_t size) {
    out_->u8(EXE_BLOB);
    out_->u32(session);
    out_->u32(action);
    // Other actions consist of the session and the action alone.
    if (action >= 110 && action <= 113) {
        out_->str(table);
        out_->str(column);
        out_->u16(company);
        out_->u32(offset);
        out_->u16(0);
        // Action 111 takes its length from `data` and ignores `size`; the others send `size` and a
        // block of that many zeros.
        uint32_t n = action == 111 ? uint32_t(data.size()) : size;
        out_->u32(n);
        out_->bytes("0123456789abcdefghijkl", 22);
        if (action == 111)
            out_->bytes(data.data(), data.size());
        else
            out_->bytes(std::vector<uint8_t>(n).data(), n);  // the data block travels whenever the size is not 0
    }
    out_->flush();
    Answer a;
    a.result = in_->u32();
    if (action == 110) {
        in_->u16();
        a.row = in_->block(in_->u32());
    } else if (action == 113) {
        a.arg = in_->u32();
    }
    return a;
}

// The offsets leave no gaps: 4 + 12 + 4 + 4 + 4 gives the real_len of 28, set by hand since no
// reader computes it here. sample_row writes to these offsets, so both change together. Index 1 is
// on kkey, index 2 on nm.
TableDef sample_table(const std::string &name) {
    TableDef d;
    d.name = name;
    d.columns = {
        {"kkey", 4, 0, 3, 0, 1, 9, 0},     {"nm", 12, 4, 6, 0, 1, 12, 0},    {"Refcntd", 4, 16, 3, 0, 1, 9, 0},
        {"Refcntu", 4, 20, 3, 0, 1, 9, 0}, {"amount", 4, 24, 3, 0, 1, 9, 0},
    };
    d.indexes = {{1, 0, 1, {0}}, {2, 0, 1, {1}}};
    d.real_len = 28;
    return d;
}

// Gives the same four big-endian bytes that sample_row puts at the start of a row, so it equals
// the packed primary key.
std::vector<uint8_t> key_of(uint32_t key) {
    std::vector<uint8_t> k(4);
    put_be32(k.data(), key);
    return k;
}

// Fits only the layout of sample_table. The name is cut or filled with blanks to 12 bytes, so
// "name7" gets seven of them; both reference counters stay 0.
std::vector<uint8_t> sample_row(const TableDef &def, uint32_t key, const std::string &name, uint32_t amount) {
    std::vector<uint8_t> r(def.real_len, 0);
    put_be32(r.data(), key);
    std::memset(r.data() + 4, ' ', 12);
    std::memcpy(r.data() + 4, name.data(), std::min<size_t>(12, name.size()));
    put_be32(r.data() + 24, amount);
    return r;
}

// Commits rows 1 to n for company 100 and puts the same keys, names and amounts into an in-memory
// SQLite database, against which a test can compare answers. There the names carry no blanks. The
// caller closes `*mirror`, which is not set when the update or the commit fails.
bool load_sample(DriverProcess &d, uint32_t session, const TableDef &def, uint32_t n, uint32_t (*amount)(uint32_t),
                 sqlite3 **mirror) {
    std::vector<UpdateRecord> recs;
    for (uint32_t k = 1; k <= n; ++k)
        recs.push_back({k, RA_INSERT, 0, sample_row(def, k, "name" + std::to_string(k), amount(k))});
    if (d.update(session, {{def, 100, recs}}).result != 0 || d.db(session, DA_COMMIT).result != 0) return false;
    if (sqlite3_open(":memory:", mirror) != SQLITE_OK) return false;
    std::string sql = "CREATE TABLE t(kkey INTEGER, nm TEXT, amount INTEGER);";
    for (uint32_t k = 1; k <= n; ++k)
        sql += "INSERT INTO t VALUES(" + std::to_string(k) + ",'name" + std::to_string(k) + "'," +
               std::to_string(amount(k)) + ");";
    return sqlite3_exec(*mirror, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

namespace {

// One private directory per test process, removed with everything in it when the process ends.
const std::string &test_directory() {
    static const std::string *directory = [] {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/msqlite_test_XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
        // Never freed, so the exit handler can still read the path whatever order statics are
        // destroyed in.
        auto *kept = new std::string(pattern);
        std::atexit([] {
            // With an error code, remove_all reports a failure instead of throwing out of an exit
            // handler.
            std::error_code ignored;
            std::filesystem::remove_all(test_directory(), ignored);
        });
        return kept;
    }();
    return *directory;
}

}  // namespace

// The same tag gives the same path within a process, so no driver may still have that file open.
// The log and shared-memory files go too, as SQLite would otherwise find an old log beside the new
// database.
std::string fresh_db(const std::string &tag) {
    std::string path = test_directory() + "/" + tag + ".db";
    for (const char *suffix : {"", "-wal", "-shm"}) ::unlink((path + suffix).c_str());
    return path;
}

}  // namespace msqlite::test
