// Linking a process to the installation's shared-memory area and undoing the link.
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "al_1/log.h"
#include "al_1/shm_state.h"

extern "C" {
// Attaches the segments of the shared-memory area to this process and counts how often it has been
// linked. The first link finds the head by its key, attaches it at the address the head itself
// records, and then attaches the further segments in table order; later links only raise the
// count, and the last unlink detaches everything. The process-wide ShmState holds the count, the
// head and the number of attached segments, while qshellptrs points into the head. Once
// AlShmSetCombo has installed hooks, linking, unlinking and updating go to them instead, and the
// local state stays unused.
int shm_errno = 0;
void **qshellptrs = nullptr;
}

namespace {

bool is_linked(const ShmState &state) { return state.node != nullptr && state.num_links > 0; }

void advise_wrong_address(const ShmState &state) {
    if (shm_get_compat_mode())
        SHM_LOG(LOG_INFORMATION, "Check or regenerate %s to fix the previous error\n", kShmParamFile);
    else if (state.num_segs == 0)
        SHM_LOG(LOG_INFORMATION,
                "Change shm_start_address resource in %s to define the start address of the first SHM segment.\n",
                kShmConfigFile);
    else
        SHM_LOG(LOG_INFORMATION,
                "Increase shm_segment_size resource in %s to prevent that more than one SHM segment need to be "
                "used.\n",
                kShmConfigFile);
}

// A head is trusted only when its sizes fit the table; another program's segment under
// a colliding key must not be followed.
bool head_is_sane(const ShmHead *head) {
    return head->segment_size >= kShmMinimumSize && head->maximum_segments >= 1 &&
           head->maximum_segments <= kShmMaxSegments && head->base_address != nullptr;
}

int do_link(bool quiet) {
    ShmState &state = shm_state();
    if (is_linked(state)) {
        // A nested link attaches nothing, but it needs its own unlink_shm.
        ++state.num_links;
        return 0;
    }
    bool was_quiet = shm_quiet();
    shm_quiet() = quiet;
    if (state.num_segs > 0) SHM_LOG(0, "sNumSegs %d in link_shm\n", state.num_segs);
    ShmHead *head = shm_link_first_segment();
    if (head == nullptr) {
        SHM_LOG(0, "link_shm: Cannot link to shared memory (errno %d). Check whether shared memory is loaded.\n",
                errno);
        shm_quiet() = was_quiet;
        return 1;
    }
    state.node = head;
    qshellptrs = head->common;
    state.num_segs = 1;
    state.semid = head->semid;
    // The lock keeps the segment table from changing under a process that also takes it while the
    // entries are read and attached.
    shm_lock(state.semid);
    int failed = shm_attach_new_segments(state);
    shm_unlock(state.semid);
    if (failed)
        shm_detach_all(state);  // a half-attached area would be read as whole
    else
        ++state.num_links;
    shm_quiet() = was_quiet;
    return failed;
}

}  // namespace

ShmState &shm_state() {
    static ShmState state;
    return state;
}

// With a null address the system chooses the place. Otherwise the segment must land exactly at the
// address, because the area holds plain pointers that are valid only there; any other outcome
// gives null with errno set.
char *shm_attach(int shmid, char *address) {
    if (address == nullptr) {
        void *anywhere = shmat(shmid, nullptr, 0);
        return anywhere == reinterpret_cast<void *>(-1) ? nullptr : static_cast<char *>(anywhere);
    }
    void *placed = shmat(shmid, address, SHM_RND);
    if (placed == address) return address;
    if (placed != reinterpret_cast<void *>(-1)) shmdt(placed);  // rounded to another address
    // A successful attach at a rounded address sets no errno, so EINVAL stands for it.
    int saved = placed == reinterpret_cast<void *>(-1) ? errno : EINVAL;
    // A trial attach at any address tells a bad address from a bad segment. Only when it succeeds
    // is the advice about the start address or segment size logged.
    void *anywhere = shmat(shmid, nullptr, 0);
    if (anywhere != reinterpret_cast<void *>(-1)) {
        errno = saved;
        SHM_LOG(LOG_WITH_ERRNO, "shmat: address %p is wrong (but calling shmat with NULL succeeds, mapping to: %p). ",
                static_cast<void *>(address), anywhere);
        advise_wrong_address(shm_state());
        shmdt(anywhere);
    }
    // The trial, the logging and shmdt may all have changed errno; the caller gets the first
    // failure.
    errno = saved;
    return nullptr;
}

// Works in two steps, because the wanted address is known only from the head. The segment is
// attached anywhere, checked and read, and if it is not already at base_address it is detached and
// attached there. Null means failure.
ShmHead *shm_link_first_segment() {
    key_t key = ftok(shm_param_path().c_str(), 1);
    if (key == -1) return nullptr;
    int shmid = shmget(key, sizeof(ShmHead), 0777);
    if (shmid == -1) return nullptr;
    char *address = shm_attach(shmid, nullptr);
    if (address == nullptr) return nullptr;
    auto *head = reinterpret_cast<ShmHead *>(address);
    if (!head_is_sane(head)) {
        shmdt(address);
        errno = EINVAL;
        return nullptr;
    }
    if (head->base_address == address) return head;
    // Size and base must be copied before shmdt, after which the head can no longer be read.
    int64_t size = head->segment_size;
    char *base = head->base_address;
    shmdt(address);
    shmid = shmget(key, size, 0777);
    if (shmid == -1) {
        SHM_LOG(LOG_WITH_ERRNO, "link_first_segment: shmget failed");
        return nullptr;
    }
    return reinterpret_cast<ShmHead *>(shm_attach(shmid, base));
}

// num_segs is both the count of attached segments and the index of the next table entry, so a call
// goes on where the last one stopped. With num_segs 2 and three used entries, only entry 2 is
// attached. After a failure the segments attached so far stay counted. Both callers here hold the
// lock.
int shm_attach_new_segments(ShmState &state) {
    ShmHead *head = state.node;
    while (state.num_segs < kShmMaxSegments && head->segments[state.num_segs].address != nullptr) {
        if (state.num_segs >= head->maximum_segments) {
            shm_report_out_of_space();
            return 1;
        }
        const ShmSegmentEntry &entry = head->segments[state.num_segs];
        if (shm_attach(entry.shmid, entry.address) == nullptr) return 1;
        ++state.num_segs;
    }
    return 0;
}

void shm_report_out_of_space() {
    ShmState &state = shm_state();
    if (state.out_of_space_reported) return;
    // The message is given once per process, however often space runs out.
    state.out_of_space_reported = true;
    if (shm_get_compat_mode()) {
        SHM_LOG(LOG_DEST_STDERR,
                "Unable to allocate shared memory, all shared memory blocks are used. Check or regenerate %s to fix "
                "the previous error\n",
                kShmParamFile);
        return;
    }
    unsigned long size =
        state.node != nullptr ? static_cast<unsigned long>(state.node->segment_size) : kShmDefaultSegmentSize;
    SHM_LOG(LOG_DEST_STDERR,
            "Unable to allocate shared memory, all shared memory blocks are used. Increase shm_segment_size "
            "resource (current value: %lu) in %s to fix the previous error.\n",
            size, kShmConfigFile);
}

void shm_detach_all(ShmState &state) {
    std::vector<char *> addresses;
    // The table lies in the first segment, so the addresses are copied out before anything is
    // detached. Going backwards then detaches the head last.
    for (int i = 0; i < state.num_segs; ++i) addresses.push_back(state.node->segments[i].address);
    if (!addresses.empty()) addresses[0] = reinterpret_cast<char *>(state.node);
    for (auto it = addresses.rbegin(); it != addresses.rend(); ++it) shmdt(*it);
    state.num_segs = 0;
    state.num_links = 0;
    state.node = nullptr;
    qshellptrs = nullptr;
}

void shm_take_host_pointers() {
    if (void *node = shm_state().hooks.ShmGetNode()) qshellptrs = static_cast<ShmHead *>(node)->common;
}

// Links only when needed and reports through linked_here whether the caller must call unlink_shm
// afterwards, so that an existing link keeps its count.
int shm_link_for_call(bool *linked_here) {
    ShmState &state = shm_state();
    *linked_here = false;
    if (is_linked(state)) return 0;
    if (link_shm() != 0) return 1;
    *linked_here = true;
    return 0;
}

extern "C" int link_shm(void) {
    ShmState &state = shm_state();
    if (!state.combo) return do_link(false);
    int result = state.hooks.link_shm();
    shm_take_host_pointers();
    return result;
}

extern "C" int link_shm_nolog(void) {
    ShmState &state = shm_state();
    if (!state.combo) return do_link(true);
    int result = state.hooks.link_shm_nolog();
    shm_take_host_pointers();
    return result;
}

// Returns 0 only when the area was really detached. After two links the first call returns 1 and
// leaves the count at 1; the second detaches and returns 0. Without a link the result is also 1.
extern "C" int unlink_shm(void) {
    ShmState &state = shm_state();
    if (state.combo) return state.hooks.unlink_shm();
    if (!is_linked(state)) {
        SHM_LOG(0, "unlink_shm: Shared memory not attached\n");
        return 1;
    }
    if (--state.num_links > 0) return 1;
    shm_detach_all(state);
    return 0;
}

extern "C" int shm_linked(void) {
    ShmState &state = shm_state();
    if (state.combo) return state.hooks.shm_linked();
    return state.num_links;
}

extern "C" int update_shm_link(void) {
    ShmState &state = shm_state();
    if (state.combo) return state.hooks.update_shm_link();
    if (!is_linked(state)) return 1;
    // Checked without the lock, as lookups come through here each time and mostly find no new
    // segment. The bound is tested first so that the index stays inside the table.
    if (state.num_segs >= kShmMaxSegments || state.node->segments[state.num_segs].address == nullptr) return 0;
    shm_lock(state.semid);
    int failed = shm_attach_new_segments(state);
    shm_unlock(state.semid);
    return failed;
}

extern "C" void *ShmGetNode(void) {
    ShmState &state = shm_state();
    if (state.combo) return state.hooks.ShmGetNode();
    return state.node;
}

extern "C" int setShmStepSize(long step) {
    ShmState &state = shm_state();
    if (state.node == nullptr) return -1;
    // The step lies in the shared head, so the change reaches the other linked processes too.
    state.node->step = step;
    return 0;
}

extern "C" void SetShmBrkErrHandler(ShmBrkErrHandlerFn handler) {
    ShmState &state = shm_state();
    if (state.combo) return state.hooks.SetShmBrkErrHandler(handler);
    state.brk_handler = handler;
}

extern "C" void AlShmSetCombo(const ShmComboHooks *hooks) {
    ShmState &state = shm_state();
    if (hooks == nullptr) return;
    // The hooks are copied, so the caller's structure need not live on. The functions here call
    // them without a test, so those used must be filled in.
    state.hooks = *hooks;
    state.combo = true;
}
