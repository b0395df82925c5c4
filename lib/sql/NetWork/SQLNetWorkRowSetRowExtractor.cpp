// Row decoding: the null map (two bits per column, first column in the high bits), then one
// value item per element of every column whose code is 2.
#include "sql/NetWork/SQLNetWorkRowSetRowExtractor.h"

#include <string>

#include "sql/Abort/SQLAbort.h"
#include "sql/NetWork/SQLAnswerReader.h"
#include "sql/ValueStore/SQLValueStore.h"

namespace {

const char *const answerName = "ResultSet answer";

// Codes 0 and 3 have no name here: readRow passes over such a column, reads nothing for it and
// leaves its store as it was.
enum NullMapCode { NullValue = 1, ValueFollows = 2 };

const unsigned char *unsignedBytes(const char *bytes) { return reinterpret_cast<const unsigned char *>(bytes); }

// Items carry no column number, so values match their columns only while each type reads exactly
// its own items: two for ML_STRING, one for the others.
void readValue(SQLAnswerReader &reader, SQLType type, SQLValueStore &store) {
    const char *bytes;
    unsigned short length;
    switch (type) {
        case JSQL_INTEGER:
            return store.SetInteger(reader.Bs4("INTEGER value"));
        case JSQL_STRING:
            reader.Memory("STRING value", bytes, length);
            return store.SetString(unsignedBytes(bytes), length);
        case JSQL_REAL:
            return store.SetReal(reader.Double("REAL value"));
        case JSQL_DATE:
            return store.SetDate(reader.Bs4("DATE value"));
        case JSQL_TIMESTAMP:
            return store.SetTimestamp(reader.Bs8("TIMESTAMP value"));
        case JSQL_INTERVAL_DAYS:
            return store.SetIntervalDays(reader.Bs4("INTERVAL_DAYS value"));
        case JSQL_INTERVAL_SECONDS:
            return store.SetIntervalSeconds(reader.Bs8("INTERVAL_SECONDS value"));
        case JSQL_RAW:
            reader.Memory("RAW value", bytes, length);
            return store.SetRaw(unsignedBytes(bytes), length);
        case JSQL_ML_STRING: {
            const char *language;
            unsigned short languageLength;
            reader.Memory("ML_STRING language code", language, languageLength);
            // SetMLString gets no length for the language code, so a shorter one must be refused
            // before its bytes are handed on.
            if (languageLength < SQLValueStore::kLanguageCodeLength)
                reader.Fail("ML_STRING language code of " + std::to_string(languageLength) + " bytes");
            reader.Memory("ML_STRING text", bytes, length);
            return store.SetMLString(unsignedBytes(language), unsignedBytes(bytes), length);
        }
        case JSQL_BLOB:
            reader.Memory("BLOB value", bytes, length);
            return store.SetBlob(unsignedBytes(bytes), length);
        // The type comes from the column descriptors and not from the answer, so an unknown one is
        // an engine error and aborts instead of failing the answer.
        default:
            SQLAbort("lib/sql/NetWork/SQLNetWorkRowSetRowExtractor", __LINE__, "Unexpected type %d",
                     static_cast<int>(type));
    }
}

}  // namespace

SQLNetWorkRowSetRowExtractor::SQLNetWorkRowSetRowExtractor(int n, SQLValueStore **stores,
                                                           const DynamicArray<SQLColumnDescriptor *> &given)
    : n(n), stores(stores) {
    for (int i = 0; i < n; ++i) {
        if (given[i]->depth > 1) stores[i]->SetDimension(given[i]->depth);
        // A depth of 1 or less is stored as 1, the mark by which readRow knows a plain column.
        columns.push_back({given[i]->type, given[i]->depth > 1 ? static_cast<int>(given[i]->depth) : 1});
    }
}

void SQLNetWorkRowSetRowExtractor::DefineRowSet(const SQLTokenString &answer) {
    const char *bytes;
    int length;
    answer.GetString(bytes, length);
    rowSet.SetString(bytes, length);
    rowSet.SetReadOffset(0);
    // Cleared before the header is read: if reading it fails, Fetch finds no rows. The new count
    // is set only once it has been checked.
    rows = delivered = 0;
    SQLAnswerReader reader(rowSet, rowSet.Length(), answerName);
    reader.Token("kind");
    reader.Bs4("SQL id");
    int count = reader.Bs4("row count");
    if (count < 1) reader.Fail("row count " + std::to_string(count) + " below 1");
    rows = count;
}

void SQLNetWorkRowSetRowExtractor::EmptyRowSet() {
    rowSet.Reset();
    rows = delivered = 0;
}

// Goes on where the last read stopped, as the read position stays with rowSet from one reader to
// the next. Rows must therefore be read in order and to their end.
void SQLNetWorkRowSetRowExtractor::readRow() {
    SQLAnswerReader reader(rowSet, rowSet.Length(), answerName);
    if (reader.AtEnd())
        reader.Fail("row " + std::to_string(delivered + 1) + " of " + std::to_string(rows) + " missing");
    const char *nullMap;
    unsigned short mapLength;
    reader.Memory("null map", nullMap, mapLength);
    // Four columns share a byte, rounded up: 4 columns need 1 byte, 5 need 2.
    if (mapLength < (n + 3) / 4)
        reader.Fail("null map of " + std::to_string(mapLength) + " bytes for " + std::to_string(n) + " columns");
    for (int i = 0; i < n; ++i) {
        // For i = 5 this takes byte 1 and shifts by 2 * (3 - 1) = 4; a byte of 0x60 then gives 6 &
        // 3 = 2, so a value follows.
        int code = (static_cast<unsigned char>(nullMap[i / 4]) >> (2 * (3 - i % 4))) & 3;
        if (code != NullValue && code != ValueFollows) continue;
        const Column &column = columns[static_cast<std::size_t>(i)];
        SQLValueStore &store = *stores[i];
        if (column.depth == 1) {
            if (code == NullValue)
                store.SetNull();
            else
                readValue(reader, column.type, store);
            continue;
        }
        for (int j = 0; j < column.depth; ++j) {
            // One code covers the whole array: null clears each element and reads nothing.
            if (code == NullValue)
                store.Element(j).SetNull();
            else
                readValue(reader, column.type, store.Element(j));
        }
    }
}

Bool SQLNetWorkRowSetRowExtractor::Fetch() {
    if (delivered >= rows) return false;
    try {
        readRow();
    } catch (...) {
        // After a failure the read position may be in the middle of a row, and reading on would
        // take its remains for the next null map.
        EmptyRowSet();
        throw;
    }
    ++delivered;
    return true;
}

// With 6 rows left, skipping 2 returns 2, while skipping 6 or 8 drops the row set undecoded and
// returns 6.
int SQLNetWorkRowSetRowExtractor::SkipRows(int count) {
    int left = rows - delivered;
    if (count < left) {
        // Rows have no length of their own, so passing one means decoding it; this overwrites the
        // output stores.
        for (int i = 0; i < count; ++i) Fetch();
        return count;
    }
    EmptyRowSet();
    return left;
}
