// The audit trail of an msqlite started under an audit name: the update records of each
// transaction are kept as they came (no compare, nothing refused) and a commit answers with
// the notification data of what it received.
#pragma once
#include "update_image.h"
#include "wire.h"

#include <cstdint>
#include <string>
#include <vector>

namespace msqlite {

// True for a server name that makes the driver an audit driver.
bool is_audit_name(const std::string &server_name);

class AuditTrail {
public:
    // Adds the records of one table and company.
    void add(const std::string &table, uint16_t company, std::vector<UpdateRecord> records);
    // The notification of a commit: the trail's number, its row count, the commit time, then
    // per table and company its name, company, row count and offset in the trail, ended by an
    // empty name. The trail is then empty.
    void write_notification(WireOut &out, uint32_t number, uint32_t commit_time);
    void discard();
    size_t rows() const { return records_.size(); }

private:
    struct Table {
        std::string name;
        uint16_t company;
        uint32_t rows, offset;
    };
    std::vector<Table> tables_;
    std::vector<UpdateRecord> records_;
};

}  // namespace msqlite
