// Shared pieces of the native statement tests: a printer into a string, data languages,
// the capability block of a driver library and a factory that renders plain SQL.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "al_1/data_langs.h"
#include "sql/Common/SQLDatabase.h"
#include "sql/Common/SQLRuntimeServices.h"
#include "sql/NetWork/SQLDriverLibraryHooks.h"
#include "sql/RowSource/Native/SQLRSNatColumnRefs.h"
#include "sql/RowSource/Native/SQLRSNatCursorSpec.h"
#include "sql/RowSource/Native/SQLRSNatStatementFactory.h"

class SQLRSNatTestPrinter : public Printer {
public:
    void Append(const char *text) override { out += text; }
    std::string out;
};

// Pass the same shared context to print several nodes as parts of one statement, so that what it
// gathered in earlier prints is kept. Without one, each call starts from a fresh context.
template <class Node>
std::string SQLRSNatPrinted(Node &node, SQLRSNatPrintCtxt *shared = nullptr) {
    SQLRSNatTestPrinter printer;
    SQLRSNatPrintCtxt own;
    node.print(printer, shared ? *shared : own);
    return printer.out;
}

// The words of the server-property block the capabilities read.
struct SQLRSNatTestCapabilities {
    // 64 words are 256 bytes, so valid byte offsets run from 0 to 0xfc in steps of 4.
    static uint32_t block[64];
    // Hands out the block itself and not a copy, so a word set after Reset is visible through the
    // hook without registering it again.
    static const void *property() { return block; }
    // The caller's buffer needs at least 8 bytes: seven characters and the terminator.
    static void singleRow(char *buffer) { std::strcpy(buffer, "one_row"); }
    // Clears flags left by an earlier test before the hooks are registered. Calling it after a
    // setter would wipe that setting.
    static void Reset() {
        std::memset(block, 0, sizeof block);
        SQLDriverLibraryHooks hooks;
        hooks.getServerProperty = property;
        hooks.getSingleRowTableName = singleRow;
        SQLDatabase::SetDriverLibrary(hooks);
    }
    // Takes a byte offset and turns it into a word index: 0x80 is word 32 and 0x8c is word 35. The
    // range is not checked, so the offset must stay below 0x100.
    static void Set(int offset, uint32_t value) { block[offset / 4] = value; }
    static void NoDerivedTables() { Set(0x80, 1); }
    static void NoCrossJoin() { Set(0x8c, 1); }
    static void NoFullOuterJoin() { Set(0x90, 1); }
    static void SubqueriesInAggregates() { Set(0x7c, 1); }
    static void ZeroPaddingRaws() { Set(0x78, 1); }
    // With this word set, IS NULL on a parameter is refused, while IS NULL on a column still
    // prints (t1.a is null).
    static void ColumnRefsOnlyInIsNull() { Set(0x84, 1); }
};

// Renders every operation as plain SQL over the translated operands; derived tables get
// a fresh alias each.
class SQLRSNatTestFactory : public SQLRSNatStatementFactory {
public:
    static SQLRSNatTestFactory &Installed();
    SQLRSNatDerivedTable *CreateDerivedTable() override;
    SQLRSNatValueExpr *CreateStringConst(const char *text, int length) override;
    // The last argument is the operator code of the native binary expression: 0 to 4 stand for +,
    // -, *, / and ||, and must stay in step with what that node prints.
    ValueRef CreateAdd(Map *map, SQLRSSCValueExpr *l, SQLRSSCValueExpr *r) override { return binary(map, l, r, 0); }
    ValueRef CreateSubtract(Map *map, SQLRSSCValueExpr *l, SQLRSSCValueExpr *r) override {
        return binary(map, l, r, 1);
    }
    ValueRef CreateMultiply(Map *map, SQLRSSCValueExpr *l, SQLRSSCValueExpr *r) override {
        return binary(map, l, r, 2);
    }
    ValueRef CreateDivide(Map *map, SQLRSSCValueExpr *l, SQLRSSCValueExpr *r) override { return binary(map, l, r, 3); }
    ValueRef CreateConcatenate(Map *map, SQLRSSCValueExpr *l, SQLRSSCValueExpr *r) override {
        return binary(map, l, r, 4);
    }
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
    // An empty reference behind character means that no trim character was given; the pointer
    // itself must not be null.
    ValueRef CreateTrim(Map *map, int spec, RefPtr<SQLRSSCValueExpr> *character,
                        RefPtr<SQLRSSCValueExpr> *source) override;
    ValueRef CreateSetFunction(DynamicArray<ValueRef> *inputs, int function,
                               RefPtr<SQLRSSCValueExpr> argument) override;
    // Constants have no operands to translate, so the map is not used. The number goes through
    // named(), which narrows it to int.
    ValueRef CreateTimestampConst(Map *, int64_t value) override { return named("TS", value); }
    ValueRef CreateIntervalDaysConst(Map *, int days) override { return named("DAYS", days); }
    ValueRef CreateIntervalSecondsConst(Map *, int seconds) override { return named("SECONDS", seconds); }
    // Only the length is printed, so two raw values of equal length look the same: any two bytes
    // give RAW(2).
    ValueRef CreateRawConst(Map *, const void *, int length) override { return named("RAW", length); }
    ValueRef CreateParameterRef(Map *, SQLParameter *parameter) override;
    ValueRef CreateOuterColumnRef(Map *, int level, int columnId, const SQLColumnDescriptor *descriptor) override;
    ValueRef CreateValueParameter(Map *, const SQLValueStore *value) override;
    CondRef CreateAnd(Map *map, pSQLRSSCSearchCondList *operands) override;
    CondRef CreateOr(Map *map, pSQLRSSCSearchCondList *operands) override;
    CondRef CreateNot(Map *map, SQLRSSCSearchCond *operand) override;
    CondRef CreateComparison(Map *map, SQLCompOperator op, pSQLRSSCValueExprList *left,
                             pSQLRSSCValueExprList *right) override;
    CondRef CreateBetween(Map *map, pSQLRSSCValueExprList *values, pSQLRSSCValueExprList *low,
                          pSQLRSSCValueExprList *high) override;
    CondRef CreateInSet(Map *map, SQLRSSCValueExpr *value, pSQLRSSCValueExprList *set) override;
    // The subquery stays the caller's; just the native spec made from it is deleted.
    CondRef CreateInSubquery(Map *map, SQLRSSCValueExpr *value, SQLRowSource *subquery) override;
    // A null escape is allowed and leaves a two-part text such as LIKE(t1.s,'a%').
    CondRef CreateLike(Map *map, SQLRSSCValueExpr *value, SQLRSSCValueExpr *pattern, SQLRSSCValueExpr *escape) override;

private:
    ValueRef binary(Map *map, SQLRSSCValueExpr *l, SQLRSSCValueExpr *r, int op);
    ValueRef named(const char *name, long long value);
};

// Two data languages (en_US and nl_NL), the test factory and fresh capabilities.
class SQLRSNatTest : public testing::Test {
protected:
    // A derived fixture that overrides this must call it before it sets capabilities, because it
    // zeroes the block.
    void SetUp() override;
    void TearDown() override;
};
