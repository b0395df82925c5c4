// The shared-memory copy of the company map: one anchor in slot 6 of the installation's
// pointer table, one node per environment string, each with its specs and maps, so that
// the processes of an installation read the file once.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "al_1/shm.h"
#include "dbc/compnr.h"
#include "dbc/compnr_shm.h"
#include "dbc/kfx_client.h"

namespace {

// Shares parsed scope lists between processes. compnrCheckShmData makes or checks the anchor,
// compnrFindInfo searches it for an environment string and rebuilds the list in process memory,
// and compnrToShMemory adds a missing one. The anchor's busy flag guards the building of a copy,
// while the lock is held just for short changes of the slot, the flag and the list head. Nodes are
// complete before they are linked and are not altered here afterwards, because readers walk them
// without the lock.
constexpr int kSlotCompnr = 6;
constexpr uint16_t kAnchorMarker = 0xB501;
// Stands in the slot while one process makes the anchor; it is not a real address and must not be
// followed.
void *const kClaimed = reinterpret_cast<void *>(-1);
// Waits for another process are bounded, so a process that died holding a claim costs a
// few seconds, never a hang.
constexpr int kClaimWaits = 500;  // of 10 ms
// Both limits come to about 5 seconds of sleep: 500 times 10 ms and 2500 times 2 ms.
constexpr int kBusyWaits = 2500;  // of 2 ms

struct ShmPairs {
    uint16_t capacity, count;
    CompnrPair pairs[1];
};

struct ShmPhysic {
    int16_t physical;
    ShmPhysic *next;
    uint16_t capacity, count;
    int16_t logicals[1];
};

struct ShmMap {
    uint16_t marker;
    ShmPairs *logicToPhysic;
    ShmPhysic *physicToLogic;
};

// The links are plain addresses, so they hold only if the processes have the memory mapped at the
// same place.
struct ShmSpec {
    char *scope;
    ShmMap *map;
    ShmSpec *next;
};

struct ShmEnvironment {
    char *environment;
    ShmEnvironment *next;
    ShmSpec *specs;
};

struct ShmAnchor {
    uint16_t marker;
    uint16_t busy;
    ShmEnvironment *first;
};

// Once set, this process makes no more copies, as another failed try would use up more shared
// memory.
bool g_copyFailed = false;

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// May return kClaimed, so compnrCheckShmData or a comparison has to come before following the
// result.
ShmAnchor *anchor() { return qshellptrs != nullptr ? static_cast<ShmAnchor *>(qshellptrs[kSlotCompnr]) : nullptr; }

// A copy that runs out of room gives up instead of ending the process.
int refuseWhenFull() { return 1; }

template <typename T>
T *brk(size_t extra = 0) {
    // The block is not cleared here. copyMap and copyEnvironment leave unused and last pointers
    // unwritten, so they rely on shm_brk handing out zeroed memory.
    return static_cast<T *>(shm_brk(static_cast<long>(sizeof(T) + extra)));
}

ShmMap *copyMap(const CompnrMap &map) {
    auto *shared = brk<ShmMap>();
    if (shared == nullptr) return nullptr;
    shared->marker = map.marker;
    size_t pairs = map.logicToPhysic.size();
    if (pairs > 0) {
        shared->logicToPhysic = brk<ShmPairs>(pairs * sizeof(CompnrPair));
        if (shared->logicToPhysic == nullptr) return nullptr;
        shared->logicToPhysic->capacity = shared->logicToPhysic->count = static_cast<uint16_t>(pairs);
        std::memcpy(shared->logicToPhysic->pairs, map.logicToPhysic.data(), pairs * sizeof(CompnrPair));
    }
    ShmPhysic **tail = &shared->physicToLogic;
    for (const CompnrPhysicNode &node : map.physicToLogic) {
        size_t count = node.logicals.size();
        auto *physic = brk<ShmPhysic>(count * sizeof(int16_t));
        if (physic == nullptr) return nullptr;
        physic->physical = node.physical;
        physic->capacity = physic->count = static_cast<uint16_t>(count);
        std::memcpy(physic->logicals, node.logicals.data(), count * sizeof(int16_t));
        *tail = physic;
        tail = &physic->next;
    }
    return shared;
}

ShmEnvironment *copyEnvironment(const char *environment, const CompnrSpec *list) {
    auto *node = brk<ShmEnvironment>();
    // The node's next is left to compnrToShMemory, which links it; up to then no other process can
    // reach the node.
    if (node == nullptr || (node->environment = shm_strsave(environment)) == nullptr) return nullptr;
    ShmSpec **tail = &node->specs;
    for (const CompnrSpec *scope = list; scope != nullptr; scope = scope->next) {
        auto *shared = brk<ShmSpec>();
        if (shared == nullptr || (shared->scope = shm_strsave(scope->scope.c_str())) == nullptr ||
            (shared->map = copyMap(scope->map)) == nullptr)
            return nullptr;
        *tail = shared;
        tail = &shared->next;
    }
    return node;
}

ShmEnvironment *findEnvironment(const char *environment) {
    for (ShmEnvironment *node = anchor() != nullptr ? anchor()->first : nullptr; node != nullptr; node = node->next)
        if (std::strcmp(node->environment, environment) == 0) return node;
    return nullptr;
}

// The process's own list built from a shared one, in the same order.
CompnrSpec *toProcess(const ShmEnvironment *node) {
    CompnrSpec *list = nullptr, **tail = &list;
    try {
        for (const ShmSpec *scope = node->specs; scope != nullptr; scope = scope->next) {
            auto *own = new CompnrSpec{scope->scope, {}, nullptr};
            *tail = own;
            // The node is linked before its map is filled, so that after bad_alloc compnrFreeList
            // reaches the half-filled one too.
            tail = &own->next;
            own->map.marker = scope->map->marker;
            if (const ShmPairs *pairs = scope->map->logicToPhysic)
                own->map.logicToPhysic.assign(pairs->pairs, pairs->pairs + pairs->count);
            for (const ShmPhysic *physic = scope->map->physicToLogic; physic != nullptr; physic = physic->next)
                own->map.physicToLogic.push_back(
                    {physic->physical, std::vector<short>(physic->logicals, physic->logicals + physic->count)});
        }
    } catch (const std::bad_alloc &) {
        compnrFreeList(list);
        return nullptr;
    }
    return list;
}

bool takeBusyFlag(ShmAnchor *a) {
    for (int wait = 0; wait < kBusyWaits; ++wait) {
        lock_shm();
        if (a->busy == 0) {
            a->busy = 1;
            unlock_shm();
            return true;
        }
        // Released before the sleep, because the holder needs the lock to clear the flag.
        unlock_shm();
        sleepMs(2);
    }
    return false;
}

void clearBusyFlag(ShmAnchor *a) {
    lock_shm();
    a->busy = 0;
    unlock_shm();
}

}  // namespace

extern "C" int compnrCheckShmData(void) {
    // Without a pointer table the answer is 0 as well, so callers still have to test anchor().
    if (qshellptrs == nullptr) return 0;
    for (int wait = 0; wait < kClaimWaits; ++wait) {
        void *slot = qshellptrs[kSlotCompnr];
        if (slot == kClaimed) {
            sleepMs(10);
            continue;
        }
        if (slot != nullptr) return static_cast<ShmAnchor *>(slot)->marker == kAnchorMarker ? 0 : -1;
        lock_shm();
        // Looked at again under the lock, since another process may have claimed the slot after
        // the first reading; the loser goes back to waiting.
        bool mine = qshellptrs[kSlotCompnr] == nullptr;
        if (mine) qshellptrs[kSlotCompnr] = kClaimed;
        unlock_shm();
        if (!mine) continue;
        SetShmBrkErrHandler(refuseWhenFull);
        auto *created = brk<ShmAnchor>();
        SetShmBrkErrHandler(nullptr);
        if (created != nullptr) created->marker = kAnchorMarker;
        // The marker is set before this store, as waiting processes test it as soon as the claim
        // is gone. A failed allocation puts null back, so a later call can try again.
        qshellptrs[kSlotCompnr] = created;
        return created != nullptr ? 0 : -1;
    }
    return -1;
}

extern "C" CompnrSpec *compnrFindInfo(const char *environment) {
    if (kfx_info.resources.use_shm_info == 0 || !shm_linked()) return nullptr;
    if (update_shm_link() != 0) {
        // Turned off for the whole process: later calls of compnrFindInfo and compnrToShMemory
        // then return without touching shared memory.
        kfx_info.resources.use_shm_info = 0;
        return nullptr;
    }
    if (compnrCheckShmData() != 0) return nullptr;
    const ShmEnvironment *node = findEnvironment(environment);
    return node != nullptr ? toProcess(node) : nullptr;
}

extern "C" int compnrToShMemory(const char *environment, const CompnrSpec *list) {
    if (g_copyFailed) return -2;
    if (kfx_info.resources.use_shm_info == 0 || !shm_linked() || compnrCheckShmData() != 0 || anchor() == nullptr)
        return 0;
    ShmAnchor *a = anchor();
    if (!takeBusyFlag(a)) return -1;
    update_shm_link();
    // Another process may have stored the same environment since compnrFindInfo looked; without
    // this second search it would be stored twice.
    if (findEnvironment(environment) != nullptr) {
        clearBusyFlag(a);
        return 0;
    }
    SetShmBrkErrHandler(refuseWhenFull);
    ShmEnvironment *node = copyEnvironment(environment, list);
    SetShmBrkErrHandler(nullptr);
    if (node == nullptr) {
        g_copyFailed = true;  // what was taken stays unused
        clearBusyFlag(a);
        return -1;
    }
    lock_shm();
    // The new node gets its next before the head changes, so that a reader without the lock still
    // finds the older nodes behind it.
    node->next = a->first;
    a->first = node;
    a->busy = 0;
    unlock_shm();
    return 0;
}

extern "C" void compnrPrintShmData(const char *own) {
    std::printf("\n** SHARED MEMORY **");
    for (ShmEnvironment *node = anchor() != nullptr ? anchor()->first : nullptr; node != nullptr; node = node->next) {
        std::printf("\n-- compnr environment = '%s'", node->environment);
        if (own != nullptr && std::strcmp(own, node->environment) == 0)
            std::printf("\n\t<<< USED BY THIS PROCESS >>>\n");
        CompnrSpec *list = toProcess(node);
        compnrPrintDataList(list);
        compnrFreeList(list);
    }
}

// Tells that an anchor exists, not that this process's list came from it.
extern "C" int compnrUsesShm(void) { return anchor() != nullptr && anchor() != kClaimed ? 1 : 0; }
