// The columns that hold raw bytes under a string type; domain checks leave them alone.
#include <cstring>

#include "qpd/dd_access.h"

namespace {

constexpr const char *kDisguisedRawColumns[] = {
    "kqadv304.layo", "kqadv335.layo", "kqadv364.layo", "kqscm304.layo", "kqscm335.layo", "kqscm364.layo",
    "kqaad503.rcrd", "kqadv980.rcrd", "kqadv990.rcrd", "kqdsk400.rcrd", "kqadv992.qbfc", "kqtxt010.text",
};

}  // namespace

extern "C" int dd_is_disguised_raw_column(const _dd_column *column) {
    if (column == nullptr) return 0;
    for (const char *name : kDisguisedRawColumns)
        if (strcmp(column->name, name) == 0) return 1;
    return 0;
}
