// The audit trail of one session.
#include "audit_trail.h"

namespace msqlite {

// Tests a case-sensitive prefix: "audit" and "audit2" match, "Audit" and "aud" do not.
bool is_audit_name(const std::string &server_name) { return server_name.compare(0, 5, "audit") == 0; }

void AuditTrail::add(const std::string &table, uint16_t company, std::vector<UpdateRecord> records) {
    // An empty batch must not leave a table entry with no rows in the notification.
    if (records.empty()) return;
    Table *entry = nullptr;
    for (auto &t : tables_)
        if (t.name == table && t.company == company) entry = &t;
    if (!entry) {
        // A new entry starts where the trail now ends: after three records of a first table, the
        // second gets offset 3.
        tables_.push_back({table, company, 0, uint32_t(records_.size())});
        entry = &tables_.back();
    }
    entry->rows += uint32_t(records.size());
    for (auto &r : records) records_.push_back(std::move(r));
}

void AuditTrail::write_notification(WireOut &out, uint32_t number, uint32_t commit_time) {
    out.u32(number);
    out.u32(uint32_t(records_.size()));
    out.u32(commit_time);
    for (const auto &t : tables_) {
        out.str(t.name);
        out.u16(t.company);
        // The field has 16 bits, so 70000 rows are reported as 65535.
        out.u16(uint16_t(t.rows > 0xFFFF ? 0xFFFF : t.rows));
        out.u32(t.offset);
    }
    out.str("");
    discard();
}

void AuditTrail::discard() {
    tables_.clear();
    records_.clear();
}

}  // namespace msqlite
