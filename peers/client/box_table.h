// Rows printed as `sqlite3 -box` prints them: a frame of box-drawing characters, the
// column names centred in the header, cells padded to the widest of their column.
#pragma once

#include <string>
#include <vector>

#include "fetch_answer.h"

namespace zamo_client {

// The frame with its rows (numbers right-aligned, other values left-aligned), then a line
// "(N rows)". Widths count characters, not bytes.
std::string formatBox(const std::vector<std::string> &headers, const std::vector<Row> &rows);

}  // namespace zamo_client
