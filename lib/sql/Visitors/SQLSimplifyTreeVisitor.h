// Collects, for one expression or condition, which columns of the walk's starting level it
// reads and in which data languages.
#pragma once

#include "sql/RowSource/SQLRSSimplifyInfo.h"
#include "sql/Visitors/SQLVisitor.h"

class SQLRSSCMLFunction;

class SQLSimplifyTreeVisitor : public SQLVisitor {
public:
    // usage is filled, not owned.
    SQLSimplifyTreeVisitor(SQLRSSimplifyInfo::ColumnUsageInfo *usage, SQLRSSimplifyInfo::UsedLangs langs)
        : usage(usage), langs(langs) {}

    Bool VisitMLLangFunctionMembers() const override { return false; }
    void VisitSQLRSSCColumnRef(SQLRSSCColumnRef *ref) override;
    // A subquery is simplified from its own root; the references it makes to the walk's
    // level were met on the way down and keep their columns.
    void VisitSQLRSSCScalarSubquery(SQLRSSCScalarSubquery *e) override;
    void VisitSQLRSSCInSubquery(SQLRSSCInSubquery *c) override;
    void VisitSQLRSSCExists(SQLRSSCExists *c) override;
    // A column read through a one-language function is used in that language only;
    // through the language-of function its language indicator is read too.
    void VisitSQLRSSCMLOneLang(SQLRSSCMLOneLang *f) override;
    void VisitSQLRSSCMLLangOf(SQLRSSCMLLangOf *f) override;
    void VisitSQLRSSCMLCheckInLang(SQLRSSCMLCheckInLang *f) override;
    void AddColumnUsage(int column, const SQLRSSimplifyInfo::ColumnUsage &u) { usage->Add(column, u); }

private:
    void addLanguageUsage(SQLRSSCMLFunction *f, Bool langInd);

    SQLRSSimplifyInfo::ColumnUsageInfo *usage;
    SQLRSSimplifyInfo::UsedLangs langs;
};
