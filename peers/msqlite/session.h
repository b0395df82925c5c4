// One driver session: its owner identity for locks and rows, its transaction state and the tables
// its transaction touched (the rows themselves wait in the file).
#pragma once
#include "audit_trail.h"
#include "store.h"
#include "update_image.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace msqlite {

// A table section of an EXE_UPDATE body whose dictionary the driver still lacks.
struct ParkedRows {
    std::string name;
    uint16_t company = 0;
    uint32_t count = 0;
    std::vector<uint8_t> space;
};

struct Session {
    Owner owner;
    std::string name;
    bool read_only = false;
    bool in_transaction = false;  // started through EXE_DB_CNTR: searched changes join it
    std::map<ChangeKey, TableChanges> changes;
    std::vector<ParkedRows> parked;
    AuditTrail trail;  // an audit driver's records of the transaction
    // BLOB values the transaction appended to or cleared (none: cleared), applied at commit.
    std::map<std::string, std::optional<std::vector<uint8_t>>> blobs;
    // An update's old image waits for its new image, which may come in the next request (a
    // client with several sessions sends what waited before a row it sends at once).
    std::optional<std::vector<uint8_t>> old_image;
    bool skip_new = false;

    // The tables the transaction has touched before a request, to go back to when the request
    // is undone: a request only touches more tables or marks them dropped.
    using ChangesMark = std::vector<std::pair<ChangeKey, bool>>;
    ChangesMark mark() const {
        ChangesMark m;
        for (const auto &[key, t] : changes) m.emplace_back(key, t.dropped);
        return m;
    }
    void back_to(const ChangesMark &m) {
        for (auto it = changes.begin(); it != changes.end();) {
            auto was = std::find_if(m.begin(), m.end(), [&](const auto &e) { return e.first == it->first; });
            if (was == m.end()) {
                it = changes.erase(it);
            } else {
                it->second.dropped = was->second;
                ++it;
            }
        }
    }

    bool dirty() const { return !changes.empty(); }
    void forget() {
        changes.clear();
        parked.clear();
        blobs.clear();
        old_image.reset();
        skip_new = false;
        read_only = false;
        in_transaction = false;
    }
};

}  // namespace msqlite
