// SQLDiagArea: records at the head of the list, the reserved out-of-memory record first.
#include "sql/Statement/SQLDiagArea.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <new>

namespace {
// Fills the out parameters when there is no record to return. The state takes six characters, NUL
// included, so stateOut needs that much room; the message is emptied only if the buffer can hold
// the NUL.
void answer(const char *state, char *stateOut, long *nativeError, char *message, short bufferLength, short *textLength,
            int *lineNumber) {
    if (stateOut) {
        for (int i = 0; i < 6; ++i) stateOut[i] = state[i];
    }
    if (nativeError) *nativeError = 0;
    if (lineNumber) *lineNumber = 0;
    if (textLength) *textLength = 0;
    if (message && bufferLength > 0) message[0] = '\0';
}
}  // namespace

SQLDiagArea::~SQLDiagArea() { Empty(); }

void SQLDiagArea::CreateDiagRec(const char *state, long nativeError, const SQLString &message, int lineNumber) {
    // Once memory has run out, further records are dropped until Empty clears the flag.
    if (outOfMemory) return;
    try {
        auto record = std::make_unique<SQLDiagRec>(state, nativeError, message, lineNumber);
        // The list holds a plain pointer. Until Insert has succeeded the unique_ptr owns the
        // record and frees it if Insert throws.
        records.Insert(record.get());
        record.release();
    } catch (const std::bad_alloc &) {
        enterOutOfMemory(state, nativeError, lineNumber);
    }
}

void SQLDiagArea::enterOutOfMemory(const char *state, long nativeError, int lineNumber) {
    // The message text is not kept, since copying it could need memory again.
    memoryRecord.SetState(state);
    memoryRecord.nativeError = nativeError;
    memoryRecord.lineNumber = lineNumber;
    outOfMemory = true;
}

// Counts from 1 and moves the list's own position, so it must not be called in the middle of
// another walk over records.
SQLDiagRec *SQLDiagArea::nthListRecord(int n) {
    int index = 1;
    for (bool more = records.First(); more; more = records.Next(), ++index)
        if (index == n) return records.GetCurrent();
    return nullptr;
}

short SQLDiagArea::GetDiagRec(short n, char *state, long *nativeError, char *message, short bufferLength,
                              short *textLength, int *lineNumber) {
    const int count = records.NrElements() + (outOfMemory ? 1 : 0);
    if (n < 1) {
        answer("35000", state, nativeError, message, bufferLength, textLength, lineNumber);
        return -1;
    }
    // The record number is judged before the buffer, so asking past the end gives 100 even with a
    // buffer length of 0.
    if (n > count) {
        answer("00000", state, nativeError, message, bufferLength, textLength, lineNumber);
        return 100;
    }
    if (bufferLength < 1) {
        answer("HY090", state, nativeError, message, bufferLength, textLength, lineNumber);
        return -1;
    }
    // After a memory failure the reserved record is number 1 and the list moves up by one: number
    // 3 is then the list's second record.
    const SQLDiagRec *record = outOfMemory ? (n == 1 ? &memoryRecord : nthListRecord(n - 1)) : nthListRecord(n);
    if (state) {
        for (int i = 0; i < 6; ++i) state[i] = record->sqlState[i];
    }
    if (nativeError) *nativeError = record->nativeError;
    if (message) record->message.Print(message, static_cast<unsigned>(bufferLength));
    // The field is a short: a longer message reports its largest value, never a negative one.
    if (textLength) *textLength = static_cast<short>(std::min<unsigned>(record->message.Length(), SHRT_MAX));
    if (lineNumber) *lineNumber = record->lineNumber;
    return 0;
}

void SQLDiagArea::Empty() {
    outOfMemory = false;
    for (bool more = records.First(); more; more = records.Next()) {
        // Dropping the list entry does not free the record, so it is deleted first, while the
        // entry still leads to it.
        delete records.GetCurrent();
        records.DeleteCurrent();
    }
}
