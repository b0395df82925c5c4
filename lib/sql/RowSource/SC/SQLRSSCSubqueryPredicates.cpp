// EXISTS and IN with a subquery: running, keeping answers per execution, visits and trace.
#include "sql/RowSource/SC/SQLRSSCSubqueryPredicates.h"

#include "sql/Logger/SQLLogger.h"
#include "sql/RowSource/SC/SQLRSSCSubqueryRun.h"
#include "sql/RowSource/SQLRSSimplifyInfo.h"
#include "sql/Type/SQLTruthValueLogic.h"
#include "sql/Visitors/SQLVisitor.h"

// Runs the subqueries of EXISTS and IN and turns their rows into a truth value. Prepare has to
// come before Evaluate: it finds out whether the subquery depends on the current or an outer row,
// and for IN it fetches the stores that are compared. A dependent subquery runs at each Evaluate,
// while an independent one runs once and its outcome is reused until Reset or the next Prepare.
// Methods that take a level pass level + 1 to the subquery, because the same row lies one step
// further out when seen from inside it.
SQLRSSCExists::~SQLRSSCExists() { delete subquery; }

SQLRSSCSearchCond *SQLRSSCExists::Clone(const List<SQLParameter *> *parameters) const {
    return new SQLRSSCExists(subquery->Clone(parameters));
}

void SQLRSSCExists::Prepare(SQLRSPrepareContext *context) {
    subquery->Prepare(context);
    constant = !SubqueryIsVariable(subquery);
    evaluated = false;
}

SQLTruthValue SQLRSSCExists::Evaluate() {
    if (constant && evaluated) return answer;
    // One Fetch settles the answer, and no column is read, so a row of NULLs counts as a row too.
    answer = RunSubquery(subquery, [&] { return subquery->Fetch() ? TV_TRUE : TV_FALSE; });
    // Set only after the run has returned, so a run that throws is repeated at the next call. For
    // a dependent subquery it stays false.
    evaluated = constant;
    return answer;
}

void SQLRSSCExists::Cost(double &subqueryCost, double &operationCost) const {
    // A dependent subquery runs again for each row, hence the far higher cost, which places it
    // behind cheaper conditions in a list sorted by cost.
    subqueryCost = SubqueryIsVariable(subquery) ? 100 : 1;
    operationCost = 1;
}

void SQLRSSCExists::AcceptVisit(SQLVisitor &visitor) {
    VisitSubquery(visitor, subquery);
    visitor.VisitSQLRSSCExists(this);
}

void SQLRSSCExists::GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) {
    subquery->GetColumnRefs(level + 1, type, list);
}

SQLTruthValueSet SQLRSSCExists::PossibleValuesOnNullifiedCols(int level, IntervalList *columns) {
    SQLTruthValueSet result;
    // If NULLs in these columns make the subquery reject all its rows, EXISTS can only be false.
    // Otherwise both answers are possible, but never UNKNOWN.
    if (subquery->RejectsAllOnNullifiedCols(level + 1, columns))
        result.Insert(TV_FALSE);
    else
        result.Insert(TV_TRUE, TV_FALSE);
    return result;
}

SQLRSSCSearchCond *SQLRSSCExists::Optimize() {
    // The optimizer may return another tree, so the result has to be stored. This must happen
    // before Prepare, which works on the tree held at that time.
    subquery = subquery->OptimizeRS();
    return this;
}

void SQLRSSCExists::CRefs2ParameterRefs(int level, intList *columns, pSQLParameterList *parameters) {
    subquery->CRefs2ParameterRefs(level + 1, columns, parameters);
}

void SQLRSSCExists::Log() const {
    SQLLogger &log = *SQLLogger::Instance();
    log << "Exists(" << endl << incind;
    subquery->Log();
    log << endl << decind << ")" << endl;
}

// EXISTS reads no column: the sub-query keeps its first one only, and what it adds for
// the columns it drops (a star's company number) goes with them.
void SQLRSSCExists::SimplifyTree() {
    SQLRSSimplifyInfo first;
    first.columnUsageInfo->Add(0, SQLRSSimplifyInfo::ColumnUsage{SQLRSSimplifyInfo::AllLangs(), false});
    subquery = subquery->SimplifyTree(&first);
}

SQLRSSCInSubquery::~SQLRSSCInSubquery() {
    delete tested;
    delete subquery;
}

SQLRSSCSearchCond *SQLRSSCInSubquery::Clone(const List<SQLParameter *> *parameters) const {
    return new SQLRSSCInSubquery(tested->Clone(parameters), subquery->Clone(parameters));
}

void SQLRSSCInSubquery::Prepare(SQLRSPrepareContext *context) {
    testedStore = tested->Prepare(context);
    subquery->Prepare(context);
    // Taken after the subquery is prepared; each Fetch then leaves the current value of column 0
    // behind this pointer.
    columnStore = subquery->GetValueStoreAddr(0);
    uncorrelated = !SubqueryIsVariable(subquery);
    // Dropped rather than emptied, so that the next read builds the container from the column
    // descriptor valid after this Prepare.
    kept.reset();
    keptValid = false;
}

SQLTruthValue SQLRSSCInSubquery::walkSubquery() {
    return RunSubquery(subquery, [&] {
        // This has to precede the NULL test: IN over an empty subquery is FALSE even for a NULL
        // tested value. Once there is a row, a NULL tested value gives UNKNOWN and no further row
        // matters.
        if (!subquery->Fetch()) return TV_FALSE;
        if (testedStore->IsNull()) return TV_UNKNOWN;
        SQLTruthValue answer = TV_FALSE;
        // A NULL in the column turns FALSE into UNKNOWN, but a later match still wins. 5 IN (3,
        // NULL, 5) goes FALSE, UNKNOWN, TRUE and stops there; 5 IN (3, NULL) ends as UNKNOWN.
        do answer = TVOr(answer, SQLValueStore::Compare(testedStore, columnStore, SQL_COMP_EQ));
        while (answer != TV_TRUE && subquery->Fetch());
        return answer;
    });
}

void SQLRSSCInSubquery::keepValues() {
    if (!kept) kept = std::make_unique<SQLRSSCInValues>(subquery->GetColumnDescriptor(0));
    // After a Reset, or after a read that failed halfway, the container may still hold old values.
    kept->Empty();
    RunSubquery(subquery, [&] {
        while (subquery->Fetch()) kept->Add(columnStore);
        return 0;
    });
    // Set last, so a read that throws leaves the values invalid and the next Evaluate reads the
    // subquery from the start.
    keptValid = true;
}

SQLTruthValue SQLRSSCInSubquery::Evaluate() {
    // Needed on both paths, since testedStore shows the current row's value only after this call.
    tested->Evaluate();
    if (!uncorrelated) return walkSubquery();
    if (!keptValid) keepValues();
    return kept->Find(testedStore);
}

void SQLRSSCInSubquery::Reset() {
    tested->Reset();
    // Clearing the flag is enough: the container stays allocated and is emptied before the next
    // read.
    keptValid = false;
}

void SQLRSSCInSubquery::Cost(double &subqueryCost, double &operationCost) const {
    tested->Cost(subqueryCost, operationCost);
    // Added to the tested value's own cost: a tested value of (0, 1) with a dependent subquery
    // gives (100, 1001).
    subqueryCost += SubqueryIsVariable(subquery) ? 100 : 1;
    operationCost += 1000;
}

void SQLRSSCInSubquery::AcceptVisit(SQLVisitor &visitor) {
    tested->AcceptVisit(visitor);
    VisitSubquery(visitor, subquery);
    visitor.VisitSQLRSSCInSubquery(this);
}

void SQLRSSCInSubquery::GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) {
    tested->GetColumnRefs(level, type, list);
    subquery->GetColumnRefs(level + 1, type, list);
}

SQLTruthValueSet SQLRSSCInSubquery::PossibleValuesOnNullifiedCols(int level, IntervalList *columns) {
    SQLTruthValueSet result;
    // Checked before the tested value, because without subquery rows IN is FALSE even when that
    // value is NULL.
    if (subquery->RejectsAllOnNullifiedCols(level + 1, columns))
        result.Insert(TV_FALSE);
    else if (tested->NullValueOnNullifiedCols(level, columns) == TV_TRUE)
        result.Insert(TV_UNKNOWN);
    else
        result = SQLTruthValueSet::All();
    return result;
}

SQLRSSCSearchCond *SQLRSSCInSubquery::Optimize() {
    // The tested expression is optimized in place, whereas the subquery may be replaced and has to
    // be stored again.
    tested->Optimize();
    subquery = subquery->OptimizeRS();
    return this;
}

void SQLRSSCInSubquery::CRefs2ParameterRefs(int level, intList *columns, pSQLParameterList *parameters) {
    // Here it is the tested expression that may be replaced, and the subquery that is changed in
    // place.
    tested = tested->CRefs2ParameterRefs(level, columns, parameters);
    subquery->CRefs2ParameterRefs(level + 1, columns, parameters);
}

void SQLRSSCInSubquery::Log() const {
    SQLLogger &log = *SQLLogger::Instance();
    log << "InSubquery(" << endl << incind;
    tested->Log();
    log << endl;
    subquery->Log();
    log << endl << decind << ")" << endl;
}

// Unlike EXISTS, this passes no column usage. Column 0 has to survive, as its values are what IN
// compares. Call it before Prepare, or columnStore would still point into the tree that was
// replaced.
void SQLRSSCInSubquery::SimplifyTree() { subquery = subquery->SimplifyTree(nullptr); }
