// The zones loaded by name, kept so that switching between a few zones (CONVERT_TZ does
// for every row) and asking whether a name is valid do not read and parse a file each time.
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <string>

#include "tz/zone_state.h"

namespace tz {
namespace {

// What a name's file was when it was loaded; a rule string has no file.
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modifiedNs = 0;
    bool operator==(const FileIdentity &) const = default;
};

FileIdentity identityOf(const std::string &path) {
    FileIdentity id;
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return id;
    id.exists = true;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = st.st_size;
#ifdef _WIN32
    id.modifiedNs = static_cast<int64_t>(st.st_mtime) * 1000000000;  // whole seconds only there
#else
    id.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
#endif
    return id;
}

struct Entry {
    std::string key;  // the name and the path it stands for (the installation may change)
    FileIdentity file;
    bool valid = false;
    uint64_t lastUse = 0;
    ZoneState state;
};

constexpr std::size_t kEntries = 8;

struct Cache {
    std::array<Entry, kEntries> entries;
    uint64_t clock = 0;
};

Cache &cache() {
    static Cache c;
    return c;
}

const Entry &lookup(const char *name) {
    Cache &c = cache();
    const std::string path = zoneFilePath(name);
    const std::string key = std::string(name) + '\n' + path;
    const FileIdentity file = identityOf(path);
    Entry *victim = &c.entries[0];
    for (Entry &e : c.entries) {
        if (e.lastUse != 0 && e.key == key) {
            if (!(e.file == file)) {
                e.file = file;
                e.valid = loadZone(name, e.state);
            }
            e.lastUse = ++c.clock;
            return e;
        }
        if (e.lastUse < victim->lastUse) victim = &e;
    }
    victim->key = key;
    victim->file = file;
    victim->valid = loadZone(name, victim->state);
    victim->lastUse = ++c.clock;
    return *victim;
}

}  // namespace

bool loadZoneCached(const char *name, ZoneState &state) {
    if (name == nullptr) return loadZone(name, state);
    const Entry &e = lookup(name);
    if (e.valid) state = e.state;
    return e.valid;
}

bool zoneIsValidCached(const char *name) { return name != nullptr && lookup(name).valid; }

}  // namespace tz
