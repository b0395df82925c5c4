// Row encoding: null bitmap, then the non-null elements column by column.
#include "sql/ValueStore/SQLVSRowWriter.h"

#include <cstring>

#include "al_1/assertion.h"
#include "sql/Abort/SQLAbort.h"
#include "sql/Common/SQLRuntimeServices.h"
#include "sql/Exception/SQLException.h"
#include "sql/ValueStore/SQLValueStore.h"

using namespace SQLVSRowFormat;

namespace {
// Element e of a column's store; null when the store has no such element.
const SQLValueStore *elementOf(const SQLValueStore &store, int e) {
    // An array shorter than the column's depth yields null for the elements it lacks, and a scalar
    // counts as element 0 alone. At depth 3 an array of two gives its elements 0 and 1, then null.
    if (store.type == JSQL_ARRAY) return e < store.ElementCount() ? &store.Element(e) : nullptr;
    return e == 0 ? &store : nullptr;
}

bool isNull(const SQLValueStore *element) { return element == nullptr || element->null; }

// An INTEGER may stand in a REAL column because encodeElement widens it. Every other mismatch
// aborts here, before the wrong member of the value union is read.
void checkType(const ColumnLayout &c, const SQLValueStore &element) {
    const bool matches = element.type == c.type || (c.type == JSQL_REAL && element.type == JSQL_INTEGER);
    if (!matches) SQL_ABORT("Unexpected type: %d", static_cast<int>(element.type));
}

class Output {
public:
    // Only grows the vector, so one reused after a longer row keeps its old tail. The Put methods
    // write without growing it, so size must cover the whole row.
    Output(std::vector<unsigned char> &bytes, uint32_t size) : out(bytes) {
        if (out.size() < size) out.resize(size);
    }
    unsigned char *At(uint32_t position) { return out.data() + position; }
    // Most significant byte first: 0x01020304 becomes 01 02 03 04. Put64 below copies the
    // machine's own byte order instead.
    void Put32(uint32_t &position, uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) out[position++] = static_cast<unsigned char>(v >> shift);
    }
    void Put64(uint32_t &position, int64_t v) {
        std::memcpy(At(position), &v, 8);
        position += 8;
    }
    void PutBytes(uint32_t &position, const unsigned char *bytes, uint32_t count) {
        if (count > 0) std::memcpy(At(position), bytes, count);
        position += count;
    }
    void Fill(uint32_t &position, unsigned char c, uint32_t count) {
        std::memset(At(position), c, count);
        position += count;
    }

private:
    std::vector<unsigned char> &out;
};

// Bits count from the lowest of each byte: bit 10 is mask 0x04 of byte 1. Bits are only ever set
// here, so the bitmap must be zeroed beforehand.
void setBit(Output &out, unsigned bit) {
    unsigned char *byte = out.At(bit / 8);
    *byte = static_cast<unsigned char>(*byte | (1u << (bit % 8)));
}

// Has to agree with what encodeElement writes when fixed is false, since the buffer is sized from
// these sums. A STRING of five bytes takes 9: four for the length and five for the text.
uint32_t variableElementSize(const ColumnLayout &c, const SQLValueStore &e) {
    switch (c.type) {
        case JSQL_INTEGER:
        case JSQL_DATE:
        case JSQL_INTERVAL_DAYS:
            return 4;
        case JSQL_REAL:
        case JSQL_TIMESTAMP:
        case JSQL_INTERVAL_SECONDS:
            return 8;
        case JSQL_STRING:
        case JSQL_RAW:
        case JSQL_BLOB:
            return 4 + e.Length();
        case JSQL_ML_STRING:
            return 4 + kLanguageBytes + e.Length();
        default:
            SQL_ABORT("Unexpected type: %d", static_cast<int>(c.type));
    }
}

void encodeElement(const ColumnLayout &c, const SQLValueStore &e, bool fixed, Output &out, uint32_t &at) {
    switch (c.type) {
        case JSQL_INTEGER:
        case JSQL_DATE:
        case JSQL_INTERVAL_DAYS:
            out.Put32(at, static_cast<uint32_t>(e.value.i));
            break;
        case JSQL_REAL:
            // The conditional turns an INTEGER element into a double, so both kinds are stored in
            // the same form.
            SQLRuntime::DoubleIn(e.type == JSQL_INTEGER ? e.value.i : e.value.r, out.At(at));
            at += 8;
            break;
        case JSQL_TIMESTAMP:
        case JSQL_INTERVAL_SECONDS:
            out.Put64(at, e.value.l);
            break;
        case JSQL_STRING:
        case JSQL_ML_STRING:
        case JSQL_RAW:
        case JSQL_BLOB: {
            if (c.type == JSQL_ML_STRING) out.PutBytes(at, e.LanguageCode(), kLanguageBytes);
            // Only variable-size rows store a length. In a fixed row 'AB' in a column of five
            // becomes 'AB' and three blanks, so its own length is not kept.
            if (!fixed) {
                out.Put32(at, e.Length());
                out.PutBytes(at, e.Bytes(), e.Length());
                break;
            }
            // A fixed column holds exactly its declared length (CheckFits refused longer values).
            AL_CHECK(e.Length() <= c.declaredLength);
            out.PutBytes(at, e.Bytes(), e.Length());
            out.Fill(at, ' ', c.declaredLength - e.Length());
            break;
        }
        default:
            SQL_ABORT("Unexpected type: %d", static_cast<int>(c.type));
    }
}
}  // namespace

void SQLVSRowWriter::CheckFits(const SQLValueStore *const *values) const {
    if (!layout.Fixed()) return;
    const auto &columns = layout.Columns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const ColumnLayout &c = columns[i];
        if (c.type != JSQL_STRING && c.type != JSQL_ML_STRING) continue;
        for (int e = 0; e < c.depth; ++e) {
            const SQLValueStore *element = elementOf(*values[i], e);
            if (!isNull(element) && element->Length() > c.declaredLength) throw SQLException("22001", 205);
        }
    }
}

uint32_t SQLVSRowWriter::EncodedSize(const SQLValueStore *values) const {
    if (layout.Fixed()) return layout.FixedRowSize();
    uint64_t size = layout.BitmapBytes();
    const auto &columns = layout.Columns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        for (int e = 0; e < columns[i].depth; ++e) {
            const SQLValueStore *element = elementOf(values[i], e);
            // A null costs nothing beyond its bitmap bit. With a one-byte bitmap, INTEGER 7, a
            // null and STRING 'abc' take 1 + 4 + 0 + 7 = 12 bytes.
            if (!isNull(element)) size += variableElementSize(columns[i], *element);
        }
    }
    // The total is kept in 64 bits so that it can be compared before it is narrowed; the limit
    // leaves room for kHeaderSize more bytes within 32 bits.
    if (size > UINT32_MAX - kHeaderSize) throw SQLException("22001", 205);
    return static_cast<uint32_t>(size);
}

uint32_t SQLVSRowWriter::Encode(const SQLValueStore *values, std::vector<unsigned char> &bytes) const {
    const uint32_t size = EncodedSize(values);
    Output out(bytes, size);
    const bool fixed = layout.Fixed();
    // A reused vector still has the bits of an earlier row.
    std::memset(out.At(0), 0, layout.BitmapBytes());
    uint32_t at = layout.BitmapBytes();
    const auto &columns = layout.Columns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const ColumnLayout &c = columns[i];
        // The element loop treats a scalar and a one-element array alike, so this bit is what
        // tells them apart.
        if (c.shapeBit != kNoShapeBit && values[i].type == JSQL_ARRAY) setBit(out, c.shapeBit);
        for (int e = 0; e < c.depth; ++e) {
            const SQLValueStore *element = elementOf(values[i], e);
            if (isNull(element)) {
                setBit(out, c.firstElement + static_cast<unsigned>(e));
                // The zeros keep the slot, so the columns behind it stay at their offsets; a
                // variable-size row writes nothing for a null.
                if (fixed) out.Fill(at, 0, c.elementSize);
                continue;
            }
            checkType(c, *element);
            encodeElement(c, *element, fixed, out, at);
        }
    }
    return size;
}
