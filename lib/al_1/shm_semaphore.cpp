// The one semaphore that guards the area: made with a new area, removed with it, taken
// with SEM_UNDO so that the kernel gives it back when a holder dies; otherwise one crash
// would lock every process out.
#include <sys/sem.h>

#include <cerrno>

#include "al_1/log.h"
#include "al_1/shm_state.h"

namespace {

int change_semaphore(int semid, short delta) {
    sembuf operation{0, delta, SEM_UNDO};
    while (semop(semid, &operation, 1) != 0)
        if (errno != EINTR) return -1;
    return 0;
}

}  // namespace

int shm_lock(int semid) {
    if (change_semaphore(semid, -1) == 0) return 1;
    SHM_LOG(LOG_WITH_ERRNO, "get_sem %d failed", semid);
    return 0;
}

int shm_unlock(int semid) {
    if (change_semaphore(semid, 1) == 0) return 1;
    SHM_LOG(LOG_WITH_ERRNO, "rel_sem %d failed", semid);
    return 0;
}

extern "C" int create_shmsem(void) {
    int semid = semget(IPC_PRIVATE, 1, IPC_CREAT | 0777);
    if (semid == -1) {
        SHM_LOG(LOG_WITH_ERRNO, "semget failed");
        shm_errno = 1;
        return -1;
    }
    if (semctl(semid, 0, SETVAL, 1) == -1) {
        SHM_LOG(LOG_WITH_ERRNO, "semctl failed");
        shm_errno = 1;
        semctl(semid, 0, IPC_RMID);
        return -1;
    }
    return semid;
}

extern "C" int destroy_shmsem(int id) {
    if (semctl(id, 0, IPC_RMID) == 0) return 0;
    SHM_LOG(LOG_WITH_ERRNO, "semctl failed");
    return -1;
}

extern "C" int lock_shm(void) {
    ShmState &state = shm_state();
    if (state.combo) return state.hooks.lock_shm();
    return shm_lock(state.semid);
}

extern "C" int unlock_shm(void) {
    ShmState &state = shm_state();
    if (state.combo) return state.hooks.unlock_shm();
    return shm_unlock(state.semid);
}
