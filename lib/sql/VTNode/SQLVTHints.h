// The hints clause the grammar fills while it reads HINT or SUBHINT: the hints record and
// the index hints per named table.
#pragma once

#include "sql/Common/SQLHints.h"
#include "sql/Common/SQLIndexHints.h"
#include "sql/Templates/Instances/List.h"
#include "sql/VTNode/SQLVTObject.h"

class SQLVTSCIdentifier;

// One USE INDEX hint: the table identifier and its index numbers (both owned by the clause).
struct SQLVTIndexHint {
    SQLVTSCIdentifier *table = nullptr;
    SQLIndexHints *indexHints = nullptr;
    // Hands the index numbers over; the hint no longer frees them.
    SQLIndexHints *ExtractIndexHints() {
        SQLIndexHints *extracted = indexHints;
        indexHints = nullptr;
        return extracted;
    }
};

class SQLVTHints : public SQLVTObject {
public:
    SQLVTHints() : hints(new SQLHints) {}
    ~SQLVTHints() override;

    // Takes ownership of table; copies the first count numbers (count at most 4).
    void AddIndexHints(SQLVTSCIdentifier *table, int count, const unsigned char *numbers, SQLIndexHintMode mode);
    Bool HasIndexHints() const { return indexHints.NrElements() > 0; }
    List<SQLVTIndexHint> *GetIndexHints() { return &indexHints; }
    SQLHints *GetHintsRecord() { return hints; }
    // Hands the hints record over; a second call returns null.
    SQLHints *ExtractHints() {
        SQLHints *extracted = hints;
        hints = nullptr;
        return extracted;
    }

private:
    List<SQLVTIndexHint> indexHints;
    SQLHints *hints;
};
