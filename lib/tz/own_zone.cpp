// The own time zone: its name, loading it on demand, and local and UTC broken-down time.
#include <cstring>
#include <string>

#include "tz/kelo_time.h"
#include "tz/own_zone.h"

namespace {

char gWildAbbreviation[] = "WILDABBR";

enum class LoadState { NotLoaded, ByName, Default };

struct OwnZone {
    // Empty means that kelo_tzset looks for the user's setting, then for the default zone file.
    std::string name;        // set by kelo_timezone_set
    std::string loadedName;  // the name the state was loaded from
    LoadState loadState = LoadState::NotLoaded;
    tz::ZoneState state;
};

OwnZone &own() {
    static OwnZone zone;
    return zone;
}

struct tm gSharedRecord;

void publishNames(const tz::ZoneState &state) {
    // Resets everything first, so a zone without daylight time keeps the placeholder in entry 1
    // and kelo_daylight at 0. Where several types are of one kind, the last one wins.
    kelo_tzname[0] = gWildAbbreviation;
    kelo_tzname[1] = gWildAbbreviation;
    kelo_daylight = 0;
    kelo_timezone = 0;
    for (int i = 0; i < state.typeCount; ++i) {
        const tz::ZoneType &type = state.types[i];
        kelo_tzname[type.isDst ? 1 : 0] = const_cast<char *>(state.abbreviation(type));
        // utcOffset counts east and kelo_timezone west, hence the sign change: 3600 becomes -3600.
        if (type.isDst)
            kelo_daylight = 1;
        else
            kelo_timezone = -type.utcOffset;
    }
}

}  // namespace

extern "C" {
char *kelo_tzname[2] = {gWildAbbreviation, gWildAbbreviation};
long kelo_timezone = 0;
int kelo_daylight = 0;
}

namespace tz {

const ZoneState &utcZone() {
    static ZoneState state;
    static bool loaded = false;
    if (!loaded) {
        loadUtc(state);
        loaded = true;
    }
    return state;
}

const ZoneState &ownZone() {
    // Each local conversion passes through here, which is how a newly set name takes effect.
    kelo_tzset();
    return own().state;
}

struct tm *convertWith(const ZoneState &state, int64_t t, struct tm &out, bool publish) {
    const ZoneType &type = typeAt(state, t);
    if (!breakDown(t, type.utcOffset, state, out)) return nullptr;
    out.tm_isdst = type.isDst ? 1 : 0;
#ifndef _WIN32
    out.tm_zone = state.abbreviation(type);
#endif
    // Replaces the name left by publishNames with the one in force at t. kelo_gmtime passes false
    // so that UTC does not overwrite the own zone's names.
    if (publish) kelo_tzname[out.tm_isdst] = const_cast<char *>(state.abbreviation(type));
    return &out;
}

}  // namespace tz

extern "C" void kelo_timezone_set(const char *name) {
    // Only the name changes here; the loaded state stays until kelo_tzset compares the two names.
    // Null counts as empty.
    own().name = std::string(name == nullptr ? "" : name).substr(0, tz::kMaxNameLength);
}

extern "C" void kelo_timezone_get(char *buffer, size_t size) {
    if (buffer == nullptr || size == 0) return;
    // strncpy writes no terminator when the name fills the space, so the next line sets it.
    std::strncpy(buffer, own().name.c_str(), size - 1);
    buffer[size - 1] = '\0';
}

extern "C" int kelo_timezone_is_valid(const char *name) {
    if (name == nullptr) return 0;
    tz::ZoneState probe;
    return tz::loadZone(name, probe) ? 1 : 0;
}

extern "C" void kelo_tzset(void) {
    OwnZone &zone = own();
    if (zone.name.empty()) {
        const char *user = tz::userTimezone();
        if (user == nullptr || *user == '\0') {
            // The default zone is loaded once and not again at every conversion.
            if (zone.loadState != LoadState::Default) {
                zone.loadState = LoadState::Default;
                zone.loadedName.clear();
                if (!tz::loadZoneFile(nullptr, zone.state)) zone.state = tz::utcZone();
                publishNames(zone.state);
            }
            return;
        }
        // The user's setting is kept as the own name, so it is not asked for again until the name
        // is set to empty.
        zone.name = std::string(user).substr(0, tz::kMaxNameLength);
    }
    if (zone.loadState == LoadState::ByName && zone.loadedName == zone.name) return;
    // State and name are recorded before the load, so a name that fails to load is not retried at
    // each conversion; UTC stands in until the name changes.
    zone.loadState = LoadState::ByName;
    zone.loadedName = zone.name;
    if (!tz::loadZone(zone.name.c_str(), zone.state)) zone.state = tz::utcZone();
    publishNames(zone.state);
}

extern "C" struct tm *kelo_localtime(const time_t *timep) {
    if (timep == nullptr) return nullptr;
    return tz::convertWith(tz::ownZone(), *timep, gSharedRecord, true);
}

extern "C" struct tm *kelo_gmtime(const time_t *timep) {
    if (timep == nullptr) return nullptr;
    return tz::convertWith(tz::utcZone(), *timep, gSharedRecord, false);
}
