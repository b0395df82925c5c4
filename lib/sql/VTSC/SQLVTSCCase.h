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
    void Log() const override;
    SQLVTSCValueExpr *Copy() override;

private:
    Kind kind;
    SQLVTSCValueExpr *operand;
    SQLVTSCCaseWhenClauseList *clauses;
    SQLVTSCValueExpr *elseValue;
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
