// Hints clause: index hints per table and the hints record, freed unless handed over.
#include "sql/VTNode/SQLVTHints.h"

#include "sql/VTSC/SQLVTSCIdentifier.h"

// Collects the hints clause and owns its tables, index numbers and record until they are
// extracted. Extraction leaves null behind, so this destructor frees just what nobody took.
SQLVTHints::~SQLVTHints() {
    delete hints;
    for (Bool more = indexHints.First(); more; more = indexHints.Next()) {
        delete indexHints.GetCurrent().table;
        delete indexHints.GetCurrent().indexHints;
    }
}

void SQLVTHints::AddIndexHints(SQLVTSCIdentifier *table, int count, const unsigned char *numbers,
                               SQLIndexHintMode mode) {
    SQLVTIndexHint hint;
    hint.table = table;
    try {
        hint.indexHints = new SQLIndexHints;
    } catch (...) {
        delete table;
        throw;
    }
    // Extra numbers are dropped without an error.
    if (count > SQLIndexHints::MaxIndexNumbers) count = SQLIndexHints::MaxIndexNumbers;
    hint.indexHints->count = count;
    for (int i = 0; i < count; ++i) hint.indexHints->numbers[i] = numbers[i];
    hint.indexHints->mode = mode;
    // SQLVTIndexHint has no destructor, so a failed append must free both parts here.
    try {
        indexHints.Append(hint);
    } catch (...) {
        delete hint.table;
        delete hint.indexHints;
        throw;
    }
}
