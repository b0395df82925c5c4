// ENUM_DESCRIPTION and TEXT_CONTENT of a column, in a given or the default language.
#pragma once

#include "sql/VTSC/SQLVTSCValueExpr.h"

class SQLVTSCColumnRef;
class SQLVTSCStringConst;
class SQLVTTable;
struct SQLVTColumnInfo;
struct _dd_column;

class SQLVTSCEnumDescription : public SQLVTSCValueExpr {
public:
    // Takes both; language may be null (the default language).
    SQLVTSCEnumDescription(SQLVTSCIdentifier *column, SQLVTSCStringConst *language);
    ~SQLVTSCEnumDescription() override;
    void Log() const override;
    SQLVTSCValueExpr *Copy() override;

protected:
    void logBody(const char *name) const;
    // The dictionary column that the identifier names in scope, checked for the function
    // called name: a single value (42I50) of dictionary type ddType (42T28). Raises 42I03,
    // 42I10 and formState (no table column) as well.
    const _dd_column *lookUpColumn(SQLVTScope *scope, int flags, SQLVTWhereUsedMgr *whereUsed, const char *name,
                                   int ddType, const char *typeName, const char *formState,
                                   SQLVTColumnInfo *info) const;
    // The language letter: the constant's, which must be one character (state), or the
    // user's.
    int languageLetter(const char *state, const char *message) const;

    SQLVTSCIdentifier *column;
    SQLVTSCStringConst *language;

public:
    // Replaces itself by a simple CASE over the column that maps each value of the
    // enumeration to its description (42I03, 42I10, 42I50, 42I86, 42T28); deletes itself.
    SQLVTSCValueExpr *MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                          SQLVTWhereUsedMgr *whereUsed, Bool inExpression) override;
    void GetPossibleTypes(SQLTypeSet *types) const override { types->Insert(JSQL_STRING); }
};

class SQLVTSCTextContent : public SQLVTSCEnumDescription {
public:
    using SQLVTSCEnumDescription::SQLVTSCEnumDescription;
    ~SQLVTSCTextContent() override;
    void Log() const override;
    SQLVTSCValueExpr *Copy() override;
    // Reads the text in the table's one (mapped) company, or in the company of each row
    // (42I87 when the table's company-number column is not in scope).
    SQLRSSCValueExpr *CreateRS(SQLStatementExecContext *context) override;

    // Resolves the text column (42I03, 42I10, 42I50, 42I87, 42T28, 42T29) and the table's
    // company-number column when it is in scope; returns this.
    SQLVTSCValueExpr *MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                          SQLVTWhereUsedMgr *whereUsed, Bool inExpression) override;
    void ValidateTypes() const override;
    void ValidateArrayUsage() const override;
    // The text column is read as the number of its text.
    SQLVTSCValueExpr *Cast(SQLType type, Bool promote) override;
    const SQLVTTable *GetTable() const { return table; }
    const SQLVTSCColumnRef *GetCompnrColumnRef() const { return compnrColumn; }

private:
    SQLVTSCValueExpr *textColumn = nullptr;
    const SQLVTTable *table = nullptr;
    SQLVTSCColumnRef *compnrColumn = nullptr;
};
