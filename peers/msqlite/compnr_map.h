// The company map a driver receives in SEND_COMPNR: per scope (table name, package and module, or
// package) which logical companies share a physical one.
#pragma once
#include "wire.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace msqlite {

class CompnrMap {
public:
    // Reads a SEND_COMPNR body; throws ChannelEnd or BadRequest.
    void read(WireIn &in);
    // The physical company of a table's logical company (unchanged when nothing maps it).
    uint16_t physical(const std::string &table, uint16_t logical) const;
    bool received() const { return received_; }
    const std::string &environment() const { return env_; }

private:
    std::string env_;
    bool received_ = false;
    std::map<std::string, std::map<uint16_t, uint16_t>> specs_;  // scope -> logical -> physical
};

}  // namespace msqlite
