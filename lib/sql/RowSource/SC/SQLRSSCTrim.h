// TRIM(LEADING|TRAILING|BOTH [character] FROM source): the character (a blank when none is
// given) must be exactly one UXS character.
#pragma once

#include "sql/RowSource/SC/SQLRSSCValueExpr.h"
#include "sql/ValueStore/SQLValueStore.h"

class SQLRSSCTrim : public SQLRSSCValueExpr {
public:
    void createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) override;
    RefPtr<SQLRSNatValueExpr> createNatValueExpr(SQLColumnRef2NatValueExprMap *map, void *context) const override;
    // character empty: a blank. Each given expression gets a reference.
    SQLRSSCTrim(SQLTrimSpec spec, const RefPtr<SQLRSSCValueExpr> &character, const RefPtr<SQLRSSCValueExpr> &source)
        : spec(spec), character(character), source(source) {}

    void Cost(double &subqueryCost, double &operationCost) const override;
    void AcceptVisit(SQLVisitor &visitor) override;
    void GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) override;
    SQLColumnDescriptor GetColumnDescriptor() const override;
    SQLTruthValue NullValueOnNullifiedCols(int level, IntervalList *columns) override;
    void Optimize() override;
    const SQLValueStore *Prepare(SQLRSPrepareContext *context) override;
    // A character that is not one UXS character raises 22027.
    void Evaluate() override;
    void Reset() override;
    Bool IsSameValueExpr(const SQLRSSCValueExpr *other) const override { return other == this; }
    SQLRSSCValueExpr *CRefs2ParameterRefs(int level, intList *columns, pSQLParameterList *parameters) override;
    void Log() const override;
    SQLRSSCValueExpr *Clone(const List<SQLParameter *> *parameters) const override;

private:
    template <class F>
    void forEach(F f) const {
        if (!RefPtrIsNull(character)) f(character);
        f(source);
    }

    SQLTrimSpec spec;
    RefPtr<SQLRSSCValueExpr> character, source;
    const SQLValueStore *characterStore = nullptr;
    const SQLValueStore *sourceStore = nullptr;
    SQLValueStore result;
};

// Bytes of the UXS character at text[0] within the n bytes left: 4 for a 0x9B lead, else 1;
// a 0x9B lead with fewer than 4 bytes left is the rest, so a walk never reads past the value.
inline unsigned UxsCharLength(const unsigned char *text, unsigned n) {
    if (n == 0) return 0;
    return text[0] == 0x9B ? (n < 4 ? n : 4) : 1;
}
