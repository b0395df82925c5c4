// BLOB actions by locator: reads and sizes after a flush; append and clear on a physically
// locked row, promoting the row's delayed lock first.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "al_1/kfx_errno.h"
#include "dbc/kfx_action_codes.h"
#include "dbc/kfx_actions.h"
#include "dbc/kfx_dlock.h"
#include "dbc/kfx_requests.h"
#include "dbc/kfx_row_actions.h"
#include "dbc/kfx_table.h"
#include "qpd/qpd.h"

namespace {

constexpr int kAppend = 111;
constexpr int kClear = 112;
// The locator is read by position: the table name in characters 0 to 7, the company in 8 to 10 and
// the lock id as eight hex digits in 19 to 26.
constexpr int kLockAt = 19;

// Shifts in four bits per digit, so "0000001F" gives 31. The first character that is no hex digit
// ends the parse and leaves *id unchanged.
bool lock_id_of(const char *locator, uint32_t *id) {
    uint32_t value = 0;
    for (int i = 0; i < 8; ++i) {
        char c = locator[kLockAt + i];
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                           : -1;
        if (digit < 0) return false;
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    *id = value;
    return true;
}

// Promotes the delayed lock of the row unless it is physical already.
int lock_physically(kfx_internal_cursor *cursor, const char *locator, int transaction_id) {
    uint32_t id = 0;
    dlock_row *entry = lock_id_of(locator, &id) ? get_dlock_row(cursor->entry, static_cast<int>(id)) : nullptr;
    if (!entry) {
        // An error already set is kept; 206 only fills an empty kfx_errno.
        if (!kfx_errno) kfx_errno = 206;
        return -1;
    }
    // The flags are tested after the flush, so a lock that is physical by then is not promoted
    // again.
    if (kfx_flush(transaction_id) != 0) return -1;
    if (entry->flags & DLOCK_PHYSICAL) return 0;
    const _dd_table *table = cursor->entry->info->table;
    // The copy fills only real_len bytes of a buffer of row_size; the remainder stays zero.
    std::vector<unsigned char> row(table->row_size, 0);
    std::memcpy(row.data(), dlock_copy(entry), table->real_len);
    // The promote call takes no lock id as an argument, so the id is put in the cursor's read set
    // first.
    cursor->share->set_read->dlock_id = id;
    if (kfx_exec_row_1(cursor, row.data(), KFX_DB_PROMOTE, 0) != 0) return -1;
    return put_dlock_row(cursor, row.data(), DLOCK_LOCKED) < 0 ? -1 : 0;
}

}  // namespace

extern "C" int kfx_exec_blob(int transaction_id, int action, kfx_blob_request *request) {
    const char *locator = request ? request->locator : nullptr;
    // Requires at least 27 characters, which covers each fixed position read later. strnlen stops
    // there, so a longer locator is not scanned to its end.
    if (!locator || strnlen(locator, kLockAt + 8) < kLockAt + 8) {
        kfx_errno = 102;
        return -1;
    }
    std::string table(locator, 8);
    int company = std::atoi(std::string(locator + 8, 3).c_str());
    kfx_cursor *handle = nullptr;
    if (kfx_open(&handle, table.c_str(), company, nullptr, 0, transaction_id) != 0) return -1;
    kfx_internal_cursor *cursor = nullptr;
    int r = kfx_get_internal_cursor(&cursor, handle, company);
    if (r == 0) {
        if (action == kAppend || action == kClear)
            r = lock_physically(cursor, locator, transaction_id);
        else
            r = kfx_flush(transaction_id);
    }
    if (r == 0) r = kfx_do_exec_blob(cursor->entry->session, action, request);
    // Closing the handle may change kfx_errno, so the error belonging to r is saved and put back.
    int error = kfx_errno;
    kfx_close(handle);
    kfx_errno = error;
    return r;
}
