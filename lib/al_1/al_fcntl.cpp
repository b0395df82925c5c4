// POSIX record locks on Windows. Windows locks byte ranges but never splits, merges or
// changes the type of a lock, and unlocks only a range exactly as it was locked; so each
// descriptor keeps the ranges it holds, and a request becomes the unlock and lock calls that
// make the held locks what POSIX would leave, undone again when one of them fails. A mutex
// named after the file makes one file's changes atomic between processes.
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <list>
#include <vector>

#include "al_1/al_exception_win.h"
#include "al_1/al_fcntl.h"
#include "al_1/al_winsec.h"
#include "al_1/log.h"

namespace {

// WinSetlk checks the descriptor, turns the request into an absolute range and takes the file's
// mutex; Application::apply then makes the Windows calls, and commit or rollback settles the
// region list before the mutex is released. The lists in table() are the only record of what is
// held, so each lock taken here has to be entered there. al_fcntl filters requests on the way in.
// al_fcntl_close has to be used for closing, because it unlocks what is left and clears the entry
// before the descriptor number can be used again.
constexpr char kCategory[] = "fcntl";
constexpr uint64_t kEndOfFile = UINT64_MAX;  // the end of a range that reaches past every offset

// kNew marks a range locked by the running request, kReleased one it has unlocked but may have to
// lock again. Between requests only kHeld regions remain.
enum RegionState { kNew = 0, kHeld = 1, kReleased = 2 };

// A half-open range [start, end). Within a descriptor, held regions are in ascending order and do
// not overlap, which apply relies on.
struct Region {
    RegionState state;
    int type;
    uint64_t start;
    uint64_t end;  // kEndOfFile: to the end of the file and beyond
    // How the range was locked, reused when a remnant of it or the whole range is locked again.
    bool wait;
};

// file is the handle seen at the first request and is not owned here; mutex is owned, made on
// first use and closed by al_fcntl_close.
struct Descriptor {
    bool used = false;
    HANDLE file = INVALID_HANDLE_VALUE;
    HANDLE mutex = nullptr;
    std::list<Region> regions;
};

// Indexed by file descriptor. Growing the vector moves its entries, so a reference may be taken
// only after the resize.
std::vector<Descriptor> &table() {
    static std::vector<Descriptor> descriptors;
    return descriptors;
}

// Returns -1 so that callers can set both error codes and return in one statement.
int fail(int error, DWORD code) {
    errno = error;
    SetLastError(code);
    return -1;
}

void log_error(const char *format, unsigned long first, unsigned long second = 0) {
    log_mesg(__FILE__, __LINE__, kCategory, 0, format, first, second);
}

// One Windows lock or unlock call. A range to the end of the file is 2^64 less its start
// long: Windows refuses a range whose end passes 2^64.
bool lock_region(HANDLE file, int type, uint64_t start, uint64_t end, bool wait) {
    // Unsigned wrap-around gives 2^64 - start. For start 0 that would be a length of 0, so the
    // largest length is used instead.
    uint64_t length = end == kEndOfFile ? 0 - start : end - start;
    if (end == kEndOfFile && start == 0) length = UINT64_MAX;
    DWORD length_low = static_cast<DWORD>(length), length_high = static_cast<DWORD>(length >> 32);
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(start);
    at.OffsetHigh = static_cast<DWORD>(start >> 32);
    // Type 0 unlocks, 2 locks exclusively and any other type locks shared.
    BOOL done =
        type == 0 ? UnlockFile(file, at.Offset, at.OffsetHigh, length_low, length_high)
                  : LockFileEx(file, (type == 2 ? LOCKFILE_EXCLUSIVE_LOCK : 0) | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY),
                               0, length_low, length_high, &at);
    if (done) return true;
    DWORD error = GetLastError();
    // A conflict with another lock is an ordinary result, so it is reported to the caller without
    // a log message.
    if (error == ERROR_LOCK_VIOLATION) {
        fail(EACCES, EACCES);
        return false;
    }
    log_error(type == 0 ? "UnlockFile: error %d" : "LockFileEx failed: error %d", error);
    fail(static_cast<int>(error), error);
    return false;
}

// The regions of one request: new pieces go into the list before the region being visited.
class Application {
public:
    Application(Descriptor &d, int type, bool wait) : d_(d), type_(type), wait_(wait) {}

    // s moves right as parts of the request are settled. With a shared lock on [0, 100) and an
    // exclusive request for [40, 60), the old range is unlocked whole, then [0, 40) shared, [40,
    // 60) exclusive and [60, 100) shared are locked. On failure the list is left half changed for
    // rollback.
    bool apply(uint64_t s, uint64_t e) {
        auto it = d_.regions.begin();
        for (; it != d_.regions.end() && s < e; ++it) {
            Region &r = *it;
            if (r.state != kHeld || r.end <= s) continue;
            // The request starts in a gap before this region. Locking fills the gap; unlocking has
            // nothing to do there and just moves on.
            if (s < r.start) {
                if (e <= r.start) break;
                if (type_ != 0 && !piece(it, type_, s, r.start, wait_)) return false;
                s = r.start;
            }
            // This part already has the wanted type and keeps its lock untouched.
            if (r.type == type_) {
                if (r.end >= e) return true;
                s = r.end;
                continue;
            }
            // Windows can unlock only the whole range as it was locked, so the parts outside the
            // request are locked again below.
            if (!lock_region(d_.file, 0, r.start, r.end, false)) return false;
            // Marked only after the unlock succeeded, so rollback locks again just what was really
            // given up.
            r.state = kReleased;
            if (r.start < s && !piece(it, r.type, r.start, s, r.wait)) return false;
            uint64_t overlap_end = r.end < e ? r.end : e;
            if (type_ != 0 && !piece(it, type_, s, overlap_end, wait_)) return false;
            // A region reaching past the request is the last one it can touch, because the list is
            // in ascending order.
            if (r.end > e) return piece(it, r.type, e, r.end, r.wait);
            s = r.end;
        }
        // What lies beyond the last region visited is free: a lock request takes it as one piece,
        // an unlock is already done.
        return s >= e || type_ == 0 || piece(it, type_, s, e, wait_);
    }

    void commit() {
        for (auto it = d_.regions.begin(); it != d_.regions.end();) {
            if (it->state == kReleased) {
                it = d_.regions.erase(it);
                continue;
            }
            it->state = kHeld;
            ++it;
        }
    }

    // New pieces stand in the list before the released region they replace, so this order unlocks
    // them first; otherwise they could block the old range from being locked again. A failed step
    // is logged and the rest still runs.
    void rollback() {
        for (auto it = d_.regions.begin(); it != d_.regions.end();) {
            bool restored = true;
            if (it->state == kNew) {
                restored = lock_region(d_.file, 0, it->start, it->end, false);
                it = d_.regions.erase(it);
            } else {
                if (it->state == kReleased) restored = lock_region(d_.file, it->type, it->start, it->end, it->wait);
                it->state = kHeld;
                ++it;
            }
            if (!restored)
                log_mesg(__FILE__, __LINE__, kCategory, 0, "Unlock error during rollback - lock integrity lost");
        }
    }

private:
    // An empty piece counts as success. The list gets an entry only once the lock is held, and
    // inserting into a std::list keeps the iterator and reference used in apply valid.
    bool piece(std::list<Region>::iterator before, int type, uint64_t start, uint64_t end, bool wait) {
        if (start >= end) return true;
        if (!lock_region(d_.file, type, start, end, wait)) return false;
        d_.regions.insert(before, Region{kNew, type, start, end, wait});
        return true;
    }

    Descriptor &d_;
    int type_;
    bool wait_;
};

// The mutex that every process locking this file shares, named after the file's identity.
HANDLE file_mutex(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info)) {
        log_error("GetFileInformationByHandle( ) failed (error %d)", GetLastError());
        return nullptr;
    }
    char name[64];
    // Volume serial number and file index identify the file itself, so different paths to it lead
    // to the same mutex. The Global prefix shares the name across sessions.
    std::snprintf(name, sizeof name, "Global\\%lu.%lu.%lu", info.dwVolumeSerialNumber, info.nFileIndexHigh,
                  info.nFileIndexLow);
    SECURITY_ATTRIBUTES attributes{};
    SECURITY_DESCRIPTOR descriptor{};
    if (!WinSecurityAllowAll(&attributes, &descriptor)) {
        log_error("WinSecurityAllowAll() failed (error %d)", GetLastError());
        return nullptr;
    }
    // Opens the mutex if another process has already created it. Flags of 0 leave it unowned, so
    // take_mutex still has to wait for it.
    HANDLE mutex = CreateMutexExA(&attributes, name, 0, SYNCHRONIZE | MUTEX_MODIFY_STATE);
    if (mutex == nullptr)
        log_mesg(__FILE__, __LINE__, kCategory, 0, "CreateMutex( '%s' ) failed (error %d)", name,
                 static_cast<int>(GetLastError()));
    return mutex;
}

bool take_mutex(Descriptor &d) {
    if (d.mutex == nullptr) d.mutex = file_mutex(d.file);
    if (d.mutex == nullptr) return false;
    DWORD result = WaitForSingleObject(d.mutex, INFINITE);
    // An abandoned mutex, whose owner ended without releasing it, still passes to this thread and
    // has to be released like any other.
    if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) return true;
    log_error("WaitForSingleObject( %d ) failed, error %d",
              static_cast<unsigned long>(reinterpret_cast<uintptr_t>(d.mutex)), GetLastError());
    return false;
}

// The request as an absolute range [start, end); false (errno set) when it cannot be one.
bool normalise(const struct flock &request, int fd, uint64_t &start, uint64_t &end) {
    int64_t base = 0;
    if (request.l_whence == SEEK_CUR || request.l_whence == SEEK_END) {
        int64_t position = _lseeki64(fd, 0, SEEK_CUR);
        if (position < 0) return false;
        base = position;
        if (request.l_whence == SEEK_END) {
            base = _lseeki64(fd, 0, SEEK_END);
            // Finding the end moves the file position, so the caller's position is put back.
            if (base < 0 || _lseeki64(fd, position, SEEK_SET) < 0) return false;
        }
    } else if (request.l_whence != SEEK_SET) {
        errno = EINVAL;
        return false;
    }
    int64_t first = base + request.l_start, length = request.l_len;
    // A negative length covers the bytes before the start: l_start 100 with l_len -20 becomes [80,
    // 100).
    if (length < 0) {
        first += length;
        length = -length;
    }
    if (first < 0) {
        errno = EINVAL;
        return false;
    }
    start = static_cast<uint64_t>(first);
    end = length == 0 ? kEndOfFile : start + static_cast<uint64_t>(length);
    return true;
}

}  // namespace

extern "C" int WinSetlk(struct flock *request, int fd, int command) {
    if (fd < 0) return fail(EBADF, ERROR_INVALID_HANDLE);
    std::vector<Descriptor> &descriptors = table();
    if (descriptors.size() <= static_cast<size_t>(fd)) descriptors.resize(static_cast<size_t>(fd) + 1);
    Descriptor &d = descriptors[static_cast<size_t>(fd)];
    intptr_t handle = al_win_os_handle(fd);
    if (handle == -1) return fail(EBADF, ERROR_INVALID_HANDLE);
    if (!d.used) {
        d.used = true;
        d.file = reinterpret_cast<HANDLE>(handle);
    } else if (d.file != reinterpret_cast<HANDLE>(handle)) {
        log_mesg(__FILE__, __LINE__, kCategory, 0, "WinSetlk( ): File Handle has changed");
        return fail(EBADF, ERROR_INVALID_BLOCK);
    }
    uint64_t start = 0, end = 0;
    if (!normalise(*request, fd, start, end)) return -1;
    if (!take_mutex(d)) return fail(ENOLCK, ENOLCK);
    // Pieces wait for conflicting locks only with F_SETLKW, a command that al_fcntl itself does
    // not pass on.
    Application application(d, request->l_type, command == F_SETLKW);
    bool applied = application.apply(start, end);
    // Saved here because rollback, logging and ReleaseMutex can overwrite both codes.
    int saved_errno = errno;
    DWORD saved_code = GetLastError();
    if (applied)
        application.commit();
    else
        application.rollback();
    if (!ReleaseMutex(d.mutex))
        log_error("ReleaseMutex( %d ) failed, error %d",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(d.mutex)), GetLastError());
    if (applied) return 0;
    return fail(saved_errno, saved_code);
}

// A null request is turned away here; WinSetlk dereferences it without a check.
extern "C" int al_fcntl(struct flock *request, int fd, int command) {
    if (command == F_SETLK && request != nullptr && request->l_type >= F_UNLCK && request->l_type <= F_WRLCK)
        return WinSetlk(request, fd, command);
    if (request != nullptr && (request->l_type < F_UNLCK || request->l_type > F_WRLCK))
        log_mesg(__FILE__, __LINE__, kCategory, 0, "Unsupported action %d", request->l_type);
    return fail(EINVAL, ERROR_BAD_COMMAND);
}

extern "C" int al_fcntl_close(int fd) {
    std::vector<Descriptor> &descriptors = table();
    if (fd >= 0 && static_cast<size_t>(fd) < descriptors.size()) {
        Descriptor &d = descriptors[static_cast<size_t>(fd)];
        // Has to happen before _close, which ends the handle. Each region is unlocked exactly as
        // it was locked.
        for (const Region &r : d.regions) lock_region(d.file, 0, r.start, r.end, false);
        if (d.mutex != nullptr) CloseHandle(d.mutex);
        d = Descriptor{};
    }
    return _close(fd);
}
