// One company map: its pairs, the mapping rules and the questions asked of it.
#include <string>

#include "al_1/kfx_errno.h"
#include "dbc/compnr.h"

namespace {

// Keeps the two views of a company map in step and answers lookups from them. compnrAddMapping
// checks a new pair against those already held, then records it in logicToPhysic and, unless a
// company maps to itself, in physicToLogic. The rules keep mappings one step deep, so a lookup has
// no chain to follow. The text of the last broken rule stays here for compnrMappingError.
std::string g_mappingError;

// The last match wins. The pointer aims into the vector, so it must not be used after a push_back.
const CompnrPair *pairOfLogical(const CompnrMap *map, int logical) {
    const CompnrPair *found = nullptr;
    for (const CompnrPair &pair : map->logicToPhysic)
        if (pair.logical == logical) found = &pair;
    return found;
}

bool usedAsPhysic(const CompnrMap *map, int company) {
    for (const CompnrPair &pair : map->logicToPhysic)
        if (pair.physical == company) return true;
    return false;
}

// A company that an earlier pair maps to another company.
bool mappedElsewhere(const CompnrMap *map, int company) {
    for (const CompnrPair &pair : map->logicToPhysic)
        if (pair.logical == company && pair.physical != company) return true;
    return false;
}

int refuse(const char *text) {
    g_mappingError = text;
    kfx_errno = 401;
    return -1;
}

}  // namespace

extern "C" const char *compnrMappingError(void) { return g_mappingError.c_str(); }

extern "C" int compnrAddMapping(CompnrMap *map, int physical, int logical, int mode) {
    const CompnrPair *existing = pairOfLogical(map, logical);
    bool self = physical == logical;
    if (mode == COMPNR_INHERIT) {
        if (existing != nullptr || usedAsPhysic(map, logical) || mappedElsewhere(map, physical)) return 0;
    } else {
        if (existing != nullptr && existing->physical == physical) return 0;
        if (existing != nullptr) return refuse("logical company number already mapped to another physical company");
        // With 200 mapped to 100, mapping 100 to 300 fails here and mapping 300 to 200 fails on
        // the next test; either would make a chain. A company may still be mapped to itself while
        // others map to it.
        if (!self && usedAsPhysic(map, logical))
            return refuse("logical company number already used as a physical company");
        if (mappedElsewhere(map, physical)) return refuse("physical company number already used as a logical company");
    }
    try {
        map->logicToPhysic.push_back({static_cast<short>(logical), static_cast<short>(physical)});
        // A self pair is kept only in logicToPhysic, where it blocks a later mapping of that
        // company to another number.
        if (self) return 0;
        for (CompnrPhysicNode &node : map->physicToLogic)
            if (node.physical == physical) {
                node.logicals.push_back(static_cast<short>(logical));
                return 0;
            }
        map->physicToLogic.insert(map->physicToLogic.begin(),
                                  CompnrPhysicNode{static_cast<short>(physical), {static_cast<short>(logical)}});
    } catch (const std::bad_alloc &) {
        kfx_errno = 501;
        return -1;
    }
    return 0;
}

extern "C" int compnrLogicToPhysic(const CompnrMap *map, int logical) {
    const CompnrPair *pair = map != nullptr ? pairOfLogical(map, logical) : nullptr;
    return pair != nullptr ? pair->physical : logical;
}

// The array handed out belongs to the map and is valid only until the map changes.
extern "C" int compnrGetLogicCompnrs(const CompnrMap *map, int physical, const short **logicals) {
    *logicals = nullptr;
    if (map == nullptr) return 0;
    for (const CompnrPhysicNode &node : map->physicToLogic)
        if (node.physical == physical && !node.logicals.empty()) {
            *logicals = node.logicals.data();
            return static_cast<int>(node.logicals.size());
        }
    return 0;
}

extern "C" int compnrIsPhysic(const CompnrMap *map, int company) {
    // An unmapped company comes back unchanged and so counts as physical, also with a null map.
    return compnrLogicToPhysic(map, company) == company ? 1 : 0;
}
