// The installed dictionary source; without one no table, index or enumeration is known.
#include "sql/Schema/SQLDictionarySource.h"

namespace {
class EmptyDictionary : public SQLDictionarySource {
public:
    const SQLDDTable *FindTable(const char *) override { return nullptr; }
    Bool HasIndex(const char *, int) override { return false; }
    Bool EnumValue(const char *, int *) override { return false; }
    int MapCompnr(const char *, int compnr) override { return compnr; }
};

SQLDictionarySource *installed = nullptr;
}  // namespace

SQLDictionarySource *SQLDictionarySource::Instance() {
    static EmptyDictionary empty;
    return installed ? installed : &empty;
}

void SQLDictionarySource::SetInstance(SQLDictionarySource *source) { installed = source; }
