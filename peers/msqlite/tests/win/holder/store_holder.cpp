// The other driver process of the two-process tests: opens the store file as msqlite.exe does
// and, inside one write transaction, holds the file ("file") or takes the lock of key 7 in
// tlive001 for its session 1 ("lock"); then sets the ready event and keeps what it holds
// until the release event is set or it is ended.
//   store_holder DB file|lock READY_EVENT RELEASE_EVENT
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <exception>

#include "store.h"

int main(int argc, char **argv) {
    if (argc != 5 || (std::strcmp(argv[2], "file") != 0 && std::strcmp(argv[2], "lock") != 0)) {
        std::fprintf(stderr, "usage: store_holder DB file|lock READY_EVENT RELEASE_EVENT\n");
        return 2;
    }
    HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[3]);
    HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, argv[4]);
    if (ready == nullptr || release == nullptr) {
        std::fprintf(stderr, "store_holder: no events %s, %s\n", argv[3], argv[4]);
        return 1;
    }
    const bool hold_file = std::strcmp(argv[2], "file") == 0;
    try {
        msqlite::Store store(argv[1]);
        uint32_t r = store.write([&]() -> uint32_t {
            if (!hold_file) {
                uint32_t locked = store.lock({int64_t(GetCurrentProcessId()), 1}, "tlive001", 100, {{0, 0, 0, 7}});
                if (locked != 0) return locked;
            }
            if (hold_file) {
                SetEvent(ready);
                WaitForSingleObject(release, INFINITE);
            }
            return 0;
        });
        if (r != 0) {
            std::fprintf(stderr, "store_holder: the lock was answered %u\n", r);
            return 1;
        }
        // The lock is in the file once its transaction has committed.
        if (!hold_file) {
            SetEvent(ready);
            WaitForSingleObject(release, INFINITE);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "store_holder: %s\n", e.what());
        return 1;
    }
    return 0;
}
