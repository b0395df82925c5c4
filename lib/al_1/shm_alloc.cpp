// Space in the area: blocks handed out from the segments' free space, new segments on demand.
// Space is never given back; only a reset empties the area.
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "al_1/log.h"
#include "al_1/shm_state.h"

namespace {

// Index of the first used entry with room for size bytes, or -1.
int entry_with_room(const ShmHead *head, int64_t size) {
    for (int i = 0; i < kShmMaxSegments && head->segments[i].address != nullptr; ++i)
        if (head->segments[i].free_length >= size) return i;
    return -1;
}

// Creates the next segment at its place; its index, or -1.
int add_segment(ShmState &state) {
    ShmHead *head = state.node;
    int index = 0;
    while (index < kShmMaxSegments && head->segments[index].address != nullptr) ++index;
    if (index >= head->maximum_segments) {
        shm_report_out_of_space();
        shm_errno = 1;
        return -1;
    }
    int shmid = alloc_shm(IPC_PRIVATE, static_cast<long>(head->segment_size));
    if (shmid == -1) return -1;
    char *address = shm_attach(shmid, head->base_address + index * head->step);
    if (address == nullptr) {
        shmctl(shmid, IPC_RMID, nullptr);
        shm_errno = 1;
        return -1;
    }
    head->segments[index] = {address, address, head->segment_size, shmid, 0};
    ++state.num_segs;
    return index;
}

}  // namespace

extern "C" void *shm_brk(long size) {
    ShmState &state = shm_state();
    if (state.combo) return state.hooks.shm_brk(size);
    if (state.node == nullptr || state.num_links == 0) {
        if (link_shm() != 0) return nullptr;
    }
    ShmHead *head = state.node;
    int64_t rounded = (static_cast<int64_t>(size) + 7) & ~int64_t{7};
    if (size < 0 || rounded > head->segment_size) {
        errno = EDOM;
        SHM_LOG(0, "Requested size > buffersize: %ld > %ld\n", size, static_cast<long>(head->segment_size));
        return nullptr;
    }
    shm_lock(state.semid);
    // Segments added by other processes are attached first: their room is ours too, and
    // a new segment must take the next free entry of the table.
    int index = shm_attach_new_segments(state) == 0 ? entry_with_room(head, rounded) : -1;
    if (index < 0 && state.num_segs < kShmMaxSegments && head->segments[state.num_segs].address == nullptr)
        index = add_segment(state);
    if (index < 0) {
        shm_unlock(state.semid);
        if (state.brk_handler != nullptr && state.brk_handler() != 0) return nullptr;
        log_mesg(__FILE__, __LINE__, "SHM", 0, "shm_brk errno: most possible no more shared memory space\r\n");
        abort();
    }
    ShmSegmentEntry &entry = head->segments[index];
    char *block = entry.free_pointer;
    entry.free_pointer += rounded;
    entry.free_length -= rounded;
    shm_unlock(state.semid);
    update_shm_link();
    memset(block, 0, rounded);
    return block;
}
