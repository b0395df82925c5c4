// TOLVANI_SQL: the database views of the classic query processor, kept per view id and run
// against the rows their session sees.
#include "driver.h"
#include "view_runner.h"
#include "view_update.h"

#include <chrono>
#include <map>
#include <set>

namespace msqlite {

namespace {

// Takes one view message of a session, applies its breaks and closes, then finds or creates the
// view it names and merges the message's parameters into it. A fetch runs the query when needed,
// keeps the result in the view and hands it out in batches, with the view's sent count marking how
// far it got. An execute first collects the target rows and then changes them in one write that is
// undone as a whole if a row fails. On both paths missing dictionaries are asked for before the
// query is run or a row is changed.
constexpr uint32_t DEFAULT_ROWS_PER_FETCH = 5;  // the client's default of rows per fetch
constexpr uint32_t E_TIMEOUT = 313;

}  // namespace

// Merges the message into the view and tells whether it carried anything but an action, breaks or
// closes. A fetch that gets true here runs the query anew; a timeout alone is enough for that.
bool Driver::take_parameters(View &view, ViewMessage &m) {
    bool changed = m.definition.has_value();
    bool parameters =
        m.nr_rows || m.compnr || !m.hostvars.empty() || m.timeout || !m.subq_results.empty() || m.inputs || m.allowed;
    // The translation holds the view's values and companies; new input rows alone keep it.
    if (changed || m.compnr || !m.hostvars.empty() || !m.subq_results.empty() ||
        ((parameters || changed) && m.allowed != view.allowed))
        view.translation.reset();
    // A new definition clears the old values before the message's own are stored below. In the
    // other order, host variables sent along with the definition would be lost.
    if (m.definition) {
        view.def = std::move(*m.definition);
        view.company = view.def.company;
        view.hostvars.clear();
        view.subq_results.clear();
        view.inputs.reset();
        view.nr_rows = 0;
    }
    if (m.nr_rows) view.nr_rows = *m.nr_rows;
    if (m.compnr) view.company = *m.compnr;
    // Values merge by position: a message that sends only position 2 leaves the value at position
    // 1 as it was.
    for (auto &h : m.hostvars) view.hostvars[h.position] = std::move(h.value);
    for (auto &h : m.subq_results) view.subq_results[h.position] = std::move(h.value);
    if (m.inputs) view.inputs = std::move(m.inputs);
    // 211 travels with every execution of a view that iterates companies: an execution without
    // it reads the view's company alone.
    if (parameters || changed) view.allowed = std::move(m.allowed);
    return changed || parameters;
}

// Body: view id, driver session, the view message. The answer: the view id, then by what the
// message asked: nothing (queued ids alone), 220, 221/222 with rows, 223 or 229.
void Driver::tolvani_sql() {
    uint32_t id = in_.u32();
    uint32_t sid = in_.u32();
    ViewMessage m = read_view_message(in_);
    exit_if_asked(TOLVANI_SQL);
    // Breaks and closes come before the session and view checks, so they take effect even when the
    // rest of the message is answered with an error. A break for an unknown id is skipped.
    for (uint32_t b : m.breaks)
        if (View *v = views_.find(b)) v->end_run();
    for (uint32_t c : m.closes) views_.forget(c);
    // A message with only breaks and closes is answered with the bare id and needs no valid
    // session.
    bool asks = m.definition || m.action || m.nr_rows || m.compnr || !m.hostvars.empty() || m.timeout ||
                !m.subq_results.empty() || m.inputs || m.allowed;
    if (!asks) {
        out_.u32(id);
        return;
    }
    auto error = [&](uint32_t reply_id, uint32_t code, const std::string &text) {
        out_.u32(reply_id);
        out_.u8(A_ERROR);
        out_.u32(code);
        out_.str(text);
    };
    Session *s = session(sid);
    if (uint32_t e = injected(TOLVANI_SQL)) return error(id, e, "injected failure");
    if (!s) return error(id, E_INVALID_SESSION, "no such driver session");
    // Id 0 with a definition makes a new view. An id that is not 0 must already be known, even if
    // a definition comes with it.
    View *view = id ? views_.find(id) : nullptr;
    if (!view) {
        if (id || !m.definition) return error(id, E_ILLEGAL_STATE, "view " + std::to_string(id) + " is not known");
        view = &views_.create(sid, id);
    } else if (view->session != sid) {
        return error(id, E_ILLEGAL_STATE, "view " + std::to_string(id) + " belongs to another session");
    }
    bool rerun = take_parameters(*view, m);
    if (m.action == M_EXEC) return exec_view(id, *view, *s);
    if (m.action != M_FETCH) {
        out_.u32(id);
        out_.u8(A_SUCCESS);
        return;
    }
    // A plain fetch goes on with the current run; without a run in progress it starts one.
    fetch_view(id, *view, *s, rerun || !view->running, m.timeout);
}

// The context holds references to the driver's store and the session and a pointer into the
// statement cache, so it must not outlive the session it was made for.
ViewRunContext Driver::view_context(Session &s) {
    return ViewRunContext{store(),
                          s.owner,
                          [this](const std::string &n, uint16_t c) { return dictionary(n, c); },
                          [this](const std::string &n, uint16_t c) { return compnr_.physical(n, c); },
                          [&s](const std::string &n, uint16_t c) {
                              return s.changes.count({n, c}) > 0;
                          },
                          std::nullopt,
                          &statement_caches_[uint32_t(s.owner.session)],
                          sources_version_};
}

// Lists the dictionaries the client still has to send for this view.
std::vector<Driver::MissingDD> Driver::view_missing(const View &view, const ViewRunContext &ctx) {
    std::vector<MissingDD> missing;
    for (const auto &t : missing_dictionaries(view, ctx)) missing.push_back({t.name, t.logical});
    // When nothing is really missing but the driver is told to pretend, the view's tables are all
    // reported. A table entry is cut at its first blank, so "name alias" gives "name"; without a
    // blank it stays whole.
    if (missing.empty() && !view.def.tables.empty() && pretends_missing(TOLVANI_SQL))
        for (const auto &t : view.def.tables)
            missing.push_back({storage_name(t.name.substr(0, t.name.find(' '))), view.company});
    return missing;
}

void Driver::exec_view(uint32_t id, View &view, Session &s) {
    auto answer = [&](uint32_t error, const std::string &text) {
        out_.u32(id);
        if (!error) return out_.u8(A_SUCCESS);
        out_.u8(A_ERROR);
        out_.u32(error);
        out_.str(text);
    };
    view.end_run();
    ViewRunContext ctx = view_context(s);
    std::vector<MissingDD> missing = view_missing(view, ctx);
    // Reads the list at the time of the call, so the second use also sends what the reference
    // checks below have added.
    auto ask_for = [&] {
        out_.u32(id);
        out_.u8(A_DD_MISSING);
        write_missing(missing);
    };
    if (!missing.empty()) return ask_for();
    if (view.def.tables.empty()) return answer(E_QUERY, "view without tables");
    std::string name = storage_name(view.def.tables[0].name.substr(0, view.def.tables[0].name.find(' ')));
    const TableDef *def = dictionary(name, view.company);
    if (!def) return answer(E_NO_DD, "no dictionary for " + name);
    if (s.read_only) return answer(E_READ_ONLY, "the transaction is read-only");
    bool deleting = view.def.statement == M_DELETE;
    // Checked here against the view's own company before any row is read, and again below for each
    // company that rows came from.
    if (!deleting)
        if (auto refused = refuse_key_changes(view, *def)) return answer(refused->error, refused->text);
    std::vector<TargetRow> rows;
    if (auto refused = view_target_rows(view, ctx, rows)) return answer(refused->error, refused->text);
    // Each row changes in the company it was read in, with that company's dictionaries of the
    // tables the reference work reaches.
    std::map<uint16_t, const TableDef *> defs;
    // The reference dictionaries are gathered once per company, at its first row. A company
    // without a dictionary keeps a null entry, which is refused below before the write starts.
    for (const TargetRow &r : rows) {
        auto [at, fresh] = defs.emplace(r.logical, dictionary(name, r.logical));
        if (!fresh || !at->second || no_refs_) continue;
        std::set<std::string> seen;
        missing_for_cascade(*at->second, r.logical, true, true, seen, missing);
        missing_parents(*at->second, r.logical, missing);
    }
    if (!missing.empty()) return ask_for();
    for (const auto &[logical, company_def] : defs) {
        if (!company_def) return answer(E_NO_DD, "no dictionary for " + name);
        if (!deleting)
            if (auto refused = refuse_key_changes(view, *company_def)) return answer(refused->error, refused->text);
    }
    // The client does no reference work for a view: each row changes as a complex delete or
    // update that leaves the driver the checks and the counters.
    const uint32_t flags = no_refs_ ? 0 : AF_DRIVER_CHECKS | AF_DRIVER_COUNTS;
    // Thrown to leave the write with an error, so that the rows already changed are undone; the
    // catch below turns it back into a result code.
    struct Undone {
        uint32_t error;
    };
    std::string text;
    // The session's list of changes is put back to this mark when the write is undone, so that it
    // matches the file again.
    const Session::ChangesMark before = s.mark();
    uint32_t result = 0;
    try {
        // A failing row undoes the whole change: locks, rows and reference work.
        result = in_write(
            [&]() -> uint32_t {
                // If the block is run again, no detail of the earlier attempt may stay in the
                // answer.
                text.clear();
                for (const TargetRow &r : rows) {
                    const TableDef &company_def = *defs.at(r.logical);
                    uint16_t phys = compnr_.physical(name, r.logical);
                    // The lock comes before the row is read again, so the image changed below is
                    // the one that holds under the lock and not the one the selection saw.
                    if (uint32_t e = lock_rows(s, name, phys, {r.pk})) {
                        text = "Record locked";
                        throw Undone{e};
                    }
                    auto now = visible(s, name, phys, r.pk);
                    if (!now) continue;  // gone with the cascade of an earlier row
                    uint32_t e = 0;
                    if (deleting) {
                        e = delete_row(s, company_def, r.logical, phys, r.pk, *now, flags, !no_refs_, text);
                    } else {
                        // The update works on a copy because update_row needs both the old and the
                        // new image.
                        std::vector<uint8_t> next = *now;
                        if (auto refused = apply_update_spec(view, company_def, next)) {
                            text = refused->text;
                            throw Undone{refused->error};
                        }
                        e = update_row(s, company_def, r.logical, phys, *now, next, flags, !no_refs_, text);
                    }
                    if (e) throw Undone{e};
                }
                return uint32_t(0);
            },
            [&] { s.back_to(before); }, true);
    } catch (const Undone &undone) {
        result = undone.error;
    }
    // The client's texts of the reference errors, around the driver's detail.
    if (result == E_REFERENCE_EXISTS) text = "There are still references for this table (" + text + ")";
    if (result == E_NO_REFERENCE) text = "Reference does not exist: " + text;
    answer(result, result && text.empty() ? "view change failed" : text);
}

void Driver::fetch_view(uint32_t id, View &view, Session &s, bool rerun, std::optional<int32_t> timeout) {
    if (rerun) {
        ViewRunContext ctx = view_context(s);
        std::vector<MissingDD> missing;
        // While the stored translation holds, its dictionaries are not looked up again.
        if (!translation_holds(view, ctx)) missing = view_missing(view, ctx);
        if (!missing.empty()) {
            view.end_run();
            out_.u32(id);
            out_.u8(A_DD_MISSING);
            write_missing(missing);
            return;
        }
        if (timeout) {
            // A limit of zero or less is answered as a time-out without running the query. A
            // positive one becomes a deadline on the steady clock, which a change of the system
            // time does not move.
            if (*timeout <= 0) {
                view.end_run();
                out_.u32(id);
                out_.u8(A_ERROR);
                out_.u32(E_TIMEOUT);
                out_.str("Query time-out");
                return;
            }
            ctx.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(*timeout);
        }
        if (auto refused = run_view(view, ctx)) {
            out_.u32(id);
            out_.u8(A_ERROR);
            out_.u32(refused->error);
            out_.str(refused->text);
            return;
        }
    }
    uint32_t batch = view.def.rows_per_fetch ? view.def.rows_per_fetch : DEFAULT_ROWS_PER_FETCH;
    // With 12 rows and a batch of 5 the ends are 5, 10 and 12. With 10 rows the second batch is
    // already the last, so no empty fetch follows; an empty result is last at once.
    size_t end = std::min(view.rows, view.sent + batch);
    bool last = end == view.rows;
    std::vector<uint8_t> space;
    ReducedWriter writer(result_shapes(view.def));
    size_t columns = view.def.outcols.size();
    space.reserve((end - view.sent) * (6 + writer.row_size() + 5 * columns));  // at most a row's worth each
    // States hold one entry per column and values one fixed-size record per row, so row r starts
    // at r times that width in each.
    for (size_t r = view.sent; r < end; ++r)
        writer.put(view.states.data() + r * columns, view.values.data() + r * writer.row_size(), space);
    uint32_t count = uint32_t(end - view.sent);
    view.sent = end;
    out_.u32(id);
    out_.u8(last ? A_FETCH_END : A_FETCH_CONT);
    out_.u32(uint32_t(space.size()));
    // The row count is sent only when there are row bytes: a length of 0 is followed by nothing.
    if (!space.empty()) {
        out_.u32(count);
        out_.bytes(space.data(), space.size());
    }
    if (last) view.end_run();
}

}  // namespace msqlite
