// The one interface of every run-time value expression: prepared once, then evaluated per
// row into the result store whose address Prepare returned.
#pragma once

#include "al_1/mal.h"

#include "sql/RowSource/RSQDBFetch/SQLQPSDeclarations.h"
#include "sql/Templates/Instances/Interval.h"
#include "sql/Templates/Instances/SQLListInstances.h"
#include "sql/Type/SQLColumnDescriptor.h"
#include "sql/include/SQLBasicTypes.h"

class SQLVisitor;
class SQLRSNatValueExpr;
class SQLColumnRef2NatValueExprMap;
class SQLTokenString;
class SQLRSNetFetchParams;
class SQLRSPrepareContext;
class SQLValueStore;
class SQLParameter;
class SQLRSSCAdd;
class SQLRSSCSubtract;
class SQLRSSCMultiply;
class SQLRSSCDivide;
class SQLRSSCModulo;
class SQLRSSCConcatenate;
class SQLRSSCIndexing;
class SQLRSSCSubstr;
class SQLRSSCReinterpretCast;
class SQLRSSCStringConst;
class SQLRSSCRawConst;
class SQLRSSCIntegerConst;
class SQLRSSCRealConst;
class SQLRSSCDateConst;
class SQLRSSCTimestampConst;
class SQLRSSCColumnRef;
class SQLRSSCParameterRef;
class SQLRSSCScalarSubquery;
class SQLRSSCFunction;
class SQLRSSCCast;
class SQLRSSCExtract;
class SQLRSSCFold;
class SQLRSSCMLOneLang;
class SQLRSSCMLLangOf;
class SQLRSSCMLCheckInLang;

// Which column references GetColumnRefs collects: OUTER_LEVEL those reading a row outside
// the asked level, CURRENT_LEVEL those reading the asked level itself.
enum SQLRSSCColumnRefType : int { OUTER_LEVEL = 0, CURRENT_LEVEL = 1 };

using IntervalList = List<Interval<int>>;

class SQLRSSCValueExpr {
public:
    SQLRSSCValueExpr() = default;
    SQLRSSCValueExpr(const SQLRSSCValueExpr &) = delete;
    SQLRSSCValueExpr &operator=(const SQLRSSCValueExpr &) = delete;
    virtual ~SQLRSSCValueExpr() = default;

    // (subquery cost, operation cost), compared by the first number, then the second.
    virtual void Cost(double &subqueryCost, double &operationCost) const = 0;
    virtual void AcceptVisit(SQLVisitor &visitor) = 0;
    // Appends the references that level and type select; the list does not own them.
    virtual void GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) = 0;
    virtual SQLColumnDescriptor GetColumnDescriptor() const = 0;
    // TRUE: certainly NULL when the listed columns of the level are; FALSE: certainly not.
    virtual SQLTruthValue NullValueOnNullifiedCols(int level, IntervalList *columns) = 0;
    virtual void Optimize() = 0;
    // Returns the store that Evaluate fills; stable until the node is destroyed.
    virtual const SQLValueStore *Prepare(SQLRSPrepareContext *context) = 0;
    virtual void Evaluate() = 0;
    // True when Evaluate has nothing to do (the value stands in the store from Prepare on),
    // so that evaluation loops skip the call.
    virtual bool EvaluatesNothing() const { return false; }
    virtual void Reset() = 0;
    // True when both are sure to yield the same value for every row.
    virtual Bool IsSameValueExpr(const SQLRSSCValueExpr *other) const = 0;
    virtual Bool IsSameAdd(const SQLRSSCAdd *) const { return false; }
    virtual Bool IsSameSubtract(const SQLRSSCSubtract *) const { return false; }
    virtual Bool IsSameMultiply(const SQLRSSCMultiply *) const { return false; }
    virtual Bool IsSameDivide(const SQLRSSCDivide *) const { return false; }
    virtual Bool IsSameModulo(const SQLRSSCModulo *) const { return false; }
    virtual Bool IsSameConcatenate(const SQLRSSCConcatenate *) const { return false; }
    virtual Bool IsSameIndexing(const SQLRSSCIndexing *) const { return false; }
    virtual Bool IsSameSubstr(const SQLRSSCSubstr *) const { return false; }
    virtual Bool IsSameReinterpretCast(const SQLRSSCReinterpretCast *) const { return false; }
    virtual Bool IsSameStringConst(const SQLRSSCStringConst *) const { return false; }
    virtual Bool IsSameRawConst(const SQLRSSCRawConst *) const { return false; }
    virtual Bool IsSameIntegerConst(const SQLRSSCIntegerConst *) const { return false; }
    virtual Bool IsSameRealConst(const SQLRSSCRealConst *) const { return false; }
    virtual Bool IsSameDateConst(const SQLRSSCDateConst *) const { return false; }
    virtual Bool IsSameTimestampConst(const SQLRSSCTimestampConst *) const { return false; }
    virtual Bool IsSameColumnRef(const SQLRSSCColumnRef *) const { return false; }
    virtual Bool IsSameParameterRef(const SQLRSSCParameterRef *) const { return false; }
    virtual Bool IsSameScalarSubquery(const SQLRSSCScalarSubquery *) const { return false; }
    virtual Bool IsSameFunction(const SQLRSSCFunction *) const { return false; }
    virtual Bool IsSameCast(const SQLRSSCCast *) const { return false; }
    virtual Bool IsSameExtract(const SQLRSSCExtract *) const { return false; }
    virtual Bool IsSameFold(const SQLRSSCFold *) const { return false; }
    virtual Bool IsSameMLOneLang(const SQLRSSCMLOneLang *) const { return false; }
    virtual Bool IsSameMLLangOf(const SQLRSSCMLLangOf *) const { return false; }
    virtual Bool IsSameMLCheckInLang(const SQLRSSCMLCheckInLang *) const { return false; }
    virtual Bool IsColumnRef() const { return false; }
    virtual Bool IsIntegerConst() const { return false; }
    virtual Bool IsStringConst() const { return false; }
    virtual Bool IsRawConst() const { return false; }
    virtual Bool IsParameterRef() const { return false; }
    virtual Bool IsCompnrParameterRef() const { return false; }
    virtual Bool IsIndexing() const { return false; }
    virtual Bool IsMLOneLang() const { return false; }
    virtual Bool IsScalarSubquery() const { return false; }
    // Returns the node to store in place of this one (which may have been deleted).
    virtual SQLRSSCValueExpr *CRefs2ParameterRefs(int level, intList *columns, pSQLParameterList *parameters) = 0;
    virtual void Log() const = 0;
    // Appends the expression to a driver's plan at the subquery level (0 in the fetch itself);
    // columns of queries outside the plan become parameters of outer.
    virtual void createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) = 0;
    // The native form for an in-process driver library's statement; SQLExUnsupported when
    // there is none. context is handed on unchanged to nested translations.
    virtual RefPtr<SQLRSNatValueExpr> createNatValueExpr(SQLColumnRef2NatValueExprMap *map, void *context) const;
    // The query-processor form for an in-process driver library; null: refused.
    virtual _qp_operand *createQPoperand(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params,
                                         MalId id) const;
    // A deep copy owned by the caller.
    virtual SQLRSSCValueExpr *Clone(const List<SQLParameter *> *parameters) const = 0;

    // True when the expression reads the current or an outer row.
    Bool IsVariable();
    // True when it yields the same value for every row and every execution.
    Bool IsConstant();
};

// Adds the cost figures of e (nothing when e is null) to the running sums.
inline void AddCost(const SQLRSSCValueExpr *e, double &subqueryCost, double &operationCost) {
    if (!e) return;
    double s = 0, o = 0;
    e->Cost(s, o);
    subqueryCost += s;
    operationCost += o;
}
