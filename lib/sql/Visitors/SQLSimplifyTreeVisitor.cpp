// Column usage of column references.
#include "sql/Visitors/SQLSimplifyTreeVisitor.h"

#include "sql/RowSource/SC/SQLRSSCColumnRef.h"
#include "sql/RowSource/SC/SQLRSSCMLFunctions.h"
#include "sql/RowSource/SC/SQLRSSCScalarSubquery.h"
#include "sql/RowSource/SC/SQLRSSCSubqueryPredicates.h"

// Column reads are reported to the usage record only when the reference's level and the walk's
// depth add up to 0, the starting level. A plain reference counts for the languages the visitor
// was given, while the multi-language visits share a helper that narrows this to one language.
// Subquery nodes start their own simplification and report nothing here.
void SQLSimplifyTreeVisitor::VisitSQLRSSCColumnRef(SQLRSSCColumnRef *ref) {
    if (ref->GetLevel() + level != 0) return;
    SQLRSSimplifyInfo::ColumnUsage u;
    u.usedLangs = langs;
    AddColumnUsage(ref->GetColumnId(), u);
}

void SQLSimplifyTreeVisitor::VisitSQLRSSCScalarSubquery(SQLRSSCScalarSubquery *e) { e->SimplifyTree(); }

void SQLSimplifyTreeVisitor::VisitSQLRSSCInSubquery(SQLRSSCInSubquery *c) { c->SimplifyTree(); }

void SQLSimplifyTreeVisitor::VisitSQLRSSCExists(SQLRSSCExists *c) { c->SimplifyTree(); }

// VisitMLLangFunctionMembers() is false for this visitor, so the walk leaves the operands to this
// helper. Otherwise the plain column visit would also count the column for the full language set.
void SQLSimplifyTreeVisitor::addLanguageUsage(SQLRSSCMLFunction *f, Bool langInd) {
    const SQLRSSCValueExpr *operand = f->Argument(0);
    // Any other operand reads its columns in every language.
    if (!operand->IsColumnRef()) return f->VisitArguments(*this);
    const auto *ref = static_cast<const SQLRSSCColumnRef *>(operand);
    if (ref->GetLevel() + level != 0) return;
    SQLRSSimplifyInfo::ColumnUsage u;
    const int language = f->Language();
    // Language 3 gives the bit 1 << 3 = 8: with langs 10 (languages 1 and 3) the column is used in
    // 8, with langs 2 in none. A number outside 0 to 63 gives 0, since it is no valid shift for 64
    // bits.
    const SQLRSSimplifyInfo::UsedLangs bit =
        language >= 0 && language < 64 ? SQLRSSimplifyInfo::UsedLangs{1} << language : 0;
    u.usedLangs = langs & bit;
    u.langInd = langInd;
    // Reported even when usedLangs came out as 0, so the column and its langInd still reach the
    // usage record.
    AddColumnUsage(ref->GetColumnId(), u);
}

void SQLSimplifyTreeVisitor::VisitSQLRSSCMLOneLang(SQLRSSCMLOneLang *f) { addLanguageUsage(f, false); }

void SQLSimplifyTreeVisitor::VisitSQLRSSCMLLangOf(SQLRSSCMLLangOf *f) { addLanguageUsage(f, true); }

void SQLSimplifyTreeVisitor::VisitSQLRSSCMLCheckInLang(SQLRSSCMLCheckInLang *f) { addLanguageUsage(f, false); }
