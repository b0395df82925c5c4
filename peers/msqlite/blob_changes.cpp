/*
 * Gives a session its view of BLOBs and writes its pending changes at commit; a pending entry
 * without a value stands for a cleared BLOB.
 */
#include "blob_changes.h"

#include "protocol.h"

namespace msqlite {

std::vector<uint8_t> blob_seen(Store &store, const Session &s, const std::string &key) {
    auto own = s.blobs.find(key);
    // A pending clear reads as empty here and hides the stored value.
    if (own != s.blobs.end()) return own->second.value_or(std::vector<uint8_t>());
    return store.blob(key).value_or(std::vector<uint8_t>());
}

uint32_t apply_blob_changes(Store &store, Session &s) {
    try {
        for (const auto &[key, value] : s.blobs) {
            if (value)
                store.put_blob(key, *value);
            else
                store.drop_blob(key);
        }
    } catch (const StoreError &e) {
        if (e.error != E_DB_LOCKED) throw;
        return E_DB_LOCKED;
    }
    // Dropped only after every write went through; a locked file leaves them pending.
    s.blobs.clear();
    return 0;
}

}  // namespace msqlite
