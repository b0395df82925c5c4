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

private:
    SQLVTSCValueExpr *operand;
    SQLDataType target;
};

class SQLVTSCSubstr : public SQLVTSCValueExpr {
public:
    // length may be null.
    SQLVTSCSubstr(SQLVTSCValueExpr *string, SQLVTSCValueExpr *start, SQLVTSCValueExpr *length);
    ~SQLVTSCSubstr() override;
    void Log() const override;

private:
    SQLVTSCValueExpr *string;
    SQLVTSCValueExpr *start;
    SQLVTSCValueExpr *length;
};

class SQLVTSCIndexing : public SQLVTSCValueExpr {
public:
    SQLVTSCIndexing(SQLVTSCValueExpr *array, SQLVTSCValueExpr *index);
    ~SQLVTSCIndexing() override;
    void Log() const override;

private:
    SQLVTSCValueExpr *array;
    SQLVTSCValueExpr *index;
};

// x(n): an array element or a substring start, decided once the column's type is known.
class SQLVTSCSubstrOrIndexing : public SQLVTSCValueExpr {
public:
    SQLVTSCSubstrOrIndexing(SQLVTSCValueExpr *subject, SQLVTSCValueExpr *second);
    ~SQLVTSCSubstrOrIndexing() override;
    const SQLVTSCValueExpr *GetSubject() const { return subject; }
    SQLVTSCValueExpr *GetSubject() { return subject; }
    Bool IsSubstrOrIndexing() const override { return true; }
    SQLVTSCSubstrOrIndexing *AsSubstrOrIndexing() override { return this; }
    void Log() const override;

private:
    SQLVTSCValueExpr *subject;
    SQLVTSCValueExpr *second;
};

class SQLVTSCTrim : public SQLVTSCValueExpr {
public:
    // character may be null.
    SQLVTSCTrim(SQLTrimSpec spec, SQLVTSCValueExpr *character, SQLVTSCValueExpr *source);
    ~SQLVTSCTrim() override;
    void Log() const override;

private:
    SQLTrimSpec spec;
    SQLVTSCValueExpr *character;
    SQLVTSCValueExpr *source;
};

// ML_ONE_LANG, ML_LANG_OF and ML_CHECK_IN_LANG over a column and a language.
class SQLVTSCMLFunction : public SQLVTSCValueExpr {
public:
    enum Kind : int { OneLang = 0, LangOf = 1, CheckInLang = 2 };
    SQLVTSCMLFunction(Kind kind, SQLVTSCValueExpr *language, SQLVTSCValueExpr *column);
    ~SQLVTSCMLFunction() override;
    Kind GetKind() const { return kind; }
    void Log() const override;

private:
    Kind kind;
    SQLVTSCValueExpr *language;
    SQLVTSCValueExpr *column;
};

class SQLVTSCMLOneLang : public SQLVTSCMLFunction {
public:
    SQLVTSCMLOneLang(SQLVTSCValueExpr *language, SQLVTSCValueExpr *column) : SQLVTSCMLFunction(OneLang, language, column) {}
};

class SQLVTSCMLLangOf : public SQLVTSCMLFunction {
public:
    SQLVTSCMLLangOf(SQLVTSCValueExpr *language, SQLVTSCValueExpr *column) : SQLVTSCMLFunction(LangOf, language, column) {}
};

class SQLVTSCMLCheckInLang : public SQLVTSCMLFunction {
public:
    SQLVTSCMLCheckInLang(SQLVTSCValueExpr *language, SQLVTSCValueExpr *column)
        : SQLVTSCMLFunction(CheckInLang, language, column) {}
};
