// The multi-language functions: the text of one data language (MLOneLang), the code of the
// language it is in (MLLangOf) and whether it is in the asked language (MLCheckInLang). The
// operand is an ML_STRING, an ARRAY with one element per data language, or a plain STRING.
#pragma once

#include "sql/RowSource/SC/SQLRSSCFunction.h"

class SQLRSSCMLFunction : public SQLRSSCFunction {
public:
    explicit SQLRSSCMLFunction(int language) : language(language) {}
    int Language() const { return language; }
    void Log() const override;

protected:
    void writeOwnItems(SQLTokenString *target) override;
    // The value of the asked language: the element of an ARRAY (NULL beyond it), else the
    // operand; null when it is NULL (the result is then set NULL).
    const SQLValueStore *languageValue();
    // A value of a type these functions do not take (a driver's value may be one): QP999.
    [[noreturn]] void unexpectedType(const SQLValueStore *v, const char *function) const;
    bool sameLanguage(const SQLRSSCMLFunction *other) const {
        return other->language == language && IsSameFunction(other);
    }
    virtual const char *className() const = 0;

    int language;
};

class SQLRSSCMLOneLang : public SQLRSSCMLFunction {
public:
    using SQLRSSCMLFunction::SQLRSSCMLFunction;
    void AcceptVisit(SQLVisitor &visitor) override;
    SQLColumnDescriptor GetColumnDescriptor() const override;
    void Evaluate() override;
    Bool IsSameValueExpr(const SQLRSSCValueExpr *other) const override { return other->IsSameMLOneLang(this); }
    Bool IsSameMLOneLang(const SQLRSSCMLOneLang *other) const override { return sameLanguage(other); }
    Bool IsMLOneLang() const override { return true; }
    SQLRSSCValueExpr *Clone(const List<SQLParameter *> *parameters) const override {
        return CloneArguments(new SQLRSSCMLOneLang(language), parameters);
    }
    int GetNetworkToken() const override { return 575; }
    const char *GetName() const override { return "MLOneLang"; }
    RefPtr<SQLRSNatValueExpr> createNatValueExpr(SQLColumnRef2NatValueExprMap *map, void *context) const override;
    _qp_operand *createQPoperand(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params,
                                 MalId id) const override;

protected:
    const char *className() const override { return "SQLRSSCMLOneLang"; }
};

class SQLRSSCMLLangOf : public SQLRSSCMLFunction {
public:
    using SQLRSSCMLFunction::SQLRSSCMLFunction;
    void AcceptVisit(SQLVisitor &visitor) override;
    SQLColumnDescriptor GetColumnDescriptor() const override;
    void Evaluate() override;
    Bool IsSameValueExpr(const SQLRSSCValueExpr *other) const override { return other->IsSameMLLangOf(this); }
    Bool IsSameMLLangOf(const SQLRSSCMLLangOf *other) const override { return sameLanguage(other); }
    SQLRSSCValueExpr *Clone(const List<SQLParameter *> *parameters) const override {
        return CloneArguments(new SQLRSSCMLLangOf(language), parameters);
    }
    int GetNetworkToken() const override { return 576; }
    const char *GetName() const override { return "MLLangOf"; }
    RefPtr<SQLRSNatValueExpr> createNatValueExpr(SQLColumnRef2NatValueExprMap *map, void *context) const override;

protected:
    const char *className() const override { return "SQLRSSCMLLangOf"; }
};

class SQLRSSCMLCheckInLang : public SQLRSSCMLFunction {
public:
    using SQLRSSCMLFunction::SQLRSSCMLFunction;
    void AcceptVisit(SQLVisitor &visitor) override;
    SQLColumnDescriptor GetColumnDescriptor() const override;
    void Evaluate() override;
    Bool IsSameValueExpr(const SQLRSSCValueExpr *other) const override { return other->IsSameMLCheckInLang(this); }
    Bool IsSameMLCheckInLang(const SQLRSSCMLCheckInLang *other) const override { return sameLanguage(other); }
    SQLRSSCValueExpr *Clone(const List<SQLParameter *> *parameters) const override {
        return CloneArguments(new SQLRSSCMLCheckInLang(language), parameters);
    }
    int GetNetworkToken() const override { return 577; }
    const char *GetName() const override { return "MLCheckInLang"; }
    RefPtr<SQLRSNatValueExpr> createNatValueExpr(SQLColumnRef2NatValueExprMap *map, void *context) const override;

protected:
    const char *className() const override { return "SQLRSSCMLCheckInLang"; }
};
