// A reference to a statement parameter (owned by the tree data, not by the reference).
#pragma once

#include "sql/VTSC/SQLVTSCValueExpr.h"

class SQLParameter;

class SQLVTSCParameterRef : public SQLVTSCValueExpr {
public:
    explicit SQLVTSCParameterRef(SQLParameter *parameter) : parameter(parameter) {}
    SQLParameter *GetParameter() const { return parameter; }
    Bool IsParameterRef() const override { return true; }
    SQLVTSCParameterRef *AsParameterRef() override { return this; }
    // Same parameter id.
    Bool IsSameValueExpr2(const SQLVTSCValueExpr *other) const override { return other->IsSameParameterRef(this); }
    Bool IsSameParameterRef(const SQLVTSCParameterRef *other) const override;
    void Log() const override;
    // Another reference to the same parameter (parameters belong to the tree data).
    SQLVTSCValueExpr *Copy() override;

    // Any value type until typed; Cast types the parameter (42T13 on a conflict).
    void GetPossibleTypes(SQLTypeSet *types) const override;
    SQLVTSCValueExpr *Cast(SQLType type, Bool promote) override;
    Bool IsConstant() const override { return true; }

private:
    SQLParameter *parameter;
    SQLRSSCValueExpr *CreateRS(SQLStatementExecContext *context) override;
};
