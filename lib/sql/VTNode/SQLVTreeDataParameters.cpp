// Positional access to the statement's parameters.
#include "sql/VTNode/SQLVTreeData.h"

SQLParameter *SQLVTreeData::GetNamedParameter(int i) {
    int n = 0;
    for (Bool more = named.First(); more; more = named.Next(), ++n)
        if (n == i) return named.GetCurrent().parameter;
    return nullptr;
}
