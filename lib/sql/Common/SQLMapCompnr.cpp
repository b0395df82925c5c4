// Company-number mapping through the dictionary source.
#include "sql/Common/SQLMapCompnr.h"

#include <cstdint>

#include "sql/Schema/SQLDictionarySource.h"

// Argument and result both pass through int16_t, so an input of 65535 reaches the dictionary as
// -1.
int MapCompnr(const char *tableName, int compnr) {
    const int16_t logical = static_cast<int16_t>(compnr);
    return static_cast<int16_t>(SQLDictionarySource::Instance()->MapCompnr(tableName, logical));
}
