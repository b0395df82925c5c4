// Visitors that answer questions about expressions and subtrees: whether they read the
// current row, whether they are constant, which parameters and null generators they hold.
#pragma once

#include "sql/Templates/Instances/SQLListInstances.h"
#include "sql/Visitors/SQLVisitor.h"

// Four visitors gather facts during a walk and are read afterwards: two keep a flag, two gather a
// list. The flags begin at the answer for a subtree that holds nothing relevant, not variable and
// constant, and visits move them one way. The lists are read with First, then GetCurrent, then
// Next until it returns false. Nothing is reset between walks, so a separate question needs a new
// visitor.
class SQLIsVariableVisitor : public SQLVisitor {
public:
    void VisitSQLRSSCColumnRef(SQLRSSCColumnRef *ref) override;
    void VisitSQLRSFetch(SQLRSFetch *fetch) override;
    // A company-number template may read outer columns too.
    void VisitSQLRSCloner(SQLRSCloner *cloner) override;
    Bool GetResult() const { return result; }

private:
    Bool result = false;
};

class SQLIsConstantVisitor : public SQLVisitor {
public:
    // A parameter makes an expression non-constant but not variable: SQLIsVariableVisitor has no
    // visit for it.
    void VisitSQLRSSCParameterRef(SQLRSSCParameterRef *) override { result = false; }
    void VisitSQLRSSCColumnRef(SQLRSSCColumnRef *ref) override;
    void VisitSQLRSFetch(SQLRSFetch *fetch) override;
    Bool GetResult() const { return result; }

private:
    Bool result = true;
};

class SQLGetParametersVisitor : public SQLVisitor {
public:
    void VisitSQLRSSCParameterRef(SQLRSSCParameterRef *ref) override;
    void VisitSQLRSFetch(SQLRSFetch *fetch) override;
    Bool First() { return parameters.First(); }
    Bool Next() { return parameters.Next(); }
    const SQLParameter *GetCurrent() { return parameters.GetCurrent(); }

private:
    pconstSQLParameterList parameters;
};

class SQLGetNullGeneratorsVisitor : public SQLVisitor {
public:
    // Keeps the walk out of a scalar subquery's row source; the subquery node itself is recorded
    // as one generator.
    Bool VisitScopeLevel_0_Only() const override { return true; }
    // A CASE is likewise recorded as a whole, so generators among its operands are not listed
    // separately.
    Bool VisitCaseMembers() const override { return false; }
    void VisitSQLRSSCParameterRef(SQLRSSCParameterRef *ref) override;
    void VisitSQLRSSCIndexing(SQLRSSCIndexing *e) override;
    void VisitSQLRSSCScalarSubquery(SQLRSSCScalarSubquery *e) override;
    void VisitSQLRSSCCase(SQLRSSCCase *e) override;
    void VisitSQLRSSCColumnRef(SQLRSSCColumnRef *ref) override;
    // The outcome is assigned and returned in one step, so Current() can repeat it without moving
    // the list position.
    Bool First() { return current = generators.First(); }
    Bool Next() { return current = generators.Next(); }
    Bool Current() const { return current; }
    const SQLRSSCValueExpr *GetCurrent() { return generators.GetCurrent(); }

private:
    List<const SQLRSSCValueExpr *> generators;
    Bool current = false;
};
