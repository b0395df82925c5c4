// Management of the area: creating it (the loader's job), removing it and emptying it.
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "al_1/log.h"
#include "al_1/shm_state.h"

namespace {

// Builds an area in a fixed order: semaphore, first segment under the parameter file's key, then
// the head record at that segment's start. Removal goes from the last segment down to the first,
// because the first holds the table that lists the others, and the semaphore goes last. In
// combined mode alloc_m_seg, clean_shm and reset_shm hand the work to the host module's hooks.
int fail_creation(const char *message) {
    SHM_LOG(LOG_WITH_ERRNO, "%s", message);
    shm_errno = 1;
    return 0;
}

// Takes the existing area for this process: 1 when there is one.
int take_existing_area(ShmState &state) {
    // The quiet link is used because finding no area is an expected outcome here: 0 sends
    // alloc_m_seg on to create one.
    if (state.node == nullptr || state.num_links == 0) {
        if (link_shm_nolog() != 0) return 0;
    } else {
        ++state.num_links;
    }
    fprintf(stderr, "Note: Shared memory already created (attached at %p).\n", static_cast<void *>(state.node));
    return 1;
}

}  // namespace

extern "C" int alloc_shm(int key, long size) {
    // Exclusive: a segment that already holds the key but did not link as an area belongs
    // to someone else and must not be overwritten.
    int shmid = shmget(key, size, IPC_CREAT | IPC_EXCL | 0777);
    // The comma drops the helper's 0, which is alloc_m_seg's failure value; this function fails
    // with -1.
    if (shmid == -1) return fail_creation("shmget failed"), -1;
    return shmid;
}

extern "C" int alloc_m_seg(long size, int maximum, void *address, long step) {
    ShmState &state = shm_state();
    if (state.combo) {
        int result = state.hooks.alloc_m_seg(size, maximum, address, step);
        shm_take_host_pointers();
        return result;
    }
    if (take_existing_area(state)) return 1;
    key_t key = ftok(shm_param_path().c_str(), 1);
    if (key == -1) return fail_creation("ftok failed");
    // Made before the segment, so each later failure has to destroy it again.
    int semid = create_shmsem();
    if (semid == -1) return 0;
    if (size < kShmMinimumSize) {
        SHM_LOG(LOG_INFORMATION, "Requested size (%ld bytes) of a shared memory segment is too small, set to %ld bytes",
                size, kShmMinimumSize);
        size = kShmMinimumSize;
    }
    // The first segment counts too, so 0 or a negative maximum becomes 1; the upper bound is the
    // number of entries in the head's table.
    if (maximum < 1) maximum = 1;
    if (maximum > kShmMaxSegments) maximum = kShmMaxSegments;
    int shmid = alloc_shm(key, size);
    if (shmid == -1) {
        destroy_shmsem(semid);
        return 0;
    }
    void *attached = shmat(shmid, address, address != nullptr ? SHM_RND : 0);
    // A start address is only a wish: when it cannot be used, a second attempt lets the system
    // choose.
    if (attached == reinterpret_cast<void *>(-1) && address != nullptr) {
        SHM_LOG(LOG_INFORMATION,
                "The provided start address (%p) for SHM is ignored. The system will determine its own.", address);
        attached = shmat(shmid, nullptr, 0);
    }
    if (attached == reinterpret_cast<void *>(-1)) {
        SHM_LOG(LOG_WITH_ERRNO, "shmat failed");
        // Left in place, the segment would keep the key, and the exclusive shmget would refuse the
        // next creation.
        if (shmctl(shmid, IPC_RMID, nullptr) == -1) SHM_LOG(LOG_WITH_ERRNO, "destroy_shm failed");
        destroy_shmsem(semid);
        shm_errno = 1;
        return 0;
    }
    auto *head = static_cast<ShmHead *>(attached);
    char *base = static_cast<char *>(attached);
    head->segment_size = size;
    head->maximum_segments = maximum;
    head->step = step;
    // shm_brk places later segments relative to this address: entry 2 goes at base + 2 * step.
    head->base_address = base;
    head->semid = semid;
    // The head record takes the first kShmDataOffset bytes, so free space starts behind it and is
    // shorter by that amount.
    head->segments[0] = {base, base + kShmDataOffset, size - static_cast<int64_t>(kShmDataOffset), shmid, 0};
    state.node = head;
    state.semid = semid;
    state.num_links = 1;
    state.num_segs = 1;
    qshellptrs = head->common;
    SHM_LOG(LOG_INFORMATION, "Created shared memory segment: id=%d, key=%#010x, start address=%p, size=%ld\n", shmid,
            static_cast<unsigned>(key), attached, size);
    return 1;
}

// Removes segments from the last down to first_index: 0 takes the whole area, 1 keeps the segment
// with the head. With -1 for a segment in use, those above it are already gone.
int shm_remove_segments(int first_index) {
    ShmState &state = shm_state();
    int semid = state.semid;
    shm_lock(semid);
    // Brings num_segs up to date with segments other processes added, so the loop starts at the
    // true end of the table.
    if (shm_attach_new_segments(state) != 0) {
        shm_unlock(semid);
        return -1;
    }
    ShmHead *head = state.node;
    for (int i = state.num_segs - 1; i >= first_index; --i) {
        // A copy, because the table entry is cleared below while its address and id are still
        // needed.
        ShmSegmentEntry entry = head->segments[i];
        shmid_ds status;
        if (shmctl(entry.shmid, IPC_STAT, &status) == -1) {
            SHM_LOG(LOG_WITH_ERRNO, "shmctl IPC_STAT failed");
            shm_unlock(semid);
            return 0;
        }
        fprintf(stderr, "# of attaches = %ld\n", static_cast<long>(status.shm_nattch) - 1);
        // This process's own attachment counts as one: a count of 3 means two others, and 2 is
        // what was printed.
        if (status.shm_nattch > 1) {
            fprintf(stderr, "Cannot remove ..# of attaches not eq 0\n ");
            shm_unlock(semid);
            return -1;
        }
        // Cleared while the head is still mapped; a null address marks the entry as free for
        // shm_brk. Entry 0 needs no clearing, as it disappears with its own segment.
        if (i > 0) memset(&head->segments[i], 0, sizeof head->segments[i]);
        shmdt(i == 0 ? reinterpret_cast<char *>(head) : entry.address);
        --state.num_segs;
        if (shmctl(entry.shmid, IPC_RMID, nullptr) == -1) {
            SHM_LOG(LOG_WITH_ERRNO, "shmctl IPC_RMID failed");
            shm_unlock(semid);
            return -1;
        }
    }
    shm_unlock(semid);
    return 0;
}

extern "C" int clean_shm(void) {
    ShmState &state = shm_state();
    if (state.combo) return state.hooks.clean_shm();
    bool linked_here;
    if (shm_link_for_call(&linked_here) != 0) return 0;
    // Fetched before the removal, since the slot table and the id it points to lie in the area
    // itself.
    const void *audit = state.node->common[kShmSlotAuditSeqNr];
    int audit_semid = audit != nullptr ? *static_cast<const int32_t *>(audit) : 0;
    int semid = state.semid;
    if (shm_remove_segments(0) != 0) {
        if (linked_here) unlink_shm();
        return -1;
    }
    // The head is unmapped now, so the pointers into it must go before anything can use them.
    state.node = nullptr;
    state.num_links = 0;
    state.num_segs = 0;
    qshellptrs = nullptr;
    if (audit_semid > 0) semctl(audit_semid, 0, IPC_RMID);
    if (destroy_shmsem(semid) != 0) return -1;
    state.semid = -1;
    return 0;
}

extern "C" int reset_shm(void) {
    ShmState &state = shm_state();
    if (state.combo) return state.hooks.reset_shm();
    bool linked_here;
    if (shm_link_for_call(&linked_here) != 0) return -1;
    shm_remove_segments(1);
    ShmHead *head = state.node;
    char *base = reinterpret_cast<char *>(head);
    head->segments[0].free_pointer = base + kShmDataOffset;
    head->segments[0].free_length = head->segment_size - static_cast<int64_t>(kShmDataOffset);
    head->base_address = base;
    memset(base + kShmDataOffset, 0, head->segments[0].free_length);
    // The common pointers referred to blocks that were just wiped, so they are cleared as well.
    memset(head->common, 0, sizeof head->common);
    // Only a link taken for this call is undone; the caller's own link stays.
    if (linked_here) unlink_shm();
    return 0;
}
