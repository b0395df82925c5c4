// The new image of a row that an UPDATE view changes: its update specification applied.
#pragma once
#include "table_def.h"
#include "view_runner.h"

namespace msqlite {

// Applies the view's 184 values to `row`; a refusal for a value that does not fit its column.
std::optional<ViewRefusal> apply_update_spec(const View &view, const TableDef &def, std::vector<uint8_t> &row);

}  // namespace msqlite
