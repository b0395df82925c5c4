// CASE and COALESCE: result attributes, weighted cost, nullified columns and evaluation.
#include "sql/RowSource/SC/SQLRSSCCase.h"

#include <string>

#include "sql/Common/SQLEnumNames.h"
#include "sql/Exception/SQLException.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/Type/SQLTruthValueLogic.h"
#include "sql/Type/SQLTypeSet.h"
#include "sql/Visitors/SQLVisitor.h"

namespace {
// The value store stops the engine on a pair it cannot cast; a driver's value may be one.
void requireCastable(const SQLValueStore *v, SQLType target) {
    // An array is castable only if each of its elements is, so the check descends into them with
    // the same target.
    if (v->type == JSQL_ARRAY) {
        for (int i = 0; i < v->ElementCount(); ++i) requireCastable(&v->Element(i), target);
        return;
    }
    // Besides equal types, only the widenings INTEGER to REAL and STRING to ML_STRING pass; REAL
    // to INTEGER, for example, raises QP999.
    if (v->type == target || (v->type == JSQL_INTEGER && target == JSQL_REAL) ||
        (v->type == JSQL_STRING && target == JSQL_ML_STRING))
        return;
    throw SQLException("QP999", 215,
                       SQLString((std::string("SQLValueStore::CopyAndCast: Cannot cast type ") +
                                  SQLGetValueTypeName(v->type) + " to type " + SQLGetValueTypeName(target))
                                     .c_str()));
}

// Adds the weighted cost of e to the two totals. A null e stands for a NULL result and is charged
// no subquery cost but still one operation.
void addTimes(const SQLRSSCValueExpr *e, double factor, double &first, double &second) {
    double s = 0, o = 1;
    if (e) e->Cost(s, o);
    first += s * factor;
    second += o * factor;
}
}  // namespace

// Absent parts stay absent in the copy. The store pointers start out null and are set only when
// the copy's owner is prepared.
SQLRSSCCase::WhenClause *SQLRSSCCase::WhenClause::Clone(const List<SQLParameter *> *parameters) const {
    return new WhenClause(whenValue ? whenValue->Clone(parameters) : nullptr,
                          whenCondition ? whenCondition->Clone(parameters) : nullptr,
                          then ? then->Clone(parameters) : nullptr);
}

SQLRSSCCase::SQLRSSCCase(SQLRSSCValueExpr *operand, WhenClauseList *clauses, SQLRSSCValueExpr *elseExpr)
    : operand(operand), clauses(clauses), elseExpr(elseExpr) {}

SQLRSSCCase::~SQLRSSCCase() {
    delete operand;
    for (Bool more = clauses->First(); more; more = clauses->Next()) delete clauses->GetCurrent();
    delete clauses;
    delete elseExpr;
}

SQLRSSCValueExpr *SQLRSSCCase::Clone(const List<SQLParameter *> *) const {
    throw SQLException("QP000", 215, SQLString("Unexpected message SQLRSCase::Clone"));
}

// Keeps the clause order, on which first-match evaluation depends. The walk moves the list's own
// cursor, as the other First/Next loops here do, so it must not be nested in another walk over the
// same list.
SQLRSSCCase::WhenClauseList *SQLRSSCCase::cloneClauses(const List<SQLParameter *> *parameters) const {
    auto *copy = new WhenClauseList;
    for (Bool more = clauses->First(); more; more = clauses->Next())
        copy->Append(clauses->GetCurrent()->Clone(parameters));
    return copy;
}

void SQLRSSCCase::SetColDescAttributes() const {
    // A defined type marks the attributes as computed, so later calls return at once.
    if (attributes.type != JSQL_UNDEFINED) return;
    Attributes a;
    SQLTypeSet types;
    bool first = true;
    auto candidate = [&](const SQLRSSCValueExpr *e) {
        const SQLColumnDescriptor d = e->GetColumnDescriptor();
        if (first) {
            types.Insert(d.type);
            a.length = d.length;
            a.depth = d.depth;
            a.variance = d.variance;
            a.nullable = d.nullable;
            first = false;
        } else {
            // The first branch seeds the type set and each later one narrows it to what is
            // comparable with its own type.
            types.IntersectComparable(d.type);
            // Must come before the length is raised, because it compares against the longest
            // length so far. Fixed strings of 2 and 3 characters give length 3 and variable; with
            // the length raised first they would look equally long and stay fixed.
            a.variance =
                d.length == a.length ? (d.variance > a.variance ? d.variance : a.variance) : SQL_VARIANCE_VARIABLE;
            if (d.length > a.length) a.length = d.length;
            a.nullable = TVOr(a.nullable, d.nullable);
        }
        a.mb = a.mb || d.mb;
    };
    for (Bool more = clauses->First(); more; more = clauses->Next()) {
        if (const SQLRSSCValueExpr *then = clauses->GetCurrent()->then)
            candidate(then);
        else
            a.nullable = TV_TRUE;
    }
    // Without ELSE an unmatched CASE yields NULL, so the result is nullable whatever the THEN
    // branches say. This also holds for COALESCE, which passes no ELSE.
    if (elseExpr)
        candidate(elseExpr);
    else
        a.nullable = TV_TRUE;
    SQLType type = JSQL_UNDEFINED;
    // Attributes are stored only when one type comes out; otherwise the type stays undefined and
    // the next call computes again.
    if (types.GetTheType(type)) {
        a.type = type;
        attributes = a;
    }
}

SQLColumnDescriptor SQLRSSCCase::GetColumnDescriptor() const {
    SetColDescAttributes();
    return SQLColumnDescriptor("", attributes.type, attributes.length, attributes.mb, attributes.variance,
                               attributes.nullable, attributes.depth);
}

void SQLRSSCCase::Cost(double &subqueryCost, double &operationCost) const {
    subqueryCost = 0;
    // The CASE itself counts as one operation.
    operationCost = 1;
    if (operand) addTimes(operand, 1, subqueryCost, operationCost);
    // ELSE counts as one more outcome beside the clauses. The weight e of a WHEN test starts at 1
    // and drops by w per clause, as later tests are reached less often: with two clauses w is 1/3
    // and the tests weigh 1 and 2/3.
    const double w = 1.0 / (clauses->NrElements() + 1);
    double e = 1;
    for (Bool more = clauses->First(); more; more = clauses->Next()) {
        const WhenClause *c = clauses->GetCurrent();
        double s = 0, o = 0;
        if (c->whenValue) c->whenValue->Cost(s, o);
        if (c->whenCondition) c->whenCondition->Cost(s, o);
        subqueryCost += s * e;
        operationCost += o * e;
        addTimes(c->then, e * w, subqueryCost, operationCost);
        e -= w;
    }
    addTimes(elseExpr, e * w, subqueryCost, operationCost);
}

void SQLRSSCCase::AcceptVisit(SQLVisitor &visitor) {
    // The visitor chooses whether the members are walked; the CASE node itself is visited in
    // either case, and after its members.
    if (visitor.VisitCaseMembers()) {
        if (operand) operand->AcceptVisit(visitor);
        for (Bool more = clauses->First(); more; more = clauses->Next()) {
            WhenClause *c = clauses->GetCurrent();
            if (c->whenValue) c->whenValue->AcceptVisit(visitor);
            if (c->whenCondition) c->whenCondition->AcceptVisit(visitor);
            if (c->then) c->then->AcceptVisit(visitor);
        }
        if (elseExpr) elseExpr->AcceptVisit(visitor);
    }
    visitor.VisitSQLRSSCCase(this);
}

void SQLRSSCCase::GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) {
    if (operand) operand->GetColumnRefs(level, type, list);
    for (Bool more = clauses->First(); more; more = clauses->Next()) {
        WhenClause *c = clauses->GetCurrent();
        if (c->whenValue) c->whenValue->GetColumnRefs(level, type, list);
        if (c->whenCondition) c->whenCondition->GetColumnRefs(level, type, list);
        if (c->then) c->then->GetColumnRefs(level, type, list);
    }
    if (elseExpr) elseExpr->GetColumnRefs(level, type, list);
}

void SQLRSSCCase::Optimize() {
    if (operand) operand->Optimize();
    for (Bool more = clauses->First(); more; more = clauses->Next()) {
        WhenClause *c = clauses->GetCurrent();
        if (c->whenValue) c->whenValue->Optimize();
        // A condition's Optimize may hand back another node, so the result must be stored; value
        // expressions are optimized in place.
        if (c->whenCondition) c->whenCondition = c->whenCondition->Optimize();
        if (c->then) c->then->Optimize();
    }
    if (elseExpr) elseExpr->Optimize();
}

void SQLRSSCCase::Reset() {
    if (operand) operand->Reset();
    for (Bool more = clauses->First(); more; more = clauses->Next()) {
        WhenClause *c = clauses->GetCurrent();
        if (c->whenValue) c->whenValue->Reset();
        if (c->whenCondition) c->whenCondition->Reset();
        if (c->then) c->then->Reset();
    }
    if (elseExpr) elseExpr->Reset();
}

// A value expression may be replaced by another, so each returned pointer is stored back, while
// conditions rewrite themselves in place. Run this before Prepare: the stores kept there come from
// the expressions of that moment and would not follow a replacement.
SQLRSSCValueExpr *SQLRSSCCase::CRefs2ParameterRefs(int level, intList *columns, pSQLParameterList *parameters) {
    if (operand) operand = operand->CRefs2ParameterRefs(level, columns, parameters);
    for (Bool more = clauses->First(); more; more = clauses->Next()) {
        WhenClause *c = clauses->GetCurrent();
        if (c->whenValue) c->whenValue = c->whenValue->CRefs2ParameterRefs(level, columns, parameters);
        if (c->whenCondition) c->whenCondition->CRefs2ParameterRefs(level, columns, parameters);
        if (c->then) c->then = c->then->CRefs2ParameterRefs(level, columns, parameters);
    }
    if (elseExpr) elseExpr = elseExpr->CRefs2ParameterRefs(level, columns, parameters);
    return this;
}

// Keeps the store pointer each child returns; evaluating the child later refreshes that store, so
// Evaluate needs no return value. The caller likewise gets the address of result once and reads it
// after each Evaluate.
const SQLValueStore *SQLRSSCCase::Prepare(SQLRSPrepareContext *context) {
    if (operand) operandStore = operand->Prepare(context);
    // Emptied first so that a second Prepare does not list the clauses twice.
    prepared.clear();
    for (Bool more = clauses->First(); more; more = clauses->Next()) {
        WhenClause *c = clauses->GetCurrent();
        if (c->whenValue) c->whenStore = c->whenValue->Prepare(context);
        if (c->whenCondition) c->whenCondition->Prepare(context);
        if (c->then) c->thenStore = c->then->Prepare(context);
        prepared.push_back(c);
    }
    if (elseExpr) elseStore = elseExpr->Prepare(context);
    SetColDescAttributes();
    if (attributes.depth > 1) result.SetDimension(attributes.depth);
    return &result;
}

// TV_TRUE means surely NULL, TV_FALSE surely not NULL, and TV_UNKNOWN that either can happen.
// Clauses that cannot match are left out, and the remaining THEN answers are combined with that of
// ELSE.
SQLTruthValue SQLRSSCCase::NullValueOnNullifiedCols(int level, IntervalList *columns) {
    auto elseAnswer = [&] { return elseExpr ? elseExpr->NullValueOnNullifiedCols(level, columns) : TV_TRUE; };
    // A NULL operand equals no WHEN value, so ELSE alone decides.
    if (operand && operand->NullValueOnNullifiedCols(level, columns) == TV_TRUE) return elseAnswer();
    bool any = false, allTrue = true, allFalse = true;
    for (Bool more = clauses->First(); more; more = clauses->Next()) {
        WhenClause *c = clauses->GetCurrent();
        if (c->whenValue && c->whenValue->NullValueOnNullifiedCols(level, columns) == TV_TRUE) continue;
        // A clause whose condition can only be FALSE or UNKNOWN is never chosen, so its THEN must
        // not influence the answer.
        if (c->whenCondition && !c->whenCondition->PossibleValuesOnNullifiedCols(level, columns).Contains(TV_TRUE))
            continue;
        const SQLTruthValue t = c->then ? c->then->NullValueOnNullifiedCols(level, columns) : TV_TRUE;
        any = true;
        allTrue = allTrue && t == TV_TRUE;
        allFalse = allFalse && t == TV_FALSE;
    }
    if (!any) return elseAnswer();
    // Matching is not guaranteed, so ELSE has to agree; a missing ELSE is NULL and agrees by
    // itself.
    if (allTrue) return !elseExpr || elseAnswer() == TV_TRUE ? TV_TRUE : TV_UNKNOWN;
    // Here a missing ELSE spoils certainty: CASE WHEN c THEN 1 END is 1 or NULL, hence UNKNOWN.
    if (allFalse) return elseExpr && elseAnswer() == TV_FALSE ? TV_FALSE : TV_UNKNOWN;
    return TV_UNKNOWN;
}

// A scalar result becomes one NULL, while a result of depth 3 becomes an array of three NULL
// elements.
void SQLRSSCCase::setNullByDepth() {
    if (attributes.depth <= 1) {
        result.SetNull();
        return;
    }
    // An earlier delivery may have left result as something other than an array, or with too few
    // elements, so it is resized before the elements are touched.
    if (result.type != JSQL_ARRAY || result.ElementCount() < attributes.depth) result.SetDimension(attributes.depth);
    for (int i = 0; i < attributes.depth; ++i) result.Element(i).SetNull();
}

// Relies on the type found by SetColDescAttributes, so Prepare must have run. With a REAL result
// an INTEGER 1 from one branch is stored as REAL. The check comes first, so a bad type raises an
// exception instead of reaching CopyAndCast.
void SQLRSSCCase::deliverValue(const SQLValueStore *value) {
    requireCastable(value, attributes.type);
    result.CopyAndCast(value, attributes.type);
}

// Evaluates only the chosen branch, so an expression that would raise an error, such as a division
// by zero, does no harm in a branch not taken.
void SQLRSSCCase::deliver(const WhenClause *match) {
    if (match) {
        if (!match->then) return setNullByDepth();
        match->then->Evaluate();
        return deliverValue(match->thenStore);
    }
    if (!elseExpr) return setNullByDepth();
    elseExpr->Evaluate();
    deliverValue(elseStore);
}

// The name brings its own opening parenthesis, as in "SimpleCase(", which the last line closes.
// The indent must be undone there too, since the logger instance is shared.
void SQLRSSCCase::logCase(const char *name) const {
    SQLLogger &log = *SQLLogger::Instance();
    log << name << endl << incind << "CASE ";
    if (operand) operand->Log();
    log << endl;
    for (Bool more = clauses->First(); more; more = clauses->Next()) {
        const WhenClause *c = clauses->GetCurrent();
        log << "WHEN ";
        if (c->whenValue) c->whenValue->Log();
        if (c->whenCondition) c->whenCondition->Log();
        log << " THEN ";
        if (c->then)
            c->then->Log();
        else
            log << "NULL";
        log << endl;
    }
    log << "ELSE ";
    if (elseExpr)
        elseExpr->Log();
    else
        log << "NULL";
    log << endl << decind << ")";
}

void SQLRSSCSimpleCase::Evaluate() {
    operand->Evaluate();
    const WhenClause *match = nullptr;
    // A NULL operand matches nothing, not even WHEN NULL, so no WHEN value is evaluated and ELSE
    // applies.
    if (!operandStore->IsNull())
        for (const WhenClause *c : prepared) {
            c->whenValue->Evaluate();
            // The first equal value wins and later WHEN values stay unevaluated; UNKNOWN, as from
            // a NULL WHEN value, is no match.
            if (SQLValueStore::Compare(operandStore, c->whenStore, SQL_COMP_EQ) == TV_TRUE) {
                match = c;
                break;
            }
        }
    deliver(match);
}

SQLRSSCValueExpr *SQLRSSCSimpleCase::Clone(const List<SQLParameter *> *parameters) const {
    return new SQLRSSCSimpleCase(operand->Clone(parameters), cloneClauses(parameters),
                                 elseExpr ? elseExpr->Clone(parameters) : nullptr);
}

void SQLRSSCSearchedCase::Evaluate() {
    const WhenClause *match = nullptr;
    // Only TRUE selects a clause; FALSE and UNKNOWN both move on to the next condition.
    for (const WhenClause *c : prepared)
        if (c->whenCondition->Evaluate() == TV_TRUE) {
            match = c;
            break;
        }
    deliver(match);
}

SQLRSSCValueExpr *SQLRSSCSearchedCase::Clone(const List<SQLParameter *> *parameters) const {
    return new SQLRSSCSearchedCase(cloneClauses(parameters), elseExpr ? elseExpr->Clone(parameters) : nullptr);
}

// One operand that is surely not NULL settles the answer as FALSE, even after uncertain ones,
// because COALESCE would stop there at the latest. TRUE needs all operands to be surely NULL. Each
// clause must have a THEN, which is used here without a test.
SQLTruthValue SQLRSSCCoalesce::NullValueOnNullifiedCols(int level, IntervalList *columns) {
    bool allTrue = true;
    for (Bool more = clauses->First(); more; more = clauses->Next()) {
        const SQLTruthValue t = clauses->GetCurrent()->then->NullValueOnNullifiedCols(level, columns);
        if (t == TV_FALSE) return TV_FALSE;
        allTrue = allTrue && t == TV_TRUE;
    }
    return allTrue ? TV_TRUE : TV_UNKNOWN;
}

// Operands after the first non-NULL one are not evaluated; if all are NULL, the result is NULL in
// the shape its depth asks for.
void SQLRSSCCoalesce::Evaluate() {
    for (const WhenClause *c : prepared) {
        c->then->Evaluate();
        if (!c->thenStore->IsNull()) return deliverValue(c->thenStore);
    }
    setNullByDepth();
}

void SQLRSSCCoalesce::Log() const {
    SQLLogger &log = *SQLLogger::Instance();
    log << "Coalesce(" << endl << incind;
    for (Bool more = clauses->First(); more; more = clauses->Next()) {
        clauses->GetCurrent()->then->Log();
        log << endl;
    }
    log << decind << ")";
}

SQLRSSCValueExpr *SQLRSSCCoalesce::Clone(const List<SQLParameter *> *parameters) const {
    return new SQLRSSCCoalesce(cloneClauses(parameters));
}
