// Company-number restrictions of comparisons and IN lists: which companies a condition on a
// company-number column lets its tables read.
#include "sql/VTSC/SQLVTSCCompnrPredicates.h"

#include <string>

#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/Parameter/SQLParameter.h"
#include "sql/VTNode/SQLVTTable.h"
#include "sql/VTNode/SQLVTreeData.h"
#include "sql/VTSC/SQLVTSCColumnRef.h"
#include "sql/VTSC/SQLVTSCConstants.h"
#include "sql/VTSC/SQLVTSCParameterRef.h"
#include "sql/VTSC/SQLVTSCRowValueConstr.h"

namespace {

// Turns conditions on company-number columns into sets of companies and records them per column
// number in a restriction map. The two Restrict functions check operator, mode and scope level,
// build the set from constants, parameters or other columns, and add it to the map last, so an
// exception leaves the map without that entry. The DropCompnrRestrictions methods then remove
// conditions that such a set fully expresses; they have to run after the recording, since they
// delete the condition it is read from.
SQLExSyntaxError InvalidExpression(int line) {
    return SQLExSyntaxError("42I89", "Invalid company number expression", line);
}

SQLExSyntaxError OuterReference(int line) {
    return SQLExSyntaxError("42I89", "Compnr restriction on outer column reference", line);
}

const SQLVTSCColumnRef *ColumnRefOf(const SQLVTSCValueExpr *value) {
    return value->IsColumnRef() ? static_cast<const SQLVTSCColumnRef *>(value) : nullptr;
}

Bool IsCompnrColumn(const SQLVTSCValueExpr *value) {
    const SQLVTSCColumnRef *ref = ColumnRefOf(value);
    return ref && ref->IsCompnrColumnRef();
}

// The company an integer constant names; 42I79 outside 0 .. 999.
int CompanyOf(SQLVTSCIntegerConst *constant) {
    const int value = constant->GetValue();
    // A negative number becomes a huge unsigned one, so this one test rejects both ends of the
    // range: -1 turns into 4294967295.
    if (static_cast<unsigned>(value) > SQLVTCompnrSet::kMaxCompnr)
        throw SQLExSyntaxError("42I79", SQLString("Invalid company number ") + SQLString(std::to_string(value).c_str()),
                               constant->GetLineNumber());
    return value;
}

// The companies the tables generating a company-number column read: left-deep union.
RefPtr<SQLVTCompnrSetExpr> CompaniesOfTables(SQLVTSCCompnrColumnRef *column) {
    RefPtr<SQLVTCompnrSetExpr> all;
    // Walking the list moves its cursor, which a const list does not allow; the tables themselves
    // are left in place.
    List<SQLVTTable *> &tables = const_cast<List<SQLVTTable *> &>(column->GetGenerators());
    for (Bool more = tables.First(); more; more = tables.Next()) {
        RefPtr<SQLVTCompnrSetExpr> next = tables.GetCurrent()->GetCompnrSetExpr();
        // Tables A, B and C give Union(Union(A, B), C), a single table gives its own set without a
        // union, and an empty list gives a null result.
        all = RefPtrIsNull(all) ? next : RefPtr<SQLVTCompnrSetExpr>(new SQLVTCompnrSetUnion(all, next));
    }
    return all;
}

// The companies "column = other" allows a company-number column of this query.
RefPtr<SQLVTCompnrSetExpr> CompaniesAllowedBy(SQLVTreeData *treeData, SQLVTSCValueExpr *other, int line) {
    if (other->IsIntegerConst()) {
        auto *set = new SQLVTCompnrSet;
        // The smart pointer holds the set before CompanyOf can throw; the raw pointer stays
        // because Add is called on the concrete class.
        RefPtr<SQLVTCompnrSetExpr> company(set);
        set->Add(CompanyOf(other->AsIntegerConst()));
        return company;
    }
    if (other->IsParameterRef()) {
        SQLParameter *parameter = other->AsParameterRef()->GetParameter();
        parameter->SetType(JSQL_INTEGER, 0, 1);
        treeData->AddCompnrParameter(parameter);
        return RefPtr<SQLVTCompnrSetExpr>(new SQLVTCompnrSetParameter(parameter));
    }
    // This test must come before the one for plain columns, because a company-number column is a
    // column reference too.
    if (IsCompnrColumn(other)) return CompaniesOfTables(static_cast<SQLVTSCColumnRef *>(other)->AsCompnrColumnRef());
    // A plain column: its value row by row, which only a company-number join can use.
    if (other->IsColumnRef())
        return RefPtr<SQLVTCompnrSetExpr>(new SQLVTCompnrSetColumnRef(static_cast<SQLVTSCColumnRef *>(other), nullptr));
    throw InvalidExpression(line);
}

}  // namespace

Bool SQLVTSCIsCompnrColumnOfThisQuery(const SQLVTSCValueExpr *value) {
    // The first test guarantees a column reference, so ColumnRefOf cannot return null here.
    return IsCompnrColumn(value) && ColumnRefOf(value)->GetLevel() == 0;
}

void RestrictCompnrSetOfCompnrColumnRef(SQLVTreeData *treeData, SQLVTSCValueExpr *column, SQLVTSCCompOperator op,
                                        SQLVTSCValueExpr *other, SQLVTCompnrRestrictionMap *map) {
    if (!IsCompnrColumn(column)) return;
    auto *ref = static_cast<SQLVTSCColumnRef *>(column);
    const int line = ref->GetLineNumber();
    // The operator is checked before the scope level, so an outer column with another operator
    // also reports an invalid expression.
    if (op != SQL_OP_EQ) throw InvalidExpression(line);
    if (ref->GetLevel() != 0) {
        const SQLVTSCColumnRef *otherRef = ColumnRefOf(other);
        if (otherRef && otherRef->GetLevel() == 0) return;  // the other side restricts this query's column
        throw OuterReference(line);
    }
    SQLVTAddCompnrRestriction(map, ref->GetColumn(), CompaniesAllowedBy(treeData, other, line), true);
}

void RestrictCompnrSetByInList(SQLVTSCValueExpr *value, SQLVTSCRowValueConstr *elements, Bool ansi, int line,
                               SQLVTCompnrRestrictionMap *map) {
    if (!IsCompnrColumn(value)) return;
    auto *ref = static_cast<SQLVTSCColumnRef *>(value);
    if (!ansi)
        throw SQLExSyntaxError("42I82", "_compnr IN predicate is only allowed in parse mode 'ansi'",
                               ref->GetLineNumber());
    if (ref->GetLevel() != 0) throw OuterReference(ref->GetLineNumber());
    auto *set = new SQLVTCompnrSet;
    RefPtr<SQLVTCompnrSetExpr> listed(set);
    // The list is read completely before anything is recorded. A wrong kind of element reports the
    // predicate's line, a number out of range the constant's own; an empty list records an empty
    // set.
    for (Bool more = elements->First(); more; more = elements->Next()) {
        SQLVTSCValueExpr *element = elements->GetCurrent();
        if (!element->IsIntegerConst()) throw InvalidExpression(line);
        set->Add(CompanyOf(element->AsIntegerConst()));
    }
    SQLVTAddCompnrRestriction(map, ref->GetColumn(), listed, true);
}

SQLVTSCSearchCond *SQLVTSCComparison::DropCompnrRestrictions() {
    // Only single values joined by equality can be replaced by a set, so longer rows are kept.
    if (op != SQL_OP_EQ || left->NrElements() != 1 || right->NrElements() != 1) return this;
    left->First();
    right->First();
    SQLVTSCValueExpr *a = left->GetCurrent();
    SQLVTSCValueExpr *b = right->GetCurrent();
    // A comparison with another column stays, because its value can differ from row to row;
    // "_compnr = 100" goes, and so does "100 = _compnr".
    auto fixed = [](const SQLVTSCValueExpr *e) { return e->IsIntegerConst() || e->IsParameterRef(); };
    if (!(SQLVTSCIsCompnrColumnOfThisQuery(a) && fixed(b)) && !(SQLVTSCIsCompnrColumnOfThisQuery(b) && fixed(a)))
        return this;
    // The object is gone after this, so the caller must put the returned null in place of its
    // pointer.
    delete this;
    return nullptr;
}

SQLVTSCSearchCond *SQLVTSCInSet::DropCompnrRestrictions() {
    // The elements need no check, as RestrictCompnrSetByInList accepts nothing but integer
    // constants.
    if (!SQLVTSCIsCompnrColumnOfThisQuery(value)) return this;
    delete this;
    return nullptr;
}
