// The data dictionary's public header: records, loading, access and debug dumps.
#pragma once

#include "qpd/dd_access.h"
#include "qpd/dd_debug.h"
#include "qpd/dd_load.h"
#include "qpd/dd_records.h"
