// The SQL agent: statement packets in order, their records and answers.
#include "sql_agent.h"

#include "plan_change.h"
#include "plan_walk.h"
#include "protocol.h"
#include "result_rows.h"
#include "statement_cache.h"
#include "wire.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace msqlite {

namespace {

// SQLITE_TRANSIENT makes SQLite copy the bytes, so the statement's parameters can be cleared or
// replaced while a cursor still steps. A NONE value makes no binding call, and SQLite reads a
// parameter without a binding as NULL.
void bind_value(sqlite3_stmt *st, int i, const BoundValue &v) {
    switch (v.kind) {
        case BoundValue::INTEGER:
            sqlite3_bind_int64(st, i, v.integer);
            break;
        case BoundValue::REAL:
            sqlite3_bind_double(st, i, v.real);
            break;
        case BoundValue::TEXT:
            sqlite3_bind_text(st, i, v.bytes.data(), int(v.bytes.size()), SQLITE_TRANSIENT);
            break;
        case BoundValue::BLOB:
            sqlite3_bind_blob(st, i, v.bytes.data(), int(v.bytes.size()), SQLITE_TRANSIENT);
            break;
        case BoundValue::NONE:
            break;
    }
}

// This driver keeps no reference counters and runs no cascades: a delete of a row that
// takes part in a reference, or an update of a referencing column, is left to row actions.
// An update of other columns changes nothing the references see.
bool touches_references(const TableDef &def, const ChangePlan &plan) {
    // A delete counts references in both directions. An update looks just at the columns it
    // writes, and only as the `from` side of a reference.
    if (plan.target.deleting) return !def.to_refs.empty() || !def.from_refs.empty();
    for (int position : plan.positions)
        for (const Reference &ref : def.to_refs)
            if (ref.from == def.columns[size_t(position)].name) return true;
    return false;
}

constexpr int32_t E_TIMEOUT = 313;

// The state tokens of the statement states 0-3.
constexpr uint16_t state_token[] = {SQLNWTStmtNotCreated, SQLNWTStmtPrepared, SQLNWTStmtAttached, SQLNWTStmtExecuted};

const Diagnostic sequence(const std::string &text) { return {"HY010", int32_t(E_ILLEGAL_STATE), text}; }

// The length in front of a packet is itself a bs4 item, five bytes in all. `extra` changes the
// stated length and adds no bytes, which is how the "frame" lie is told.
void frame(std::vector<uint8_t> &out, const std::vector<uint8_t> &packet, int32_t extra = 0) {
    item::bs4(out, int32_t(packet.size()) + extra);
    out.insert(out.end(), packet.begin(), packet.end());
}

// The head is 8 bytes: a token of 3 and a bs4 item of 5. fetch and tell_lie count on this when
// they patch bytes at fixed offsets, such as the count value at byte 9.
std::vector<uint8_t> head(uint16_t kind, int32_t id) {
    std::vector<uint8_t> p;
    item::token(p, kind);
    item::bs4(p, id);
    return p;
}

// One encoded parameter value (a type token and its value, or SQLNWTNull); an array value
// gives its elements.
std::vector<BoundValue> read_value(PlanReader &in, bool element = false) {
    BoundValue v;
    uint16_t t = in.token();
    switch (t) {
        case SQLNWTNull:
            break;
        case SQLNWTTypeInteger:
        case SQLNWTTypeDate:
        case SQLNWTTypeIntervalDays:
            v.kind = BoundValue::INTEGER;
            v.integer = in.bs4();
            break;
        case SQLNWTTypeTimeStamp:
        case SQLNWTTypeIntervalSeconds:
            v.kind = BoundValue::INTEGER;
            v.integer = in.bs8();
            break;
        case SQLNWTTypeReal:
            v.kind = BoundValue::REAL;
            v.real = in.real();
            break;
        case SQLNWTTypeString:
        case SQLNWTTypeRaw:
            v.kind = t == SQLNWTTypeString ? BoundValue::TEXT : BoundValue::BLOB;
            v.bytes = std::string(in.memory());
            break;
        case SQLNWTTypeArray: {
            // Arrays go one level deep. An element therefore gives exactly one value, which is
            // what lets the loop below take front(). An array of count 0 gives an empty list, and
            // its markers then stay unbound in `statement`.
            if (element) in.fail("an array inside an array value");
            int16_t n = in.bs2();
            if (n < 0) in.fail("negative count " + std::to_string(n));
            std::vector<BoundValue> all;
            for (int i = 0; i < n; ++i) all.push_back(read_value(in, true).front());
            return all;
        }
        default:
            in.fail("value type token " + std::to_string(t) + " is unknown");
    }
    return {v};
}

}  // namespace

void item::token(std::vector<uint8_t> &out, uint16_t code) {
    out.insert(out.end(), {TOKEN, uint8_t(code >> 8), uint8_t(code)});
}

void item::bs2(std::vector<uint8_t> &out, int16_t value) {
    out.insert(out.end(), {BS2, uint8_t(uint16_t(value) >> 8), uint8_t(value)});
}

void item::bs4(std::vector<uint8_t> &out, int32_t value) {
    uint8_t b[4];
    put_be32(b, uint32_t(value));
    out.push_back(BS4);
    out.insert(out.end(), b, b + 4);
}

// The length is written as given, in 16 bits, so a caller with longer data must cut or refuse it
// first, as `diagnostic` and the row encoder do.
void item::memory(std::vector<uint8_t> &out, const void *bytes, uint16_t length) {
    out.insert(out.end(), {MEMORY, uint8_t(length >> 8), uint8_t(length)});
    auto *b = static_cast<const uint8_t *>(bytes);
    out.insert(out.end(), b, b + length);
}

SqlAgent::SqlAgent(AgentHost host, std::string lie) : host_(std::move(host)), lie_(std::move(lie)) {}

SqlAgent::~SqlAgent() = default;

// Runs the framed packets in order and frames their answers. When a prepare lacks dictionaries the
// run stops there, and that packet with everything behind it is held for a later message.
std::vector<uint8_t> SqlAgent::answer(const std::vector<uint8_t> &packets) {
    std::vector<Packet> answers;
    // Failures count within one message: a fetch or skip sent along with an execution that failed
    // gets no second answer, while one in a later message is judged afresh.
    failed_.clear();
    frame_lie_.reset();
    const std::vector<uint8_t> &work = packets;
    if (!held_.empty()) {
        // Held packets wait for the hand-on that follows the dictionaries; any other message
        // means the client gave them up.
        PlanReader first(work.data(), work.size());
        bool hand_on = false;
        if (!work.empty()) {
            int32_t length = first.bs4();
            // The stated length is not checked yet at this point, so it is clamped between 0 and
            // the bytes that are there before the packet is looked into.
            PlanReader p(work.data() + first.offset(),
                         std::min(size_t(std::max(length, 0)), work.size() - first.offset()));
            hand_on = p.take(SQLNWTPacketForDriver) && p.take(SQLNWTHandlePendingPackets);
        }
        if (!hand_on) held_.clear();
    }
    for (size_t at = 0; at < work.size();) {
        PlanReader f(work.data() + at, work.size() - at);
        int32_t length = f.bs4();
        size_t body = at + f.offset();
        // The sign is tested before the cast, and the length is compared with what remains, so no
        // sum can overflow.
        if (length < 0 || size_t(length) > work.size() - body) throw BadRequest("SQL packet frame past the message");
        if (!packet(work.data() + body, size_t(length), answers)) {
            held_.assign(work.begin() + long(at), work.end());  // from this packet on
            break;
        }
        at = body + size_t(length);
    }
    std::vector<uint8_t> out;
    for (size_t i = 0; i < answers.size(); ++i) frame(out, answers[i], frame_lie_ == i ? 1000 : 0);
    return out;
}

// Runs one packet. False means it was not carried out for lack of dictionaries and must be run
// again from its start; the caller keeps it. A malformed packet throws BadRequest.
bool SqlAgent::packet(const uint8_t *p, size_t n, std::vector<Packet> &out) {
    PlanReader in(p, n);
    uint16_t kind = in.token();
    if (kind == SQLNWTPacketForDriver) {
        uint16_t what = in.token();
        if (what == SQLNWTLanguageLevel) {
            int32_t level = in.bs4();
            Packet a;
            item::token(a, SQLNWTLanguageLevel);
            item::bs4(a, level);
            item::bs4(a, 1);
            out.push_back(std::move(a));
        } else if (what == SQLNWTHandlePendingPackets) {
            std::vector<uint8_t> held;
            // The bytes move to a local buffer first: the packets run below read from it, and a
            // packet that stops again refills `held_` from it.
            held.swap(held_);
            for (size_t at = 0; at < held.size();) {  // framed by this agent: whole
                // A frame is the bs4 type byte, four length bytes and then the body, so the length
                // is read at 1 and the body starts at 5.
                size_t length = be32(held.data() + at + 1);
                if (!packet(held.data() + at + 5, length, out)) {
                    held_.assign(held.begin() + long(at), held.end());
                    break;
                }
                at += 5 + length;
            }
        } else {
            throw BadRequest("unknown driver packet " + std::to_string(what));
        }
    } else if (kind == SQLNWTPacketForStmt) {
        int32_t id = in.bs4();
        uint16_t what = in.token();
        if (what == SQLNWTPacketPrepare) {
            in.bs4();  // ANSI mode: the plan says everything the driver runs
            // The plan is the rest of the packet, so prepare gets the raw bytes and this path
            // leaves without the check for left-over items at the end.
            return prepare(id, p + in.offset(), n - in.offset(), out);
        }
        statement_packet(id, what, in, out);
    } else {
        throw BadRequest("unknown SQL packet head " + std::to_string(kind));
    }
    // Each other packet has to be read to its last item, even when its statement is unknown. That
    // is why statement_packet reads the arguments before it looks at the statement.
    if (!in.at_end()) throw BadRequest("items after the SQL packet");
    return true;
}

// Leaves one of three results: a statement in state 1, a statement that carries its fault, or a
// list of missing dictionaries with nothing stored. Only the last returns false, so the same
// packet can be run again once the dictionaries are there.
bool SqlAgent::prepare(int32_t id, const uint8_t *plan, size_t n, std::vector<Packet> &out) {
    Statement s;
    s.plan.assign(plan, plan + n);
    try {
        PlanReader r(plan, n);
        s.query = !(r.take(SQLNWTETDelete) || r.take(SQLNWTETUpdate));
        // The dictionaries the plan needs: all must be there before anything of it runs.
        std::vector<std::pair<std::string, int16_t>> missing;
        // A query names its tables anywhere in its tree, so the whole plan is walked and one
        // answer can list all that is missing. A change is asked for its target table alone.
        if (s.query) {
            PlanReader walk(plan, n);
            walk_row_source(walk, [&](const std::string &name, int16_t company) {
                std::string stored = plan_table_name(name);
                if (!host_.dictionary(stored, uint16_t(company))) missing.emplace_back(name, company);
            });
            if (!walk.at_end()) walk.fail("items after the plan");
        } else {
            ChangeTarget t = read_change_target(plan, n);
            if (!host_.dictionary_physical(t.table, t.company)) missing.emplace_back(t.table, int16_t(t.company));
        }
        if (!missing.empty()) {
            Packet a;
            item::token(a, SQLNWTMissingDDs);
            item::bs2(a, int16_t(missing.size()));
            for (const auto &[name, company] : missing) {
                item::memory(a, name.data(), uint16_t(std::min<size_t>(name.size(), 65535)));
                item::bs2(a, company);
            }
            out.push_back(std::move(a));
            return false;
        }
        if (s.query) {  // a trial: what cannot run is known before the execution
            // No session is known before the attach, so the trial runs as if no table had been
            // touched. exec translates again with the session's own view.
            PlanSource src = source(nullptr);
            translate_query(plan, n, src);
        } else {
            ChangeTarget t = read_change_target(plan, n);
            PlanSource src = source(nullptr);
            translate_change(plan, n, *host_.dictionary_physical(t.table, t.company), src);
        }
        s.state = 1;
    } catch (const BadRequest &e) {
        // A plan that cannot run gets no answer here. The fault stays with the statement, which
        // has not reached state 1, and exec reports it.
        s.fault = Diagnostic{"HY000", int32_t(E_QUERY), e.what()};
    } catch (const NotRunnable &e) {
        s.fault = Diagnostic{e.sqlstate, e.native, e.what()};
    }
    // A statement already stored under this id is replaced, along with its parameters and any open
    // cursor.
    statements_[id] = std::move(s);
    return true;
}

// The source answers whether the session has changed a table, which decides if its own rows must
// be read too. It keeps the session pointer, so it must not outlive the session; a null session
// has touched nothing.
PlanSource SqlAgent::source(Session *s) {
    return PlanSource{host_.dictionary, host_.physical,
                      [s](const std::string &name, uint16_t company) {
                          return s && s->changes.count({name, company}) > 0;
                      },
                      host_.data_language};
}

// Besides building the record this marks the statement as failed for the rest of the message,
// which silences later fetches and skips. `state` must be 0 to 3, as it indexes the token table.
SqlAgent::Packet SqlAgent::diagnostic(int32_t id, int state, const Diagnostic &d) {
    failed_.insert(id);
    Packet a = head(SQLNWTDiagRec, id);
    item::token(a, state_token[state]);
    // The SQL state travels as exactly five characters: a shorter one is filled with spaces and a
    // longer one cut.
    std::string sqlstate = (d.sqlstate + "     ").substr(0, 5);
    item::memory(a, sqlstate.data(), 5);
    item::bs4(a, d.native);
    item::memory(a, d.text.data(), uint16_t(std::min<size_t>(d.text.size(), 65535)));
    return a;
}

void SqlAgent::statement_packet(int32_t id, uint16_t kind, PlanReader &in, std::vector<Packet> &out) {
    auto it = statements_.find(id);
    Statement *s = it == statements_.end() ? nullptr : &it->second;
    switch (kind) {
        case SQLNWTPacketAttach: {
            int32_t session = in.bs4();
            // A statement that was not prepared is passed over silently; its execution will report
            // the reason. The session number is not looked up here either, but in exec.
            if (!s || s->state == 0) return;
            s->cursor.reset();
            s->session = uint32_t(session);
            s->state = 2;
            return;
        }
        case SQLNWTPacketBindParams: {
            Statement unknown;  // a statement never prepared here: its values are read and dropped
            return bind(s ? *s : unknown, in);
        }
        case SQLNWTPacketSetMaxRows: {
            int32_t rows = in.bs4();
            if (s) s->max_rows = rows;
            return;
        }
        case SQLNWTPacketSetTimeOut: {
            int32_t seconds = in.bs4();
            if (s) s->timeout = seconds;
            return;
        }
        case SQLNWTPacketExec:
            if (!s) return out.push_back(diagnostic(id, 0, sequence("the statement was not prepared")));
            return exec(id, *s, out);
        case SQLNWTPacketFetch: {
            int32_t rows = in.bs4();
            if (!s) return out.push_back(diagnostic(id, 0, sequence("the statement was not prepared")));
            return fetch(id, *s, rows, out);
        }
        case SQLNWTPacketSkipRows: {
            int32_t rows = in.bs4();
            in.bs4();  // rows wanted after the skip: the next fetch asks for its own
            if (!s) return out.push_back(diagnostic(id, 0, sequence("the statement was not prepared")));
            return skip(id, *s, rows, out);
        }
        // Break drops the rows, values and limits of the last execution and leaves the statement
        // attached, ready for new values and another execution.
        case SQLNWTPacketBreak:
            if (s) {
                s->cursor.reset();
                s->params.clear();
                s->max_rows = s->timeout = 0;
                if (s->state == 3) s->state = 2;
            }
            return;
        case SQLNWTPacketClose:
            // Close works from state 2, so an executed statement has to go through a break first;
            // in state 3 nothing changes.
            if (s && s->state == 2) {
                s->state = 1;
                s->session = 0;
            }
            return;
        case SQLNWTPacketDestroy:
            if (s) statements_.erase(it);
            return;
    }
    throw BadRequest("unknown statement packet " + std::to_string(kind));
}

void SqlAgent::bind(Statement &s, PlanReader &in) {
    int32_t n = in.bs4();
    if (n < 0) in.fail("negative count " + std::to_string(n));
    s.params.clear();  // every execution sends all its values
    for (int32_t i = 0; i < n; ++i) {
        uint32_t id = uint32_t(in.bs4());
        // If an id comes twice, the later value replaces the earlier one.
        s.params[id] = read_value(in);
    }
}

// The checks follow the states in order: prepared, attached, session alive. After them the
// statement falls back to state 2, and it reaches 3 only when a cursor stands. A later failure
// therefore leaves it attached and ready to run again.
void SqlAgent::exec(int32_t id, Statement &s, std::vector<Packet> &out) {
    if (s.state == 0) return out.push_back(diagnostic(id, 0, s.fault ? *s.fault : sequence("not prepared")));
    if (s.state == 1) return out.push_back(diagnostic(id, 1, sequence("the statement is not attached")));
    Session *session = host_.session(s.session);
    if (!session)
        return out.push_back(diagnostic(
            id, s.state, {"HY000", int32_t(E_INVALID_SESSION), "no driver session " + std::to_string(s.session)}));
    s.cursor.reset();  // an execution starts anew: no rows of the last one stay
    s.state = 2;
    s.delivered = 0;
    if (!s.query) return exec_change(id, s, *session, out);
    Relation rel;
    try {
        // `rel` is a copy, because the cursor takes it over below while the native or cached
        // relation has to serve the next execution.
        rel = s.native ? *s.native : translated(s, session);
    } catch (const BadRequest &e) {
        return out.push_back(diagnostic(id, 2, {"HY000", int32_t(E_QUERY), e.what()}));
    } catch (const NotRunnable &e) {
        return out.push_back(diagnostic(id, 2, {e.sqlstate, e.native, e.what()}));
    }
    sqlite3_stmt *st = statement(rel.sql, s, *session, out, id);
    if (!st) return;
    std::optional<Cursor::Clock::time_point> deadline;
    // The time limit starts with the execution and covers all its fetches, including the time the
    // client spends between them.
    if (s.timeout > 0) deadline = Cursor::Clock::now() + std::chrono::seconds(s.timeout);
    // The session number is captured by value, so the SQLite statement goes back through the
    // session it was taken for, whatever `s.session` holds by then.
    s.cursor = std::make_unique<Cursor>(st, std::move(rel), deadline,
                                        [this, session = s.session](sqlite3_stmt *done) { finish(session, done); });
    s.state = 3;
}

// Reuses the last translation while the source version and every recorded "touched" answer are the
// same. A table the session has changed since then makes it translate again, as the SQL must then
// read the session's rows as well.
Relation SqlAgent::translated(Statement &s, Session *session) {
    const uint64_t version = host_.sources_version ? host_.sources_version() : 0;
    PlanSource src = source(session);
    auto unchanged = [&](const Translation &t) {
        // Without a version to compare there is no sign of a changed dictionary, so nothing is
        // reused.
        if (!host_.sources_version || t.version != version) return false;
        for (const auto &[name, company, touched] : t.touched)
            if (src.touched(name, company) != touched) return false;
        return true;
    };
    if (s.translation && unchanged(*s.translation)) return s.translation->relation;
    s.translation.reset();
    Translation t;
    t.version = version;
    // Wraps the question so that each table asked about is recorded with its answer; `unchanged`
    // repeats exactly these questions next time.
    src.touched = [&t, touched = src.touched](const std::string &name, uint16_t company) {
        const bool answer = touched(name, company);
        t.touched.emplace_back(name, company, answer);
        return answer;
    };
    t.relation = translate_query(s.plan.data(), s.plan.size(), src);
    s.translation = std::move(t);
    return s.translation->relation;
}

// Makes a statement that has no plan. The empty relation marks it as native, and set_native fills
// it before an execution; it is attached and fetched like any other.
void SqlAgent::prepare_native(int32_t id) {
    Statement s;
    s.state = 1;
    s.native = Relation{};
    statements_[id] = std::move(s);
}

// An id that is unknown or was prepared from a plan is left alone, so a plan's statement cannot be
// turned into a native one.
void SqlAgent::set_native(int32_t id, Relation relation, std::vector<BoundValue> values) {
    auto it = statements_.find(id);
    if (it == statements_.end() || !it->second.native) return;
    it->second.native = std::move(relation);
    it->second.markers = std::move(values);
}

// Gives the text to put after FROM: the quoted table, or, when the session has changed it, a
// subquery in brackets that includes the session's rows.
std::string SqlAgent::table_source(uint32_t session, const TableDef &def, uint16_t physical) {
    Session *s = host_.session(session);
    if (!s || s->changes.count({def.name, physical}) == 0) return "\"" + data_table(def.name, physical) + "\"";
    // The session's own ids are numbers of this driver: written into the text, so that the
    // statement's "?" markers are the printed ones alone.
    std::string sql = session_rows_sql(def, physical);
    // The search goes on from the same place after each replacement. That ends, because the number
    // written there contains no question mark.
    for (auto [marker, value] : {std::pair<std::string, int64_t>{"?1", s->owner.pid}, {"?2", s->owner.session}})
        for (size_t at = sql.find(marker); at != std::string::npos; at = sql.find(marker, at))
            sql.replace(at, marker.size(), std::to_string(value));
    return "(" + sql + ")";
}

sqlite3_stmt *SqlAgent::statement(const std::string &sql, const Statement &s, const Session &session,
                                  std::vector<Packet> &out, int32_t id) {
    sqlite3 *db = host_.store().handle();
    // SQL functions belong to a connection, so they are registered again whenever the store's
    // handle is another one.
    if (functions_for_ != db) {
        register_engine_functions(db);
        functions_for_ = db;
    }
    if (host_.statement_text) host_.statement_text(sql);
    StatementCache *cache = host_.statements ? host_.statements(s.session) : nullptr;
    sqlite3_stmt *st = nullptr;
    int rc = SQLITE_OK;
    if (cache)
        st = cache->acquire(db, sql, rc);
    else
        rc = sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &st, nullptr);
    // The answer is added here, so a null result tells the caller to return without a further one.
    // The message is read before the finalize.
    if (rc != SQLITE_OK) {
        out.push_back(diagnostic(id, s.state, sqlite_failure(db, rc)));
        if (!cache) sqlite3_finalize(st);
        return nullptr;
    }
    for (int i = 1, n = sqlite3_bind_parameter_count(st); i <= n; ++i) {
        const char *name = sqlite3_bind_parameter_name(st, i);
        if (!name) {  // a "?" of a printed statement: its value in marker order
            if (size_t(i) <= s.markers.size()) bind_value(st, i, s.markers[size_t(i) - 1]);
            continue;
        }
        std::string p = name;
        if (p == "?1") {
            sqlite3_bind_int64(st, i, session.owner.pid);
        } else if (p == "?2") {
            sqlite3_bind_int64(st, i, session.owner.session);
        } else if (p.compare(0, 2, ":p") == 0) {  // :p<id> or :p<id>_<element from 1>
            // ":p12_3" gives id 12 and element index 2, and ":p12" gives index 0. An element
            // written as 0 wraps to a huge index and is left unbound like any index past the list.
            char *end = nullptr;
            uint32_t pid = uint32_t(std::strtoul(p.c_str() + 2, &end, 10));
            size_t element = *end == '_' ? std::strtoul(end + 1, nullptr, 10) - 1 : 0;
            auto it = s.params.find(pid);
            if (it == s.params.end() || element >= it->second.size()) continue;  // unbound: NULL
            bind_value(st, i, it->second[element]);
        }
    }
    return st;
}

// The counterpart of `statement`: it must choose by the same session, so that a cached statement
// returns to its cache and is not finalized.
void SqlAgent::finish(uint32_t session, sqlite3_stmt *st) {
    StatementCache *cache = host_.statements ? host_.statements(session) : nullptr;
    if (cache)
        cache->release(st);
    else
        sqlite3_finalize(st);
}

// Works in two steps: it reads the keys and new images of all affected rows, then hands them to
// the host in one call. A refused value or a failed step therefore leaves the table untouched.
void SqlAgent::exec_change(int32_t id, Statement &s, Session &session, std::vector<Packet> &out) {
    settle();  // the file is about to be written
    ChangeTarget target = read_change_target(s.plan.data(), s.plan.size());
    const TableDef *def = host_.dictionary_physical(target.table, target.company);
    if (!def) return out.push_back(diagnostic(id, 2, {"HY000", int32_t(E_NO_DD), "no dictionary for " + target.table}));
    ChangePlan plan;
    try {
        PlanSource src = source(&session);
        plan = translate_change(s.plan.data(), s.plan.size(), *def, src);
    } catch (const BadRequest &e) {
        return out.push_back(diagnostic(id, 2, {"HY000", int32_t(E_QUERY), e.what()}));
    } catch (const NotRunnable &e) {
        return out.push_back(diagnostic(id, 2, {e.sqlstate, e.native, e.what()}));
    }
    if (touches_references(*def, plan))
        return out.push_back(
            diagnostic(id, 2, {"QP999", 215, "changes that touch references are not run by this driver"}));
    sqlite3_stmt *st = statement(plan.sql, s, session, out, id);
    if (!st) return;
    KeyedRows rows;
    int rc;
    // Result column 0 is the row's key, 1 its present image, and from 2 on the new values in the
    // order of `plan.positions`. Each new value is written into a copy of the image, so the other
    // columns keep their bytes.
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        auto blob = [&](int i) {
            auto *p = static_cast<const uint8_t *>(sqlite3_column_blob(st, i));
            return std::vector<uint8_t>(p, p + sqlite3_column_bytes(st, i));
        };
        std::vector<uint8_t> img = blob(1);
        for (size_t k = 0; k < plan.positions.size(); ++k) {
            if (auto refused = write_value(def->columns[size_t(plan.positions[k])], st, int(2 + k), img)) {
                finish(s.session, st);
                return out.push_back(diagnostic(id, 2, *refused));
            }
        }
        rows.emplace_back(blob(0), std::move(img));
    }
    if (rc != SQLITE_DONE) {
        // The diagnostic is made first, since finishing the statement may replace the connection's
        // error message.
        Diagnostic d = sqlite_failure(host_.store().handle(), rc);
        finish(s.session, st);
        return out.push_back(diagnostic(id, 2, d));
    }
    // The read is over before the host writes, so this statement does not stay open across the
    // change.
    finish(s.session, st);
    if (uint32_t e = host_.change(session, *def, target.company, rows, target.deleting)) {
        const char *text = e == E_RECORD_LOCKED ? "Record locked"
                           : e == E_READ_ONLY   ? "The transaction is read-only"
                           : e == E_DB_LOCKED   ? "Database is locked"
                                                : "The change failed";
        return out.push_back(diagnostic(id, 2, {"QP999", int32_t(e), text}));
    }
    std::vector<Packet> mine{head(SQLNWTNrRowsProcessed, id)};
    item::bs4(mine[0], int32_t(rows.size()));
    tell_lie(mine, false, out.size());
    out.insert(out.end(), mine.begin(), mine.end());
}

// An answer holds up to two packets: the rows, if there are any, and then a diagnostic or the end
// of the set. Rows read before a failure are still delivered, with the diagnostic behind them.
void SqlAgent::fetch(int32_t id, Statement &s, int32_t rows, std::vector<Packet> &out) {
    if (failed_.count(id)) return;  // its execution was answered already
    if (s.state != 3 || !s.cursor)
        return out.push_back(diagnostic(id, s.state, sequence("the statement was not executed")));
    if (s.cursor->timed_out()) return out.push_back(diagnostic(id, 3, {"QP999", E_TIMEOUT, ""}));
    // A count of zero or less fetches one row.
    int64_t want = rows > 0 ? rows : 1;
    auto open = [&] { return s.max_rows <= 0 || s.delivered < s.max_rows; };
    std::vector<Packet> mine{head(SQLNWTResultSet, id)};
    Packet &set = mine[0];
    item::bs4(set, 0);  // the row count, written when known
    int32_t m = 0;
    std::optional<Diagnostic> failure;
    try {
        // The row limit is tested before `next`, so no row is taken from the cursor and then lost.
        while (m < want && open() && s.cursor->next(set)) {
            ++m;
            ++s.delivered;
        }
    } catch (const Diagnostic &d) {
        failure = d;
    }
    if (m > 0)
        put_be32(set.data() + 9, uint32_t(m));
    else
        mine.clear();
    if (failure)
        mine.push_back(diagnostic(id, 3, *failure));
    else if (!open() || s.cursor->at_end())
        mine.push_back(head(SQLNWTEndOfSet, id));
    else if (mine.empty())  // a row failed without a diagnostic: cannot happen, answered as the end
        mine.push_back(head(SQLNWTEndOfSet, id));
    // A scan that fills its batches will ask again: its next rows are read while the client
    // works on these.
    const bool scanning = !failure && m == want && open() && !s.cursor->at_end();
    // One scan is remembered at a time. A fetch that is no scan clears the note if it was its own,
    // and leaves another statement's alone.
    if (scanning || ahead_id_ == id) {
        ahead_id_ = scanning ? id : 0;
        // Never more than the row limit allows: with 50 wanted, max_rows 120 and 100 delivered, 20
        // rows may be read ahead.
        ahead_left_ = scanning ? (s.max_rows > 0 ? std::min(want, s.max_rows - s.delivered) : want) : 0;
    }
    tell_lie(mine, true, out.size());
    out.insert(out.end(), std::make_move_iterator(mine.begin()), std::make_move_iterator(mine.end()));
}

// Reads part of the noted batch and can be called again for the rest. The statement is looked up
// each time, as it may have been destroyed or broken off since the fetch.
void SqlAgent::read_ahead(size_t rows) {
    auto it = statements_.find(ahead_id_);
    if (ahead_left_ <= 0 || it == statements_.end() || it->second.state != 3 || !it->second.cursor) {
        ahead_left_ = 0;
        return;
    }
    const size_t asked = std::min(rows, size_t(ahead_left_));
    const size_t taken = it->second.cursor->read_ahead(asked);
    // Fewer rows than asked means the end, a failure or a row without a form. Reading ahead stops
    // there, and the next fetch finds out which.
    ahead_left_ = taken < asked ? 0 : ahead_left_ - int64_t(taken);
}

void SqlAgent::skip(int32_t id, Statement &s, int32_t rows, std::vector<Packet> &out) {
    if (failed_.count(id)) return;
    if (s.state != 3 || !s.cursor)
        return out.push_back(diagnostic(id, s.state, sequence("the statement was not executed")));
    if (s.cursor->timed_out()) return out.push_back(diagnostic(id, 3, {"QP999", E_TIMEOUT, ""}));
    if (rows < 0) return out.push_back(diagnostic(id, 3, {"HY000", int32_t(E_ILLEGAL_ARGUMENT), "negative skip"}));
    int32_t k = 0;
    try {
        // Skipped rows count towards max_rows just as fetched ones do.
        while (k < rows && (s.max_rows <= 0 || s.delivered < s.max_rows) && s.cursor->skip()) {
            ++k;
            ++s.delivered;
        }
    } catch (const Diagnostic &d) {
        // A failure is answered alone, without the number of rows skipped before it.
        return out.push_back(diagnostic(id, 3, d));
    }
    std::vector<Packet> mine;
    // The end is reported only when rows were asked for and none was left. A skip of 0 answers
    // with a count of 0, and a partly filled skip with the smaller count.
    if (k == 0 && rows > 0) {
        mine.push_back(head(SQLNWTEndOfSet, id));
    } else {
        mine.push_back(head(SQLNWTNrRowsProcessed, id));
        item::bs4(mine[0], k);
    }
    tell_lie(mine, false, out.size());
    out.insert(out.end(), std::make_move_iterator(mine.begin()), std::make_move_iterator(mine.end()));
}

// Takes the remaining rows of every open cursor into memory, so that later fetches show the data
// as it was before the write. A failure met here is kept by its cursor for the fetch that reaches
// it.
void SqlAgent::settle() {
    for (auto &[id, s] : statements_)
        if (s.cursor) s.cursor->settle();
}

// The session's statements go back to prepared and can be attached to another session; their plans
// and cached translations stay.
void SqlAgent::end_session(uint32_t session) {
    for (auto &[id, s] : statements_)
        if (s.session == session && s.state >= 2) {
            s.cursor.reset();
            s.session = 0;
            s.state = 1;
        }
}

// These names must match the branches of tell_lie: a name without a branch there would be used up
// without changing an answer.
bool SqlAgent::known_lie(const std::string &name) {
    for (const char *l : {"frame", "itemtype", "rows0", "rowsshort", "nullmap", "kind", "state", "count", "wrongkind",
                          "none", "typebyte"})
        if (name == l) return true;
    return false;
}

// Each lie is told once, in the first answer it fits: a fetch's answer for all but "count",
// which goes into the first count of rows processed.
void SqlAgent::tell_lie(std::vector<Packet> &answers, bool rows_answer, size_t first_index) {
    if (lie_.empty()) return;
    Packet *first = answers.empty() ? nullptr : &answers[0];
    uint16_t kind = first ? be16(first->data() + 1) : 0;
    int32_t id = first ? int32_t(be32(first->data() + 4)) : 0;
    bool rows = kind == SQLNWTResultSet;
    // A result set has at least one row here, because fetch drops an empty one. Its first row
    // starts at byte 13 with the null map item: type byte, length at 14, map from 16.
    size_t map = rows ? size_t(be16(first->data() + 14)) : 0;  // null map length of the first row
    if (lie_ == "count") {
        // Returning early keeps the lie for a later answer; only a lie that was told reaches the
        // clear at the end.
        if (rows_answer || kind != SQLNWTNrRowsProcessed) return;
        put_be32(first->data() + 9, uint32_t(-1));
    } else if (!rows_answer || !first) {
        return;
    } else if (lie_ == "frame") {
        frame_lie_ = first_index;
    } else if (lie_ == "itemtype") {  // the SQL id as a bs2 item
        (*first)[3] = item::BS2;
        // Removing two of the four value bytes leaves a well-formed bs2 item, so what is wrong is
        // its type and not its length.
        first->erase(first->begin() + 4, first->begin() + 6);
    } else if (lie_ == "rows0" || lie_ == "rowsshort") {
        if (!rows) return;
        put_be32(first->data() + 9, lie_ == "rows0" ? 0 : be32(first->data() + 9) + 1);
    } else if (lie_ == "nullmap") {
        if (!rows || map == 0) return;
        put_be16(first->data() + 14, uint16_t(map - 1));
        // The last map byte goes together with the shortened length, so the item itself stays
        // whole and only the map is too small for the columns.
        first->erase(first->begin() + long(16 + map - 1));
    } else if (lie_ == "kind") {
        put_be16(first->data() + 1, 250);
    } else if (lie_ == "state") {
        Packet d = head(SQLNWTDiagRec, id);
        item::token(d, 31);  // no state has this code
        item::memory(d, "HY000", 5);
        item::bs4(d, 0);
        item::memory(d, "", 0);
        answers = {d};
    } else if (lie_ == "wrongkind") {
        Packet d = head(SQLNWTNrRowsProcessed, id);
        item::bs4(d, 1);
        answers = {d};
    } else if (lie_ == "none") {
        answers.clear();
    } else if (lie_ == "typebyte") {
        // The byte after the map is the type byte of the first value. It is missing when a single
        // row has nothing but nulls, and the lie then waits for another answer.
        if (!rows || first->size() <= 16 + map) return;
        (*first)[16 + map] = 9;
    }
    lie_.clear();
}

}  // namespace msqlite
