// msqlib's query processor: the structures the engine's bridge builds (a _qps_query with its
// conditions, binds and sub-queries) rendered as one SQLite SELECT with the engine's meaning,
// through the functions and collations msqlite registers (blank-padded string comparison,
// 32-bit integer arithmetic, 22012 for a zero divisor). Supported answers for exactly what
// Render renders; anything else is refused, so the engine keeps it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sql/RowSource/RSQDBFetch/SQLQPSStructures.h"
#include "sql/include/SQLBasicTypes.h"

namespace msqlib::qp {

// What a table record of a query stands for (its `library` word points here).
struct TableSource {
    std::string table;  // the logical table name
    int company;
    uint16_t physical;
};

// msqlib's data-dictionary column: the record the bridge points to (named c<i> or
// c<i>_<element> after its SQLite column; unnamed for the row time stamp msqlite stores none
// of), then the column's type.
struct ColumnRecord {
    _dbs_column dbs;
    int32_t sqlType;
};
static_assert(offsetof(ColumnRecord, dbs) == 0);

inline const ColumnRecord *RecordOf(const _dbs_column *c) { return reinterpret_cast<const ColumnRecord *>(c); }

// 0 when Render renders operator op on these operands, else 1 (the library's answer).
int Supported(int op, const _qp_operand *left, const _qp_operand *right);

struct Statement {
    std::string sql;
    std::vector<const _qps_bind *> binds;  // the binds of the "?" markers, in order
};

// The rows a table record stands for, as a FROM source.
using SourceText = std::function<std::string(const TableSource &)>;

// The SELECT of query; throws SQLExUnsupported for what has no rendering.
Statement Render(const _qps_query *query, const SourceText &source);
// Throws SQLExUnsupported when conditions have no rendering.
void RenderConditions(const _qp_expr_node *conditions);

}  // namespace msqlib::qp
