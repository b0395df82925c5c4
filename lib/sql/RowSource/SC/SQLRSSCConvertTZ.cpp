// CONVERT_TZ over the runtime's process-wide zone, which it changes and always restores.
#include <cstdint>
#include <cstring>
#include <string>

#include "al_1/strcopy.h"
#include "sql/Exception/SQLException.h"
#include "sql/RowSource/SC/SQLRSSCFunction.h"
#include "sql/Type/SQLTruthValueLogic.h"
#include "tz/kelo_time.h"

namespace {

// Reads a timestamp as wall-clock time in one zone and gives the wall-clock time of the same
// instant in another. The zone functions depend on one process-wide setting, so Evaluate saves it,
// switches to the source zone, finds the instant, switches to the target zone and reads the local
// time. Null arguments end the work early with NULL; bad names and out-of-range times throw.
constexpr unsigned kMaxZoneName = 50;

[[noreturn]] void zoneError(const std::string &message) {
    throw SQLException("42I91", 318, SQLString(("convert_tz(): " + message).c_str()));
}

// The zone name as a stripped, NUL-terminated copy in buffer.
void zoneName(const SQLValueStore *v, char (&buffer)[kMaxZoneName + 1]) {
    // Exactly 50 bytes still fit, with the NUL in the last place of the 51-byte buffer. The length
    // is tested before stripping, so surrounding blanks count.
    if (v->Length() > kMaxZoneName) zoneError("Timezone name too long");
    std::memcpy(buffer, v->Bytes(), v->Length());
    buffer[v->Length()] = '\0';
    strip(buffer);
}

void setZone(const SQLValueStore *v, const char *name) {
    // A zero-length name skips the validity check and is set as it stands.
    if (v->Length() != 0 && !kelo_timezone_is_valid(name))
        zoneError(std::string("Timezone name '") + name + "' is invalid");
    kelo_timezone_set(name);
}

// Puts the process-wide zone name back however the conversion ends.
class SavedZone {
public:
    SavedZone() { kelo_timezone_get(name, sizeof name); }
    ~SavedZone() { kelo_timezone_set(name); }
    SavedZone(const SavedZone &) = delete;
    SavedZone &operator=(const SavedZone &) = delete;

private:
    char name[kMaxZoneName + 1];
};

}  // namespace

SQLColumnDescriptor SQLRSSCConvertTZ::GetColumnDescriptor() const {
    SQLTruthValue nullable = TV_FALSE;
    for (int i = 0; i < arguments.NrElements(); ++i)
        nullable = TVOr(nullable, arguments[i]->GetColumnDescriptor().nullable);
    return SQLColumnDescriptor("", JSQL_TIMESTAMP, nullable, 1);
}

void SQLRSSCConvertTZ::Evaluate() {
    for (int i = 0; i < 3; ++i) {
        arguments[i]->Evaluate();
        // Stops at the first NULL, so later arguments are not evaluated and no zone is touched.
        if (argumentValues[i]->IsNull()) return result.SetNull();
    }
    const SQLValueStore *stamp = argumentValues[0];
    const SQLValueStore *from = argumentValues[1];
    const SQLValueStore *to = argumentValues[2];
    char fromName[kMaxZoneName + 1], toName[kMaxZoneName + 1];
    zoneName(from, fromName);
    zoneName(to, toName);
    // The zone functions work on 32-bit seconds; beyond them no conversion is defined.
    if (stamp->value.l < INT32_MIN || stamp->value.l > INT32_MAX) zoneError("Time conversion error");
    // Must stand before the first setZone, so that an exception from any later step also restores
    // the zone.
    const SavedZone saved;
    setZone(from, fromName);
    const time_t seconds = static_cast<time_t>(stamp->value.l);
    // Copied out because gmtime-style functions return a shared buffer that later calls may
    // overwrite.
    struct tm broken = *kelo_gmtime(&seconds);
    // Lets mktime work out itself whether daylight saving applies.
    broken.tm_isdst = -1;
    const time_t instant = kelo_mktime(&broken);
    if (instant == -1 || instant < INT32_MIN || instant > INT32_MAX) zoneError("Time conversion error");
    setZone(to, toName);
    const struct tm *local = kelo_localtime(&instant);
    if (!local) zoneError("Time conversion error");
    struct tm copy = *local;
    // Takes local fields as if they were UTC. Stamp 0 from a zone at UTC+1 is instant -3600; at
    // UTC+2 that reads 01:00, giving 3600.
    const time_t converted = kelo_timegm(&copy);
    result.SetTimestamp(converted);
}
