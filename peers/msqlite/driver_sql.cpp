// SQL_MESSAGE: the SQL agent over this driver's sessions, dictionaries and file, and the rule
// by which a searched UPDATE or DELETE is committed.
#include "driver.h"

namespace msqlite {

namespace {

// Added to a session id for the owner of a searched change committed on its own.
constexpr int64_t SEARCHED_CHANGE_OWNER = int64_t(1) << 32;

}  // namespace

SqlAgent &Driver::agent() {
    if (!agent_) {
        AgentHost host;
        host.dictionary = [this](const std::string &n, uint16_t c) { return dictionary(n, c); };
        host.dictionary_physical = [this](const std::string &n, uint16_t c) { return dictionary_physical(n, c); };
        host.physical = [this](const std::string &n, uint16_t c) { return compnr_.physical(n, c); };
        host.session = [this](uint32_t id) { return session(id); };
        host.store = [this]() -> Store & { return store(); };
        host.change = [this](Session &s, const TableDef &def, uint16_t phys, const KeyedRows &rows, bool deleting) {
            return searched_change(s, def, phys, rows, deleting);
        };
        host.statements = [this](uint32_t id) { return &statement_caches_[id]; };
        host.data_language = [this](int language) {
            return language >= 0 && size_t(language) < data_languages_.size() ? data_languages_[size_t(language)]
                                                                              : std::string();
        };
        host.statement_text = [this](const std::string &text) { log_statement(text); };
        host.sources_version = [this] { return sources_version_; };
        agent_ = std::make_unique<SqlAgent>(std::move(host), config_.sql_lie);
    }
    return *agent_;
}

// SQL_MESSAGE: length, packets; the answer is a length and the answer packets.
void Driver::sql_message() {
    uint32_t len = in_.u32();
    if (len > MAX_BLOCK) throw BadRequest("SQL packets too long");
    std::vector<uint8_t> answers = agent().answer(in_.block(len));
    exit_if_asked(SQL_MESSAGE);
    out_.u32(uint32_t(answers.size()));
    out_.bytes(answers.data(), answers.size());
}

const TableDef *Driver::dictionary_physical(const std::string &name, uint16_t phys) const {
    if (const TableDef *d = dictionary(name, phys); d && compnr_.physical(name, phys) == phys) return d;
    for (const auto &[key, def] : dicts_)
        if (key.first == name && compnr_.physical(name, key.second) == phys) return &def;
    return nullptr;
}

// The command protocol has no commit of its own: a searched change outside a transaction the
// client started is committed as its own unit, under an owner of its own, so that it takes no
// other uncommitted row of the session with it.
uint32_t Driver::searched_change(Session &s, const TableDef &def, uint16_t phys, const KeyedRows &rows, bool deleting) {
    if (s.read_only) return E_READ_ONLY;
    std::vector<std::vector<uint8_t>> keys;
    for (const auto &r : rows) keys.push_back(r.first);
    auto file = [&](Session &into) {
        return in_write([&] {
            if (uint32_t e = lock_rows(into, def.name, phys, keys)) return e;
            for (const auto &[pk, img] : rows) stage(into, def, phys, pk, deleting ? nullptr : &img);
            return uint32_t(0);
        });
    };
    if (s.in_transaction) {
        // A lock conflict files nothing: the locks are taken before the first row is filed.
        return file(s);
    }
    Session unit;
    unit.owner = {s.owner.pid, s.owner.session + SEARCHED_CHANGE_OWNER};
    uint32_t result = file(unit);
    if (result == 0 && unit.dirty()) result = store().commit(unit.owner, unit.changes, false);
    if (result != 0) store().end(unit.owner, unit.changes);
    return result;
}

const TableDef *Driver::table_dictionary(const std::string &name, uint16_t company) const {
    std::string stored = storage_name(name);
    return stored.empty() ? nullptr : dictionary(stored, company);
}

uint16_t Driver::physical_company(const std::string &name, uint16_t company) const {
    return compnr_.physical(storage_name(name), company);
}

}  // namespace msqlite
