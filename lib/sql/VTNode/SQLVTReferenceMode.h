// What the data dictionary says a reference does when the referenced row is missing: the
// clear/unref mode that a REFERS TO of mode Auto takes.
#pragma once

#include "sql/VTSC/SQLVTSCRefers.h"

// The mode of the reference from fromTable.fromColumn to referencedTable: SetUnref,
// ClearUnref or Clear by the two low bits of the referenced table's entry for it; None when
// the table, the entry or (with indexName, which may be null) an index column over exactly
// the primary key's columns is missing. An entry of mode 0 raises SQLException QP999: the
// dictionary is inconsistent.
SQLUnrefMode SQLVTUnrefModeFromDD(const char *fromTable, const char *fromColumn, const char *referencedTable,
                                  const char *indexName);
