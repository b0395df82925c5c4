// The in-process driver library's native statement factory: the nodes whose SQL form
// depends on its database. Each operation returns a new node or refuses with
// SQLExUnsupported; the slot order is what a library built against the engine relies on.
#pragma once

#include <cstdint>

#include "sql/RowSource/Native/SQLRSNatSearchCond.h"
#include "sql/RowSource/SC/SQLRSSCCase.h"
#include "sql/RowSource/SQLRSGroupSpec.h"

class SQLColumnRef2NatValueExprMap;
class SQLRSNatDerivedTable;
class SQLRSSCSearchCond;
class SQLRSSCValueExpr;
class SQLRowSource;
class SQLDataType;
class SQLParameter;
class SQLValueStore;
class SQLColumnDescriptor;

class SQLRSNatStatementFactory {
public:
    // The attached library's factory; stops the engine without one.
    static SQLRSNatStatementFactory *Instance();

    using Map = SQLColumnRef2NatValueExprMap;
    using ValueRef = RefPtr<SQLRSNatValueExpr>;
    using CondRef = RefPtr<SQLRSNatSearchCond>;

    virtual ~SQLRSNatStatementFactory() = default;
    // A new derived table with its alias set; the caller takes it and sets its query.
    virtual SQLRSNatDerivedTable *CreateDerivedTable() = 0;
    virtual SQLRSNatValueExpr *CreateStringConst(const char *text, int length) = 0;
    virtual ValueRef CreateAdd(Map *map, SQLRSSCValueExpr *left, SQLRSSCValueExpr *right) = 0;
    virtual ValueRef CreateSubtract(Map *map, SQLRSSCValueExpr *left, SQLRSSCValueExpr *right) = 0;
    virtual ValueRef CreateMultiply(Map *map, SQLRSSCValueExpr *left, SQLRSSCValueExpr *right) = 0;
    virtual ValueRef CreateDivide(Map *map, SQLRSSCValueExpr *left, SQLRSSCValueExpr *right) = 0;
    virtual ValueRef CreateConcatenate(Map *map, SQLRSSCValueExpr *left, SQLRSSCValueExpr *right) = 0;
    virtual ValueRef CreateModulo(Map *map, SQLRSSCValueExpr *left, SQLRSSCValueExpr *right) = 0;
    virtual ValueRef CreateCast(Map *map, SQLRSSCValueExpr *operand, const SQLDataType *target) = 0;
    virtual ValueRef CreateExtract(Map *map, SQLRSSCValueExpr *operand, int field) = 0;
    virtual ValueRef CreateFold(Map *map, SQLRSSCValueExpr *operand, int upper) = 0;
    // A missing operand is passed as none.
    virtual ValueRef CreateSubstr(Map *map, SQLRSSCValueExpr *string, SQLRSSCValueExpr *start,
                                  SQLRSSCValueExpr *length) = 0;
    virtual ValueRef CreateSimpleCase(Map *map, SQLRSSCValueExpr *operand, const SQLRSSCCase::WhenClauseList *whens,
                                      SQLRSSCValueExpr *elseExpr) = 0;
    virtual ValueRef CreateSearchedCase(Map *map, const SQLRSSCCase::WhenClauseList *whens,
                                        SQLRSSCValueExpr *elseExpr) = 0;
    // The operands are the clauses' THEN expressions.
    virtual ValueRef CreateCoalesce(Map *map, const SQLRSSCCase::WhenClauseList *operands) = 0;
    virtual ValueRef CreateTrim(Map *map, int specification, RefPtr<SQLRSSCValueExpr> *trimCharacter,
                                RefPtr<SQLRSSCValueExpr> *source) = 0;
    // The set function over argument, whose level-0 columns address inputs.
    virtual ValueRef CreateSetFunction(DynamicArray<ValueRef> *inputs, int function,
                                       RefPtr<SQLRSSCValueExpr> argument) = 0;
    virtual ValueRef CreateTimestampConst(Map *map, int64_t value) = 0;
    virtual ValueRef CreateIntervalDaysConst(Map *map, int days) = 0;
    virtual ValueRef CreateIntervalSecondsConst(Map *map, int seconds) = 0;
    virtual ValueRef CreateRawConst(Map *map, const void *bytes, int length) = 0;
    virtual ValueRef CreateParameterRef(Map *map, SQLParameter *parameter) = 0;
    // level: the negative absolute level of a query outside the native statement.
    virtual ValueRef CreateOuterColumnRef(Map *map, int level, int columnId, const SQLColumnDescriptor *descriptor) = 0;
    // A constant sent as a bound value.
    virtual ValueRef CreateValueParameter(Map *map, const SQLValueStore *value) = 0;
    virtual CondRef CreateAnd(Map *map, pSQLRSSCSearchCondList *operands) = 0;
    virtual CondRef CreateOr(Map *map, pSQLRSSCSearchCondList *operands) = 0;
    virtual CondRef CreateNot(Map *map, SQLRSSCSearchCond *operand) = 0;
    virtual CondRef CreateComparison(Map *map, SQLCompOperator op, pSQLRSSCValueExprList *left,
                                     pSQLRSSCValueExprList *right) = 0;
    virtual CondRef CreateBetween(Map *map, pSQLRSSCValueExprList *values, pSQLRSSCValueExprList *low,
                                  pSQLRSSCValueExprList *high) = 0;
    virtual CondRef CreateInSet(Map *map, SQLRSSCValueExpr *value, pSQLRSSCValueExprList *set) = 0;
    virtual CondRef CreateInSubquery(Map *map, SQLRSSCValueExpr *value, SQLRowSource *subquery) = 0;
    virtual CondRef CreateLike(Map *map, SQLRSSCValueExpr *value, SQLRSSCValueExpr *pattern,
                               SQLRSSCValueExpr *escape) = 0;
};
