// Row decoding into reused value stores; every length is checked against the row's size.
#include "sql/ValueStore/SQLVSRowReader.h"

#include <cstring>

#include "sql/Common/SQLRuntimeServices.h"
#include "sql/Exception/SQLExKelo.h"
#include "sql/ValueStore/SQLValueStore.h"

using namespace SQLVSRowFormat;

namespace {
// Turns the bytes of one row back into value stores. Decode takes the null bitmap first, then
// walks columns and elements in order, sending null elements to setNullOfType and the others to
// decodeElement. They share one Input, a cursor that moves forward only, so each element must
// consume exactly the bytes it was stored with or the following ones are misread. Running past the
// end throws SQLExFileIOError and leaves the stores partly filled; bytes left over after the last
// column are accepted.
class Input {
public:
    Input(const unsigned char *data, uint32_t count) : bytes(data), size(count) {}
    const unsigned char *Take(uint32_t count) {
        // Compared by subtraction because at + count could wrap: with size 10 and at 8, a count of
        // 4294967295 would sum to 7, while 10 - 8 = 2 refuses it.
        if (count > size - at) throw SQLExFileIOError();
        const unsigned char *p = bytes + at;
        at += count;
        return p;
    }
    uint32_t Get32() {
        const unsigned char *p = Take(4);
        return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
               static_cast<uint32_t>(p[2]) << 8 | p[3];
    }
    int64_t Get64() {
        int64_t v;
        // Copied rather than cast, since a value may start at any byte of the row.
        std::memcpy(&v, Take(8), 8);
        return v;
    }

private:
    const unsigned char *bytes;
    uint32_t size;
    uint32_t at = 0;
};

// Bit 10, for example, is mask 4 of byte 1.
bool bitSet(const unsigned char *bitmap, unsigned bit) { return (bitmap[bit / 8] & (1u << (bit % 8))) != 0; }

// A null element keeps the column's type.
void setNullOfType(SQLValueStore &v, SQLType type) {
    static const unsigned char blanks[kLanguageBytes] = {' ', ' ', ' ', ' ', ' '};
    switch (type) {
        case JSQL_INTEGER:
            v.SetInteger(0);
            break;
        case JSQL_REAL:
            v.SetReal(0);
            break;
        case JSQL_DATE:
            v.SetDate(0);
            break;
        case JSQL_INTERVAL_DAYS:
            v.SetIntervalDays(0);
            break;
        case JSQL_TIMESTAMP:
            v.SetTimestamp(0);
            break;
        case JSQL_INTERVAL_SECONDS:
            v.SetIntervalSeconds(0);
            break;
        case JSQL_STRING:
            v.SetString(blanks, 0);
            break;
        case JSQL_ML_STRING:
            v.SetMLString(blanks, blanks, 0);
            break;
        case JSQL_RAW:
            v.SetRaw(blanks, 0);
            break;
        case JSQL_BLOB:
            v.SetBlob(blanks, 0);
            break;
        default:
            break;
    }
    // Comes last: the setter above replaces what the reused store held and gives it the type, and
    // the null mark must stand over that.
    v.SetNull();
}

void decodeElement(const ColumnLayout &c, bool fixed, Input &in, SQLValueStore &v) {
    switch (c.type) {
        case JSQL_INTEGER:
            v.SetInteger(static_cast<int32_t>(in.Get32()));
            break;
        case JSQL_DATE:
            v.SetDate(static_cast<int32_t>(in.Get32()));
            break;
        case JSQL_INTERVAL_DAYS:
            v.SetIntervalDays(static_cast<int32_t>(in.Get32()));
            break;
        case JSQL_REAL:
            v.SetReal(SQLRuntime::DoubleOut(in.Take(8)));
            break;
        case JSQL_TIMESTAMP:
            v.SetTimestamp(in.Get64());
            break;
        case JSQL_INTERVAL_SECONDS:
            v.SetIntervalSeconds(in.Get64());
            break;
        case JSQL_STRING:
        case JSQL_ML_STRING:
        case JSQL_RAW:
        case JSQL_BLOB: {
            const unsigned char *language = c.type == JSQL_ML_STRING ? in.Take(kLanguageBytes) : nullptr;
            // Fixed-size rows store no length. A fixed ML_STRING of declared length 10 thus takes
            // 5 + 10 = 15 bytes, the elementSize that the layout counts.
            const uint32_t length = fixed ? c.declaredLength : in.Get32();
            const unsigned char *bytes = in.Take(length);
            if (c.type == JSQL_STRING)
                v.SetString(bytes, length);
            else if (c.type == JSQL_ML_STRING)
                v.SetMLString(language, bytes, length);
            else if (c.type == JSQL_RAW)
                v.SetRaw(bytes, length);
            else
                v.SetBlob(bytes, length);
            break;
        }
        default:
            throw SQLExFileIOError();
    }
}
}  // namespace

void SQLVSRowReader::Decode(const unsigned char *bytes, uint32_t size, SQLValueStore *values) const {
    Input in(bytes, size);
    const unsigned char *bitmap = in.Take(layout.BitmapBytes());
    const bool fixed = layout.Fixed();
    const auto &columns = layout.Columns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const ColumnLayout &c = columns[i];
        // Without the array shape the depth is 1, so the element loop runs once, on the column's
        // own store.
        const bool array = c.depth > 1 || (c.shapeBit != kNoShapeBit && bitSet(bitmap, c.shapeBit));
        if (array) values[i].SetDimension(c.depth);
        for (int e = 0; e < c.depth; ++e) {
            SQLValueStore &v = array ? values[i].Element(e) : values[i];
            if (bitSet(bitmap, c.firstElement + static_cast<unsigned>(e))) {
                setNullOfType(v, c.type);
                // A null in a variable-size row takes no bytes, but here its space must be
                // skipped: a null INTEGER still moves the cursor by 4.
                if (fixed) in.Take(c.elementSize);
                continue;
            }
            decodeElement(c, fixed, in, v);
        }
    }
}
