// The trace names of the token codes.
#pragma once

#include "sql/NetWork/SQLNWToken.h"

// The code's name ("SQLNWTPacketForStmt"), or null for a code without one.
const char *SQLNWTokenName(SQLNWToken token);
