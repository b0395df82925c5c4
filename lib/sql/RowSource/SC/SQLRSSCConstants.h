// The six constants of run-time expressions: their value stands in the result store from
// construction on, so Evaluate has nothing to do.
#pragma once

#include "sql/RowSource/SC/SQLRSSCValueExpr.h"
#include "sql/ValueStore/SQLValueStore.h"

// Represents literals as expression nodes whose value is written once by the constructor and then
// read straight from the node's own store. Prepare hands out that store's address, and readers use
// it without any evaluation step. The base class answers what is alike for all literals: fixed
// cost, no column references, no NULL. Each derived class adds its setter, its clone and its
// sameness test, which runs as a double dispatch: IsSameValueExpr asks the other node, which
// compares only if it is of the same kind.
class SQLRSSCConstant : public SQLRSSCValueExpr {
public:
    void Cost(double &subqueryCost, double &operationCost) const override {
        subqueryCost = 0;
        operationCost = 1;
    }
    void GetColumnRefs(int, SQLRSSCColumnRefType, pSQLRSSCColumnRefList *) override {}
    // A literal does not depend on any column, so nullifying columns cannot make it NULL.
    SQLTruthValue NullValueOnNullifiedCols(int, IntervalList *) override { return TV_FALSE; }
    void Optimize() override {}
    // The returned address points into this node, so it is valid only as long as the constant
    // lives.
    const SQLValueStore *Prepare(SQLRSPrepareContext *) override { return &result; }
    void Evaluate() final {}
    // Goes together with the empty Evaluate: both are final, so a derived constant cannot start
    // computing something while callers are told there is nothing to do.
    bool EvaluatesNothing() const final { return true; }
    void Reset() override {}
    // Returns itself because there is no column to replace; callers can store the result over
    // their pointer in the same way as for nodes that do get replaced.
    SQLRSSCValueExpr *CRefs2ParameterRefs(int, intList *, pSQLParameterList *) override { return this; }
    SQLColumnDescriptor GetColumnDescriptor() const override;
    const SQLValueStore &Value() const { return result; }

protected:
    // "Name(" value ")".
    void logAs(const char *name) const;
    // Derived constructors must set this, since the base leaves it as default-constructed and
    // Prepare exposes it as it is.
    SQLValueStore result;
};

// A string literal given as bytes with an explicit length, so no terminating NUL is needed and one
// inside the value does not end it.
class SQLRSSCStringConst : public SQLRSSCConstant {
public:
    void createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) override;
    RefPtr<SQLRSNatValueExpr> createNatValueExpr(SQLColumnRef2NatValueExprMap *map, void *context) const override;
    _qp_operand *createQPoperand(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params,
                                 MalId id) const override;
    SQLRSSCStringConst(const unsigned char *bytes, unsigned length) { result.SetString(bytes, length); }
    void AcceptVisit(SQLVisitor &visitor) override;
    SQLColumnDescriptor GetColumnDescriptor() const override;
    Bool IsSameValueExpr(const SQLRSSCValueExpr *other) const override { return other->IsSameStringConst(this); }
    Bool IsSameStringConst(const SQLRSSCStringConst *other) const override;
    Bool IsStringConst() const override { return true; }
    void Log() const override { logAs("StringConst("); }
    // The parameter list is ignored, as a literal contains no parameters; the copy is built from
    // the stored bytes and length.
    SQLRSSCValueExpr *Clone(const List<SQLParameter *> *) const override {
        return new SQLRSSCStringConst(result.Bytes(), result.Length());
    }
};

// A literal of raw bytes. Its layout matches the string constant, but it is stored through SetRaw
// and its sameness follows the value store's comparison instead of memcmp.
class SQLRSSCRawConst : public SQLRSSCConstant {
public:
    void createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) override;
    RefPtr<SQLRSNatValueExpr> createNatValueExpr(SQLColumnRef2NatValueExprMap *map, void *context) const override;
    _qp_operand *createQPoperand(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params,
                                 MalId id) const override;
    SQLRSSCRawConst(const unsigned char *bytes, unsigned length) { result.SetRaw(bytes, length); }
    void AcceptVisit(SQLVisitor &visitor) override;
    SQLColumnDescriptor GetColumnDescriptor() const override;
    Bool IsSameValueExpr(const SQLRSSCValueExpr *other) const override { return other->IsSameRawConst(this); }
    Bool IsSameRawConst(const SQLRSSCRawConst *other) const override;
    Bool IsRawConst() const override { return true; }
    void Log() const override { logAs("RawConst("); }
    SQLRSSCValueExpr *Clone(const List<SQLParameter *> *) const override {
        return new SQLRSSCRawConst(result.Bytes(), result.Length());
    }
};

// An integer literal kept in value.i; GetValue reads it directly, without a Prepare.
class SQLRSSCIntegerConst : public SQLRSSCConstant {
public:
    void createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) override;
    RefPtr<SQLRSNatValueExpr> createNatValueExpr(SQLColumnRef2NatValueExprMap *map, void *context) const override;
    _qp_operand *createQPoperand(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params,
                                 MalId id) const override;
    explicit SQLRSSCIntegerConst(int v) { result.SetInteger(v); }
    void AcceptVisit(SQLVisitor &visitor) override;
    Bool IsSameValueExpr(const SQLRSSCValueExpr *other) const override { return other->IsSameIntegerConst(this); }
    Bool IsSameIntegerConst(const SQLRSSCIntegerConst *other) const override {
        return other->result.value.i == result.value.i;
    }
    Bool IsIntegerConst() const override { return true; }
    int GetValue() const { return result.value.i; }
    void Log() const override { logAs("IntegerConst("); }
    SQLRSSCValueExpr *Clone(const List<SQLParameter *> *) const override {
        return new SQLRSSCIntegerConst(result.value.i);
    }
};

class SQLRSSCRealConst : public SQLRSSCConstant {
public:
    void createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) override;
    RefPtr<SQLRSNatValueExpr> createNatValueExpr(SQLColumnRef2NatValueExprMap *map, void *context) const override;
    _qp_operand *createQPoperand(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params,
                                 MalId id) const override;
    explicit SQLRSSCRealConst(double v) { result.SetReal(v); }
    void AcceptVisit(SQLVisitor &visitor) override;
    Bool IsSameValueExpr(const SQLRSSCValueExpr *other) const override { return other->IsSameRealConst(this); }
    // Plain floating-point equality: 0.0 and -0.0 are the same, a NaN is not even the same as
    // itself, and 0.1 + 0.2 differs from 0.3.
    Bool IsSameRealConst(const SQLRSSCRealConst *other) const override {
        return other->result.value.r == result.value.r;
    }
    void Log() const override { logAs("RealConst("); }
    SQLRSSCValueExpr *Clone(const List<SQLParameter *> *) const override {
        return new SQLRSSCRealConst(result.value.r);
    }
};

// A date literal held as a day number. It sits in value.i, the member that integer constants use
// too.
class SQLRSSCDateConst : public SQLRSSCConstant {
public:
    void createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) override;
    RefPtr<SQLRSNatValueExpr> createNatValueExpr(SQLColumnRef2NatValueExprMap *map, void *context) const override;
    _qp_operand *createQPoperand(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params,
                                 MalId id) const override;
    explicit SQLRSSCDateConst(int dayNumber) { result.SetDate(dayNumber); }
    void AcceptVisit(SQLVisitor &visitor) override;
    Bool IsSameValueExpr(const SQLRSSCValueExpr *other) const override { return other->IsSameDateConst(this); }
    // Runs only when both nodes are dates, so an integer constant with an equal number in value.i
    // does not get here.
    Bool IsSameDateConst(const SQLRSSCDateConst *other) const override {
        return other->result.value.i == result.value.i;
    }
    void Log() const override { logAs("DateConst("); }
    SQLRSSCValueExpr *Clone(const List<SQLParameter *> *) const override {
        return new SQLRSSCDateConst(result.value.i);
    }
};

// A timestamp literal in UTC seconds, held in value.l as a 64-bit number. That range is wider than
// the 32-bit one CONVERT_TZ accepts.
class SQLRSSCTimestampConst : public SQLRSSCConstant {
public:
    void createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) override;
    RefPtr<SQLRSNatValueExpr> createNatValueExpr(SQLColumnRef2NatValueExprMap *map, void *context) const override;
    _qp_operand *createQPoperand(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params,
                                 MalId id) const override;
    explicit SQLRSSCTimestampConst(long long utcSeconds) { result.SetTimestamp(utcSeconds); }
    void AcceptVisit(SQLVisitor &visitor) override;
    Bool IsSameValueExpr(const SQLRSSCValueExpr *other) const override { return other->IsSameTimestampConst(this); }
    Bool IsSameTimestampConst(const SQLRSSCTimestampConst *other) const override {
        return other->result.value.l == result.value.l;
    }
    void Log() const override { logAs("TimestampConst("); }
    SQLRSSCValueExpr *Clone(const List<SQLParameter *> *) const override {
        return new SQLRSSCTimestampConst(result.value.l);
    }
};
