// AND, OR and NOT: flattening, REFERS TO pruning and traces.
#include "sql/VTSC/SQLVTSCLogical.h"

#include <algorithm>

#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/Logger/SQLLogger.h"

// The list holds plain pointers, so the operands it still contains must be deleted one by one.
SQLVTSCLogical::~SQLVTSCLogical() {
    for (Bool more = operands.First(); more; more = operands.Next()) delete operands.GetCurrent();
}

void SQLVTSCLogical::collapse(SQLVTSCSearchCond *left, SQLVTSCSearchCond *right) {
    // The only allocations come first, so that a failure leaves the inputs as given; the
    // operands of an absorbed list are then moved over whole, which keeps a long list linear.
    SQLVTSCSearchCond *const inputs[] = {left, right};
    pSQLVTSCSearchCondList single[2];
    // An input of another kind gets a list of its own, ready to be spliced in below without
    // allocating. For (a AND b) AND c just c gets one, and the final order is a, b, c.
    for (int i = 0; i < 2; ++i)
        if (!sameKind(inputs[i])) single[i].Append(inputs[i]);
    for (int i = 0; i < 2; ++i) {
        SQLVTSCSearchCond *operand = inputs[i];
        if (!sameKind(operand)) {
            // The depth is one more than that of the deepest operand: operands of depth 1 and 3
            // give 4.
            SetDepth(std::max(GetDepth(), operand->GetDepth() + 1));
            operands.Splice(single[i]);
            continue;
        }
        // An absorbed list's operands sit one below it, as they now sit below this one.
        SetDepth(std::max(GetDepth(), operand->GetDepth()));
        // The operands must leave the absorbed list before it is deleted, because its destructor
        // deletes whatever it still holds.
        operands.Splice(static_cast<SQLVTSCLogical *>(operand)->operands);
        delete operand;
    }
}

SQLVTSCSearchCond *SQLVTSCLogical::pruneOperands(pSQLVTSCRefersArray *refers, Bool *grew) {
    *grew = false;
    for (Bool more = operands.First(); more; more = operands.Next()) {
        // Growth of refers is how a REFERS TO predicate is noticed, at whatever level below the
        // operand it stood.
        const int before = refers->NrElements();
        SQLVTSCSearchCond *result = operands.GetCurrent()->PruneRefers(refers);
        if (refers->NrElements() != before) *grew = true;
        // A null result means that nothing is left of the operand, so its entry goes; otherwise
        // the entry takes the result, which may be a different node.
        if (result)
            operands.SetCurrent(result);
        else
            operands.DeleteCurrent();
    }
    return settle();
}

// May delete this object, so callers have to return or store the result and must not touch the
// object afterwards.
SQLVTSCSearchCond *SQLVTSCLogical::settle() {
    if (operands.NrElements() == 0) {
        delete this;
        return nullptr;
    }
    if (operands.NrElements() == 1) {
        operands.First();
        SQLVTSCSearchCond *only = operands.GetCurrent();
        // Taken out of the list first, or the destructor would delete the operand about to be
        // returned.
        operands.DeleteCurrent();
        delete this;
        return only;
    }
    return this;
}

void SQLVTSCLogical::Log() const {
    SQLLogger &log = *SQLLogger::Instance();
    // Stepping through the list moves a position kept in the list itself, which a const method
    // could not do without the cast.
    auto &list = const_cast<pSQLVTSCSearchCondList &>(operands);
    // The name already contains the opening parenthesis, as in "And(", which the last line of the
    // trace closes.
    log << name() << endl << incind;
    Bool first = true;
    for (Bool more = list.First(); more; more = list.Next()) {
        if (!first) log << ", ";
        first = false;
        list.GetCurrent()->Log();
    }
    log << endl << decind << ")" << endl;
}

SQLVTSCAnd::SQLVTSCAnd(SQLVTSCSearchCond *left, SQLVTSCSearchCond *right) {
    // Read before collapse, which may delete left.
    SetLineNumber(left->GetLineNumber());
    collapse(left, right);
}

// An OR below an AND does not match and stays a single operand, so the grouping of mixed
// conditions is kept.
Bool SQLVTSCAnd::sameKind(const SQLVTSCSearchCond *operand) const {
    return dynamic_cast<const SQLVTSCAnd *>(operand) != nullptr;
}

SQLVTSCSearchCond *SQLVTSCAnd::PruneRefers(pSQLVTSCRefersArray *refers) {
    Bool grew;
    return pruneOperands(refers, &grew);
}

SQLVTSCOr::SQLVTSCOr(SQLVTSCSearchCond *left, SQLVTSCSearchCond *right) {
    SetLineNumber(left->GetLineNumber());
    collapse(left, right);
}

Bool SQLVTSCOr::sameKind(const SQLVTSCSearchCond *operand) const {
    return dynamic_cast<const SQLVTSCOr *>(operand) != nullptr;
}

SQLVTSCSearchCond *SQLVTSCOr::PruneRefers(pSQLVTSCRefersArray *refers) {
    const int line = GetLineNumber();
    for (Bool more = operands.First(); more; more = operands.Next()) {
        const int before = refers->NrElements();
        SQLVTSCSearchCond *result = operands.GetCurrent()->PruneRefers(refers);
        // The entry is updated before the throw below. With (REFERS TO AND x) as operand, the
        // inner AND deletes itself and returns x; throwing first would leave the list pointing at
        // the deleted AND, to be deleted again by the destructor.
        if (result)
            operands.SetCurrent(result);
        else
            operands.DeleteCurrent();
        if (refers->NrElements() != before)
            throw SQLExSyntaxError("42I15", "REFERS TO predicate in OR condition", line);
    }
    return this;
}

SQLVTSCNot::SQLVTSCNot(SQLVTSCSearchCond *op) : operand(op) {
    SetLineNumber(op->GetLineNumber());
    SetDepth(op->GetDepth() + 1);
}

SQLVTSCSearchCond *SQLVTSCNot::PruneRefers(pSQLVTSCRefersArray *refers) {
    const int before = refers->NrElements();
    // Stored before the check for the same reason as in OR: the old operand may have been deleted.
    // If it was pruned away altogether, refers has grown and the throw follows, so the null is not
    // used further.
    operand = operand->PruneRefers(refers);
    if (refers->NrElements() != before)
        throw SQLExSyntaxError("42I16", "REFERS TO predicate in NOT condition", GetLineNumber());
    return this;
}

void SQLVTSCNot::Log() const {
    SQLLogger &log = *SQLLogger::Instance();
    log << "Not(" << endl << incind;
    if (operand) operand->Log();
    log << endl << decind << ")" << endl;
}
