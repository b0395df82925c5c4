// The CAST matrix: per target type, the sources it converts and those it knows but does not
// convert; every other pair is not allowed.
#include "sql/VTSC/SQLVTSCCastRules.h"

#include <cstdint>

namespace {

struct CastRow {
    uint32_t targets;
    uint32_t ok;
    uint32_t unsupported;
};

constexpr uint32_t kEveryType = 0x7FF;

constexpr CastRow cCastMatrix[] = {
    {JSQL_INTEGER, JSQL_INTEGER | JSQL_STRING, JSQL_REAL | JSQL_INTERVAL_DAYS | JSQL_INTERVAL_SECONDS},
    {JSQL_STRING, JSQL_INTEGER, kEveryType & ~static_cast<uint32_t>(JSQL_INTEGER)},
    {JSQL_REAL, JSQL_REAL, JSQL_INTEGER | JSQL_STRING},
    {JSQL_DATE | JSQL_TIMESTAMP, JSQL_DATE | JSQL_TIMESTAMP, JSQL_STRING},
    {JSQL_RAW, 0, JSQL_STRING | JSQL_RAW},
};

}  // namespace

SQLVTSCCastCheck SQLVTSCCheckCast(SQLType source, SQLType target) {
    const uint32_t s = static_cast<uint32_t>(source);
    for (const CastRow &row : cCastMatrix) {
        if ((row.targets & static_cast<uint32_t>(target)) == 0) continue;
        if (row.ok & s) return SQL_CAST_OK;
        if (row.unsupported & s) return SQL_CAST_UNSUPPORTED;
        return SQL_CAST_NOT_ALLOWED;
    }
    return SQL_CAST_NOT_ALLOWED;
}
