// msqlib's native statement factory: each operation rendered in SQLite with the engine's
// meaning, through the functions and collations msqlite registers on its connection
// (blank-padded string comparison, 32-bit integer arithmetic, 22012 for a zero divisor),
// or refused, so that the engine keeps that part: never other rows.
#pragma once

#include "sql/RowSource/Native/SQLRSNatStatementFactory.h"
#include "sql/RowSource/Native/SQLRSNatValueExpr.h"
#include "sql/Type/SQLColumnDescriptor.h"

namespace msqlib {

// A column of a query outside the native statement: bound with the enclosing row's value.
class NativeOuterColumn : public SQLRSNatParameterRef {
public:
    // The parameter is null, since the value comes from a row and not from a statement parameter.
    // The base receives a heap copy of the descriptor, so the caller's own need not outlive the
    // call.
    NativeOuterColumn(int level, int column, const SQLColumnDescriptor &descriptor)
        : SQLRSNatParameterRef(nullptr, level, new SQLColumnDescriptor(descriptor)), column(column) {}
    // With the level held by the base it forms a (level, column) pair, the form in which
    // MsqlibFetch::OuterStores takes its columns.
    int column;
};

// Declares no data of its own, so one instance can serve all statements. A method either returns a
// node, whose SQL text is written only when the node is printed, or throws SQLExUnsupported. A
// refusal deep inside an expression thus abandons every node being built around it, and each
// method must leave nothing behind when an operand's translation throws.
class NativeFactory : public SQLRSNatStatementFactory {
public:
    static NativeFactory &Instance();

    SQLRSNatDerivedTable *CreateDerivedTable() override;
    // Returns a bare pointer to a new node, as CreateDerivedTable does, whereas the other
    // operations return counted references.
    SQLRSNatValueExpr *CreateStringConst(const char *text, int length) override;
    // Add, subtract and multiply share one rendering: the result wraps only if both operands are
    // INTEGER, and one REAL operand is enough to take the other path.
    ValueRef CreateAdd(Map *map, SQLRSSCValueExpr *l, SQLRSSCValueExpr *r) override;
    ValueRef CreateSubtract(Map *map, SQLRSSCValueExpr *l, SQLRSSCValueExpr *r) override;
    ValueRef CreateMultiply(Map *map, SQLRSSCValueExpr *l, SQLRSSCValueExpr *r) override;
    ValueRef CreateDivide(Map *map, SQLRSSCValueExpr *l, SQLRSSCValueExpr *r) override;
    ValueRef CreateConcatenate(Map *map, SQLRSSCValueExpr *l, SQLRSSCValueExpr *r) override;
    ValueRef CreateModulo(Map *map, SQLRSSCValueExpr *l, SQLRSSCValueExpr *r) override;
    ValueRef CreateCast(Map *map, SQLRSSCValueExpr *operand, const SQLDataType *target) override;
    ValueRef CreateExtract(Map *map, SQLRSSCValueExpr *operand, int field) override;
    ValueRef CreateFold(Map *map, SQLRSSCValueExpr *operand, int upper) override;
    ValueRef CreateSubstr(Map *map, SQLRSSCValueExpr *s, SQLRSSCValueExpr *start, SQLRSSCValueExpr *length) override;
    ValueRef CreateSimpleCase(Map *map, SQLRSSCValueExpr *operand, const SQLRSSCCase::WhenClauseList *whens,
                              SQLRSSCValueExpr *elseExpr) override;
    ValueRef CreateSearchedCase(Map *map, const SQLRSSCCase::WhenClauseList *whens,
                                SQLRSSCValueExpr *elseExpr) override;
    ValueRef CreateCoalesce(Map *map, const SQLRSSCCase::WhenClauseList *operands) override;
    ValueRef CreateTrim(Map *map, int spec, RefPtr<SQLRSSCValueExpr> *character,
                        RefPtr<SQLRSSCValueExpr> *source) override;
    // Codes for function are 0 MIN, 1 MAX, 2 SUM, 3 AVG and 4 COUNT; others are refused. Columns
    // of the argument are looked up in inputs, so there is no map parameter.
    ValueRef CreateSetFunction(DynamicArray<ValueRef> *inputs, int function,
                               RefPtr<SQLRSSCValueExpr> argument) override;
    ValueRef CreateTimestampConst(Map *map, int64_t value) override;
    ValueRef CreateIntervalDaysConst(Map *map, int days) override;
    ValueRef CreateIntervalSecondsConst(Map *map, int seconds) override;
    ValueRef CreateRawConst(Map *map, const void *bytes, int length) override;
    ValueRef CreateParameterRef(Map *map, SQLParameter *parameter) override;
    ValueRef CreateOuterColumnRef(Map *map, int level, int columnId, const SQLColumnDescriptor *descriptor) override;
    ValueRef CreateValueParameter(Map *map, const SQLValueStore *value) override;
    CondRef CreateAnd(Map *map, pSQLRSSCSearchCondList *operands) override;
    CondRef CreateOr(Map *map, pSQLRSSCSearchCondList *operands) override;
    CondRef CreateNot(Map *map, SQLRSSCSearchCond *operand) override;
    CondRef CreateComparison(Map *map, SQLCompOperator op, pSQLRSSCValueExprList *left,
                             pSQLRSSCValueExprList *right) override;
    CondRef CreateBetween(Map *map, pSQLRSSCValueExprList *values, pSQLRSSCValueExprList *low,
                          pSQLRSSCValueExprList *high) override;
    CondRef CreateInSet(Map *map, SQLRSSCValueExpr *value, pSQLRSSCValueExprList *set) override;
    // The subquery must have a native form and yield exactly one column of a type comparable with
    // value.
    CondRef CreateInSubquery(Map *map, SQLRSSCValueExpr *value, SQLRowSource *subquery) override;
    CondRef CreateLike(Map *map, SQLRSSCValueExpr *value, SQLRSSCValueExpr *pattern, SQLRSSCValueExpr *escape) override;
};

}  // namespace msqlib
