// LIKE: the ANSI form (% and _, an optional one-byte escape) or a regular expression of the
// expression language that must match the whole subject. A constant pattern is compiled
// at Prepare; any other is compiled again only when its bytes or the escape's change.
#pragma once

#include <string>
#include <vector>

#include "sql/RowSource/SC/SQLRSSCSearchCond.h"

// Size of the area a pattern is compiled into; the compilers may fill all but its last byte.
constexpr unsigned kLikeWorkArea = 16384;

// Compiles pattern (length bytes, NUL-terminated in the ANSI form) into out and returns the
// code's length. Error 61 of the compiler (invalid escape sequence) raises 22025 (325), any
// other failure QP999 (215).
unsigned compileLikePattern(Bool ansi, const char *pattern, unsigned length, const char *escape, unsigned char *out,
                            unsigned outSize);
// True when code matches text; a match that runs out of its step budget raises QP999
// "Regular expression too complex".
bool matchLikePattern(const char *text, const unsigned char *code);

class SQLRSSCLike : public SQLRSSCSearchCond {
public:
    void createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) override;
    RefPtr<SQLRSNatSearchCond> createNatSearchCond(SQLColumnRef2NatValueExprMap *map, void *context) const override;
    _qp_expr_node *createQPexprnode(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params,
                                    MalId id) const override;
    // Takes ownership of the three expressions (escape may be null).
    SQLRSSCLike(SQLRSSCValueExpr *subject, SQLRSSCValueExpr *pattern, SQLRSSCValueExpr *escape, Bool ansi)
        : subject(subject), pattern(pattern), escape(escape), ansi(ansi) {}
    ~SQLRSSCLike() override {
        delete subject;
        delete pattern;
        delete escape;
    }

    SQLRSSCSearchCond *Clone(const List<SQLParameter *> *parameters) const override {
        return new SQLRSSCLike(subject->Clone(parameters), pattern->Clone(parameters),
                               escape ? escape->Clone(parameters) : nullptr, ansi);
    }
    // A constant pattern's errors (22019, 22025, QP999) surface here.
    void Prepare(SQLRSPrepareContext *context) override;
    SQLTruthValue Evaluate() override;
    void Reset() override;
    void Cost(double &subqueryCost, double &operationCost) const override;
    void AcceptVisit(SQLVisitor &visitor) override;
    void GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) override;
    SQLTruthValueSet PossibleValuesOnNullifiedCols(int level, IntervalList *columns) override;
    SQLRSSCSearchCond *Optimize() override;
    void CRefs2ParameterRefs(int level, intList *columns, pSQLParameterList *parameters) override;
    void Log() const override;

    Bool IsAnsi() const { return ansi; }
    bool HasCompiledPattern() const { return !compiled.empty(); }
    // Compilations since construction: a test's measure of the pattern cache.
    int Compilations() const { return compilations; }

private:
    // The escape's text; null without an escape. Sets unknown for a NULL escape; raises
    // 22019 unless it is one byte.
    const char *evaluateEscape(bool &unknown);
    // Compiles into code (kLikeWorkArea bytes) and counts it.
    unsigned compile(const SQLValueStore *p, const char *e, unsigned char *code);

    SQLRSSCValueExpr *subject;
    SQLRSSCValueExpr *pattern;
    SQLRSSCValueExpr *escape;
    Bool ansi;
    const SQLValueStore *subjectStore = nullptr;
    const SQLValueStore *patternStore = nullptr;
    const SQLValueStore *escapeStore = nullptr;
    // A constant pattern: its code exactly as long as compiled, or its answer when the
    // pattern or escape is NULL (unknownConstant).
    std::vector<unsigned char> compiled;
    bool unknownConstant = false;
    // A varying pattern: the code of the last one and what it was compiled from.
    std::vector<unsigned char> rowCode;
    std::string rowPattern;
    int rowEscape = -1;  // -1: none compiled yet
    int compilations = 0;
};
