// CASE in its simple and searched forms and COALESCE, over a list of WHEN clauses.
#pragma once

#include "sql/Templates/Instances/List.h"
#include "sql/VTSC/SQLVTSCValueExpr.h"

class SQLVTSCSearchCond;

// WHEN value or condition THEN result; any part may be null (NULL result, COALESCE argument).
class SQLVTSCCaseWhenClause : public SQLVTObject {
public:
    SQLVTSCCaseWhenClause(SQLVTSCValueExpr *value, SQLVTSCSearchCond *condition, SQLVTSCValueExpr *result);
    ~SQLVTSCCaseWhenClause() override;
    const SQLVTSCValueExpr *GetValue() const { return value; }
    const SQLVTSCSearchCond *GetCondition() const { return condition; }
    const SQLVTSCValueExpr *GetResult() const { return result; }
    SQLVTSCCaseWhenClause *Copy();
    // The parts in place, for resolution and casts to store what takes their place.
    SQLVTSCValueExpr *&Value() { return value; }
    SQLVTSCSearchCond *&Condition() { return condition; }
    SQLVTSCValueExpr *&Result() { return result; }

private:
    SQLVTSCValueExpr *value;
    SQLVTSCSearchCond *condition;
    SQLVTSCValueExpr *result;
};

// Owns its clauses, in the order written.
class SQLVTSCCaseWhenClauseList : public SQLVTObject {
public:
    ~SQLVTSCCaseWhenClauseList() override;
    // Takes clause; on failure the caller still owns it.
    void Append(SQLVTSCCaseWhenClause *clause);
    List<SQLVTSCCaseWhenClause *> &Clauses() { return clauses; }
    const List<SQLVTSCCaseWhenClause *> &Clauses() const { return clauses; }
    // True when some clause has a result value.
    Bool HasResultValue() const;
    SQLVTSCCaseWhenClauseList *Copy();

private:
    List<SQLVTSCCaseWhenClause *> clauses;
};

class SQLVTSCCase : public SQLVTSCValueExpr {
public:
    enum Kind : int { Simple = 0, Searched = 1, Coalesce = 2 };
    // operand and elseValue may be null; takes all three.
    SQLVTSCCase(Kind kind, SQLVTSCValueExpr *operand, SQLVTSCCaseWhenClauseList *clauses, SQLVTSCValueExpr *elseValue);
    ~SQLVTSCCase() override;
    Kind GetKind() const { return kind; }
    // The parts; operand and ELSE may be null.
    const SQLVTSCValueExpr *GetOperand() const { return operand; }
    const SQLVTSCCaseWhenClauseList *GetClauses() const { return clauses; }
    const SQLVTSCValueExpr *GetElse() const { return elseValue; }
    void Log() const override;
    SQLVTSCValueExpr *Copy() override;
    // The run-time CASE of the kind over the parts' run-time forms.
    SQLRSSCValueExpr *CreateRS(SQLStatementExecContext *context) override;

private:
    Kind kind;
    SQLVTSCValueExpr *operand;
    SQLVTSCCaseWhenClauseList *clauses;
    SQLVTSCValueExpr *elseValue;

public:
    // "SIMPLE CASE", "SEARCHED CASE" or "COALESCE", as the error messages name the kind.
    const char *GetName() const;
    // Resolves every part; a combined column anywhere raises 42I10, and a WHEN condition
    // restricts no company numbers. Returns this.
    SQLVTSCValueExpr *MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                          SQLVTWhereUsedMgr *whereUsed, Bool inExpression) override;
    // The parts' checks; a simple CASE also settles the type its operand and WHEN operands
    // are compared in (42T27).
    void ValidateTypes() const override;
    // WHEN operands of the operand's depth, results of one depth (42I48).
    void ValidateArrayUsage() const override;
    // The ELSE's depth, else the first result's; -1 when every result is NULL.
    int GetArrayDepth() const override;
    // The types all results are comparable in (42T27 when none).
    void GetPossibleTypes(SQLTypeSet *types) const override;
    // Casts every result to type with promotion; returns this.
    SQLVTSCValueExpr *Cast(SQLType type, Bool promote) override;

private:
    // Calls visit on each non-null result (THEN results in order, then the ELSE) with the
    // line its errors name.
    template <class Visit>
    void forEachResult(Visit visit) const;
    void settleComparisonType();
};

class SQLVTSCSimpleCase : public SQLVTSCCase {
public:
    SQLVTSCSimpleCase(SQLVTSCValueExpr *operand, SQLVTSCCaseWhenClauseList *clauses, SQLVTSCValueExpr *elseValue)
        : SQLVTSCCase(Simple, operand, clauses, elseValue) {}
};

class SQLVTSCSearchedCase : public SQLVTSCCase {
public:
    SQLVTSCSearchedCase(SQLVTSCValueExpr *operand, SQLVTSCCaseWhenClauseList *clauses, SQLVTSCValueExpr *elseValue)
        : SQLVTSCCase(Searched, operand, clauses, elseValue) {}
};

class SQLVTSCCoalesce : public SQLVTSCCase {
public:
    SQLVTSCCoalesce(SQLVTSCValueExpr *operand, SQLVTSCCaseWhenClauseList *clauses, SQLVTSCValueExpr *elseValue)
        : SQLVTSCCase(Coalesce, operand, clauses, elseValue) {}
};
