// Printing the area's head, common pointers and segment table for the installation's tools.
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "al_1/shm_directory.h"
#include "al_1/shm_state.h"

namespace {

// Prints the state of the shared area through a caller's print function, or to stderr when none is
// given. It links for the duration of the call if the process was not linked, brings the attached
// segments up to date, and then writes the semaphore id, the common pointers and the segment
// table. The names shown for the pointers depend on the directory version, as the two tables give
// the same slots different meanings.
constexpr const char *kCurrentNames[kShmCommonPointers] = {
    "Reserved",  "Objects",  "File Addr.", "Domain Addr.", "not used",    "Security Files", "Compnrs",  "Db driver DD",
    "Ref. Addr", "not used", "not used",   "Qshell Cmd",   "Audit SeqNr", "Options",        "not used", "Shm Timer"};
constexpr const char *kOlderNames[kShmCommonPointers] = {
    "Reserved",  "Tevel",    "File Addr.", "Domain Addr.", "Objects", "Windows", "Isam",   "Isam Shm",
    "Ref. Addr", "Db Users", "Db Locks",   "Qshell Cmd",   "Db Txn",  "Options", "Db Sar", "Shm Timer"};

// Has the shape of ShmPrintFn; the first argument, the caller's out, is not needed for stderr.
int print_to_stderr(void *, const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int written = vfprintf(stderr, format, arguments);
    va_end(arguments);
    return written;
}

// The pointer as hex digits after a written "0x" (the system's %p brings its own prefix).
unsigned long address_of(const void *pointer) { return reinterpret_cast<uintptr_t>(pointer); }

// Asks the system how many attachments exist over all processes, this one included; -1 means that
// the query failed.
long attach_count(int shmid) {
    shmid_ds status;
    return shmctl(shmid, IPC_STAT, &status) == 0 ? static_cast<long>(status.shm_nattch) : -1;
}

}  // namespace

extern "C" int print_m_seg(ShmPrintFn print, void *out) {
    ShmState &state = shm_state();
    if (state.combo) return state.hooks.print_m_seg(print, out);
    if (print == nullptr) print = print_to_stderr;
    bool linked_here;
    if (shm_link_for_call(&linked_here) != 0) return 1;
    update_shm_link();
    ShmHead *head = state.node;
    // Version 0 selects the older names and prints the Objects slot as a plain pointer.
    unsigned version = ShmGetVersion(head->common[kShmSlotObjects]);
    const char *const *names = version != 0 ? kCurrentNames : kOlderNames;
    print(out, "SEMID %d\n", head->semid);
    print(out, "Qshell common ptrs :\n");
    for (int slot = 0; slot < kShmCommonPointers; ++slot) {
        if (slot == kShmSlotObjects && version != 0)
            print(out,
                  ShmTypeIsNodes() ? "%-20s\t0x%016lx version 0x%08x (caller is using %s shm nodes )\n"
                                   : "%-20s\t0x%016lx version 0x%08x (caller is using %s shm directory service)\n",
                  names[slot], address_of(head->common[slot]), version, ShmTypeIsStatic() ? "static" : "dynamic");
        else
            print(out, "%-20s\t0x%016lx\n", names[slot], address_of(head->common[slot]));
        // A blank line follows slots 3, 7, 11 and 15, which gives groups of four.
        if (slot % 4 == 3) print(out, "\n");
    }
    print(out, "      DESCRIPTION OF SEGMENT TABLE       \n");
    // Under the lock, free_length and free_pointer of an entry belong together. The loop ends at
    // the first unused entry.
    shm_lock(state.semid);
    for (int i = 0; i < kShmMaxSegments && head->segments[i].address != nullptr; ++i) {
        const ShmSegmentEntry &entry = head->segments[i];
        // Used bytes are the remainder: a segment of 1000 bytes with 300 free shows 700, which in
        // the first segment includes the head.
        print(out, "USED BYTES %lu FREE BYTES %lu SHMID %d NO ATTCH %d\n",
              static_cast<unsigned long>(head->segment_size - entry.free_length),
              static_cast<unsigned long>(entry.free_length), entry.shmid, static_cast<int>(attach_count(entry.shmid)));
        print(out, "NODE %#p SEG [%d] ATCH_ADDR %#p FREE_ADDR %#p \n", static_cast<void *>(head), i,
              static_cast<void *>(entry.address), static_cast<void *>(entry.free_pointer));
    }
    shm_unlock(state.semid);
    // Comes after the last use of head, which this may unmap. A link that existed before the call
    // is kept.
    if (linked_here) unlink_shm();
    return 0;
}
