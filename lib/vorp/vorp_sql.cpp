// SQL statement records: per query id the action times and statistics, the info record, the
// per-action records (at once or through the threshold) and the summary at close.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "vorp/vorp_process.h"

namespace {

// Turns the start, end and info calls of SQL actions into records. A QueryData per query id
// gathers clock readings, statistics and the statement text until the close action ends and erases
// it. The start and the end side each choose a writer on first use (none, immediate or threshold)
// and keep it until vorp_sql_reset. The info record is held back until a parse ends under the
// immediate writer, an action reaches the threshold or a summary is written, and fetch id records
// wait behind it.
constexpr int kSlots = 11;
constexpr int kParse = 1, kExecute = 2, kFetch = 3, kBreak = 4, kClose = 5, kRetry = 9;
// Bits of the SQL state: statistics with a summary, one record per action, and statement text in
// the info record. The octal state 011 is 9, so it asks for statistics and text but no action
// records.
constexpr int kMeasure = 1, kActions = 2, kText = 8;

// Times of 30, 50 and 20 give count 3, total 100, first 30 and longest 50.
struct Counter {
    int32_t count = 0, total = 0, first = 0, longest = 0;
    void add(long f) {
        if (count == 0) first = static_cast<int32_t>(f);
        ++count;
        total = static_cast<int32_t>(total + f);
        longest = std::max(longest, static_cast<int32_t>(f));
    }
};

struct QueryData {
    vorp_time start[kSlots] = {};
    vorp_time end[kSlots] = {};
    bool has_info = false;
    bool info_written = false;
    int32_t transaction = -1;
    std::string text;  // a copy: the record may be written after the caller's text is gone
    std::string location;
    std::string saved[kSlots];  // wrapper room and the action record
    // Fetch id records made before the info record is out; flushInfo writes them behind it.
    std::vector<std::string> fetches;
    int32_t parse = 0, close = 0;
    Counter execute, fetch, brk;
};

enum class Writer { Unbound, None, Enabled, Threshold };

struct SqlLog {
    std::unordered_map<unsigned, QueryData> queries;
    unsigned current = 0;
    Writer startWriter = Writer::Unbound;
    Writer endWriter = Writer::Unbound;
    // The query last looked up: the end of an action and the next action of the same
    // statement find it without hashing.
    unsigned lastQid = 0;
    // Points into the map. An unordered_map keeps its elements in place when it rehashes, so this
    // stays valid until the element is erased.
    QueryData *last = nullptr;

    QueryData *find(unsigned qid) {
        if (last != nullptr && lastQid == qid) return last;
        auto found = queries.find(qid);
        if (found == queries.end()) return nullptr;
        lastQid = qid;
        return last = &found->second;
    }
    QueryData &get(unsigned qid) {
        if (QueryData *q = find(qid)) return *q;
        lastQid = qid;
        return *(last = &queries[qid]);
    }
    // The cached pointer must be dropped along with the element, or the next find() for this id
    // would return freed memory.
    void erase(unsigned qid) {
        queries.erase(qid);
        if (lastQid == qid) last = nullptr;
    }
};

SqlLog g_sql;

SqlLog &sql() { return g_sql; }

// The choice is made once. Later changes of state or threshold do not switch the writer, although
// the callers still read both values afresh on each call.
Writer bind(Writer &writer) {
    if (writer == Writer::Unbound) {
        if (!(vorp_get_state(VORP_SQL) & kActions))
            writer = Writer::None;
        else
            writer = vorp_get_threshold(VORP_SQL) < 0 ? Writer::Enabled : Writer::Threshold;
    }
    return writer;
}

int slotOf(int action) {
    // The last two decimal digits select the slot: 305 gives 5, while 311 gives 11 and is refused.
    // A negative action leaves a negative remainder and is refused too.
    int slot = action % 100;
    return slot >= 0 && slot < kSlots ? slot : -1;
}

// The room is 0 for a record written at once, or VORP_WRAPPER_SIZE for one that is saved. With
// room, the wrapper kind takes offset 0 and the action record begins behind it, its fields shifted
// by the same amount.
VorpRecord actionRecord(int action, const vorp_time &stamp, unsigned qid, int room) {
    VorpRecord record(action, room + VORP_SQL_ACTION_LENGTH);
    if (room > 0) {
        record.put16(0, VORP_WRAPPER_KIND);
        record.put16(room, action);
    }
    record.putStamp(room + 4, stamp);
    record.put32(room + 12, static_cast<int32_t>(qid));
    return record;
}

// The input must begin with VORP_WRAPPER_SIZE spare bytes; they are overwritten by the header with
// the elapsed time, and the record behind them stays as it was.
void writeWrapped(const std::string &wrapped, long elapsed) {
    std::string bytes = wrapped;
    VorpRecord head(VORP_WRAPPER_KIND, VORP_WRAPPER_SIZE);
    head.put32(4, static_cast<int32_t>(elapsed));
    bytes.replace(0, VORP_WRAPPER_SIZE, head.data(), VORP_WRAPPER_SIZE);
    vorp_write(VORP_SQL, bytes.data(), static_cast<int>(bytes.size()));
}

// Callers may call this before each record that needs the info record ahead of it, since
// info_written lets it through once per QueryData.
void flushInfo(unsigned qid, QueryData &q) {
    if (!q.has_info || q.info_written) return;
    VorpRecord record(VORP_SQL_INFO, VORP_SQL_INFO_TEXTS);
    record.put32(4, static_cast<int32_t>(qid));
    record.put32(8, q.transaction);
    record.addText(q.location.c_str(), VORP_SQL_INFO_TEXTS);
    // Without the text bit an empty text is added, so the offset field at 14 is filled in either
    // case.
    record.put16(14, record.addText((vorp_get_state(VORP_SQL) & kText) ? q.text.c_str() : "", VORP_SQL_INFO_TEXTS));
    vorp_write(VORP_SQL, record.data(), record.length());
    q.info_written = true;
    // Waiting fetch records go out newest first: ids 1, 2, 3 are written as 3, 2, 1.
    for (auto it = q.fetches.rbegin(); it != q.fetches.rend(); ++it)
        vorp_write(VORP_SQL, it->data(), static_cast<int>(it->size()));
    q.fetches.clear();
}

std::string summary(unsigned qid, const QueryData &q) {
    VorpRecord record(VORP_SQL_SUMMARY, VORP_SQL_SUMMARY_LENGTH);
    record.put32(4, static_cast<int32_t>(qid));
    const int32_t values[] = {q.parse,       q.execute.count, q.execute.total, q.execute.first, q.execute.longest,
                              q.fetch.count, q.fetch.total,   q.fetch.first,   q.fetch.longest, q.brk.count,
                              q.brk.total,   q.brk.first,     q.brk.longest,   q.close};
    // Fourteen values of four bytes, from parse at offset 8 to close at 60; the loop bound must
    // match the array above.
    for (int i = 0; i < 14; ++i) record.put32(8 + 4 * i, values[i]);
    return std::string(record.data(), static_cast<size_t>(record.length()));
}

// A retry counts as an execution. Parse and close keep just their latest time, and slots without a
// case add nothing.
void measure(QueryData &q, int action, long f) {
    switch (action) {
        case kParse:
            q.parse = static_cast<int32_t>(f);
            break;
        case kExecute:
        case kRetry:
            q.execute.add(f);
            break;
        case kFetch:
            q.fetch.add(f);
            break;
        case kBreak:
            q.brk.add(f);
            break;
        case kClose:
            q.close = static_cast<int32_t>(f);
            break;
    }
}

void closeSummary(unsigned qid, QueryData &q) {
    // The longest single action decides, not the sum. With a threshold of 1000000, three fetches
    // of 400000 each give 400000 here and no summary.
    long w =
        std::max({static_cast<long>(q.parse), static_cast<long>(q.execute.longest), static_cast<long>(q.fetch.longest),
                  static_cast<long>(q.brk.longest), static_cast<long>(q.close)});
    long threshold = vorp_get_threshold(VORP_SQL);
    std::string record = summary(qid, q);
    // Only a positive threshold filters and wraps the summary. With 0 or off it is written plain,
    // provided that some action took measurable time.
    if (threshold > 0) {
        if (w < threshold || w == 0) return;
        flushInfo(qid, q);
        writeWrapped(std::string(VORP_WRAPPER_SIZE, '\0') + record, w);
    } else if (w != 0) {
        flushInfo(qid, q);
        vorp_write(VORP_SQL, record.data(), static_cast<int>(record.size()));
    }
}

}  // namespace

extern "C" void vorp_sql_action_start(unsigned qid, int action, int, int) {
    SqlLog &log = sql();
    Writer writer = bind(log.startWriter);
    int state = vorp_get_state(VORP_SQL);
    long threshold = vorp_get_threshold(VORP_SQL);
    int slot = slotOf(action);
    if (slot < 0 || (state == 0 && writer == Writer::None)) return;
    // A start creates the entry for an unknown id, whereas vorp_sql_action_end only looks it up
    // and ignores an id it cannot find.
    QueryData &q = log.get(qid);
    log.current = qid;
    if ((state & kMeasure) || threshold >= 0) vorp_get_clock(&q.start[slot]);
    if (writer == Writer::Enabled) {
        vorp_time now;
        vorp_get_clock(&now);
        VorpRecord record = actionRecord(action, now, qid, 0);
        vorp_write(VORP_SQL, record.data(), record.length());
    } else if (writer == Writer::Threshold) {
        // The saved record carries the start time, so it still tells when the action began
        // although it is written at the end.
        VorpRecord record = actionRecord(action, q.start[slot], qid, VORP_WRAPPER_SIZE);
        q.saved[slot].assign(record.data(), static_cast<size_t>(record.length()));
    }
}

extern "C" void vorp_sql_action_end(unsigned qid, int action) {
    SqlLog &log = sql();
    Writer writer = bind(log.endWriter);
    int slot = slotOf(action);
    QueryData *found = slot >= 0 ? log.find(qid) : nullptr;
    if (found == nullptr) return;
    QueryData &q = *found;
    int state = vorp_get_state(VORP_SQL);
    long threshold = vorp_get_threshold(VORP_SQL);
    if (state & kMeasure) {
        vorp_get_clock(&q.end[slot]);
        measure(q, slot, vorp_time_diff(&q.start[slot], &q.end[slot]));
    } else if (threshold >= 0 || writer == Writer::Threshold) {
        vorp_get_clock(&q.end[slot]);
    }
    // The info record follows the end of the parse; if vorp_sql_info has not been called by then,
    // flushInfo writes nothing.
    if (writer == Writer::Enabled && slot == kParse) {
        flushInfo(qid, q);
    } else if (writer == Writer::Threshold && !q.saved[slot].empty()) {
        long elapsed = vorp_time_diff(&q.start[slot], &q.end[slot]);
        if (elapsed >= threshold) {
            if (slot != kClose) flushInfo(qid, q);
            writeWrapped(q.saved[slot], elapsed);
        }
        // Emptied whether written or not, so a second end without a new start writes nothing.
        q.saved[slot].clear();
    }
    if (slot != kClose) {
        log.current = 0;
        return;
    }
    // The summary has to come before the erase, which destroys the QueryData that q refers to.
    if (state & kMeasure) closeSummary(qid, q);
    log.erase(qid);
    log.current = 0;
}

extern "C" void vorp_sql_info(unsigned qid, unsigned transaction, const char *text) {
    QueryData &q = sql().get(qid);
    q.has_info = true;
    q.transaction = static_cast<int32_t>(transaction);
    q.text = text != nullptr ? text : "";
    // The location is taken at this call because the record may be written much later, from
    // another place.
    q.location = vorp_location();
}

// The id is returned unchanged on every path. A record is made only between the start and the end
// of an action, which is when current holds a query id.
extern "C" int vorp_sql_netFetchId(int fetch_id) {
    SqlLog &log = sql();
    if (log.current == 0) return fetch_id;
    QueryData *found = log.find(log.current);
    if (found == nullptr) return fetch_id;
    VorpRecord record(VORP_SQL_NETFETCH, VORP_SQL_NETFETCH_LENGTH);
    record.put32(4, static_cast<int32_t>(log.current));
    record.put32(8, fetch_id);
    if (found->info_written)
        vorp_write(VORP_SQL, record.data(), record.length());
    else
        found->fetches.emplace_back(record.data(), static_cast<size_t>(record.length()));
    return fetch_id;
}

// A fresh SqlLog also unbinds both writers, so the next action chooses them from the settings in
// force then.
void vorp_sql_reset() { sql() = SqlLog{}; }
