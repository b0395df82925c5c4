// Process-wide state shared by the resource modules: the chain and the undefined table.
#pragma once

#include <string>

#include "al_1/resources.h"

struct ResourceChain {
    AlResource *tables[AL_MAX_RESOURCE_TABLES] = {};
    int count = 0;
    bool hides_undefined = false;  // a load for one given table sees that table alone
};

ResourceChain &resource_chain();

// Swaps the chain for one table while a file is read for it alone.
class ChainOverride {
public:
    explicit ChainOverride(AlResource *table);
    ~ChainOverride();
    ChainOverride(const ChainOverride &) = delete;
    ChainOverride &operator=(const ChainOverride &) = delete;

private:
    bool active_;
    ResourceChain saved_;
};

bool &undefined_resources_allowed();

// A new undefined row for a name no table declares (a string resource).
AlResource *add_undefined_resource(const char *name);

// The row's environment variable name, or "" when it has none.
std::string resource_envvar_name(const AlResource *row);

// A row whose name is null or empty ends a table, unless it is a reserved row kept free.
inline bool resource_row_ends_table(const AlResource *row) {
    return (row->name == nullptr || row->name[0] == '\0') && !(row->flags & RES_RESERVED);
}

inline uint32_t resource_row_type(const AlResource *row) { return row->flags & RES_TYPE_MASK; }

// yes/true and no/false as "1" and "0" for every row that does not hold text.
const char *resource_truth_word(const AlResource *row, const char *text);
