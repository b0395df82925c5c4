// Result rows in the client's row form.
#include "result_rows.h"

#include "sql_agent.h"

#include <sqlite3.h>

#include <cstring>

namespace msqlite {

namespace {

// The shifts work on the unsigned form, so a negative value keeps its two's complement bytes: -1
// gives the type byte and eight bytes of 0xFF.
void bs8(std::vector<uint8_t> &out, int64_t v) {
    out.push_back(SQLNWTbs8);
    for (int i = 7; i >= 0; --i) out.push_back(uint8_t(uint64_t(v) >> (8 * i)));
}

void real(std::vector<uint8_t> &out, double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    out.push_back(SQLNWTdouble);
    for (int i = 7; i >= 0; --i) out.push_back(uint8_t(bits >> (8 * i)));
}

// The byte count is asked for after the text or blob, because fetching text may convert the value
// and change its length. SQLite gives a null pointer for an empty blob, hence the "" below.
void bytes(std::vector<uint8_t> &out, sqlite3_stmt *s, int i, bool text) {
    const void *p = text ? static_cast<const void *>(sqlite3_column_text(s, i)) : sqlite3_column_blob(s, i);
    int n = sqlite3_column_bytes(s, i);
    // The item's length field has 16 bits; without this check a value of 65536 bytes would be
    // written with length 0.
    if (n > 65535) throw NotRunnable("22001", 0, "a value of " + std::to_string(n) + " bytes has no row form");
    item::memory(out, p ? p : "", uint16_t(n));
}

void value(std::vector<uint8_t> &out, sqlite3_stmt *s, int i, SQLType type) {
    switch (type) {
        case JSQL_INTEGER:
        case JSQL_DATE:
        case JSQL_INTERVAL_DAYS:
            return item::bs4(out, int32_t(sqlite3_column_int64(s, i)));
        case JSQL_TIMESTAMP:
        case JSQL_INTERVAL_SECONDS:
            return bs8(out, sqlite3_column_int64(s, i));
        case JSQL_REAL:
            return real(out, sqlite3_column_double(s, i));
        case JSQL_STRING:
            return bytes(out, s, i, true);
        default:  // RAW, BLOB
            return bytes(out, s, i, false);
    }
}

}  // namespace

void encode_row(sqlite3_stmt *s, const Relation &rel, std::vector<uint8_t> &out) {
    size_t n = rel.columns.size();
    // An index and not a pointer: `out` may move while the values are appended, and the map is
    // still being filled in then.
    size_t map_at = out.size();
    // The null map, two bits a column, filled in below: written in place, with no buffer of
    // its own per row.
    const auto map_bytes = uint16_t((n + 3) / 4);
    out.insert(out.end(), {item::MEMORY, uint8_t(map_bytes >> 8), uint8_t(map_bytes)});
    out.resize(out.size() + map_bytes, 0);
    int at = 0;
    for (size_t k = 0; k < n; ++k) {
        const OutType &t = rel.columns[k];
        const bool indicated = k < rel.indicators.size() && rel.indicators[k];
        bool languages = rel.languages[k] || indicated;
        // One column of `rel` spans `width` result columns. With languages they come in pairs, the
        // text first unless the column is indicated, where it comes second.
        int width = int(sql_width(t, languages)), step = languages ? 2 : 1;
        // Each element's text and, when there is one, its language code.
        const int text = indicated ? 1 : 0, language = indicated ? 0 : 1;
        int nulls = 0;
        for (int c = 0; c < width; c += step) nulls += sqlite3_column_type(s, at + c + text) == SQLITE_NULL;
        // Null elements are counted first: all of them null makes the column null, none makes it a
        // value, and a mixture is refused before a value of this column is written.
        int code = nulls == width / step ? 1 : 2;
        if (code == 2 && nulls) throw NotRunnable("QP999", 215, "an array value with null elements has no row form");
        // The 3 skips the map's own type byte and length. The first column takes the top two bits,
        // so column k = 1 with code 2 sets 0x20 in the first map byte, and k = 4 starts the
        // second.
        out[map_at + 3 + k / 4] |= uint8_t(code << (2 * (3 - k % 4)));
        if (code == 2) {
            for (int c = 0; c < width; c += step) {
                if (t.type == JSQL_ML_STRING) {
                    if (languages)
                        bytes(out, s, at + c + language, false);
                    else
                        item::memory(out, "     ", 5);  // the text is in the language asked for
                    bytes(out, s, at + c + text, true);
                } else {
                    value(out, s, at + c, t.type);
                }
            }
        }
        // A null column is stepped over too, or the following columns would read the wrong
        // results.
        at += width;
    }
}

}  // namespace msqlite

namespace msqlite {

namespace {

constexpr int32_t E_TIMEOUT = 313;

// A nonzero answer makes SQLite stop the running step with SQLITE_INTERRUPT, which sqlite_failure
// reports as a timeout.
int past_deadline(void *deadline) {
    return Cursor::Clock::now() >= *static_cast<Cursor::Clock::time_point *>(deadline) ? 1 : 0;
}

}  // namespace

Diagnostic sqlite_failure(sqlite3 *db, int rc) {
    if (rc == SQLITE_INTERRUPT) return {"QP999", E_TIMEOUT, ""};
    const char *message = sqlite3_errmsg(db);
    if (auto e = engine_error(message)) return {e->sqlstate, e->native, e->text};
    return {"HY000", 301, message};
}

Cursor::Cursor(sqlite3_stmt *s, Relation rel, std::optional<Clock::time_point> deadline,
               std::function<void(sqlite3_stmt *)> release)
    : s_(s), release_(std::move(release)), rel_(std::move(rel)), deadline_(deadline) {}

Cursor::~Cursor() { done(); }

// The cleared pointer makes a second call harmless, so the destructor can follow a statement that
// already ran to its end.
void Cursor::done() {
    if (!s_) return;
    if (release_)
        release_(s_);
    else
        sqlite3_finalize(s_);
    s_ = nullptr;
}

bool Cursor::step() {
    if (!s_) return false;
    sqlite3 *db = sqlite3_db_handle(s_);
    // The handler belongs to the connection and points into this cursor, so it is set for this one
    // step and removed straight after.
    if (deadline_) sqlite3_progress_handler(db, 1000, past_deadline, &*deadline_);
    int rc = sqlite3_step(s_);
    if (deadline_) sqlite3_progress_handler(db, 0, nullptr, nullptr);
    if (rc == SQLITE_ROW) return true;
    // The message is read before done(), since handing the statement back may replace the
    // connection's last error.
    if (rc != SQLITE_DONE) error_ = std::make_unique<Diagnostic>(sqlite_failure(db, rc));
    done();
    return false;
}

bool Cursor::at_end() {
    if (taken_ < ends_.size() || ready_) return false;
    if (s_ && (ready_ = step())) return false;
    // A stored failure is not the end: the false answer leads the caller to `next`, which throws
    // it.
    return !error_;
}

bool Cursor::next(std::vector<uint8_t> &out) {
    if (taken_ < ends_.size()) {
        // `ends_` holds where each kept row ends: with ends 10 and 25, the second row is bytes 10
        // to 25.
        size_t from = taken_ ? ends_[taken_ - 1] : 0;
        out.insert(out.end(), kept_.begin() + long(from), kept_.begin() + long(ends_[taken_]));
        if (++taken_ == ends_.size()) {
            kept_.clear();
            ends_.clear();
            taken_ = 0;
        }
        return true;
    }
    // Kept rows are older than the row the statement stands on, so they had to be delivered first.
    if (!ready_ && !(s_ && step())) {
        if (error_) throw Diagnostic(*error_);
        return false;
    }
    take_row(out);
    return true;
}

void Cursor::take_row(std::vector<uint8_t> &out) {
    ready_ = false;
    size_t size = out.size();
    try {
        encode_row(s_, rel_, out);
    } catch (const NotRunnable &e) {
        out.resize(size);
        throw Diagnostic{e.sqlstate, e.native, e.what()};
    }
}

bool Cursor::skip() {
    std::vector<uint8_t> row;
    return next(row);
}

void Cursor::settle() {
    while (s_ && (ready_ || step())) {
        try {
            take_row(kept_);
        } catch (const Diagnostic &d) {
            // The failure waits here until `next` has delivered the rows kept before it.
            error_ = std::make_unique<Diagnostic>(d);
            break;
        }
        ends_.push_back(kept_.size());
    }
    done();
}

size_t Cursor::read_ahead(size_t rows) {
    size_t taken = 0;
    for (; taken < rows && s_ && (ready_ || step()); ++taken) {
        const size_t size = kept_.size();
        try {
            // Unlike take_row, this leaves `ready_` set when the row has no form, so `next` meets
            // the same row again and reports it.
            encode_row(s_, rel_, kept_);
        } catch (const NotRunnable &) {
            kept_.resize(size);
            break;
        }
        ready_ = false;
        ends_.push_back(kept_.size());
    }
    return taken;
}

}  // namespace msqlite
