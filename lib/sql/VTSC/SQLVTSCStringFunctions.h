// CAST, substring, indexing, substring-or-indexing, TRIM and the multi-language functions.
// Each owns its operands; constructors only store them, so they cannot fail half-way.
#pragma once

#include "sql/Type/SQLDataType.h"
#include "sql/VTSC/SQLVTSCValueExpr.h"

class SQLVTSCCast : public SQLVTSCValueExpr {
public:
    SQLVTSCCast(SQLVTSCValueExpr *operand, SQLType type, int length, Bool fixed);
    ~SQLVTSCCast() override { delete operand; }
    const SQLDataType &GetTarget() const { return target; }
    void Log() const override;
    SQLVTSCValueExpr *Copy() override;
    void MapColumnIds(int level, SQLColumnIdMappingList *mappings) override;
    SQLRSSCValueExpr *CreateRS(SQLStatementExecContext *context) override;
    Bool IsSameValueExpr2(const SQLVTSCValueExpr *other) const override { return other->IsSameCast(this); }
    Bool IsSameCast(const SQLVTSCCast *other) const override;

private:
    SQLVTSCValueExpr *operand;
    SQLDataType target;

public:
    // The operand must be a single value (42I50); the target's type is what the CAST delivers.
    void ValidateTypes() const override { operand->ValidateTypes(); }
    void ValidateArrayUsage() const override;
    void GetPossibleTypes(SQLTypeSet *types) const override { types->Insert(target.type); }
    // Ignores the asked type: casts the operand to its own type and keeps the CAST (after the
    // conversion check, 42T11), or lets the operand take the target's type and replace it.
    SQLVTSCValueExpr *Cast(SQLType type, Bool promote) override;
    Bool IsConstant() const override { return operand->IsConstant(); }
    // Raises 42T11 unless a value of source may be cast to the target.
    void CheckConversion(SQLType source) const;
    SQLVTSCValueExpr *MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                          SQLVTWhereUsedMgr *whereUsed, Bool inExpression) override;
};

class SQLVTSCSubstr : public SQLVTSCValueExpr {
public:
    // length may be null.
    SQLVTSCSubstr(SQLVTSCValueExpr *string, SQLVTSCValueExpr *start, SQLVTSCValueExpr *length);
    ~SQLVTSCSubstr() override;
    void Log() const override;
    SQLVTSCValueExpr *Copy() override;
    void MapColumnIds(int level, SQLColumnIdMappingList *mappings) override;
    SQLRSSCValueExpr *CreateRS(SQLStatementExecContext *context) override;
    Bool IsSameValueExpr2(const SQLVTSCValueExpr *other) const override { return other->IsSameSubstr(this); }
    Bool IsSameSubstr(const SQLVTSCSubstr *other) const override;

private:
    SQLVTSCValueExpr *string;
    SQLVTSCValueExpr *start;
    SQLVTSCValueExpr *length;

public:
    // STRING or RAW from position start (INTEGER) for length (INTEGER) elements; 42T06,
    // 42T09, 42I50.
    void ValidateTypes() const override;
    void ValidateArrayUsage() const override;
    void GetPossibleTypes(SQLTypeSet *types) const override;
    SQLVTSCValueExpr *Cast(SQLType type, Bool promote) override;
    SQLVTSCValueExpr *MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                          SQLVTWhereUsedMgr *whereUsed, Bool inExpression) override;
};

class SQLVTSCIndexing : public SQLVTSCValueExpr {
public:
    SQLVTSCIndexing(SQLVTSCValueExpr *array, SQLVTSCValueExpr *index);
    ~SQLVTSCIndexing() override;
    void Log() const override;
    SQLVTSCValueExpr *Copy() override;
    void MapColumnIds(int level, SQLColumnIdMappingList *mappings) override;
    SQLRSSCValueExpr *CreateRS(SQLStatementExecContext *context) override;
    Bool IsSameValueExpr2(const SQLVTSCValueExpr *other) const override { return other->IsSameIndexing(this); }
    Bool IsSameIndexing(const SQLVTSCIndexing *other) const override;

private:
    SQLVTSCValueExpr *array;
    SQLVTSCValueExpr *index;

public:
    // Both operands; a combined column raises 42I09.
    SQLVTSCValueExpr *MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                          SQLVTWhereUsedMgr *whereUsed, Bool inExpression) override;
    // An INTEGER index (42T07) into an array (42I06) delivers the array's element types.
    void ValidateTypes() const override;
    void ValidateArrayUsage() const override;
    void GetPossibleTypes(SQLTypeSet *types) const override { array->GetPossibleTypes(types); }
    SQLVTSCValueExpr *Cast(SQLType type, Bool promote) override;
};

// x(n): an array element or a substring start, decided once the column's type is known.
class SQLVTSCSubstrOrIndexing : public SQLVTSCValueExpr {
public:
    SQLVTSCSubstrOrIndexing(SQLVTSCValueExpr *subject, SQLVTSCValueExpr *second);
    ~SQLVTSCSubstrOrIndexing() override;
    const SQLVTSCValueExpr *GetSubject() const { return subject; }
    SQLVTSCValueExpr *GetSubject() { return subject; }
    SQLVTSCValueExpr *GetSecond() { return second; }
    Bool IsSubstrOrIndexing() const override { return true; }
    SQLVTSCSubstrOrIndexing *AsSubstrOrIndexing() override { return this; }
    void Log() const override;
    SQLVTSCValueExpr *Copy() override;
    void MapColumnIds(int level, SQLColumnIdMappingList *mappings) override;
    SQLRSSCValueExpr *CreateRS(SQLStatementExecContext *context) override;
    Bool IsSameValueExpr2(const SQLVTSCValueExpr *other) const override { return other->IsSameSubstrOrIndexing(this); }
    Bool IsSameSubstrOrIndexing(const SQLVTSCSubstrOrIndexing *other) const override;

private:
    SQLVTSCValueExpr *subject;
    SQLVTSCValueExpr *second;

public:
    // A substring from position second when the subject is a single value, else element
    // second of the array; 42I09, 42I50, 42T06, 42T07, 42T09, 42T10.
    SQLVTSCValueExpr *MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                          SQLVTWhereUsedMgr *whereUsed, Bool inExpression) override;
    void ValidateTypes() const override;
    void ValidateArrayUsage() const override;
    void GetPossibleTypes(SQLTypeSet *types) const override;
    SQLVTSCValueExpr *Cast(SQLType type, Bool promote) override;

private:
    Bool isElement() const { return subject->GetArrayDepth() >= 2; }
};

class SQLVTSCTrim : public SQLVTSCValueExpr {
public:
    // character may be null.
    SQLVTSCTrim(SQLTrimSpec trimSide, SQLVTSCValueExpr *character, SQLVTSCValueExpr *source);
    ~SQLVTSCTrim() override;
    void Log() const override;
    SQLVTSCValueExpr *Copy() override;
    void MapColumnIds(int level, SQLColumnIdMappingList *mappings) override;
    SQLRSSCValueExpr *CreateRS(SQLStatementExecContext *context) override;
    Bool IsSameValueExpr2(const SQLVTSCValueExpr *other) const override { return other->IsSameTrim(this); }
    Bool IsSameTrim(const SQLVTSCTrim *other) const override;

private:
    SQLTrimSpec trimSide;
    SQLVTSCValueExpr *character;
    SQLVTSCValueExpr *source;

public:
    // A STRING value and trim character (42T30), each a single value (42I50, 42I10).
    SQLVTSCValueExpr *MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                          SQLVTWhereUsedMgr *whereUsed, Bool inExpression) override;
    void ValidateTypes() const override;
    void ValidateArrayUsage() const override;
    void GetPossibleTypes(SQLTypeSet *types) const override;
    SQLVTSCValueExpr *Cast(SQLType type, Bool promote) override;
};

// ML_ONE_LANG, ML_LANG_OF and ML_CHECK_IN_LANG over a column and a language.
class SQLVTSCMLFunction : public SQLVTSCValueExpr {
public:
    enum Kind : int { OneLang = 0, LangOf = 1, CheckInLang = 2 };
    SQLVTSCMLFunction(Kind kind, SQLVTSCValueExpr *language, SQLVTSCValueExpr *column);
    ~SQLVTSCMLFunction() override;
    Kind GetKind() const { return kind; }
    void Log() const override;
    SQLVTSCValueExpr *Copy() override;
    void MapColumnIds(int level, SQLColumnIdMappingList *mappings) override;
    SQLRSSCValueExpr *CreateRS(SQLStatementExecContext *context) override;
    // Same function, argument and language (the same parameter or equal codes).
    Bool IsSameValueExpr2(const SQLVTSCValueExpr *other) const override { return other->IsSameMLFunction(this); }
    Bool IsSameMLFunction(const SQLVTSCMLFunction *other) const override;

private:
    Kind kind;
    SQLVTSCValueExpr *language;
    SQLVTSCValueExpr *column;

public:
    // "ml_one_lang", "ml_lang_of" or "ml_check_in_lang".
    const char *GetName() const;
    // Over a whole multi-language value (42T32, 42I50, 42I10); over a plain string the
    // function is not needed and Cast replaces it by the value, "und  " or 0.
    SQLVTSCValueExpr *MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                          SQLVTWhereUsedMgr *whereUsed, Bool inExpression) override;
    void ValidateTypes() const override;
    void ValidateArrayUsage() const override;
    void GetPossibleTypes(SQLTypeSet *types) const override;
    SQLVTSCValueExpr *Cast(SQLType type, Bool promote) override;
};

class SQLVTSCMLOneLang : public SQLVTSCMLFunction {
public:
    SQLVTSCMLOneLang(SQLVTSCValueExpr *language, SQLVTSCValueExpr *column)
        : SQLVTSCMLFunction(OneLang, language, column) {}
};

class SQLVTSCMLLangOf : public SQLVTSCMLFunction {
public:
    SQLVTSCMLLangOf(SQLVTSCValueExpr *language, SQLVTSCValueExpr *column)
        : SQLVTSCMLFunction(LangOf, language, column) {}
};

class SQLVTSCMLCheckInLang : public SQLVTSCMLFunction {
public:
    SQLVTSCMLCheckInLang(SQLVTSCValueExpr *language, SQLVTSCValueExpr *column)
        : SQLVTSCMLFunction(CheckInLang, language, column) {}
};
