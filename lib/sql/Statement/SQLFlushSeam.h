// Where an execution asks the database client to write the transaction's buffered updates
// before the query reads. Until transactions buffer updates, nothing is buffered: 0.
#pragma once

// 0 or -1 with kfx_errno set.
extern int (*sql_flush_pending_updates)(unsigned session);
