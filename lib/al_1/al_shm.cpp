// The installation's shared memory on Windows: one named file mapping reserved at its full
// size and committed as it is allocated, one named mutex, and the two semaphores of the
// SHMSERV channel through which processes report attach and detach.
#include "al_1/al_shm.h"

#include <windows.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "al_1/al_shm_layout.h"
#include "al_1/al_winsec.h"
#include "al_1/log.h"
#include "al_1/shm.h"
#include "al_1/shm_common.h"
#include "al_1/shm_directory.h"

extern "C" {
// Creates, joins and hands out one named file mapping that the installation's processes share. A
// creator goes through alloc_m_seg, which makes the mutex, the semaphores, the mapping and its
// head; others go through link_shm, which maps the view at the address the head records and tells
// SHMSERV. Each process counts its links, and the last unlink_shm lets go of view and handles.
// shm_brk gives out blocks by moving next_free forward under the mutex; only a reset of the whole
// area takes them back. After AlShmSetCombo, calls such as link_shm and shm_brk go to a host's
// hooks.
int shm_errno = 0;
// Points at the common words inside the mapped head, so it holds only while the view is mapped;
// forget clears it.
void **qshellptrs = nullptr;
}

namespace {

constexpr DWORD kChannelWaitMs = 10000;  // a missing SHMSERV must not hang the process

struct WinShmState {
    HANDLE mapping = nullptr;
    HANDLE mutex = nullptr;
    // This and commandSent are filled by create_shmsem only, so a process that merely linked has
    // them null; shm_server_command opens handles of its own.
    HANDLE commandFree = nullptr;  // semaphore 1: the channel is free
    HANDLE commandSent = nullptr;  // semaphore 2: a command waits for SHMSERV
    // Also the base address of the view, which UnmapViewOfFile needs.
    ShmWinHead *head = nullptr;
    // Nested links of this process; the view goes away when the last one is dropped.
    int links = 0;
    int segments = 0;
    ShmBrkErrHandlerFn brkHandler = nullptr;
    // Set by AlShmSetCombo and not cleared again.
    bool combo = false;
    ShmComboHooks hooks{};
};

WinShmState &state() {
    static WinShmState s;
    return s;
}

// Both tests are needed: link_first_segment sets head before its caller counts the link.
bool linked(const WinShmState &s) { return s.head != nullptr && s.links > 0; }

void closeHandle(HANDLE &handle) {
    if (handle != nullptr) CloseHandle(handle);
    // Clearing the handle makes a second close do nothing, so forget and destroy_shmsem can run on
    // partly built state.
    handle = nullptr;
}

std::string mappingName(int key) {
    char name[32];
    // "Global\" makes the name visible across Windows sessions; key 9667 gives "Global\9667".
    std::snprintf(name, sizeof name, "Global\\%d", key);
    return name;
}

// The shared objects' security, kept with the attributes that point at it.
struct SharedSecurity {
    SECURITY_ATTRIBUTES attributes{};
    SECURITY_DESCRIPTOR descriptor{};
};

// The object must outlive the create calls, which read the descriptor through the attributes.
bool allowAll(SharedSecurity &security) {
    if (WinSecurityAllowAll(&security.attributes, &security.descriptor)) return true;
    shm_errno = 1;
    return false;
}

// The bytes reserved for the view that starts at base (all its regions).
size_t reservedSize(const void *base) {
    size_t total = 0;
    const char *at = static_cast<const char *>(base);
    MEMORY_BASIC_INFORMATION region;
    // A view splits into regions where committed pages meet reserved ones, so one query is not
    // enough. The walk ends at the first region that belongs to another allocation.
    while (VirtualQuery(at, &region, sizeof region) != 0 && region.AllocationBase == base) {
        total += region.RegionSize;
        at += region.RegionSize;
    }
    return total;
}

// The head's allocation state must lie inside the view before anything follows it.
bool headFits(const ShmWinHead *head, size_t reserved) {
    // The order of the tests matters: next_free is known not to exceed segment_size before the
    // subtraction, which would otherwise wrap round. With a segment of 1,000,000 bytes and
    // next_free at 400,000, at most 600,000 may be claimed as free.
    return head->segment_size >= kShmWinMinimumSize && head->segment_size <= reserved &&
           head->next_free >= kShmWinHeadSize && head->next_free <= head->segment_size &&
           head->free_bytes <= head->segment_size - head->next_free;
}

char *mapView(HANDLE mapping, void *address) {
    // Length 0 maps the whole object; a null address lets the system choose the place.
    return static_cast<char *>(MapViewOfFileEx(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0, address));
}

void logAttachFailure(void *wanted, char *got, DWORD error) {
    if (got == nullptr)
        SHM_LOG(0,
                "Attaching shared memory to address %p failed, error %d. Change shared memory attach address in the "
                "management snap-in.",
                wanted, static_cast<int>(error));
    else
        SHM_LOG(0,
                "Shared memory mapped to wrong address (0x%p requested, 0x%p assigned). Change shared memory attach "
                "address in the management snap-in.",
                wanted, static_cast<void *>(got));
}

bool openObjects(WinShmState &s) {
    // Opens the mutex only. It is made by the creator, so its absence means that no area is being
    // served.
    std::string path = shm_param_path();
    s.mutex = OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, shm_object_name(path.c_str(), 0).c_str());
    if (s.mutex == nullptr) {
        SHM_LOG(0, "OpenMutex( '%s' ) failed (error %d). Check whether Shared Memory Manager is running.\n",
                shm_object_name(path.c_str(), 0).c_str(), static_cast<int>(GetLastError()));
        return false;
    }
    return true;
}

// Brings the process back to the unlinked state from any stage. Don't call it while holding the
// mutex: destroy_shmsem closes the handle that unlock_shm needs.
void forget(WinShmState &s) {
    if (s.head != nullptr) UnmapViewOfFile(s.head);
    s.head = nullptr;
    s.links = 0;
    s.segments = 0;
    // The words it pointed at were in the view that is now unmapped.
    qshellptrs = nullptr;
    closeHandle(s.mapping);
    destroy_shmsem(0);
}

void attachHere(WinShmState &s) {
    ++s.segments;
    qshellptrs = s.head->common;
}

// Returns 0 when linked, -1 when the mutex cannot be opened and 1 when the mapping cannot be
// attached. A process already linked only raises its count.
int doLink(bool quiet) {
    WinShmState &s = state();
    if (linked(s)) {
        ++s.links;
        return 0;
    }
    // The quiet setting is shared with other code, so it is put back on success and on failure.
    bool wasQuiet = shm_quiet();
    shm_quiet() = quiet;
    int result = 0;
    if (s.segments > 0) SHM_LOG(0, "sNumSegs %d in link_shm\n", s.segments);
    if (!openObjects(s)) {
        result = -1;
    } else if (link_first_segment() == nullptr) {
        SHM_LOG(0, "link_shm: Cannot link to shared memory (errno %d). Check whether shared memory is loaded.\n",
                errno);
        // link_first_segment may fail with the mapping handle still open, and the mutex is open
        // too; this closes both.
        forget(s);
        result = 1;
    } else {
        attachHere(s);
        ++s.links;
        // Comes after the head is set, because the command travels in the head. The result is
        // ignored: the link stands even if SHMSERV does not take the command.
        shm_server_command(SHMSERV_ATTACH, static_cast<int>(GetCurrentProcessId()));
    }
    shm_quiet() = wasQuiet;
    return result;
}

void takeHostPointers() {
    // In combo mode the host owns the area, so the pointer is taken from its node after each link;
    // a null node leaves it as it was.
    if (void *node = state().hooks.ShmGetNode()) qshellptrs = static_cast<ShmWinHead *>(node)->common;
}

// Links for the length of one call. linkedHere tells the caller whether it has to unlink again; a
// link that already existed is not counted up.
int linkForCall(bool &linkedHere) {
    linkedHere = false;
    if (linked(state())) return 0;
    if (link_shm() != 0) return 1;
    linkedHere = true;
    return 0;
}

// A creation that failed leaves nothing behind.
int failCreation(WinShmState &s) {
    forget(s);
    shm_errno = 1;
    // 0 is alloc_m_seg's value for failure; 1 is success.
    return 0;
}

int failObject(const char *format, const char *name) {
    // Logged first, because closing handles may change the last error.
    SHM_LOG(0, format, name, static_cast<int>(GetLastError()));
    destroy_shmsem(0);
    shm_errno = 1;
    return -1;
}

int printToStderr(void *, const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int written = std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    return written;
}

// Labels of the directory words, as the tools print them.
constexpr const char *kWordNames[kShmCommonPointers] = {
    "Reserved",  "Objects",  "File Addr.", "Domain Addr.", "not used",    "Security Files", "Compnrs",  "Db driver DD",
    "Ref. Addr", "not used", "not used",   "Qshell Cmd",   "Audit SeqNr", "Options",        "not used", "Shm Timer"};

}  // namespace

extern "C" const char *shm_path(void) {
    // Static so that the returned pointer stays valid after the call; the next call replaces the
    // text.
    static std::string path;
    path = shm_param_path();
    return path.c_str();
}

// Two running sums over the lower-case path: s1 adds the bytes modulo 255, s2 adds up each s1, so
// the order of characters counts. "AB" gives s1 = 97, then 195, and s2 = 97, then 292; 292 % 255
// is 37, and the key is 195 + 37 * 256 = 9667. Each process must compute the same key, as it names
// the mapping.
extern "C" int shm_key(const char *path) {
    unsigned s1 = 0, s2 = 0;
    for (const char *p = path; *p != '\0'; ++p) {
        s1 += static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(*p)));
        while (s1 > 254) s1 -= 255;
        s2 += s1;
    }
    return static_cast<int>(s1 + (s2 % 255) * 256);
}

// Windows allows no backslash after the namespace prefix, so both kinds of slash become "_".
// "C:\Data/shm" with index 0 gives "Global\c:_data_shm.0". Index 0 is the mutex, 1 and 2 the
// semaphores.
std::string shm_object_name(const char *path, int index) {
    std::string name = "Global\\";
    for (const char *p = path; *p != '\0'; ++p)
        name += *p == '\\' || *p == '/' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return name + "." + std::to_string(index);
}

// Maps the area twice if need be: first anywhere, to read the address the creator recorded, then
// at that address, because the area holds plain pointers that are valid only there. On failure the
// mapping handle may stay open for the caller's forget.
extern "C" void *link_first_segment(void) {
    WinShmState &s = state();
    std::string name = mappingName(shm_key(shm_param_path().c_str()));
    s.mapping = OpenFileMappingA(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, name.c_str());
    if (s.mapping == nullptr) {
        SHM_LOG(0, "shmat: No shared memory segment has been created so far");
        return nullptr;
    }
    char *view = mapView(s.mapping, nullptr);
    if (view == nullptr) return nullptr;
    auto *head = reinterpret_cast<ShmWinHead *>(view);
    // The head is checked before its recorded address is used.
    if (!headFits(head, reservedSize(view))) {
        UnmapViewOfFile(view);
        errno = EINVAL;
        return nullptr;
    }
    if (head->address_again != view) {
        // Copied out now, since the head disappears with the view.
        char *wanted = head->address_again;
        UnmapViewOfFile(view);
        closeHandle(s.mapping);
        s.mapping = OpenFileMappingA(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, name.c_str());
        if (s.mapping == nullptr) {
            SHM_LOG(0, "link_first_segment: shmget failed");
            return nullptr;
        }
        view = mapView(s.mapping, wanted);
        // Fails when something else in this process already occupies the address. There is no
        // fallback to another place, as the stored pointers would then be wrong.
        if (view != wanted) {
            logAttachFailure(wanted, view, GetLastError());
            if (view != nullptr) UnmapViewOfFile(view);
            return nullptr;
        }
        head = reinterpret_cast<ShmWinHead *>(view);
        // Checked again because other processes can change the head between the two views.
        if (!headFits(head, reservedSize(view))) {
            UnmapViewOfFile(view);
            errno = EINVAL;
            return nullptr;
        }
    }
    // Set only after the checks have passed; counting the link is left to the caller.
    s.head = head;
    return head;
}

extern "C" int create_shmsem(void) {
    WinShmState &s = state();
    std::string path = shm_param_path();
    SharedSecurity security;
    if (!allowAll(security)) return -1;
    std::string mutexName = shm_object_name(path.c_str(), 0);
    // Flags 0 create the mutex unowned, so the creator has to lock it like the others.
    s.mutex = CreateMutexExA(&security.attributes, mutexName.c_str(), 0, SYNCHRONIZE | MUTEX_MODIFY_STATE);
    if (s.mutex == nullptr) return failObject("CreateMutex( '%s' ) failed (error %d)", mutexName.c_str());
    // 1: the channel is free (one command at a time); 2: a command waits for SHMSERV.
    for (int index : {1, 2}) {
        std::string name = shm_object_name(path.c_str(), index);
        // Semaphore 1 starts at 1 and semaphore 2 at 0, each with a maximum of 1, so at most one
        // command is under way.
        HANDLE semaphore = CreateSemaphoreExA(&security.attributes, index == 1 ? 1 : 0, 1, name.c_str(), 0,
                                              SYNCHRONIZE | SEMAPHORE_MODIFY_STATE);
        if (semaphore == nullptr) return failObject("CreateSemaphore '%s' failed (error %d)", name.c_str());
        (index == 1 ? s.commandFree : s.commandSent) = semaphore;
    }
    return 0;
}

// Closes this process's handles only; Windows removes a named object once its last handle is
// closed.
extern "C" int destroy_shmsem(int) {
    WinShmState &s = state();
    closeHandle(s.mutex);
    closeHandle(s.commandFree);
    closeHandle(s.commandSent);
    return 0;
}

extern "C" int alloc_shm(int key, long size) {
    WinShmState &s = state();
    SharedSecurity security;
    if (!allowAll(security)) return -1;
    std::string name = mappingName(key);
    // SEC_RESERVE sets address space aside without committing memory; the pages must be committed
    // with VirtualAlloc before use.
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, &security.attributes, PAGE_READWRITE | SEC_RESERVE, 0,
                                        static_cast<DWORD>(size), name.c_str());
    // Read at once, before another call can change it: for an existing name the call still returns
    // a handle, and only this code tells the difference.
    DWORD error = GetLastError();
    // Exclusive: keys are 16-bit sums of the path, so a mapping that already holds this name
    // but did not link as this installation's area may be another one's, never to be overwritten.
    if (mapping == nullptr || error == ERROR_ALREADY_EXISTS) {
        SHM_LOG(0, "CreateFileMapping for piece \"%s\" failed: error %d", name.c_str(), static_cast<int>(error));
        SHM_LOG(0, "shmget failed");
        if (mapping != nullptr) CloseHandle(mapping);
        shm_errno = 1;
        return -1;
    }
    // The old handle is given up only now, so a failed call leaves the state as it was.
    closeHandle(s.mapping);
    s.mapping = mapping;
    return 1;
}

// Returns 1 when the process is linked to an area, newly made or found, and 0 on failure. An area
// that is found keeps its own size, whatever was asked for.
extern "C" int alloc_m_seg(long size, int maximum, void *address, long step) {
    WinShmState &s = state();
    if (s.combo) {
        int result = s.hooks.alloc_m_seg(size, maximum, address, step);
        takeHostPointers();
        return result;
    }
    if (linked(s)) {
        // Tries to join before creating. The quiet variant is used because finding no area is the
        // normal case here.
        ++s.links;
    } else if (link_shm_nolog() != 0) {
        forget(s);
    }
    if (linked(s)) {
        std::fprintf(stderr, "Note: Shared memory already created (attached at %p).\n", static_cast<void *>(s.head));
        return 1;
    }
    int key = shm_key(shm_param_path().c_str());
    if (create_shmsem() != 0) return failCreation(s);
    if (size < kShmWinMinimumSize) {
        SHM_LOG(LOG_INFORMATION, "Requested size (%ld bytes) of a shared memory segment is too small, set to %ld bytes",
                size, kShmWinMinimumSize);
        // Raised before the mapping is made, since headFits rejects a segment below this minimum.
        size = kShmWinMinimumSize;
    }
    if (alloc_shm(key, size) == -1) return failCreation(s);
    char *view = mapView(s.mapping, address);
    if (view == nullptr && address != nullptr) {
        SHM_LOG(LOG_INFORMATION,
                "The provided start address (%p) for SHM is ignored. The system will determine its own.", address);
        // A taken address is no failure for the creator: the address actually assigned is recorded
        // in the head and others map there.
        view = mapView(s.mapping, nullptr);
    }
    if (view == nullptr) {
        logAttachFailure(address, nullptr, GetLastError());
        return failCreation(s);
    }
    // The pages are only reserved so far; writing the head before this commit would fault.
    if (VirtualAlloc(view, kShmWinHeadSize, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
        // s.head is still null, so forget would not unmap this view.
        UnmapViewOfFile(view);
        return failCreation(s);
    }
    auto *head = reinterpret_cast<ShmWinHead *>(view);
    head->segment_size = static_cast<uint32_t>(size);
    head->segments = maximum;
    head->caller_word = static_cast<int32_t>(step);
    // address_again is where link_first_segment maps the area in other processes.
    head->address = head->address_again = view;
    head->key = key;
    head->segment_id = 1;
    // Allocation starts right behind the head. next_free plus free_bytes equals segment_size, and
    // shm_brk keeps it so by moving both by the same amount.
    head->next_free = kShmWinHeadSize;
    head->free_bytes = static_cast<uint32_t>(size - kShmWinHeadSize);
    s.head = head;
    attachHere(s);
    ++s.links;
    return 1;
}

extern "C" int link_shm(void) {
    WinShmState &s = state();
    if (!s.combo) return doLink(false);
    int result = s.hooks.link_shm();
    takeHostPointers();
    return result;
}

extern "C" int link_shm_nolog(void) {
    WinShmState &s = state();
    if (!s.combo) return doLink(true);
    int result = s.hooks.link_shm_nolog();
    takeHostPointers();
    return result;
}

// Returns 0 only when this call dropped the last link, and 1 when links remain or there were none.
extern "C" int unlink_shm(void) {
    WinShmState &s = state();
    if (s.combo) return s.hooks.unlink_shm();
    if (!linked(s)) {
        SHM_LOG(0, "unlink_shm: Shared memory not attached\n");
        return 1;
    }
    if (--s.links > 0) return 1;
    // Sent before forget, because the command is written into the head that forget unmaps.
    shm_server_command(SHMSERV_DETACH, static_cast<int>(GetCurrentProcessId()));
    forget(s);
    return 0;
}

extern "C" int shm_linked(void) {
    WinShmState &s = state();
    // Gives the number of links and not just yes or no.
    return s.combo ? s.hooks.shm_linked() : s.links;
}

extern "C" int update_shm_link(void) {
    WinShmState &s = state();
    if (s.combo) return s.hooks.update_shm_link();
    return linked(s) ? 0 : 1;  // the area has one segment
}

extern "C" void *ShmGetNode(void) {
    WinShmState &s = state();
    return s.combo ? s.hooks.ShmGetNode() : s.head;
}

// The step is ignored because the area does not grow; only the link is tested.
extern "C" int setShmStepSize(long) { return linked(state()) ? 0 : -1; }

extern "C" void SetShmBrkErrHandler(ShmBrkErrHandlerFn handler) {
    WinShmState &s = state();
    if (s.combo) return s.hooks.SetShmBrkErrHandler(handler);
    s.brkHandler = handler;
}

extern "C" int lock_shm(void) {
    WinShmState &s = state();
    if (s.combo) return s.hooks.lock_shm();
    // Waits without limit, so a holder must not block for long. A Windows mutex may be locked
    // again by the same thread and then needs as many unlocks.
    DWORD result = s.mutex != nullptr ? WaitForSingleObject(s.mutex, INFINITE) : WAIT_FAILED;
    // WAIT_ABANDONED means that the previous owner ended without unlocking; the mutex now belongs
    // to this thread and must be released as usual.
    if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) return 1;
    SHM_LOG(0, "get semid %d failed, error %d", static_cast<int>(reinterpret_cast<uintptr_t>(s.mutex)),
            static_cast<int>(GetLastError()));
    return 0;
}

extern "C" int unlock_shm(void) {
    WinShmState &s = state();
    if (s.combo) return s.hooks.unlock_shm();
    // Only the thread that locked the mutex can release it.
    if (s.mutex != nullptr && ReleaseMutex(s.mutex)) return 1;
    SHM_LOG(0, "ReleaseMutex( %d ) failed, error %d", static_cast<int>(reinterpret_cast<uintptr_t>(s.mutex)),
            static_cast<int>(GetLastError()));
    return 0;
}

extern "C" void *shm_brk(long size) {
    WinShmState &s = state();
    if (s.combo) return s.hooks.shm_brk(size);
    // This link is kept after the call, since the returned block lies in the view.
    if (!linked(s) && link_shm() != 0) return nullptr;
    ShmWinHead *head = s.head;
    // Rounds up to a multiple of 8: 13 becomes 16, 16 stays 16. Size 0 returns the current
    // position and moves nothing.
    long rounded = (size + 7) & ~7L;
    if (size < 0 || rounded > static_cast<long>(head->segment_size)) {
        errno = EDOM;
        SetLastError(ERROR_LOCK_VIOLATION);
        SHM_LOG(0, "Requested size > buffersize: %ld > %ld\n", size, static_cast<long>(head->segment_size));
        return nullptr;
    }
    lock_shm();
    // Tested under the mutex, as other processes move the same counters. The head is checked again
    // before a block address is computed from it.
    if (head->free_bytes < static_cast<uint32_t>(rounded) || !headFits(head, reservedSize(head))) {
        unlock_shm();
        // The mutex is released before the handler runs. A nonzero answer makes the call return
        // null; without a handler, or with the answer 0, the process ends.
        if (s.brkHandler != nullptr && s.brkHandler() != 0) return nullptr;
        log_mesg(__FILE__, __LINE__, "shared memory", 0,
                 "shm_brk errno: most possible no more shared memory space\r\n");
        std::exit(1);
    }
    char *block = reinterpret_cast<char *>(head) + head->next_free;
    // Committed before the counters move, so a failure leaves the head unchanged.
    if (rounded > 0 && VirtualAlloc(block, static_cast<SIZE_T>(rounded), MEM_COMMIT, PAGE_READWRITE) == nullptr) {
        unlock_shm();
        return nullptr;
    }
    head->next_free += static_cast<uint32_t>(rounded);
    head->free_bytes -= static_cast<uint32_t>(rounded);
    unlock_shm();
    // The block already belongs to this caller, so the mutex is not needed. Zeroing matters after
    // a reset, when the pages still hold old data.
    std::memset(block, 0, static_cast<size_t>(rounded));
    return block;
}

// Sends through a one-place mailbox in the head: take the free semaphore, write the command, then
// raise the sent semaphore. The receiver gives the free semaphore back, so it is not released
// here. Returns 0 when sent, otherwise -1.
extern "C" int shm_server_command(int command, int argument) {
    WinShmState &s = state();
    std::string path = shm_param_path();
    HANDLE channelFree =
        OpenSemaphoreA(SYNCHRONIZE | SEMAPHORE_MODIFY_STATE, FALSE, shm_object_name(path.c_str(), 1).c_str());
    HANDLE sent = OpenSemaphoreA(SYNCHRONIZE | SEMAPHORE_MODIFY_STATE, FALSE, shm_object_name(path.c_str(), 2).c_str());
    int result = -1;
    if (channelFree == nullptr || sent == nullptr) {
        SHM_LOG(0, "OpenSemaphore( '%s' ) failed (error %d). Check whether Shared Memory Manager is running\n",
                shm_object_name(path.c_str(), channelFree == nullptr ? 1 : 2).c_str(),
                static_cast<int>(GetLastError()));
    } else if (s.head != nullptr && WaitForSingleObject(channelFree, kChannelWaitMs) == WAIT_OBJECT_0) {
        // Both words are written before the sent semaphore is raised, so the receiver does not
        // read them half filled.
        s.head->command = command;
        s.head->command_argument = argument;
        if (ReleaseSemaphore(sent, 1, nullptr))
            result = 0;
        else
            SHM_LOG(0, "ReleaseSemaphore( %d ) failed, error %d", static_cast<int>(reinterpret_cast<uintptr_t>(sent)),
                    static_cast<int>(GetLastError()));
    }
    if (result != 0) SHM_LOG(0, "Failed to send command %d, arg %d to SHMSERV", command, argument);
    if (channelFree != nullptr) CloseHandle(channelFree);
    if (sent != nullptr) CloseHandle(sent);
    return result;
}

// Returns 1 with a command, 0 when none came within wait_ms, and -1 when this process has no area
// or did not create the semaphores. A wait_ms of -1 converts to INFINITE.
extern "C" int shm_server_get_command(int *command, int *argument, int wait_ms) {
    WinShmState &s = state();
    *command = 0;
    *argument = 0;
    if (s.head == nullptr || s.commandSent == nullptr || s.commandFree == nullptr) {
        SHM_LOG(0, "Failed to get command for SHMSERV");
        return -1;
    }
    if (WaitForSingleObject(s.commandSent, static_cast<DWORD>(wait_ms)) != WAIT_OBJECT_0) return 0;
    *command = s.head->command;
    *argument = s.head->command_argument;
    // Released only after both words are copied; earlier, the next sender could overwrite them.
    ReleaseSemaphore(s.commandFree, 1, nullptr);
    return 1;
}

extern "C" int shm_area_info(ShmAreaInfo *info) {
    WinShmState &s = state();
    // This hook may be missing, and then the local state answers; the other hooks are called
    // without a test and must be set.
    if (s.combo && s.hooks.area_info != nullptr) return s.hooks.area_info(info);
    *info = ShmAreaInfo{};
    if (!linked(s)) return -1;
    info->address = s.head;
    // A segment count of 0 or less counts as one: 1,048,576 bytes with 4 segments give 4,194,304.
    info->total_size = static_cast<long>(s.head->segment_size) * (s.head->segments > 0 ? s.head->segments : 1);
    info->free_bytes = s.head->free_bytes;
    info->attached = s.head->attached;
    return 0;
}

// The caller must be linked and hold the mutex. Blocks handed out earlier are no longer reserved,
// and later allocations will overlap them.
extern "C" void s_reset_shm(void) {
    WinShmState &s = state();
    // Pages of a mapped view cannot be decommitted; every allocation zero-fills what it takes.
    ShmWinHead *head = s.head;
    head->next_free = kShmWinHeadSize;
    head->free_bytes = static_cast<uint32_t>(head->segment_size - kShmWinHeadSize);
    head->address = reinterpret_cast<char *>(head);
    // These words pointed at blocks that have just been given up.
    for (void *&word : head->common) word = nullptr;
}

extern "C" int reset_shm(void) {
    WinShmState &s = state();
    if (s.combo) return s.hooks.reset_shm();
    bool linkedHere = false;
    // A temporary link is dropped again at the end; an existing one stays.
    if (linkForCall(linkedHere) != 0) return -1;
    lock_shm();
    s_reset_shm();
    unlock_shm();
    if (linkedHere) unlink_shm();
    return 0;
}

extern "C" int s_clean_shm(int) {  // the area has one segment: all or not, the same
    WinShmState &s = state();
    std::fprintf(stderr, "# of attaches = %ld\n", static_cast<long>(s.head->attached) - 1);
    // The count is taken to include the caller: 1 passes, while 3 prints 2 and refuses.
    if (s.head->attached > 1) {
        std::fprintf(stderr, "Cannot remove ..# of attaches not eq 0\n ");
        return -1;
    }
    return 0;
}

// Returns 0 when the area was let go or there was none, and -1 when other processes are still
// attached.
extern "C" int clean_shm(void) {
    WinShmState &s = state();
    if (s.combo) return s.hooks.clean_shm();
    bool linkedHere = false;
    if (linkForCall(linkedHere) != 0) return 0;  // no area: nothing to remove
    lock_shm();
    int result = s_clean_shm(1);
    // Unlocked before the unlink, which closes the mutex handle.
    unlock_shm();
    if (result != 0) {
        if (linkedHere) unlink_shm();
        return -1;
    }
    // Forces the next unlink to be the last: with three nested links it would otherwise only count
    // down to two and keep the view.
    s.links = 1;
    unlink_shm();
    return 0;
}

extern "C" int print_m_seg(ShmPrintFn print, void *out) {
    WinShmState &s = state();
    if (s.combo) return s.hooks.print_m_seg(print, out);
    if (print == nullptr) print = printToStderr;
    bool linkedHere = false;
    if (linkForCall(linkedHere) != 0) return 1;
    ShmWinHead *head = s.head;
    unsigned version = ShmGetVersion(head->common[kShmSlotObjects]);
    for (int slot = 0; slot < kShmCommonPointers; ++slot) {
        if (slot == kShmSlotObjects && version != 0)
            print(out,
                  ShmTypeIsNodes() ? "%-20s\t0x%p version 0x%08x (caller is using %s shm nodes )\n"
                                   : "%-20s\t0x%p version 0x%08x (caller is using %s shm directory service)\n",
                  kWordNames[slot], head->common[slot], version, ShmTypeIsStatic() ? "static" : "dynamic");
        else
            print(out, "%-20s\t0x%p\n", kWordNames[slot], head->common[slot]);
        // An empty line after slots 3, 7, 11 and so on puts the words in groups of four.
        if (slot % 4 == 3) print(out, "\n");
    }
    if (linkedHere) unlink_shm();
    return 0;
}

extern "C" void AlShmSetCombo(const ShmComboHooks *hooks) {
    if (hooks == nullptr) return;
    // The table is copied, so the caller's structure need not outlive the call. A null table is
    // ignored and does not switch the mode off.
    state().hooks = *hooks;
    state().combo = true;
}
