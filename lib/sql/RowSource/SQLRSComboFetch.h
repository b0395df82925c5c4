// The fetch leaf of a table: from an attached in-process driver library when the table's
// driver is one, else through the process-wide fetch creator. The library fills the two
// hooks when it is attached.
#pragma once

#include "nw_1/driver_library.h"
#include "sql/Common/SQLIndexHints.h"

struct SQLStatementExecContext;

// The library's fetch of a table in a (logical) company, or null with *error set (513: the
// library lacks the table's dictionary). ansi is 1 for a statement prepared in ANSI mode.
extern DriverNewSQLRSFetchFn ComboFetchFactory;
// Hands the library the process's logger, so that both trace through one.
extern DriverSetSQLLoggerFn CombosetSQLLogger;

// The fetch of table in company for a table leaf. When the context allows it and combo
// optimisation is on, the table's driver is found (or attached) while the tree is built; an
// in-process library's fetch factory then makes the fetch. A library's error that a sent
// dictionary does not mend raises SQLExKFXError with its number; so does a failed driver
// lookup.
SQLRSFetch *SQLRSCreateTableFetch(const char *table, int company, const SQLIndexHints *hints,
                                  SQLStatementExecContext *context);
