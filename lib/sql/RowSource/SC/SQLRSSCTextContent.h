// text_content(text number, language[, company]): a text of the text table by number,
// language and company number, read through the process-wide text reader. NULL when the
// number or the language is NULL, without reading.
#pragma once

#include "sql/RowSource/SC/SQLRSSCValueExpr.h"
#include "sql/ValueStore/SQLValueStore.h"

class SQLDatabaseInstance;

class SQLRSSCTextContent : public SQLRSSCValueExpr {
public:
    void createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) override;
    RefPtr<SQLRSNatValueExpr> createNatValueExpr(SQLColumnRef2NatValueExprMap *map, void *context) const override;
    // A fixed (already mapped) company number.
    SQLRSSCTextContent(SQLRSSCValueExpr *number, SQLRSSCValueExpr *language, int compnr)
        : number(number), language(language), compnr(compnr) {}
    // The company number of a table's company-number column; table stays the caller's.
    SQLRSSCTextContent(SQLRSSCValueExpr *number, SQLRSSCValueExpr *language, SQLRSSCValueExpr *compnrExpr,
                       const char *table)
        : number(number), language(language), compnrExpr(compnrExpr), table(table) {}
    ~SQLRSSCTextContent() override;

    void Cost(double &subqueryCost, double &operationCost) const override;
    void AcceptVisit(SQLVisitor &visitor) override;
    void GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) override;
    SQLColumnDescriptor GetColumnDescriptor() const override;
    SQLTruthValue NullValueOnNullifiedCols(int level, IntervalList *columns) override;
    void Optimize() override;
    const SQLValueStore *Prepare(SQLRSPrepareContext *context) override;
    // Until the text reader is built, a text that is asked for raises QP999 (215).
    void Evaluate() override;
    void Reset() override;
    Bool IsSameValueExpr(const SQLRSSCValueExpr *other) const override { return other == this; }
    SQLRSSCValueExpr *CRefs2ParameterRefs(int level, intList *columns, pSQLParameterList *parameters) override;
    void Log() const override;
    SQLRSSCValueExpr *Clone(const List<SQLParameter *> *parameters) const override;

    void AttachToSession(unsigned s) { session = s; }
    void DetachFromSession() { session = 0; }
    unsigned Session() const { return session; }
    // False with a company-number expression; otherwise whether the text table's driver for
    // the company and instance have compatible identifiers (505 when no driver serves it).
    Bool OperatesOnThisDBInstance(SQLDatabaseInstance *instance);
    // The company number Evaluate reads with: the fixed one or the mapped column's.
    int LastCompnr() const { return lastCompnr; }

    // The driver instance of a table for a company, owned by the caller; raises 505 when no
    // driver serves it. Tests install their own.
    using InstanceLookup = SQLDatabaseInstance *(*)(const char *table, int compnr);
    static InstanceLookup sInstanceOf;

private:
    SQLRSSCValueExpr *number;
    SQLRSSCValueExpr *language;
    SQLRSSCValueExpr *compnrExpr = nullptr;
    const char *table = nullptr;
    int compnr = -1;
    unsigned session = 0;
    int lastCompnr = -1;
    const SQLValueStore *numberStore = nullptr;
    const SQLValueStore *languageStore = nullptr;
    const SQLValueStore *compnrStore = nullptr;
    SQLValueStore result;
};
