// Searched UPDATE and DELETE plans (SQLNWTETUpdate, SQLNWTETDelete): the target table in its
// physical company, the SET columns with their new values and the condition, read as one
// SELECT of the rows to change (packed key, image, new values) over the rows the session sees.
#pragma once
#include "plan_query.h"
#include "sql_agent.h"

#include <optional>
#include <string>
#include <vector>

struct sqlite3_stmt;

namespace msqlite {

struct ChangeTarget {
    bool deleting = false;
    std::string table;     // storage name
    uint16_t company = 0;  // physical
};

// The head of a change plan; the rest of the plan is checked against its grammar.
ChangeTarget read_change_target(const uint8_t *plan, size_t length);

struct ChangePlan {
    ChangeTarget target;
    std::string sql;             // SELECT pk, img, then one value per SET column
    std::vector<int> positions;  // per SET column: its position in the dictionary's columns
    std::vector<OutType> types;  // per SET column: the value's type
};

// Throws BadRequest for a broken plan and NotRunnable for a change not run here (a SET column
// that is a key, array, multi-language, counter or timestamp column of msqlite's own making).
ChangePlan translate_change(const uint8_t *plan, size_t length, const TableDef &def, PlanSource &source);

// Writes result column `i` of `s` into `image` as the stored form of dictionary column `c`;
// a value that does not fit the column gives 22003 (numbers) or 22001 (texts, raws).
std::optional<Diagnostic> write_value(const Column &c, sqlite3_stmt *s, int i, std::vector<uint8_t> &image);

}  // namespace msqlite
