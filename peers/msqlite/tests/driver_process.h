// Test side of the driver protocol: starts msqlite as the database client does (pipes or a socket
// pair, the argument vector of a started driver) and writes requests from their layouts.
#pragma once
#include <thread>
#include "table_def.h"
#include "update_image.h"
#include "wire.h"

#include <memory>
#include <string>
#include <vector>

struct sqlite3;

namespace msqlite::test {

struct Missing {
    std::string name;
    uint16_t company;
};

struct Answer {
    uint32_t result = 0;
    uint32_t arg = 0;                // EXE_TBL_CNTR argument, EXE_DB_CNTR notification
    std::vector<uint8_t> row;        // EXE_ROW_CNTR row, EXE_BLOB data
    std::vector<Missing> missing;    // 513 lists
    uint32_t detail = 0;             // 520: the failing record's error
    std::string detail_table, text;  // 520: its table and text
    uint32_t sessions = 0, level = 0, protocol = 0, pid = 0;
    uint8_t idle = 0;
};

// The answer to a view message: the view id, then by its code the missing dictionaries (220),
// a batch of reduced rows (221, 222) or an error (229); code 0 when only the id came.
struct ViewAnswer {
    uint32_t id = 0;
    uint8_t code = 0;
    std::vector<Missing> missing;
    uint32_t rows = 0;
    std::vector<uint8_t> space;
    uint32_t error = 0;
    std::string text;
};

// A view message body written from its layout (big-endian numbers, texts with their NUL).
struct ViewBody {
    std::vector<uint8_t> bytes;
    ViewBody &u8(uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    ViewBody &u16(uint16_t v) { return u8(uint8_t(v >> 8)).u8(uint8_t(v)); }
    ViewBody &u32(uint32_t v) { return u16(uint16_t(v >> 16)).u16(uint16_t(v)); }
    ViewBody &str(const std::string &t) {
        bytes.insert(bytes.end(), t.begin(), t.end());
        return u8(0);
    }
    ViewBody &raw(const std::vector<uint8_t> &b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
};

struct TableRows {
    TableDef def;
    uint16_t company;
    std::vector<UpdateRecord> records;
};

class DriverProcess {
public:
    // Starts msqlite; `sockets` picks a socket pair (flag word 289) over pipes (321).
    explicit DriverProcess(bool sockets = false);
    // The driver as a library in this process: its loop on a thread of its own over pipes,
    // BLOB data crossing as addresses.
    struct InProcess {};
    explicit DriverProcess(InProcess);
    ~DriverProcess();

    // Version exchange, server arguments (EXE_SYSTEM 5 and 6) and ATT_SERVER.
    Answer attach(const std::string &arguments);
    Answer system(uint32_t code, const std::vector<uint8_t> &block);
    Answer att_session(const std::string &name);
    Answer det_session(uint32_t id);
    Answer det_server();
    Answer dd(uint32_t session, const TableDef &def);
    Answer table(uint32_t session, const std::string &name, uint16_t company, uint32_t action, uint32_t arg = 0);
    // The two halves of table(): the request, and later its answer.
    void send_table(uint32_t session, const std::string &name, uint16_t company, uint32_t action, uint32_t arg = 0);
    Answer table_answer();
    Answer db(uint32_t session, uint32_t action);
    Answer update(uint32_t session, const std::vector<TableRows> &tables);
    // The two halves of update(): the request, and later its answer.
    void send_update(uint32_t session, const std::vector<TableRows> &tables);
    Answer update_answer();
    Answer read(uint32_t session, const std::string &name, uint16_t company, uint32_t kind,
                const std::vector<uint8_t> &key);
    Answer compnr(const std::string &env,
                  const std::vector<std::tuple<std::string, uint16_t, std::vector<uint16_t>>> &nodes);
    Answer blob(uint32_t session, uint32_t action, const std::string &table, const std::string &column,
                uint16_t company, uint32_t offset, const std::vector<uint8_t> &data, uint32_t size = 0);
    // The same with the in-process flag: the request names buffer by its address (size bytes
    // to append, or the room of a read).
    Answer blob_in_place(uint32_t session, uint32_t action, const std::string &table, const std::string &column,
                         uint16_t company, uint32_t offset, uint8_t *buffer, uint32_t size);

    // TOLVANI_SQL: a view message; `body_expected` false for a message of queued ids alone.
    ViewAnswer view(uint32_t id, uint32_t session, const ViewBody &body, bool body_expected = true);
    // Writes raw bytes as a request; the caller reads what it expects.
    void raw(const std::vector<uint8_t> &bytes);
    WireIn &in() { return *in_; }
    WireOut &out() { return *out_; }
    // Closes the channel and waits for the driver; its exit status (or 128 + signal).
    int finish();
    void kill_now();
    pid_t pid() const { return pid_; }

private:
    Answer read_missing(Answer a);
    pid_t pid_ = -1;
    std::thread loop_;
    int loop_status_ = -1;
    int to_driver_ = -1, from_driver_ = -1;
    std::unique_ptr<WireIn> in_;
    std::unique_ptr<WireOut> out_;
};

// A small table: key column "kkey" (4 bytes) as index 1, name "nm" (12 bytes, unique index 2),
// counters Refcntd and Refcntu, and a 4-byte amount.
TableDef sample_table(const std::string &name = "tsabc001");
std::vector<uint8_t> sample_row(const TableDef &def, uint32_t key, const std::string &name, uint32_t amount);
std::vector<uint8_t> key_of(uint32_t key);

// Rows 1..n of the sample table ("name<k>", amount(k)), inserted in company 100 and committed
// by `session`, and the same rows in table t(kkey, nm, amount) of a new in-memory SQLite
// `mirror`; false when a step failed.
bool load_sample(DriverProcess &d, uint32_t session, const TableDef &def, uint32_t n, uint32_t (*amount)(uint32_t),
                 sqlite3 **mirror);

// A fresh SQLite file under the test's temporary directory.
std::string fresh_db(const std::string &tag);

}  // namespace msqlite::test
