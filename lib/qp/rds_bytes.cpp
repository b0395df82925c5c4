// The byte space of a result data set: 8 KB pages from the process-wide pool, then the
// overflow file; the pool itself; stored rows by physical number.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstddef>
#include <cstdio>

#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "al_1/qve_roots.h"
#include "al_1/stream.h"
#include "hal/hal.h"
#include "qp/qp_trace.h"
#include "qp/rds_internal.h"

namespace {

// A free page keeps the link of the pool in front of its bytes.
struct PoolPage {
    PoolPage *next;
    unsigned char bytes[RDS_PAGE_SIZE];
};

constexpr int kPoolKeep = 256;
PoolPage *g_pool = nullptr;
int g_pool_count = 0;

// Offsets and RDS::size are 32 bits wide, so the byte space may end at 2^32 - 1 at most. Sums are
// formed in 64 bits before they are compared with it.
constexpr uint64_t kSpaceLimit = 0xffffffffu;

// Steps back from the bytes to the enclosing PoolPage, so it holds only for pointers that
// pool_take returned.
PoolPage *page_of(unsigned char *bytes) { return reinterpret_cast<PoolPage *>(bytes - offsetof(PoolPage, bytes)); }

// The border between pages and overflow file: 16 slots give 131072, so byte 131072 of the set is
// byte 0 of the file. The slot count must not change once a file exists; it grows only in
// RDS_GROW_MEMORY sets, which never get a file.
uint64_t memory_bytes(const RDS *set) { return static_cast<uint64_t>(set->page_slots) * RDS_PAGE_SIZE; }

// Overflow file names: "<tmp>/qp<pid>." and a process-wide hexadecimal counter.
char g_prefix[1024];
unsigned g_counter = 0;

int open_overflow_file(RDS *set) {
    if (g_prefix[0] == '\0')
        snprintf(g_prefix, sizeof g_prefix, "%s/qp%06d.", get_qve_tmp(), static_cast<int>(getpid()));
    char name[1100];
    int fd;
    // A file left under the same name, for instance by an earlier process with this pid, only
    // costs another counter value. Any other error ends the loop.
    do {
        snprintf(name, sizeof name, "%s%x", g_prefix, g_counter++);
        // Private, exclusive and never through a link, as every temporary file.
        fd = HAL_openPrivateFile(name, HAL_PRIVATE_NEW);
    } while (fd < 0 && errno == EEXIST);
    Stream *stream = fd < 0 ? nullptr : screate_local(fd, "w+", 0, -1, nullptr);
    if (stream == nullptr) {
        // Saved first, because close and unlink may change errno before it is reported.
        int error = errno;
        if (fd >= 0) {
            close(fd);
            unlink(name);
        }
        log_mesg(__FILE__, __LINE__, "open_overflow_file", 0, "Can't create overflow-file <%s>, errno %d", name, error);
        kfx_errno = 304;
        sql_error("Can't open %s (error %d)", name, error);
        return -1;
    }
    // The set takes the name and the stream only when both exist, so a failure here leaves it
    // without an overflow file.
    set->ovfl_name = mal_strsave(name, MAL_ID | MAL_FREEABLE, set->mal_id);
    if (set->ovfl_name == nullptr) {
        sclose(stream);
        unlink(name);
        kfx_errno = 501;
        return -1;
    }
    set->ovfl = stream;
    return 0;
}

void close_overflow_file(RDS *set) {
    // Unmapping needs the old ovfl_cap, so this comes before the fields are cleared. With all of
    // them cleared, a second call does nothing and a later write can open a new file.
    if (set->ovfl_map != nullptr) munmap(set->ovfl_map, set->ovfl_cap);
    set->ovfl_map = nullptr;
    set->ovfl_cap = 0;
    if (set->ovfl != nullptr) sclose(set->ovfl);
    if (set->ovfl_name != nullptr) {
        unlink(set->ovfl_name);
        mal_free(set->ovfl_name);
    }
    set->ovfl = nullptr;
    set->ovfl_name = nullptr;
}

int grow_page_table(RDS *set) {
    // Grows by three tenths, rounded down: 16 slots become 20, then 26. Starting from 16, each
    // step adds at least 4.
    int slots = set->page_slots + set->page_slots * 3 / 10;
    // Caps the table at 524288 slots, which is 2^32 bytes and so covers every offset that
    // rds_write accepts.
    if (static_cast<uint64_t>(slots) * RDS_PAGE_SIZE > kSpaceLimit + RDS_PAGE_SIZE)
        slots = kSpaceLimit / RDS_PAGE_SIZE + 1;
    void *table = mal_realloc(set->pages, static_cast<long>(slots) * sizeof(unsigned char *));
    if (table == nullptr) return -1;
    set->pages = static_cast<unsigned char **>(table);
    set->page_slots = slots;
    return 0;
}

// The overflow file grows in steps that double up to 64 MB; its blocks are allocated before
// they are mapped, so that a full disk fails the write instead of faulting a later access.
constexpr uint64_t kFirstStep = 1 << 20;
constexpr uint64_t kLargestStep = 64 << 20;

int reserve_overflow(RDS *set, uint64_t end) {
    if (end <= set->ovfl_cap) return 0;
    // For an end of 5 MB the capacity goes 1, 2, 4, 8 MB; above 64 MB it rises by 64 MB a step.
    uint64_t cap = std::max<uint64_t>(set->ovfl_cap, kFirstStep);
    while (cap < end) cap += std::min(cap, kLargestStep);
    int fd = sfileno(set->ovfl);
    int error = posix_fallocate(fd, 0, static_cast<off_t>(cap));
    // The whole file is mapped anew before the old mapping is dropped, so a failure leaves the old
    // one usable. After success, pointers into the old mapping, such as those from row_bytes, are
    // no longer valid.
    void *map = error != 0 ? MAP_FAILED : mmap(nullptr, cap, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        sql_error("swrite error %d", error != 0 ? error : errno);
        return -1;
    }
    if (set->ovfl_map != nullptr) munmap(set->ovfl_map, set->ovfl_cap);
    set->ovfl_map = static_cast<unsigned char *>(map);
    set->ovfl_cap = cap;
    return 0;
}

int write_overflow(RDS *set, uint64_t offset, const unsigned char *bytes, uint32_t length) {
    if (set->ovfl == nullptr && open_overflow_file(set) != 0) return -1;
    uint64_t at = offset - memory_bytes(set);
    if (reserve_overflow(set, at + length) != 0) return -1;
    memcpy(set->ovfl_map + at, bytes, length);
    return 0;
}

// Bytes read (cut to the size), or -1; 1 page missing gives -2.
long read_bytes(RDS *set, uint32_t offset, unsigned char *buffer, uint32_t length) {
    if (offset > set->size) {
        QP_ILLEGAL_CONDITION();
        sql_error("R: Part of overflow skipped (tot %d offset %ld)\n", static_cast<int>(set->size),
                  static_cast<long>(offset));
        return -1;
    }
    // The offset is known to be within the size, so the subtraction cannot wrap. An offset equal
    // to the size leaves length 0 and gives -1.
    if (length > set->size - offset) length = set->size - offset;
    if (length == 0) return -1;
    uint64_t at = offset;
    uint32_t left = length;
    // Copies page by page: 10 bytes at offset 8190 are 2 from page 0 and 8 from page 1. What is
    // left past the last slot comes from the mapping in one piece.
    while (left > 0 && at < memory_bytes(set)) {
        unsigned char *page = set->pages[at / RDS_PAGE_SIZE];
        if (page == nullptr) return -2;
        uint32_t in_page = static_cast<uint32_t>(at % RDS_PAGE_SIZE);
        uint32_t n = std::min<uint32_t>(left, RDS_PAGE_SIZE - in_page);
        memcpy(buffer, page + in_page, n);
        buffer += n;
        at += n;
        left -= n;
    }
    if (left > 0) {
        uint64_t from = at - memory_bytes(set);
        if (set->ovfl_map == nullptr || from + left > set->ovfl_cap) {
            sql_error("sread error %d", EIO);
            return -1;
        }
        memcpy(buffer, set->ovfl_map + from, left);
    }
    return length;
}

}  // namespace

namespace rds {

// A page from the pool still holds the bytes of its last user; nothing is cleared here.
unsigned char *pool_take(void) {
    if (g_pool != nullptr) {
        PoolPage *page = g_pool;
        g_pool = page->next;
        --g_pool_count;
        return page->bytes;
    }
    PoolPage *page = static_cast<PoolPage *>(mal_allocater(sizeof(PoolPage), MAL_DEFAULT | MAL_FREEABLE));
    return page == nullptr ? nullptr : page->bytes;
}

// The caller must forget its pointer, since the page may be freed or handed to another set at
// once.
void pool_give(unsigned char *bytes) {
    PoolPage *page = page_of(bytes);
    if (g_pool_count >= kPoolKeep) {
        mal_free(page);
        return;
    }
    page->next = g_pool;
    g_pool = page;
    ++g_pool_count;
}

// Slots are set to null as their pages go, so the set can be filled again or released twice. The
// page table, size and row counts are left to the caller.
void release_storage(RDS *set) {
    for (int i = 0; set->pages != nullptr && i < set->page_slots; ++i) {
        if (set->pages[i] != nullptr) pool_give(set->pages[i]);
        set->pages[i] = nullptr;
    }
    close_overflow_file(set);
}

// Avoids a copy where the row lies in one piece, in the mapping or within one page. With a stride
// of 100, row 81 takes bytes 8100 to 8199, crosses into page 1 and is put together in scratch. The
// result lasts only until scratch is reused or the storage changes; null means the row is beyond
// the size or unreadable.
const unsigned char *row_bytes(RDS *set, uint32_t nr) {
    uint32_t width = stride(set);
    uint64_t at = static_cast<uint64_t>(nr) * width;
    if (at + width <= set->size) {
        uint64_t memory = memory_bytes(set);
        if (at >= memory && set->ovfl_map != nullptr && at + width - memory <= set->ovfl_cap)
            return set->ovfl_map + (at - memory);
        if (at + width <= memory && at / RDS_PAGE_SIZE == (at + width - 1) / RDS_PAGE_SIZE) {
            const unsigned char *page = set->pages[at / RDS_PAGE_SIZE];
            if (page != nullptr) return page + at % RDS_PAGE_SIZE;
        }
    }
    if (static_cast<int64_t>(at) + width > set->size ||
        read_bytes(set, static_cast<uint32_t>(at), set->scratch, width) != static_cast<long>(width))
        return nullptr;
    return set->scratch;
}

// Status sets store the row and its status bytes as one record, built in scratch from the current
// column states.
int write_row(RDS *set, uint32_t nr, const unsigned char *row) {
    uint32_t width = stride(set);
    uint64_t at = static_cast<uint64_t>(nr) * width;
    if (at + width > kSpaceLimit) {
        sql_error("Rds byte space exceeds %lu bytes", static_cast<unsigned long>(kSpaceLimit));
        return -1;
    }
    if (!(set->flags & RDS_STATUS)) return rds_write(set, static_cast<uint32_t>(at), row, width);
    // memmove, because row may be the scratch pointer that row_bytes returned.
    memmove(set->scratch, row, set->row_len);
    states_to_status(set, set->scratch + set->row_len);
    return rds_write(set, static_cast<uint32_t>(at), set->scratch, width);
}

}  // namespace rds

// An offset equal to the size appends and a smaller one overwrites; a larger one is refused, so
// the space has no gaps. Pages are taken as they are first reached.
extern "C" int rds_write(RDS *set, uint32_t offset, const void *data, uint32_t length) {
    if (offset > set->size) {
        QP_ILLEGAL_CONDITION();
        sql_error("W: Part of overflow skipped (tot %d offset %ld)\n", static_cast<int>(set->size),
                  static_cast<long>(offset));
        return -1;
    }
    if (length == 0) return -1;
    uint64_t end = static_cast<uint64_t>(offset) + length;
    if (end > kSpaceLimit) {
        sql_error("Rds byte space exceeds %lu bytes", static_cast<unsigned long>(kSpaceLimit));
        return -1;
    }
    const unsigned char *bytes = static_cast<const unsigned char *>(data);
    uint64_t at = offset;
    uint32_t left = length;
    while (left > 0) {
        if (at >= memory_bytes(set)) {
            if (!(set->flags & RDS_GROW_MEMORY)) {
                // The file takes all the remaining bytes at once, so the loop ends here.
                if (write_overflow(set, at, bytes, left) != 0) return -1;
                break;
            }
            if (grow_page_table(set) != 0) {
                kfx_errno = 501;
                return -1;
            }
            continue;
        }
        // A reference, so that a new page enters the table at once and release_storage finds it
        // even if a later step fails.
        unsigned char *&page = set->pages[at / RDS_PAGE_SIZE];
        if (page == nullptr && (page = rds::pool_take()) == nullptr) {
            kfx_errno = 501;
            return -1;
        }
        uint32_t in_page = static_cast<uint32_t>(at % RDS_PAGE_SIZE);
        uint32_t n = std::min<uint32_t>(left, RDS_PAGE_SIZE - in_page);
        memcpy(page + in_page, bytes, n);
        bytes += n;
        at += n;
        left -= n;
    }
    // Raised only after all bytes are stored, so a failed append leaves the size as it was. An
    // overwrite that fails may already have changed some bytes.
    if (end > set->size) set->size = static_cast<uint32_t>(end);
    return 0;
}

// A missing page gives 1. A read cut short at the size still gives 0; rds_read_some returns the
// count instead.
extern "C" int rds_read(RDS *set, uint32_t offset, void *buffer, uint32_t length) {
    long n = read_bytes(set, offset, static_cast<unsigned char *>(buffer), length);
    if (n == -2) return 1;
    return n < 0 ? -1 : 0;
}

// Bytes read, for the modules that read rows of varying length.
long rds_read_some(RDS *set, uint32_t offset, void *buffer, uint32_t length) {
    return read_bytes(set, offset, static_cast<unsigned char *>(buffer), length);
}

extern "C" int rds_pool_free_pages(void) { return g_pool_count; }
