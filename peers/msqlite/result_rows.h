// The rows of a result set as the client's row extractor reads them: per row a null map of 2
// bits per column (1 null, 2 a value follows), then one value item per element of every
// non-null column, typed by the column (no type token).
#pragma once
#include "plan_query.h"

#include <cstdint>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace msqlite {

// Appends the current row of `s` (whose result columns are those of `rel`, in order) to `out`.
// Throws NotRunnable for a value that has no row form (an array with some elements null, a
// value of more than 65535 bytes).
void encode_row(sqlite3_stmt *s, const Relation &rel, std::vector<uint8_t> &out);

}  // namespace msqlite

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace msqlite {

struct Diagnostic;

// An executed query's rows: stepped from SQLite as they are fetched, or taken into memory whole
// when the file is about to be written by another request (`settle`). A failure met while
// stepping is answered after the rows before it.
class Cursor {
public:
    using Clock = std::chrono::steady_clock;
    // Takes over a prepared, bound statement, handed to `release` when its rows are done
    // (finalized without one).
    Cursor(sqlite3_stmt *s, Relation rel, std::optional<Clock::time_point> deadline,
           std::function<void(sqlite3_stmt *)> release = {});
    ~Cursor();
    Cursor(const Cursor &) = delete;
    Cursor &operator=(const Cursor &) = delete;

    // Appends the next row to `out`; false at the end. Throws the Diagnostic of a failure.
    bool next(std::vector<uint8_t> &out);
    // Steps over the next row; false at the end.
    bool skip();
    // True when no row is left (steps ahead to know).
    bool at_end();
    // Takes every remaining row into memory and ends the SQLite statement.
    void settle();
    // Takes up to `rows` further rows into memory for `next`; the number taken. A row without a
    // row form is left where it stands, for `next` to answer in its turn.
    size_t read_ahead(size_t rows);
    bool timed_out() const { return deadline_ && Clock::now() >= *deadline_; }

private:
    bool step();  // positions on the next row of the statement; false at its end
    void done();  // hands the statement back
    // Appends the row the statement stands on; throws the Diagnostic of a value without a row
    // form, leaving `out` as it was.
    void take_row(std::vector<uint8_t> &out);
    sqlite3_stmt *s_;
    std::function<void(sqlite3_stmt *)> release_;
    Relation rel_;
    std::optional<Clock::time_point> deadline_;
    bool ready_ = false;  // the statement stands on a row not yet delivered
    std::vector<uint8_t> kept_;
    std::vector<size_t> ends_;
    size_t taken_ = 0;
    std::unique_ptr<Diagnostic> error_;
};

// The diagnostic of a failed SQLite step or prepare (the engine's own errors keep their state).
Diagnostic sqlite_failure(sqlite3 *db, int rc);

}  // namespace msqlite
