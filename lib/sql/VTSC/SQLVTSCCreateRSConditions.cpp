// Run-time forms of the search conditions.
#include <memory>
#include <vector>

#include "sql/Exception/SQLException.h"
#include "sql/RowSource/SC/SQLRSSCAndOr.h"
#include "sql/RowSource/SC/SQLRSSCBetween.h"
#include "sql/RowSource/SC/SQLRSSCComparison.h"
#include "sql/RowSource/SC/SQLRSSCInSet.h"
#include "sql/RowSource/SC/SQLRSSCIsNull.h"
#include "sql/RowSource/SC/SQLRSSCLike.h"
#include "sql/RowSource/SC/SQLRSSCNot.h"
#include "sql/RowSource/SC/SQLRSSCSubqueryPredicates.h"
#include "sql/RowSource/SQLRowSource.h"
#include "sql/VTNode/SQLVTNode.h"
#include "sql/VTSC/SQLVTSCLogical.h"
#include "sql/VTSC/SQLVTSCPredicates.h"
#include "sql/VTSC/SQLVTSCRowValueConstr.h"

namespace {

using Row = std::vector<SQLVTSCValueExpr *>;

// Translates search conditions into their run-time objects. Row operands are first flattened into
// vectors of borrowed pointers, so that the helpers can cut out ranges of positions; createList
// turns such a range into run-time expressions, and compare and between wrap the lists in a
// condition. Operands are held by ListHolder or unique_ptr until the condition over them exists.
// Logical operators recurse through CreateRS of their operands, while row comparisons and ranges
// may be split into several conditions joined by AND.
Row elementsOf(SQLVTSCRowValueConstr *row) {
    Row elements;
    for (Bool more = row->First(); more; more = row->Next()) elements.push_back(row->GetCurrent());
    return elements;
}

// Owns a run-time list until it is handed over.
struct ListHolder {
    pSQLRSSCValueExprList *list;
    explicit ListHolder(pSQLRSSCValueExprList *owned) : list(owned) {}
    // Two holders of one list would destroy it twice, so copying is ruled out.
    ListHolder(const ListHolder &) = delete;
    ListHolder &operator=(const ListHolder &) = delete;
    ~ListHolder() {
        if (list) DestroyValueExprList(list);
    }
    // Leaves the holder empty, so its destructor then does nothing.
    pSQLRSSCValueExprList *release() {
        pSQLRSSCValueExprList *out = list;
        list = nullptr;
        return out;
    }
};

// Takes the positions from up to but not including to: 1 and 3 give elements 1 and 2, and equal
// limits give an empty list. The caller must keep to within the size of row, as the index is not
// checked. The caller owns the result.
pSQLRSSCValueExprList *createList(const Row &row, size_t from, size_t to, SQLStatementExecContext *context) {
    ListHolder holder(new pSQLRSSCValueExprList);
    for (size_t i = from; i < to; ++i) {
        std::unique_ptr<SQLRSSCValueExpr> element(row[i]->CreateRS(context));
        holder.list->Append(element.get());
        element.release();
    }
    return holder.release();
}

// Compares the same positions of both rows, so each row must reach at least to. The holders are
// released after the comparison has been made.
std::unique_ptr<SQLRSSCSearchCond> compare(const Row &left, const Row &right, size_t from, size_t to,
                                           SQLCompOperator op, SQLStatementExecContext *context) {
    ListHolder l(createList(left, from, to, context));
    ListHolder r(createList(right, from, to, context));
    auto made = std::make_unique<SQLRSSCComparison>(l.list, op, r.list);
    l.release();
    r.release();
    return made;
}

std::unique_ptr<SQLRSSCSearchCond> between(const Row &v, const Row &lo, const Row &up, size_t from, size_t to,
                                           SQLStatementExecContext *context) {
    ListHolder tested(createList(v, from, to, context));
    ListHolder low(createList(lo, from, to, context));
    ListHolder high(createList(up, from, to, context));
    auto made = std::make_unique<SQLRSSCBetween>(tested.list, low.list, high.list);
    tested.release();
    low.release();
    high.release();
    return made;
}

// Joins b to a under a new AND; either may be null.
std::unique_ptr<SQLRSSCSearchCond> conjoin(std::unique_ptr<SQLRSSCSearchCond> a, std::unique_ptr<SQLRSSCSearchCond> b) {
    if (!a) return b;
    if (!b) return a;
    // a becomes the first operand and b the second. With both null the tests above have already
    // returned null.
    auto *both = new SQLRSSCAnd(a.get(), b.get());
    a.release();
    b.release();
    return std::unique_ptr<SQLRSSCSearchCond>(both);
}

// The lower bound is a constant that is also the upper one: the position is an equality.
bool sameBound(SQLVTSCValueExpr *lower, SQLVTSCValueExpr *upper) {
    // Constancy is asked of lower alone, because an upper bound that is the same object or the
    // same expression shares it.
    return lower->IsConstant() && (lower == upper || lower->IsSameValueExpr2(upper));
}

// A new Made over one run-time operand, which it takes.
template <class Made, class Operand>
SQLRSSCSearchCond *over(Operand *operand) {
    // Ownership is taken before the allocation, so the operand is freed if making the new node
    // throws.
    std::unique_ptr<Operand> owned(operand);
    auto *made = new Made(owned.get());
    owned.release();
    return made;
}

pSQLRSSCSearchCondList *createConditionList(pSQLVTSCSearchCondList *conditions, SQLStatementExecContext *context) {
    auto *list = new pSQLRSSCSearchCondList;
    try {
        for (Bool more = conditions->First(); more; more = conditions->Next()) {
            std::unique_ptr<SQLRSSCSearchCond> operand(conditions->GetCurrent()->CreateRS(context));
            list->Append(operand.get());
            operand.release();
        }
    } catch (...) {
        // The list holds just the operands appended so far; the one in progress is freed by its
        // unique_ptr. The members are deleted before the list because they are reached through it.
        for (Bool more = list->First(); more; more = list->Next()) delete list->GetCurrent();
        delete list;
        throw;
    }
    return list;
}

}  // namespace

// Fallback for condition classes that do not override CreateRS: the statement fails with an
// exception rather than getting a null condition.
SQLRSSCSearchCond *SQLVTSCSearchCond::CreateRS(SQLStatementExecContext *) {
    throw SQLException("QP999", 0, SQLString("This search condition cannot be executed yet"));
}

SQLRSSCSearchCond *SQLVTSCAnd::CreateRS(SQLStatementExecContext *context) {
    return new SQLRSSCAnd(createConditionList(&operands, context));
}

SQLRSSCSearchCond *SQLVTSCOr::CreateRS(SQLStatementExecContext *context) {
    return new SQLRSSCOr(createConditionList(&operands, context));
}

SQLRSSCSearchCond *SQLVTSCNot::CreateRS(SQLStatementExecContext *context) {
    return over<SQLRSSCNot>(operand->CreateRS(context));
}

SQLRSSCSearchCond *SQLVTSCComparison::CreateRS(SQLStatementExecContext *context) {
    Row l = elementsOf(left), r = elementsOf(right);
    // A plain operator compares the whole rows in one condition. The count comes from the left
    // row, so the right one must be at least as long.
    if (op <= SQL_OP_GE) return compare(l, r, 0, l.size(), static_cast<SQLCompOperator>(op), context).release();
    // The hash orderings compare position by position with the plain ordering.
    const auto plain = static_cast<SQLCompOperator>(op - SQL_OP_HASH_LT + SQL_OP_LT);
    // Starts out null, so the first conjoin simply returns the first comparison. For example, (a,
    // b) under the hash less-than against (1, 2) becomes a < 1 AND b < 2. The loop ends with the
    // shorter row, and empty rows give null.
    std::unique_ptr<SQLRSSCSearchCond> result;
    for (size_t i = 0; i < l.size() && i < r.size(); ++i)
        result = conjoin(std::move(result), compare(l, r, i, i + 1, plain, context));
    return result.release();
}

// Splits a row BETWEEN into an equality on the leading positions and a range on the rest. Take (a,
// b, c) with lower (1, 2) and upper (1, 5, 9): nL is 2, nU is 3 and k becomes 1, which gives a =
// 1. The remaining counts 1 and 2 differ, so b >= 2 and (b, c) <= (5, 9) are added as separate row
// comparisons.
SQLRSSCSearchCond *SQLVTSCBetween::CreateRS(SQLStatementExecContext *context) {
    Row v = elementsOf(value), lo = elementsOf(lower), up = elementsOf(upper);
    // A bound may be shorter than the value, and bound elements beyond the value's size are
    // ignored.
    size_t nL = std::min(v.size(), lo.size()), nU = std::min(v.size(), up.size());
    // Counts the leading positions only: it stops at the first pair that differs, even if later
    // pairs match.
    size_t k = 0;
    while (k < std::min(nL, nU) && sameBound(lo[k], up[k])) ++k;
    std::unique_ptr<SQLRSSCSearchCond> equal;
    if (k > 0) equal = compare(v, lo, 0, k, SQL_COMP_EQ, context);
    // From here on nL and nU count the positions after k. k never exceeds either of them, so the
    // unsigned subtraction cannot wrap.
    nL -= k;
    nU -= k;
    std::unique_ptr<SQLRSSCSearchCond> rest;
    if (nL > 0 && nL == nU) {
        rest = between(v, lo, up, k, k + nL, context);
    } else if (nL > 0 || nU > 0) {
        std::unique_ptr<SQLRSSCSearchCond> greater;
        if (nL > 0) greater = compare(v, lo, k, k + nL, SQL_COMP_GE, context);
        std::unique_ptr<SQLRSSCSearchCond> smaller;
        if (nU > 0) smaller = compare(v, up, k, k + nU, SQL_COMP_LE, context);
        rest = conjoin(std::move(greater), std::move(smaller));
    }
    // With bounds (1, 2) and (1, 2) everything is in equal and rest is null. If neither bound
    // covers a position, both are null and so is the result.
    return conjoin(std::move(equal), std::move(rest)).release();
}

// Tests every position by itself, unlike BETWEEN, which compares rows. (a, b, c) with lower (1, 2)
// and upper (1, 5, 9) becomes a = 1, b between 2 and 5, and c <= 9.
SQLRSSCSearchCond *SQLVTSCInRange::CreateRS(SQLStatementExecContext *context) {
    Row v = elementsOf(value), lo = elementsOf(lower), up = elementsOf(upper);
    std::vector<std::unique_ptr<SQLRSSCSearchCond>> parts;
    size_t i = 0;
    for (; i < v.size() && i < lo.size() && i < up.size(); ++i) {
        parts.push_back(sameBound(lo[i], up[i]) ? compare(v, lo, i, i + 1, SQL_COMP_EQ, context)
                                                : between(v, lo, up, i, i + 1, context));
    }
    // The condition on i lets this loop run only when the lower bound has run out; the next loop
    // is its mirror image. At most one of the two adds anything.
    for (size_t j = i; j < v.size() && j < up.size() && i >= lo.size(); ++j)
        parts.push_back(compare(v, up, j, j + 1, SQL_COMP_LE, context));
    for (size_t j = i; j < v.size() && j < lo.size() && i >= up.size(); ++j)
        parts.push_back(compare(v, lo, j, j + 1, SQL_COMP_GE, context));
    // No position had a bound, so there is no condition to build; callers must expect null.
    if (parts.empty()) return nullptr;
    if (parts.size() == 1) return parts.front().release();
    auto *list = new pSQLRSSCSearchCondList;
    for (auto &part : parts) list->Append(part.release());
    return new SQLRSSCAnd(list);
}

SQLRSSCSearchCond *SQLVTSCInSet::CreateRS(SQLStatementExecContext *context) {
    std::unique_ptr<SQLRSSCValueExpr> tested(value->CreateRS(context));
    ListHolder members(set->CreateRSValueExprList(context));
    auto *made = new SQLRSSCInSet(tested.get(), members.list);
    tested.release();
    members.release();
    return made;
}

SQLRSSCSearchCond *SQLVTSCLike::CreateRS(SQLStatementExecContext *context) {
    std::unique_ptr<SQLRSSCValueExpr> subject(value->CreateRS(context));
    std::unique_ptr<SQLRSSCValueExpr> text(pattern->CreateRS(context));
    // ESCAPE is optional, and a null pointer tells the run-time LIKE that there is none.
    std::unique_ptr<SQLRSSCValueExpr> escaping(escape ? escape->CreateRS(context) : nullptr);
    auto *made = new SQLRSSCLike(subject.get(), text.get(), escaping.get(), ansiPattern);
    subject.release();
    text.release();
    escaping.release();
    return made;
}

SQLRSSCSearchCond *SQLVTSCExists::CreateRS(SQLStatementExecContext *context) {
    // Here over() deduces a row source as its operand, since the query's CreateRS yields rows and
    // not a value.
    return over<SQLRSSCExists>(query->CreateRS(context));
}

SQLRSSCSearchCond *SQLVTSCInSubquery::CreateRS(SQLStatementExecContext *context) {
    std::unique_ptr<SQLRSSCValueExpr> tested(value->CreateRS(context));
    std::unique_ptr<SQLRowSource> rows(query->CreateRS(context));
    auto *made = new SQLRSSCInSubquery(tested.get(), rows.get());
    tested.release();
    rows.release();
    return made;
}

SQLRSSCSearchCond *SQLVTSCIsNull::CreateRS(SQLStatementExecContext *context) {
    return over<SQLRSSCIsNull>(value->CreateRS(context));
}

// Gives other nodes, such as SQLVTSCInSet, the whole row as a run-time list, which the caller then
// owns.
pSQLRSSCValueExprList *SQLVTSCRowValueConstr::CreateRSValueExprList(SQLStatementExecContext *context) {
    return createList(elementsOf(this), 0, NrElements(), context);
}
