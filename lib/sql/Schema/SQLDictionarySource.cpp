// The installed dictionary source; the installation's data dictionary unless another is set.
#include "sql/Schema/SQLDictionarySource.h"

#include "sql/Schema/SQLQpdDictionary.h"

namespace {
SQLDictionarySource *installed = nullptr;
}  // namespace

SQLDictionarySource *SQLDictionarySource::Instance() { return installed ? installed : SQLQpdDictionary(); }

void SQLDictionarySource::SetInstance(SQLDictionarySource *source) { installed = source; }
