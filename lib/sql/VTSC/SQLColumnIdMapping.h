// One step of a column renumbering: column numbers low to high (inclusive) move by offset.
#pragma once

#include "sql/Templates/Instances/SQLListInstances.h"

class SQLColumnIdMapping {
public:
    int low;
    int high;
    int offset;
};
