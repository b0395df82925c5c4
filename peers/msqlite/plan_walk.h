// A structural walk over a plan: every row source, condition and value expression is stepped
// over by the items its token prescribes, without translating it. The agent uses it to find
// where a node's input starts (a node's expressions come before its input) and which tables a
// plan reads.
#pragma once
#include "plan_reader.h"

#include <cstdint>
#include <functional>
#include <string>

namespace msqlite {

// Called for every table a walked plan names (its name and company as the plan gives them).
// The installation's text table, which text_content reads.
inline constexpr const char *kTextTable = "kqtxt010";

using TableVisitor = std::function<void(const std::string &name, int16_t company)>;

void walk_row_source(PlanReader &r, const TableVisitor &tables, int depth = 0);
void walk_condition(PlanReader &r, const TableVisitor &tables, int depth = 0);
void walk_value(PlanReader &r, const TableVisitor &tables, int depth = 0);
// A value, or the token SQLNWTNull in its place.
void walk_optional_value(PlanReader &r, const TableVisitor &tables, int depth = 0);
// The index hints that end a table plan.
void walk_index_hints(PlanReader &r);
// The hint items of SQLNWTRSHints up to their terminator.
void walk_hints(PlanReader &r);

// How deep a plan may nest before it is refused (a guard for the stack).
constexpr int MAX_PLAN_DEPTH = 200;

}  // namespace msqlite
