// An array of identifiers that owns them (grouping columns, REFERS TO paths).
#pragma once

#include "sql/Templates/Instances/DelDynamicArray.h"
#include "sql/VTNode/SQLVTObject.h"

class SQLVTSCIdentifier;

class pSQLVTSCIdentifierDelArray : public SQLVTObject {
public:
    pSQLVTSCIdentifierDelArray() : identifiers(10) {}
    // Takes identifier; on failure the caller still owns it.
    void Insert(SQLVTSCIdentifier *identifier) { identifiers.Insert(identifier); }
    int NrElements() const { return identifiers.NrElements(); }
    SQLVTSCIdentifier *Get(int i) const { return identifiers[i]; }
    // The identifiers' texts separated by ", ".
    void Log() const;

private:
    DelDynamicArray<SQLVTSCIdentifier> identifiers;
};
