// Reading the locale file "lib/uxs_locale<release>" into the locale table, in process memory
// or, for the loader, in the installation's shared memory.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "al_1/arglist.h"
#include "al_1/mal.h"
#include "al_1/qve_files.h"
#include "al_1/qve_roots.h"
#include "al_1/shm.h"
#include "al_1/shm_directory.h"
#include "al_1/hashtbl.h"
#include "mb/uxs_locale.h"

namespace {

constexpr int kMaxLine = 255;
constexpr int kMaxFields = 50;
constexpr int kFieldBuffer = 512;
constexpr unsigned kTableSlots = 19;
constexpr int kLocaleObjectKind = 6;

// The zero fill matters: readLine sets only the fields a line supplies, adds flags with |=, and
// leaves absent limits at 0 for checkLocale to default.
void *uxsMalloc(long size) { return mal_allocater(size, MAL_BASE | MAL_ZERO); }

struct LocaleTableState {
    HashTbl *table = nullptr;  // sPnode
    int shared = 0;
    UxsAllocFn alloc = uxsMalloc;  // sMallocFun
};

LocaleTableState &state() {
    static LocaleTableState s;
    return s;
}

// Goes through UXSmalloc, so the table comes from whichever allocator is set at that moment, the
// same one the records use.
void *tableAlloc(size_t size) { return UXSmalloc(static_cast<long>(size)); }

bool createTable() {
    LocaleTableState &s = state();
    // An existing table is kept and added to; a caller that wants a fresh one has to clear the
    // pointer first.
    if (s.table != nullptr) return true;
    // The sample just shows where the link and the key lie within a record; it is not itself an
    // entry.
    UxsLocale sample{};
    s.table = creat_hash_tbl(&sample, &sample.link, &sample.name, kTableSlots, HASH_KEY_POINTER | HASH_CALLER_MEMORY,
                             tableAlloc);
    return s.table != nullptr;
}

void trace(const char *format, ...) __attribute__((format(printf, 1, 2)));
void trace(const char *format, ...) {
    if (!uxs::localeTraceOn()) return;
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
}

const char *skipBlanks(const char *p) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    return p;
}

// False when the reading must end (a bad factor).
bool readLine(char *line, const std::string &file) {
    size_t length = std::strlen(line);
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) line[--length] = '\0';
    const char *text = skipBlanks(line);
    if (*text == '\0' || *text == '#' || *text == '!') return true;
    const char *colon = std::strchr(text, ':');
    if (colon == nullptr) return true;
    std::string name(text, colon);
    trace("%s ... ", name.c_str());
    // The first line for a name wins; a later one with the same name is skipped before its fields
    // are even read.
    if (UXSfind_locale(name.c_str()) != nullptr) {
        trace("already loaded.\n");
        return true;
    }
    // For "x:ISO88591,NULL,1,255,32,122" the name is x, fields[0] is ISO88591, fields[1] is NULL,
    // and fields[2] to fields[5] are the multibyte limits, so count is 6.
    std::string rest(colon + 1);
    char *fields[kMaxFields];
    char buffer[kFieldBuffer];
    int count = 0;
    if (fill_arglist_ext(fields, kMaxFields, buffer, sizeof buffer, rest.data(), ",:;", " \t", 0, &count) == nullptr)
        count = 0;  // too many fields: treated like a line without enough of them
    // The converter and the system locale name are the minimum. A shorter line costs a warning and
    // the reading goes on.
    if (count < 2) {
        uxs_error(nullptr, UXS_ERROR_WARNING, 27, file.c_str(), name.c_str());
        return true;
    }
    UxsConverterIndex converter = UxsFindConverter(fields[0]);
    // An index at or beyond the converter count means that the name is unknown; such a line is
    // skipped with a warning.
    if (converter >= UxsGetConverterCount()) {
        uxs_error(nullptr, UXS_ERROR_WARNING, 25, fields[0], name.c_str());
        return true;
    }
    trace("set %d (%s: %s) ...", converter, fields[0], UxsGetConverterDescription(converter));
    auto *record = static_cast<UxsLocale *>(UXSmalloc(sizeof(UxsLocale)));
    // Besides a bad factor, this also ends the reading, since false makes readLines return -1.
    if (record == nullptr) return false;
    // The fields were split in buffers local to this call, so the record keeps its own copies,
    // taken from the same allocator as the record.
    record->name = UXSstrsave(name.c_str());
    record->charset = UXSstrsave(fields[0]);
    record->nls_name = UXSstrsave(fields[1]);
    record->converter = converter;
    // Limits are taken in groups of four or not at all: a line with 8 fields gets its multibyte
    // limits, while the single-byte ones stay 0 until checkLocale sets the defaults.
    if (count >= 6)
        for (int i = 0; i < 4; ++i)
            record->ext_limits[UXS_MB_DB_MIN + i] = static_cast<int32_t>(std::atol(fields[2 + i]));
    if (count >= 10)
        for (int i = 0; i < 4; ++i)
            record->ext_limits[UXS_SB_DB_MIN + i] = static_cast<int32_t>(std::atol(fields[6 + i]));
    if (count >= 11 && fields[10][0] == '1') record->flags |= UXS_LOCALE_BIDI;
    record->ifactor = uxs::modeFactor(1);
    record->efactor = uxs::modeFactor(1);
    // Both factors must be present; a line with 12 fields keeps the factors set just above.
    if (count >= 13) {
        int ifactor = std::atoi(fields[11]);
        int efactor = std::atoi(fields[12]);
        // A factor of 0 or less, which is also what atoi gives for text without a number, is fatal
        // for the whole file. The record is not linked yet, so the table does not contain it.
        if (ifactor <= 0) {
            uxs_error(nullptr, UXS_ERROR_FATAL, 48, ifactor);
            return false;
        }
        if (efactor <= 0) {
            uxs_error(nullptr, UXS_ERROR_FATAL, 49, efactor);
            return false;
        }
        record->ifactor = uxs::modeFactor(ifactor);
        record->efactor = uxs::modeFactor(efactor);
    }
    // The limits are completed before the record is linked, so a search finds finished records.
    uxs::checkLocale(*record);
    hash_link(state().table, record);
    trace("stored.\n");
    if (uxs::localeTraceOn()) dump_locale(record);
    return true;
}

int readLines(Stream *stream, const std::string &file) {
    if (!createTable()) return -1;
    // 257 bytes: 255 characters, a newline and the terminating NUL.
    char line[kMaxLine + 2];
    while (sgets(line, sizeof line, stream) != nullptr)
        if (!readLine(line, file)) return -1;
    return 0;
}

}  // namespace

extern "C" const char *GetUxsLocFilename(void) {
    static char name[64];
    std::snprintf(name, sizeof name, "lib/uxs_locale%s", get_release());
    return name;
}

extern "C" UxsLocale *UXSfind_locale(const char *name) {
    if (state().table == nullptr || name == nullptr) return nullptr;
    return static_cast<UxsLocale *>(hash_search(state().table, name));
}

extern "C" int UXSis_shared(void) { return state().shared; }

extern "C" int UXSset_shared(int bits) {
    // Bits are only added, never cleared, and the result is the argument, not the combined flags.
    state().shared |= bits;
    return bits;
}

extern "C" UxsAllocFn UXSset_alloc(UxsAllocFn function) {
    state().alloc = function;
    // Returns the function just set, not the one it replaced.
    return function;
}

extern "C" void *UXSmalloc(long size) { return state().alloc(size); }

extern "C" char *UXSstrsave(const char *text) {
    if (text == nullptr) return nullptr;
    size_t length = std::strlen(text);
    auto *copy = static_cast<char *>(UXSmalloc(static_cast<long>(length + 1)));
    if (copy != nullptr) std::memcpy(copy, text, length + 1);
    return copy;
}

// There are four outcomes: a table found in shared memory is used as it is; with store and shared
// memory linked it is built there; with store alone the result is -1; otherwise it is built in
// process memory.
extern "C" int UXSread_locales(int store, int verbose) {
    LocaleTableState &s = state();
    bool linked = shm_linked() > 0;
    // Copied into a string because GetUxsLocFilename returns a static buffer that its next call
    // writes again.
    std::string file = GetUxsLocFilename();
    Stream *stream = open_qve_file("%s", file.c_str());
    if (stream == nullptr) {
        uxs_error(nullptr, UXS_ERROR_WARNING, 23, file.c_str());
        return -1;
    }
    struct stat status {};
    void *stored = linked ? ShmSearchUxsObject(file.c_str(), stream, &status) : nullptr;
    int result = 0;
    if (stored != nullptr) {
        s.shared |= UXS_SHARED_FOUND;
        s.table = static_cast<HashTbl *>(stored);
        trace("Found locales in shared memory\n");
        if (verbose) std::fprintf(stderr, "UXS: locales already loaded\n");
    } else if (linked && store) {
        if (verbose) std::fprintf(stderr, "UXS: loading locales...\n");
        // Must come before readLines, which allocates the table, the records and their strings
        // through this function.
        UXSset_alloc(shm_brk);
        trace("Loading locales in shared memory\n");
        result = readLines(stream, file);
        stream_fstat(stream, &status);
        // The table is entered in the directory only after every line was read, so a reading that
        // failed is not offered to other processes.
        if (result == 0) ShmAddOrReplaceObject(nullptr, nullptr, file.c_str(), kLocaleObjectKind, s.table, &status);
    } else if (store) {
        if (verbose) std::fprintf(stderr, "UXS: no shared memory\n");
        result = -1;
    } else {
        if (verbose) std::fprintf(stderr, "UXS: loading locales...\n");
        result = readLines(stream, file);
    }
    sclose(stream);
    return result;
}

namespace {

// Carries the typed callback and its data through the single data pointer of the hash loop. It
// lives on the stack of UXSenumerate_locales, which is enough because the loop ends before that
// returns.
struct LocaleEnumeration {
    int (*callback)(UxsLocale *record, void *data);
    void *data;
};

}  // namespace

extern "C" int UxsEnumerateLocales_HashLoopExt_Procedure(void *record, void *data) {
    auto *enumeration = static_cast<LocaleEnumeration *>(data);
    // The callback's result is passed straight on, so its 0 is what stops the loop.
    return enumeration->callback(static_cast<UxsLocale *>(record), enumeration->data);
}

extern "C" int UXSenumerate_locales(int (*callback)(UxsLocale *record, void *data), void *data) {
    if (callback == nullptr) return 1;
    LocaleEnumeration enumeration{callback, data};
    return loop_hash_ext(state().table, UxsEnumerateLocales_HashLoopExt_Procedure, &enumeration);
}

extern "C" int UXSloop_locales(void (*fn)(void *record)) { return loop_hash(state().table, fn); }

extern "C" int UXSload_in_shared_memory(int verbose) {
    // This path does not go through UXSinitialize, so the mode handler is installed here before
    // the factors and limits depend on the mode.
    UxsSetUtftModeHandler(DefaultUtftModeHandler);
    if (UXSread_locales(0, verbose) != 0) return -1;
    // The table in process memory was a trial reading; the shared one is read afresh.
    state().table = nullptr;
    return UXSread_locales(1, verbose) != 0 ? -1 : 0;
}
