// Scalar functions over owned arguments: EXTRACT, CONVERT_TZ, UPPER and LOWER.
#pragma once

#include <initializer_list>

#include "sql/Templates/Instances/DynamicArray.h"
#include "sql/VTSC/SQLVTSCValueExpr.h"

class SQLVTSCFunction : public SQLVTSCValueExpr {
public:
    ~SQLVTSCFunction() override;
    virtual const char *GetName() const = 0;
    int NrArguments() const { return arguments.NrElements(); }
    const SQLVTSCValueExpr *GetArgument(int i) const { return arguments[i]; }
    void Log() const override;

protected:
    // Takes the arguments once construction succeeds; on failure the caller still owns them.
    SQLVTSCFunction(std::initializer_list<SQLVTSCValueExpr *> args);

private:
    DynamicArray<SQLVTSCValueExpr *> arguments;
};

class SQLVTSCExtract : public SQLVTSCFunction {
public:
    SQLVTSCExtract(SQLDateTimeField field, SQLVTSCValueExpr *value);
    const char *GetName() const override { return "EXTRACT"; }
    SQLDateTimeField GetField() const { return field; }
    void Log() const override;

private:
    SQLDateTimeField field;
};

class SQLVTSCConvertTZ : public SQLVTSCFunction {
public:
    SQLVTSCConvertTZ(SQLVTSCValueExpr *value, SQLVTSCValueExpr *fromZone, SQLVTSCValueExpr *toZone);
    const char *GetName() const override { return "CONVERT_TZ"; }
};

class SQLVTSCFold : public SQLVTSCFunction {
public:
    SQLVTSCFold(Bool upper, SQLVTSCValueExpr *value);
    const char *GetName() const override { return upper ? "UPPER" : "LOWER"; }

private:
    Bool upper;
};
