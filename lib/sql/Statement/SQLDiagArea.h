// A statement's diagnostics, read one record at a time, newest first. One record is kept
// aside so that a failure can still be reported when memory runs out.
#pragma once

#include "sql/Common/SQLString.h"
#include "sql/Statement/SQLDiagRec.h"
#include "sql/Templates/Instances/SQLListInstances.h"

class SQLDiagArea {
public:
    SQLDiagArea() = default;
    SQLDiagArea(const SQLDiagArea &) = delete;
    SQLDiagArea &operator=(const SQLDiagArea &) = delete;
    ~SQLDiagArea();

    void CreateDiagRec(const char *state, long nativeError, const SQLString &message, int lineNumber);
    // 0 found, 100 no such record, -1 invalid call; null out pointers receive nothing. The
    // message is cut to bufferLength (NUL included); textLength is its full length, at most 32767.
    short GetDiagRec(short recordNumber, char *state, long *nativeError, char *message, short bufferLength,
                     short *textLength, int *lineNumber);
    void Empty();
    Bool OutOfMemory() const { return outOfMemory; }

private:
    SQLDiagRec *nthListRecord(int n);
    // Records an allocation failure in the reserved record.
    void enterOutOfMemory(const char *state, long nativeError, int lineNumber);

    pSQLDiagRecList records;
    SQLDiagRec memoryRecord;
    Bool outOfMemory = false;
};
