// The msqlite driver: reads one request at a time from the client, answers it in the layout of
// its request code, and keeps sessions, dictionaries and the company map of one process.
#pragma once
#include "compnr_map.h"
#include "config.h"
#include "session.h"
#include "sql_agent.h"
#include "statement_cache.h"
#include "store.h"
#include "table_def.h"
#include "view_runner.h"
#include "view_store.h"
#include "wire.h"

#include <functional>
#include <map>
#include <memory>
#include <set>

namespace msqlite {

// The record as a client without references sends it: no reference flags, no complex codes.
UpdateRecord without_references(const UpdateRecord &record);

class Driver {
public:
    Driver(int in_fd, int out_fd);
    // A driver on channels that the caller keeps alive; `in_process`: the driver lives in its
    // client's process, so BLOB data crosses as addresses of the client's buffers.
    Driver(Channel &in, Channel &out, bool in_process);
    ~Driver();
    // Serves requests until the client closes the channel (0) or a request breaks its layout
    // (logged on standard error, 2). Open sessions are rolled back either way. The uncommitted
    // work of requests that follow each other closely shares one commit of the file (see
    // settle_between_requests).
    int run();
    enum class Served { ANSWERED, ENDED, LOST, FAILED };
    // Reads and answers one request: ENDED when the channel ended before it, LOST when it
    // ended inside it, FAILED when the request broke its layout or the file failed (logged
    // on standard error).
    Served serve_one();

    // For a host that loaded the driver as a library: the SQL agent's framed answer to framed
    // SQL packets (as SQL_MESSAGE carries them), and whether it lacks a table's dictionary
    // for a logical company (the settings' nodd for SQL_MESSAGE pretends so).
    std::vector<uint8_t> sql_answer(const std::vector<uint8_t> &packets) { return agent().answer(packets); }
    bool lacks_table(const std::string &name, uint16_t company);
    // Appends a line to the statement log of the settings (nothing without one).
    void log_statement(const std::string &text);
    // The name of a view with exactly one row on the driver's SQLite connection (made on the
    // first call; the file is not written). Empty while the file cannot be opened.
    std::string single_row_view();
    // For the library's native statements: the settings, the SQL agent, and a table's
    // dictionary (storage name) and physical company for a logical company.
    const Config &settings() const { return config_; }
    SqlAgent &sql_agent() { return agent(); }
    const TableDef *table_dictionary(const std::string &name, uint16_t company) const;
    uint16_t physical_company(const std::string &name, uint16_t company) const;
    // True after DET_SERVER: the client has let the driver go.
    bool detached() const { return detached_; }
    // Handles one request whose code has been read; throws ChannelEnd / BadRequest.
    void handle(uint8_t code);

private:
    struct MissingDD {
        std::string name;
        uint16_t company;
    };
    void att_server();
    void det_server();
    void att_session();
    void det_session();
    void exe_tbl_cntr();
    void exe_db_cntr();
    void exe_session();
    void exe_system();
    void dd_info_table();
    void permission();
    void sql_message();
    void exe_update();
    void exe_row_cntr();
    void send_compnr();
    void auditcols();
    void alter_table();
    void tolvani_sql();
    // Takes a view message's parameters into its view; true when they start a new run.
    bool take_parameters(View &view, ViewMessage &m);
    // 203: the next batch of the view's rows, running its query anew when `rerun`.
    void fetch_view(uint32_t id, View &view, Session &s, bool rerun, std::optional<int32_t> timeout);
    // 214: the UPDATE or DELETE of the view's table, filed in the session.
    void exec_view(uint32_t id, View &view, Session &s);
    ViewRunContext view_context(Session &s);
    // The dictionaries a view lacks; while the settings pretend, those of all its tables.
    std::vector<MissingDD> view_missing(const View &view, const ViewRunContext &ctx);
    void exe_blob();
    SqlAgent &agent();
    // A searched UPDATE or DELETE's rows filed for a session: in its transaction when one was
    // started, else as a unit of their own, committed at once. 0 or the error; a failure
    // changes nothing.
    uint32_t searched_change(Session &s, const TableDef &def, uint16_t phys, const KeyedRows &rows, bool deleting);
    // The dictionary of a table held for any logical company that maps to `phys`.
    const TableDef *dictionary_physical(const std::string &name, uint16_t phys) const;

    // The injected error for a request code, 0 when none.
    uint32_t injected(uint8_t code) const;
    // True (one time fewer) while the settings ask to answer 513 for the code.
    bool pretends_missing(uint8_t code);
    void exit_if_asked(uint8_t code);
    void delay_if_asked(uint8_t code) const;
    Session *session(uint32_t id);
    Store &store();
    const TableDef *dictionary(const std::string &name, uint16_t company) const;
    void write_missing(const std::vector<MissingDD> &missing);
    // A row as the session sees it: its own change, else the committed row.
    std::optional<std::vector<uint8_t>> visible(Session &s, const std::string &name, uint16_t phys,
                                                const std::vector<uint8_t> &pk);
    // Applies one table's update records to the session; 0 or the error of the failing record.
    uint32_t apply_records(Session &s, const TableDef &def, uint16_t logical, const std::vector<UpdateRecord> &records,
                           std::string &text);
    // Deletes a locked row the session sees as `row` with the reference work an update record
    // with `flags` asks for (`complex`: a complex delete's cascades too). 0 or the error, with `text`.
    uint32_t delete_row(Session &s, const TableDef &def, uint16_t logical, uint16_t phys,
                        const std::vector<uint8_t> &pk, const std::vector<uint8_t> &row, uint32_t flags, bool complex,
                        std::string &text);
    // Replaces the locked row `old_row` by `new_row`, whose key may differ, with the reference
    // work of an update (`complex`: a complex update's). 0 or the error, with `text`.
    uint32_t update_row(Session &s, const TableDef &def, uint16_t logical, uint16_t phys,
                        const std::vector<uint8_t> &old_row, const std::vector<uint8_t> &new_row, uint32_t flags,
                        bool complex, std::string &text);
    // A reference another table makes to this one, resolved against the child's dictionary.
    struct ChildLink {
        const TableDef *child;
        uint16_t logical, phys;
        std::vector<uint16_t> columns;  // the referencing columns in the child
        uint16_t flag;                  // the reference mode word
    };
    // The resolved references made to `def`; children without a dictionary go to `missing`.
    std::vector<ChildLink> children(const TableDef &def, uint16_t logical, std::vector<MissingDD> &missing) const;
    // The dictionaries the driver lacks: of every table a cascade from `def` can reach when it
    // runs the cascades, of the children restricted by lookup when it checks them.
    void missing_for_cascade(const TableDef &def, uint16_t logical, bool cascades, bool checks,
                             std::set<std::string> &seen, std::vector<MissingDD> &missing) const;
    // The child rows the session sees whose referencing columns hold `key`.
    std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> referencing(Session &s, const ChildLink &link,
                                                                                   const std::vector<uint8_t> &key);
    // The reference work of a parent row that is deleted (new_row null) or whose key changes:
    // cascades, nullifies, refuses (605) restricted ones. 0 or the error, with `text`. A key
    // change adds to `uncounted` the rows it nullified that the parent's Refcntd counted.
    uint32_t reference_work(Session &s, const TableDef &def, uint16_t logical, const std::vector<uint8_t> &old_row,
                            const std::vector<uint8_t> *new_row, int depth, std::string &text,
                            int32_t *uncounted = nullptr);
    // The parents' reference counters for a child row that comes (new_row), goes (old_row) or
    // changes (both). 0, 606 for a parent that does not exist, or another error, with `text`.
    uint32_t parent_counters(Session &s, const TableDef &def, uint16_t logical, const std::vector<uint8_t> *old_row,
                             const std::vector<uint8_t> *new_row, uint32_t flags, std::string &text);
    // The company a reference's parent is read in: the child's physical company for a
    // physical reference, else the child's logical one.
    uint16_t parent_company(const TableDef &def, uint16_t logical, const Reference &r) const;
    // The parents' dictionaries the counters need that the driver lacks.
    void missing_parents(const TableDef &def, uint16_t logical, std::vector<MissingDD> &missing) const;
    // A row that is deleted (new_row null) or whose key changes while referencing rows hold it:
    // its own counter not 0, or (with AF_DRIVER_CHECKS) a restricted-by-lookup child row. 0 or 605.
    uint32_t still_referenced(Session &s, const TableDef &def, uint16_t logical, const std::vector<uint8_t> &row,
                              const std::vector<uint8_t> *new_row, uint32_t flags, std::string &text);
    // The reference work of clearing or dropping a table the driver was given whole
    // (AF_DRIVER_COUNTS): each row's parents counted down, its children cascaded, refused with
    // AF_DRIVER_CHECKS while referencing rows hold it.
    uint32_t clear_with_references(Session &s, const TableDef &def, uint16_t logical, uint16_t phys, uint32_t flags,
                                   std::string &text);
    // Read modes 3-8 of the restricted-reference check: 0, 605, or 513 with `missing`.
    uint32_t check_restricted(Session &s, const TableDef &def, uint16_t logical, const std::vector<uint8_t> &row,
                              uint32_t mode, std::vector<MissingDD> &missing);
    uint32_t lock_rows(Session &s, const std::string &name, uint16_t phys, std::vector<std::vector<uint8_t>> keys);
    // Notes the table as touched by the session's transaction, with the dictionary `def`.
    TableChanges &touch(Session &s, const TableDef &def, uint16_t phys);
    // Files a change of the session (a null image deletes) and notes the table as touched.
    void stage(Session &s, const TableDef &def, uint16_t phys, const std::vector<uint8_t> &pk,
               const std::vector<uint8_t> *img);
    // Runs `attempt` in one write transaction of the file (see Store::write) that files
    // uncommitted work; 202 when the file stays busy beyond the lock wait. An `undoable`
    // attempt throws to undo what it did.
    uint32_t in_write(const std::function<uint32_t()> &attempt, const std::function<void()> &undo = {},
                      bool undoable = false);
    // 202 for a file that stayed busy (logged); any other failure of the file is thrown on.
    uint32_t busy_answer(const StoreError &e);
    void rollback(Session &s);
    // After an answer: commits the transaction the store holds once no request follows within
    // kIdleBeforeCommitMs or it has been held for Store::kHoldMs, and checkpoints a grown log
    // once none follows within kIdleBeforeCheckpointMs either. False when the commit failed
    // (logged).
    bool settle_between_requests();
    static constexpr int kIdleBeforeCommitMs = 1, kIdleBeforeCheckpointMs = 10;
    bool holding_ = false;  // run() serves the requests: the store may hold transactions
    int uxs_mode() const;

    WireIn in_;
    WireOut out_;
    Config config_;
    bool audit_ = false;  // started under an audit name: keeps audit trails
    // ATT_SERVER's data languages in order: the index is the data-language number.
    std::vector<std::string> data_languages_;
    bool no_refs_ = false;        // attached with "NO REFS": the client switched references off
    uint32_t audit_commits_ = 0;  // the number of the last trail committed
    std::string last_text_;       // the last EXE_SYSTEM code 1 text
    std::unique_ptr<Store> store_;
    // Per session id; kept while the driver runs, so that statements in use outlive a detach.
    std::map<uint32_t, StatementCache> statement_caches_;
    CompnrMap compnr_;
    std::map<std::pair<std::string, uint16_t>, TableDef> dicts_;
    uint64_t sources_version_ = 0;  // of dicts_, compnr_ and data_languages_: kept translations
    std::map<uint32_t, Session> sessions_;
    uint32_t next_session_ = 1;
    ViewStore views_;
    std::unique_ptr<SqlAgent> agent_;  // made at the first SQL_MESSAGE, after the settings
    bool detached_ = false;
    bool in_process_ = false;
    int statement_log_ = -1;  // opened at the first line
};

}  // namespace msqlite
