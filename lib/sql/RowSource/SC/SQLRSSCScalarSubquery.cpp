// The scalar subquery: one run per evaluation, or per execution when uncorrelated.
#include "sql/RowSource/SC/SQLRSSCScalarSubquery.h"

#include "sql/Exception/SQLExDataException.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/RowSource/SC/SQLRSSCSubqueryRun.h"
#include "sql/Visitors/SQLVisitor.h"

// Runs an owned subquery and gives the first column of its single row as a value. The state field
// is 0 before a run, 1 when the result is valid and 2 after a second row was found. Prepare resets
// it and notes whether the subquery is constant; if so, later evaluations reuse the value or
// repeat the error without running it again.
SQLRSSCScalarSubquery::~SQLRSSCScalarSubquery() { delete subquery; }

void SQLRSSCScalarSubquery::Cost(double &subqueryCost, double &operationCost) const {
    // A variable subquery may have to run at each evaluation, hence the higher figure.
    subqueryCost = SubqueryIsVariable(subquery) ? 100 : 1;
    operationCost = 0;
}

void SQLRSSCScalarSubquery::AcceptVisit(SQLVisitor &visitor) {
    if (!visitor.VisitScopeLevel_0_Only()) VisitSubquery(visitor, subquery);
    visitor.VisitSQLRSSCScalarSubquery(this);
}

void SQLRSSCScalarSubquery::GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) {
    // The subquery is a scope of its own, so the caller's level lies one further out when seen
    // from inside.
    subquery->GetColumnRefs(level + 1, type, list);
}

SQLColumnDescriptor SQLRSSCScalarSubquery::GetColumnDescriptor() const {
    SQLColumnDescriptor d = *subquery->GetColumnDescriptor(0);
    // An empty subquery gives NULL, so the value is nullable even when the column is not.
    d.nullable = TV_TRUE;
    return d;
}

SQLTruthValue SQLRSSCScalarSubquery::NullValueOnNullifiedCols(int level, IntervalList *columns) {
    // If every row is rejected the subquery is empty and its value is surely NULL; otherwise
    // nothing is known.
    return subquery->RejectsAllOnNullifiedCols(level + 1, columns) ? TV_TRUE : TV_UNKNOWN;
}

void SQLRSSCScalarSubquery::Optimize() { subquery = subquery->OptimizeRS(); }

const SQLValueStore *SQLRSSCScalarSubquery::Prepare(SQLRSPrepareContext *context) {
    subquery->Prepare(context);
    constant = !SubqueryIsVariable(subquery);
    state = 0;
    return &result;
}

void SQLRSSCScalarSubquery::Evaluate() {
    if (constant && state == 2) throw SQLExCardinalityViolation();
    if (constant && state == 1) return;
    state = RunSubquery(subquery, [&] {
        if (!subquery->Fetch()) {
            const int depth = subquery->GetColumnDescriptor(0)->depth;
            if (depth <= 1) {
                result.SetNull();
            } else {
                result.SetDimension(depth);
                // With depth 3, an empty subquery gives an array of three NULL elements, so the
                // value keeps the column's shape.
                for (int i = 0; i < depth; ++i) result.Element(i).SetNull();
            }
            return 1;
        }
        // The value is copied out first, because the next Fetch may change the subquery's store.
        result.Copy(subquery->GetValueStoreAddr(0));
        if (subquery->Fetch()) {
            // The throw skips the assignment of the return value to state, so the failure must be
            // recorded here.
            state = 2;
            throw SQLExCardinalityViolation();
        }
        return 1;
    });
}

SQLRSSCValueExpr *SQLRSSCScalarSubquery::CRefs2ParameterRefs(int level, intList *columns,
                                                             pSQLParameterList *parameters) {
    subquery->CRefs2ParameterRefs(level + 1, columns, parameters);
    return this;
}

void SQLRSSCScalarSubquery::Log() const {
    SQLLogger &log = *SQLLogger::Instance();
    log << "ScalarSubquery(" << incind << endl;
    subquery->Log();
    log << decind << endl << ")";
}

SQLRSSCValueExpr *SQLRSSCScalarSubquery::Clone(const List<SQLParameter *> *parameters) const {
    // The clone has its own subquery and must be prepared before it is evaluated.
    return new SQLRSSCScalarSubquery(subquery->Clone(parameters));
}

void SQLRSSCScalarSubquery::SimplifyTree() { subquery = subquery->SimplifyTree(nullptr); }
