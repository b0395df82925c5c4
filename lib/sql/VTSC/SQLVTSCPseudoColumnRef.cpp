// Combined column references: ownership of the members and conversion to the single one.
#include "sql/VTSC/SQLVTSCPseudoColumnRef.h"

#include <cstring>

// Holds its own copy of the name and takes over the list with its members. A member escapes the
// destructor only through TakeFirst, which unlinks it before returning it.
SQLVTSCPseudoColumnRef::SQLVTSCPseudoColumnRef(const char *n, pSQLVTSCValueExprList *list)
    : name(new char[std::strlen(n) + 1]), expressions(list) {
    std::strcpy(name, n);
}

SQLVTSCPseudoColumnRef::~SQLVTSCPseudoColumnRef() {
    for (Bool more = expressions->First(); more; more = expressions->Next()) delete expressions->GetCurrent();
    delete expressions;
    delete[] name;
}

SQLVTSCValueExpr *SQLVTSCPseudoColumnRef::TakeFirst() {
    if (!expressions->First()) return nullptr;
    SQLVTSCValueExpr *first = expressions->GetCurrent();
    expressions->DeleteCurrent();
    return first;
}

SQLVTSCValueExpr *SQLVTSCPseudoColumnRef::ConvertToValueExpr() {
    SQLVTSCValueExpr *first = TakeFirst();
    // The first member is already unlinked and survives, but the remaining ones go with the list.
    // The object must come from new and not be touched afterwards.
    delete this;
    return first;
}
