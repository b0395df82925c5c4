// The process's referential-integrity switch.
#include "sql/Common/SQLReferenceSeam.h"

namespace {
// A process-wide flag behind a getter and a setter; references start out enabled.
Bool referencesDisabled = false;
}

Bool SQLReferencesDisabled() { return referencesDisabled; }
void SQLSetReferencesDisabled(Bool disabled) { referencesDisabled = disabled; }
