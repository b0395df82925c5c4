// The writer's side of the performance counters: linking to the block, counter references,
// instances per installation root and the counter updates.
#include "al_1/al_perfapi.h"

#include <windows.h>

#include <cstring>
#include <ctime>
#include <string>

#include "al_1/al_perf_block.h"
#include "al_1/al_winsec.h"
#include "al_1/al_wutil.h"
#include "al_1/log.h"
#include "al_1/mal.h"

// Connects the process to the shared performance block and updates counters in place.
// perf_counter_init links on first use, checks the counter, finds its object, takes a reference on
// an instance where the object has them, and returns a structure pointing straight at the 32-bit
// value. perf_counter_set writes through that pointer with interlocked operations and without the
// mutex, which covers finding, taking and releasing instances. A successful link is kept in one
// process-wide state and not undone here, so the pointers stay usable. Each reference is ended
// once, by perf_counter_finish or perf_instance_release, which free it.
const char *perf_library_path = nullptr;

namespace {

constexpr const char *kCategory = "rperfdll";
constexpr const char *kMappingName = "Global\\KELO_PERFORMANCE_DATA";
constexpr const char *kLockName = "Global\\KELO_PERFORMANCE_DATA_LOCK";
constexpr DWORD kLockWaitMs = 10000;
constexpr int kReferenceFlags = MAL_DEFAULT | MAL_FREEABLE | MAL_ZERO;
constexpr int kInstancesObject = 1;
constexpr int kNewestVersion = 2;
constexpr const char *kUnknownObject = "unknown object type";

struct PerfState {
    HANDLE mapping = nullptr;
    // Non-null means linked; mapping and block are then set as well.
    uint8_t *view = nullptr;
    PerfBlock block;
    // perf_counter_init tries the link again on each call, but its failure is logged once per
    // process.
    bool linkFailureLogged = false;
    HMODULE library = nullptr;
    // Comes from library and is stored together with it, so a loaded library implies a usable
    // function.
    int (*create)() = nullptr;
    HANDLE lock = nullptr;
};

// Built on the first call, so it is ready even for code that runs during static initialization.
PerfState &state() {
    static PerfState s;
    return s;
}

void logError(const char *text) { log_mesg(__FILE__, __LINE__, kCategory, 0, "%s", text); }
void logWarning(const char *text) { log_mesg(__FILE__, __LINE__, kCategory, LOG_WARNING, "%s", text); }

bool openAndMap() {
    PerfState &s = state();
    HANDLE mapping = OpenFileMappingA(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, kMappingName);
    // No message here, since perf_link may still have the block created and try again.
    if (mapping == nullptr) return false;
    void *view = MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0);
    if (view == nullptr) {
        logError("unable to map Kelo Performance Data in process space");
        CloseHandle(mapping);
        return false;
    }
    MEMORY_BASIC_INFORMATION region{};
    // RegionSize counts whole pages: with 4096-byte pages a block of 5000 bytes gives 8192. If the
    // query fails, size 0 makes perf_block_read refuse the block.
    size_t size = VirtualQuery(view, &region, sizeof region) != 0 ? region.RegionSize : 0;
    // A block whose sizes or objects leave the view is not used at all.
    if (!perf_block_read(static_cast<uint8_t *>(view), size, s.block)) {
        UnmapViewOfFile(view);
        CloseHandle(mapping);
        s.block = PerfBlock();
        return false;
    }
    s.mapping = mapping;
    s.view = static_cast<uint8_t *>(view);
    return true;
}

// Instances are taken and released under a mutex that every process of the machine shares.
bool lockBlock() {
    PerfState &s = state();
    if (s.lock == nullptr) {
        SECURITY_ATTRIBUTES attributes{};
        SECURITY_DESCRIPTOR descriptor{};
        if (!WinSecurityAllowAll(&attributes, &descriptor)) return false;
        // Opens the mutex if another process has already created it; the attributes take effect
        // only on creation.
        s.lock = CreateMutexExA(&attributes, kLockName, 0, SYNCHRONIZE | MUTEX_MODIFY_STATE);
        if (s.lock == nullptr) return false;
    }
    DWORD result = WaitForSingleObject(s.lock, kLockWaitMs);
    // WAIT_ABANDONED also gives ownership: the previous holder ended without releasing. The chains
    // may then be half changed, and inUseChain checks them on each walk. After the 10-second
    // timeout the mutex is not held.
    return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

// Call only after lockBlock returned true, and from the same thread, because a mutex belongs to
// the thread that waited for it.
void unlockBlock() { ReleaseMutex(state().lock); }

bool counterAllowed(int counter, int object) {
    if (object == 0) return counter >= 0 && counter <= 10;
    if (object == kInstancesObject) return counter >= 11 && counter <= 14;
    return false;
}

// The instance slot of this root for the object, taking a new one when it has none; -1.
int rootInstance(PerfBlock &block, const PerfObject &object) {
    // The zeroed buffer and the limit of 31 characters give a terminated, zero-padded name, as the
    // 32-byte comparison in perf_block_find_instance requires.
    char name[kPerfNameSize] = {};
    if (object.number == kInstancesObject) {
        std::strncpy(name, al_win_get_qve_name(), kPerfNameSize - 1);
    } else {
        logError(kUnknownObject);
        std::strncpy(name, kUnknownObject, kPerfNameSize - 1);
    }
    if (!lockBlock()) {
        logError("Could not lock Kelo Performance Data instances");
        return -1;
    }
    // Searching and taking share one lock, otherwise two processes of the same root could both
    // miss the name and take a slot each.
    PerfResult found = perf_block_find_instance(block, object, name);
    // A damaged chain is not extended; a slot is taken only when the search ended properly without
    // a match.
    if (found.slot < 0 && found.failure == nullptr) found = perf_block_take_instance(block, object, name);
    if (found.slot >= 0) perf_block_take_reference(block, object, found.slot);
    unlockBlock();
    if (found.failure != nullptr) {
        // The severity depends on the exact text from perf_block_take_instance, so both places
        // must change together. A full object is a warning, a broken chain an error.
        if (std::strcmp(found.failure, "no more instances available") == 0)
            logWarning(found.failure);
        else
            logError(found.failure);
    }
    return found.slot;
}

void freeReference(PerfCounterRef *reference) { mal_free(reference); }

}  // namespace

extern "C" int perf_create_data(void) {
    PerfState &s = state();
    // The path matters only until a load succeeds; later calls go straight to the creation
    // function.
    if (s.library == nullptr) {
        std::string path;
        if (perf_library_path != nullptr) {
            path = perf_library_path;
        } else {
            char directory[MAX_PATH], error[256] = "";
            if (!al_win_generic_kelo_dir(sizeof directory, directory, error, sizeof error)) {
                log_mesg(__FILE__, __LINE__, kCategory, 0, "Could not retrieve generic kelo directory: %s", error);
                return FALSE;
            }
            path = std::string(directory) + "\\bin\\rperfdll.dll";
        }
        // With this flag and a full path, the DLLs that the library itself needs are looked for in
        // its own directory first.
        HMODULE library = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (library == nullptr) {
            logError("Could not load Kelo Performance DLL!");
            return FALSE;
        }
        auto create =
            reinterpret_cast<int (*)()>(reinterpret_cast<void *>(GetProcAddress(library, "CreateKeloPerformanceData")));
        if (create == nullptr) {
            logError("Could not refer to Kelo Performance Data creation function!");
            FreeLibrary(library);
            return FALSE;
        }
        // Stored only when both are good, so a failed attempt starts afresh on the next call.
        s.library = library;
        s.create = create;
    }
    if (s.create() == 0) {
        logError("Could not create Kelo Performance Data structure!");
        return FALSE;
    }
    return TRUE;
}

extern "C" int perf_link(int create) {
    // Tries the cheapest way first: the existing link, then a block that some process has already
    // made, and creation only if create is set.
    if (state().view != nullptr) return TRUE;
    if (openAndMap()) return TRUE;
    if (!create || !perf_create_data()) return FALSE;
    return openAndMap() ? TRUE : FALSE;
}

extern "C" PerfCounterRef *perf_counter_init(int counter, int object) {
    PerfState &s = state();
    if (!perf_link(TRUE)) {
        if (!s.linkFailureLogged) logError("could not link to Kelo Performance Data structure");
        s.linkFailureLogged = true;
        return nullptr;
    }
    if (!counterAllowed(counter, object)) {
        log_mesg(__FILE__, __LINE__, kCategory, 0, "Unable to initialize counter %d in object %d\n", counter, object);
        return nullptr;
    }
    const PerfObject *found = perf_block_object(s.block, object);
    // A missing object is put down to the block's age when its version is below 2 and logged as a
    // warning; in a newer block it is an error.
    if (s.block.version < kNewestVersion && found == nullptr) {
        logWarning("Counter type not supported, old version of the performance DLL");
        return nullptr;
    }
    if (found == nullptr) {
        logError("Incorrect object specification");
        return nullptr;
    }
    auto *reference = static_cast<PerfCounterRef *>(mal_allocater(sizeof(PerfCounterRef), kReferenceFlags));
    reference->object = object;
    reference->counter = counter;
    // With -1, perf_instance_release gives nothing back to the block and only frees the reference.
    reference->instance = -1;
    if (found->maxInstances != kPerfNoInstances) {
        reference->instance = rootInstance(s.block, *found);
        // On failure no reference was counted in the block, so freeing the memory is enough.
        if (reference->instance < 0) {
            log_mesg(__FILE__, __LINE__, kCategory, 0, "Out of instances for object %d", object);
            freeReference(reference);
            return nullptr;
        }
    }
    int32_t kind = 0;
    int32_t *value = nullptr;
    if (!perf_block_counter(s.block, *found, counter, reference->instance, kind, value)) {
        logError("Counter reference not initialized properly!");
        // A reference on the instance may already be counted; freeing only the memory would keep
        // the slot in use for good.
        perf_instance_release(reference);
        return nullptr;
    }
    reference->kind = kind;
    reference->value = value;
    return reference;
}

extern "C" void perf_counter_set(PerfCounterRef *reference, long value) {
    if (reference == nullptr || reference->value == nullptr) return;
    auto *target = reinterpret_cast<volatile LONG *>(reference->value);
    switch (reference->kind) {
        case PERF_KIND_ADD:
            // Atomic, so additions by several processes to the same value are not lost; a negative
            // value lowers it.
            InterlockedExchangeAdd(target, static_cast<LONG>(value));
            break;
        case PERF_KIND_TIME:
            // Stores the current time in seconds; values other than 0 and 1 leave the counter
            // unchanged.
            if (value == 1) InterlockedExchange(target, static_cast<LONG>(std::time(nullptr)));
            if (value == 0) InterlockedExchange(target, 0);
            break;
        case PERF_KIND_SET:
            InterlockedExchange(target, static_cast<LONG>(value));
            break;
        default:
            log_mesg(__FILE__, __LINE__, kCategory, 0, "Unknown counter type %ld for counter %ld\n",
                     static_cast<long>(reference->kind), static_cast<long>(reference->counter));
    }
}

extern "C" void perf_counter_finish(PerfCounterRef *reference) {
    if (reference == nullptr) return;
    // An add counter keeps its total, because other processes may have contributed to the same
    // value.
    if (reference->value != nullptr && (reference->kind == PERF_KIND_SET || reference->kind == PERF_KIND_TIME))
        InterlockedExchange(reinterpret_cast<volatile LONG *>(reference->value), 0);
    perf_instance_release(reference);
}

extern "C" void perf_instance_release(PerfCounterRef *reference) {
    if (reference == nullptr) return;
    PerfState &s = state();
    const PerfObject *object = perf_block_object(s.block, reference->object);
    if (reference->instance >= 0 && object != nullptr) {
        if (lockBlock()) {
            const char *failure = perf_block_release_reference(s.block, *object, reference->instance);
            // Released before logging, so other processes do not wait for the log.
            unlockBlock();
            if (failure != nullptr) logError(failure);
        }
    }
    freeReference(reference);
}
