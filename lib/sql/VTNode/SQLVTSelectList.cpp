// Select list and items: ownership, hand-over and trace.
#include "sql/VTNode/SQLVTSelectList.h"

#include <algorithm>

#include "sql/Logger/SQLLogger.h"
#include "sql/VTSC/SQLVTSCIdentifier.h"

// Builds select items that own their parts until these are extracted, and a list that owns its
// items. An item's depth is one more than its expression's, and the list's depth grows with the
// items inserted, so an item must be complete before it goes into the list.
SQLVTSelectItem::SQLVTSelectItem(SQLVTSelectItemKind k, SQLVTSCIdentifier *id, SQLVTSCValueExpr *e,
                                 SQLVTSCIdentifier *p, SQLVTSCIdentifier *a)
    : kind(k), identifier(id), expr(e), parameterName(p), alias(a) {
    if (e) SetDepth(e->GetDepth() + 1);
}

SQLVTSelectItem::~SQLVTSelectItem() {
    // Extracted parts are null by now, and deleting null does nothing.
    delete identifier;
    delete expr;
    delete parameterName;
    delete alias;
}

SQLVTSCValueExpr *SQLVTSelectItem::ExtractValueExpr() {
    SQLVTSCValueExpr *e = expr;
    // Cleared so that the destructor does not free what the caller now owns; a second call returns
    // null.
    expr = nullptr;
    return e;
}

char *SQLVTSelectItem::ExtractParameterName() {
    if (!parameterName) return nullptr;
    SQLVTSCIdentifier *p = parameterName;
    // Forgotten before DeleteToString() uses up the identifier, so the item holds no pointer to
    // it.
    parameterName = nullptr;
    return p->DeleteToString();
}

char *SQLVTSelectItem::ExtractAliasName() {
    if (!alias) return nullptr;
    SQLVTSCIdentifier *a = alias;
    alias = nullptr;
    return a->DeleteToString();
}

void SQLVTSelectItem::Log() const {
    SQLLogger &log = *SQLLogger::Instance();
    log << "VTSelectItem(";
    if (kind == SQL_SI_STAR)
        log << "*";
    else if (kind == SQL_SI_EXPRESSION)
        SQLVTSCLogOrNull(expr);
    else
        log << identifier->GetText();
    if (alias)
        log << ",\"" << alias->GetText() << "\"";
    else
        log << ",NULL";
    if (parameterName)
        log << ",:" << parameterName->GetText();
    else
        log << ",NULL";
    log << ")";
}

SQLVTSelectList::~SQLVTSelectList() {
    for (int i = 0; i < items.NrElements(); ++i) delete items[i];
}

void SQLVTSelectList::Insert(SQLVTSelectItem *item) {
    // Comes first so that a failed insertion leaves the depth as it was.
    items.Insert(item);
    // The depth never shrinks: a list of depth 2 given an item of depth 3 becomes 4.
    SetDepth(std::max(GetDepth(), item->GetDepth() + 1));
}
