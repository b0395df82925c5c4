// Deep copies of search conditions and row value constructors; each copy keeps the
// original's line. EXISTS and IN share their subquery node with the copy (SQLVTSCSharedQuery).
#include <cstring>
#include <memory>

#include "sql/VTSC/SQLVTSCCopy.h"
#include "sql/VTSC/SQLVTSCIdentifier.h"
#include "sql/VTSC/SQLVTSCLogical.h"
#include "sql/VTSC/SQLVTSCPredicates.h"
#include "sql/VTSC/SQLVTSCRefers.h"
#include "sql/VTSC/SQLVTSCRowValueConstr.h"
#include "sql/VTSC/SQLVTSCSharedQuery.h"
#include "sql/VTSC/SQLVTSCValueExpr.h"
#include "sql/VTSC/pSQLVTSCIdentifierDelArray.h"

using Cond = std::unique_ptr<SQLVTSCSearchCond>;
using Row = std::unique_ptr<SQLVTSCRowValueConstr>;
using Part = std::unique_ptr<SQLVTSCValueExpr>;

namespace {
// Copies condition trees from the bottom up: the parts are copied first, then a new node of the
// same class is built around them, and placed finally gives it the original's depth and line. Each
// copied part belongs to a unique_ptr until the new parent has been constructed and is released
// only then. Releasing earlier would leak the part if the constructor threw, and not releasing
// would free it twice. Parts that are null stay null through SQLVTSCCopyOf.
template <class T>
T *placed(T *copy, const SQLVTObject &original) {
    return SQLVTSCPlaceCopy(copy, original, SQLVTSC_COPY_KEEP_LINE);
}

// The first two operands' copies; an AND or OR is never left with fewer than two.
std::pair<Cond, Cond> firstTwo(pSQLVTSCSearchCondList &operands) {
    // This moves the list's own cursor, so a caller must not be in the middle of a walk over the
    // same operands.
    operands.First();
    Cond first = SQLVTSCCopyOf(operands.GetCurrent());
    operands.Next();
    Cond second = SQLVTSCCopyOf(operands.GetCurrent());
    return {std::move(first), std::move(second)};
}
}  // namespace

// The function passed as make decides between AND and OR; the handling of the operands is the same
// for both.
SQLVTSCSearchCond *SQLVTSCLogical::copyWith(SQLVTSCLogical *(*make)(SQLVTSCSearchCond *, SQLVTSCSearchCond *)) {
    auto [l, r] = firstTwo(operands);
    std::unique_ptr<SQLVTSCLogical> copy(make(l.get(), r.get()));
    l.release(), r.release();
    int i = 0;
    for (Bool more = operands.First(); more; more = operands.Next(), ++i) {
        // The constructor already took the first two: for a, b and c the copy starts with a and b,
        // and the loop appends c alone.
        if (i < 2) continue;
        Cond operand = SQLVTSCCopyOf(operands.GetCurrent());
        // The operand is released only after Append returns, so it still has an owner if the list
        // cannot grow.
        copy->operands.Append(operand.get());
        operand.release();
    }
    return placed(copy.release(), *this);
}

SQLVTSCSearchCond *SQLVTSCAnd::Copy() {
    return copyWith(
        [](SQLVTSCSearchCond *l, SQLVTSCSearchCond *r) -> SQLVTSCLogical * { return new SQLVTSCAnd(l, r); });
}

SQLVTSCSearchCond *SQLVTSCOr::Copy() {
    return copyWith([](SQLVTSCSearchCond *l, SQLVTSCSearchCond *r) -> SQLVTSCLogical * { return new SQLVTSCOr(l, r); });
}

SQLVTSCSearchCond *SQLVTSCNot::Copy() {
    Cond op = SQLVTSCCopyOf(operand);
    auto *copy = new SQLVTSCNot(op.get());
    op.release();
    return placed(copy, *this);
}

SQLVTSCSearchCond *SQLVTSCComparison::Copy() {
    Row l = SQLVTSCCopyOf(left), r = SQLVTSCCopyOf(right);
    auto *copy = new SQLVTSCComparison(l.get(), op, r.get());
    l.release(), r.release();
    return placed(copy, *this);
}

SQLVTSCSearchCond *SQLVTSCBetween::Copy() {
    Row v = SQLVTSCCopyOf(value), l = SQLVTSCCopyOf(lower), u = SQLVTSCCopyOf(upper);
    // SQLVTSCInRange is copied here as well, and the test keeps its class; a plain SQLVTSCBetween
    // in its place would lose the difference.
    SQLVTSCBetween *copy = dynamic_cast<SQLVTSCInRange *>(this) ? new SQLVTSCInRange(v.get(), l.get(), u.get())
                                                                : new SQLVTSCBetween(v.get(), l.get(), u.get());
    v.release(), l.release(), u.release();
    return placed(copy, *this);
}

SQLVTSCSearchCond *SQLVTSCLike::Copy() {
    // A LIKE without an escape expression hands a null pointer on to the constructor.
    Part v = SQLVTSCCopyOf(value), p = SQLVTSCCopyOf(pattern), e = SQLVTSCCopyOf(escape);
    auto *copy = new SQLVTSCLike(v.get(), p.get(), e.get(), ansiPattern);
    v.release(), p.release(), e.release();
    return placed(copy, *this);
}

SQLVTSCSearchCond *SQLVTSCExists::Copy() {
    // Share receives the address of the member, not its value, so it can also change the pointer
    // held by the original.
    std::unique_ptr<SQLVTNode> handle(SQLVTSCSharedQuery::Share(&query));
    auto *copy = new SQLVTSCExists(handle.get());
    handle.release();
    return placed(copy, *this);
}

SQLVTSCSearchCond *SQLVTSCInSubquery::Copy() {
    // The value is copied in full, unlike the subquery, so changes to one value expression do not
    // reach the other.
    Part v = SQLVTSCCopyOf(value);
    std::unique_ptr<SQLVTNode> handle(SQLVTSCSharedQuery::Share(&query));
    auto *copy = new SQLVTSCInSubquery(v.get(), handle.get());
    v.release(), handle.release();
    return placed(copy, *this);
}

SQLVTSCSearchCond *SQLVTSCInSet::Copy() {
    Part v = SQLVTSCCopyOf(value);
    Row s = SQLVTSCCopyOf(set);
    auto *copy = new SQLVTSCInSet(v.get(), s.get());
    v.release(), s.release();
    return placed(copy, *this);
}

SQLVTSCSearchCond *SQLVTSCIsNull::Copy() {
    Part v = SQLVTSCCopyOf(value);
    auto *copy = new SQLVTSCIsNull(v.get());
    v.release();
    return placed(copy, *this);
}

SQLVTSCSearchCond *SQLVTSCRefers::Copy() {
    Row r = SQLVTSCCopyOf(referencing);
    std::unique_ptr<SQLVTSCIdentifier> f = SQLVTSCCopyOf(from), to = SQLVTSCCopyOf(referenced);
    std::unique_ptr<pSQLVTSCIdentifierDelArray> p;
    // A missing path stays null instead of becoming an empty array.
    if (path) {
        p = std::make_unique<pSQLVTSCIdentifierDelArray>();
        for (int i = 0; i < path->NrElements(); ++i) {
            std::unique_ptr<SQLVTSCIdentifier> step(path->Get(i)->Copy());
            p->Insert(step.get());
            step.release();
        }
        // The array has a depth and line of its own, which the final call for the whole condition
        // does not set.
        SQLVTSCPlaceCopy(p.get(), *path, SQLVTSC_COPY_KEEP_LINE);
    }
    auto *copy = new SQLVTSCRefers(r.get(), f.get(), to.get(), p.get(), mode);
    r.release(), f.release(), to.release(), p.release();
    return placed(copy, *this);
}

// Appends to whatever copy already holds, so it has to arrive empty. Ownership stays with the
// caller, who gets the same pointer back.
SQLVTSCRowValueConstr *SQLVTSCRowValueConstr::copyElementsInto(SQLVTSCRowValueConstr *copy) {
    for (Bool more = elements.First(); more; more = elements.Next()) {
        Part element(elements.GetCurrent()->Copy());
        copy->elements.Append(element.get());
        element.release();
    }
    return placed(copy, *this);
}

SQLVTSCRowValueConstr *SQLVTSCGenericRowValueConstr::Copy() {
    auto copy = std::make_unique<SQLVTSCGenericRowValueConstr>();
    // The return value can be ignored because the unique_ptr still owns the row, and frees it if
    // copying an element throws.
    copyElementsInto(copy.get());
    return copy.release();
}

SQLVTSCRowValueConstr *SQLVTSCImplicitRowValueConstr::Copy() {
    // The constructor needs an element, so the row must hold at least one; the loop below goes on
    // from this cursor position.
    First();
    Part element(GetCurrent()->Copy());
    std::unique_ptr<SQLVTSCImplicitRowValueConstr> copy(new SQLVTSCImplicitRowValueConstr(element.get()));
    element.release();
    // A combined column's row has its further members and its name.
    for (Bool more = Next(); more; more = Next()) {
        Part member(GetCurrent()->Copy());
        copy->Append(member.get());
        member.release();
    }
    if (pseudoColumnName) {
        // The copy gets its own buffer, with one byte more for the terminating zero, so neither
        // row depends on the other's name.
        copy->pseudoColumnName = new char[std::strlen(pseudoColumnName) + 1];
        std::strcpy(copy->pseudoColumnName, pseudoColumnName);
    }
    return placed(copy.release(), *this);
}
