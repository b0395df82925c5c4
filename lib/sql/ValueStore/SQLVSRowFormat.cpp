// Row mode and sizes of a buffer's columns.
#include "sql/ValueStore/SQLVSRowFormat.h"

#include "sql/Abort/SQLAbort.h"
#include "sql/Type/SQLColumnDescriptor.h"

namespace SQLVSRowFormat {

RowLayout::RowLayout(const std::vector<const SQLColumnDescriptor *> &descriptors) {
    unsigned elements = 0;
    uint32_t dataSize = 0;
    for (const SQLColumnDescriptor *d : descriptors) {
        ColumnLayout c{d->type, d->length, d->depth < 1 ? 1 : d->depth, elements, 0, kNoShapeBit};
        switch (d->type) {
            case JSQL_INTEGER:
            case JSQL_DATE:
            case JSQL_INTERVAL_DAYS:
                c.elementSize = 4;
                break;
            case JSQL_REAL:
            case JSQL_TIMESTAMP:
            case JSQL_INTERVAL_SECONDS:
                c.elementSize = 8;
                break;
            case JSQL_STRING:
            case JSQL_ML_STRING:
                if (d->variance != SQL_VARIANCE_FIXED || d->length == kUnknownLength)
                    fixed = false;
                else
                    c.elementSize = d->length + (d->type == JSQL_ML_STRING ? kLanguageBytes : 0);
                break;
            case JSQL_RAW:
            case JSQL_BLOB:
                // RAW comparison is not padded: a padded copy in the file would differ from
                // the cached one, so RAW values always keep their own length. A BLOB, kept
                // in a row only to be handed on, does the same.
                fixed = false;
                break;
            default:
                SQL_ABORT("Unexpected type: %d", static_cast<int>(d->type));
        }
        elements += static_cast<unsigned>(c.depth);
        dataSize += c.elementSize * static_cast<uint32_t>(c.depth);
        columns.push_back(c);
    }
    // A multi-language value is an array of one element per data language, also when there
    // is only one: such a column records whether its value has that shape.
    for (ColumnLayout &c : columns)
        if (c.type == JSQL_ML_STRING && c.depth == 1) c.shapeBit = elements++;
    bitmapBytes = (elements + 7) / 8;
    rowSize = fixed ? dataSize + bitmapBytes : 0;
}

}  // namespace SQLVSRowFormat
