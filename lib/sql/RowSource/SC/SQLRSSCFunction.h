// The engine's named scalar functions: a result store and shared arguments, prepared in
// order; sameness by name and arguments; the classes add their own field and evaluation.
#pragma once

#include "sql/RowSource/SC/SQLRSSCValueExpr.h"
#include "sql/Templates/Instances/DynamicArray.h"
#include "sql/Type/SQLDataType.h"
#include "sql/ValueStore/SQLValueStore.h"

class SQLRSSCFunction : public SQLRSSCValueExpr {
public:
    void createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) override;
    RefPtr<SQLRSNatValueExpr> createNatValueExpr(SQLColumnRef2NatValueExprMap *map, void *context) const override;
    SQLRSSCFunction() : arguments(10), argumentValues(10) {}

    // Takes ownership of the argument (a counted reference).
    void AppendArgument(SQLRSSCValueExpr *argument) { arguments.Insert(RefPtr<SQLRSSCValueExpr>(argument)); }
    int NrArguments() const { return arguments.NrElements(); }
    const SQLRSSCValueExpr *Argument(int i) const { return arguments[i].Get(); }

    void Cost(double &subqueryCost, double &operationCost) const override;
    void AcceptVisit(SQLVisitor &visitor) override;
    void GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) override;
    SQLTruthValue NullValueOnNullifiedCols(int level, IntervalList *columns) override;
    void Optimize() override;
    const SQLValueStore *Prepare(SQLRSPrepareContext *context) override;
    void Reset() override;
    Bool IsSameValueExpr(const SQLRSSCValueExpr *other) const override { return other->IsSameFunction(this); }
    Bool IsSameFunction(const SQLRSSCFunction *other) const override;
    SQLRSSCValueExpr *CRefs2ParameterRefs(int level, intList *columns, pSQLParameterList *parameters) override;
    void Log() const override;

    // Lets each argument accept the visitor, in order.
    void VisitArguments(SQLVisitor &visitor);
    virtual int GetNetworkToken() const = 0;
    virtual const char *GetName() const = 0;

protected:
    // What a function writes between its token and its argument count.
    virtual void writeOwnItems(SQLTokenString *) {}
    // Appends a clone of every argument to copy, in order; returns copy.
    SQLRSSCValueExpr *CloneArguments(SQLRSSCFunction *copy, const List<SQLParameter *> *parameters) const;
    // The one-argument functions: evaluates the operand; false (result NULL) when it is NULL.
    bool evaluateOperand();
    const SQLValueStore *operandValue() const { return argumentValues[0]; }

    DynamicArray<RefPtr<SQLRSSCValueExpr>> arguments;
    DynamicArray<const SQLValueStore *> argumentValues;
    SQLValueStore result;
};

// CAST between the four pairs a run-time cast exists for.
class SQLRSSCCast : public SQLRSSCFunction {
public:
    explicit SQLRSSCCast(const SQLDataType &target) : target(target) {}
    void AcceptVisit(SQLVisitor &visitor) override;
    SQLColumnDescriptor GetColumnDescriptor() const override;
    // Values the target cannot take raise 42I91 (318).
    void Evaluate() override;
    Bool IsSameValueExpr(const SQLRSSCValueExpr *other) const override { return other->IsSameCast(this); }
    Bool IsSameCast(const SQLRSSCCast *other) const override;
    void Log() const override;
    SQLRSSCValueExpr *Clone(const List<SQLParameter *> *parameters) const override {
        return CloneArguments(new SQLRSSCCast(target), parameters);
    }
    int GetNetworkToken() const override { return 571; }
    void writeOwnItems(SQLTokenString *target) override;
    const char *GetName() const override { return "CAST"; }
    RefPtr<SQLRSNatValueExpr> createNatValueExpr(SQLColumnRef2NatValueExprMap *map, void *context) const override;
    const SQLDataType &Target() const { return target; }

private:
    SQLDataType target;
};

class SQLRSSCExtract : public SQLRSSCFunction {
public:
    explicit SQLRSSCExtract(SQLDateTimeField field) : field(field) {}
    void AcceptVisit(SQLVisitor &visitor) override;
    SQLColumnDescriptor GetColumnDescriptor() const override;
    // A time stamp outside 32-bit seconds raises 42I91 (318).
    void Evaluate() override;
    Bool IsSameValueExpr(const SQLRSSCValueExpr *other) const override { return other->IsSameExtract(this); }
    Bool IsSameExtract(const SQLRSSCExtract *other) const override {
        return other->field == field && IsSameFunction(other);
    }
    void Log() const override;
    SQLRSSCValueExpr *Clone(const List<SQLParameter *> *parameters) const override {
        return CloneArguments(new SQLRSSCExtract(field), parameters);
    }
    int GetNetworkToken() const override { return 572; }
    void writeOwnItems(SQLTokenString *target) override;
    const char *GetName() const override { return "EXTRACT"; }
    RefPtr<SQLRSNatValueExpr> createNatValueExpr(SQLColumnRef2NatValueExprMap *map, void *context) const override;
    SQLDateTimeField Field() const { return field; }

private:
    SQLDateTimeField field;
};

// UPPER (upper set) or LOWER.
class SQLRSSCFold : public SQLRSSCFunction {
public:
    explicit SQLRSSCFold(Bool upper) : upper(upper) {}
    void AcceptVisit(SQLVisitor &visitor) override;
    SQLColumnDescriptor GetColumnDescriptor() const override;
    // A failed conversion raises 22502 (330).
    void Evaluate() override;
    Bool IsSameValueExpr(const SQLRSSCValueExpr *other) const override { return other->IsSameFold(this); }
    Bool IsSameFold(const SQLRSSCFold *other) const override { return other->upper == upper && IsSameFunction(other); }
    SQLRSSCValueExpr *Clone(const List<SQLParameter *> *parameters) const override {
        return CloneArguments(new SQLRSSCFold(upper), parameters);
    }
    int GetNetworkToken() const override { return upper ? 573 : 574; }
    const char *GetName() const override { return upper ? "UPPER" : "LOWER"; }
    RefPtr<SQLRSNatValueExpr> createNatValueExpr(SQLColumnRef2NatValueExprMap *map, void *context) const override;

private:
    Bool upper;
};

// CONVERT_TZ(time stamp, from zone, to zone): the time stamp's UTC reading taken as local
// time of the from zone, given as the local time of that instant in the to zone. Works on
// the process-wide zone name and puts it back on every exit.
class SQLRSSCConvertTZ : public SQLRSSCFunction {
public:
    SQLColumnDescriptor GetColumnDescriptor() const override;
    // Bad or long zone names and stamps the zones cannot convert raise 42I91 (318).
    void Evaluate() override;
    SQLRSSCValueExpr *Clone(const List<SQLParameter *> *parameters) const override {
        return CloneArguments(new SQLRSSCConvertTZ, parameters);
    }
    int GetNetworkToken() const override { return 570; }
    const char *GetName() const override { return "CONVERT_TZ"; }
};
