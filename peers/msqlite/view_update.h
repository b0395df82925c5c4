// The new image of a row that an UPDATE view changes: its update specification applied.
#pragma once
#include "table_def.h"
#include "view_runner.h"

namespace msqlite {

// A refusal when the view's 184 values change a column of the primary key: the client refuses
// such updates before it sends a view, and a view does not move rows under their references.
std::optional<ViewRefusal> refuse_key_changes(const View &view, const TableDef &def);

// Applies the view's 184 values to `row`; a refusal for a value that does not fit its column.
std::optional<ViewRefusal> apply_update_spec(const View &view, const TableDef &def, std::vector<uint8_t> &row);

}  // namespace msqlite
