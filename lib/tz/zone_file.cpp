// Loads a zone from a TZif file of the installation's zoneinfo tree (version-1 data only).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "hal/hal.h"
#include "hal/hal_io.h"
#include "tz/tzif_format.h"
#include "tz/zone_state.h"

namespace tz {
namespace {

// Finds a zone's file, reads it within a fixed limit and decodes it into a ZoneState; a name
// without a usable file may still be parsed as a rule string. A name is turned into a path first,
// then into bytes, then into a state. The target state is replaced only after a complete success,
// so callers keep their old zone when loading fails.
int32_t readBig32(const unsigned char *p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                                static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]));
}

std::vector<unsigned char> readLimited(const std::string &path) {
    // This is the size of the largest block that parseZoneData accepts. A longer file is cut here,
    // which does no harm because the version-1 block comes first.
    constexpr size_t kLimit = tzif::kHeaderSize + kMaxTimes * (tzif::kTimeSize + 1) + kMaxTypes * tzif::kTypeSize +
                              kMaxChars + kMaxLeaps * tzif::kLeapSize + 2 * kMaxTypes;
    // A zone named by the user may be any path: a FIFO or device there must not stall us.
    int fd = HAL_openRegularFile(path.c_str(), O_RDONLY, nullptr);
    if (fd < 0) return {};
    std::vector<unsigned char> data(kLimit);
    size_t got = 0;
    while (got < data.size()) {
        long n = hal_read(fd, data.data() + got, static_cast<long>(data.size() - got));
        // A read may deliver less than asked, hence the loop. An error ends it like the end of the
        // file, and the size check in parseZoneData then rejects data that is too short.
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    data.resize(got);
    return data;
}

}  // namespace

std::string zoneFilePath(const char *name) {
    if (name == nullptr) name = "localtime";
    if (*name == ':') ++name;
    // Tested after the colon is dropped, so ":/a/b" counts as absolute too. An empty result means
    // that there is no usable path.
    bool mustBeReadable = *name == '/';
    std::string path;
    if (mustBeReadable) {
        path = name;
    } else {
        path = std::string(zoneinfoDirectory()) + "/" + name;
        if (path.size() >= static_cast<size_t>(kMaxPathLength)) return {};
        // A name with '.' could climb out of the tree: it must at least name a readable file.
        mustBeReadable = std::strchr(name, '.') != nullptr;
    }
    if (mustBeReadable && access(path.c_str(), R_OK) != 0) return {};
    return path;
}

bool parseZoneData(const unsigned char *data, size_t size, ZoneState &state) {
    if (size < tzif::kHeaderSize) return false;
    int utCount = readBig32(data + tzif::kUtCountOffset);
    int stdCount = readBig32(data + tzif::kStdCountOffset);
    int leapCount = readBig32(data + tzif::kLeapCountOffset);
    int timeCount = readBig32(data + tzif::kTimeCountOffset);
    int typeCount = readBig32(data + tzif::kTypeCountOffset);
    int charCount = readBig32(data + tzif::kCharCountOffset);
    // The counts come from the file, so they are bounded before they size anything or index an
    // array; a negative one would turn into a huge size_t below. Indicators are either absent or
    // given for every type.
    if (leapCount < 0 || leapCount > kMaxLeaps || typeCount <= 0 || typeCount > kMaxTypes || timeCount < 0 ||
        timeCount > kMaxTimes || charCount < 0 || charCount > kMaxChars || (stdCount != 0 && stdCount != typeCount) ||
        (utCount != 0 && utCount != typeCount))
        return false;
    // Two transitions, two types and eight characters need 44 + 10 + 12 + 8 = 74 bytes.
    size_t needed = tzif::kHeaderSize + timeCount * (tzif::kTimeSize + 1) + typeCount * tzif::kTypeSize + charCount +
                    leapCount * tzif::kLeapSize + stdCount + utCount;
    if (size < needed) return false;

    // Filled separately, because the checks below can still fail halfway.
    ZoneState loaded;
    loaded.leapCount = leapCount;
    loaded.timeCount = timeCount;
    loaded.typeCount = typeCount;
    loaded.charCount = charCount;
    const unsigned char *p = data + tzif::kHeaderSize;
    for (int i = 0; i < timeCount; ++i, p += tzif::kTimeSize) loaded.times[i] = readBig32(p);
    for (int i = 0; i < timeCount; ++i, ++p) {
        // typeAt uses these indexes without a check of its own.
        if (*p >= typeCount) return false;
        loaded.typeIndexes[i] = *p;
    }
    for (int i = 0; i < typeCount; ++i, p += tzif::kTypeSize) {
        ZoneType &type = loaded.types[i];
        type.utcOffset = readBig32(p);
        // An abbreviation index equal to charCount is accepted: it meets the terminator written
        // below and reads as an empty name.
        if (p[4] > 1 || p[5] > charCount) return false;
        type.isDst = p[4] == 1;
        type.abbrIndex = p[5];
    }
    std::memcpy(loaded.chars.data(), p, charCount);
    loaded.chars[charCount] = '\0';
    p += charCount;
    for (int i = 0; i < leapCount; ++i, p += tzif::kLeapSize) {
        loaded.leaps[i].time = readBig32(p);
        loaded.leaps[i].correction = readBig32(p + 4);
    }
    for (int i = 0; i < stdCount; ++i, ++p) {
        if (*p > 1) return false;
        loaded.types[i].isStd = *p == 1;
    }
    for (int i = 0; i < utCount; ++i, ++p) {
        if (*p > 1) return false;
        loaded.types[i].isUt = *p == 1;
    }
    state = loaded;
    return true;
}

bool loadZoneFile(const char *name, ZoneState &state) {
    std::string path = zoneFilePath(name);
    if (path.empty()) return false;
    std::vector<unsigned char> data = readLimited(path);
    // A file that could not be read arrives as zero bytes and fails the header check.
    return parseZoneData(data.data(), data.size(), state);
}

bool loadZone(const char *name, ZoneState &state) {
    // A file wins over a rule string of the same spelling. A leading ':' allows a file only, and a
    // null name stands for "localtime" only.
    if (loadZoneFile(name, state)) return true;
    return name != nullptr && name[0] != ':' && parseRuleString(name, state, false);
}

void loadUtc(ZoneState &state) {
    if (loadZoneFile("GMT", state)) return;
    // UTC must be there even without a zoneinfo tree, so one type named GMT is built in; its 4
    // characters include the terminator.
    state = ZoneState{};
    state.typeCount = 1;
    state.charCount = 4;
    std::memcpy(state.chars.data(), "GMT", 4);
}

}  // namespace tz
