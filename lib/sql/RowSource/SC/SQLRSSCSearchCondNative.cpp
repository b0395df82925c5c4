// The native forms of the run-time search conditions.
#include "sql/Abort/SQLAbort.h"
#include "sql/Common/SQLDatabase.h"
#include "sql/Exception/SQLExEngineCondition.h"
#include "sql/RowSource/Native/SQLRSNatCursorSpec.h"
#include "sql/RowSource/Native/SQLRSNatStatementFactory.h"
#include "sql/RowSource/SC/SQLRSSCAndOr.h"
#include "sql/RowSource/SC/SQLRSSCBetween.h"
#include "sql/RowSource/SC/SQLRSSCComparison.h"
#include "sql/RowSource/SC/SQLRSSCInSet.h"
#include "sql/RowSource/SC/SQLRSSCIsNull.h"
#include "sql/RowSource/SC/SQLRSSCLike.h"
#include "sql/RowSource/SC/SQLRSSCNot.h"
#include "sql/RowSource/SC/SQLRSSCSubqueryPredicates.h"
#include "sql/RowSource/SQLRowSource.h"
#include "sql/Visitors/SQLExprPropertyVisitors.h"

namespace {

// Translates run-time conditions into native condition nodes for an in-process driver library.
// Most conditions hand the column map and their own operands to the single statement factory,
// which returns the node. EXISTS and IS NULL assemble their nodes here, since they first have to
// look at the subquery or at what can make the operand NULL. SQLExUnsupported signals a form that
// has no native counterpart.
SQLRSNatStatementFactory *factory() { return SQLRSNatStatementFactory::Instance(); }

}  // namespace

RefPtr<SQLRSNatSearchCond> SQLRSSCSearchCond::createNatSearchCond(SQLColumnRef2NatValueExprMap *, void *) const {
    // Reached only for a condition class that does not override this method; the abort stands in
    // place of a return value.
    SQL_ABORT("Method SQLRSSCSearchCond::createNatSearchCond called");
}

RefPtr<SQLRSNatSearchCond> SQLRSSCAnd::createNatSearchCond(SQLColumnRef2NatValueExprMap *map, void *) const {
    return factory()->CreateAnd(map, operands);
}

RefPtr<SQLRSNatSearchCond> SQLRSSCOr::createNatSearchCond(SQLColumnRef2NatValueExprMap *map, void *) const {
    return factory()->CreateOr(map, operands);
}

RefPtr<SQLRSNatSearchCond> SQLRSSCNot::createNatSearchCond(SQLColumnRef2NatValueExprMap *map, void *) const {
    return factory()->CreateNot(map, operand);
}

RefPtr<SQLRSNatSearchCond> SQLRSSCComparison::createNatSearchCond(SQLColumnRef2NatValueExprMap *map, void *) const {
    return factory()->CreateComparison(map, op, left, right);
}

RefPtr<SQLRSNatSearchCond> SQLRSSCBetween::createNatSearchCond(SQLColumnRef2NatValueExprMap *map, void *) const {
    return factory()->CreateBetween(map, tested, lower, upper);
}

RefPtr<SQLRSNatSearchCond> SQLRSSCInSet::createNatSearchCond(SQLColumnRef2NatValueExprMap *map, void *) const {
    return factory()->CreateInSet(map, tested, set);
}

RefPtr<SQLRSNatSearchCond> SQLRSSCInSubquery::createNatSearchCond(SQLColumnRef2NatValueExprMap *map, void *) const {
    return factory()->CreateInSubquery(map, tested, subquery);
}

RefPtr<SQLRSNatSearchCond> SQLRSSCLike::createNatSearchCond(SQLColumnRef2NatValueExprMap *map, void *) const {
    // Only the ANSI pattern form is translated; a regular expression is refused before the factory
    // sees it.
    if (!ansi) throw SQLExUnsupported("Regular expression like not supported");
    return factory()->CreateLike(map, subject, pattern, escape);
}

RefPtr<SQLRSNatSearchCond> SQLRSSCExists::createNatSearchCond(SQLColumnRef2NatValueExprMap *map, void *) const {
    SQLRSNatCursorSpec *spec = subquery->createNatSubquery(map);
    if (!spec) throw SQLExUnsupported("Exists-subquery not supported");
    // When the spec holds tables, CreateQuerySpec has to run first, because the next line reads
    // spec->query.
    if (spec->tables) spec->CreateQuerySpec();
    RefPtr<SQLRSNatSearchCond> node(new SQLRSNatExistsSubquery(spec->query));
    // The spec is owned here and goes once the node has been built from its query.
    delete spec;
    return node;
}

// The operand is NULL exactly when one of its null generators is; without any it never is.
RefPtr<SQLRSNatSearchCond> SQLRSSCIsNull::createNatSearchCond(SQLColumnRef2NatValueExprMap *map, void *context) const {
    SQLGetNullGeneratorsVisitor visitor;
    operand->AcceptVisit(visitor);
    if (!visitor.First()) {
        // Stands for a constant false as the comparison 0 = 1, which is false on each row and
        // never unknown, just as IS NULL is for an operand that cannot be NULL.
        auto *never = new SQLRSNatComparison(SQL_COMP_EQ);
        never->left.Append(RefPtr<SQLRSNatValueExpr>(new SQLRSNatIntConst(0)));
        never->right.Append(RefPtr<SQLRSNatValueExpr>(new SQLRSNatIntConst(1)));
        return RefPtr<SQLRSNatSearchCond>(never);
    }
    // Some databases accept IS NULL on a plain column only, which decides below whether other
    // generators are refused.
    const Bool columnsOnly = SQLDatabase::Instance().SupportsColumnRefsOnlyInIsNull();
    auto *operands = new SQLRSNatSearchCondList;
    // The OR is held by a RefPtr before the loop starts, so an exception thrown inside it releases
    // the node. The list is filled afterwards through the pointer the node was given.
    RefPtr<SQLRSNatSearchCond> result(new SQLRSNatOr(operands));
    // First() above already stands on the first generator, so the loop starts without moving;
    // calling Next() first would skip it. Generators a and b give "a IS NULL OR b IS NULL", and a
    // single one gives an OR with one operand.
    for (Bool more = true; more; more = visitor.Next()) {
        const SQLRSSCValueExpr *generator = visitor.GetCurrent();
        if (columnsOnly && !generator->IsColumnRef())
            throw SQLExUnsupported("Only column references are supported in an IS NULL predicate");
        operands->Append(RefPtr<SQLRSNatSearchCond>(new SQLRSNatIsNull(generator->createNatValueExpr(map, context))));
    }
    return result;
}
