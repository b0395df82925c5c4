// The select list as the grammar reads it: items of four kinds and the set-function flags.
#pragma once

#include "sql/Templates/Instances/DynamicArray.h"
#include "sql/VTNode/SQLVTObject.h"
#include "sql/include/SQLBasicTypes.h"

class SQLVTSCIdentifier;
class SQLVTSCValueExpr;

enum SQLVTSelectItemKind : int { SQL_SI_STAR = 0, SQL_SI_TABLE_STAR = 1, SQL_SI_COLUMN = 2, SQL_SI_EXPRESSION = 3 };

class SQLVTSelectItem : public SQLVTObject {
public:
    // Takes every part (any may be null).
    SQLVTSelectItem(SQLVTSelectItemKind kind, SQLVTSCIdentifier *identifier, SQLVTSCValueExpr *expr,
                    SQLVTSCIdentifier *parameterName, SQLVTSCIdentifier *alias);
    ~SQLVTSelectItem() override;
    SQLVTSelectItemKind GetKind() const { return kind; }
    SQLVTSCIdentifier *GetIdentifier() const { return identifier; }
    SQLVTSCValueExpr *GetValueExpr() const { return expr; }
    // Hand the part over (new[]-allocated texts); the item no longer frees it.
    SQLVTSCValueExpr *ExtractValueExpr();
    char *ExtractParameterName();
    char *ExtractAliasName();
    void Log() const;

private:
    SQLVTSelectItemKind kind;
    SQLVTSCIdentifier *identifier;
    SQLVTSCValueExpr *expr;
    SQLVTSCIdentifier *parameterName;
    SQLVTSCIdentifier *alias;
};

class SQLVTSelectList : public SQLVTObject {
public:
    SQLVTSelectList() : items(10) {}
    ~SQLVTSelectList() override;
    // Takes item; on failure the caller still owns it.
    void Insert(SQLVTSelectItem *item);
    int NrItems() const { return items.NrElements(); }
    SQLVTSelectItem *GetItem(int i) const { return items[i]; }
    Bool containsSetFunction = false;
    Bool containsAvgMaxMinSum = false;

private:
    DynamicArray<SQLVTSelectItem *> items;
};
