// Reading of the company map and the logical-to-physical lookup.
#include "compnr_map.h"

#include <cctype>

namespace msqlite {

// Builds the new pairs in a local map and moves them into specs_ at the very end, so a body that
// breaks off or exceeds a limit leaves the earlier pairs and received_ in force.
void CompnrMap::read(WireIn &in) {
    std::map<std::string, std::map<uint16_t, uint16_t>> specs;
    env_ = in.str(1024);
    uint32_t nspecs = in.u32();
    if (nspecs > 100000) throw BadRequest("company map with too many specs");
    for (uint32_t i = 0; i < nspecs; ++i) {
        std::string scope = in.str(64);
        // physical() looks scopes up byte for byte, so they are stored in lower case and table
        // names have to reach it in lower case too.
        for (auto &ch : scope) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        // A scope without nodes still hides its module's and package's pairs: it maps its
        // companies onto themselves.
        auto &pairs = specs[scope];
        uint32_t nodes = in.u32();
        if (nodes > 1000) throw BadRequest("company map with too many physical companies");
        for (uint32_t j = 0; j < nodes; ++j) {
            uint16_t phys = in.u16(), count = in.u16();
            if (count > 1000) throw BadRequest("company map with too many logical companies");
            for (uint16_t k = 0; k < count; ++k) pairs[in.u16()] = phys;
        }
    }
    specs_ = std::move(specs);
    received_ = true;
}

uint16_t CompnrMap::physical(const std::string &table, uint16_t logical) const {
    // Longest scope first: "tcmcs010" tries itself, then "tcmcs", then "tc".
    for (size_t len : {size_t(8), size_t(5), size_t(2)}) {
        if (table.size() < len) continue;
        auto s = specs_.find(table.substr(0, len));
        if (s == specs_.end()) continue;
        auto m = s->second.find(logical);
        // The first scope found decides, even without this company; a shorter scope is not asked.
        return m == s->second.end() ? logical : m->second;
    }
    return logical;
}

}  // namespace msqlite
