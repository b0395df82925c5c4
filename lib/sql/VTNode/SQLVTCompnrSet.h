// Company-number sets (1024 bits: companies 0-999, bit 1000 = unrestricted) and the set
// expressions that conditions and joins build over the tables' sets.
#pragma once

#include <cstdint>

#include "sql/Templates/Instances/RefPtr.h"
#include "sql/include/SQLBasicTypes.h"

class SQLParameter;
class SQLVTCompnrSet;
class SQLVTCompnrSetColumnRef;
class SQLVTSCColumnRef;

class SQLVTCompnrSetExpr {
public:
    virtual ~SQLVTCompnrSetExpr() = default;
    virtual Bool ContainsCompnrSetColumnRef() const { return false; }
    virtual SQLParameter *GetParameterOfCompnrSetColumnRef() const { return nullptr; }
    virtual const SQLVTSCColumnRef *GetColumnRefOfCompnrSetColumnRef() const { return nullptr; }
    virtual Bool IsCompnrSetColumnRef() const { return false; }
    virtual SQLVTCompnrSetColumnRef *AsCompnrSetColumnRef() { return nullptr; }
    virtual SQLVTCompnrSet Evaluate() const = 0;
    // Writes the expression on the current trace line.
    virtual void Log() const = 0;
};

class SQLVTCompnrSet : public SQLVTCompnrSetExpr {
public:
    static constexpr int kWords = 32;
    static constexpr int kUnrestrictedBit = 1000;
    static constexpr int kMaxCompnr = 999;

    // The empty set.
    SQLVTCompnrSet() = default;
    // All 1024 bits, no parameter: nothing restricts the table.
    static SQLVTCompnrSet Full();
    // All bits but the unrestricted one, bound to parameter (may be null).
    static SQLVTCompnrSet AnyOf(SQLParameter *parameter);

    // compnr must lie in 0 .. 1023.
    void Add(int compnr) { bits[compnr >> 5] |= 1u << (compnr & 31); }
    Bool Contains(int compnr) const { return (bits[compnr >> 5] >> (compnr & 31)) & 1u; }
    Bool IsUnrestricted() const { return Contains(kUnrestrictedBit); }
    SQLParameter *GetParameter() const { return parameter; }
    void SetParameter(SQLParameter *p) { parameter = p; }

    static SQLVTCompnrSet Intersect(const SQLVTCompnrSet &a, const SQLVTCompnrSet &b);
    static SQLVTCompnrSet Union(const SQLVTCompnrSet &a, const SQLVTCompnrSet &b);
    // Equal bits and the same parameter (by id).
    Bool operator==(const SQLVTCompnrSet &other) const;

    // Iteration over the members 0 .. 999 in ascending order.
    void ResetCursor() { cursor = -1; }
    Bool _next();
    int GetCursor() const { return cursor; }

    SQLVTCompnrSet Evaluate() const override;
    // "{1-3,7}", then "*" when unrestricted, then "?" and the parameter's id when bound.
    void Log() const override;

private:
    uint32_t bits[kWords] = {};
    SQLParameter *parameter = nullptr;
    int cursor = -1;
};

// The current set of one table.
class SQLVTCompnrSetVariable : public SQLVTCompnrSetExpr {
public:
    explicit SQLVTCompnrSetVariable(SQLVTCompnrSet *set) : set(set), setNo(_sSetNo++) {}
    SQLVTCompnrSet Evaluate() const override;
    void Log() const override;
    static int _sSetNo;

private:
    SQLVTCompnrSet *set;
    int setNo;
};

// The company that a statement parameter names.
class SQLVTCompnrSetParameter : public SQLVTCompnrSetExpr {
public:
    explicit SQLVTCompnrSetParameter(SQLParameter *parameter) : parameter(parameter) {}
    SQLVTCompnrSet Evaluate() const override;
    void Log() const override;

private:
    SQLParameter *parameter;
};

// The company of the other side of a company-number join, known only row by row: bound to the
// join's hidden parameter once the join has one.
class SQLVTCompnrSetColumnRef : public SQLVTCompnrSetExpr {
public:
    // Neither is owned; parameter may be null.
    SQLVTCompnrSetColumnRef(const SQLVTSCColumnRef *columnRef, SQLParameter *parameter)
        : columnRef(columnRef), parameter(parameter) {}
    Bool ContainsCompnrSetColumnRef() const override { return true; }
    SQLParameter *GetParameterOfCompnrSetColumnRef() const override { return parameter; }
    const SQLVTSCColumnRef *GetColumnRefOfCompnrSetColumnRef() const override { return columnRef; }
    Bool IsCompnrSetColumnRef() const override { return true; }
    SQLVTCompnrSetColumnRef *AsCompnrSetColumnRef() override { return this; }
    void SetParameter(SQLParameter *p) { parameter = p; }
    SQLVTCompnrSet Evaluate() const override;
    void Log() const override;

private:
    const SQLVTSCColumnRef *columnRef;
    SQLParameter *parameter;
};

class SQLVTCompnrSetIntersection : public SQLVTCompnrSetExpr {
public:
    SQLVTCompnrSetIntersection(RefPtr<SQLVTCompnrSetExpr> left, RefPtr<SQLVTCompnrSetExpr> right)
        : left(left), right(right) {}
    Bool ContainsCompnrSetColumnRef() const override;
    // The one operand's, or null when both (or neither) have a column reference.
    SQLParameter *GetParameterOfCompnrSetColumnRef() const override;
    const SQLVTSCColumnRef *GetColumnRefOfCompnrSetColumnRef() const override;
    SQLVTCompnrSet Evaluate() const override;
    void Log() const override;

private:
    const SQLVTCompnrSetExpr *soleColumnRefOperand() const;
    RefPtr<SQLVTCompnrSetExpr> left;
    RefPtr<SQLVTCompnrSetExpr> right;
};

class SQLVTCompnrSetUnion : public SQLVTCompnrSetExpr {
public:
    SQLVTCompnrSetUnion(RefPtr<SQLVTCompnrSetExpr> left, RefPtr<SQLVTCompnrSetExpr> right) : left(left), right(right) {}
    Bool ContainsCompnrSetColumnRef() const override;
    SQLVTCompnrSet Evaluate() const override;
    void Log() const override;

private:
    RefPtr<SQLVTCompnrSetExpr> left;
    RefPtr<SQLVTCompnrSetExpr> right;
};
