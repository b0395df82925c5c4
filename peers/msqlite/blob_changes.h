// BLOB appends and clears inside a session's transaction: the session sees its own at once,
// a commit applies them, an abort drops them with the session's other changes.
#pragma once
#include "session.h"
#include "store.h"

#include <cstdint>
#include <string>
#include <vector>

namespace msqlite {

// The value of the key as the session sees it.
std::vector<uint8_t> blob_seen(Store &store, const Session &s, const std::string &key);
// Writes the session's BLOB changes into the file: 0, or 202 while another writer holds it.
uint32_t apply_blob_changes(Store &store, Session &s);

}  // namespace msqlite
