// The catalogue of SQLSTATEs the engine raises, with each message as it reads.
#pragma once

#include <span>

struct SQLStateCatalogueEntry {
    const char *state;
    const char *message;
};

class SQLStateCatalogue {
public:
    static std::span<const SQLStateCatalogueEntry> Entries();
};
