// The installation's company map: the environment string, reading lib/compnr<tools release>
// with its rules and inheritance, the SEND_COMPNR body and the dumps.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "al_1/qve_files.h"
#include "al_1/qve_roots.h"
#include "al_1/tools_release.h"
#include "dbc/compnr.h"
#include "dbc/compnr_shm.h"

namespace {

// Builds the process's scope list once and answers table lookups from it. compnrClientInit makes
// the environment string from root, host and file time, then takes the list from shared memory
// under that string or, failing that, parses the file and copies the result there. Lookups, the
// driver message and the dump call compnrClientInit themselves, so their callers need no set-up
// step. List and environment live in one static CompnrState.
constexpr int kLineMax = 256;  // 254 characters, newline and terminator

struct CompnrState {
    // Says that the set-up was tried, not that it worked; a failure is not tried again.
    bool initialised = false;
    std::string environment;
    CompnrSpec *list = nullptr;
};

CompnrState &state() {
    static CompnrState s;
    return s;
}

const CompnrMap &noMapping() {
    static const CompnrMap map;
    return map;
}

// Company numbers have at most 3 digits; a longer run of digits stays beyond that range
// (and within a 16-bit number) instead of overflowing.
constexpr int kNumberCap = 9999;

// Reads digits up to the first other character: "12a" gives 12, and text without a leading digit
// gives 0. For "12345" the value reaches 1234, which is above 999, so the next digit sets it to
// 9999, where it stays.
int leadingNumber(const char *text) {
    int value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*text)); ++text)
        value = value > kNumberCap / 10 ? kNumberCap : value * 10 + (*text - '0');
    return value > kNumberCap ? kNumberCap : value;
}

// Repeated scopes share one node, so several lines of the file can add to the same map. A new node
// becomes the head; null means no memory and leaves the list as it was.
CompnrSpec *findOrAddSpec(CompnrSpec *&list, const char *scope) {
    for (CompnrSpec *node = list; node != nullptr; node = node->next)
        if (node->scope == scope) return node;
    auto *node = new (std::nothrow) CompnrSpec{scope, {}, list};
    if (node != nullptr) list = node;
    return node;
}

// The scope list's node whose text is the first n characters of scope.
const CompnrSpec *prefixSpec(const CompnrSpec *list, const std::string &scope, size_t n) {
    for (const CompnrSpec *node = list; node != nullptr; node = node->next)
        if (node->scope.size() == n && scope.compare(0, n, node->scope) == 0) return node;
    return nullptr;
}

void inheritLevel(CompnrSpec *list, size_t length, size_t from) {
    for (CompnrSpec *node = list; node != nullptr; node = node->next) {
        if (node->scope.size() != length) continue;
        const CompnrSpec *parent = prefixSpec(list, node->scope, from);
        if (parent == nullptr) continue;
        const std::vector<CompnrPair> pairs = parent->map.logicToPhysic;
        // In inherit mode a pair that conflicts with those the scope already has is skipped, so
        // the more specific scope wins.
        for (auto pair = pairs.rbegin(); pair != pairs.rend(); ++pair)
            compnrAddMapping(&node->map, pair->physical, pair->logical, COMPNR_INHERIT);
    }
}

std::string environmentString(Stream *file) {
    char host[256] = "";
    if (gethostname(host, sizeof host - 1) != 0) return "";
    std::string time = "no-time";
    if (file != nullptr) {
        struct stat st {};
        if (stream_fstat(file, &st) != 0) return "";
        struct tm utc {};
        // UTC keeps the string equal for processes with different time zones, which matters
        // because it is the key in shared memory. An edited file has a new time and so a new key.
        // tm_year counts from 1900: 124 prints as 24.
        gmtime_r(&st.st_mtime, &utc);
        char text[32];
        std::snprintf(text, sizeof text, "%02d%02d%02d %02d:%02d:%02d", utc.tm_year % 100, utc.tm_mon + 1, utc.tm_mday,
                      utc.tm_hour, utc.tm_min, utc.tm_sec);
        time = text;
    }
    return std::string(get_qve()) + "@" + host + " " + time;
}

bool writeString(Stream *stream, const std::string &text) {
    return swrite_blok(text.c_str(), static_cast<long>(text.size()) + 1, stream) == static_cast<long>(text.size()) + 1;
}

}  // namespace

extern "C" void compnrFreeList(CompnrSpec *list) {
    while (list != nullptr) {
        CompnrSpec *next = list->next;
        delete list;
        list = next;
    }
}

// Characters beyond size - 1 are dropped but still passed over: "abc:x" with size 3 yields "ab"
// and leaves the cursor on the colon. At the end of the text destination stays untouched.
extern "C" int get_symbol(char *destination, int size, const char **cursor, const char *delimiters) {
    if (**cursor == '\0') return 0;
    int n = 0;
    for (; **cursor != '\0' && std::strchr(delimiters, **cursor) == nullptr; ++*cursor)
        if (n < size - 1) destination[n++] = **cursor;
    destination[n] = '\0';
    return 1;
}

extern "C" void compnrSetInherit(CompnrSpec *list) {
    // The 5-character scopes must be completed first: an 8-character scope then receives the
    // 2-character pairs by way of its 5-character parent.
    inheritLevel(list, 5, 2);
    inheritLevel(list, 8, 5);
}

extern "C" CompnrSpec *compnrClientRead(Stream *stream) {
    if (sseek(stream, 0, SEEK_SET) < 0) return nullptr;
    CompnrSpec *list = nullptr;
    bool broken = false;
    char line[kLineMax];
    while (sgets(line, sizeof line, stream) != nullptr) {
        line[std::strcspn(line, "\r\n")] = '\0';
        if (line[0] == '\0' || line[0] == '#') continue;
        const char *cursor = line;
        char field[kLineMax];
        get_symbol(field, sizeof field, &cursor, ":");
        CompnrSpec *scope = findOrAddSpec(list, field);
        if (scope == nullptr) {
            compnrFreeList(list);
            kfx_errno = 501;
            return nullptr;
        }
        // A line with a scope alone still makes its node, which inheritance can fill later.
        if (*cursor != ':') continue;
        ++cursor;
        get_symbol(field, sizeof field, &cursor, ":");
        int physical = leadingNumber(field);
        // The cursor stands on the second colon in the first round and on a comma after that. The
        // line ab:100:200,300 maps 200 and 300 to 100.
        while (*cursor != '\0') {
            ++cursor;
            get_symbol(field, sizeof field, &cursor, ",");
            int logical = leadingNumber(field);
            if (compnrAddMapping(&scope->map, physical, logical, COMPNR_CHECK_RULES) == 0) continue;
            // Both failures return -1. kfx_errno 501 is lack of memory and stops the reading,
            // while a broken rule lets it go on, so that later bad pairs are logged too.
            if (kfx_errno == 501) {
                compnrFreeList(list);
                return nullptr;
            }
            if (!broken) {
                log_start_mesg(__FILE__, __LINE__, "Inconsistent company mapping", 0);
                log_printf("\nCompany mapping $QVE/lib/compnr%s will be ignored.\n", get_DT_version());
                broken = true;
            }
            log_printf("\n%s (phys = %03d, log = %03d):", line, physical, logical);
            log_printf("\n%s.", compnrMappingError());
        }
    }
    // One broken rule discards the whole list, not just the pair.
    if (broken) {
        log_stop_mesg();
        compnrFreeList(list);
        return nullptr;
    }
    compnrSetInherit(list);
    return list;
}

extern "C" void compnrClientInit(void) {
    CompnrState &s = state();
    if (s.initialised) return;
    s.initialised = true;
    Stream *file = open_qve_file("lib/compnr%s", get_DT_version());
    if (file != nullptr) {
        struct stat st {};
        if (stream_fstat(file, &st) != 0 || !S_ISREG(st.st_mode)) {
            sclose(file);
            file = nullptr;
        }
    }
    s.environment = environmentString(file);
    // A list already set by compnrInit is kept; only the environment string is built then.
    if (!s.environment.empty() && s.list == nullptr) {
        s.list = compnrFindInfo(s.environment.c_str());
        if (s.list == nullptr && file != nullptr) {
            s.list = compnrClientRead(file);
            if (s.list != nullptr) compnrToShMemory(s.environment.c_str(), s.list);
        }
    }
    if (file != nullptr) sclose(file);
}

extern "C" int compnrInit(const char *environment) {
    CompnrState &s = state();
    if (s.list != nullptr) return 0;
    s.list = compnrFindInfo(environment);
    return s.list != nullptr ? 0 : -1;
}

extern "C" const char *compnrGetEnv(void) {
    compnrClientInit();
    // The pointer stays valid, since the string is set only once, in compnrClientInit.
    return state().environment.c_str();
}

extern "C" const CompnrMap *compnrGetCompnrData(const char *table) {
    compnrClientInit();
    std::string name = table != nullptr ? table : "";
    // Longest scope first: abcde123456 is looked up as abcde123, abcde and ab. The first hit ends
    // the search, so pairs of shorter scopes count only where compnrSetInherit has copied them in.
    for (size_t n : {8, 5, 2}) {
        if (name.size() < n) continue;
        for (const CompnrSpec *node = state().list; node != nullptr; node = node->next)
            if (node->scope.size() == n && name.compare(0, n, node->scope) == 0) return &node->map;
    }
    return &noMapping();
}

// The body is the environment, the number of scopes, then per scope its name, the number of
// physical companies and, for each of those, its number, a count and the logical ones. With 200
// and 300 mapped to 100, the numbers 100, 2, 200, 300 go out. A company mapped to itself is not in
// physicToLogic, so that pair is not sent.
extern "C" int dbc_send_compnrs(Stream *stream) {
    compnrClientInit();
    if (!writeString(stream, state().environment)) return -1;
    uint32_t specs = 0;
    for (const CompnrSpec *node = state().list; node != nullptr; node = node->next) ++specs;
    if (w_bu4(stream, specs) < 0) return -1;
    for (const CompnrSpec *node = state().list; node != nullptr; node = node->next) {
        if (!writeString(stream, node->scope) ||
            w_bu4(stream, static_cast<uint32_t>(node->map.physicToLogic.size())) < 0)
            return -1;
        for (const CompnrPhysicNode &physic : node->map.physicToLogic) {
            if (w_short(stream, physic.physical) < 0 || w_short(stream, static_cast<int>(physic.logicals.size())) < 0)
                return -1;
            for (short logical : physic.logicals)
                if (w_short(stream, logical) < 0) return -1;
        }
    }
    return 0;
}

extern "C" void compnrPrintDataList(const CompnrSpec *list) {
    for (const CompnrSpec *node = list; node != nullptr; node = node->next) {
        std::printf("\n\t-- spec: '%s'", node->scope.c_str());
        std::printf("\n\t   Logic to Physic:");
        for (const CompnrPair &pair : node->map.logicToPhysic)
            std::printf("\n\t\t%03d --> %03d", pair.logical, pair.physical);
        for (const CompnrPhysicNode &physic : node->map.physicToLogic) {
            std::printf("\n\t   Physic to Logic:");
            std::printf("\n\t\t%03d <--", physic.physical);
            for (short logical : physic.logicals) std::printf(" %03d", logical);
        }
    }
}

extern "C" void compnrPrintData(void) {
    compnrClientInit();
    std::printf("\n==== company numbers: internal data ====");
    if (compnrUsesShm()) {
        compnrPrintShmData(state().environment.c_str());
    } else {
        std::printf("\n** PROCESS USES LOCAL DATA  **");
        std::printf("\n-- compnr environment = '%s'", state().environment.c_str());
        compnrPrintDataList(state().list);
    }
    std::printf("\n");
}
