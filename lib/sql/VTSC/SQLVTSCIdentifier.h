// A column, table or parameter name as written: the grammar's token string and the
// lower-cased identifier with its optional qualifier.
#pragma once

#include "sql/VTSC/SQLVTSCValueExpr.h"

class SQLVTSCIdentifier : public SQLVTSCValueExpr {
public:
    // One identifier token: its line and owned text.
    class String : public SQLVTObject {
    public:
        explicit String(const char *text);
        // Takes the buffer (allocated with new[]) when takeOver is true, else copies it.
        String(char *text, Bool takeOver);
        ~String() override { delete[] text; }
        // Raises SQLExSyntaxError 42I00 for an empty text or a byte outside printable ASCII.
        void Check() const;
        // Checks, then hands the text over (new[]-allocated; the caller frees it).
        char *Extract();
        const char *GetText() const { return text; }
        Bool IsQuoted() const { return quoted; }
        void SetQuoted() { quoted = true; }

    private:
        char *text;
        Bool quoted = false;
    };

    // Takes and deletes token; splits its text at the first dot.
    explicit SQLVTSCIdentifier(String *token);
    // Takes and deletes both tokens (qualifier may be null).
    SQLVTSCIdentifier(String *qualifier, String *name);
    ~SQLVTSCIdentifier() override;

    const char *GetText() const { return text; }
    const char *GetQualifier() const { return qualifier; }
    const char *GetName() const { return name; }
    Bool IsSingleReading() const { return singleReading; }
    // True for a text ending in "(" digits ")" with at least one character before it.
    Bool IsQuotedArrayIndex() const;
    // Hands the text over (new[]-allocated) and deletes the identifier.
    char *DeleteToString();

    Bool IsIdentifier() const override { return true; }
    SQLVTSCIdentifier *AsIdentifier() override { return this; }
    // Equal texts.
    Bool IsSameValueExpr2(const SQLVTSCValueExpr *other) const override { return other->IsSameIdentifier(this); }
    Bool IsSameIdentifier(const SQLVTSCIdentifier *other) const override;
    void Log() const override;
    // The same text, split the same way, on the same line.
    SQLVTSCIdentifier *Copy() override;

private:
    char *text = nullptr;
    char *qualifier = nullptr;
    char *name = nullptr;
    Bool singleReading = true;

public:
    // Resolves the name to a column, company-number column, combined column, enumeration
    // constant, zero time stamp or array element, and deletes the identifier; raises 42I03,
    // 42I10, 42I90, 42I94.
    SQLVTSCValueExpr *MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                          SQLVTWhereUsedMgr *whereUsed, Bool inExpression) override;

private:
    SQLVTSCValueExpr *resolveColumn(SQLVTScope *scope, SQLVTreeData *treeData, int flags, SQLVTWhereUsedMgr *whereUsed,
                                    Bool inExpression);
    SQLVTSCValueExpr *resolveUnknown(SQLVTScope *scope, SQLVTreeData *treeData, int flags, SQLVTWhereUsedMgr *whereUsed,
                                     Bool inExpression);
};
