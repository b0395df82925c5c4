// Scalar functions over owned arguments: EXTRACT, CONVERT_TZ, UPPER and LOWER.
#pragma once

#include <initializer_list>

#include "sql/Templates/Instances/DynamicArray.h"
#include "sql/VTSC/SQLVTSCValueExpr.h"

class SQLRSSCFunction;

class SQLVTSCFunction : public SQLVTSCValueExpr {
public:
    ~SQLVTSCFunction() override;
    virtual const char *GetName() const = 0;
    int NrArguments() const { return arguments.NrElements(); }
    // Each argument in order.
    void MapColumnIds(int level, SQLColumnIdMappingList *mappings) override;
    const SQLVTSCValueExpr *GetArgument(int i) const { return arguments[i]; }
    // The run-time function of the class, then each argument's run-time form in order.
    SQLRSSCValueExpr *CreateRS(SQLStatementExecContext *context) override;
    // A new run-time function of the matching class, without arguments.
    virtual SQLRSSCFunction *CreateRSFunction() const = 0;
    // Copies of a function are the same function over copies of the arguments, on line 0.
    // Same function: equal names and the same arguments in order.
    Bool IsSameValueExpr2(const SQLVTSCValueExpr *other) const override { return other->IsSameFunction(this); }
    Bool IsSameFunction(const SQLVTSCFunction *other) const override;
    void Log() const override;

protected:
    // Takes the arguments once construction succeeds; on failure the caller still owns them.
    SQLVTSCFunction(std::initializer_list<SQLVTSCValueExpr *> args);

private:
    DynamicArray<SQLVTSCValueExpr *> arguments;

public:
    // Every argument must be a single value (42I50).
    void ValidateArrayUsage() const override;
    // Each argument, a single value (42I10 for a combined column).
    SQLVTSCValueExpr *MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                          SQLVTWhereUsedMgr *whereUsed, Bool inExpression) override;

protected:
    SQLVTSCValueExpr *&argument(int i) { return arguments[i]; }
};

class SQLVTSCExtract : public SQLVTSCFunction {
public:
    SQLVTSCExtract(SQLDateTimeField field, SQLVTSCValueExpr *value);
    const char *GetName() const override { return "EXTRACT"; }
    SQLRSSCFunction *CreateRSFunction() const override;
    SQLDateTimeField GetField() const { return field; }
    void Log() const override;
    SQLVTSCValueExpr *Copy() override;
    // Also the same date-time field.
    Bool IsSameFunction(const SQLVTSCFunction *other) const override;

private:
    SQLDateTimeField field;

public:
    // A DATE or TIMESTAMP argument (42T32) gives an INTEGER; a time field of a DATE is 0.
    void ValidateTypes() const override;
    void GetPossibleTypes(SQLTypeSet *types) const override { types->Insert(JSQL_INTEGER); }
    SQLVTSCValueExpr *Cast(SQLType type, Bool promote) override;
};

class SQLVTSCConvertTZ : public SQLVTSCFunction {
public:
    SQLVTSCConvertTZ(SQLVTSCValueExpr *value, SQLVTSCValueExpr *fromZone, SQLVTSCValueExpr *toZone);
    const char *GetName() const override { return "CONVERT_TZ"; }
    SQLRSSCFunction *CreateRSFunction() const override;
    SQLVTSCValueExpr *Copy() override;
    // A TIMESTAMP and two STRING zones (42T32) give a TIMESTAMP.
    void ValidateTypes() const override;
    void GetPossibleTypes(SQLTypeSet *types) const override { types->Insert(JSQL_TIMESTAMP); }
    SQLVTSCValueExpr *Cast(SQLType type, Bool promote) override;
};

class SQLVTSCFold : public SQLVTSCFunction {
public:
    SQLVTSCFold(Bool upper, SQLVTSCValueExpr *value);
    const char *GetName() const override { return upper ? "UPPER" : "LOWER"; }
    SQLRSSCFunction *CreateRSFunction() const override;
    SQLVTSCValueExpr *Copy() override;

private:
    Bool upper;

public:
    // A STRING argument (42T32) gives a STRING.
    void ValidateTypes() const override;
    void GetPossibleTypes(SQLTypeSet *types) const override { types->Insert(JSQL_STRING); }
    SQLVTSCValueExpr *Cast(SQLType type, Bool promote) override;
};
