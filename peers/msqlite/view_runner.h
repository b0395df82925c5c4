// Runs a view's query as SQLite SQL over the rows its session sees: names are checked against
// the dictionaries held, values are bound, and what cannot be run faithfully is refused.
#pragma once
#include "statement_cache.h"
#include "store.h"
#include "view_store.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace msqlite {

struct ViewRefusal {
    uint32_t error = 0;
    std::string text;
};

struct ViewTableRef {
    std::string name;  // storage name
    uint16_t logical = 0;
};

struct ViewRunContext {
    Store &store;
    Owner owner;
    // The dictionary of a table in a logical company, null when the driver lacks it.
    std::function<const TableDef *(const std::string &, uint16_t)> dictionary;
    std::function<uint16_t(const std::string &, uint16_t)> physical;
    // Whether the session's transaction has touched a table (storage name, physical company):
    // an untouched one is read from its committed rows alone.
    std::function<bool(const std::string &, uint16_t)> touched;
    std::optional<std::chrono::steady_clock::time_point> deadline;
    // The session's prepared statements; none: each run prepares its own.
    StatementCache *statements = nullptr;
    // The version of the dictionaries, company map and data languages: a view keeps its
    // translation while it holds; none: every run translates anew.
    std::optional<uint64_t> sources_version = std::nullopt;
};

// Whether the view's kept translation serves its next run in `ctx` (a view that keeps one
// had every dictionary it reads).
bool translation_holds(const View &view, const ViewRunContext &ctx);

// The columns of the view's result set, by their index there; refused when 171 leaves gaps.
std::vector<SetShape> result_shapes(const ViewDefinition &def);

// The tables of the view whose dictionaries the driver lacks.
std::vector<ViewTableRef> missing_dictionaries(const View &view, const ViewRunContext &ctx);

// Runs the query of `view` and fills its rows; a refusal carries the answer's error and text.
std::optional<ViewRefusal> run_view(View &view, ViewRunContext &ctx);

// A row of an UPDATE or DELETE view's table that its condition selects.
struct TargetRow {
    uint16_t logical;  // the company it was read in
    std::vector<uint8_t> pk, img;
};
std::optional<ViewRefusal> view_target_rows(View &view, ViewRunContext &ctx, std::vector<TargetRow> &rows);

}  // namespace msqlite
