// Audit columns: which tables and columns the drivers audit (lib/audit_cols), the table the
// client hands to every audit driver, and the reader a driver rebuilds it with.
#pragma once

#include <cstdio>

#include "al_1/stream.h"

// Audit levels; the dump prints their names.
enum AuditLevel { AUDIT_LOG_NEVER = 0, AUDIT_SOME_COLUMN = 1, AUDIT_WHEN_CHANGED = 2, AUDIT_ALWAYS = 3 };

extern "C" {

// Reads $QVE/lib/audit_cols into the table (adding to what is there). 0 on success or when
// there is no file; -1 after a logged message ("Read audit_cols").
int audit_read_auditcols(void);
// Non-zero when a table exists and is initialised (AUDITCOLS is then sent to audit drivers).
int audit_using_auditcols(void);
// Writes the AUDITCOLS body: u32 config id, key NUL u32 level per entry, a NUL. 0 or -1 (stream failure).
int audit_send_auditcols(Stream *stream);
// Reads that body into the table (creating it). 0, or -1 when the table or an entry cannot
// be made or the body is cut short.
int audit_receive_auditcols(Stream *stream);
// Modification time of the file read (seconds since 1970); 0 before.
long auditcols_config_id(void);
// 0 not audited, 1 audited when changed, 2 always audited.
int auditcols_column_is_logged(const char *table, int compnr, const char *column);
// 1 when some column of the table is audited in that company.
int auditcols_some_column_is_logged(const char *table, int compnr);
void audit_dump_auditcols(FILE *file);
// Forgets the table (tests and a driver's re-initialisation).
void audit_reset_auditcols(void);

}  // extern "C"
