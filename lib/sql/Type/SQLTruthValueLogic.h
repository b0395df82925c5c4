// Three-valued AND, OR and NOT over FALSE, TRUE and UNKNOWN.
#pragma once

#include "sql/include/SQLBasicTypes.h"

SQLTruthValue TVAnd(SQLTruthValue a, SQLTruthValue b);
SQLTruthValue TVOr(SQLTruthValue a, SQLTruthValue b);
SQLTruthValue TVNot(SQLTruthValue a);
