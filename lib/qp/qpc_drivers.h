// Which driver serves each table of a classic query: the driver entries of the table
// definitions, one per distinct driver for the life of the process, and the choice per table
// and company number.
#pragma once

#include "qpc_views.h"

// Every driver met so far, newest first; entries are never freed.
extern DriverEntry *all_drivers;
// The marker of a driver that depends on the company number and is only known per row; it
// points to itself.
extern DriverEntry unknown_driver;

bool is_unknown_driver(const DriverEntry *entry);
// The entry of the definition: an existing one when it is the same record or shares its
// driver, else a new one; null when memory runs out (kfx_errno 501).
DriverEntry *add_driver(server_spec *definition);
// The driver serving the table for the logical company number; null after the report
// "No database specified for '%s' (company %03d)".
DriverEntry *get_driver_one_table(QpcTable *table, int compnr);
// Chooses the table's driver for the current execution: 1 when it changed, 0 when not, -1
// on failure.
int driver_one_table(QpcTable *table);
// The same for every table of the current handle whose driver can change; 1 when one
// changed, 0 when none did, -1 when one failed.
int get_driver_for_tables(void);
