// The double-dispatch walk over execution trees, their conditions and expressions: a
// visitor overrides the visits of the classes it cares about; the others do nothing.
#pragma once

#include "sql/RowSource/SQLRowSourceScope.h"
#include "sql/include/SQLBasicTypes.h"

// Nodes drive the walk and the visitor answers: AcceptVisit on a node leads to the visit named
// after its class, and the visitor keeps what it learns in its own fields. Four yes-or-no
// questions let a visitor hold the walk back from some operands and subqueries. Level and
// row-source scope live in the visitor, so the visits can read where the walk stands. Visits take
// pointers to nodes, so forward declarations suffice here, and code that looks inside a node
// includes that node's header.
class SQLRowSource;
class SQLRSFetch;
class SQLRSFilter;
class SQLRSNullify;
class SQLRSSort;
class SQLRSGroup;
class SQLRSProject;
class SQLRSPrepare;
class SQLRSJoin;
class SQLRSCloner;
class SQLRSConstLeftOuterJoin;
class SQLRSUnion;
class SQLRSClearUnref;
class SQLRSHints;
class SQLRSSCSearchCond;
class SQLRSSCAnd;
class SQLRSSCOr;
class SQLRSSCNot;
class SQLRSSCComparison;
class SQLRSSCBetween;
class SQLRSSCInSet;
class SQLRSSCLike;
class SQLRSSCIsNull;
class SQLRSSCExists;
class SQLRSSCInSubquery;
class SQLRSSCValueExpr;
class SQLRSSCAdd;
class SQLRSSCSubtract;
class SQLRSSCMultiply;
class SQLRSSCDivide;
class SQLRSSCModulo;
class SQLRSSCConcatenate;
class SQLRSSCIndexing;
class SQLRSSCFunction;
class SQLRSSCCast;
class SQLRSSCExtract;
class SQLRSSCFold;
class SQLRSSCSubstr;
class SQLRSSCTrim;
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
class SQLRSSCCase;
class SQLRSSCTextContent;
class SQLRSSCPTFunc;
class SQLRSSCMLOneLang;
class SQLRSSCMLLangOf;
class SQLRSSCMLCheckInLang;

// Derived visitors add result fields and getters. That state lasts from one walk to the next, so
// one object can run over several trees for a joint answer. A new node class needs a declaration
// above and an empty visit here, which leaves existing visitors unchanged.
class SQLVisitor {
public:
    virtual ~SQLVisitor() = default;

    // Whether CASE, CAST and the multi-language functions visit their operands, and whether
    // a scalar subquery visits its row source.
    virtual Bool VisitCaseMembers() const { return true; }
    virtual Bool VisitCastMembers() const { return true; }
    // A visitor that returns false here must look at the operands in its multi-language visits if
    // it needs them.
    virtual Bool VisitMLLangFunctionMembers() const { return true; }
    virtual Bool VisitScopeLevel_0_Only() const { return false; }

    // The attach, detach and time-out visitors override this together with VisitSQLRSFetch: what
    // row sources have in common is set here, the fetch's own part there.
    virtual void VisitSQLRowSource(SQLRowSource *) {}
    virtual void VisitSQLRSFetch(SQLRSFetch *) {}
    virtual void VisitSQLRSFilter(SQLRSFilter *) {}
    virtual void VisitSQLRSNullify(SQLRSNullify *) {}
    virtual void VisitSQLRSSort(SQLRSSort *) {}
    virtual void VisitSQLRSGroup(SQLRSGroup *) {}
    virtual void VisitSQLRSProject(SQLRSProject *) {}
    virtual void VisitSQLRSPrepare(SQLRSPrepare *) {}
    virtual void VisitSQLRSJoin(SQLRSJoin *) {}
    // A visitor that must see below a cloner calls AcceptVisitOnChild from its override; the
    // database-instance visitors instead answer no as soon as they meet one.
    virtual void VisitSQLRSCloner(SQLRSCloner *) {}
    virtual void VisitSQLRSConstLeftOuterJoin(SQLRSConstLeftOuterJoin *) {}
    virtual void VisitSQLRSUnion(SQLRSUnion *) {}
    virtual void VisitSQLRSClearUnref(SQLRSClearUnref *) {}
    virtual void VisitSQLRSHints(SQLRSHints *) {}
    virtual void VisitSQLRSSCSearchCond(SQLRSSCSearchCond *) {}
    virtual void VisitSQLRSSCAnd(SQLRSSCAnd *) {}
    virtual void VisitSQLRSSCOr(SQLRSSCOr *) {}
    virtual void VisitSQLRSSCNot(SQLRSSCNot *) {}
    virtual void VisitSQLRSSCComparison(SQLRSSCComparison *) {}
    virtual void VisitSQLRSSCBetween(SQLRSSCBetween *) {}
    virtual void VisitSQLRSSCInSet(SQLRSSCInSet *) {}
    virtual void VisitSQLRSSCLike(SQLRSSCLike *) {}
    virtual void VisitSQLRSSCIsNull(SQLRSSCIsNull *) {}
    virtual void VisitSQLRSSCExists(SQLRSSCExists *) {}
    virtual void VisitSQLRSSCInSubquery(SQLRSSCInSubquery *) {}
    virtual void VisitSQLRSSCValueExpr(SQLRSSCValueExpr *) {}
    virtual void VisitSQLRSSCAdd(SQLRSSCAdd *) {}
    virtual void VisitSQLRSSCSubtract(SQLRSSCSubtract *) {}
    virtual void VisitSQLRSSCMultiply(SQLRSSCMultiply *) {}
    virtual void VisitSQLRSSCDivide(SQLRSSCDivide *) {}
    virtual void VisitSQLRSSCModulo(SQLRSSCModulo *) {}
    virtual void VisitSQLRSSCConcatenate(SQLRSSCConcatenate *) {}
    virtual void VisitSQLRSSCIndexing(SQLRSSCIndexing *) {}
    virtual void VisitSQLRSSCFunction(SQLRSSCFunction *) {}
    virtual void VisitSQLRSSCCast(SQLRSSCCast *) {}
    virtual void VisitSQLRSSCExtract(SQLRSSCExtract *) {}
    virtual void VisitSQLRSSCFold(SQLRSSCFold *) {}
    virtual void VisitSQLRSSCSubstr(SQLRSSCSubstr *) {}
    virtual void VisitSQLRSSCTrim(SQLRSSCTrim *) {}
    virtual void VisitSQLRSSCReinterpretCast(SQLRSSCReinterpretCast *) {}
    virtual void VisitSQLRSSCStringConst(SQLRSSCStringConst *) {}
    virtual void VisitSQLRSSCRawConst(SQLRSSCRawConst *) {}
    virtual void VisitSQLRSSCIntegerConst(SQLRSSCIntegerConst *) {}
    virtual void VisitSQLRSSCRealConst(SQLRSSCRealConst *) {}
    virtual void VisitSQLRSSCDateConst(SQLRSSCDateConst *) {}
    virtual void VisitSQLRSSCTimestampConst(SQLRSSCTimestampConst *) {}
    // The reference's own level is relative to the place where it stands; adding the walk's level
    // makes it relative to the start. Level -1 seen at depth 2 gives 1, still inside the visited
    // tree.
    virtual void VisitSQLRSSCColumnRef(SQLRSSCColumnRef *) {}
    virtual void VisitSQLRSSCParameterRef(SQLRSSCParameterRef *) {}
    virtual void VisitSQLRSSCScalarSubquery(SQLRSSCScalarSubquery *) {}
    virtual void VisitSQLRSSCCase(SQLRSSCCase *) {}
    virtual void VisitSQLRSSCTextContent(SQLRSSCTextContent *) {}
    virtual void VisitSQLRSSCPTFunc(SQLRSSCPTFunc *) {}
    virtual void VisitSQLRSSCMLOneLang(SQLRSSCMLOneLang *) {}
    virtual void VisitSQLRSSCMLLangOf(SQLRSSCMLLangOf *) {}
    virtual void VisitSQLRSSCMLCheckInLang(SQLRSSCMLCheckInLang *) {}

    // Subquery depth of the visited node relative to the walk's start.
    int GetLevel() const { return level; }
    // Must be paired with DecLevel() around a subquery: a missed call would shift the level sums
    // for the rest of the walk. No bound is checked.
    void IncLevel() { ++level; }
    void DecLevel() { --level; }
    // Returned by reference, so callers work on the visitor's own scope and can still read it
    // after the walk.
    SQLRowSourceScope &Scope() { return scope; }

protected:
    int level = 0;
    // For a filter over a fetch it is empty when the fetch is visited and holds one row source
    // when the filter is.
    SQLRowSourceScope scope;
};
