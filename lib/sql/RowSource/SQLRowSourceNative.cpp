// The native statements of row sources: each operator applies one builder operation to
// its child's specification, or answers none; a specification not returned is deleted.
#include "sql/Abort/SQLAbort.h"
#include "sql/Exception/SQLExEngineCondition.h"
#include "sql/RowSource/Native/SQLRSNatCursorSpec.h"
#include "sql/RowSource/SC/SQLRSSCAndOr.h"
#include "sql/RowSource/SQLRSClearUnref.h"
#include "sql/RowSource/SQLRSCloner.h"
#include "sql/RowSource/SQLRSCompnrTable.h"
#include "sql/RowSource/SQLRSConstLeftOuterJoin.h"
#include "sql/RowSource/SQLRSFilter.h"
#include "sql/RowSource/SQLRSGroup.h"
#include "sql/RowSource/SQLRSHints.h"
#include "sql/RowSource/SQLRSJoin.h"
#include "sql/RowSource/SQLRSNetFetch.h"
#include "sql/RowSource/SQLRSNullify.h"
#include "sql/RowSource/SQLRSPrepare.h"
#include "sql/RowSource/SQLRSProject.h"
#include "sql/RowSource/SQLRSSort.h"
#include "sql/RowSource/SQLRSUnion.h"

// Row sources of no translation of their own.
SQLRSNatCursorSpec *SQLRowSource::createNatSubquery(SQLColumnRef2NatValueExprMap *) { return nullptr; }

// The specification only when it evaluates the whole condition; the condition is kept
// as the taken part and then the rest.
SQLRSNatCursorSpec *SQLRSFilter::createNatSubquery(SQLColumnRef2NatValueExprMap *map) {
    SQLRSNatCursorSpec *spec = child->createNatSubquery(map);
    if (!spec) return nullptr;
    SQLRSSCSearchCond *pushed = nullptr;
    SQLRSSCSearchCond *remaining = nullptr;
    spec->PushFilter(condition, &pushed, &remaining, map, nullptr);
    if (pushed && remaining)
        condition = new SQLRSSCAnd(pushed, remaining);
    else
        condition = pushed ? pushed : remaining;
    if (!remaining) return spec;
    delete spec;
    return nullptr;
}

SQLRSNatCursorSpec *SQLRSProject::createNatSubquery(SQLColumnRef2NatValueExprMap *map) {
    SQLRSNatCursorSpec *spec = child->createNatSubquery(map);
    if (!spec) return nullptr;
    Bool distinctCopy = distinct;
    if (spec->PushProject(list, &distinctCopy, map, nullptr)) return spec;
    delete spec;
    return nullptr;
}

SQLRSNatCursorSpec *SQLRSGroup::createNatSubquery(SQLColumnRef2NatValueExprMap *map) {
    SQLRSNatCursorSpec *spec = child->createNatSubquery(map);
    if (!spec) return nullptr;
    if (spec->PushGroup(groupColumns, specs, nullptr)) return spec;
    delete spec;
    return nullptr;
}

SQLRSNatCursorSpec *SQLRSHints::createNatSubquery(SQLColumnRef2NatValueExprMap *map) {
    return child->createNatSubquery(map);
}

namespace {

// Both children's specifications (left first), combined into the left one by combine;
// the right one is always deleted, the left one when either is missing or combine refuses.
template <class Combine>
SQLRSNatCursorSpec *combineChildren(SQLRowSource *left, SQLRowSource *right, SQLColumnRef2NatValueExprMap *map,
                                    Combine combine) {
    SQLRSNatCursorSpec *leftSpec = left->createNatSubquery(map);
    if (!leftSpec) return nullptr;
    SQLRSNatCursorSpec *rightSpec = right->createNatSubquery(map);
    const Bool combined = rightSpec && combine(leftSpec, rightSpec);
    delete rightSpec;
    if (combined) return leftSpec;
    delete leftSpec;
    return nullptr;
}

}  // namespace

SQLRSNatCursorSpec *SQLRSUnion::createNatSubquery(SQLColumnRef2NatValueExprMap *map) {
    return combineChildren(left, right, map,
                           [this](SQLRSNatCursorSpec *l, SQLRSNatCursorSpec *r) { return l->CreateUnion(all, r); });
}

SQLRSNatCursorSpec *SQLRSJoin::createNatSubquery(SQLColumnRef2NatValueExprMap *map) {
    return combineChildren(left, right, map, [this, map](SQLRSNatCursorSpec *l, SQLRSNatCursorSpec *r) {
        return l->CreateJoin(type, r, condition, map);
    });
}

// A refusal of the condition passes on; the child's specification does not outlive it.
SQLRSNatCursorSpec *SQLRSConstLeftOuterJoin::createNatSubquery(SQLColumnRef2NatValueExprMap *map) {
    SQLRSNatCursorSpec *spec = child->createNatSubquery(map);
    if (!spec) return nullptr;
    try {
        spec->CreateConstLeftOuterJoin(condition, map);
    } catch (...) {
        delete spec;
        throw;
    }
    return spec;
}

SQLRSNatCursorSpec *SQLRSNullify::createNatSubquery(SQLColumnRef2NatValueExprMap *) { return nullptr; }
SQLRSNatCursorSpec *SQLRSPrepare::createNatSubquery(SQLColumnRef2NatValueExprMap *) { return nullptr; }
SQLRSNatCursorSpec *SQLRSSort::createNatSubquery(SQLColumnRef2NatValueExprMap *) { return nullptr; }

SQLRSNatCursorSpec *SQLRSNetFetch::createNatSubquery(SQLColumnRef2NatValueExprMap *) {
    SQL_ABORT("Method SQLRSNetFetch::createNatSubquery not implemented");
}

SQLRSNatCursorSpec *SQLRSClearUnref::createNatSubquery(SQLColumnRef2NatValueExprMap *) {
    SQL_ABORT("Method SQLRSClearUnref::createNatSubquery not implemented");
}

SQLRSNatCursorSpec *SQLRSCompnrTable::createNatSubquery(SQLColumnRef2NatValueExprMap *) {
    SQL_ABORT("Unexpected message SQLRSCompnrTable::createNatSubquery");
}

SQLRSNatCursorSpec *SQLRSCloner::createNatSubquery(SQLColumnRef2NatValueExprMap *) {
    SQL_ABORT("Unexpected message SQLRSCloner::createNatSubquery");
}
