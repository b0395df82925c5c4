// The in-memory form of one time zone (loaded from a zone file or a rule string) and the
// loaders and converters that work on it. Internal to lib/tz.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace tz {

constexpr int kMaxLeaps = 50;
constexpr int kMaxTimes = 370;
constexpr int kMaxTypes = 256;
constexpr int kMaxChars = 50;
// Two abbreviations of a rule string with their terminators.
constexpr int kMaxRuleChars = 51;
constexpr int kMaxNameLength = 50;
constexpr int kMaxPathLength = 1024;

struct ZoneType {
    int32_t utcOffset = 0;  // seconds east of UTC
    bool isDst = false;
    int abbrIndex = 0;
    bool isStd = false;
    bool isUt = false;
};

struct LeapSecond {
    int64_t time = 0;
    int32_t correction = 0;
};

struct ZoneState {
    int leapCount = 0;
    int timeCount = 0;
    int typeCount = 0;
    int charCount = 0;
    std::array<int64_t, kMaxTimes> times{};
    std::array<uint8_t, kMaxTimes> typeIndexes{};
    std::array<ZoneType, kMaxTypes> types{};
    std::array<char, kMaxRuleChars + 1> chars{};
    std::array<LeapSecond, kMaxLeaps> leaps{};

    const char *abbreviation(const ZoneType &type) const { return &chars[type.abbrIndex]; }
};

// The bytes of a TZif file; false for data that breaks its limits or layout.
bool parseZoneData(const unsigned char *data, size_t size, ZoneState &state);
// The file a zone name stands for, or empty when the name may not be used.
std::string zoneFilePath(const char *name);
// Zone file in TZif version-1 form; false leaves the state unusable.
bool loadZoneFile(const char *name, ZoneState &state);
// POSIX TZ rule string; lastDitch accepts the bare name "GMT" without an offset.
bool parseRuleString(const char *name, ZoneState &state, bool lastDitch);
// The zone file, then (unless the name begins with ':') the rule string.
bool loadZone(const char *name, ZoneState &state);
// UTC: the zone file "GMT", else offset 0 named "GMT".
void loadUtc(ZoneState &state);

// The type in force at a time.
const ZoneType &typeAt(const ZoneState &state, int64_t t);
// Broken-down fields of t shifted by offset, corrected by the state's leap seconds.
// False when the year does not fit the record.
bool breakDown(int64_t t, int32_t offset, const ZoneState &state, struct tm &out);

// loadZone through a small cache by name: a name loaded before costs a stat of its file
// (a changed or new file is loaded again), not a read. False as loadZone.
bool loadZoneCached(const char *name, ZoneState &state);
// Whether loadZoneCached would succeed, answered from the same cache.
bool zoneIsValidCached(const char *name);

// Directory of the installation's zone files.
const char *zoneinfoDirectory();

}  // namespace tz
