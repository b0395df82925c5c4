// Deep copies of the leaves: constants, column and parameter references, identifiers and
// combined-column references. Each copy keeps the original's line.
#include <memory>

#include "sql/VTSC/SQLVTSCColumnRef.h"
#include "sql/VTSC/SQLVTSCConstants.h"
#include "sql/VTSC/SQLVTSCCopy.h"
#include "sql/VTSC/SQLVTSCIdentifier.h"
#include "sql/VTSC/SQLVTSCParameterRef.h"
#include "sql/VTSC/SQLVTSCPseudoColumnRef.h"

namespace {
// Rebuilds leaf nodes from their own stored fields and passes each new node through placed(),
// which fixes the line mode for all of them and hands back the same pointer type it was given.
// That type lets the string constant and the identifier declare their concrete class as the
// result. The combined-column reference differs from the rest: it copies a list of expressions and
// has to clean up by hand when a step fails.
template <class T>
T *placed(T *copy, const SQLVTObject &original) {
    return SQLVTSCPlaceCopy(copy, original, SQLVTSC_COPY_KEEP_LINE);
}
}  // namespace

SQLVTSCStringConst *SQLVTSCStringConst::Copy() { return placed(new SQLVTSCStringConst(text, length, AsIs), *this); }

SQLVTSCValueExpr *SQLVTSCRawConst::Copy() { return placed(new SQLVTSCRawConst(bytes, length), *this); }

SQLVTSCValueExpr *SQLVTSCDateConst::Copy() { return placed(new SQLVTSCDateConst(day), *this); }

SQLVTSCValueExpr *SQLVTSCTimestampConst::Copy() { return placed(new SQLVTSCTimestampConst(seconds), *this); }

SQLVTSCValueExpr *SQLVTSCIntegerConst::Copy() { return placed(new SQLVTSCIntegerConst(value), *this); }

// An interval stays an interval: a plain integer constant would deliver other types.
SQLVTSCValueExpr *SQLVTSCIntervalDaysConst::Copy() { return placed(new SQLVTSCIntervalDaysConst(GetValue()), *this); }

SQLVTSCValueExpr *SQLVTSCIntervalSecondsConst::Copy() {
    return placed(new SQLVTSCIntervalSecondsConst(GetValue()), *this);
}

SQLVTSCValueExpr *SQLVTSCRealConst::Copy() { return placed(new SQLVTSCRealConst(value), *this); }

SQLVTSCValueExpr *SQLVTSCColumnRef::Copy() { return placed(new SQLVTSCColumnRef(level, column, &descriptor), *this); }

// The generators go along because CreateRS consults them: with exactly one generator the column
// may become a constant company number, and a copy without them would read the column instead.
SQLVTSCValueExpr *SQLVTSCCompnrColumnRef::Copy() {
    return placed(new SQLVTSCCompnrColumnRef(GetLevel(), GetColumn(), GetColumnDescriptor(), &generators), *this);
}

SQLVTSCValueExpr *SQLVTSCParameterRef::Copy() { return placed(new SQLVTSCParameterRef(parameter), *this); }

SQLVTSCIdentifier *SQLVTSCIdentifier::Copy() {
    // The token form is chosen so that the copy splits its text as the original did.
    if (!singleReading) return placed(new SQLVTSCIdentifier(new String(text)), *this);
    // The qualifier is optional: qualifier t with name c gives two tokens, and without a qualifier
    // the constructor gets null and c.
    std::unique_ptr<String> qualifierToken(qualifier ? new String(qualifier) : nullptr);
    std::unique_ptr<String> nameToken(new String(name));
    return placed(new SQLVTSCIdentifier(qualifierToken.release(), nameToken.release()), *this);
}

SQLVTSCValueExpr *SQLVTSCPseudoColumnRef::Copy() {
    auto members = std::make_unique<pSQLVTSCValueExprList>();
    // Deletes the members but not the list object, which the unique_ptr frees.
    auto release = [](pSQLVTSCValueExprList *list) {
        for (Bool more = list->First(); more; more = list->Next()) delete list->GetCurrent();
    };
    try {
        // First and Next move a position kept in the list itself, so nothing called in this loop
        // may walk the same list.
        for (Bool more = expressions->First(); more; more = expressions->Next()) {
            std::unique_ptr<SQLVTSCValueExpr> member(expressions->GetCurrent()->Copy());
            members->Append(member.get());
            member.release();
        }
    } catch (...) {
        release(members.get());
        throw;
    }
    SQLVTSCPseudoColumnRef *copy;
    // Until the constructor succeeds the members still belong to this method, hence the second
    // cleanup.
    try {
        copy = new SQLVTSCPseudoColumnRef(name, members.get());
    } catch (...) {
        release(members.get());
        throw;
    }
    members.release();
    return placed(copy, *this);
}
